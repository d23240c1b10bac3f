// Where the window names the plain address it names the HTTPS one beside it
// while HTTPS runs (StatusBar 5.1-A24, tray tip 5.4-C1, IPEd 5.3-C1), and
// the Info menu's certificate dialog shows the fingerprint the HTTPS port
// really serves. With HTTPS off, or failed, the texts stay plain.

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "app/ServerWiring.h"
#include "common/Codecs.h"
#include "config/Settings.h"
#include "server/HttpServer.h"
#include "server/TlsContext.h"
#include "shell/desktop/IpDiscovery.h"
#include "support/GuiTest.h"
#include "support/TestServer.h"

using namespace palvex;
using namespace palvex::test;

namespace {

// Builds a "key=value" program argument from a setting name and a port, e.g. Arg("Port", 8080)
// gives "Port=8080".
std::string Arg(const char* key, uint16_t port) {
    return std::string(key) + "=" + std::to_string(port);
}

// The IP setting is passed as the number ParseIPv4 returns, written in decimal; the texts below
// expect it shown back as 203.0.113.7.
const std::string kIpArg = "IP=" + std::to_string(ParseIPv4("203.0.113.7"));

// The address field holds both URLs as one text, so the tests compare it whole.
QString UrlField(const QWidget& window) {
    return Find<QLineEdit>(window, "IPEd")->text();
}

// The fingerprint a TLS client gets from the port, in the form the window
// shows (openssl prints "sha256 Fingerprint=AB:..." ).
QString ServedFingerprint(uint16_t port) {
    // Runs two openssl commands through sh: s_client fetches the certificate the port serves, with
    // stdin from /dev/null so it ends after the handshake, and x509 prints that certificate's
    // SHA-256 fingerprint.
    QProcess shell;
    shell.start(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("openssl s_client -connect 127.0.0.1:%1 </dev/null 2>/dev/null"
                                " | openssl x509 -noout -fingerprint -sha256")
                     .arg(port)});
    // If the shell has not finished within 20 s, an empty string comes back, which then fails the
    // 95-character size check in the test.
    if (!shell.waitForFinished(20000)) return {};
    const QString out = QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
    // Keeps what follows the first '='; with no '=' in the output, indexOf gives -1 and the whole
    // trimmed output is kept.
    return out.mid(out.indexOf(QLatin1Char('=')) + 1);
}

// The message the certificate item shows, saved as picture shot.
TSeenDialog CertificateMessage(QWidget& window, const QString& shot) {
    // Both handlers are set before the menu item fires, since the test reads seen right after
    // trigger(): one saves the picture, the other presses OK and records caption and text into
    // seen.
    OnNextDialog(QStringLiteral("MessageDialog"), [shot](QWidget& box) { SaveShot(box, shot); });
    TSeenDialog seen;
    AnswerNextMessage(QStringLiteral("OK"), &seen);
    MenuAction(window, QStringLiteral("Certificate1"))->trigger();
    return seen;
}

}  // namespace

class HttpsTextsTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { RecordDesktop(); }
    // Handlers a test left unused are dropped, so they cannot answer a dialog in the next test.
    void cleanup() { ClearDialogHandlers(); }

    void HttpsOnNamesItsPortAndAddressBesideThePlainOnes() {
        // Two separate free ports, so the plain and the HTTPS listener can both bind.
        const uint16_t port = FreePort();
        const uint16_t httpsPort = FreePort();
        auto w = OpenMainWindow({Arg("Port", port), Arg("HttpsPort", httpsPort), kIpArg});
        const QString p = QStringLiteral("Port %1").arg(port);
        const QString https = QStringLiteral(", HTTPS an Port %1").arg(httpsPort);
        // Status bar and tray tip get the HTTPS part appended; the window title keeps only the
        // plain port.
        QCOMPARE(w->StatusText(), QStringLiteral("Server gestartet an ") + p + https);
        QCOMPARE(w->TrayTip(), p + https);
        QCOMPARE(w->windowTitle(), p + QStringLiteral(" (Morvi Webserver)"));
        // The log screen keeps its own start line; HTTPS has lines of its own.
        QVERIFY(LogLines(*w).filter(QStringLiteral("Server gestartet an ") + p + https).isEmpty());
        QVERIFY(!LogLines(*w).filter(QStringLiteral("Server gestartet an ") + p).isEmpty());
        QCOMPARE(UrlField(*w), QStringLiteral("http://203.0.113.7:%1/ oder https://203.0.113.7:%2/")
                                   .arg(port)
                                   .arg(httpsPort));
        // ShownUrl stays the plain URL although the field shows both; the HTTPS one is kept apart
        // in ShownHttpsUrl.
        QCOMPARE(w->Address().ShownUrl(), "http://203.0.113.7:" + std::to_string(port) + "/");
        QVERIFY(SaveShot(*w, QStringLiteral("main-window-https")));
        // An IPv6 literal is put in brackets in both URLs, so the colon before the port stays
        // unambiguous.
        QVERIFY(w->Address().ShowAddressText("2001:db8::5"));
        QCOMPARE(UrlField(*w),
                 QStringLiteral("http://[2001:db8::5]:%1/ oder https://[2001:db8::5]:%2/")
                     .arg(port)
                     .arg(httpsPort));
        QCOMPARE(w->Address().ShownHttpsUrl(),
                 "https://[2001:db8::5]:" + std::to_string(httpsPort) + "/");

        // Stopped: no HTTPS address stays behind in the field.
        StopConfiguredServer();
        // ShowServerStopped redraws the texts for a stopped server: the field keeps the IPv6
        // address it showed, while status and tray fall back to the offline texts.
        w->ShowServerStopped();
        QCOMPARE(UrlField(*w), QStringLiteral("http://[2001:db8::5]:%1/").arg(port));
        QCOMPARE(w->StatusText(), QStringLiteral("Server NICHT gestartet"));
        QCOMPARE(w->TrayTip(), QStringLiteral("Webserver OFFLINE"));
        // Started again, the address the field shows gets it back.
        GlobalSettings().IP = 0;
        w->ApplySettingsAndStart(false);
        QCOMPARE(UrlField(*w),
                 QStringLiteral("http://[2001:db8::5]:%1/ oder https://[2001:db8::5]:%2/")
                     .arg(port)
                     .arg(httpsPort));
        CloseMainWindow(w);
    }

    void CertificateDialogShowsTheServedFingerprintAndCopiesIt() {
        const uint16_t httpsPort = FreePort();
        auto w = OpenMainWindow({Arg("Port", FreePort()), Arg("HttpsPort", httpsPort), kIpArg});
        // Taken from the wire, not from the app, so the next compare checks the app's Tls
        // fingerprint against what a client really receives.
        const QString served = ServedFingerprint(httpsPort);
        // 32 bytes as two hex digits each, joined by 31 colons: 64 + 31 = 95 characters.
        QCOMPARE(served.size(), 95);  // 32 pairs
        QCOMPARE(QString::fromStdString(GlobalServer().Tls->Fingerprint()), served);
        // Cleared first, so the clipboard compare below can pass only if the copy button wrote the
        // fingerprint.
        QGuiApplication::clipboard()->clear();
        QString url;
        QString shown;
        // The handler reads both labels, then presses help and copy before close, so the dialog is
        // still open for those two clicks.
        OnNextDialog(QStringLiteral("CertificateForm"), [&](QWidget& dialog) {
            url = Find<QLabel>(dialog, "UrlLabel")->text();
            shown = Find<QLabel>(dialog, "FingerprintLabel")->text();
            SaveShot(dialog, QStringLiteral("https-certificate"));
            ClickButton(dialog, QStringLiteral("Online-Hilfe"));
            ClickButton(dialog, QStringLiteral("Fingerabdruck kopieren"));
            ClickButton(dialog, QStringLiteral("Schließen"));
        });
        // The recording desktop collects the URLs the help button asks to open, checked below.
        TRecordingDesktop& desktop = RecordDesktop();
        MenuAction(*w, QStringLiteral("Certificate1"))->trigger();
        // No handler left waiting shows the certificate dialog really came up and was handled.
        QVERIFY(!DialogsPending());
        QCOMPARE(url, QStringLiteral("https://203.0.113.7:%1/").arg(httpsPort));
        QCOMPARE(shown.count(QLatin1Char('\n')), 1);  // two lines, to fit the dialog
        // Removing the single line break must give back the served fingerprint exactly, so the
        // split adds no other characters.
        QCOMPARE(shown.remove(QLatin1Char('\n')), served);
        QCOMPARE(QGuiApplication::clipboard()->text(), served);
        QCOMPARE(desktop.Urls.size(), size_t{1});
        // Exactly one URL opened, a local file ending in the German help page for HTTPS.
        QVERIFY(desktop.Urls[0].toLocalFile().endsWith(QStringLiteral("Help/DE/https.html")));
        CloseMainWindow(w);
    }

    void HttpsOffKeepsThePlainTextsAndTheItemSaysHowToTurnItOn() {
        const uint16_t port = FreePort();
        // No HttpsPort argument, so HTTPS stays off.
        auto w = OpenMainWindow({Arg("Port", port), kIpArg});
        QCOMPARE(UrlField(*w), QStringLiteral("http://203.0.113.7:%1/").arg(port));
        QVERIFY(w->Address().ShownHttpsUrl().empty());
        const TSeenDialog seen = CertificateMessage(*w, QStringLiteral("https-off-message"));
        QVERIFY(seen.Seen);
        QCOMPARE(seen.Caption, QStringLiteral("Informationen"));
        QCOMPARE(seen.Text,
                 QStringLiteral("HTTPS ist aus: HttpsPort in den Einstellungen setzen."));
        CloseMainWindow(w);
    }

    // HttpsPort set, but the pair cannot be read: plain texts, and the item
    // names the reason the log screen gave.
    void FailedHttpsKeepsThePlainTextsAndTheItemSaysWhy() {
        const uint16_t port = FreePort();
        // HttpsPort is set while CertFile and KeyFile name files the test never creates, so the
        // HTTPS start fails while the plain server starts.
        auto w = OpenMainWindow({Arg("Port", port), Arg("HttpsPort", FreePort()),
                                 "CertFile=" + ProgramDir() + "no-such-cert.pem",
                                 "KeyFile=" + ProgramDir() + "no-such-key.pem"});
        // Status and tray show only the plain port, with no HTTPS part.
        QCOMPARE(w->StatusText(), QStringLiteral("Server gestartet an Port %1").arg(port));
        QCOMPARE(w->TrayTip(), QStringLiteral("Port %1").arg(port));
        const TSeenDialog seen = CertificateMessage(*w, QStringLiteral("https-failed-message"));
        QVERIFY(seen.Seen);
        QVERIFY2(seen.Text.startsWith(QStringLiteral("HTTPS NICHT gestartet: ")),
                 qPrintable(seen.Text));
        // QStringList::filter matches substrings, so the message text must be contained in some
        // log line: dialog and log give the same reason.
        QVERIFY(!LogLines(*w).filter(seen.Text).isEmpty());
        CloseMainWindow(w);
    }
};

PALVEX_GUI_TEST_MAIN(HttpsTextsTest)
#include "HttpsTextsTest.moc"
