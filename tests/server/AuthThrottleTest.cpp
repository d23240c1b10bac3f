#include "server/AuthThrottle.h"

#include <gtest/gtest.h>

namespace palvex {
namespace {

using namespace std::chrono_literals;
using TClock = TAuthThrottle::TClock;

constexpr uint32_t kGuesser = 0x0100000A;       // 10.0.0.1
constexpr uint32_t kOther = 0x0200000A;         // 10.0.0.2
constexpr uint32_t kOtherNetwork = 0x0100010A;  // 10.0.1.1

class AuthThrottleTest : public ::testing::Test {
  protected:
    // A wrong guess at t: checked or not, and the pause of its refusal.
    std::pair<bool, std::chrono::milliseconds> Guess(std::string_view credentials,
                                                     TClientAddress address = kGuesser) {
        const bool checked = throttle.MayCheck(address, credentials, t);
        return {checked, throttle.Refused(address, t)};
    }
    TAuthThrottle throttle;
    TClock::time_point t = TClock::now();
};

TEST_F(AuthThrottleTest, TenFreeFailuresThenOneCheckPerGrowingPause) {
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Guess("anna:" + std::to_string(i)), std::make_pair(true, 0ms)) << i;
    EXPECT_EQ(Guess("anna:10"), std::make_pair(true, 500ms));
    // Within that pause nothing is compared, and every refusal waits longer.
    t += 100ms;
    EXPECT_EQ(Guess("anna:11"), std::make_pair(false, 1000ms));
    EXPECT_EQ(Guess("anna:12"), std::make_pair(false, 1500ms));
    t += 400ms;
    EXPECT_EQ(Guess("anna:13"), std::make_pair(true, 2000ms));
    for (int i = 0; i < 20; ++i) {
        t += 5s;
        EXPECT_EQ(Guess("anna:x"), std::make_pair(true, std::min(4000ms, 500ms * (i + 5)))) << i;
        throttle.PauseEnded(kGuesser);
    }
    // Other addresses are not affected.
    EXPECT_EQ(Guess("anna:y", kOther), std::make_pair(true, 0ms));
}

TEST_F(AuthThrottleTest, AMinuteWithoutFailureForgetsThem) {
    for (int i = 0; i < 12; ++i)
        Guess("bob:" + std::to_string(i));
    t += 59s;
    EXPECT_GT(Guess("bob:a").second, 0ms);
    t += 61s;
    EXPECT_EQ(Guess("bob:b"), std::make_pair(true, 0ms));
}

TEST_F(AuthThrottleTest, CredentialsThatSucceededAreAlwaysCheckedAtOnce) {
    for (int i = 0; i < 11; ++i)
        Guess("anna:" + std::to_string(i));
    t += 1s;
    ASSERT_TRUE(throttle.MayCheck(kGuesser, "anna:geheim", t));
    throttle.Accepted(kGuesser, "anna:geheim");
    // The browser sends them with every request of the page.
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(throttle.MayCheck(kGuesser, "anna:geheim", t));
    // Guesses from the same address stay slowed down.
    EXPECT_FALSE(throttle.MayCheck(kGuesser, "anna:guess", t));
}

TEST_F(AuthThrottleTest, PausedRefusalsOfOneAddressAreBounded) {
    for (int i = 0; i < 10; ++i)
        Guess("x:" + std::to_string(i));
    uint32_t paused = 0;
    for (int i = 0; i < 40; ++i)
        paused += Guess("x:y").second > 0ms ? 1 : 0;
    EXPECT_EQ(paused, kMaxPausedPerAddress);
    throttle.PauseEnded(kGuesser);
    EXPECT_GT(Guess("x:z").second, 0ms);
    EXPECT_EQ(Guess("x:z").second, 0ms);
}

// a.b.c.d packed as the server keeps it: the first octet in the lowest byte.
uint32_t Packed(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a | b << 8 | c << 16 | d << 24;
}

TEST_F(AuthThrottleTest, RotatingAddressesWithinANetworkDoesNotEscape) {
    uint32_t compared = 0;
    for (uint32_t host = 1; host <= 100; ++host)
        for (int i = 0; i < 5; ++i)  // each address stays below its own limit
            compared += Guess("x:" + std::to_string(i), Packed(10, 0, 7, host)).first ? 1 : 0;
    EXPECT_EQ(compared, kFreeNetworkFailures + 1);
    EXPECT_FALSE(throttle.MayCheck(Packed(10, 0, 7, 200), "y:1", t));
    EXPECT_TRUE(throttle.MayCheck(Packed(10, 0, 8, 1), "y:1", t));
}

TEST_F(AuthThrottleTest, FullTableKeepsPenaltiesAndBudgetsComparedGuesses) {
    for (int i = 0; i < 12; ++i)
        Guess("x:" + std::to_string(i));
    throttle.Accepted(kOtherNetwork, "anna:geheim");  // a user let in before
    // Thousands of addresses, each of its own network, guess once each.
    uint32_t compared = 0;
    for (uint32_t n = 0; n < 5000; ++n)
        compared += Guess("z:1", Packed(11, n >> 8, n & 0xFF, 1)).first ? 1 : 0;
    EXPECT_LT(compared, 2100u);  // the table holds about 2,000 of them
    uint32_t later = 0;
    for (uint32_t n = 0; n < 1000; ++n) {
        t += 1ms;
        later += Guess("z:2", Packed(12, n >> 8, n & 0xFF, 1)).first ? 1 : 0;
    }
    EXPECT_LE(later, 11u);  // one a 100 ms
    // The first guesser was not forgotten to make room, nor the user let in.
    EXPECT_GT(throttle.Refused(kGuesser, t), 0ms);
    EXPECT_TRUE(throttle.MayCheck(kOtherNetwork, "anna:geheim", t));
    EXPECT_FALSE(throttle.MayCheck(kOtherNetwork, "anna:guess", t));
}

// An IPv6 guesser counts by its /64, however it rotates inside it; its /48
// is the network.
TEST_F(AuthThrottleTest, IPv6GuessesCountPerSlash64AndSlash48) {
    const auto v6 = [](uint64_t high, uint64_t low) { return TClientAddress::V6(high, low); };
    const uint64_t home = 0x20010DB800010002;  // 2001:db8:1:2::/64
    for (uint64_t i = 0; i < 10; ++i)
        EXPECT_EQ(Guess("x:" + std::to_string(i), v6(home, i + 1)), std::make_pair(true, 0ms));
    EXPECT_EQ(Guess("x:10", v6(home, 0xFFFF)), std::make_pair(true, 500ms));
    EXPECT_FALSE(throttle.MayCheck(v6(home, 0x1234), "x:11", t));
    EXPECT_TRUE(throttle.MayCheck(v6(home + 1, 1), "x:11", t));  // the next /64
    uint32_t compared = 0;
    for (uint64_t net = 0; net < 100; ++net)  // /64s of one /48, few guesses each
        for (int i = 0; i < 5; ++i)
            compared += Guess("y:" + std::to_string(i), v6(0x20010DB8AAAA0000 + net, 1)).first;
    EXPECT_EQ(compared, kFreeNetworkFailures + 1);
}

}  // namespace
}  // namespace palvex
