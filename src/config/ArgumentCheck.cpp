/*
 * Checks each command-line argument against the known switches and the settings keys, and builds
 * one warning line for each argument that is not used as typed. Switches pass without a check;
 * anything else must be Key=Value with a key the settings know. A key given twice is reported from
 * its second occurrence on, compared without case, and a value is checked only at a key's first
 * occurrence, after its blanks are trimmed. The lines are only returned; nothing here stops the
 * program or prints them.
 */
#include "config/ArgumentCheck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include "common/ClientAddress.h"
#include "common/TextConv.h"
#include "config/CommandLine.h"
#include "config/Settings.h"

namespace palvex {

namespace {

constexpr std::array<std::string_view, 3> kKnownSwitches{kHeadlessSwitch, kCameraSwitch,
                                                         kOriginSwitch};
constexpr std::string_view kLinePrefix = "palvex: ";

// An argument counts as a switch when its name, as SwitchNameOf reads it, equals one of the three
// known switches in any case; "-HEADLESS" and "/camera:1" both match.
bool IsKnownSwitch(std::string_view arg) {
    const std::string_view name = SwitchNameOf(arg);
    for (std::string_view known : kKnownSwitches)
        if (EqualsNoCase(name, known)) return true;
    return false;
}

// The ranges the settings take a number in (IP also as unsigned).
constexpr long long kIntMin = std::numeric_limits<int32_t>::min();
constexpr long long kPortMax = std::numeric_limits<int32_t>::max();
constexpr long long kIpMax = std::numeric_limits<uint32_t>::max();

// False both for text ParseInt rejects and for a number outside min..max inclusive.
bool IsNumberIn(std::string_view value, long long min, long long max) {
    long long number;
    return ParseInt(value, number) && number >= min && number <= max;
}

// An address of either family, also in brackets.
bool IsListenAddress(std::string_view value) {
    // Brackets are stripped only as a pair, so "[::1]" parses as "::1" while "[::1" is handed on
    // unchanged.
    if (value.size() >= 2 && value.front() == '[' && value.back() == ']')
        value = value.substr(1, value.size() - 2);
    TClientAddress address;
    return ParseAddress(value, address);
}

// What is said after a known key's first argument when its value is not
// taken as meant; empty when it is.
std::string ValueProblem(std::string_view key, std::string_view value) {
    if (value.empty()) return " nicht beachtet: kein Wert";
    if (EqualsNoCase(key, "Port") && !IsNumberIn(value, kIntMin, kPortMax))
        return " nicht beachtet: keine Zahl";
    if (EqualsNoCase(key, "HttpsPort") && !IsNumberIn(value, 0, kPortMax))
        return " nicht beachtet: keine Zahl";
    if (EqualsNoCase(key, "IP") && !IsNumberIn(value, kIntMin, kIpMax))
        return " nicht beachtet: keine Zahl";
    if (EqualsNoCase(key, "Listing") && value != "0" && value != "1")
        return ": Verzeichnislisten aus (nur 1 schaltet sie ein)";
    if (EqualsNoCase(key, "ZipDownload") && value != "0" && value != "1")
        return ": Ordner als ZIP aus (nur 1 schaltet es ein)";
    if (EqualsNoCase(key, "Bind") && !IsListenAddress(value))
        return ": keine IP-Adresse, so startet der Server nicht";
    return {};
}

std::string Quoted(std::string_view arg) {
    return "\"" + std::string(arg) + "\"";
}

}  // namespace

std::vector<std::string> ArgumentWarnings(std::span<const std::string> args) {
    std::vector<std::string> warnings;
    std::vector<std::string> keysSeen;  // lower-cased
    for (const std::string& arg : args) {
        if (IsKnownSwitch(arg)) continue;
        const size_t eq = arg.find('=');
        const std::string_view key = std::string_view(arg).substr(0, eq);
        // Without "=" the key is the whole argument, and it is reported as unknown.
        if (eq == std::string::npos || !IsSettingsKey(key)) {
            warnings.push_back(std::string(kLinePrefix) + "unbekanntes Argument " + Quoted(arg) +
                               " nicht beachtet (Hilfe: palvex --help)");
            continue;
        }
        const std::string lowerKey = AsciiLower(key);
        // keysSeen is searched in order; only the first occurrence of a key has its value checked,
        // and later ones are only reported.
        if (std::find(keysSeen.begin(), keysSeen.end(), lowerKey) != keysSeen.end()) {
            warnings.push_back(std::string(kLinePrefix) + Quoted(arg) +
                               " nicht beachtet: " + std::string(key) + " ist schon angegeben");
            continue;
        }
        keysSeen.push_back(lowerKey);
        const std::string problem =
            ValueProblem(key, TrimBlanks(std::string_view(arg).substr(eq + 1)));
        if (!problem.empty()) warnings.push_back(std::string(kLinePrefix) + Quoted(arg) + problem);
    }
    return warnings;
}

}  // namespace palvex
