#pragma once
// The program's own description of its command line: the text of --help and
// --version, and the manual page palvex.1, both made from one set of texts
// so that they cannot say different things.

#include <span>
#include <string>
#include <string_view>

namespace palvex {

// A term (switch, setting, file, signal, exit code) and its line of text.
// Detail, when set, follows the text in the manual only.
struct TUsageEntry {
    std::string_view Term;
    std::string_view Text;
    std::string_view Detail;
};

// A section of the help and of the manual: Intro comes before the entries,
// Literal lines (commands) after them, shown as they are.
struct TUsageSection {
    std::string_view HelpTitle;
    std::string_view ManualTitle;
    std::string_view Intro;
    std::span<const TUsageEntry> Entries;
    std::span<const std::string_view> Literal;
    bool ManualOnly = false;
};

// Help lines never get wider than this many characters.
inline constexpr size_t kHelpWidth = 79;

std::span<const TUsageSection> UsageSections();

// The --help text, ending in a line feed.
std::string UsageText();
// "palvex " and the version, with a line feed.
std::string VersionText();
// palvex.1 as roff source for man(1).
std::string ManualPage();

// Arguments that ask for the help or the version instead of a start.
bool AsksForHelp(std::span<const std::string> args);
bool AsksForVersion(std::span<const std::string> args);

}  // namespace palvex
