/*
 * Builds the texts of one request log line from a connection's fields and joins them into columns;
 * StampLogTime stores its stamp on the connection, so later calls for the same request reuse it.
 */
#include "server/LogText.h"

#include "common/Codecs.h"
#include "common/TextConv.h"

namespace palvex {

namespace {

constexpr size_t kTimestampDateStart = 5;  // "YYYY-" is not shown
constexpr uint32_t kProgressThresholds[] = {61440, 6144, 20480};

// Only pads and never cuts: a longer text stays whole and pushes the later columns right.
std::string Padded(std::string_view text, size_t width) {
    std::string out(text);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

}  // namespace

TLogStatus LogStatusOf(const THttpServerThread& conn, bool progress) {
    switch (conn.Status) {
        case rsBadRequest:
            return {"bad", TStatusColour::DarkRed};
        case rsAuthRequired:
            return {"Auth", TStatusColour::Grey};
        case rsForbidden:
            return {"fbdd", TStatusColour::DarkRed};
        case rsNotFound:
            return {"not", TStatusColour::DarkRed};
        case rsOverload:
            return {"over", TStatusColour::Grey};
        case rsRedirect:
            return {"tls", TStatusColour::Grey};
        case rsTooLarge:
            return {"big", TStatusColour::DarkRed};
        case rsNoSpace:
            return {"full", TStatusColour::DarkRed};
        default:
            break;
    }
    // The codes in the switch win first; otherwise a status at or below rsPartial shows a starting
    // percentage when progress is asked, and only then does the method choose the text.
    if (progress && conn.Status <= rsPartial) return {"0 %", TStatusColour::Blue};
    if (conn.Method == kMethodHead) return {"head", TStatusColour::Grey};
    if (conn.Method == kMethodPost) return {"post", TStatusColour::Grey};
    return {"", TStatusColour::Black};
}

std::string LogClientText(const THttpServerThread& conn) {
    if (conn.UserName.empty()) return FormatAddress(conn.ClientIP);
    // A name shorter than kLogClientChars bytes is returned whole; a longer one keeps a prefix of
    // at most one less, plus the dot.
    if (conn.UserName.size() < kLogClientChars) return conn.UserName;
    // A long name ends in a dot, cut before a whole character.
    return std::string(Utf8Prefix(conn.UserName, kLogClientChars - 1)) + '.';
}

std::string LogPathText(const THttpServerThread& conn) {
    std::string path = WideToAnsi(conn.Path);
    // An empty decoded path falls back to the raw target, where only bytes below 32 become dots.
    if (path.empty()) {
        path = conn.RequestURI;
        for (char& c : path)
            if (static_cast<unsigned char>(c) < 32) c = '.';
    }
    return std::string(Utf8Prefix(path, kLogPathChars));
}

std::string LogRequestText(const THttpServerThread& conn) {
    std::string text;
    for (const std::string& line : conn.Headers)
        text += line + "\r\n";
    text += "\r\n";
    text += conn.RequestBody.substr(0, kLogRequestBodyChars);
    return text;
}

std::string StampLogTime(THttpServerThread& conn) {
    // A Year of 0 marks LogTime unset; both fields are filled once and kept.
    if (conn.LogTime.Year == 0) conn.LogTime = GetLocalTimeNow();
    if (conn.LogTimeText.empty()) conn.LogTimeText = FormatTimestamp(conn.LogTime);
    return conn.LogTimeText.substr(kTimestampDateStart);
}

std::string LogTimeNow() {
    return FormatTimestamp(GetLocalTimeNow()).substr(kTimestampDateStart);
}

std::string SentAmountText(uint64_t bytes) {
    constexpr uint64_t kShownUpTo = 9999;
    // Each step divides by 1024 with truncation, at most twice: 20,000,000 bytes give 19531 kb,
    // above 9999, so 19 MB.
    uint64_t amount = bytes / 1024;
    const char* unit = " kb";
    if (amount > kShownUpTo) {
        amount /= 1024;
        unit = " MB";
    }
    if (amount > kShownUpTo) {
        amount /= 1024;
        unit = " GB";
    }
    return std::to_string(amount) + unit;
}

uint32_t ProgressThreshold(uint8_t speedLimit) {
    // A speedLimit of 3 or more reads the first entry, the same as 0.
    return kProgressThresholds[speedLimit < 3 ? speedLimit : 0];
}

std::string FormatLogColumns(std::string_view time, std::string_view client,
                             std::string_view status, std::string_view path) {
    // The path is last and is not padded.
    return std::string(time) + "  " + Padded(client, kLogClientChars) + "  " +
           Padded(status, kLogStatusChars) + "  " + std::string(path);
}

}  // namespace palvex
