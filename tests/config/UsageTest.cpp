/*
 * Tests the help text, the version line and the manual page against the list of settings keys.
 * Each key must have exactly one help line, one .TP entry in the manual and one entry in the
 * "EINSTELLUNGEN" usage section. The help must also fit kHelpWidth without tabs or trailing
 * blanks. --help, -h and --version are recognised only as whole arguments. The manual may use only
 * a fixed set of roff requests and escapes.
 */
#include "config/Usage.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "config/CommandLine.h"
#include "config/Settings.h"

namespace palvex {
namespace {

using TArgs = std::vector<std::string>;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx), so "Ü" counts as one column,
// not two bytes.
size_t Columns(const std::string& line) {
    size_t columns = 0;
    for (unsigned char c : line)
        if ((c & 0xC0) != 0x80) ++columns;
    return columns;
}

TEST(Usage, EverySettingsKeyHasExactlyOneHelpLine) {
    const auto lines = Lines(UsageText());
    for (std::string_view key : SettingsKeyNames()) {
        const std::string start = "  " + std::string(key) + "=";
        size_t found = 0;
        for (const std::string& line : lines)
            if (line.starts_with(start) && line.size() > start.size() + 10) ++found;
        EXPECT_EQ(found, 1u) << key;
    }
}

TEST(Usage, EverySettingEntryNamesAKeyTheProgramTakes) {
    std::set<std::string> keys;
    for (const TUsageSection& section : UsageSections()) {
        if (section.ManualTitle != "EINSTELLUNGEN") continue;
        for (const TUsageEntry& entry : section.Entries) {
            // The key is the term up to its first "=", or the whole term when there is none,
            // because substr then takes everything.
            const std::string key(entry.Term.substr(0, entry.Term.find('=')));
            EXPECT_TRUE(IsSettingsKey(key)) << entry.Term;
            EXPECT_TRUE(keys.insert(key).second) << "twice: " << key;
        }
    }
    // All entries are valid keys without duplicates, so equal counts mean no key lacks an entry.
    EXPECT_EQ(keys.size(), SettingsKeyNames().size());
}

TEST(Usage, HelpNamesEverySwitchAndFitsTheTerminal) {
    const std::string help = UsageText();
    // Switches are listed indented by two blanks with a single dash.
    for (std::string_view name : {kHeadlessSwitch, kCameraSwitch, kOriginSwitch})
        EXPECT_NE(help.find("  -" + std::string(name)), std::string::npos) << name;
    for (const char* part : {"--help", "--version", "Beispiel:", "~/.config/palvex/",
                             "~/.local/share/palvex/", "palvex -headless Port=8080"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    ASSERT_TRUE(help.ends_with("\n"));
    for (const std::string& line : Lines(help)) {
        EXPECT_LE(Columns(line), kHelpWidth) << line;
        EXPECT_EQ(line.find('\t'), std::string::npos) << line;
        EXPECT_FALSE(line.ends_with(" ")) << line;
    }
    // Only the manual tells signals and exit codes.
    EXPECT_EQ(help.find("SIGTERM"), std::string::npos);
}

TEST(Usage, VersionIsNameAndNumber) {
    const std::string version = VersionText();
    EXPECT_TRUE(version.starts_with("palvex ")) << version;
    EXPECT_TRUE(version.ends_with("\n"));
    EXPECT_NE(version.find_first_of("0123456789"), std::string::npos) << version;
    EXPECT_EQ(Lines(version).size(), 1u);
}

TEST(Usage, HelpAndVersionAreAskedForByWholeArguments) {
    EXPECT_TRUE(AsksForHelp(TArgs{"Port=1", "--help"}));
    EXPECT_TRUE(AsksForHelp(TArgs{"-h"}));
    // Matching is exact and case-sensitive, so "-H", "--helpme", "-headless" and a value
    // containing "--help" do not count.
    EXPECT_FALSE(AsksForHelp(TArgs{"help", "-H", "--helpme", "-headless", "Root=--help"}));
    EXPECT_TRUE(AsksForVersion(TArgs{"--version"}));
    EXPECT_FALSE(AsksForVersion(TArgs{"version", "-V", "Server=--version"}));
}

// Roff requests are only the page's own; text never starts a line with a
// dot or quote, and every backslash starts a known escape.
TEST(Usage, ManualPageIsPlainRoff) {
    const std::string page = ManualPage();
    const auto lines = Lines(page);
    ASSERT_GE(lines.size(), 2u);
    // The first line is a roff comment carrying the coding marker; it would fail the request
    // check, so the loop below starts at index 1.
    EXPECT_EQ(lines[0], "'\\\" -*- coding: UTF-8 -*-");
    EXPECT_TRUE(lines[1].starts_with(".TH PALVEX 1 ")) << lines[1];
    const std::set<std::string> requests{".TH", ".SH", ".TP", ".PP", ".RS",
                                         ".nf", ".fi", ".RE", ".IP"};
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.starts_with(".") || line.starts_with("'")) {
            // A line starting with a dot or quote must be one of the listed requests, judged by
            // its first three characters.
            EXPECT_TRUE(requests.count(line.substr(0, 3))) << line;
        }
        // Each backslash must be followed by e, -, f or &. The search resumes two places on, so
        // the escape's own character is not taken as a new backslash. A backslash at the end of a
        // line reads the string's terminating NUL, which is not in the set, so it fails.
        for (size_t at = line.find('\\'); at != std::string::npos; at = line.find('\\', at + 2))
            EXPECT_NE(std::string("e-f&").find(line[at + 1]), std::string::npos) << line;
    }
    // The name section must hold the program name, an escaped dash and the one-line description.
    EXPECT_NE(page.find("\n.SH BEZEICHNUNG\npalvex \\- Webserver für den Desktop\n"),
              std::string::npos);
    // A backslash of the text comes out as \e, a switch's dash as a minus,
    // a dash inside a word stays one.
    EXPECT_NE(page.find("/ oder \\e und"), std::string::npos);
    EXPECT_NE(page.find("\\fB\\-headless\\fR"), std::string::npos);
    EXPECT_NE(page.find("Webcam-Seite"), std::string::npos);
}

TEST(Usage, ManualHasTheHelpAndMore) {
    const std::string page = ManualPage();
    // Every settings key must start a .TP entry with the key in bold.
    for (std::string_view key : SettingsKeyNames())
        EXPECT_NE(page.find(".TP\n\\fB" + std::string(key) + "="), std::string::npos) << key;
    for (const char* section :
         {".SH ÜBERSICHT", ".SH SCHALTER", ".SH EINSTELLUNGEN", ".SH BEISPIEL", ".SH DATEIEN",
          ".SH UMGEBUNG", ".SH SIGNALE", ".SH EXIT-STATUS"})
        EXPECT_NE(page.find(section), std::string::npos) << section;
    EXPECT_NE(page.find("SIGTERM"), std::string::npos);
    EXPECT_NE(page.find("/usr/lib/systemd/user/palvex.service"), std::string::npos);
}

}  // namespace
}  // namespace palvex
