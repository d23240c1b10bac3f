/*
 * Builds the two reports about a configuration file that exists but could not be read, each naming
 * IniPath and IniError: a one-line English message for standard error, ending in a newline, and a
 * longer German message for the window, with its parts split by carriage returns.
 */
#include "config/UnreadableIni.h"

#include <string_view>

namespace palvex {

namespace {

constexpr std::string_view kLineStart = "palvex: cannot read the configuration file ";
constexpr std::string_view kLineEnd = ", not started\n";
constexpr std::string_view kMessageStart = "Die Konfigurationsdatei\r";
constexpr std::string_view kMessageReason = "\rkann nicht gelesen werden: ";
constexpr std::string_view kMessageEnd =
    ".\r\rPalvex startet nicht, damit kein geschützter Ordner ohne Passwort erreichbar ist "
    "und die Datei nicht überschrieben wird.";

}  // namespace

std::string UnreadableIniLine(const TServerSettings& settings) {
    return std::string(kLineStart) + settings.IniPath + " (" + settings.IniError + ")" +
           std::string(kLineEnd);
}

std::string UnreadableIniMessage(const TServerSettings& settings) {
    return std::string(kMessageStart) + settings.IniPath + std::string(kMessageReason) +
           settings.IniError + std::string(kMessageEnd);
}

}  // namespace palvex
