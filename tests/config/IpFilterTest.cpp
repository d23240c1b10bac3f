// The IP filter rule text and the range lists built from it.

#include "config/IpFilter.h"

#include <gtest/gtest.h>

#include "common/Codecs.h"

namespace palvex {
namespace {

// "from-to/kind" of the first entry of text, or "invalid"; text must be used up.
std::string ParseOne(const std::string& whole) {
    // ParseFilterEntry consumes from the string_view it is given, so working on a view lets the
    // helper see afterwards what was left unread. Any remainder is reported before validity, so a
    // parser that stops short shows up as "left over" instead of passing.
    std::string_view text = whole;
    TFilterEntry entry;
    const bool valid = ParseFilterEntry(text, entry);
    if (!text.empty()) return "left over: " + std::string(text);
    if (!valid) return "invalid";
    const TIPRange& r = entry.Range;
    // Kind is printed as a number, which the cases below show as 1 for block, 2 for permit and 0
    // for rem. IPv4-mapped IPv6 input comes out in dotted form.
    return FormatAddress(r.FromAddr) + "-" + FormatAddress(r.ToAddr) + "/" + std::to_string(r.Kind);
}

TEST(ParseFilterEntry, Entries) {
    // Keyword and blanks are matched without regard to case or spacing. Leading zeros in an octet
    // are read as decimal, so "001.010" gives 1.10. A wrong keyword, a missing colon, a dangling
    // dash, three octets or no entry at all each give "invalid".
    const std::pair<const char*, const char*> cases[] = {
        {"block:10.0.0.0-10.255.255.255", "10.0.0.0-10.255.255.255/1"},
        {"  BLOCK : 1.2.3.4 ", "1.2.3.4-1.2.3.4/1"},
        {"Permit:1.2.3.4 - 1.2.3.9", "1.2.3.4-1.2.3.9/2"},
        {"block:10.0.1.0-10.0.0.9", "10.0.0.9-10.0.1.0/1"},  // put in dotted order
        {"block:0.0.0.0", "0.0.0.0-0.0.0.0/1"},
        {"block:192.168.001.010", "192.168.1.10-192.168.1.10/1"},
        {"rem:1.2.3.4", "1.2.3.4-1.2.3.4/0"},
        {"blocked:1.2.3.4", "invalid"},
        {"block 1.2.3.4", "invalid"},
        {"permit:1.2.3.4-", "invalid"},
        {"block:1.2.3", "invalid"},
        {" , ,", "invalid"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ParseOne(text), expected) << text;
}

TEST(ParseFilterEntry, IPv6RangesAndPrefixesOfBothFamilies) {
    const std::pair<const char*, const char*> cases[] = {
        {"block:2001:db8::1-2001:db8::ff", "2001:db8::1-2001:db8::ff/1"},
        {"permit : 2001:DB8::1 ", "2001:db8::1-2001:db8::1/2"},
        {"block:10.0.0.0/8", "10.0.0.0-10.255.255.255/1"},
        {"block:10.1.2.3/8", "10.0.0.0-10.255.255.255/1"},  // host bits do not matter
        {"block:1.2.3.4/32", "1.2.3.4-1.2.3.4/1"},
        {"block:0.0.0.0/0", "0.0.0.0-255.255.255.255/1"},
        {"block:2001:db8::/32", "2001:db8::-2001:db8:ffff:ffff:ffff:ffff:ffff:ffff/1"},
        {"block: 2001:db8:: / 48 ", "2001:db8::-2001:db8:0:ffff:ffff:ffff:ffff:ffff/1"},
        {"block:::/0", "::-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/1"},
        {"block:::ffff:10.0.0.0/104", "10.0.0.0-10.255.255.255/1"},  // mapped: IPv4
        {"block:::ffff:10.0.0.0-::ffff:10.0.0.9", "10.0.0.0-10.0.0.9/1"},
        {"block:2001:db8::/129", "invalid"},
        {"block:10.0.0.0/33", "invalid"},
        {"block:10.0.0.0/", "invalid"},
        {"block:10.0.0.0/-1", "invalid"},
        {"block:10.0.0.0/8x", "invalid"},
        {"block:10.0.0.0/8-10.0.0.9", "invalid"},
        {"block:::ffff:10.0.0.0/95", "invalid"},  // reaches beyond the mapped space
        {"block:::1-::0", "invalid"},             // an IPv6 range is not turned round
        {"block:1.2.3.4-2001:db8::1", "invalid"},
        {"block:2001:db8::1-1.2.3.4", "invalid"},
        {"block:2001:db8::1%eth0", "invalid"},
        {"block:2001:db8::g", "invalid"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ParseOne(text), expected) << text;
    // Three hundred colons must be rejected and also used up entirely, since ParseOne would
    // otherwise report a remainder.
    EXPECT_EQ(ParseOne("block:" + std::string(300, ':')), "invalid");
}

TEST(ParseFilterEntry, TakesOneEntryAtATimeInvalidOnesIncluded) {
    // Each call skips empty entries in front, reads one entry and consumes exactly one comma after
    // it.
    std::string_view text = " , block:1.2.3.4 ,, bogus , permit:5.6.7.8,";
    TFilterEntry entry;
    EXPECT_TRUE(ParseFilterEntry(text, entry));
    // Only one comma of ",," is consumed, so the next call starts at the second one.
    EXPECT_EQ(text, ", bogus , permit:5.6.7.8,");
    // An invalid entry returns false but is still consumed, so a caller looping over the list
    // moves past it.
    EXPECT_FALSE(ParseFilterEntry(text, entry));
    EXPECT_EQ(text, "permit:5.6.7.8,");
}

TEST(ReloadIPFilter, ReplacesTheListsWhichCompareInDottedOrder) {
    // The first load fills both lists; the second must replace them, which the empty permit list
    // below shows.
    ReloadIPFilter("block:1.1.1.1,permit:1.1.1.1");
    ReloadIPFilter("block:10.0.0.0-10.255.255.255,,rem:1.2.3.4,bad,block:77.0.1.0-77.0.0.9");
    std::lock_guard lock(HookLock);
    EXPECT_EQ(BlockRanges().size(), 2u);
    EXPECT_TRUE(PermitRanges().empty());
    const std::pair<const char*, bool> cases[] = {
        {"10.1.2.3", true},   {"11.0.0.0", false}, {"9.255.255.255", false}, {"77.0.0.9", true},
        {"77.0.0.200", true}, {"77.0.1.0", true},  {"77.0.1.1", false},      {"1.2.3.4", false},
    };
    for (const auto& [address, blocked] : cases)
        EXPECT_EQ(IPInRanges(ParseIPv4(address), BlockRanges()), blocked) << address;
    // The lists live on after the test, so they are cleared to keep these ranges out of later
    // tests.
    BlockRanges().clear();
}

// Each family is only ever held against ranges of its own.
TEST(ReloadIPFilter, IPv6RangesHoldIPv6ClientsOnly) {
    ReloadIPFilter("block:2001:db8::/32,block:::-::ffff,permit:2001:db8:1::5-2001:db8:1::6");
    std::lock_guard lock(HookLock);
    // Parses either family into a TClientAddress, and fails the test if the text is not an
    // address.
    const auto in = [](const char* text, const std::vector<TIPRange>& ranges) {
        TClientAddress address;
        EXPECT_TRUE(ParseAddress(text, address)) << text;
        return IPInRanges(address, ranges);
    };
    EXPECT_TRUE(in("2001:db8:ffff::1", BlockRanges()));
    // 2001:db8:: is the first address of the /32, and 2001:db7:ffff:... below is the last one
    // before it.
    EXPECT_TRUE(in("2001:db8::", BlockRanges()));
    EXPECT_FALSE(in("2001:db9::", BlockRanges()));
    EXPECT_FALSE(in("2001:db7:ffff:ffff:ffff:ffff:ffff:ffff", BlockRanges()));
    EXPECT_TRUE(in("::1", BlockRanges()));
    EXPECT_FALSE(in("0.0.0.1", BlockRanges()));  // the same bits as ::1, but IPv4
    EXPECT_FALSE(in("0.0.255.255", BlockRanges()));
    EXPECT_TRUE(in("2001:db8:1::6", PermitRanges()));
    EXPECT_FALSE(in("2001:db8:1::7", PermitRanges()));
    BlockRanges().clear();
    PermitRanges().clear();
}

}  // namespace
}  // namespace palvex
