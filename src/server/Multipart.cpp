#include "server/Multipart.h"

#include <algorithm>

#include "common/TextConv.h"

namespace palvex {

namespace {

constexpr std::string_view kFormDataType = "multipart/form-data";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kClosing = "--";
// Blanks a client may put after a boundary before its line end.
constexpr size_t kMaxBoundaryPadding = 64;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The value of a parameter, unquoted: a quoted string loses its quotes and
// the backslashes before a quote or a backslash.
std::string Unquote(std::string_view value) {
    value = TrimBlanks(value);
    if (value.size() < 2 || value.front() != '"') return std::string(value);
    std::string out;
    for (size_t i = 1; i < value.size() && value[i] != '"'; ++i) {
        if (value[i] == '\\' && i + 1 < value.size() &&
            (value[i + 1] == '"' || value[i + 1] == '\\'))
            ++i;
        out += value[i];
    }
    return out;
}

// Calls take(name, value) for each "name=value" of a header value after its
// first ";", where a ";" inside quotes does not count.
template <typename Take>
void ForEachParameter(std::string_view value, Take take) {
    bool quoted = false;
    size_t start = std::string_view::npos;
    for (size_t i = 0; i <= value.size(); ++i) {
        const bool end = i == value.size();
        if (!end && value[i] == '"' && (i == 0 || value[i - 1] != '\\')) quoted = !quoted;
        if (!end && (quoted || value[i] != ';')) continue;
        if (start != std::string_view::npos) {
            const std::string_view piece = value.substr(start, i - start);
            const size_t eq = piece.find('=');
            if (eq != std::string_view::npos)
                take(AsciiLower(TrimBlanks(piece.substr(0, eq))), piece.substr(eq + 1));
        }
        start = i + 1;
    }
}

// The value of header name in a head of lines, empty when absent.
std::string_view HeaderValue(std::string_view head, std::string_view name) {
    while (!head.empty()) {
        const size_t end = std::min(head.find(kCrLf), head.size());
        const std::string_view line = head.substr(0, end);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos &&
            EqualsNoCase(TrimBlanks(line.substr(0, colon)), name))
            return TrimBlanks(line.substr(colon + 1));
        head.remove_prefix(std::min(head.size(), end + kCrLf.size()));
    }
    return {};
}

}  // namespace

std::string MultipartBoundary(std::string_view contentType) {
    const std::string_view type = TrimBlanks(contentType.substr(0, contentType.find(';')));
    if (!EqualsNoCase(type, kFormDataType)) return {};
    std::string boundary;
    ForEachParameter(contentType, [&](const std::string& name, std::string_view value) {
        if (name == "boundary" && boundary.empty()) boundary = Unquote(value);
    });
    const bool usable = !boundary.empty() && boundary.size() <= kMaxBoundaryChars &&
                        std::none_of(boundary.begin(), boundary.end(), [](char c) {
                            return static_cast<unsigned char>(c) < 32 || c == 127;
                        });
    return usable ? boundary : std::string();
}

TPartHead ParsePartHead(std::string_view head) {
    TPartHead part;
    ForEachParameter(HeaderValue(head, "content-disposition"),
                     [&](const std::string& name, std::string_view value) {
                         if (name == "name") part.Name = Unquote(value);
                         if (name == "filename") {
                             part.FileName = Unquote(value);
                             part.IsFile = true;
                         }
                     });
    return part;
}

TMultipartParser::TMultipartParser(std::string_view boundary)
    : delimiter_(std::string(kCrLf) + std::string(kClosing) + std::string(boundary)),
      // The first boundary may open the body: as if a line end went before.
      held_(kCrLf) {
    if (boundary.empty()) state_ = EState::Malformed;
}

TMultipartParser::EState TMultipartParser::Feed(std::string_view bytes, TMultipartSink& sink) {
    if (state_ == EState::Done || state_ == EState::Malformed || state_ == EState::Stopped)
        return state_;
    held_.append(bytes);
    while (Step(sink)) {
    }
    held_.erase(0, at_);
    at_ = 0;
    return state_;
}

// One step of the state machine; false when it needs more bytes or ended.
bool TMultipartParser::Step(TMultipartSink& sink) {
    switch (state_) {
        case EState::Preamble:
            return SkipToBoundary();
        case EState::AfterBoundary:
            return ReadBoundaryEnd();
        case EState::PartHead:
            return ReadHead(sink);
        case EState::PartData:
            return ReadData(sink);
        default:
            return false;
    }
}

// What follows a delimiter at pos makes it one: "--", or blanks and a line
// end. Text like "--boundaryX" inside a file is data.
TMultipartParser::EMatch TMultipartParser::MatchAt(std::string_view rest, size_t pos) const {
    size_t i = pos + delimiter_.size();
    if (rest.size() < i + kClosing.size()) return EMatch::NeedMore;
    if (rest.substr(i, kClosing.size()) == kClosing) return EMatch::Boundary;
    const size_t padEnd = i + kMaxBoundaryPadding;
    while (i < rest.size() && i < padEnd && IsBlank(rest[i]))
        ++i;
    if (i + kCrLf.size() > rest.size()) return i >= padEnd ? EMatch::Data : EMatch::NeedMore;
    return rest.substr(i, kCrLf.size()) == kCrLf ? EMatch::Boundary : EMatch::Data;
}

// The next real delimiter in rest: its position, npos when there is none
// yet; *wait is set when a candidate needs more bytes to tell.
size_t TMultipartParser::FindDelimiter(std::string_view rest, bool* wait) const {
    *wait = false;
    for (size_t from = 0;;) {
        const size_t found = rest.find(delimiter_, from);
        if (found == std::string_view::npos) return found;
        const EMatch match = MatchAt(rest, found);
        if (match == EMatch::Boundary) return found;
        if (match == EMatch::NeedMore) {
            *wait = true;
            return found;
        }
        from = found + 1;
    }
}

// Bytes of rest that are surely no part of a delimiter.
size_t TMultipartParser::SafeBytes(std::string_view rest, size_t found) const {
    if (found != std::string_view::npos) return found;
    return rest.size() >= delimiter_.size() ? rest.size() - delimiter_.size() + 1 : 0;
}

bool TMultipartParser::SkipToBoundary() {
    const std::string_view rest = std::string_view(held_).substr(at_);
    bool wait = false;
    const size_t found = FindDelimiter(rest, &wait);
    if (found == std::string_view::npos || wait) {
        // Keep only what may be the start of the boundary.
        at_ += SafeBytes(rest, found);
        return false;
    }
    at_ += found + delimiter_.size();
    state_ = EState::AfterBoundary;
    return true;
}

// After a boundary: "--" closes the body, blanks and a line end open a part.
bool TMultipartParser::ReadBoundaryEnd() {
    const std::string_view rest = std::string_view(held_).substr(at_);
    if (rest.size() < kClosing.size()) return false;
    if (rest.starts_with(kClosing)) {
        state_ = EState::Done;
        at_ = held_.size();
        return false;
    }
    // The limits hold the same whatever pieces the body came in.
    const size_t lineEnd = rest.find(kCrLf);
    if (lineEnd == std::string_view::npos) {
        if (rest.size() >= kMaxBoundaryPadding + kCrLf.size()) state_ = EState::Malformed;
        return false;
    }
    if (lineEnd > kMaxBoundaryPadding ||
        !std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(lineEnd), IsBlank)) {
        state_ = EState::Malformed;
        return false;
    }
    at_ += lineEnd + kCrLf.size();
    state_ = EState::PartHead;
    return true;
}

bool TMultipartParser::ReadHead(TMultipartSink& sink) {
    const std::string_view rest = std::string_view(held_).substr(at_);
    // A part without header lines starts with the blank line at once.
    const size_t end = rest.starts_with(kCrLf) ? 0 : rest.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        if (rest.size() >= kMaxPartHeadBytes + 2 * kCrLf.size()) state_ = EState::Malformed;
        return false;
    }
    if (end > kMaxPartHeadBytes) {
        state_ = EState::Malformed;
        return false;
    }
    const TPartHead head = ParsePartHead(rest.substr(0, end));
    at_ += end == 0 ? kCrLf.size() : end + 2 * kCrLf.size();
    state_ = EState::PartData;
    if (!sink.BeginPart(head)) {
        state_ = EState::Stopped;
        return false;
    }
    return true;
}

bool TMultipartParser::ReadData(TMultipartSink& sink) {
    const std::string_view rest = std::string_view(held_).substr(at_);
    bool wait = false;
    const size_t found = FindDelimiter(rest, &wait);
    const size_t dataEnd = SafeBytes(rest, found);
    if (dataEnd > 0 && !sink.PartData(rest.substr(0, dataEnd))) {
        state_ = EState::Stopped;
        return false;
    }
    at_ += dataEnd;
    if (found == std::string_view::npos || wait) return false;
    at_ += delimiter_.size();
    if (!sink.EndPart()) {
        state_ = EState::Stopped;
        return false;
    }
    state_ = EState::AfterBoundary;
    return true;
}

}  // namespace palvex
