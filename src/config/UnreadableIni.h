#pragma once
// What the user is told when the configuration file is there but could not
// be read whole: the program does not start, so no folder the file protects
// is served without its password and the file is not replaced by defaults.

#include <string>

#include "config/Settings.h"

namespace palvex {

// The line for stderr (headless), naming the file and the reason.
std::string UnreadableIniLine(const TServerSettings& settings);
// The window's message: the file, the reason and why the program ends.
std::string UnreadableIniMessage(const TServerSettings& settings);

}  // namespace palvex
