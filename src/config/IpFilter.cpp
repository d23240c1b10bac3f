/*
 * Parses the IP filter rule text one comma-separated entry at a time. TakeEntry cuts the next
 * non-empty, trimmed entry off the front, ParseFilterEntry reads its keyword and then a prefix or
 * a range, and ParseIPFilter sorts the valid block and permit ranges into two lists.
 * ReloadIPFilter builds those lists first, without the lock, and then swaps them into BlockRanges
 * and PermitRanges under HookLock, so the lock is held only for the two swaps.
 */
#include "config/IpFilter.h"

#include <mutex>
#include <string>
#include <utility>

#include "common/ClientAddress.h"
#include "common/Codecs.h"
#include "common/TextConv.h"

namespace palvex {

namespace {

constexpr size_t kMaxEntryLength = 255;
constexpr size_t kMaxLastAddressLength = 31;
constexpr size_t kMaxLastV6AddressLength = 64;
// The ::ffff:0:0/96 prefix in front of a mapped IPv4 address.
constexpr int kMappedPrefixBits = 96;

// Cuts the next non-empty, trimmed entry off the front of text.
std::string_view TakeEntry(std::string_view& text) {
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view entry = TrimBlanks(text.substr(0, comma));
        // The text after the comma is trimmed too, and after the last entry text becomes empty,
        // which ends loops that test text.empty().
        text = comma == std::string_view::npos ? std::string_view()
                                               : TrimBlanks(text.substr(comma + 1));
        // Each entry is cut to 255 characters; empty entries such as ",," are skipped.
        if (!entry.empty()) return entry.substr(0, kMaxEntryLength);
    }
    return {};
}

// Kind of a keyword ("block", "permit", "rem" in any case); false otherwise.
bool KindOf(std::string_view keyword, uint8_t& kind) {
    const std::string word = AsciiLower(TrimBlanks(keyword));
    if (word == "block") {
        kind = kRangeBlock;
    } else if (word == "permit") {
        kind = kRangePermit;
    } else if (word == "rem") {
        kind = kRangeRem;
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool HasFilterEntry(std::string_view text) {
    for (char c : text)
        if (c != ',' && static_cast<unsigned char>(c) > ' ') return true;
    return false;
}

bool ParseFilterAddress(std::string_view text, TClientAddress& address) {
    return ParseAddress(text, address);
}

bool ParseFilterPrefix(std::string_view text, TIPRange& range, int& bits) {
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos) return false;
    TClientAddress address;
    if (!ParseFilterAddress(TrimBlanks(text.substr(0, slash)), address)) return false;
    const std::string_view digits = TrimBlanks(text.substr(slash + 1));
    // At most three digits are allowed, so the value is at most 999 before the range check and
    // cannot overflow.
    if (digits.empty() || digits.size() > 3) return false;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    // A mapped prefix ("::ffff:10.0.0.0/104") came back as IPv4: its length
    // counts in the IPv4 part, and it must not reach beyond the mapped space.
    const bool mapped = !address.IsV6() && text.find(':') != std::string_view::npos;
    if (mapped) value -= kMappedPrefixBits;
    if (value < 0 || value > static_cast<int>(address.Bits())) return false;
    range.FromAddr = address.Network(static_cast<unsigned>(value));
    range.ToAddr = address.Broadcast(static_cast<unsigned>(value));
    bits = value;
    return true;
}

bool ParseFilterRange(std::string_view first, std::string_view last, TIPRange& range) {
    TClientAddress from, to;
    if (!ParseFilterAddress(first, from) || !ParseFilterAddress(last, to)) return false;
    if (!SameFamily(from, to)) return false;
    if (AddressBefore(to, from)) {
        if (from.IsV6()) return false;  // a typo more likely than a reversed range
        std::swap(from, to);
    }
    range.FromAddr = from;
    range.ToAddr = to;
    return true;
}

std::string FormatFilterPrefix(const TClientAddress& network, int bits) {
    return FormatAddress(network) + "/" + std::to_string(bits);
}

bool ParseFilterEntry(std::string_view& text, TFilterEntry& entry) {
    const std::string_view rule = TakeEntry(text);
    // entry is reset first, so PrefixBits stays -1 for an address or a range entry.
    entry = {};
    const size_t colon = rule.find(':');
    if (colon == std::string_view::npos || !KindOf(rule.substr(0, colon), entry.Range.Kind))
        return false;
    const std::string_view rest = rule.substr(colon + 1);
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos && rest.find('/') != std::string_view::npos)
        return ParseFilterPrefix(TrimBlanks(rest), entry.Range, entry.PrefixBits);
    const std::string_view first = TrimBlanks(rest.substr(0, dash));
    // A single address is a range whose two ends are the same.
    std::string_view last = first;
    if (dash != std::string_view::npos) {
        const std::string_view after = rest.substr(dash + 1);
        // An IPv4 end keeps its old length limit; IPv6 text is longer.
        const bool v6 = after.find(':') != std::string_view::npos;
        last = TrimBlanks(after.substr(0, v6 ? kMaxLastV6AddressLength : kMaxLastAddressLength));
    }
    return ParseFilterRange(first, last, entry.Range);
}

void ParseIPFilter(std::string_view text, std::vector<TIPRange>& block,
                   std::vector<TIPRange>& permit) {
    while (!text.empty()) {
        TFilterEntry entry;
        // A failed entry has already been removed from text, so the loop moves on; rem entries
        // parse but land in neither list.
        if (!ParseFilterEntry(text, entry)) continue;
        const TIPRange& range = entry.Range;
        if (range.Kind == kRangeBlock) block.push_back(range);
        if (range.Kind == kRangePermit) permit.push_back(range);
    }
}

void ReloadIPFilter(std::string_view ipFilter) {
    std::vector<TIPRange> block;
    std::vector<TIPRange> permit;
    ParseIPFilter(ipFilter, block, permit);
    std::lock_guard lock(HookLock);
    std::swap(BlockRanges(), block);
    std::swap(PermitRanges(), permit);
}

}  // namespace palvex
