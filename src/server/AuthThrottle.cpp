/*
 * Limits how often credentials from one client address, and from its network, are compared, and
 * how long a refused attempt waits before its answer. One mutex-guarded table keeps an entry per
 * address key and per network key, with failure counts, pause counts and the hash of the
 * credentials that last succeeded. The handler calls MayCheckCredentials before comparing and
 * RecordCredentials after. PauseBeforeAnswer then waits out any pause Refused granted and calls
 * PauseEnded, which returns the pause slots Refused took.
 */
#include "server/AuthThrottle.h"

#include <poll.h>

#include <algorithm>
#include <functional>

#include "server/ConnectionThreads.h"

namespace palvex {

namespace {

// A paused refusal wakes this often to see whether it was aborted.
constexpr std::chrono::milliseconds kAbortCheck{1000};

// The pause of a refusal after that many earlier failures: nothing while
// they are few, then one step more with every failure, up to the maximum.
std::chrono::milliseconds DelayFor(uint32_t failures, uint32_t free) {
    // Example with 10 free failures: 9 earlier failures give no pause, 10 give 500 ms, 12 give
    // 1500 ms, and 17 or more reach the 4000 ms cap.
    if (failures < free) return {};
    return std::min(kMaxRefusalDelay, kRefusalDelayStep * (failures - free + 1));
}

size_t HashOf(std::string_view credentials) {
    // Setting the low bit keeps the hash non-zero, so it never equals the 0 that GoodCredentials
    // uses for none.
    return std::hash<std::string_view>{}(credentials) | 1;
}

bool StopRequested(const THttpServerThread& conn) {
    return conn.Abort.load(std::memory_order_relaxed) ||
           !conn.Server->Active.load(std::memory_order_relaxed);
}

// The prefix that makes a network: a /24 for IPv4, a /48 (one site) for
// IPv6, whose own address counts by its /64.
constexpr unsigned kIPv4NetworkBits = 24;
constexpr unsigned kIPv6NetworkBits = 48;

TThrottleKey AddressKey(const TClientAddress& address) {
    // The flag keeps an address key apart from a network key made of the same address value.
    return {address.LimitKey(), false};
}

TThrottleKey NetworkKey(const TClientAddress& address) {
    return {address.Network(address.IsV6() ? kIPv6NetworkBits : kIPv4NetworkBits), true};
}

}  // namespace

TAuthThrottle::TEntry* TAuthThrottle::Find(const TThrottleKey& key, bool create,
                                           TClock::time_point now) {
    auto found = Entries_.find(key);
    if (found == Entries_.end()) {
        // Creation fails on a full table, so callers that must create call MakeRoom first.
        if (!create || Full()) return nullptr;
        TEntry fresh;
        if (key.Network) {
            fresh.FreeFailures = kFreeNetworkFailures;
            fresh.MaxPaused = kMaxPausedPerNetwork;
        }
        found = Entries_.emplace(key, fresh).first;
    }
    TEntry& entry = found->second;
    // Only Failures is reset once the window has passed since the last failure; Paused, NextCheck
    // and GoodCredentials stay.
    if (entry.Failures > 0 && now - entry.LastFailure > kFailureWindow) entry.Failures = 0;
    return &entry;
}

TAuthThrottle::TEntry* TAuthThrottle::Lookup(const TThrottleKey& key) {
    const auto found = Entries_.find(key);
    return found == Entries_.end() ? nullptr : &found->second;
}

bool TAuthThrottle::MakeRoom(TClock::time_point now, const TKeys& keep) {
    // Counts the keep keys still absent (zero to two), each of which needs one free place.
    const size_t needed =
        std::ranges::count_if(keep, [&](const TThrottleKey& key) { return !Lookup(key); });
    const auto fits = [&] { return Entries_.size() + needed <= kMaxThrottledAddresses; };
    if (fits()) return true;
    const auto kept = [&](const TThrottleKey& key) {
        return std::ranges::find(keep, key) != keep.end();
    };
    const auto penalised = [&](const TEntry& e) {
        // A paused entry, or one at its free limit within the window, is never forgotten here.
        return e.Paused > 0 ||
               (e.Failures >= e.FreeFailures && now - e.LastFailure <= kFailureWindow);
    };
    // Known-good credentials let their user in at once, budget or not: they
    // are forgotten last.
    const auto rank = [](const TEntry& e) {
        return std::pair(e.GoodCredentials != 0, e.LastFailure);
    };
    // First pass drops every quiet entry: unkept, unpaused, without good credentials, last failure
    // outside the window.
    std::erase_if(Entries_, [&](const auto& item) {
        return !kept(item.first) && item.second.Paused == 0 && item.second.GoodCredentials == 0 &&
               now - item.second.LastFailure > kFailureWindow;
    });
    // Then the lowest-ranked unpenalised entry goes, one at a time, until the missing keys fit;
    // false when only kept or penalised entries remain.
    while (!fits()) {
        auto quietest = Entries_.end();
        for (auto it = Entries_.begin(); it != Entries_.end(); ++it) {
            if (kept(it->first) || penalised(it->second)) continue;
            if (quietest == Entries_.end() || rank(it->second) < rank(quietest->second))
                quietest = it;
        }
        if (quietest == Entries_.end()) return false;
        Entries_.erase(quietest);
    }
    return true;
}

bool TAuthThrottle::BudgetAllows(TClock::time_point now) const {
    // While the table is not full there is no budget; once full, a comparison waits for
    // NextBudgetCheck_.
    return !Full() || now >= NextBudgetCheck_;
}

bool TAuthThrottle::MayCheck(const TClientAddress& address, std::string_view credentials,
                             TClock::time_point now) {
    std::lock_guard lock(Lock_);
    TEntry* own = Find(AddressKey(address), false, now);
    // Matching good credentials skip every limit, the global budget included.
    if (own && own->GoodCredentials == HashOf(credentials)) return true;
    TEntry* network = Find(NetworkKey(address), false, now);
    const auto throttled = [](const TEntry* e) { return e && e->Failures >= e->FreeFailures; };
    for (const TEntry* e : {own, network})
        if (throttled(e) && now < e->NextCheck) return false;
    if (!BudgetAllows(now)) return false;
    for (TEntry* e : {own, network})
        if (throttled(e)) e->NextCheck = now + DelayFor(e->Failures, e->FreeFailures);
    // While full, every comparison that got past the penalties moves the global budget on by 100
    // ms.
    if (Full()) NextBudgetCheck_ = now + kFullTableCheckInterval;
    return true;
}

std::chrono::milliseconds TAuthThrottle::Refused(const TClientAddress& address,
                                                 TClock::time_point now) {
    std::lock_guard lock(Lock_);
    std::chrono::milliseconds delay{};
    bool room = true;
    const TKeys keys = {AddressKey(address), NetworkKey(address)};
    // Room first: forgetting entries after one was found would lose it.
    MakeRoom(now, keys);
    // MakeRoom's result is not checked: a key that still does not fit makes Find return nullptr.
    TEntry* entries[] = {Find(keys[0], true, now), Find(keys[1], true, now)};
    for (TEntry* e : entries) {
        // Remembered nowhere, a refusal waits as long as any.
        if (!e) {
            delay = kMaxRefusalDelay;
            continue;
        }
        // The delay comes from the failures before this one is counted, the larger of the two
        // entries winning.
        delay = std::max(delay, DelayFor(e->Failures, e->FreeFailures));
        ++e->Failures;
        e->LastFailure = now;
        // Either entry at its own paused cap denies the pause.
        room = room && e->Paused < e->MaxPaused;
    }
    // A zero return takes no pause slot, so PauseEnded must not follow it.
    if (delay.count() == 0 || !room || Paused_ >= kMaxPausedRefusals) return {};
    for (TEntry* e : entries)
        if (e) ++e->Paused;
    ++Paused_;
    return delay;
}

void TAuthThrottle::Accepted(const TClientAddress& address, std::string_view credentials) {
    std::lock_guard lock(Lock_);
    auto found = Entries_.find(AddressKey(address));
    if (found == Entries_.end()) {
        // On a full table an unknown address does not have its good credentials remembered.
        if (Full()) return;
        found = Entries_.emplace(AddressKey(address), TEntry{}).first;
    }
    found->second.GoodCredentials = HashOf(credentials);
}

void TAuthThrottle::PauseEnded(const TClientAddress& address) {
    std::lock_guard lock(Lock_);
    for (const TThrottleKey& key : {AddressKey(address), NetworkKey(address)}) {
        const auto found = Entries_.find(key);
        // Paused entries are never forgotten by MakeRoom, so those counted in Refused are still
        // here; the guard keeps a zero count from wrapping.
        if (found != Entries_.end() && found->second.Paused > 0) --found->second.Paused;
    }
    if (Paused_ > 0) --Paused_;
}

TAuthThrottle& AuthThrottle() {
    static auto* throttle = new TAuthThrottle;  // never freed: late threads may use it
    return *throttle;
}

bool MayCheckCredentials(const THttpServerThread& conn, std::string_view credentials) {
    return AuthThrottle().MayCheck(conn.PeerIP, credentials, TAuthThrottle::TClock::now());
}

void RecordCredentials(THttpServerThread& conn, std::string_view credentials, bool accepted) {
    if (accepted) {
        AuthThrottle().Accepted(conn.PeerIP, credentials);
        return;
    }
    const auto pause = AuthThrottle().Refused(conn.PeerIP, TAuthThrottle::TClock::now());
    // The pause stays on the connection until PauseBeforeAnswer reads it; at most 4000 ms, it fits
    // the field.
    conn.RefusalPauseMs = static_cast<uint32_t>(pause.count());
}

void PauseBeforeAnswer(THttpServerThread& conn) {
    if (conn.RefusalPauseMs == 0) return;
    const auto end = TAuthThrottle::TClock::now() + std::chrono::milliseconds(conn.RefusalPauseMs);
    // While it lives, this thread is not counted as working, so another thread may be set to
    // accept.
    const TClientWait wait;
    // One sleep on the stop signal for the whole pause: thousands of paused
    // refusals cost no wake-ups. An abort is seen once a second.
    pollfd stop{StopFd(conn), POLLIN, 0};
    for (auto now = TAuthThrottle::TClock::now(); !StopRequested(conn) && now < end;
         now = TAuthThrottle::TClock::now()) {
        // Rounding up keeps a sub-millisecond remainder from making poll return at once and spin.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now);
        // A readable stop descriptor ends the wait; a time-out returns 0, and the loop checks the
        // abort and the clock again.
        if (poll(&stop, 1, static_cast<int>(std::min(left, kAbortCheck).count())) > 0) break;
    }
    // Reset and release happen however the wait ended, so the pause slots are always returned.
    conn.RefusalPauseMs = 0;
    AuthThrottle().PauseEnded(conn.PeerIP);
}

}  // namespace palvex
