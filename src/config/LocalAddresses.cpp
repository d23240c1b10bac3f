/*
 * Finds this host's addresses: the IPv4 addresses of interfaces that are up, read with getifaddrs;
 * a LAN address picked from that comma-joined list; and a global IPv6 address picked from the
 * kernel's if_inet6 table text. Both pickers take plain text, so they can work on any given list
 * or table, and the overloads without parameters feed them the live host data. Parse failures and
 * unreadable sources give empty strings rather than errors.
 */
#include "config/LocalAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <sstream>

#include "common/ClientAddress.h"
#include "common/Codecs.h"
#include "common/FileIo.h"

namespace palvex {

namespace {

// All of 127.0.0.0/8 is loopback (Debian names its host 127.0.1.1).
constexpr std::string_view kLoopbackPrefix = "127.";
constexpr std::string_view kHomeLanPrefix = "192.168.";

constexpr const char* kIPv6Table = "/proc/net/if_inet6";
// The table is read whole up to 1 MiB; a larger or unreadable file makes PickGlobalIPv6() return
// empty.
constexpr size_t kIPv6TableMax = 1 << 20;
constexpr unsigned kScopeGlobal = 0x00;
constexpr unsigned kFlagTemporary = 0x01;
// Not usable (yet or any more): duplicate found, deprecated, tentative.
constexpr unsigned kFlagsUnusable = 0x08 | 0x20 | 0x40;

// Reads 1 to 8 hex digits into value, so the result always fits in 32 bits; for example "80" gives
// 128. An empty text, a longer one or any non-hex character fails.
bool ParseHex(std::string_view text, unsigned& value) {
    constexpr size_t kMaxDigits = 8;
    if (text.empty() || text.size() > kMaxDigits) return false;
    value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(static_cast<unsigned char>(c));
        if (digit < 0) return false;
        value = value << 4 | static_cast<unsigned>(digit);
    }
    return true;
}

// One line of the table: 32 hex digits, then interface index, prefix
// length, scope and flags in hex, then the interface name.
bool ParseIPv6Line(std::string_view line, TClientAddress& address, unsigned& scope,
                   unsigned& flags) {
    // Fields are split on whitespace; index and prefix are read only so that the stream reaches
    // scope and flags, and they are never checked.
    std::istringstream in{std::string(line)};
    std::string hex, index, prefix, scopeText, flagsText;
    if (!(in >> hex >> index >> prefix >> scopeText >> flagsText) || hex.size() != 32) return false;
    uint8_t bytes[16];
    for (size_t i = 0; i < 16; ++i) {
        const int high = HexDigitValue(static_cast<unsigned char>(hex[2 * i]));
        const int low = HexDigitValue(static_cast<unsigned char>(hex[2 * i + 1]));
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    // address is set before scope and flags are parsed, so on false the caller must discard it, as
    // PickGlobalIPv6 does.
    address = TClientAddress::FromV6Bytes(bytes);
    return ParseHex(scopeText, scope) && ParseHex(flagsText, flags);
}

}  // namespace

std::string PickGlobalIPv6(std::string_view ifInet6) {
    std::string temporary;
    // Splits on newlines; a last line without one is still read, and blank or malformed lines are
    // skipped.
    while (!ifInet6.empty()) {
        const size_t end = ifInet6.find('\n');
        const std::string_view line = ifInet6.substr(0, end);
        ifInet6 = end == std::string_view::npos ? "" : ifInet6.substr(end + 1);
        TClientAddress address;
        unsigned scope = 0, flags = 0;
        if (!ParseIPv6Line(line, address, scope, flags) || !address.IsV6()) continue;
        if (scope != kScopeGlobal || (flags & kFlagsUnusable) || IsPrivateIPv6(address)) continue;
        // The first stable usable address wins at once, while a temporary one is only kept as a
        // fallback: a table listing a temporary and then a stable address yields the stable one.
        if (!(flags & kFlagTemporary)) return FormatAddress(address);
        if (temporary.empty()) temporary = FormatAddress(address);
    }
    return temporary;
}

std::string PickGlobalIPv6() {
    std::string table;
    if (!ReadWholeFile(kIPv6Table, kIPv6TableMax, table)) return {};
    return PickGlobalIPv6(table);
}

std::string LocalAddresses() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::string out;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        // Loopback interfaces pass this test; PickLanAddress skips them later.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        const auto* octets = reinterpret_cast<const unsigned char*>(&in->sin_addr);
        if (!out.empty()) out += ',';
        out += FormatIPv4(octets[0] | octets[1] << 8 | octets[2] << 16 |
                          static_cast<uint32_t>(octets[3]) << 24);
    }
    // Reached only after getifaddrs succeeded; the early return above has no list to free.
    freeifaddrs(list);
    return out;
}

std::string PickLanAddress(std::string_view addresses) {
    std::string_view candidate;
    while (!addresses.empty()) {
        const size_t comma = addresses.find(',');
        const std::string_view address = addresses.substr(0, comma);
        addresses = comma == std::string_view::npos ? "" : addresses.substr(comma + 1);
        // Empty entries, as from ",," or a trailing comma, are skipped.
        if (address.empty() || address.starts_with(kLoopbackPrefix)) continue;
        candidate = address;
        if (address.starts_with(kHomeLanPrefix)) break;
    }
    return std::string(candidate);
}

std::string PickLanAddress() {
    // The temporary list lives until the full expression ends, and the chosen view is copied into
    // a string before that.
    return PickLanAddress(LocalAddresses());
}

}  // namespace palvex
