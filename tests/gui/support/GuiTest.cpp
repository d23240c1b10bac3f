/*
 * Sets up a GUI test process and drives the main window from outside it. PrepareGuiProcess must
 * run before QApplication exists: it selects the offscreen platform, moves the user folders into a
 * temporary program folder and binds the server to loopback. OpenMainWindow and CloseMainWindow
 * rebuild settings from a fresh command line each time and stop any previous server. Modal dialogs
 * are answered by handlers queued under a dialog's objectName. A timer, created on first use,
 * polls every 20 ms and hands the active modal widget to the first matching handler, which runs
 * once.
 */
#include "support/GuiTest.h"

#include <sys/stat.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <deque>

#include "app/ServerWiring.h"
#include "config/CommandLine.h"
#include "config/ProgramPaths.h"
#include "config/Settings.h"
#include "server/HttpServer.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

namespace palvex::test {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr int kDialogPollMs = 20;

// A function-local static, so the folder is made on first use and then lasts for the whole
// process.
TempDir& ProgramTemp() {
    static TempDir dir;
    return dir;
}

std::vector<std::string> WithOrigin(const std::vector<std::string>& args) {
    // Each command line starts with a program name and -ActAsOriginExe naming the file in the
    // temporary folder. For example, args {"-x"} becomes {"palvex", "-ActAsOriginExe=<dir>palvex",
    // "-x"}.
    std::vector<std::string> all{"palvex", "-ActAsOriginExe=" + ProgramDir() + "palvex"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

void SetArgs(const std::vector<std::string>& args) {
    const std::vector<std::string> all = WithOrigin(args);
    std::vector<const char*> argv;
    // argv points into all, so these pointers are valid only until SetArgs returns.
    for (const std::string& a : all)
        argv.push_back(a.c_str());
    SetCommandLine(static_cast<int>(argv.size()), argv.data());
}

struct THandler {
    QString Name;
    std::function<void(QWidget&)> Handle;
};

std::deque<THandler>& Handlers() {
    // Handlers are kept in the order they were queued, so the earliest one waiting for a name
    // wins.
    static std::deque<THandler> handlers;
    return handlers;
}

// Hands the top modal dialog to the first handler waiting for its name.
void PollDialogs() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    auto& handlers = Handlers();
    for (auto it = handlers.begin(); it != handlers.end(); ++it) {
        if (it->Name != modal->objectName()) continue;
        // The handler is moved out and erased before it runs. Any handler it queues is added after
        // the erase, and the stale iterator is never touched again.
        auto handle = std::move(it->Handle);
        handlers.erase(it);
        handle(*modal);
        return;
    }
}

QTimer& DialogTimer() {
    // Parented to qApp, so a QApplication must already exist. Once started, the timer keeps
    // polling even when no handler waits.
    static QTimer* timer = [] {
        auto* t = new QTimer(qApp);
        t->setInterval(kDialogPollMs);
        QObject::connect(t, &QTimer::timeout, [] { PollDialogs(); });
        return t;
    }();
    return *timer;
}

// The offscreen platform reports on every shown window that it cannot pass
// size hints on; nothing a test could act on.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QStringLiteral("propagateSizeHints"))) return;
    qt_message_output(type, context, message);
}

QString WithoutAmpersand(QString text) {
    return text.remove(QChar('&'));
}

}  // namespace

std::string PrepareGuiProcess() {
    // Set before QApplication is constructed, because the platform is chosen at that point.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietMessages);
    const std::string& dir = ProgramDir();
    for (const char* sub : {"home", "config", "data", "runtime"})
        QDir().mkpath(QString::fromStdString(dir + sub));
    setenv("HOME", (dir + "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir + "runtime").c_str(), 1);
    // Qt expects XDG_RUNTIME_DIR to be accessible only by its owner.
    chmod((dir + "runtime").c_str(), 0700);
    // Writing to a socket the peer has closed then returns an error instead of killing the test
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    // Creates the empty file that -ActAsOriginExe names.
    ProgramTemp().Write("palvex", "");
    SetArgs({});
    ProgramPaths();
    GlobalServer().BindAddress = kLoopback;
    return dir;
}

const std::string& ProgramDir() {
    return ProgramTemp().Path();
}

std::unique_ptr<TMainWindow> OpenMainWindow(const std::vector<std::string>& args) {
    StopConfiguredServer();
    // Resets settings to their defaults before the new command line applies, so nothing carries
    // over from an earlier window.
    GlobalSettings() = TServerSettings{};
    SetArgs(args);
    InitSettings();
    auto window = std::make_unique<TMainWindow>();
    window->show();
    // Waits up to 20 s while processing events. On timeout it only warns and still returns the
    // window.
    if (!QTest::qWaitFor([&] { return window->FirstActivationDone(); }, 20000))
        qWarning("main window: first activation not done");
    return window;
}

void CloseMainWindow(std::unique_ptr<TMainWindow>& window) {
    if (window) {
        // Triggers the quit menu action before the window is destroyed. MenuAction aborts the test
        // if that action is missing.
        MenuAction(*window, QStringLiteral("Programmbeenden1"))->trigger();
        window.reset();
    }
    StopConfiguredServer();
}

void OnNextDialog(const QString& name, std::function<void(QWidget&)> handle) {
    Handlers().push_back({name, std::move(handle)});
    // Calling start() on a running timer just restarts its interval.
    DialogTimer().start();
}

void ClearDialogHandlers() {
    Handlers().clear();
}

bool DialogsPending() {
    return !Handlers().empty();
}

bool ClickButton(QWidget& dialog, const QString& label) {
    for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) {
        // Ampersands are removed from both sides, so "&Ja" matches "Ja". Hidden buttons are
        // skipped, and only the first visible match is clicked.
        if (WithoutAmpersand(b->text()) != WithoutAmpersand(label) || !b->isVisible()) continue;
        b->click();
        return true;
    }
    return false;
}

void AnswerNextMessage(const QString& button, TSeenDialog* seen) {
    OnNextDialog(QStringLiteral("MessageDialog"), [button, seen](QWidget& w) {
        // Treats any dialog named MessageDialog as a QMessageBox.
        auto& box = static_cast<QMessageBox&>(w);
        if (seen) {
            seen->Caption = box.windowTitle();
            seen->Text = box.text();
            for (QAbstractButton* b : box.buttons())
                seen->Buttons << b->text();
            seen->Seen = true;
        }
        ClickButton(box, button);
    });
}

bool TRecordingDesktop::OpenUrl(const QUrl& url) {
    Urls.push_back(url);
    return true;
}

bool TRecordingDesktop::StartDetached(const QString& program, const QStringList& args) {
    Started.emplace_back(program, args);
    return true;
}

bool TRecordingDesktop::OpenInEditor(const QString& path) {
    Edited.push_back(path);
    // Setting EditorStarts to false lets a test make the editor launch fail.
    return EditorStarts;
}

void TRecordingDesktop::Beep() {
    ++Beeps;
}

TRecordingDesktop& RecordDesktop() {
    auto recorder = std::make_unique<TRecordingDesktop>();
    // The reference is taken before ownership moves into the service slot. It is valid only while
    // that slot keeps this recorder.
    TRecordingDesktop& result = *recorder;
    SetDesktopServices(std::move(recorder));
    return result;
}

bool SaveShot(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(PALVEX_GUI_SHOTS);
    QDir().mkpath(folder);
    return widget.grab().save(folder + QStringLiteral("/") + name + QStringLiteral(".png"));
}

std::string HttpGet(uint16_t port, const std::string& path) {
    return Exchange(port, "GET " + path + " HTTP/1.0\r\nHost: localhost\r\n\r\n");
}

std::string StatusLine(const std::string& answer) {
    // If there is no CRLF, find returns npos and the whole answer comes back.
    return answer.substr(0, answer.find("\r\n"));
}

QStringList LogLines(const QWidget& window) {
    QStringList lines;
    auto* view = window.findChild<QAbstractItemView*>(QStringLiteral("LogBox"));
    // A missing view or model yields an empty list. Only column 0 of each row is read.
    if (!view || !view->model()) return lines;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        lines << view->model()->index(row, 0).data().toString();
    return lines;
}

QAction* MenuAction(const QWidget& root, const QString& name) {
    QAction* action = root.findChild<QAction*>(name);
    // qFatal ends the process, naming the missing item.
    if (!action) qFatal("menu item %s does not exist", qPrintable(name));
    return action;
}

}  // namespace palvex::test
