#include "server/UploadName.h"

#include "common/Codecs.h"
#include "common/Paths.h"
#include "common/TextConv.h"
#include "server/StaticFiles.h"

namespace palvex {

namespace {

constexpr std::u16string_view kReservedChars = u"<>:\"|?*";
constexpr char16_t kReplacement = u'_';
constexpr char16_t kInvalidSequence = 0xFFFD;

bool IsEdgeJunk(char16_t c) {
    return c == u' ' || c == u'.' || c == u'\t';
}

char16_t SafeChar(char16_t c) {
    if (c < 32 || c == 127 || c == kInvalidSequence) return kReplacement;
    return kReservedChars.find(c) == std::u16string_view::npos ? c : kReplacement;
}

// Cuts text to at most chars units, never between the halves of a pair.
std::u16string CutUnits(std::u16string_view text, size_t chars) {
    if (text.size() <= chars) return std::u16string(text);
    if (chars > 0 && IsHighSurrogate(text[chars - 1])) --chars;
    return std::u16string(text.substr(0, chars));
}

std::u16string_view TrimEdges(std::u16string_view name) {
    while (!name.empty() && IsEdgeJunk(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && IsEdgeJunk(name.back()))
        name.remove_suffix(1);
    return name;
}

// stem + suffix + ext within the limits, the stem giving way first.
std::u16string Fit(std::u16string_view stem, std::u16string_view suffix, std::u16string_view ext) {
    size_t room = kMaxUploadNameChars - suffix.size() - ext.size();
    for (;;) {
        std::u16string name = CutUnits(stem, room);
        while (!name.empty() && IsEdgeJunk(name.back()))
            name.pop_back();
        name += suffix;
        name += ext;
        if (WideToUtf8(name).size() <= kMaxUploadNameBytes || room == 0) return name;
        room = std::min(room, stem.size()) - 1;
    }
}

// Splits before the extension's dot; a name that is all extension, or whose
// "extension" is too long to be one, has none.
size_t ExtensionStart(std::u16string_view name) {
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos || dot == 0) return name.size();
    return name.size() - dot > kMaxKeptExtensionChars ? name.size() : dot;
}

// One pass of SafeUploadName.
std::string ReduceOnce(std::string_view clientName) {
    std::u16string wide = Utf8ToWide(clientName);
    const size_t slash = wide.find_last_of(u"/\\");
    if (slash != std::u16string::npos) wide.erase(0, slash + 1);
    for (char16_t& c : wide)
        c = SafeChar(c);
    std::u16string name(TrimEdges(wide));
    // A name the server would never serve gets its dots turned, from the end.
    while (IsForbiddenName(name)) {
        const size_t dot = name.rfind(u'.');
        if (dot == std::u16string::npos) break;
        name[dot] = kReplacement;
    }
    const size_t ext = ExtensionStart(name);
    name =
        Fit(std::u16string_view(name).substr(0, ext), u"", std::u16string_view(name).substr(ext));
    return WideToUtf8(TrimEdges(name));
}

// A cut to the length limit can expose a short extension in what was one
// long name, which the next pass splits off and trims differently; a few
// passes reach the name that stays as it is.
constexpr int kMaxReducePasses = 4;

}  // namespace

std::string SafeUploadName(std::string_view clientName) {
    std::string name = ReduceOnce(clientName);
    for (int pass = 1; pass < kMaxReducePasses; ++pass) {
        std::string again = ReduceOnce(name);
        if (again == name) break;
        name = std::move(again);
    }
    return name;
}

std::string GeneratedUploadName(const TSystemTime& t) {
    std::string time = FormatTime(t);
    for (char& c : time)
        if (c == ':') c = '-';
    return "upload " + FormatDate(t) + " " + time;
}

std::string NumberedName(std::string_view safeName, unsigned n) {
    if (n <= 1) return std::string(safeName);
    const std::u16string wide = Utf8ToWide(safeName);
    const size_t ext = ExtensionStart(wide);
    const std::u16string suffix = u" (" + Widen(std::to_string(n)) + u")";
    return WideToUtf8(Fit(std::u16string_view(wide).substr(0, ext), suffix,
                          std::u16string_view(wide).substr(ext)));
}

}  // namespace palvex
