#pragma once
// A multipart/form-data body parsed as it streams past: the parser holds
// only the part head being read and the few bytes that might begin the next
// boundary, whatever the size of the parts.

#include <cstddef>
#include <string>
#include <string_view>

namespace palvex {

// Longest part head accepted (its header lines together).
constexpr size_t kMaxPartHeadBytes = 8192;
// Longest boundary a client may choose (RFC 2046 allows 70).
constexpr size_t kMaxBoundaryChars = 200;

struct TPartHead {
    std::string Name;      // the form field
    std::string FileName;  // as sent, unquoted; empty when none or empty
    bool IsFile = false;   // the head named a file name (maybe empty)
};

// Receives the parts; a false return stops the parser (state Stopped).
class TMultipartSink {
  public:
    virtual ~TMultipartSink() = default;
    virtual bool BeginPart(const TPartHead& head) = 0;
    virtual bool PartData(std::string_view bytes) = 0;
    virtual bool EndPart() = 0;
};

class TMultipartParser {
  public:
    enum class EState { Preamble, AfterBoundary, PartHead, PartData, Done, Malformed, Stopped };

    // boundary: the value of the Content-Type's boundary parameter.
    explicit TMultipartParser(std::string_view boundary);

    // Takes the next bytes of the body; returns the state after them. Bytes
    // after the closing boundary are ignored.
    EState Feed(std::string_view bytes, TMultipartSink& sink);
    EState State() const { return state_; }
    // True once the closing boundary was read.
    bool Done() const { return state_ == EState::Done; }

  private:
    enum class EMatch { Boundary, Data, NeedMore };

    bool Step(TMultipartSink& sink);
    EMatch MatchAt(std::string_view rest, size_t pos) const;
    size_t FindDelimiter(std::string_view rest, bool* wait) const;
    size_t SafeBytes(std::string_view rest, size_t found) const;
    bool SkipToBoundary();
    bool ReadBoundaryEnd();
    bool ReadHead(TMultipartSink& sink);
    bool ReadData(TMultipartSink& sink);

    std::string delimiter_;  // CR LF "--" boundary
    std::string held_;
    size_t at_ = 0;  // first unread byte of held_
    EState state_ = EState::Preamble;
};

// The boundary parameter of a multipart/form-data Content-Type value;
// empty when the type is another or the boundary is missing or unusable.
std::string MultipartBoundary(std::string_view contentType);
// Parses the header lines of a part head (without the blank line).
TPartHead ParsePartHead(std::string_view head);

}  // namespace palvex
