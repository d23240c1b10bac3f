// The log screen offscreen, fed by the real server over loopback: line
// texts and colours from a grab, progress, the popup acting on running
// transfers, keep, tidy, pruning, copy, headers and the accessible text.

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

#include "app/ServerWiring.h"
#include "common/TextConv.h"
#include "config/Settings.h"
#include "server/LogText.h"
#include "shell/logscreen/LogDelegate.h"
#include "shell/logscreen/LogModel.h"
#include "shell/logscreen/LogScreen.h"
#include "shell/mainwindow/ServerRelay.h"
#include "support/GuiTest.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

namespace palvex {

namespace {

// Upper bound in milliseconds for each wait on the server or the log.
constexpr int kWaitMs = 8000;

// Reads a whole answer on its own thread; Done() once the peer closed.
class Download {
  public:
    // Starts the HTTP/1.0 request on its own thread at construction. Bytes() counts the whole
    // answer, headers included. done_ is set after bytes_, so once Done() reads true, Bytes()
    // returns the final count.
    Download(uint16_t port, const std::string& path) {
        thread_ = std::thread([this, port, path] {
            bytes_ = test::Exchange(port, "GET /" + path + " HTTP/1.0\r\n\r\n").size();
            done_ = true;
        });
    }
    // Joining blocks until the exchange has ended, so a Download going out of scope waits for the
    // server to close the connection.
    ~Download() { thread_.join(); }
    bool Done() const { return done_; }
    size_t Bytes() const { return bytes_; }

  private:
    // Atomic because the worker thread writes these fields while the test thread polls them.
    std::atomic<bool> done_{false};
    std::atomic<size_t> bytes_{0};
    std::thread thread_;
};

}  // namespace

class LogScreenTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void LinesShowTheirStatusInColourOnTheirBackground();
    void ThrottledTransferShowsItsProgress();
    void PopupLimitAndAbortActOnRunningTransfers();
    void KeptLineSurvivesPruningUntilTidied();
    void SelectedLineAndLinesAboveStayWhileThePopupIsOpen();
    void CopyAndHeaders();
    void EachLineReadsOutItsText();
    void ToolTipShowsClientTextAsPlainText();
    void CtrlCCopiesAfterARightClickOnEmptySpace();

  private:
    // A blocking exchange on the server's port that returns the whole answer; the method defaults
    // to GET.
    std::string Get(const std::string& path, const std::string& method = "GET") {
        return test::Exchange(server_->Port, method + " /" + path + " HTTP/1.0\r\n\r\n");
    }
    int Rows() const { return screen_->Model().rowCount(); }
    const TLogLine* Line(int row) const { return screen_->Model().LineAt(row); }
    // Needs at least one row; with none it asks for row -1.
    const TLogLine* LastLine() const { return Line(Rows() - 1); }
    // Returns the first row whose Path matches, or -1 when no row does.
    int RowWithPath(const std::string& path) const {
        for (int row = 0; row < Rows(); ++row)
            if (Line(row)->Path == path) return row;
        return -1;
    }
    // The list as drawn once its pending layout has run.
    QImage Grab() const {
        QCoreApplication::processEvents();
        // Grabs only the viewport, so its pixel coordinates match those of RowRect.
        return list_->viewport()->grab().toImage();
    }
    QRect RowRect(int row) const { return list_->visualRect(screen_->Model().index(row)); }
    void RightClick(int row) {
        QTest::mouseClick(list_->viewport(), Qt::RightButton, {}, RowRect(row).center());
    }
    // Emits aboutToShow by hand, so whatever is connected to it sets the items' states without the
    // menu being opened.
    void OpenPopupOn(int row) {
        RightClick(row);
        emit screen_->Popup().aboutToShow();
    }
    // Looks up a popup action by object name; returns null when no child has that name.
    QAction* Item(const char* name) const { return screen_->Popup().findChild<QAction*>(name); }
    // Scans every pixel of the area, edges included, and only an exact colour match counts.
    bool HasPixel(const QImage& image, const QRect& area, const QColor& colour) const {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixelColor(x, y) == colour) return true;
        return false;
    }

    test::TempDir root_;
    THttpServer* server_ = nullptr;
    QWidget* window_ = nullptr;
    QListView* list_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    TLogScreen* screen_ = nullptr;
    // Shared by the relay, which fills it, and the log screen, which reads it through its model.
    TLogStore store_;
    std::unique_ptr<TServerRelay> relay_;
};

// Files sized for their tests: 70,000 bytes for a short download, 25,000 for visible progress
// under a limit, and 2,000,000 so that a throttled transfer is still running while the popup is
// checked.
void LogScreenTest::initTestCase() {
    root_.Write("small.txt", "klein");
    root_.Write("big.bin", std::string(70000, 'b'));
    root_.Write("mid.bin", std::string(25000, 'm'));
    root_.Write("huge.bin", std::string(2'000'000, 'h'));
    // The program's own wiring, on loopback, with the log screen observing.
    TServerSettings& settings = GlobalSettings();
    // These settings have to be in place before StartConfiguredServer reads them; the bind address
    // keeps the server on loopback.
    settings.Root = Utf8ToWide(root_.Path());
    settings.Port = test::FreePort();
    settings.PortGiven = true;
    server_ = &GlobalServer();
    server_->BindAddress = "127.0.0.1";
    relay_ = std::make_unique<TServerRelay>(store_);
    QVERIFY(StartConfiguredServer(false));

    window_ = new QWidget;
    auto* layout = new QVBoxLayout(window_);
    list_ = new QListView;
    list_->setObjectName("LogBox");
    memo_ = new QPlainTextEdit;
    memo_->setObjectName("HeadMemo");
    layout->addWidget(list_, 3);
    layout->addWidget(memo_, 1);
    screen_ = new TLogScreen(*list_, store_);
    // New store entries only reach the model, and so the list, through this connection.
    connect(relay_.get(), &TServerRelay::LogChanged, &screen_->Model(), &TLogModel::StoreChanged);
    screen_->SetHeadMemo(*memo_);
    // The size sets the viewport height, and that sets how many lines fit, which the pruning tests
    // work out as fit.
    window_->resize(760, 560);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
}

void LogScreenTest::cleanupTestCase() {
    // Stops the server first, then deletes the window together with its child widgets, then the
    // relay.
    StopConfiguredServer();
    delete window_;
    relay_.reset();
}

void LogScreenTest::init() {
    // Runs before each test: it lifts any speed limit left over and tidies the log, then waits for
    // it to empty, so every test counts its rows from 0.
    SetSpeedLimit(0);
    screen_->TidyLog();
    QTRY_COMPARE(Rows(), 0);
}

void LogScreenTest::LinesShowTheirStatusInColourOnTheirBackground() {
    screen_->LogMessage("Server gestartet an Port 1", TLogKind::Green);
    Get("small.txt");
    Get("small.txt", "HEAD");
    Get("nope.txt");
    screen_->LogMessage("Root-Pfad existiert nicht", TLogKind::Red);
    Download big(server_->Port, "big.bin");
    // Six rows: green message, GET, HEAD, missing file, red message, and the big download.
    QTRY_COMPARE_WITH_TIMEOUT(Rows(), 6, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(big.Done(), kWaitMs);
    QCOMPARE(Line(1)->Status, std::string(""));
    QCOMPARE(Line(2)->Status, std::string("head"));
    QCOMPARE(Line(3)->Status, std::string("not"));
    QCOMPARE(Line(3)->Client, std::string("127.0.0.1"));
    QCOMPARE(Line(3)->Path, std::string("nope.txt"));

    const QImage shot = Grab();
    QVERIFY(test::SaveShot(*list_->viewport(), "logscreen-colours"));
    const QColor white(Qt::white);
    // A status colour left invalid ({}) means only the background of that row is checked.
    const struct {
        int row;
        QColor background, status;
    } expected[] = {
        {0, {224, 255, 224}, {}},
        {2, white, {128, 128, 128}},
        {3, white, {160, 0, 0}},
        {4, {255, 224, 224}, {}},
    };
    for (const auto& e : expected) {
        const QRect rect = RowRect(e.row);
        // The background is sampled two pixels in from the right edge at the row's middle height,
        // while the status colour may sit anywhere in the row.
        QCOMPARE(shot.pixelColor(rect.right() - 2, rect.center().y()), e.background);
        if (e.status.isValid())
            QVERIFY2(HasPixel(shot, rect, e.status), qPrintable(QString::number(e.row)));
    }
}

void LogScreenTest::ThrottledTransferShowsItsProgress() {
    SetSpeedLimit(2);  // 4 kb/s: 25,000 bytes take about six seconds
    Download mid(server_->Port, "mid.bin");
    QTRY_COMPARE_WITH_TIMEOUT(Rows(), 1, kWaitMs);
    // A limited transfer first shows as "0 %" in blue; the grab must contain pure blue inside that
    // row.
    QCOMPARE(Line(0)->Status, std::string("0 %"));
    QCOMPARE(Line(0)->Colour, TStatusColour::Blue);
    const QImage shot = Grab();
    QVERIFY(HasPixel(shot, RowRect(0), QColor(0, 0, 255)));
    // Waits for a real percentage: at least two characters, ending in '%' and different from "0
    // %".
    QTRY_VERIFY_WITH_TIMEOUT(
        Line(0)->Status.size() >= 2 && Line(0)->Status.back() == '%' && Line(0)->Status != "0 %",
        kWaitMs);
    QVERIFY(test::SaveShot(*list_->viewport(), "logscreen-progress"));
    // Longer than kWaitMs because the limited transfer alone takes about six seconds.
    QTRY_VERIFY_WITH_TIMEOUT(mid.Done(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(Line(0)->Status, std::string(""), kWaitMs);
    // More than the file size because Bytes() includes the response headers.
    QCOMPARE(mid.Bytes() > 25000, true);
}

void LogScreenTest::PopupLimitAndAbortActOnRunningTransfers() {
    SetSpeedLimit(1);  // 1 kb/s: two megabytes would take half an hour
    Download lifted(server_->Port, "huge.bin");
    QTRY_COMPARE_WITH_TIMEOUT(Rows(), 1, kWaitMs);
    OpenPopupOn(0);
    // The popup marks the 1 kb limit as the one the transfer runs with; the size reads 1953 kb,
    // since 2,000,000 / 1024 = 1953.1 and the fraction is dropped.
    QVERIFY(Item("popLimit1kb")->isEnabled() && Item("popLimit1kb")->isChecked());
    QVERIFY(Item("popAbort")->isEnabled());
    QCOMPARE(Item("popInfoSize")->text(), QString("1953 kb"));
    // The popup is only hidden; its actions are then triggered directly.
    screen_->Popup().hide();
    Item("popLimit0")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(lifted.Done(), kWaitMs);  // unthrottled from the next report on
    // The whole file plus its headers arrived once the limit was lifted.
    QVERIFY(lifted.Bytes() > 2'000'000);

    Download stopped(server_->Port, "huge.bin");
    QTRY_COMPARE_WITH_TIMEOUT(Rows(), 2, kWaitMs);
    OpenPopupOn(1);
    screen_->Popup().hide();
    Item("popAbort")->trigger();  // still at 0 %: acts all the same
    QTRY_VERIFY_WITH_TIMEOUT(stopped.Done(), kWaitMs);
    // Far below the 2,000,000 bytes of the file, so the abort ended the transfer early.
    QVERIFY(stopped.Bytes() < 100'000);
    QTRY_COMPARE_WITH_TIMEOUT(Line(1)->Status, std::string("halt"), kWaitMs);
    OpenPopupOn(1);
    // After the stop, neither abort nor a limit change is offered.
    QVERIFY(!Item("popAbort")->isEnabled());
    QVERIFY(!Item("popLimit0")->isEnabled());
    // The stopped transfer keeps the mark of the limit it ran with.
    QVERIFY(Item("popLimit1kb")->isChecked() && !Item("popLimit0")->isChecked());
    screen_->Popup().hide();
}

void LogScreenTest::KeptLineSurvivesPruningUntilTidied() {
    // The number of whole lines the viewport can show; pruning is expected to keep the row count
    // at or below it.
    const int fit = list_->viewport()->height() / TLogDelegate::kLineHeight;
    Get("small.txt");
    QTRY_COMPARE_WITH_TIMEOUT(Rows(), 1, kWaitMs);
    OpenPopupOn(0);
    QVERIFY(Item("popStayWith")->isEnabled());
    screen_->Popup().hide();
    Item("popStayWith")->trigger();
    list_->clearSelection();
    screen_->Model().Store().Select(0, true);
    // Ten more messages than fit, so older unkept lines must be pruned.
    for (int i = 0; i < fit + 10; ++i)
        screen_->LogMessage("Zeile " + std::to_string(i), TLogKind::Green);
    // The last message arriving shows that all of them have been logged.
    QTRY_COMPARE_WITH_TIMEOUT(LastLine()->Path, "Zeile " + std::to_string(fit + 9), kWaitMs);
    QVERIFY(Rows() <= fit);
    QCOMPARE(Line(0)->Path, std::string("small.txt"));
    // The kept request line stays at row 0 with kind Kept and the (255, 255, 208) background.
    QCOMPARE(Line(0)->Kind, TLogKind::Kept);
    const QImage shot = Grab();
    QVERIFY(test::SaveShot(*list_->viewport(), "logscreen-kept"));
    QCOMPARE(shot.pixelColor(RowRect(0).right() - 2, RowRect(0).center().y()),
             QColor(255, 255, 208));
    screen_->TidyLog();
    // Tidying also removes the kept line, and with no wait at all.
    QCOMPARE(Rows(), 0);
}

void LogScreenTest::SelectedLineAndLinesAboveStayWhileThePopupIsOpen() {
    for (int i = 0; i < 5; ++i)
        screen_->LogMessage("oben " + std::to_string(i), TLogKind::Green);
    QTRY_COMPARE_WITH_TIMEOUT(Rows(), 5, kWaitMs);
    // With the popup open on row 3, the 50 requests that follow must not push rows 0 to 3 out;
    // after hiding, pruning keeps the count at or below what fits again.
    OpenPopupOn(3);
    for (int i = 0; i < 50; ++i)
        Get("small.txt");
    QTRY_COMPARE_WITH_TIMEOUT(LastLine()->Path, std::string("small.txt"), kWaitMs);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(Line(i)->Path, "oben " + std::to_string(i));
    QVERIFY(list_->selectionModel()->isRowSelected(3));
    screen_->Popup().hide();
    const int fit = list_->viewport()->height() / TLogDelegate::kLineHeight;
    QVERIFY(Rows() <= fit);
}

void LogScreenTest::CopyAndHeaders() {
    Get("small.txt");
    QTRY_COMPARE_WITH_TIMEOUT(Rows(), 1, kWaitMs);
    // The left click selects row 0, which fills the header memo.
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, RowRect(0).center());
    const TLogLine line = *Line(0);
    const std::string headers = screen_->Model().Store().HeadersText(line.Id);
    // The request is followed by blank lines and then the response headers.
    QVERIFY2(headers.starts_with("GET /small.txt HTTP/1.0\r\n\r\n\r\n\r\n\r\nHTTP/1.0 200 Ok\r\n"),
             headers.c_str());
    // The memo shows the same text with CRLF turned into LF.
    QCOMPARE(memo_->toPlainText(), QString::fromStdString(headers).replace("\r\n", "\n"));
    Item("popLineCopy")->trigger();
    // A copied line is time, client and path, joined by two spaces each.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QString::fromStdString(line.Time + "  127.0.0.1  small.txt"));
}

void LogScreenTest::EachLineReadsOutItsText() {
    Get("nope.txt");
    QTRY_COMPARE_WITH_TIMEOUT(Rows(), 1, kWaitMs);
    const QString text = QString::fromStdString(LogLineText(*Line(0)));
    // LogLineText pads the columns with runs of spaces; both the model's accessible text role and
    // the view's first accessible child must give exactly that text.
    QVERIFY(text.endsWith("127.0.0.1        not        nope.txt"));
    QCOMPARE(screen_->Model().index(0).data(Qt::AccessibleTextRole).toString(), text);
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list_);
    QVERIFY(view);
    QAccessibleInterface* cell = view->child(0);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), text);
}

void LogScreenTest::ToolTipShowsClientTextAsPlainText() {
    // A path that holds HTML markup, requested verbatim.
    Get("<b>fett<i>");
    QTRY_COMPARE_WITH_TIMEOUT(Rows(), 1, kWaitMs);
    const QString line = QString::fromStdString(LogLineText(*Line(0)));
    QVERIFY2(line.endsWith("<b>fett<i>"), qPrintable(line));
    QTextDocument shown;
    shown.setHtml(screen_->Model().index(0).data(Qt::ToolTipRole).toString());
    // Rendered as HTML, the tooltip gives back the line as plain text, and the raw "<b>" never
    // appears in it, so the client's markup is shown as text rather than applied.
    QCOMPARE(shown.toPlainText(), line);
    QVERIFY(!screen_->Model().index(0).data(Qt::ToolTipRole).toString().contains("<b>"));
}

void LogScreenTest::CtrlCCopiesAfterARightClickOnEmptySpace() {
    Get("small.txt");
    QTRY_COMPARE_WITH_TIMEOUT(Rows(), 1, kWaitMs);
    // Cleared so that old clipboard text cannot satisfy the final comparison.
    QGuiApplication::clipboard()->clear();
    // Four pixels above the viewport's bottom, below the single row; the next line checks that no
    // row is there.
    const QPoint empty(RowRect(0).center().x(), list_->viewport()->height() - 4);
    QVERIFY(!list_->indexAt(empty).isValid());
    QTest::mouseClick(list_->viewport(), Qt::RightButton, {}, empty);
    emit screen_->Popup().aboutToShow();
    screen_->Popup().hide();
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, RowRect(0).center());
    window_->activateWindow();
    list_->setFocus();
    QTRY_VERIFY(list_->hasFocus());
    QTest::keyClick(list_, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QString::fromStdString(Line(0)->Time + "  127.0.0.1  small.txt"));
}

}  // namespace palvex

QTEST_MAIN(palvex::LogScreenTest)
#include "LogScreenTest.moc"
