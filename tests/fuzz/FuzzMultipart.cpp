// Feeds arbitrary bodies through the streamed multipart parser, once whole
// and once in small pieces of a size the input chooses; traps when the two
// disagree on the parts, their data or the end state.

#include <cstdint>
#include <string>
#include <vector>

#include "server/Multipart.h"

namespace {

using namespace palvex;

struct TRecorder final : TMultipartSink {
    std::vector<std::string> Events;
    bool BeginPart(const TPartHead& head) override {
        Events.push_back("B" + head.Name + "|" + head.FileName + (head.IsFile ? "|f" : ""));
        Events.emplace_back("D");
        return true;
    }
    bool PartData(std::string_view bytes) override {
        if (bytes.empty()) __builtin_trap();  // empty pieces are never handed over
        Events.back().append(bytes);
        return true;
    }
    bool EndPart() override {
        Events.emplace_back("E");
        return true;
    }
};

TMultipartParser::EState Parse(std::string_view body, size_t piece, TRecorder& out) {
    TMultipartParser parser("--xy");
    for (size_t at = 0; at < body.size(); at += piece)
        parser.Feed(body.substr(at, piece), out);
    return parser.State();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t piece = 1 + data[0] % 17;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    TRecorder whole, pieces;
    const auto endWhole = Parse(body, body.size() + 1, whole);
    const auto endPieces = Parse(body, piece, pieces);
    // A head too long to take ends Malformed either way; everything else agrees.
    if (endWhole != endPieces || whole.Events != pieces.Events) __builtin_trap();
    MultipartBoundary(body);
    ParsePartHead(body);
    return 0;
}
