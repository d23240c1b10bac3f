// The top panel acting on the running server: the port field with its second
// instance, a new root and the listing switch on the next request, the chat
// notice, and a window that stays alive while a handler holds HookLock.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <mutex>
#include <thread>

#include "app/ServerWiring.h"
#include "config/Settings.h"
#include "server/HttpServer.h"
#include "shell/dialogs/FolderChooserForm.h"
#include "shell/mainwindow/HookLockTasks.h"
#include "shell/mainwindow/MainMenus.h"
#include "support/GuiTest.h"
#include "support/TestServer.h"
#include "webapps/Chat.h"

using namespace palvex;
using namespace palvex::test;

namespace {

// Writes a test file, creating its parent folders first; the root folders and their a.txt files
// come from this.
void WriteFile(const std::string& path, const QByteArray& content) {
    QDir().mkpath(QString::fromStdString(path.substr(0, path.rfind('/'))));
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::WriteOnly)) file.write(content);
}

// Returns what follows the first blank line of a raw HTTP answer, e.g. "HTTP/1.0 200
// Ok\r\n\r\none" gives "one"; an answer without header end gives "".
std::string Body(const std::string& answer) {
    const size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? "" : answer.substr(end + 4);
}

}  // namespace

class PortAndRootTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs before every test, so each gets a new window on a fresh free port: root1 holds a.txt
    // "one", root2 holds a.txt "two", and root1/folder exists for the listing checks.
    void init() {
        desktop_ = &RecordDesktop();
        port_ = FreePort();
        root_ = ProgramDir() + "root1/";
        WriteFile(root_ + "a.txt", "one");
        WriteFile(ProgramDir() + "root2/a.txt", "two");
        QDir().mkpath(QString::fromStdString(root_ + "folder"));
        window_ = OpenMainWindow(
            {"Port=" + std::to_string(port_), "Root=" + root_, "Root Note=mit Leerzeichen"});
        QVERIFY(GlobalServer().Active);
    }
    void cleanup() {
        ClearDialogHandlers();
        CloseMainWindow(window_);
    }

    // The start button is enabled only for a whole number from 1 to 65535 other than the running
    // port: letters, 0, 70000, empty and "12a" disable it, 8080 enables it, and the running port
    // disables it again.
    void StartButtonOnlyForAnotherValidPort() {
        auto* field = Find<QLineEdit>(*window_, "PortEd");
        auto* button = Find<QPushButton>(*window_, "startPortBtn");
        QVERIFY(!button->isEnabled());
        for (auto [text, enabled] :
             {std::pair{"abc", false}, std::pair{"0", false}, std::pair{"70000", false},
              std::pair{"", false}, std::pair{"12a", false}, std::pair{"8080", true}}) {
            field->setText(QLatin1String(text));
            QCOMPARE(button->isEnabled(), enabled);
        }
        field->setText(QString::number(port_));
        QVERIFY(!button->isEnabled());
    }

    void BadPortTextsGiveTheirMessagesAndResetTheField() {
        auto* field = Find<QLineEdit>(*window_, "PortEd");
        // Return with each bad text gives the same range message and puts the running port back
        // into the field, fully selected for retyping.
        for (const char* text : {"abc", "70000"}) {
            TSeenDialog seen;
            AnswerNextMessage(QStringLiteral("OK"), &seen);
            field->setText(QLatin1String(text));
            QTest::keyClick(field, Qt::Key_Return);
            QCOMPARE(seen.Text, QStringLiteral("Der Port muss zwischen 1 und 65535 liegen."));
            QCOMPARE(seen.Caption, QStringLiteral("Fehler"));
            QCOMPARE(field->text(), QString::number(port_));
            QCOMPARE(field->selectedText(), field->text());
        }
        TSeenDialog seen;
        AnswerNextMessage(QStringLiteral("OK"), &seen);
        // After the loop the field holds the running port again, so Return now gives the "already
        // running" message, and no second instance is started.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(seen.Text, QStringLiteral("Port %1 läuft bereits,\nbitte nehmen Sie einen "
                                           "anderen Port.")
                                .arg(port_));
        QVERIFY(desktop_->Started.empty());
    }

    void AnotherPortStartsASecondInstanceWithTheArgumentList() {
        // Set so the IP appears in the second instance's arguments; 0x0100007F written in decimal
        // is 16777343, the value expected there.
        GlobalSettings().IP = 0x0100007Fu;
        auto* field = Find<QLineEdit>(*window_, "PortEd");
        field->setText(QStringLiteral("8080"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(desktop_->Started.size(), size_t(1));
        // Started records each program and argument list the window launched, in place of running
        // it.
        const auto& [program, args] = desktop_->Started.front();
        QCOMPARE(program, QCoreApplication::applicationFilePath());
        // The list starts with -ActAsOriginExe naming the program under ProgramDir, then Port=8080
        // in place of the running port, then root, note and IP from the settings.
        QCOMPARE(args,
                 (QStringList{QString::fromStdString("-ActAsOriginExe=" + ProgramDir() + "palvex"),
                              "Port=8080", QString::fromStdString("Root=" + root_),
                              "Root Note=mit Leerzeichen", "IP=16777343"}));
        // This window keeps serving its own port; the field goes back to it.
        QCOMPARE(field->text(), QString::number(port_));
        QCOMPARE(GlobalServer().Port, port_);
        // GlobalSettings is shared by all tests in the process, so the IP is put back.
        GlobalSettings().IP = 0;
    }

    void ANewRootServesTheNextRequest() {
        // Served from root1 before the change.
        QCOMPARE(Body(HttpGet(port_, "/a.txt")), std::string("one"));
        const std::string root2 = ProgramDir() + "root2/";
        // The chooser's OK stays disabled until a path is entered with Return; the handler enters
        // root2 and confirms.
        OnNextDialog(QStringLiteral("ChooseLocalFolderForm"), [root2](QWidget& w) {
            auto& form = static_cast<TChooseLocalFolderForm&>(w);
            QVERIFY(!form.OkBtn->isEnabled());
            form.PathEd->setText(QString::fromStdString(root2));
            QTest::keyClick(form.PathEd, Qt::Key_Return);
            QVERIFY(form.OkBtn->isEnabled());
            form.OkBtn->click();
        });
        Find<QPushButton>(*window_, "SelRootBtn")->click();
        QCOMPARE(Find<QLineEdit>(*window_, "RootEd")->text(), QString::fromStdString(root2));
        // The new root reaches the server through a HookLock task; waiting until none is pending
        // makes the next request see it.
        QTRY_VERIFY(!HookLockTasksPending());
        QCOMPARE(Body(HttpGet(port_, "/a.txt")), std::string("two"));
        QVERIFY(LogLines(*window_).last().endsWith(QString::fromStdString("Root " + root2)));
        QVERIFY(Find<QPushButton>(*window_, "SelRootBtn")->isEnabled());
    }

    void ListingSwitchActsOnTheNextRequest() {
        auto* box = Find<QCheckBox>(*window_, "ListingCheckBox");
        QVERIFY(box->isChecked());
        // Checked box: the folder request gives a listing with 200; unchecked, it gives 403 and
        // the Listing setting is cleared too.
        QCOMPARE(StatusLine(HttpGet(port_, "/folder/")), std::string("HTTP/1.0 200 Ok"));
        box->click();
        QTRY_VERIFY(!HookLockTasksPending());
        QCOMPARE(StatusLine(HttpGet(port_, "/folder/")), std::string("HTTP/1.0 403 Forbidden"));
        QVERIFY(!GlobalSettings().Listing);
        box->click();
        QTRY_VERIFY(!HookLockTasksPending());
        QCOMPARE(StatusLine(HttpGet(port_, "/folder/")), std::string("HTTP/1.0 200 Ok"));
    }

    // A handler holding HookLock for 2 s (here: a thread standing in for
    // one) must not stall the window; the switch applies once it is free.
    void WindowStaysAliveWhileAHandlerHoldsTheLock() {
        // The flag lets the main thread wait until the thread really holds HookLock, so the click
        // below happens while the lock is taken.
        std::atomic<bool> locked{false};
        std::thread handler([&locked] {
            std::lock_guard lock(HookLock);
            locked = true;
            std::this_thread::sleep_for(std::chrono::seconds(2));
        });
        while (!locked)
            std::this_thread::yield();
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 longestGap = 0;
        // Ticks every 20 ms on the GUI event loop; longestGap keeps the largest time between two
        // ticks, so a blocked loop would show as a large gap.
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, clock.elapsed() - last);
            last = clock.elapsed();
        });
        ticker.start(20);
        Find<QCheckBox>(*window_, "ListingCheckBox")->click();
        // Right after the click the change is only queued, since the lock is still held.
        QVERIFY(HookLockTasksPending());
        QTRY_VERIFY_WITH_TIMEOUT(!HookLockTasksPending(), 10000);
        handler.join();
        // The clock starts after the lock is taken and the lock is held 2000 ms, so the task
        // cannot finish sooner than that; 1500 ms leaves room for the time before the clock
        // started.
        QVERIFY2(clock.elapsed() >= 1500, "the task ran before the lock was free");
        // Under 500 ms between 20 ms ticks means the event loop kept running while the task
        // waited.
        QVERIFY2(longestGap < 500, qPrintable(QString::number(longestGap)));
        QCOMPARE(StatusLine(HttpGet(port_, "/folder/")), std::string("HTTP/1.0 403 Forbidden"));
    }

    // The limit menu and the IP filter editor's OK return at once while a
    // handler holds HookLock; their changes reach the server once it is free.
    void LimitAndFilterDoNotWaitForTheLock() {
        std::atomic<bool> locked{false};
        // Here the lock is held until release is set, so every check before it runs while the lock
        // is certainly taken.
        std::atomic<bool> release{false};
        std::thread handler([&] {
            std::lock_guard lock(HookLock);
            locked = true;
            while (!release)
                std::this_thread::yield();
        });
        while (!locked)
            std::this_thread::yield();
        QElapsedTimer clock;
        clock.start();
        MenuAction(*window_, QStringLiteral("Limit4kb"))->trigger();
        // The menu check mark changes at once, though the server's limit does not yet.
        QVERIFY(MenuAction(*window_, QStringLiteral("Limit4kb"))->isChecked());
        OnNextDialog(QStringLiteral("BlockForm"), [](QWidget& form) {
            auto* combo = form.findChild<QComboBox*>(QStringLiteral("Combo1"));
            combo->setCurrentIndex(1);
            form.findChild<QLineEdit*>(QStringLiteral("IP1aEd"))->setText("10.0.0.1");
            form.findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
        });
        MenuAction(*window_, QStringLiteral("IPFilter1"))->trigger();
        // Measured while the lock is still held, so it covers only the two calls; under 1000 ms
        // shows neither waited for the lock.
        const qint64 spent = clock.elapsed();
        QVERIFY(HookLockTasksPending());
        // Still 0 while the lock is held; after release and the drained tasks it becomes 2 for
        // Limit4kb.
        QCOMPARE(CurrentSpeedLimit(), uint8_t(0));
        release = true;
        handler.join();
        QVERIFY2(spent < 1000, qPrintable(QString::number(spent)));
        QTRY_VERIFY(!HookLockTasksPending());
        QCOMPARE(CurrentSpeedLimit(), uint8_t(2));
        QVERIFY(GlobalSettings().IPFilter.find("10.0.0.1") != std::string::npos);
        // The limit is set back to 0 for later tests in the process.
        ChooseSpeedLimit(0);
    }

    void ChatMessagesShowInTheNoticeField() {
        // In the URL-encoded form + is a space and %3C, %3E, %2F are <, > and /, so the notice is
        // expected to show the decoded text with the tags as plain characters.
        const std::string form = "nick=Anna&txt=Hallo+%3Cb%3Edich%3C%2Fb%3E";
        Exchange(port_,
                 "POST /*chat/post.html HTTP/1.0\r\nContent-Type: "
                 "application/x-www-form-urlencoded\r\nContent-Length: " +
                     std::to_string(form.size()) + "\r\n\r\n" + form);
        auto* notice = Find<QLineEdit>(*window_, "ChatEd");
        // The nick is followed by a colon and two spaces; QTRY waits for the message to reach the
        // field.
        QTRY_VERIFY(notice->text().contains(QStringLiteral("Anna:  ")));
        QVERIFY(notice->text().endsWith(QStringLiteral("Hallo <b>dich</b>")));
        QCOMPARE(notice->palette().color(QPalette::Base), QColor(Qt::yellow));
        MenuAction(*window_, QStringLiteral("DeleteChatMessages1"))->trigger();
        QVERIFY(notice->text().isEmpty());
    }

    // A connection thread's chat message reaches the window through its
    // relay; once the window is gone no hook is left to call.
    void RelayCarriesChatUntilTheWindowGoes() {
        QString relayed;
        TServerRelay& relay = window_->Relay();
        // The lambda runs in the relay's context and records the last text the relay carried.
        connect(&relay, &TServerRelay::ChatMessage, &relay,
                [&relayed](const QString& text) { relayed = text; });
        // A thread calls the chat hook under HookLock, as a connection thread would; join returns
        // before the GUI has seen the message, so QTRY gives the event loop time to deliver it.
        std::thread([] {
            std::lock_guard lock(HookLock);
            OnChatMessage("12:00", u"Anna", u"von nebenan");
        }).join();
        QTRY_VERIFY(relayed.endsWith(QStringLiteral("von nebenan")));
        QTRY_VERIFY(
            Find<QLineEdit>(*window_, "ChatEd")->text().endsWith(QStringLiteral("von nebenan")));
        CloseMainWindow(window_);
        // After closing, the hook is read under HookLock, the lock it is called under, and must be
        // empty.
        std::lock_guard lock(HookLock);
        QVERIFY(!OnChatMessage);
    }

  private:
    TRecordingDesktop* desktop_ = nullptr;
    std::unique_ptr<TMainWindow> window_;
    uint16_t port_ = 0;
    std::string root_;
};

PALVEX_GUI_TEST_MAIN(PortAndRootTest)
#include "PortAndRootTest.moc"
