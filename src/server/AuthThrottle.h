#pragma once
// Slows down password guessing. After kFreeFailures wrong credentials from
// one peer address, with no pause of kFailureWindow between them, that
// address has credentials checked at most once per delay, and every refusal
// it gets is answered only after that delay, which grows with the failures to
// kMaxRefusalDelay. Credentials that last succeeded from an address are not
// guesses: they are always checked at once, so a browser that sends them with
// every request of a page is not slowed down.
//
// Failures count per address and per network (the /24 of the address) alike
// (an IPv6 address by its /64, its network the /48):
// rotating addresses within one network does not escape, while a network
// gets more failures free, as several people may share it. A penalty is never
// forgotten to make room: while the table is full, compared guesses not
// covered by a penalty draw on one global budget instead.
//
// Keyed by the socket address: a forwarded address is the client's say-so.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "server/ServerThread.h"

namespace palvex {

constexpr uint32_t kFreeFailures = 10;
constexpr uint32_t kFreeNetworkFailures = 64;
constexpr std::chrono::milliseconds kFailureWindow{60000};
constexpr std::chrono::milliseconds kRefusalDelayStep{500};
constexpr std::chrono::milliseconds kMaxRefusalDelay{4000};
// Refusals of one address (network, in all) waiting at once; beyond, refusals
// go out unchecked and at once, so a flood cannot park every thread in a pause.
constexpr uint32_t kMaxPausedPerAddress = 16;
constexpr uint32_t kMaxPausedPerNetwork = 64;
constexpr uint32_t kMaxPausedRefusals = 512;
// Addresses and networks remembered; beyond, those quiet longest without a
// penalty are forgotten.
constexpr size_t kMaxThrottledAddresses = 4096;
// While the table is full, at most one guess is compared per this time.
constexpr std::chrono::milliseconds kFullTableCheckInterval{100};

// An address's own entry or its network's.
struct TThrottleKey {
    TClientAddress Address;
    bool Network = false;
    bool operator==(const TThrottleKey&) const = default;
};
struct TThrottleKeyHash {
    size_t operator()(const TThrottleKey& k) const {
        return TClientAddressHash{}(k.Address) ^ static_cast<size_t>(k.Network);
    }
};

class TAuthThrottle {
  public:
    using TClock = std::chrono::steady_clock;

    // Whether credentials from address may be compared now.
    bool MayCheck(const TClientAddress& address, std::string_view credentials,
                  TClock::time_point now);
    // Counts a refused attempt (compared or not) and returns the pause before
    // its answer; the caller ends a non-zero pause with PauseEnded.
    std::chrono::milliseconds Refused(const TClientAddress& address, TClock::time_point now);
    // Remembers credentials that named a user.
    void Accepted(const TClientAddress& address, std::string_view credentials);
    void PauseEnded(const TClientAddress& address);

  private:
    struct TEntry {
        uint32_t Failures = 0;
        TClock::time_point LastFailure{};
        TClock::time_point NextCheck{};
        size_t GoodCredentials = 0;  // hash of the credentials that last succeeded; 0 none
        uint32_t Paused = 0;
        uint32_t FreeFailures = kFreeFailures;
        uint32_t MaxPaused = kMaxPausedPerAddress;
    };
    // The entry of an address or network key with failures older than the
    // window forgotten; nullptr when there is none and create is not set, or
    // when the table is full.
    TEntry* Find(const TThrottleKey& key, bool create, TClock::time_point now);
    TEntry* Lookup(const TThrottleKey& key);
    // The keys of an address and of its network.
    using TKeys = std::array<TThrottleKey, 2>;
    // Forgets entries other than keep until those of keep that are missing
    // fit; false when that would lose a penalty.
    bool MakeRoom(TClock::time_point now, const TKeys& keep);
    bool Full() const { return Entries_.size() >= kMaxThrottledAddresses; }
    bool BudgetAllows(TClock::time_point now) const;

    std::mutex Lock_;  // a leaf: nothing else is taken while it is held
    std::unordered_map<TThrottleKey, TEntry, TThrottleKeyHash> Entries_;
    TClock::time_point NextBudgetCheck_{};
    uint32_t Paused_ = 0;
};

// The program's throttle.
TAuthThrottle& AuthThrottle();

// For the protected-folder check inside the request handler: whether the
// connection's credentials may be compared now, and the outcome of a
// comparison (or of a refusal without one), which may give the connection a
// pause before its answer.
bool MayCheckCredentials(const THttpServerThread& conn, std::string_view credentials);
void RecordCredentials(THttpServerThread& conn, std::string_view credentials, bool accepted);
// Called after the request handler, outside HookLock: waits out the pause of
// a refused attempt, cut short by a stop or an abort.
void PauseBeforeAnswer(THttpServerThread& conn);

}  // namespace palvex
