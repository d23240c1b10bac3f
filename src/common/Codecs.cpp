/*
 * Holds the text codecs the program shares: percent and %u decoding, URL encoding with two sets of
 * kept characters, case-insensitive lookup and editing of query parameters, Base64 and Basic
 * credentials, hex bytes, decimal and IPv4 formatting, date and time fields, and header lookup.
 * Each query helper first makes a working copy that starts with '&', so that every parameter, the
 * first one included, is found by searching for "&NAME=". SetQueryParam then turns that leading
 * '&' back into '?'. HexRun is the single hex reader behind the decoders.
 */
#include "common/Codecs.h"

#include "common/TextConv.h"

namespace palvex {

namespace {

// Value of count hex digits at text[pos], or -1 when they are missing or not hex.
template <typename Text>
long HexRun(const Text& text, size_t pos, size_t count) {
    // A run that would reach past the end is rejected, so callers may probe beyond the text
    // without their own bounds checks.
    if (pos + count > text.size()) return -1;
    long v = 0;
    for (size_t i = 0; i < count; ++i) {
        const int d = HexDigitValue(static_cast<unsigned char>(text[pos + i]));
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool KeptInValue(char16_t c) {
    // The lower range runs up to '{', so '{' is kept along with the lower-case letters.
    return c == ',' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= '{');
}

bool KeptInPath(char16_t c) {
    return c == '-' || c == '.' || c == '/' || c == '?' || c == '_' || KeptInValue(c);
}

std::string UrlEncode(std::u16string_view text, bool (*kept)(char16_t)) {
    std::string out;
    out.reserve(text.size() * 3 / 2);
    for (char16_t c : text) {
        // A code unit above 255 becomes %u plus four upper-case hex digits, e.g. U+4E2D gives
        // "%u4E2D", which PercentDecodeW reads back.
        if (c > 255) {
            out += "%u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHexDigits[(c >> shift) & 0xF];
        } else if (c == ' ') {
            out += '+';
        } else if (kept(c)) {
            out += static_cast<char>(c);
        } else {
            // Code units from 128 to 255 become a single %XX of their value, not UTF-8.
            AppendPercentByte(out, static_cast<unsigned char>(c));
        }
    }
    return out;
}

// "&NAME=" for a query parameter lookup.
std::string QueryKey(std::string_view name) {
    std::string key = "&" + AsciiUpper(name);
    if (key.back() != '=') key += '=';
    return key;
}

// Working copy of a query whose first character is "&".
template <typename Text>
Text NormaliseQueryStart(const Text& query) {
    if (!query.empty() && (query[0] == '?' || query[0] == '&')) {
        // A leading '?' or '&' is overwritten rather than prefixed, so "?a=1" and "&a=1" both
        // become "&a=1".
        Text copy = query;
        copy[0] = '&';
        return copy;
    }
    Text copy(1, '&');
    copy += query;
    return copy;
}

}  // namespace

int HexDigitValue(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

void AppendPercentByte(std::string& out, unsigned char byte) {
    out += '%';
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xF];
}

std::u16string PercentDecodeW(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t plainStart = 0;  // start of the pending run of plain bytes
    // Plain bytes are handed to AnsiToWide in runs between escapes, not one at a time.
    auto flushPlain = [&](size_t end) {
        if (end > plainStart) out += AnsiToWide(text.substr(plainStart, end - plainStart));
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '%' && c != '+') continue;
        flushPlain(i);
        plainStart = i + 1;
        if (c == '+') {
            out += u' ';
            continue;
        }
        long v;
        // %uXXXX is tried first; if four hex digits do not follow, %XX is tried, and a '%' with
        // neither is kept and what follows passes through as plain text. Example: "a%41%u00e9%zz"
        // gives "aAé%zz".
        if (i + 1 < text.size() && text[i + 1] == 'u' && (v = HexRun(text, i + 2, 4)) >= 0) {
            out += static_cast<char16_t>(v);
            i += 5;
        } else if ((v = HexRun(text, i + 1, 2)) >= 0) {
            out += static_cast<char16_t>(v);
            i += 2;
        } else {
            out += u'%';
        }
        plainStart = i + 1;
    }
    flushPlain(text.size());
    return out;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        long v;
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && (v = HexRun(text, i + 1, 2)) >= 0) {
            out += static_cast<char>(v);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string UrlEncodeValue(std::u16string_view text) {
    return UrlEncode(text, KeptInValue);
}
std::string UrlEncodePath(std::u16string_view text) {
    return UrlEncode(text, KeptInPath);
}

std::u16string GetQueryParam(std::string_view name, std::u16string_view query) {
    // An absent parameter and one with an empty value both give empty text.
    if (name.empty() || query.empty()) return {};
    const std::u16string work = NormaliseQueryStart(std::u16string(query));
    const std::u16string key = Widen(QueryKey(name));
    // Only the search copy is upper-cased and the value is cut from work, so its case is kept.
    // Matching "&NAME=" stops "id" from matching inside "&userid=".
    const size_t at = AsciiUpper(work).find(key);
    if (at == std::u16string::npos) return {};
    const size_t start = at + key.size();
    const size_t end = work.find(u'&', start);
    return work.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
}

void RemoveQueryParam(std::string_view name, std::string& query) {
    if (name.empty() || query.empty()) return;
    // The query stays normalised afterwards: one with no leading '?' or '&' gains a leading '&'.
    query = NormaliseQueryStart(query);
    const size_t at = AsciiUpper(query).find(QueryKey(name));
    if (at == std::string::npos) return;
    // Searching from at + 1 skips the parameter's own '&', and erasing from at removes that '&'
    // too. For example, removing a from "?a=1&b=2" leaves "&b=2". Only the first match is removed.
    const size_t end = query.find('&', at + 1);
    query.erase(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string SetQueryParam(std::string_view name, std::string_view value, std::string query) {
    if (name.empty()) return query;
    RemoveQueryParam(name, query);
    // An empty value removes the parameter without adding it back; the name and value are appended
    // as given, with no encoding.
    if (!value.empty()) {
        query += '&';
        query += name;
        query += '=';
        query += value;
    }
    // Example: name "b", value "2", query "a=1" becomes "&a=1", then "&a=1&b=2", and finally
    // "?a=1&b=2".
    if (!query.empty() && query[0] == '&') query[0] = '?';
    return query;
}

size_t Base64Decode(const char* data, size_t count, unsigned char* out) {
    size_t written = 0;
    uint32_t acc = 0;
    int held = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = data[i];
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            continue;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        if (++held == 4) {
            out[written++] = static_cast<unsigned char>(acc >> 16);
            out[written++] = static_cast<unsigned char>(acc >> 8);
            out[written++] = static_cast<unsigned char>(acc);
            acc = 0;
            held = 0;
        }
    }
    // Two leftover sextets hold 12 bits, of which the top 8 make one byte; three hold 18 bits and
    // make two bytes; a single leftover is dropped. Example: "TWE" gives "Ma".
    if (held == 2) {
        out[written++] = static_cast<unsigned char>(acc >> 4);
    } else if (held == 3) {
        out[written++] = static_cast<unsigned char>(acc >> 10);
        out[written++] = static_cast<unsigned char>(acc >> 2);
    }
    return written;
}

void DecodeBasicCredentials(std::string_view value, std::string& user, std::string& password) {
    user.clear();
    password.clear();
    constexpr size_t kSchemeLength = 6;  // "Basic "
    // The first six characters are skipped without checking that they read "Basic "; a value of
    // six characters or fewer leaves both outputs empty.
    if (value.size() < kSchemeLength + 1) return;
    const std::string_view encoded = value.substr(kSchemeLength);
    // Three quarters of the input plus 3 covers the full groups and the two-byte tail Base64Decode
    // may write.
    std::string decoded(encoded.size() * 3 / 4 + 3, '\0');
    decoded.resize(Base64Decode(encoded.data(), encoded.size(),
                                reinterpret_cast<unsigned char*>(decoded.data())));
    const size_t colon = decoded.find(':');
    user = decoded.substr(0, colon);
    // Splits at the first colon, so the password may itself hold colons; without a colon the whole
    // text is the user and the password stays empty.
    if (colon != std::string::npos) password = decoded.substr(colon + 1);
}

std::string HexToBytes(std::string_view text) {
    // An odd trailing digit is ignored, and a pair that is not hex becomes a zero byte.
    std::string out(text.size() / 2, '\0');
    for (size_t k = 0; k < out.size(); ++k) {
        const long v = HexRun(text, 2 * k, 2);
        out[k] = static_cast<char>(v < 0 ? 0 : v);
    }
    return out;
}

void AppendDecimal(std::string& out, uint64_t value, unsigned minDigits) {
    // Filled from the end and appended at once: called for every number of
    // every answer head and log line.
    constexpr unsigned kMaxDigits = 20;
    // Twenty digits hold the largest uint64_t, 18446744073709551615.
    char digits[kMaxDigits];
    char* first = digits + kMaxDigits;
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    const auto n = static_cast<unsigned>(digits + kMaxDigits - first);
    // Example: value 7 with minDigits 2 gives "07"; a number longer than minDigits is never cut.
    if (minDigits > n) out.append(minDigits - n, '0');
    out.append(first, n);
}

std::string FormatIPv4(uint32_t address) {
    std::string out;
    for (int shift = 0; shift < 32; shift += 8) {
        if (shift != 0) out += '.';
        AppendDecimal(out, (address >> shift) & 0xFF);
    }
    return out;
}

uint32_t ParseIPv4(std::string_view text) {
    constexpr size_t kMaxText = 255;
    if (text.size() > kMaxText) return 0;
    uint32_t result = 0, octet = 0;
    int dots = 0;
    for (char c : text) {
        if (c == '.') {
            if (++dots > 3) return 0;
            result |= octet << (8 * (dots - 1));
            octet = 0;
        } else if (c >= '0' && c <= '9') {
            octet = octet * 10 + static_cast<uint32_t>(c - '0');
            // Checking after every digit returns 0 before a long digit run can overflow; an empty
            // octet counts as 0.
            if (octet > 255) return 0;
        } else {
            return 0;
        }
    }
    if (dots != 3) return 0;
    return result | (octet << 24);
}

namespace {

// Three numbers with a separator between them; the first zero-padded to
// firstDigits, the others to two digits.
std::string ThreeFields(unsigned first, unsigned firstDigits, char separator, unsigned second,
                        unsigned third) {
    std::string out;
    AppendDecimal(out, first, firstDigits);
    out += separator;
    AppendDecimal(out, second, 2);
    out += separator;
    AppendDecimal(out, third, 2);
    return out;
}

}  // namespace

std::string FormatDate(const TSystemTime& t) {
    return ThreeFields(t.Year, 4, '-', t.Month, t.Day);
}

std::string FormatTime(const TSystemTime& t) {
    return ThreeFields(t.Hour, 2, ':', t.Minute, t.Second);
}

std::string FormatTimestamp(const TSystemTime& t) {
    return FormatDate(t) + " " + FormatTime(t);
}

std::string FindHeaderValue(const std::vector<std::string>& lines, std::string_view name) {
    const std::string prefix = AsciiUpper(name) + ": ";
    // Starts at 1 to skip the request or status line. The first line whose name matches without
    // regard to case and is followed by ": " wins.
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.size() < prefix.size()) continue;
        if (!EqualsNoCase(std::string_view(line).substr(0, prefix.size()), prefix)) continue;
        // Blanks around the value are trimmed; a missing header and an empty one both give empty
        // text.
        return std::string(TrimBlanks(std::string_view(line).substr(prefix.size())));
    }
    return {};
}

}  // namespace palvex
