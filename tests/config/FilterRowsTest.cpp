// The IP filter editor's rows: reading the rule text and building it back.

#include "config/FilterRows.h"

#include <gtest/gtest.h>

#include <string>

#include "config/IpFilter.h"

namespace palvex {
namespace {

// The used rows as "kind from to" lines joined by "|", "!" first on an error.
std::string Read(std::string_view text) {
    // Read returns the rows that are not empty as "kind from to" lines, so a test can compare the
    // outcome as one string.
    const TFilterRowsRead read = ReadFilterRows(text);
    std::string out = read.Error ? "!" : "";
    for (const TFilterRow& row : read.Rows) {
        if (row == TFilterRow{}) continue;
        // The '|' goes only between rows, never right after the leading "!".
        out += (out.empty() || out == "!" ? "" : "|") + std::to_string(row.Kind) + " " + row.From +
               " " + row.To;
    }
    return out;
}

TEST(ReadFilterRows, RulesFillTheRowsInOrder) {
    // Kind 0 is rem, 1 is block and 2 is permit. A reversed range is stored low end first, and a
    // single address or equal ends leave To empty. Case and blanks around the colon do not matter,
    // empty entries are skipped, and four entries fill all the rows.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"block:10.0.0.0-10.255.255.255", "1 10.0.0.0 10.255.255.255"},
        {"block:10.0.1.0-10.0.0.9", "1 10.0.0.9 10.0.1.0"},
        {"rem:1.2.3.4", "0 1.2.3.4 "},
        {"permit:5.6.7.8-5.6.7.8", "2 5.6.7.8 "},
        {"BLOCK : 1.2.3.4", "1 1.2.3.4 "},
        {"block:1.2.3.4,,permit:5.6.7.8", "1 1.2.3.4 |2 5.6.7.8 "},
        // Only empty entries are no fault.
        {",", ""},
        {" , ,, ", ""},
        {"block:1.1.1.1,block:2.2.2.2,block:3.3.3.3,block:4.4.4.4,,",
         "1 1.1.1.1 |1 2.2.2.2 |"
         "1 3.3.3.3 |1 4.4.4.4 "},
    };
    for (const auto& [text, rows] : cases)
        EXPECT_EQ(Read(text), rows) << text;
}

TEST(ReadFilterRows, InvalidOrSurplusEntriesSetTheError) {
    // An unknown kind, a missing colon or a dangling '-' sets the error, yet later good entries
    // still fill rows. Any fifth entry, even junk, sets the error while the four rows stay filled.
    const std::pair<const char*, const char*> cases[] = {
        {"blocked:1.2.3.4", "!"},
        {"bl:1.2.3.4,block:5.6.7.8", "!1 5.6.7.8 "},
        {"block 1.2.3.4", "!"},
        {"permit:1.2.3.4-", "!"},
        {"block:1.1.1.1,block:2.2.2.2,block:3.3.3.3,block:4.4.4.4,block:5.5.5.5",
         "!1 1.1.1.1 |1 2.2.2.2 |1 3.3.3.3 |1 4.4.4.4 "},
        {"block:1.1.1.1,block:2.2.2.2,block:3.3.3.3,block:4.4.4.4, junk",
         "!1 1.1.1.1 |"
         "1 2.2.2.2 |"
         "1 3.3.3.3 |"
         "1 4.4.4.4 "},
    };
    for (const auto& [text, rows] : cases)
        EXPECT_EQ(Read(text), rows) << text;
}

// The given rows fill from the start and the rest stay empty. More entries than rows is not
// allowed.
TFilterRows Rows(std::initializer_list<TFilterRow> used) {
    TFilterRows rows;
    std::copy(used.begin(), used.end(), rows.begin());
    return rows;
}

// A missing end takes the other end, blanks are trimmed and leading zeros dropped, as in
// 001.002.003.004. A row with both addresses empty is left out whatever its kind. A reversed range
// is kept as typed, unlike when reading.
TEST(BuildFilterText, RowsBecomeEntriesWithBothAddresses) {
    const struct {
        TFilterRows rows;
        const char* text;
    } cases[] = {
        {Rows({}), ""},
        {Rows({{kRangeBlock, "192.168.0.1", ""}}), "block:192.168.0.1-192.168.0.1"},
        {Rows({{kRangeBlock, "", " 10.0.0.1 "}}), "block:10.0.0.1-10.0.0.1"},
        {Rows({{kRangePermit, "10.0.1.0", "10.0.0.9"}}), "permit:10.0.1.0-10.0.0.9"},
        {Rows({{kRangeRem, "1.2.3.4", ""}}), "rem:1.2.3.4-1.2.3.4"},
        {Rows({{kRangeBlock, "", ""}, {kRangePermit, "0.0.0.0", ""}}), "permit:0.0.0.0-0.0.0.0"},
        {Rows({{kRangeBlock, "1.1.1.1", ""}, {}, {}, {kRangePermit, "001.002.003.004", ""}}),
         "block:1.1.1.1-1.1.1.1,permit:1.2.3.4-1.2.3.4"},
    };
    for (const auto& c : cases) {
        const TFilterText built = BuildFilterText(c.rows);
        EXPECT_TRUE(built.Ok);
        EXPECT_EQ(built.Text, c.text);
    }
}

TEST(BuildFilterText, BadAddressesAreListedWithTheirRows) {
    // Any bad row fails the whole build and leaves Text empty. The error lists each bad row with
    // its 1-based row number, and a missing end is shown as a copy of the other ("x - x").
    const TFilterText built = BuildFilterText(Rows({{kRangeBlock, "1.2.3.4", ""},
                                                    {kRangeBlock, "1.2.3", "1.2.3.9"},
                                                    {kRangePermit, "", "x"},
                                                    {kRangeRem, "1.2.3.4", "256.1.1.1"}}));
    EXPECT_FALSE(built.Ok);
    EXPECT_EQ(built.Text, "");
    // The heading ends with "\r" and each listed row ends with "\n".
    EXPECT_EQ(built.Error,
              "Folgende Einträge enthalten ungültige IP-Nummern:\r"
              "1.2.3 - 1.2.3.9 (Zeile 2)\nx - x (Zeile 3)\n1.2.3.4 - 256.1.1.1 (Zeile 4)\n");
}

TEST(FilterRows, IPv6AndPrefixesReadAndBuildInTheirOwnForm) {
    // IPv6 is read in canonical lower-case form, and a prefix fills From alone.
    EXPECT_EQ(Read("block:2001:DB8::1-2001:db8::ff,permit:2001:db8::/32,block:10.1.0.0/16"),
              "1 2001:db8::1 2001:db8::ff|2 2001:db8::/32 |1 10.1.0.0/16 ");
    const TFilterText built = BuildFilterText(Rows({{kRangeBlock, "2001:db8::/32", ""},
                                                    {kRangePermit, " 2001:DB8::5 ", ""},
                                                    {kRangeBlock, "10.9.8.7/8", "10.9.8.7/8"},
                                                    {kRangeRem, "::1", "::2"}}));
    ASSERT_TRUE(built.Ok) << built.Error;
    EXPECT_EQ(built.Text,
              "block:2001:db8::/32,permit:2001:db8::5-2001:db8::5,block:10.0.0.0/8,rem:::1-::2");
}

TEST(FilterRows, BadIPv6RowsGetTheEditorsError) {
    // Prefix 129, a reversed IPv6 range, mixed families and an overlong text each fail. A reversed
    // IPv6 range is refused here, while a reversed IPv4 range is built as typed.
    const TFilterText built = BuildFilterText(Rows({{kRangeBlock, "2001:db8::/129", ""},
                                                    {kRangeBlock, "::1", "::0"},
                                                    {kRangeBlock, "1.2.3.4", "2001:db8::1"},
                                                    {kRangeBlock, std::string(300, ':'), ""}}));
    EXPECT_FALSE(built.Ok);
    EXPECT_EQ(built.Error,
              "Folgende Einträge enthalten ungültige IP-Nummern:\r"
              "2001:db8::/129 - 2001:db8::/129 (Zeile 1)\n::1 - ::0 (Zeile 2)\n"
              "1.2.3.4 - 2001:db8::1 (Zeile 3)\n" +
                  std::string(300, ':') + " - " + std::string(300, ':') + " (Zeile 4)\n");
    const TFilterText mixed = BuildFilterText(Rows({{kRangeBlock, "10.0.0.0/8", "10.0.0.9"}}));
    EXPECT_FALSE(mixed.Ok);  // a prefix is not one end of a range
    // Reading refuses the same prefix and reversed IPv6 range.
    EXPECT_TRUE(ReadFilterRows("block:2001:db8::/129").Error);
    EXPECT_TRUE(ReadFilterRows("block:::1-::0").Error);
}

TEST(BuildFilterText, TheBuiltTextReadsBackIntoTheSameRows) {
    // The third row is typed high end first, so reading it back swaps its ends, as the last check
    // shows.
    const TFilterRows typed = Rows({{kRangeBlock, "10.0.0.0", "10.255.255.255"},
                                    {kRangePermit, "10.1.2.3", ""},
                                    {kRangeRem, "9.9.9.9", "9.9.9.1"}});
    const TFilterText built = BuildFilterText(typed);
    ASSERT_TRUE(built.Ok);
    const TFilterRowsRead read = ReadFilterRows(built.Text);
    EXPECT_FALSE(read.Error);
    EXPECT_EQ(read.Rows[0], typed[0]);
    EXPECT_EQ(read.Rows[1], typed[1]);
    EXPECT_EQ(read.Rows[2], (TFilterRow{kRangeRem, "9.9.9.1", "9.9.9.9"}));
}

// HasFilterEntry is true only when something other than blanks and commas remains.
TEST(HasFilterEntry, OnlyBlanksAndCommasAreNothing) {
    EXPECT_FALSE(HasFilterEntry(""));
    EXPECT_FALSE(HasFilterEntry(" ,\t, "));
    EXPECT_TRUE(HasFilterEntry(", x ,"));
}

}  // namespace
}  // namespace palvex
