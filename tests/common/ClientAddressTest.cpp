// Addresses of either family: text both ways, mapped IPv4, prefixes, order.

#include "common/ClientAddress.h"

#include <gtest/gtest.h>

#include "common/Codecs.h"

namespace palvex {
namespace {

// A failed parse is reported together with its text, and the default address is returned so the
// test can go on.
TClientAddress Parsed(std::string_view text) {
    TClientAddress address;
    EXPECT_TRUE(ParseAddress(text, address)) << text;
    return address;
}

// Text in, canonical text out: lower case, the longest zero run (two groups
// or more, the first of equal ones) shortened, no leading zeros.
TEST(ClientAddress, FormatsIPv6InCanonicalForm) {
    // Example: "2001:db8:0:0:1:0:0:1" has two runs of two zero groups, and only the first is
    // shortened. In "2001:0:0:1:0:0:0:1" the run of three wins over the earlier run of two. A
    // single zero group, as in the third case, stays written out.
    const std::pair<const char*, const char*> cases[] = {
        {"2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
        {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},
        {"::", "::"},
        {"::1", "::1"},
        {"1::", "1::"},
        {"::1:2", "::1:2"},  // no dotted tail outside the mapped range
        {"fe80::0100:00ab", "fe80::100:ab"},
        {"::ffff:10.1.2.3", "10.1.2.3"},  // mapped: IPv4
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(FormatAddress(Parsed(in)), out) << in;
}

TEST(ClientAddress, MappedAddressesAreThePackedIPv4) {
    // "::ffff:" followed by an IPv4 address parses to the plain IPv4 address, so equality and V4()
    // treat it exactly like the packed IPv4 value.
    const TClientAddress mapped = Parsed("::ffff:192.168.1.7");
    EXPECT_FALSE(mapped.IsV6());
    EXPECT_EQ(mapped, TClientAddress(ParseIPv4("192.168.1.7")));
    EXPECT_EQ(mapped.V4(), ParseIPv4("192.168.1.7"));
    uint8_t bytes[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
    EXPECT_EQ(TClientAddress::FromV6Bytes(bytes), TClientAddress(ParseIPv4("127.0.0.1")));
    bytes[10] = 0;  // no longer mapped
    EXPECT_TRUE(TClientAddress::FromV6Bytes(bytes).IsV6());
    EXPECT_NE(TClientAddress::FromV6Bytes(bytes), TClientAddress(ParseIPv4("127.0.0.1")));
}

TEST(ClientAddress, RejectsWhatIsNoAddress) {
    // A zone suffix, brackets, a second "::", a group longer than four hex digits, nine groups,
    // and a bad dotted tail after ::ffff: are all rejected.
    for (const char* text :
         {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "2001:db8::1::2", "12345::", "fe80::1%eth0",
          "[::1]", "2001:db8:0:0:0:0:0:0:1", ":::", "::ffff:1.2.3.256"}) {
        TClientAddress address;
        EXPECT_FALSE(ParseAddress(text, address)) << text;
    }
    TClientAddress address;
    // A 300-character run of colons is rejected as well.
    EXPECT_FALSE(ParseAddress(std::string(300, ':'), address));
    // The all-zero IPv4 address is valid and formats as itself.
    EXPECT_TRUE(ParseAddress("0.0.0.0", address));
    EXPECT_EQ(FormatAddress(address), "0.0.0.0");
}

// Two IPv6 addresses share a key when their first 64 bits match; an IPv4 address keys on all 32
// bits.
TEST(ClientAddress, LimitKeyIsTheWholeIPv4AddressOrTheIPv6Slash64) {
    EXPECT_EQ(Parsed("2001:db8:1:2::a").LimitKey(), Parsed("2001:db8:1:2:ffff::b").LimitKey());
    EXPECT_NE(Parsed("2001:db8:1:2::a").LimitKey(), Parsed("2001:db8:1:3::a").LimitKey());
    EXPECT_NE(Parsed("10.0.0.1").LimitKey(), Parsed("10.0.0.2").LimitKey());
    // An IPv4 address never shares a key with an IPv6 one of the same bits.
    EXPECT_NE(TClientAddress(1).LimitKey(), TClientAddress::V6(0, 1).LimitKey());
    // Equal addresses hash the same.
    TClientAddressHash hash;
    EXPECT_EQ(hash(Parsed("2001:db8::1")), hash(Parsed("2001:db8::1")));
}

TEST(ClientAddress, PrefixesAndOrder) {
    // Network(n) keeps the first n bits and Broadcast(n) sets the rest to one. For n = 0 that
    // gives all ones, and for n = 32 an IPv4 address is unchanged.
    EXPECT_EQ(FormatAddress(Parsed("10.1.2.3").Network(8)), "10.0.0.0");
    EXPECT_EQ(FormatAddress(Parsed("10.1.2.3").Broadcast(8)), "10.255.255.255");
    EXPECT_EQ(FormatAddress(Parsed("10.1.2.3").Broadcast(0)), "255.255.255.255");
    EXPECT_EQ(FormatAddress(Parsed("10.1.2.3").Network(32)), "10.1.2.3");
    EXPECT_EQ(FormatAddress(Parsed("2001:db8:abcd::1").Network(32)), "2001:db8::");
    EXPECT_EQ(FormatAddress(Parsed("2001:db8::").Broadcast(32)),
              "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff");
    // 72 bits are the first four groups plus the high byte of the fifth. 2001:db8::1:2:3 has zero
    // there, so it goes to 2001:db8::, and Broadcast(72) fills the fifth group to 00ff and the
    // last three to ffff.
    EXPECT_EQ(FormatAddress(Parsed("2001:db8::1:2:3").Network(72)), "2001:db8::");
    EXPECT_EQ(FormatAddress(Parsed("2001:db8::").Broadcast(72)), "2001:db8::ff:ffff:ffff:ffff");
    EXPECT_EQ(FormatAddress(Parsed("::1").Network(0)), "::");
    EXPECT_TRUE(AddressBefore(Parsed("10.0.0.9"), Parsed("10.0.1.0")));  // dotted order
    EXPECT_TRUE(AddressBefore(Parsed("2001:db8::ff"), Parsed("2001:db8::1:0")));
    EXPECT_TRUE(AddressBefore(Parsed("2001:db8::"), Parsed("2001:db9::")));
}

TEST(ClientAddress, PrivateIPv6) {
    // Loopback, the unspecified address, fe80 to febf, and fc00 to fdff count as private.
    for (const char* text : {"::1", "::", "fe80::1", "febf::1", "fc00::1", "fdff:1::2"})
        EXPECT_TRUE(IsPrivateIPv6(Parsed(text))) << text;
    // fec0 and fe00 lie outside the fe80–febf block, ::2 is neither loopback nor unspecified, and
    // an IPv4 address is never a private IPv6 address.
    for (const char* text : {"2001:db8::1", "fec0::1", "fe00::1", "::2", "10.0.0.1"})
        EXPECT_FALSE(IsPrivateIPv6(Parsed(text))) << text;
}

}  // namespace
}  // namespace palvex
