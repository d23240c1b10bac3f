/*
 * Gives the default desktop service, which forwards each call to Qt's desktop, process,
 * application and tray functions, and a process-wide holder that Desktop() reads and
 * SetDesktopServices replaces.
 */
#include "shell/desktop/DesktopServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QSystemTrayIcon>

#include "shell/desktop/DesktopLinks.h"

namespace palvex {

namespace {

std::unique_ptr<TDesktopServices>& Current() {
    // Created on first use; the returned reference lets SetDesktopServices swap the object in
    // place.
    static std::unique_ptr<TDesktopServices> services = std::make_unique<TDesktopServices>();
    return services;
}

}  // namespace

bool TDesktopServices::OpenUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

bool TDesktopServices::StartDetached(const QString& program, const QStringList& args) {
    return QProcess::startDetached(program, args);
}

bool TDesktopServices::OpenInEditor(const QString& path) {
    // OpenInEditorCommand starts the editor through Desktop().StartDetached, so a replaced service
    // still sees that start unless it overrides this method.
    return OpenInEditorCommand(path);
}

void TDesktopServices::Beep() {
    QApplication::beep();
}

bool TDesktopServices::TrayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

TDesktopServices& Desktop() {
    return *Current();
}

void SetDesktopServices(std::unique_ptr<TDesktopServices> services) {
    // A null argument installs a new default, so the holder is never null and Desktop() can always
    // dereference it.
    Current() = services ? std::move(services) : std::make_unique<TDesktopServices>();
}

}  // namespace palvex
