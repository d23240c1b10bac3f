#pragma once
// Connections whose request is not read whole yet (head or body), counted
// per peer address and in all. Slow heads and slow bodies are cheap to send
// and each holds a thread and a descriptor for up to the request time-out,
// so one address may only have so many at once, and all of them together
// stay well below the descriptor limit; beyond either cap, new connections
// are closed at once without an answer.
//
// kMaxHeadReadersPerAddress = 256: far above what browsers open to one
// server (about six each), even for dozens of people behind one NAT address.
// The total cap is half of what the descriptor limit leaves after a reserve
// for answers, files, logs and the window, and at most kMaxWaitingRequests
// (each waiting connection is a thread). One address gets at most an eighth
// of the total, so a handful of addresses can never take every place. Keyed
// by the socket address: the head, which could name a forwarded address, is
// not read yet. An IPv6 address counts by its /64.

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "common/ClientAddress.h"

namespace palvex {

constexpr uint32_t kMaxHeadReadersPerAddress = 256;
constexpr uint32_t kMaxWaitingRequests = 4096;
constexpr uint64_t kReservedDescriptors = 64;
constexpr uint32_t kMinWaitingRequests = 8;
constexpr uint32_t kAddressShareDivisor = 8;

class THeadReaders {
  public:
    explicit THeadReaders(uint32_t maxPerAddress = kMaxHeadReadersPerAddress,
                          uint32_t maxTotal = kMaxWaitingRequests)
        : MaxPerAddress_(maxPerAddress), MaxTotal_(maxTotal) {}
    // Sets both caps for a process that may hold descriptorLimit descriptors.
    void FitToDescriptorLimit(uint64_t descriptorLimit);
    // Counts one more waiting request of address; false (nothing counted)
    // when the address or all together have their maximum already.
    bool Enter(TClientAddress address);
    void Leave(TClientAddress address);
    uint32_t Count(TClientAddress address) const;
    uint32_t Total() const;
    uint32_t MaxPerAddress() const;
    uint32_t MaxTotal() const;

  private:
    mutable std::mutex Lock_;  // a leaf: nothing else is taken while it is held
    std::unordered_map<TClientAddress, uint32_t, TClientAddressHash> Counts_;
    uint32_t Total_ = 0;
    uint32_t MaxPerAddress_;
    uint32_t MaxTotal_;
};

// The program's count.
THeadReaders& HeadReaders();

// One connection's place among the waiting requests, from the start of
// reading until the request is read whole (or reading ends).
class THeadReadSlot {
  public:
    explicit THeadReadSlot(TClientAddress address)
        : Address_(address), Held_(HeadReaders().Enter(address)) {}
    ~THeadReadSlot() { Release(); }
    THeadReadSlot(const THeadReadSlot&) = delete;
    THeadReadSlot& operator=(const THeadReadSlot&) = delete;

    bool Admitted() const { return Held_; }
    void Release() {
        if (Held_) HeadReaders().Leave(Address_);
        Held_ = false;
    }

  private:
    const TClientAddress Address_;
    bool Held_;
};

}  // namespace palvex
