/*
 * Counts waiting requests per address key and in all, with every access under one mutex;
 * FitToDescriptorLimit sets both caps, while Enter and Leave pair up around each request.
 */
#include "server/HeadReaders.h"

#include <algorithm>

namespace palvex {

void THeadReaders::FitToDescriptorLimit(uint64_t descriptorLimit) {
    // For example, a limit of 1024 leaves (1024 - 64) / 2 = 480, which lies within 8..4096, so the
    // total cap is 480 and each address gets 480 / 8 = 60.
    const uint64_t usable =
        descriptorLimit > kReservedDescriptors ? (descriptorLimit - kReservedDescriptors) / 2 : 0;
    const auto total = static_cast<uint32_t>(
        std::clamp<uint64_t>(usable, kMinWaitingRequests, kMaxWaitingRequests));
    std::lock_guard lock(Lock_);
    MaxTotal_ = total;
    MaxPerAddress_ = std::clamp(total / kAddressShareDivisor, 1u, kMaxHeadReadersPerAddress);
}

bool THeadReaders::Enter(TClientAddress address) {
    std::lock_guard lock(Lock_);
    if (Total_ >= MaxTotal_) return false;
    uint32_t& count = Counts_[address.LimitKey()];
    if (count >= MaxPerAddress_) return false;
    ++count;
    ++Total_;
    return true;
}

void THeadReaders::Leave(TClientAddress address) {
    std::lock_guard lock(Lock_);
    const auto found = Counts_.find(address.LimitKey());
    // A key with no count is ignored, so a Leave without a matching Enter changes nothing; a count
    // that drops to zero is erased from the map.
    if (found == Counts_.end()) return;
    --Total_;
    if (--found->second == 0) Counts_.erase(found);
}

uint32_t THeadReaders::Count(TClientAddress address) const {
    std::lock_guard lock(Lock_);
    const auto found = Counts_.find(address.LimitKey());
    return found == Counts_.end() ? 0 : found->second;
}

uint32_t THeadReaders::Total() const {
    std::lock_guard lock(Lock_);
    return Total_;
}

uint32_t THeadReaders::MaxPerAddress() const {
    std::lock_guard lock(Lock_);
    return MaxPerAddress_;
}

uint32_t THeadReaders::MaxTotal() const {
    std::lock_guard lock(Lock_);
    return MaxTotal_;
}

THeadReaders& HeadReaders() {
    static auto* readers = new THeadReaders;  // never freed: late threads may leave
    return *readers;
}

}  // namespace palvex
