/*
 * Checks ArgumentWarnings, which returns one warning per command-line argument that would be
 * ignored or cannot be used, against ApplyCommandLine, which builds the settings from the same
 * arguments. Switches may start with '-', '/' or '\\', take ':' or '=' before a value, and key
 * names match whatever their case. Each warning is one line that starts with "palvex: " and quotes
 * the argument. The last test ties both together: an argument that draws a warning leaves the
 * settings exactly as if it had not been given.
 */
#include "config/ArgumentCheck.h"

#include <gtest/gtest.h>

#include "config/Settings.h"
#include "support/TempDir.h"

namespace palvex {
namespace {

using TArgs = std::vector<std::string>;

TEST(ArgumentCheck, SwitchesInEveryFormAndKnownKeysPassSilently) {
    const TArgs args{"-headless",
                     "/HEADLESS",
                     "\\headless",
                     "-camera=test:i420",
                     "camera:/dev/video0",
                     "/ActAsOriginExe:/opt/palvex/palvex",
                     "ActAsOriginExe=/x",
                     "Port=8080",
                     "root=/srv/www/",
                     "Listing=0",
                     "IP=-1",
                     "ip2=x"};
    const TArgs known(args.begin(), args.end() - 1);
    EXPECT_TRUE(ArgumentWarnings(known).empty());
    // 4294967295, the largest 32-bit value, is accepted for IP; 4294967296 draws a warning.
    const TArgs more{
        "cfg=other.ini",         "IP=4294967295",       "Listing=1",   "EchoURL=http://127.0.0.1/",
        "MIME=md=text/markdown", "GUI=minimize,noDeco", "Server= x/1 "};
    EXPECT_TRUE(ArgumentWarnings(more).empty());
}

TEST(ArgumentCheck, EveryUnknownArgumentGivesOneLineNamingIt) {
    // A key is unknown when it has a blank before '=', a leading dash, no '=' at all, or is empty;
    // so is a switch name with extra letters.
    const TArgs unknown{"Bogus=1", "--verbose", "Port", "Port =80", "-Port=80", "", "headlessX"};
    for (const std::string& arg : unknown) {
        const auto warnings = ArgumentWarnings(TArgs{"Port=8080", arg, "-headless"});
        ASSERT_EQ(warnings.size(), 1u) << arg;
        EXPECT_NE(warnings[0].find("\"" + arg + "\""), std::string::npos) << warnings[0];
        EXPECT_EQ(warnings[0].find('\n'), std::string::npos);
        EXPECT_TRUE(warnings[0].starts_with("palvex: ")) << warnings[0];
    }
    EXPECT_EQ(ArgumentWarnings(TArgs{"a", "b", "c=d"}).size(), 3u);
}

TEST(ArgumentCheck, KnownKeysWithUnusableValuesSaySo) {
    // Each usable-looking key with a bad value draws one warning that quotes it and names the
    // problem. "8o" shows a number must take the whole value, and Listing accepts only 1 to switch
    // on.
    const struct {
        std::string arg;
        std::string says;
    } cases[] = {
        {"Port=abc", "keine Zahl"},         {"Port=99999999999", "keine Zahl"},
        {"Port=8o", "keine Zahl"},          {"IP=host", "keine Zahl"},
        {"IP=4294967296", "keine Zahl"},    {"Port=", "kein Wert"},
        {"HttpsPort=-1", "keine Zahl"},     {"HttpsPort=on", "keine Zahl"},
        {"Root=   ", "kein Wert"},          {"Listing=yes", "nur 1 schaltet sie ein"},
        {"listing=true", "nur 1 schaltet"},
    };
    for (const auto& c : cases) {
        const auto warnings = ArgumentWarnings(TArgs{c.arg});
        ASSERT_EQ(warnings.size(), 1u) << c.arg;
        EXPECT_NE(warnings[0].find("\"" + c.arg + "\""), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find(c.says), std::string::npos) << warnings[0];
    }
}

TEST(ArgumentCheck, ASecondValueOfAKeyIsNamed) {
    // "Port=" draws its own warning yet still takes the key's first place, so "PORT=81" and
    // "port=82" are both named as repeats.
    const auto warnings = ArgumentWarnings(TArgs{"Port=", "PORT=81", "port=82", "Root=/a/"});
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[1].find("\"PORT=81\""), std::string::npos) << warnings[1];
    EXPECT_NE(warnings[2].find("\"port=82\""), std::string::npos) << warnings[2];
    EXPECT_NE(warnings[2].find("schon angegeben"), std::string::npos) << warnings[2];
}

// What a warning calls "nicht beachtet" really changes nothing: the settings
// come out as if the argument had not been given.
TEST(ArgumentCheck, WhatIsSaidToBeIgnoredChangesNoSetting) {
    test::TempDir tmp;
    TProgramPaths paths;
    paths.ExePath = tmp / "palvex";
    paths.ProgramFolder = paths.ConfigFolder = paths.DataFolder = tmp / "";
    paths.DefaultIniPath = tmp / "palvex.ini";
    const TArgs base{"Port=8080", "IP=16777343"};
    TServerSettings expected;
    // The expected settings come from the base arguments alone.
    ApplyCommandLine(expected, base, paths);
    // A repeated Port or IP keeps the first value, 8080 or 16777343, so the settings text matches
    // the base exactly.
    for (const std::string extra : {"Port=81", "IP=5", "Bogus=1", "Port =81", "-Port=81"}) {
        TArgs args = base;
        args.push_back(extra);
        ASSERT_EQ(ArgumentWarnings(args).size(), 1u) << extra;
        TServerSettings s;
        ApplyCommandLine(s, args, paths);
        EXPECT_EQ(SettingsToText(s, paths), SettingsToText(expected, paths)) << extra;
    }
    // A bad value on its own leaves the defaults: port 80 and IP 0.
    for (const std::string alone : {"Port=abc", "IP=x", "Port="}) {
        ASSERT_EQ(ArgumentWarnings(TArgs{alone}).size(), 1u) << alone;
        TServerSettings s;
        ApplyCommandLine(s, TArgs{alone}, paths);
        EXPECT_EQ(s.Port, 80) << alone;
        EXPECT_EQ(s.IP, 0u) << alone;
    }
}

}  // namespace
}  // namespace palvex
