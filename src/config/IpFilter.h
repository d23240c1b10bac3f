#pragma once
// The IP filter rule text: "block:10.0.0.0-10.255.255.255,permit:10.1.2.3"
// with the keywords block, permit and rem (a disabled rule), turned into the
// range lists that the request filter reads. An entry names one address, a
// range "a-b" or a prefix "10.0.0.0/8", of either family
// ("block:2001:db8::1-2001:db8::ff", "permit:2001:db8::/32").

#include <cstdint>
#include <string_view>
#include <vector>

#include "server/AccessControl.h"

namespace palvex {

// One parsed entry: its range and kind, and for a prefix its length.
struct TFilterEntry {
    TIPRange Range;
    int PrefixBits = -1;  // -1: written as an address or a range
};

// Removes the first non-empty entry from the front of text and parses it.
// IPv4 range ends are put in dotted order; an IPv6 range must be in order.
// False for an invalid entry (which is removed all the same) and when text
// held only empty entries.
bool ParseFilterEntry(std::string_view& text, TFilterEntry& entry);

// True when text still holds an entry, valid or not (something other than
// blanks and commas), so a reader can tell "invalid" from "nothing left".
bool HasFilterEntry(std::string_view text);

// An address of a rule, dotted IPv4 or IPv6; "0.0.0.0" is valid although
// ParseIPv4 reports it as 0.
bool ParseFilterAddress(std::string_view text, TClientAddress& address);
// A prefix "address/bits" (bits up to 32 or 128) as its range; host bits
// set in the address are ignored. False for anything else.
bool ParseFilterPrefix(std::string_view text, TIPRange& range, int& bits);
// The range of two address texts of one family; an IPv4 range is put in
// order, an IPv6 range must be in order already.
bool ParseFilterRange(std::string_view first, std::string_view last, TIPRange& range);
// "10.0.0.0/8", "2001:db8::/32" for a prefix of the given length.
std::string FormatFilterPrefix(const TClientAddress& network, int bits);

// Appends every valid block and permit entry of text to the lists; invalid
// and rem entries are dropped.
void ParseIPFilter(std::string_view text, std::vector<TIPRange>& block,
                   std::vector<TIPRange>& permit);

// Replaces BlockRanges and PermitRanges with the rules of ipFilter (the
// setting's text), swapped in as a whole under HookLock. For the server start
// and the filter editor.
void ReloadIPFilter(std::string_view ipFilter);

}  // namespace palvex
