// What users meet in the main window every day: the help tab's first page,
// the head tab after another tab was shown, Enter in the row fields, focus
// that comes back from a menu, the caption keys under the decoration, and
// the address URL once the server moved to another port.

#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>

#include "common/Codecs.h"
#include "config/ProgramPaths.h"
#include "config/Settings.h"
#include "server/HttpServer.h"
#include "shell/desktop/HelpBrowser.h"
#include "shell/dialogs/FolderChooserForm.h"
#include "shell/mainwindow/MainMenus.h"
#include "support/GuiTest.h"
#include "support/HelpPagesCopy.h"
#include "support/TestServer.h"

using namespace palvex;
using namespace palvex::test;

namespace {

// Treats a field whose base colour is yellow as carrying a chat notice.
bool Yellow(const QLineEdit& field) {
    return field.palette().color(QPalette::Base) == QColor(Qt::yellow);
}

void WriteText(const std::string& path, const std::string& text) {
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text.data(), text.size());
}

}  // namespace

// initTestCase copies the help pages and creates a web root with index.html once. init then opens
// a fresh window serving that root on a new port.
class FieldsAndTabsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY(CopyHelpPages());
        root_ = ProgramDir() + "www/";
        QDir().mkpath(QString::fromStdString(root_));
        WriteText(root_ + "index.html", "<p>Hallo</p>");
    }
    void init() {
        desktop_ = &RecordDesktop();
        port_ = FreePort();
        window_ = OpenMainWindow({"Port=" + std::to_string(port_), "Root=" + root_});
        QVERIFY(GlobalServer().Active);
        // Key clicks and focus checks need the window to be the active one, so init waits until it
        // is.
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }
    void cleanup() {
        ClearDialogHandlers();
        CloseMainWindow(window_);
    }

    void HelpTabOpensItsContentsWhenFirstShown() {
        // Releasing the help browser makes the first click on the Help tab (index 1) create it
        // again. The test checks that it then loads index.html.
        window_->Help().Free();
        QVERIFY(!Find<QTextBrowser>(*window_, "HelpBrowser"));
        ClickTab(1);
        auto* browser = Find<QTextBrowser>(*window_, "HelpBrowser");
        QVERIFY(browser);
        QCOMPARE(browser->source().fileName(), QStringLiteral("index.html"));
        QVERIFY(!browser->toPlainText().trimmed().isEmpty());
        QVERIFY(SaveShot(*window_, QStringLiteral("help-tab-first-show")));
    }

    void HeadTabShowsTheLineSelectedWhileAnotherTabWasShown() {
        // Two requests add two log lines. The test polls until the second one, for the missing
        // page, is the last line.
        HttpGet(port_, "/index.html");
        HttpGet(port_, "/fehlt.html");
        auto* list = Find<QListView>(*window_, "LogBox");
        QTRY_VERIFY(LogLines(*window_).last().endsWith(QStringLiteral("fehlt.html")));
        auto* memo = Find<QPlainTextEdit>(*window_, "HeadMemo");
        // The log line is selected while the Freeware tab (index 2) is showing. Switching back to
        // the header tab must then show that request's header.
        ClickTab(2);
        const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(last).center());
        ClickTab(0);
        QVERIFY(memo->toPlainText().startsWith(QStringLiteral("GET /fehlt.html HTTP/1.0\n")));
        QVERIFY(SaveShot(*window_, QStringLiteral("head-tab-after-freeware")));
    }

    void EnterInARowFieldFiresItsButton() {
        QTest::keyClick(Find<QLineEdit>(*window_, "ChatEd"), Qt::Key_Return);
        QCOMPARE(desktop_->Urls.size(), size_t(1));
        QVERIFY(desktop_->Urls.front().toString().endsWith(QStringLiteral("/*chat/")));

        bool chooserShown = false;
        // Enter in the root field must open the folder chooser. The handler closes it again with
        // Button1.
        OnNextDialog(QStringLiteral("ChooseLocalFolderForm"), [&chooserShown](QWidget& w) {
            chooserShown = true;
            static_cast<TChooseLocalFolderForm&>(w).Button1->click();
        });
        QTest::keyClick(Find<QLineEdit>(*window_, "RootEd"), Qt::Key_Return);
        QVERIFY(chooserShown);

        // The echo service is a refused loopback port: the attempt shows as its message.
        GlobalSettings().EchoURL = "http://127.0.0.1:" + std::to_string(FreePort()) + "/";
        TSeenDialog seen;
        AnswerNextMessage(QStringLiteral("OK"), &seen);
        QTest::keyClick(Find<QLineEdit>(*window_, "IPEd"), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(seen.Seen, 10000);
        QCOMPARE(seen.Text, QStringLiteral("Die IP-Adresse konnte nicht ermittelt werden."));
    }

    void FocusBackFromAMenuIsNoEntering() {
        auto* chat = Find<QLineEdit>(*window_, "ChatEd");
        QTest::mouseClick(chat, Qt::LeftButton);
        QTRY_VERIFY(chat->hasFocus());
        // The notice turns the focused chat field yellow. Opening and closing a menu, and focus
        // given with ActiveWindowFocusReason, must keep it yellow. Only a mouse click into the
        // field clears it.
        window_->ShowChatNotice(QStringLiteral("12:00  Anna:  Hallo"));
        QVERIFY(Yellow(*chat));
        auto* menu = Find<QMenu>(*window_, "FileMenu1");
        menu->popup(window_->mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(menu->isVisible());
        menu->close();
        QTRY_VERIFY(chat->hasFocus());
        QVERIFY(Yellow(*chat));
        chat->clearFocus();
        chat->setFocus(Qt::ActiveWindowFocusReason);
        QVERIFY(Yellow(*chat));
        chat->clearFocus();
        QTest::mouseClick(chat, Qt::LeftButton);
        QTRY_VERIFY(!Yellow(*chat));
    }

    void CaptionKeysWorkWhileTheDecorationHidesTheCaptions() {
        for (bool decoration : {true, false}) {
            QAction* item = MenuAction(*window_, QStringLiteral("Decoration1"));
            // The item is triggered only when its state differs, so the window really has the
            // decoration on, then off.
            if (item->isChecked() != decoration) item->trigger();
            QCOMPARE(Find<QLabel>(*window_, "RootLabel")->isHidden(), decoration);
            for (auto [key, field] : {std::pair{Qt::Key_R, "RootEd"}, std::pair{Qt::Key_I, "IPEd"},
                                      std::pair{Qt::Key_P, "PortEd"}}) {
                // Alt plus the caption's letter must move focus to the matching field even while
                // its label is hidden.
                QTest::keyClick(window_.get(), key, Qt::AltModifier);
                QTRY_VERIFY2(Find<QLineEdit>(*window_, field)->hasFocus(), field);
            }
        }
        QVERIFY(SaveShot(*window_, QStringLiteral("caption-keys")));
    }

    // No port configured and the default one taken (here, or by another
    // server, or out of reach without privileges): the server moves on, and
    // the URL follows it.
    void AddressUrlShowsThePortTheServerMovedTo() {
        // Closes the window that init opened so a new one can start from a prepared default .ini.
        // The listener on port 80 may fail to open (listener < 0); the port can also be blocked
        // elsewhere, which the comment above allows for.
        CloseMainWindow(window_);
        const uint16_t standard = 80;
        const int listener = detail::OpenListener(standard, "127.0.0.1");
        const std::string ini = ProgramPaths().DefaultIniPath;
        // The IP is stored as the number ParseIPv4 returns. The Cancel answer is queued for a
        // start failure; the .ini is removed right after the window opens, and the listener is
        // closed once the server has started.
        WriteText(ini, "IP=" + std::to_string(ParseIPv4("203.0.113.7")) + "\r\n");
        AnswerNextMessage(QStringLiteral("Abbrechen"));  // should the start fail after all
        window_ = OpenMainWindow({});
        QFile::remove(QString::fromStdString(ini));
        if (listener >= 0) close(listener);
        QVERIFY(GlobalServer().Active);
        QVERIFY(GlobalServer().Port != standard);
        // The URL must show the configured address together with the port the server actually
        // took.
        QCOMPARE(Find<QLineEdit>(*window_, "IPEd")->text(),
                 QStringLiteral("http://203.0.113.7:%1/").arg(GlobalServer().Port));
    }

  private:
    // Clicks the centre of the tab's rectangle like a user would, then checks that the click
    // really selected that tab.
    void ClickTab(int index) {
        QTabBar* bar = Find<QTabWidget>(*window_, "PageControl")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        QCOMPARE(bar->currentIndex(), index);
    }

    TRecordingDesktop* desktop_ = nullptr;
    std::unique_ptr<TMainWindow> window_;
    uint16_t port_ = 0;
    std::string root_;
};

// The macro provides main for the test class. The .moc include provides the meta-object code that
// Q_OBJECT needs here.
PALVEX_GUI_TEST_MAIN(FieldsAndTabsTest)
#include "FieldsAndTabsTest.moc"
