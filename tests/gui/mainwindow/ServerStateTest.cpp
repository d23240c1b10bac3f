// The main window starting and stopping the real server: status texts,
// titles, the retry dialog, and the port field with its second instance.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "server/HttpServer.h"
#include "shell/mainwindow/MainMenus.h"
#include "support/GuiTest.h"
#include "support/TestServer.h"

using namespace palvex;
using namespace palvex::test;

namespace {

// Reads a line edit's text by its object name.
QString Text(const QWidget& window, const char* field) {
    return window.findChild<QLineEdit*>(QLatin1String(field))->text();
}

// Builds a "key=value" argument, e.g. Arg("Port", 8080) gives "Port=8080".
std::string Arg(const char* key, uint16_t port) {
    return std::string(key) + "=" + std::to_string(port);
}

// Holds a port on all interfaces as a listener, so the server cannot bind it.
class TPortBlocker {
  public:
    // The listener is opened in the constructor, so the port is taken before the window tries to
    // start the server.
    explicit TPortBlocker(uint16_t port) : socket_(detail::OpenListener(port, "")) {}
    ~TPortBlocker() { Release(); }
    // Closes once and marks the socket -1, so an early Release, as in the retry test, and the
    // later destructor close it only once.
    void Release() {
        if (socket_ >= 0) close(socket_);
        socket_ = -1;
    }

  private:
    int socket_;
};

}  // namespace

class ServerStateTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { RecordDesktop(); }
    void cleanup() { ClearDialogHandlers(); }

    void StartedWindowShowsPortEverywhereAndServes() {
        const uint16_t port = FreePort();
        // Creates www/hello.txt under ProgramDir, the file the request below fetches from Root.
        TempDirFile();
        auto w = OpenMainWindow({Arg("Port", port), "Root=" + ProgramDir() + "www/"});
        const QString p = QStringLiteral("Port %1").arg(port);
        QCOMPARE(w->StatusText(), QStringLiteral("Server gestartet an ") + p);
        QCOMPARE(w->windowTitle(), p + QStringLiteral(" (Morvi Webserver)"));
        QCOMPARE(w->TrayTip(), p);
        QCOMPARE(Text(*w, "PortEd"), QString::number(port));
        // The last log line is the start line naming the port.
        QVERIFY(LogLines(*w).last().endsWith(QStringLiteral("Server gestartet an ") + p));
        const std::string answer = HttpGet(port, "/hello.txt");
        QVERIFY2(StatusLine(answer) == "HTTP/1.0 200 Ok", answer.c_str());
        QVERIFY(SaveShot(*w, QStringLiteral("main-window")));
        CloseMainWindow(w);
        // After closing, a connect to the port fails, so the server stopped with the window.
        QVERIFY(Connect(port) < 0);
    }

    // The log screen names the https address and the made certificate's
    // fingerprint, as the headless start lines do.
    void StartedWithHttpsShowsItsAddressAndFingerprint() {
        const uint16_t port = FreePort();
        const uint16_t httpsPort = FreePort();
        TempDirFile();
        auto w = OpenMainWindow({Arg("Port", port), Arg("HttpsPort", httpsPort)});
        const QStringList lines = LogLines(*w);
        // True if any log line contains the text anywhere, not only at its end.
        const auto has = [&](const QString& text) {
            return std::any_of(lines.begin(), lines.end(),
                               [&](const QString& line) { return line.contains(text); });
        };
        QVERIFY(has(QStringLiteral("HTTPS an Port %1").arg(httpsPort)));
        // Only the label is checked, not the fingerprint value.
        QVERIFY(has(QStringLiteral("Zertifikat SHA-256: ")));
        CloseMainWindow(w);
    }

    void TakenPortAsksRetryAndCancelStops() {
        const uint16_t port = FreePort();
        // Held for the whole test, so the start fails and the retry dialog appears.
        TPortBlocker blocker(port);
        TSeenDialog seen;
        // Cancel is chosen, which leaves the server stopped.
        AnswerNextMessage(QStringLiteral("Abbrechen"), &seen);
        auto w = OpenMainWindow({Arg("Port", port)});
        QVERIFY(seen.Seen);
        QCOMPARE(seen.Text,
                 QStringLiteral("Webserver an Port %1 konnte nicht gestartet werden.").arg(port));
        QCOMPARE(seen.Caption, QStringLiteral("Fehler"));
        // Two buttons; the & marks the retry button's shortcut letter.
        QCOMPARE(seen.Buttons, (QStringList{"&Wiederholen", "Abbrechen"}));
        QCOMPARE(w->StatusText(), QStringLiteral("Server NICHT gestartet"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Palvex"));
        QCOMPARE(w->TrayTip(), QStringLiteral("Webserver OFFLINE"));
        // The port field stays empty when no server runs.
        QVERIFY(Text(*w, "PortEd").isEmpty());
        QVERIFY(!GlobalServer().Active);
        CloseMainWindow(w);
    }

    void RetryAfterThePortIsFreeStarts() {
        const uint16_t port = FreePort();
        TPortBlocker blocker(port);
        // The handler frees the port before pressing retry, so the second attempt can bind.
        OnNextDialog(QStringLiteral("MessageDialog"), [&blocker](QWidget& box) {
            blocker.Release();
            ClickButton(box, QStringLiteral("Wiederholen"));
        });
        auto w = OpenMainWindow({Arg("Port", port)});
        QCOMPARE(w->StatusText(), QStringLiteral("Server gestartet an Port %1").arg(port));
        CloseMainWindow(w);
    }

  private:
    // Makes the www folder with hello.txt holding "hello"; a window started with Root set to www
    // serves it as /hello.txt.
    static void TempDirFile() {
        QDir().mkpath(QString::fromStdString(ProgramDir() + "www"));
        QFile file(QString::fromStdString(ProgramDir() + "www/hello.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("hello");
    }
};

PALVEX_GUI_TEST_MAIN(ServerStateTest)
#include "ServerStateTest.moc"
