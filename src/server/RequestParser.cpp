/*
 * Turns the raw request head into the connection's request fields, and gives handlers accessors
 * for the request and the response body. ParseHead skips leading control and space bytes, splits
 * the rest into lines, and takes the method and URI from the first line. It then clamps
 * Content-Length, derives ClientIP, copies the server's header hook and only then fires the
 * request-parsed hook. Every header accessor reads conn.Headers through GetHeader, which truncates
 * values.
 */
#include "server/RequestParser.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "common/Codecs.h"
#include "common/TextConv.h"

namespace palvex {

namespace {

// Only this many characters of the method token are compared, so a long token costs a bounded
// upper-casing.
constexpr size_t kMethodTokenMax = 7;
// GetHeader cuts every value to this length, so all accessors built on it see at most 255 bytes.
constexpr size_t kHeaderValueMax = 255;

// Splits the head into lines at CR, LF or CR LF; a NUL ends the text.
std::vector<std::string> SplitHeadLines(std::string_view head) {
    std::vector<std::string> lines;
    // Text after the first NUL is dropped; an empty head yields no lines.
    head = head.substr(0, head.find('\0'));
    size_t start = 0;
    while (start < head.size()) {
        const size_t end = head.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(head.substr(start));
            break;
        }
        lines.emplace_back(head.substr(start, end - start));
        start = end + 1;
        // CR LF counts as one break but LF CR counts as two, so "A\n\rB" gives "A", "", "B". A
        // trailing break adds no empty line because the loop stops at the end.
        if (head[end] == '\r' && start < head.size() && head[start] == '\n') ++start;
    }
    return lines;
}

// A forwarded IPv6 value ("2001:db8::7", also in brackets) that is neither
// private nor special; mapped values follow the IPv4 rules.
std::optional<TClientAddress> ForwardedIPv6(std::string_view v) {
    if (v.size() >= 2 && v.front() == '[' && v.back() == ']') v = v.substr(1, v.size() - 2);
    TClientAddress address;
    // A colon is required, so dotted IPv4 text never gets here as a match; ComputeClientIP tries
    // ParseIPv4 first.
    if (v.find(':') == std::string_view::npos || !ParseAddress(v, address)) return std::nullopt;
    if (!address.IsV6()) {
        const uint32_t order = AddressOrder(address.V4());
        // Tests the leading bytes of AddressOrder's value against 10, 127.0 and 192.168, the
        // prefixes ComputeClientIP also rejects as text.
        const bool priv = order >> 24 == 10 || order >> 16 == 0x7F00 || order >> 16 == 0xC0A8;
        if (priv || order == 0) return std::nullopt;
        return address;
    }
    return IsPrivateIPv6(address) ? std::nullopt : std::optional(address);
}

}  // namespace

uint8_t MethodOf(std::string_view token) {
    token = token.substr(0, kMethodTokenMax);
    // The exact upper-case match skips the allocation of AsciiUpper.
    if (token == "GET") return kMethodGet;
    const std::string upper = AsciiUpper(token);
    if (upper == "GET") return kMethodGet;
    if (upper == "HEAD") return kMethodHead;
    if (upper == "POST") return kMethodPost;
    return kMethodOther;
}

void ParseHead(THttpServerThread& conn, std::string_view head) {
    size_t lead = 0;
    // Stray blank lines or spaces before the request line would otherwise become Headers[0].
    while (lead < head.size() && static_cast<unsigned char>(head[lead]) <= 32)
        ++lead;
    conn.Headers = SplitHeadLines(head.substr(lead));
    const std::string_view requestLine =
        conn.Headers.empty() ? std::string_view() : std::string_view(conn.Headers[0]);
    const size_t blank = requestLine.find(' ');
    conn.Method = MethodOf(requestLine.substr(0, blank));
    const std::string_view rest =
        TrimBlanks(blank == std::string_view::npos ? "" : requestLine.substr(blank + 1));
    // "GET /a?b HTTP/1.1" gives "/a?b". Without " HTTP/" the whole rest is the URI, and without a
    // space it is empty.
    conn.RequestURI = std::string(rest.substr(0, rest.find(" HTTP/")));
    long long length = 0;
    // A missing, non-numeric, negative or over-int32 length becomes 0, so the cast below cannot
    // overflow.
    if (!ParseInt(GetHeader(conn, "content-length"), length) || length < 0 ||
        length > std::numeric_limits<int32_t>::max())
        length = 0;
    conn.ContentLength = static_cast<int32_t>(length);
    conn.ClientIP = ComputeClientIP(conn);
    conn.OnHeader = conn.Server->OnHeader;
    CallHook(conn.Server->OnRequestParsed, conn);
}

TClientAddress ComputeClientIP(const THttpServerThread& conn) {
    std::string v = GetHeader(conn, "X-Forwarded-For");
    if (v.empty()) return conn.PeerIP;
    // The prefix test looks only at the start of the whole header value.
    for (const char* privatePrefix : {"192.168.", "127.0.", "10."})
        if (v.starts_with(privatePrefix)) return conn.PeerIP;
    for (char separator : {',', ';'}) {
        const size_t at = v.find(separator, 1);
        if (at != std::string::npos) v = std::string(TrimBlanks(std::string_view(v).substr(0, at)));
    }
    const uint32_t address = ParseIPv4(v);
    // A non-zero ParseIPv4 result is taken as a valid IPv4 address.
    if (address != 0) return address;
    return ForwardedIPv6(v).value_or(conn.PeerIP);
}

std::string GetHeader(const THttpServerThread& conn, std::string_view name) {
    std::string value = FindHeaderValue(conn.Headers, name);
    if (value.size() > kHeaderValueMax) value.resize(kHeaderValueMax);
    return value;
}

std::string GetIfModifiedSince(const THttpServerThread& conn) {
    std::string since = GetHeader(conn, "If-Modified-Since");
    // find gives npos without ";", and min then keeps the whole value.
    since.resize(std::min(since.size(), since.find(';')));
    return since;
}

std::string GetQuery(const THttpServerThread& conn) {
    const size_t q = conn.RequestURI.find('?');
    // The result keeps the leading "?".
    return q == std::string::npos ? std::string() : conn.RequestURI.substr(q);
}

std::u16string GetQueryW(const THttpServerThread& conn) {
    const std::string query = GetQuery(conn);
    return query.empty() ? std::u16string() : PercentDecodeW(query);
}

std::string GetCredentials(const THttpServerThread& conn) {
    std::string user, password;
    DecodeBasicCredentials(GetHeader(conn, "Authorization"), user, password);
    std::string joined = user + ":" + password;
    // Only when both parts are empty is the result empty; "user:" is kept.
    return joined == ":" ? std::string() : joined;
}

std::u16string GetFormText(const THttpServerThread& conn, bool utf8) {
    std::string text;
    // Bytes below 32, such as CR and LF, are dropped before trimming and decoding.
    for (char c : conn.RequestBody)
        if (static_cast<unsigned char>(c) >= 32) text += c;
    const std::string_view trimmed = TrimBlanks(text);
    if (trimmed.empty()) return {};
    // A non-empty result always starts with "&".
    return u"&" + (utf8 ? Utf8ToWide(PercentDecode(trimmed)) : PercentDecodeW(trimmed));
}

void AppendBody(THttpServerThread& conn, std::string_view bytes) {
    conn.ResponseBody += bytes;
}

void AppendBodyUtf8(THttpServerThread& conn, std::u16string_view text) {
    conn.ResponseBody += WideToUtf8(text);
}

}  // namespace palvex
