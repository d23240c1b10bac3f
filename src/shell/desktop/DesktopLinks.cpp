/*
 * Turns the window's menu actions into desktop launches: launcher files for the desktop and
 * autostart folders, the text editor, the file manager and browser pages. Each URL or program
 * launched here goes through Desktop(), so a service installed by SetDesktopServices sees every
 * one. Pages served by the program first check that the server is active and show an error box
 * otherwise. The chat and homepage links disable the calling widget for a moment, so a double
 * click opens one page.
 */
#include "shell/desktop/DesktopLinks.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>

#include "app/FrontEndTexts.h"
#include "config/DesktopEntry.h"
#include "config/EditorCommand.h"
#include "config/HelpTopics.h"
#include "config/PathOps.h"
#include "config/ProgramPaths.h"
#include "config/XdgDirs.h"
#include "server/HttpServer.h"
#include "shell/desktop/DesktopServices.h"
#include "shell/dialogs/MessageDialogs.h"

namespace palvex {

namespace {

constexpr int kHttpPort = 80;
// The button or link stays disabled while the browser comes up (twice 200 ms).
constexpr std::chrono::milliseconds kLaunchPause{400};
constexpr std::string_view kIconFile = "icons/palvex-256.png";
constexpr std::string_view kThemeIcon = "palvex";

// The shipped icon when there is one, else the icon theme's name.
std::string LauncherIcon() {
    // The search result is checked with FileExists, so a path that is not there falls back to the
    // theme icon name.
    const std::string icon = FindProgramFile(kIconFile, ProgramPaths());
    return FileExists(icon) ? icon : std::string(kThemeIcon);
}

void CreateLauncher(const std::string& folder, bool executable) {
    // The entry starts this executable with that icon; the caller decides whether the written file
    // is marked executable.
    const std::string text = DesktopEntryText(OwnExePath(), LauncherIcon());
    // As with any shortcut: no message when it cannot be written.
    WriteDesktopEntry(folder, kDesktopEntryName, text, executable);
}

// Opens url with widget disabled for a moment, so a double click opens one page.
void OpenWithPause(QWidget* widget, const QUrl& url) {
    if (widget) widget->setEnabled(false);
    // Lets the disabled state take effect before the desktop handler is called, so clicks handled
    // meanwhile meet a disabled widget.
    QCoreApplication::processEvents();
    Desktop().OpenUrl(url);
    if (!widget) return;
    // The widget is the timer's context, so if it is destroyed first the lambda never runs on a
    // dangling pointer.
    QTimer::singleShot(kLaunchPause, widget, [widget] { widget->setEnabled(true); });
}

bool ServerRunning() {
    if (GlobalServer().Active) return true;
    ErrorBox(kServerNotRunning);
    return false;
}

QUrl HomepageUrl() {
    return QUrl::fromLocalFile(Q(FindProgramFile(HelpPageName(kHelpIndex), ProgramPaths())));
}

}  // namespace

QString LocalBaseUrl() {
    const uint16_t port = GlobalServer().Port;
    QString base = QStringLiteral("http://localhost");
    if (port != kHttpPort) base += ":" + QString::number(port);
    return base;
}

bool OpenInEditorCommand(const QString& path) {
    const std::optional<TCommand> command = EditorCommand(EditorEnvFromEnvironment(), U8(path));
    // An empty optional means no editor command could be found at all.
    if (!command) {
        ErrorBox(kNoEditor);
        return false;
    }
    QStringList args;
    for (const std::string& arg : command->Args)
        args << Q(arg);
    if (Desktop().StartDetached(Q(command->Program), args)) return true;
    // The failed command's text follows the message, so the user sees what was tried.
    ErrorBox(std::string(kEditorFailed) + CommandText(*command));
    return false;
}

void CreateDesktopShortcut() {
    // The desktop launcher is written executable, so it can be started by a click.
    CreateLauncher(DesktopFolder(XdgDirsFromEnvironment()), true);
}

void CreateAutostartShortcut() {
    // The autostart copy is written without the executable flag.
    CreateLauncher(AutostartFolder(XdgDirsFromEnvironment()), false);
}

void OpenRootInFileManager(const QString& root) {
    Desktop().OpenUrl(QUrl::fromLocalFile(root));
}

void OpenRootInBrowser() {
    if (ServerRunning()) Desktop().OpenUrl(QUrl(LocalBaseUrl() + "/"));
}

void OpenChatInBrowser(QWidget* pausing) {
    if (ServerRunning()) OpenWithPause(pausing, QUrl(LocalBaseUrl() + "/*chat/"));
}

void OpenHomepage(QWidget* pausing) {
    OpenWithPause(pausing, HomepageUrl());
}

void ShowProxyList() {
    InfoBox(kProxyListHint);
    Desktop().OpenUrl(QUrl(Q(kProxyListUrl)));
}

}  // namespace palvex
