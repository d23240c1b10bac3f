// The streamed multipart parser: parts arrive whole whatever the pieces the
// body comes in, and bodies that are no multipart end in Malformed.

#include "server/Multipart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace palvex {
namespace {

// One record per BeginPart call. Ended is set only when the parser calls EndPart.
struct TPart {
    TPartHead Head;
    std::string Data;
    bool Ended = false;
};

// Collects every part. Returning false from PartData asks the parser to stop.
class TCollector final : public TMultipartSink {
  public:
    bool BeginPart(const TPartHead& head) override {
        Parts.push_back({head, {}, false});
        return true;
    }
    bool PartData(std::string_view bytes) override {
        Parts.back().Data.append(bytes);
        MaxPiece = std::max(MaxPiece, bytes.size());
        // The check runs after appending, so a part can pass StopAfter by up to the last piece.
        return Parts.back().Data.size() <= StopAfter;
    }
    bool EndPart() override {
        Parts.back().Ended = true;
        return true;
    }
    std::vector<TPart> Parts;
    // Largest single slice handed to PartData. It shows whether data is passed on as it comes
    // rather than gathered per part.
    size_t MaxPiece = 0;
    size_t StopAfter = SIZE_MAX;
};

// Preamble and epilogue are outside every part. The second part holds lines that only resemble
// boundaries and must stay data. The third boundary line has trailing blanks and still counts. An
// empty filename still makes a file part.
const std::string kBody =
    "preamble to ignore\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"note\"\r\n\r\n"
    "hello\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"file\"; filename=\"a \\\"q\\\".txt\"\r\n"
    "Content-Type: text/plain\r\n\r\n"
    "line one\r\n--XyZnot a boundary\r\n\r\n--Xy\r\n"
    "--XyZ  \r\n"
    "Content-Disposition: form-data; name=\"file\"; filename=\"\"\r\n\r\n"
    "\r\n"
    "--XyZ--\r\nepilogue";

// Feeds the body in pieces of the given size.
TCollector ParseInPieces(const std::string& body, size_t piece,
                         TMultipartParser::EState* end = nullptr) {
    TCollector sink;
    TMultipartParser parser("XyZ");
    // The last piece may be shorter. Each Feed is handed a view into body, which outlives the
    // loop.
    for (size_t at = 0; at < body.size(); at += piece)
        parser.Feed(std::string_view(body).substr(at, piece), sink);
    if (end) *end = parser.State();
    return sink;
}

TEST(MultipartParser, PartsComeOutWholeForEveryPieceSize) {
    // Piece sizes from 1 to 4096 make boundaries and head ends fall across piece edges at many
    // offsets.
    for (size_t piece : {1u, 2u, 3u, 7u, 16u, 4096u}) {
        SCOPED_TRACE(piece);
        TMultipartParser::EState end;
        const TCollector sink = ParseInPieces(kBody, piece, &end);
        EXPECT_EQ(end, TMultipartParser::EState::Done);
        ASSERT_EQ(sink.Parts.size(), 3u);
        EXPECT_EQ(sink.Parts[0].Head.Name, "note");
        EXPECT_FALSE(sink.Parts[0].Head.IsFile);
        EXPECT_EQ(sink.Parts[0].Data, "hello");
        EXPECT_EQ(sink.Parts[1].Head.FileName, "a \"q\".txt");
        EXPECT_EQ(sink.Parts[1].Data, "line one\r\n--XyZnot a boundary\r\n\r\n--Xy");
        EXPECT_TRUE(sink.Parts[2].Head.IsFile);
        EXPECT_EQ(sink.Parts[2].Head.FileName, "");
        EXPECT_EQ(sink.Parts[2].Data, "");
        for (const TPart& part : sink.Parts)
            EXPECT_TRUE(part.Ended);
    }
}

TEST(MultipartParser, HoldsNoMoreThanAPieceWhateverThePartSize) {
    const std::string big(3 * 1024 * 1024, 'x');
    const std::string body = "--XyZ\r\nContent-Disposition: form-data; name=f; filename=b\r\n\r\n" +
                             big + "\r\n--XyZ--\r\n";
    TMultipartParser::EState end;
    const TCollector sink = ParseInPieces(body, 65536, &end);
    EXPECT_EQ(end, TMultipartParser::EState::Done);
    ASSERT_EQ(sink.Parts.size(), 1u);
    EXPECT_EQ(sink.Parts[0].Data.size(), big.size());
    // 16 bytes over the piece size are allowed for data the parser may carry from one Feed into
    // the next.
    EXPECT_LE(sink.MaxPiece, 65536u + 16);
}

TEST(MultipartParser, BrokenBodiesEndMalformedOrUnfinished) {
    const std::string head = "--XyZ\r\nContent-Disposition: form-data; name=f; filename=b\r\n";
    TMultipartParser::EState end;
    // A part head without its end, longer than any head may be.
    ParseInPieces(head + std::string(kMaxPartHeadBytes + 10, 'h'), 512, &end);
    // The head never ends within kMaxPartHeadBytes + 10 bytes, so the parser gives up as
    // Malformed.
    EXPECT_EQ(end, TMultipartParser::EState::Malformed);
    // Text after what looks like a boundary makes it none.
    ParseInPieces("--XyZ garbage\r\n", 4, &end);
    // This ends in Preamble, not Malformed: the line is not taken as a boundary at all.
    EXPECT_EQ(end, TMultipartParser::EState::Preamble);
    // Cut before the closing boundary: still waiting, never Done.
    const TCollector sink = ParseInPieces(head + "\r\npartial data", 5, &end);
    EXPECT_EQ(end, TMultipartParser::EState::PartData);
    ASSERT_EQ(sink.Parts.size(), 1u);
    EXPECT_FALSE(sink.Parts[0].Ended);
    // No boundary at all.
    ParseInPieces("just some bytes", 3, &end);
    EXPECT_EQ(end, TMultipartParser::EState::Preamble);
}

// With StopAfter 3, the sink refuses during "hello". Further input, even a closing boundary,
// leaves the parser Stopped.
TEST(MultipartParser, ASinkThatRefusesStopsTheParser) {
    TCollector sink;
    sink.StopAfter = 3;
    TMultipartParser parser("XyZ");
    EXPECT_EQ(parser.Feed(kBody, sink), TMultipartParser::EState::Stopped);
    EXPECT_EQ(parser.Feed("--XyZ--\r\n", sink), TMultipartParser::EState::Stopped);
}

// Type and parameter name match case-insensitively, and a quoted value may hold ";" and blanks.
// Other multipart types, a missing boundary, 201 characters, or a newline inside give "".
TEST(MultipartParser, BoundaryIsTakenFromFormDataTypesOnly) {
    EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=abc"), "abc");
    EXPECT_EQ(MultipartBoundary("Multipart/Form-Data;charset=x; BOUNDARY=\"a;b c\""), "a;b c");
    EXPECT_EQ(MultipartBoundary("multipart/mixed; boundary=abc"), "");
    EXPECT_EQ(MultipartBoundary("application/x-www-form-urlencoded"), "");
    EXPECT_EQ(MultipartBoundary("multipart/form-data"), "");
    EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=" + std::string(201, 'b')), "");
    EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=\"a\nb\""), "");
}

}  // namespace
}  // namespace palvex
