#pragma once
// The tray icon that stands for the minimised window: minimising hides the
// window behind it, a double click or a right-button release brings the
// window back and removes it. Where the desktop has no tray, minimising only
// minimises, so the window stays reachable from the task bar. GUI thread only.

#include <QPointer>
#include <QString>
#include <string_view>

class QSystemTrayIcon;
class QWidget;

namespace palvex {

class TTrayIcon {
  public:
    // window: the main window, which owns this object.
    explicit TTrayIcon(QWidget& window) : window_(window) {}

    // The icon's tip follows the server state.
    void SetTip(std::string_view tip);
    // On closing.
    void Remove();
    // The window was just minimised (to the tray where one exists).
    void WindowMinimised();

  private:
    QSystemTrayIcon& Tray();

    QWidget& window_;
    QString tip_;
    QPointer<QSystemTrayIcon> tray_;
};

}  // namespace palvex
