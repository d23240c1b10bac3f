// The URL field against echo servers on loopback: the public address with
// the port the server is bound to, the yellow flash, the same address twice,
// a trailing line break, a refused port and a server that never answers.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <chrono>

#include "common/Codecs.h"
#include "config/AddressUrl.h"
#include "config/LocalAddresses.h"
#include "config/Settings.h"
#include "server/RequestParser.h"
#include "shell/desktop/IpDiscovery.h"
#include "shell/dialogs/QrCodeDialog.h"
#include "support/GuiTest.h"
#include "support/TestServer.h"

using namespace palvex;
using namespace palvex::test;
using namespace std::chrono_literals;

namespace {

// Shared with the server thread: Echo sends this text as the body of every answer. Each test sets
// it before it starts a lookup.
std::string g_echo;

// Answers every request with rsOk and g_echo as plain text, whatever the path. The "/ip" in
// EchoArg therefore changes nothing about the answer.
void Echo(THttpServerThread& conn) {
    conn.Status = rsOk;
    conn.ContentType = "text/plain";
    AppendBody(conn, g_echo);
}

// Finds the field by its object name and dereferences it unchecked, so a window without "IPEd"
// crashes the test instead of failing it.
QLineEdit& IpField(QWidget& window) {
    return *window.findChild<QLineEdit*>(QStringLiteral("IPEd"));
}

// The flash is detected only by the field's Base colour being exactly Qt::yellow. Waiting for this
// to turn false is how the tests see the flash end.
bool Yellow(QWidget& window) {
    return IpField(window).palette().color(QPalette::Base) == QColor(Qt::yellow);
}

}  // namespace

// QtTest runs the slots in the order they are declared, and the tests share one window, one echo
// server and the global settings. SameAddressAgainSaysUnchanged only passes after the first test
// has stored 203.0.113.7.
class AddressDiscoveryTest : public QObject {
    Q_OBJECT

  private slots:
    // The echo server starts first so that its port can go into the EchoURL argument. port_ is the
    // window's own server port, which every expected URL must contain.
    void initTestCase() {
        echo_ = &StartTestServer(Echo);
        port_ = FreePort();
        window_ = OpenMainWindow({"Port=" + std::to_string(port_), EchoArg(echo_->Port)});
    }
    void cleanupTestCase() {
        CloseMainWindow(window_);
        StopServer(*echo_);
    }
    // Installs a fresh recording desktop before each test, so nothing opened during a test
    // launches a real program.
    void init() { RecordDesktop(); }

    void AnswerBecomesTheUrlWithTheBoundPortAndFlashesYellow() {
        g_echo = "203.0.113.7";
        window_->Address().FindPublicIp();
        QVERIFY(window_->findChild<QLabel*>(QStringLiteral("WaitPanel"))->isVisible());
        QTRY_COMPARE(IpField(*window_).text(), QStringLiteral("http://203.0.113.7:%1/").arg(port_));
        QVERIFY(Yellow(*window_));
        QVERIFY(SaveShot(*window_, QStringLiteral("address-found")));
        QTRY_VERIFY_WITH_TIMEOUT(!Yellow(*window_), 3000);
        QCOMPARE(GlobalSettings().IP, ParseIPv4("203.0.113.7"));
    }

    // The stored IP from the previous test equals the trimmed answer, so only the "unchanged"
    // message comes and the field keeps the same URL.
    void SameAddressAgainSaysUnchanged() {
        g_echo = "203.0.113.7\n";  // a line break after it, as most services send
        TSeenDialog seen;
        AnswerNextMessage(QStringLiteral("OK"), &seen);
        window_->Address().FindPublicIp();
        QTRY_VERIFY(seen.Seen);
        QCOMPARE(seen.Text, QStringLiteral("Die IP hatte sich nicht verändert."));
        QCOMPARE(IpField(*window_).text(), QStringLiteral("http://203.0.113.7:%1/").arg(port_));
    }

    // A body that is no address must give the same error as a network failure.
    void AnswerThatIsNoAddressFails() {
        g_echo = "<html>Fehler</html>";
        ExpectFailure();
    }

    // FreePort with nobody listening makes the connection be refused. EchoURL is put back
    // afterwards because later tests use the same global settings.
    void RefusedPortFails() {
        GlobalSettings().EchoURL = "http://127.0.0.1:" + std::to_string(FreePort()) + "/";
        ExpectFailure();
        GlobalSettings().EchoURL = "http://127.0.0.1:" + std::to_string(echo_->Port) + "/";
    }

    // The listener is never accepted, so the request gets no answer at all. The shortened limits
    // let the failure arrive well inside the 10 s wait. The check that less than 400 ms passed
    // shows FindPublicIp returned without waiting for the request. While the query runs, TopPanel
    // is disabled. Limits and EchoURL are reset at the end for the tests that follow.
    void SilentServerTimesOutWhileTheWindowStaysResponsive() {
        const uint16_t port = FreePort();
        const int silent = detail::OpenListener(port, "127.0.0.1");  // never accepts
        QVERIFY(silent >= 0);
        GlobalSettings().EchoURL = "http://127.0.0.1:" + std::to_string(port) + "/";
        window_->Address().SetEchoLimits({500ms, 1500ms});
        TSeenDialog seen;
        AnswerNextMessage(QStringLiteral("OK"), &seen);
        const auto start = std::chrono::steady_clock::now();
        window_->Address().FindPublicIp();
        // The request waits on its own thread; the window's thread goes on.
        QVERIFY(std::chrono::steady_clock::now() - start < 400ms);
        QVERIFY(window_->Address().QueryRunning());
        QVERIFY(!window_->findChild<QWidget*>(QStringLiteral("TopPanel"))->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(seen.Seen, 10000);
        QCOMPARE(seen.Text, QStringLiteral("Die IP-Adresse konnte nicht ermittelt werden."));
        QVERIFY(!window_->findChild<QLabel*>(QStringLiteral("WaitPanel"))->isVisible());
        close(silent);
        window_->Address().SetEchoLimits({});
        GlobalSettings().EchoURL = "http://127.0.0.1:" + std::to_string(echo_->Port) + "/";
    }

    // The expected address prefers a global IPv6 address over a LAN address. With neither, the
    // field stays as it was, yet it still flashes, and no dialog is ever shown.
    void LanAddressWithoutAnyMessage() {
        const std::string global = PickGlobalIPv6();
        const std::string lan = global.empty() ? PickLanAddress() : global;
        const QString before = IpField(*window_).text();
        window_->Address().FindLanIp();
        QVERIFY(!DialogsPending());
        QVERIFY(Yellow(*window_));
        if (lan.empty())
            QCOMPARE(IpField(*window_).text(), before);
        else
            QCOMPARE(IpField(*window_).text(), QString::fromStdString(AddressUrl(lan, port_)));
        QTRY_VERIFY_WITH_TIMEOUT(!Yellow(*window_), 3000);
    }

    // The menu item shows the field's URL and its code: the finder squares in
    // three corners, inside the light quiet zone.
    void QrCodeOfTheShownUrlFromTheMenu() {
        // Set directly, so the dialog must show the field's text rather than anything from the
        // settings.
        IpField(*window_).setText(QStringLiteral("http://[2001:db8::5]:8080/"));
        QString url;
        QImage code;
        // Registered before the trigger because the dialog is modal. The handler reads both
        // labels, saves a shot and closes the dialog.
        OnNextDialog(QStringLiteral("QrCodeForm"), [&](QWidget& dialog) {
            url = Find<QLabel>(dialog, "UrlLabel")->text();
            code = Find<QLabel>(dialog, "CodeLabel")->pixmap().toImage();
            SaveShot(dialog, QStringLiteral("qrcode"));
            ClickButton(dialog, QStringLiteral("Schließen"));
        });
        QAction* item = MenuAction(*window_, QStringLiteral("QrCode1"));
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("Adresse als QR-Code ..."));
        item->trigger();
        QVERIFY(!DialogsPending());
        QCOMPARE(url, QStringLiteral("http://[2001:db8::5]:8080/"));
        QVERIFY(!code.isNull());
        // Each module is 6 px square. modules counts the code plus 4 quiet modules on each side:
        // version 2 gives 25 + 8 = 33 modules, 198 px wide.
        QCOMPARE(code.width() % 6, 0);
        const int modules = code.width() / 6;  // the code and four quiet modules each side
        QCOMPARE((modules - 8 - 21) % 4, 0);   // a QR code is 21, 25, 29, ... modules wide
        // Samples the centre pixel of a module, 3 px in from its corner.
        const auto dark = [&](int mx, int my) {
            return code.pixel(mx * 6 + 3, my * 6 + 3) == qRgb(0, 0, 0);
        };
        // modules - 1 down to modules - 4 are quiet modules, so for 33 modules the last code
        // module is 28.
        const int last = modules - 5;  // last module of the code
        // (0,0) and (3,3) lie in the quiet zone. (4,4), (last,4) and (4,last) are the outer
        // corners of the three finders; the bottom-right corner has none.
        QVERIFY(!dark(0, 0) && !dark(3, 3));
        QVERIFY(dark(4, 4) && dark(last, 4) && dark(4, last));
        QVERIFY(dark(6, 6) && !dark(5, 5));  // the finder's inner square and white ring
        // 3000 bytes with the second argument 1 must give no image at all.
        QVERIFY(QrCodeImage(std::string(3000, 'x'), 1).isNull());
    }

  private:
    static std::string EchoArg(uint16_t port) {
        return "EchoURL=http://127.0.0.1:" + std::to_string(port) + "/ip";
    }
    // Takes a snapshot of the field, then expects the error caption and message within 5 s, with
    // the field left unchanged.
    void ExpectFailure() {
        const QString before = IpField(*window_).text();
        TSeenDialog seen;
        AnswerNextMessage(QStringLiteral("OK"), &seen);
        window_->Address().FindPublicIp();
        QTRY_VERIFY_WITH_TIMEOUT(seen.Seen, 5000);
        QCOMPARE(seen.Caption, QStringLiteral("Fehler"));
        QCOMPARE(seen.Text, QStringLiteral("Die IP-Adresse konnte nicht ermittelt werden."));
        QCOMPARE(IpField(*window_).text(), before);
    }

    // Owned by the test server support; stopped in cleanupTestCase after the window closes.
    THttpServer* echo_ = nullptr;
    uint16_t port_ = 0;
    std::unique_ptr<TMainWindow> window_;
};

PALVEX_GUI_TEST_MAIN(AddressDiscoveryTest)
#include "AddressDiscoveryTest.moc"
