// The log screen inside the main window: request lines of the real server,
// the header tab, tidying and the small-images switch from the menus, the
// help topic of a selected line, and the window under load for the README.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <thread>
#include <vector>

#include "app/ServerWiring.h"
#include "shell/logscreen/LogModel.h"
#include "shell/logscreen/LogScreen.h"
#include "shell/logscreen/store/LogStore.h"
#include "shell/mainwindow/MainMenus.h"
#include "support/GuiTest.h"
#include "support/HelpPagesCopy.h"
#include "support/TestServer.h"

using namespace palvex;
using namespace palvex::test;

namespace {

// Writes the given number of 'x' bytes; if the file cannot be opened, nothing is written and
// nothing is reported. The count goes through int.
void WriteFile(const std::string& path, size_t bytes) {
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(static_cast<int>(bytes), 'x'));
}

}  // namespace

class MainWindowLogTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        root_ = ProgramDir() + "www/";
        QDir().mkpath(QString::fromStdString(root_ + "bilder"));
        WriteFile(root_ + "index.html", 900);
        WriteFile(root_ + "bilder/klein.gif", 300);
        WriteFile(root_ + "video.mp4", 300'000);  // at 4 kb/s, 4 % after 3 s
        // The help pages have to be in place for the help topic test.
        QVERIFY(CopyHelpPages());
        port_ = FreePort();
        window_ = OpenMainWindow({"Port=" + std::to_string(port_), "Root=" + root_});
        // Found by object name; the tests that follow click into this list.
        list_ = window_->findChild<QListView*>(QStringLiteral("LogBox"));
        QVERIFY(list_);
    }
    void cleanupTestCase() { CloseMainWindow(window_); }

    // In the window's first size the start message is whole: where a cut
    // text would run into the list's right edge, there is only background.
    void StartMessageFitsTheFirstWindowSize() {
        QTRY_VERIFY(!LogLines(*window_).isEmpty());
        const QModelIndex first = list_->model()->index(0, 0);
        QVERIFY(first.data().toString().contains(QStringLiteral("Server gestartet an Port")));
        QVERIFY(SaveShot(*window_, QStringLiteral("log-start-message")));
        const QImage image = list_->viewport()->grab().toImage();
        // Cut to the viewport so the scan stays inside the grabbed image.
        const QRect row = list_->visualRect(first).intersected(list_->viewport()->rect());
        // The row's top right pixel counts as background, and any other colour counts as ink.
        const QColor background = image.pixelColor(row.right(), row.top());
        int inked = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x)
                if (image.pixelColor(x, y) != background) {
                    // Every inked pixel must lie more than 40 pixels left of the row's right edge.
                    QVERIFY2(x < row.right() - 40, qPrintable(QString::number(x)));
                    ++inked;
                }
        // Proves that some text was drawn, not just an empty row.
        QVERIFY(inked > 0);
    }

    void RequestLinesAndTheirHeaders() {
        HttpGet(port_, "/index.html");
        HttpGet(port_, "/fehlt.html");
        // The missing page gives status "not"; waiting for it makes sure both requests are logged.
        QTRY_VERIFY(LogLines(*window_).last().endsWith(QStringLiteral("not        fehlt.html")));
        const QModelIndex last = list_->model()->index(list_->model()->rowCount() - 1, 0);
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, list_->visualRect(last).center());
        auto* memo = window_->findChild<QPlainTextEdit*>(QStringLiteral("HeadMemo"));
        QVERIFY(memo->toPlainText().startsWith(QStringLiteral("GET /fehlt.html HTTP/1.0\n")));
        // The memo holds the request, four line breaks, and then a 404 response.
        QVERIFY(memo->toPlainText().contains(QStringLiteral("\n\n\n\nHTTP/1.0 404 ")));
    }

    void TidyAndSmallImagesFromTheMenus() {
        MenuAction(*window_, QStringLiteral("TidyLogScreen1"))->trigger();
        // Tidying empties the list at once, so no wait is needed here.
        QCOMPARE(list_->model()->rowCount(), 0);
        QAction* small = MenuAction(*window_, QStringLiteral("logMiniImages1"));
        small->trigger();  // unchecked: small images are not logged
        QVERIFY(!small->isChecked());
        HttpGet(port_, "/bilder/klein.gif");
        HttpGet(port_, "/index.html");
        // Only index.html is logged while the switch is off; the 300-byte gif is skipped.
        QTRY_COMPARE(list_->model()->rowCount(), 1);
        QVERIFY(LogLines(*window_).last().endsWith(QStringLiteral("index.html")));
        small->trigger();
        HttpGet(port_, "/bilder/klein.gif");
        // With the switch on again, the gif makes the second row.
        QTRY_COMPARE(list_->model()->rowCount(), 2);
    }

    void SelectingALineShowsItsHelpTopic() {
        MenuAction(*window_, QStringLiteral("Help1"))->trigger();  // makes the help browser
        auto* browser = window_->findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"));
        QVERIFY(browser);
        const QModelIndex first = list_->model()->index(0, 0);
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, list_->visualRect(first).center());
        // Clicking a line points the browser at the log screen page.
        QVERIFY(browser->source().toLocalFile().endsWith(QStringLiteral("logscreen.html")));
    }

    // Twenty clients fetch pages and images, one downloads a video at 4 kb/s:
    // the picture of the README.
    void WindowUnderLoad() {
        window_->showNormal();
        window_->resize(980, 600);
        auto* pages = window_->findChild<QTabWidget*>(QStringLiteral("PageControl"));
        pages->setCurrentIndex(0);
        auto* mid = window_->findChild<QSplitter*>(QStringLiteral("MidPanel"));
        // Window size, first tab and splitter sizes set the layout of the saved picture.
        mid->setSizes({640, 320});
        MenuAction(*window_, QStringLiteral("TidyLogScreen1"))->trigger();
        SetSpeedLimit(2);
        // The video download is limited and still running while the page clients finish.
        std::thread video([&] { HttpGet(port_, "/video.mp4"); });
        std::vector<std::thread> clients;
        // Four threads of ten requests each; a thread asks for a missing "/nichts-i" when i % 3
        // equals c % 3, so thread 0 makes missing requests at i = 0, 3, 6 and 9 and fetches
        // index.html six times.
        for (int c = 0; c < 4; ++c)
            clients.emplace_back([&, c] {
                for (int i = 0; i < 10; ++i)
                    HttpGet(port_, i % 3 == c % 3 ? "/nichts-" + std::to_string(i) : "/index.html");
            });
        for (auto& t : clients)
            t.join();
        SetSpeedLimit(0);
        window_->LogMessage("Root /srv/www/", TLogKind::Green);
        // A space, 1 to 99, "%", at least two spaces, then video.mp4: the video line with progress
        // under way.
        const QRegularExpression running(" [1-9][0-9]?%  +video\\.mp4");
        const bool progress =
            QTest::qWaitFor([&] { return LogLines(*window_).join('\n').contains(running); }, 10000);
        const QModelIndex kept = list_->model()->index(4, 0);
        // Row 4 is marked as kept and row 2 is selected, so both show in the picture.
        window_->LogScreen().Store().ToggleKeep(kept.data(TLogModel::LineIdRole).toULongLong());
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, {},
                          list_->visualRect(list_->model()->index(2, 0)).center());
        const bool shot = SaveShot(*window_, QStringLiteral("logscreen-load"));
        StopConfiguredServer();  // ends the download
        video.join();
        // The results are only checked after the restart, so a failed check cannot return while
        // the video thread is still unjoined, which would end the program, or leave the server
        // stopped.
        QVERIFY(StartConfiguredServer(false));
        QVERIFY(progress);
        QVERIFY(shot);
    }

  private:
    std::string root_;
    uint16_t port_ = 0;
    std::unique_ptr<TMainWindow> window_;
    QListView* list_ = nullptr;
};

PALVEX_GUI_TEST_MAIN(MainWindowLogTest)
#include "MainWindowLogTest.moc"
