/*
 * Converts between the IP filter rule text and the fixed rows of the filter editor. ReadFilterRows
 * walks the entries with ParseFilterEntry and fills one row per valid entry: a prefix goes in From
 * alone, and a range is split over From and To. BuildFilterText goes the other way and rebuilds a
 * comma-separated rule text from the non-empty rows. A single invalid row makes the whole text
 * empty; Error then lists every invalid row instead.
 */
#include "config/FilterRows.h"

#include "common/ClientAddress.h"
#include "common/Codecs.h"
#include "common/TextConv.h"
#include "config/IpFilter.h"

namespace palvex {

namespace {

constexpr std::string_view kLineBreak = "\n";
// Written for each drop-down item, in its order.
constexpr std::string_view kKeywords[] = {"rem:", "block:", "permit:"};

// "from - to (Zeile n)" and a line break.
std::string BadRowLine(std::string_view from, std::string_view to, size_t row) {
    return std::string(from) + " - " + std::string(to) + " (Zeile " + std::to_string(row) + ")" +
           std::string(kLineBreak);
}

// The rule text of a row, "from-to" in the order typed or a prefix (in
// From, To empty or the same); empty when the row is not valid.
std::string RowRule(std::string_view from, std::string_view to) {
    TIPRange range;
    if (from.find('/') != std::string_view::npos || to.find('/') != std::string_view::npos) {
        int bits = 0;
        // A prefix row needs the same text in both fields, which a row typed in From only has once
        // BuildFilterText has copied From into To.
        if (from != to || !ParseFilterPrefix(from, range, bits)) return {};
        return FormatFilterPrefix(range.FromAddr, bits);
    }
    if (!ParseFilterRange(from, to, range)) return {};
    TClientAddress first, last;
    // Each end is parsed again so the rule keeps the order typed, while range may hold swapped
    // IPv4 ends.
    ParseFilterAddress(from, first);
    ParseFilterAddress(to, last);
    return FormatAddress(first) + "-" + FormatAddress(last);
}

}  // namespace

TFilterRowsRead ReadFilterRows(std::string_view ipFilter) {
    TFilterRowsRead read;
    size_t used = 0;
    while (HasFilterEntry(ipFilter)) {
        // Reading stops once every row is filled; the entries left over are dropped and Error is
        // set.
        if (used == kFilterRows) {
            read.Error = true;  // more rules than rows
            break;
        }
        TFilterEntry entry;
        if (!ParseFilterEntry(ipFilter, entry)) {
            read.Error = true;
            continue;
        }
        const TIPRange& range = entry.Range;
        TFilterRow& row = read.Rows[used++];
        row.Kind = range.Kind;
        if (entry.PrefixBits >= 0) {
            row.From = FormatFilterPrefix(range.FromAddr, entry.PrefixBits);
            continue;
        }
        row.From = FormatAddress(range.FromAddr);
        if (range.ToAddr != range.FromAddr) row.To = FormatAddress(range.ToAddr);
    }
    return read;
}

TFilterText BuildFilterText(const TFilterRows& rows) {
    TFilterText out;
    std::string badLines;
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string_view from = TrimBlanks(rows[i].From);
        std::string_view to = TrimBlanks(rows[i].To);
        if (from.empty() && to.empty()) continue;
        if (from.empty()) from = to;
        if (to.empty()) to = from;
        const std::string rule = RowRule(from, to);
        if (rule.empty()) {
            badLines += BadRowLine(from, to, i + 1);
            continue;
        }
        // A kind outside the keyword table is written as rem.
        const size_t kind = rows[i].Kind < std::size(kKeywords) ? rows[i].Kind : size_t{kRangeRem};
        if (!out.Text.empty()) out.Text += ',';
        out.Text += std::string(kKeywords[kind]) + rule;
    }
    if (!badLines.empty()) {
        out.Error = std::string(kFilterBadAddresses) + badLines;
        out.Text.clear();
        return out;
    }
    out.Ok = true;
    return out;
}

}  // namespace palvex
