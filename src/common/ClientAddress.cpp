/*
 * Converts, formats, parses and classifies TClientAddress values. IPv6 text goes through inet_pton
 * and FromV6Bytes, which folds mapped addresses into the packed IPv4 form. Formatting splits the
 * two 64-bit halves into eight groups and compresses the longest zero run. Network and Broadcast
 * work on IPv4 in dotted order through AddressOrder, and on IPv6 with a host mask for each half.
 */
#include "common/ClientAddress.h"

#include <arpa/inet.h>

#include <cstring>

#include "common/Codecs.h"

namespace palvex {

namespace {

constexpr std::string_view kZeroAddress = "0.0.0.0";
constexpr size_t kMaxV6Text = 45;  // INET6_ADDRSTRLEN without its NUL
constexpr size_t kGroups = 8;

uint64_t ReadBigEndian(const uint8_t* bytes) {
    uint64_t value = 0;
    // Big-endian read: the first byte ends up most significant, which matches the halves V6
    // expects.
    for (int i = 0; i < 8; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// Mask of the low bits a prefix of length bits leaves free in a 64-bit half
// that starts at bit offset start.
uint64_t HostMask(unsigned bits, unsigned start) {
    // With bits 72 and start 64, the top 8 bits of the low half stay fixed and the mask is ~0 >>
    // 8. With bits 48 and start 64, the whole half is free. With bits 128, nothing is free. The
    // early returns also keep the shift below 64, since a shift by 64 is undefined.
    if (bits <= start) return ~uint64_t{0};
    if (bits >= start + 64) return 0;
    return ~uint64_t{0} >> (bits - start);
}

// Start and length of the longest run of two or more zero groups; length 0
// when there is none.
std::pair<size_t, size_t> LongestZeroRun(const uint16_t* groups) {
    size_t bestStart = 0, bestLength = 0;
    for (size_t i = 0; i < kGroups;) {
        size_t end = i;
        while (end < kGroups && groups[end] == 0)
            ++end;
        if (end - i > bestLength) {
            bestStart = i;
            bestLength = end - i;
        }
        // Jumps past a whole zero run at once, or one group for a non-zero group; the strict >
        // above keeps the first of equal runs.
        i = end == i ? i + 1 : end;
    }
    // A lone zero group is written as "0", not shortened to "::".
    if (bestLength < 2) bestLength = 0;
    return {bestStart, bestLength};
}

void AppendHexGroup(std::string& out, uint16_t group) {
    static constexpr char kDigits[] = "0123456789abcdef";
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const unsigned digit = (group >> shift) & 0xF;
        // Leading zero digits are dropped, but the last digit is always written, so a zero group
        // still gives "0".
        if (digit == 0 && !started && shift != 0) continue;
        started = true;
        out += kDigits[digit];
    }
}

std::string FormatV6(const TClientAddress& address) {
    const std::array<uint8_t, 16> bytes = address.V6Bytes();
    uint16_t groups[kGroups];
    for (size_t i = 0; i < kGroups; ++i)
        groups[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    const auto [runStart, runLength] = LongestZeroRun(groups);
    std::string out;
    for (size_t i = 0; i < kGroups; ++i) {
        if (runLength > 0 && i == runStart) {
            out += "::";
            // With the loop's own increment, this lands on the first group after the run, and no
            // extra colon is added because out already ends in ':'. Example: 2001:db8:0:0:0:0:0:1
            // has a run at 2 of length 5 and gives "2001:db8::1".
            i += runLength - 1;
            continue;
        }
        if (!out.empty() && out.back() != ':') out += ':';
        AppendHexGroup(out, groups[i]);
    }
    return out;
}

}  // namespace

TClientAddress TClientAddress::FromV6Bytes(const uint8_t* bytes) {
    static constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(bytes, kMappedPrefix, sizeof kMappedPrefix) == 0) {
        uint32_t packed;  // network order read as is: the packed form
        std::memcpy(&packed, bytes + 12, sizeof packed);
        return TClientAddress(packed);
    }
    return V6(ReadBigEndian(bytes), ReadBigEndian(bytes + 8));
}

std::array<uint8_t, 16> TClientAddress::V6Bytes() const {
    std::array<uint8_t, 16> bytes{};
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<uint8_t>(High() >> (56 - 8 * i));
        bytes[8 + i] = static_cast<uint8_t>(Low() >> (56 - 8 * i));
    }
    return bytes;
}

TClientAddress TClientAddress::Network(unsigned bits) const {
    if (!IsV6_) {
        const uint32_t mask = bits >= 32 ? ~uint32_t{0} : ~(~uint32_t{0} >> bits);
        const uint32_t order = AddressOrder(static_cast<uint32_t>(Low_)) & mask;
        return TClientAddress(AddressOrder(order));  // the swap is its own inverse
    }
    return V6(High_ & ~HostMask(bits, 0), Low_ & ~HostMask(bits, 64));
}

TClientAddress TClientAddress::Broadcast(unsigned bits) const {
    if (!IsV6_) {
        const uint32_t host = bits >= 32 ? 0 : ~uint32_t{0} >> bits;
        return TClientAddress(AddressOrder(AddressOrder(static_cast<uint32_t>(Low_)) | host));
    }
    return V6(High_ | HostMask(bits, 0), Low_ | HostMask(bits, 64));
}

bool AddressBefore(const TClientAddress& a, const TClientAddress& b) {
    // The family of a alone picks the comparison, so both addresses must share one family, as
    // SameFamily checks.
    if (!a.IsV6()) return AddressOrder(a.V4()) < AddressOrder(b.V4());
    return a.High() != b.High() ? a.High() < b.High() : a.Low() < b.Low();
}

bool SameFamily(const TClientAddress& a, const TClientAddress& b) {
    return a.IsV6() == b.IsV6();
}

std::string FormatAddress(const TClientAddress& address) {
    return address.IsV6() ? FormatV6(address) : FormatIPv4(address.V4());
}

bool ParseAddress(std::string_view text, TClientAddress& address) {
    if (text.find(':') == std::string_view::npos) {
        const uint32_t packed = ParseIPv4(text);
        address = TClientAddress(packed);
        return packed != 0 || text == kZeroAddress;
    }
    // Longer text cannot be an IPv6 address, so it is refused before the copy; the copy gives
    // inet_pton its terminating NUL.
    if (text.size() > kMaxV6Text) return false;
    const std::string terminated(text);
    uint8_t bytes[16];
    if (inet_pton(AF_INET6, terminated.c_str(), bytes) != 1) return false;
    address = TClientAddress::FromV6Bytes(bytes);
    return true;
}

bool IsPrivateIPv6(const TClientAddress& address) {
    if (!address.IsV6()) return false;
    const uint64_t high = address.High();
    if (high == 0 && address.Low() <= 1) return true;  // :: and ::1
    return high >> 54 == 0x3FA || high >> 57 == 0x7E;  // fe80::/10, fc00::/7
}

size_t TClientAddressHash::operator()(const TClientAddress& a) const {
    // Mixes the halves so that the /64 part and the interface part both
    // spread over the buckets.
    uint64_t h = a.High() * 0x9E3779B97F4A7C15ull ^ (a.Low() + 0x632BE59BD9B4E019ull);
    // IPv4 values report zero halves, so the packed address is mixed in separately to spread them
    // over the buckets.
    h ^= a.IsV6() ? 0 : uint64_t{a.V4()} * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    return static_cast<size_t>(h);
}

}  // namespace palvex
