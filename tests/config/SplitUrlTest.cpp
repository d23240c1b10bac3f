// Splitting the echo URL, and the address text and URL the window shows.

#include "config/SplitUrl.h"

#include <gtest/gtest.h>

#include "config/AddressUrl.h"
#include "config/LocalAddresses.h"

namespace palvex {
namespace {

TEST(SplitUrl, PartsOfValidUrls) {
    // The scheme is matched ignoring case. An empty port gives the default, and https defaults to
    // 443. A query with no path gets "/" in front. A bracketed IPv6 host keeps its brackets.
    struct Case {
        const char* url;
        const char* host;
        uint16_t port;
        const char* object;
    } cases[] = {
        {"http://example.org/ip", "example.org", 80, "/ip"},
        {"http://example.org:8081/ip?x=1#f", "example.org", 8081, "/ip?x=1#f"},
        {"http://example.org", "example.org", 80, "/"},
        {"http://example.org?x", "example.org", 80, "/?x"},
        {"HTTP://127.0.0.1:/", "127.0.0.1", 80, "/"},
        {"http://host:80ab/", "host", 80, "/"},
        {"http://host:65535/", "host", 65535, "/"},
        {"https://host/", "host", 443, "/"},
        {"http://[::1]:8080/a", "[::1]", 8080, "/a"},
    };
    for (const Case& c : cases) {
        // The result is tested as a bool and read through ->, so it carries parts only for an
        // accepted URL.
        const auto parts = SplitUrl(c.url);
        ASSERT_TRUE(parts) << c.url;
        EXPECT_EQ(parts->Host, c.host) << c.url;
        EXPECT_EQ(parts->Port, c.port) << c.url;
        EXPECT_EQ(parts->Object, c.object) << c.url;
    }
}

TEST(SplitUrl, UserAndPassword) {
    // The user part ends at the first colon, so the password keeps any later colons; "@" ends the
    // user part.
    const auto parts = SplitUrl("http://anna:geheim:x@host:81/p");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->User, "anna");
    EXPECT_EQ(parts->Password, "geheim:x");
    EXPECT_EQ(parts->Host, "host");
    EXPECT_EQ(parts->Port, 81);
    EXPECT_EQ(SplitUrl("http://host/")->User, "");
}

TEST(SplitUrl, RefusesWhatCannotBeRequested) {
    // Refused: an empty URL, one with no or an empty scheme, a blank inside the scheme, an empty
    // host, a port of 0 or above 65535, and an unclosed bracket.
    for (const char* url :
         {"", "example.org/ip", "://host/", "ht tp://host/", "http:///x", "http://host:65536/",
          "http://host:0/", "http://host:99999/", "http://@/", "http://[::1/"})
        EXPECT_FALSE(SplitUrl(url)) << url;
    // The host may have at most 256 characters: 256 are accepted and 257 refused.
    EXPECT_FALSE(SplitUrl("http://" + std::string(257, 'h') + "/"));
    EXPECT_TRUE(SplitUrl("http://" + std::string(256, 'h') + "/"));
}

TEST(AddressUrl, AnswerBecomesTheUrlWithThePort) {
    // Port 80 is left out of the URL and any other port is written.
    EXPECT_EQ(AddressUrl("203.0.113.7", 8080), "http://203.0.113.7:8080/");
    EXPECT_EQ(AddressUrl("203.0.113.7", 80), "http://203.0.113.7/");
    EXPECT_EQ(AddressText("203.0.113.7"), "203.0.113.7");
    // Blanks and line breaks around the answer are trimmed, while leading zeros are kept.
    EXPECT_EQ(AddressText(" 203.0.113.7\r\n"), "203.0.113.7");
    EXPECT_EQ(AddressText("010.0.0.1"), "010.0.0.1");  // shown as received
    for (const char* bad : {"1.2.3.256", "1.2.3", "1.2.3.4.5", "0.0.0.0", "<html>", ""})
        EXPECT_EQ(AddressText(bad), "") << bad;
    EXPECT_EQ(AddressText(std::string(300, ' ') + "1.2.3.4"), "");  // beyond 255 characters
}

TEST(LocalAddresses, LanChoiceSkipsLoopbackAndPrefersHomeNetworks) {
    EXPECT_EQ(PickLanAddress("127.0.0.1,10.0.0.5,192.168.1.20,192.168.2.1"), "192.168.1.20");
    EXPECT_EQ(PickLanAddress("127.0.0.1,10.0.0.5"), "10.0.0.5");
    EXPECT_EQ(PickLanAddress("10.0.0.5,172.16.0.1,127.0.1.1"), "172.16.0.1");
    EXPECT_EQ(PickLanAddress("127.0.0.1"), "");
    EXPECT_EQ(PickLanAddress(""), "");
    // The loopback interface is up wherever the tests run.
    EXPECT_NE(("," + LocalAddresses() + ",").find(",127.0.0.1,"), std::string::npos);
}

TEST(AddressUrl, IPv6GoesInBrackets) {
    EXPECT_EQ(AddressUrl("2001:db8::5", 8080), "http://[2001:db8::5]:8080/");
    EXPECT_EQ(AddressUrl("2001:db8::5", 80), "http://[2001:db8::5]/");
}

// The HTTPS address leaves out its own default port, not the plain one.
TEST(AddressUrl, HttpsUrlHasItsSchemeAndDefaultPort) {
    EXPECT_EQ(HttpsAddressUrl("203.0.113.7", 8443), "https://203.0.113.7:8443/");
    EXPECT_EQ(HttpsAddressUrl("203.0.113.7", 443), "https://203.0.113.7/");
    EXPECT_EQ(HttpsAddressUrl("203.0.113.7", 80), "https://203.0.113.7:80/");
    EXPECT_EQ(HttpsAddressUrl("2001:db8::5", 8443), "https://[2001:db8::5]:8443/");
}

// Global before temporary; never loopback, link-local, unique-local,
// tentative, deprecated or failed addresses; a malformed line is skipped.
TEST(LocalAddresses, GlobalIPv6PrefersAStableAddress) {
    const char* loopback = "00000000000000000000000000000001 01 80 10 80       lo\n";
    const char* linkLocal = "fe8000000000000000fc00fffe000001 04 40 20 80     eth0\n";
    const char* uniqueLocal = "fd000000000000000000000000000002 04 40 00 82     eth0\n";
    const char* temporary = "20010db8000000010000000000000099 04 40 00 01     eth0\n";
    const char* deprecated = "20010db8000000010000000000000077 04 40 00 20     eth0\n";
    const char* stable = "20010db800000001000000000000000a 04 40 00 80     eth0\n";
    const std::string noGlobal = std::string(loopback) + linkLocal + uniqueLocal + deprecated;
    EXPECT_EQ(PickGlobalIPv6(noGlobal), "");
    // A temporary address is chosen only when nothing better exists; the stable one wins below
    // even though it is listed later.
    EXPECT_EQ(PickGlobalIPv6(noGlobal + temporary), "2001:db8:0:1::99");
    EXPECT_EQ(PickGlobalIPv6(noGlobal + temporary + stable), "2001:db8:0:1::a");
    // A row with non-hex address digits and a row that is too short are skipped, and the stable
    // row after them is still found.
    EXPECT_EQ(PickGlobalIPv6("zz010db800000001000000000000000a 04 40 00 80 eth0\n" +
                             std::string("short 04 40 00 80 eth0\n") + stable),
              "2001:db8:0:1::a");
    EXPECT_EQ(PickGlobalIPv6(""), "");
}

}  // namespace
}  // namespace palvex
