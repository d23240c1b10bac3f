// libFuzzer target: the IP filter rule text.

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/ClientAddress.h"
#include "common/Codecs.h"
#include "config/FilterRows.h"
#include "config/IpFilter.h"

using namespace palvex;

namespace {

bool Ordered(const TIPRange& r) {
    return SameFamily(r.FromAddr, r.ToAddr) && !AddressBefore(r.ToAddr, r.FromAddr);
}

// Whatever the editor reads from the text, it can write back, and that text
// reads as the same rows.
void RowsRoundTrip(std::string_view input) {
    const TFilterRowsRead read = ReadFilterRows(input);
    if (read.Error) return;
    const TFilterText built = BuildFilterText(read.Rows);
    if (!built.Ok) abort();
    const TFilterRowsRead again = ReadFilterRows(built.Text);
    if (again.Error || again.Rows != read.Rows) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    std::vector<TIPRange> block, permit;
    ParseIPFilter(input, block, permit);
    for (const TIPRange& r : block)
        if (r.Kind != kRangeBlock || !Ordered(r)) abort();
    for (const TIPRange& r : permit)
        if (r.Kind != kRangePermit || !Ordered(r)) abort();

    // Every call must consume text, valid entry or not.
    std::string_view text = input;
    while (!text.empty()) {
        const size_t before = text.size();
        TFilterEntry entry;
        if (ParseFilterEntry(text, entry) &&
            (entry.Range.Kind > kRangePermit || !Ordered(entry.Range)))
            abort();
        if (text.size() >= before) abort();
    }

    if (!block.empty()) {
        const TIPRange& r = block.front();
        if (!IPInRanges(r.FromAddr, block) || !IPInRanges(r.ToAddr, block)) abort();
    }
    RowsRoundTrip(input);
    return 0;
}
