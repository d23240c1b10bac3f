/*
 * Creates the tray icon lazily as a child of the main window, the first time a minimised window is
 * hidden behind it, and brings the window back on a double click or a context activation. An event
 * filter on the window hides the icon whenever the window is shown, by whatever path. The tip is
 * kept in tip_ and applied each time the icon is shown.
 */
#include "shell/desktop/TrayIcon.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "config/PathOps.h"
#include "config/ProgramPaths.h"
#include "shell/QtText.h"
#include "shell/desktop/DesktopServices.h"

namespace palvex {

namespace {

constexpr std::string_view kTrayIconFile = "icons/palvex-48.png";
// SetTip cuts the tip to this many UTF-16 units.
constexpr int kMaxTipChars = 63;

// The shipped icon, else the window's, else the style's computer icon.
QIcon ProgramIcon() {
    const std::string file = FindProgramFile(kTrayIconFile, ProgramPaths());
    if (FileExists(file)) return QIcon(Q(file));
    const QIcon window = QApplication::windowIcon();
    return window.isNull() ? QApplication::style()->standardIcon(QStyle::SP_ComputerIcon) : window;
}

// Hides the icon (its parent) whenever the window is shown again.
class TShowWatcher : public QObject {
  public:
    explicit TShowWatcher(QSystemTrayIcon& tray) : QObject(&tray), tray_(tray) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Returning false lets the Show event still reach the window.
        if (event->type() == QEvent::Show) tray_.hide();
        return false;
    }

  private:
    QSystemTrayIcon& tray_;
};

}  // namespace

QSystemTrayIcon& TTrayIcon::Tray() {
    // The QPointer reads null if the window deleted the icon, and then a new one is made.
    if (tray_) return *tray_;
    tray_ = new QSystemTrayIcon(ProgramIcon(), &window_);
    tray_->setObjectName(QStringLiteral("TrayIcon"));
    QWidget* window = &window_;
    QObject::connect(
        tray_, &QSystemTrayIcon::activated, tray_,
        [window](QSystemTrayIcon::ActivationReason reason) {
            // Single and middle clicks leave the window hidden.
            if (reason != QSystemTrayIcon::DoubleClick && reason != QSystemTrayIcon::Context)
                return;
            window->showNormal();
            window->activateWindow();
        });
    // The watcher is a child of the icon, and Qt drops its filter from the window when it is
    // destroyed.
    window_.installEventFilter(new TShowWatcher(*tray_));
    return *tray_;
}

void TTrayIcon::SetTip(std::string_view tip) {
    tip_ = Q(tip).left(kMaxTipChars);
}

void TTrayIcon::Remove() {
    if (tray_) tray_->hide();
}

void TTrayIcon::WindowMinimised() {
    // Without a tray the window only minimises and stays reachable from the task bar.
    if (!Desktop().TrayAvailable()) return;
    // After the minimising has run its course, which may show the window.
    QTimer::singleShot(0, &window_, [this] {
        // Runs after pending events; a window restored meanwhile is no longer minimised and stays
        // as it is.
        if (!window_.isMinimized()) return;
        QSystemTrayIcon& tray = Tray();
        tray.setToolTip(tip_);
        window_.hide();
        tray.show();
    });
}

}  // namespace palvex
