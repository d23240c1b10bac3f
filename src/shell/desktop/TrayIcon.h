#pragma once
// The tray icon that stands for the minimised window. GUI thread only.

#include <string_view>

namespace palvex {

// The tray icon's tip follows the server state; RemoveTrayIcon on closing.
void SetTrayTip(std::string_view tip);
void RemoveTrayIcon();
// The window was just minimised (to the tray where one exists).
void WindowMinimised();

}  // namespace palvex
