#pragma once
// The main window's entry points into the log screen. GUI thread only.

#include <string_view>

#include "server/HttpServer.h"

class QWidget;

namespace palvex {

enum class TLogKind : char { Green = 'G', Red = 'R' };

// The log screen, created inside parent with the objectName "LogBox".
QWidget* CreateLogBox(QWidget* parent);
// A message line (time and text) in the log screen.
void LogMessage(std::string_view text, TLogKind kind);
// The answer-head hook the request filter gives every connection (runs on
// connection threads inside HookLock); nullptr for none.
THook LogRequestHook();
// "Log-Screen aufräumen".
void TidyLog();
// The selected line's headers into the head tab (when it shows).
void ShowSelectedLogHeaders();
// Whether requests for small images get a log line.
void SetLogSmallImages(bool log);

}  // namespace palvex
