#pragma once
// A client's address of either family. IPv4 keeps the packed form of old
// (first octet in the lowest byte); an IPv4-mapped IPv6 address (what a
// dual-stack socket reports for an IPv4 client) is IPv4, so logs, filters
// and per-client memory treat such a client exactly like one that came
// through an IPv4 socket.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace palvex {

class TClientAddress {
  public:
    constexpr TClientAddress() = default;
    // The packed IPv4 address.
    constexpr TClientAddress(uint32_t packedV4) : Low_(packedV4) {}  // NOLINT: implicit on purpose
    // Sixteen bytes in network order; a mapped address becomes IPv4.
    static TClientAddress FromV6Bytes(const uint8_t* bytes);
    // An IPv6 address from its two halves as numbers (first byte most
    // significant); no mapping.
    static constexpr TClientAddress V6(uint64_t high, uint64_t low) {
        TClientAddress a;
        a.High_ = high;
        a.Low_ = low;
        a.IsV6_ = true;
        return a;
    }

    bool IsV6() const { return IsV6_; }
    // The packed IPv4 address; 0 for IPv6.
    uint32_t V4() const { return IsV6_ ? 0 : static_cast<uint32_t>(Low_); }
    // IPv6 halves as numbers (0 for IPv4).
    uint64_t High() const { return IsV6_ ? High_ : 0; }
    uint64_t Low() const { return IsV6_ ? Low_ : 0; }
    std::array<uint8_t, 16> V6Bytes() const;

    // What a per-address limit counts: an IPv4 address whole, an IPv6
    // address by its /64 (one home connection owns a /64 and may rotate
    // addresses inside it).
    TClientAddress LimitKey() const { return IsV6_ ? V6(High_, 0) : *this; }
    // The first address of the prefix of the given length (bits from the
    // most significant end: dotted order for IPv4).
    TClientAddress Network(unsigned bits) const;
    // The last address of that prefix.
    TClientAddress Broadcast(unsigned bits) const;
    unsigned Bits() const { return IsV6_ ? 128 : 32; }

    bool operator==(const TClientAddress&) const = default;

  private:
    uint64_t High_ = 0;
    uint64_t Low_ = 0;
    bool IsV6_ = false;
};

// Order within one family: dotted order for IPv4, numeric for IPv6.
bool AddressBefore(const TClientAddress& a, const TClientAddress& b);
bool SameFamily(const TClientAddress& a, const TClientAddress& b);

// Dotted text for IPv4; RFC 5952 text for IPv6 (lower case, the longest run
// of two or more zero groups shortened to "::", the first of equal runs).
std::string FormatAddress(const TClientAddress& address);
// Dotted IPv4 text (as ParseIPv4, "0.0.0.0" included) or IPv6 text; false
// for anything else. Mapped IPv6 text gives IPv4.
bool ParseAddress(std::string_view text, TClientAddress& address);

// Loopback, unspecified, link-local (fe80::/10) and unique-local (fc00::/7)
// IPv6 addresses: never a client's public address. False for IPv4.
bool IsPrivateIPv6(const TClientAddress& address);

struct TClientAddressHash {
    size_t operator()(const TClientAddress& a) const;
};

}  // namespace palvex
