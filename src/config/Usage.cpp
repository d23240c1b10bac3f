/*
 * Turns the one table kUsageSections into three outputs: the --help text, the version line and the
 * roff manual page. UsageText walks the sections that are not ManualOnly and lays each out as a
 * title, a wrapped intro, entries padded into a term column and literal lines. ManualPage writes a
 * fixed header and name section, then every section, passing each text through Roff. AsksForHelp
 * and AsksForVersion compare whole arguments against the form lists.
 */
#include "config/Usage.h"

#include "config/UsageTexts.h"

#ifndef PALVEX_VERSION
// The fallback must stay a string literal, because it is pasted next to other literals in
// kManualHeader and VersionText.
#define PALVEX_VERSION "0"
#endif

namespace palvex {

namespace {

constexpr std::string_view kProgramName = "palvex";
constexpr std::string_view kIndent = "  ";
// Terms are padded to this width; a longer term gets its text on the next line.
constexpr size_t kTermWidth = 23;
constexpr std::string_view kLiteralIndent = "    ";
// The page is UTF-8, as its first line tells man.
constexpr std::string_view kManualHeader =
    "'\\\" -*- coding: UTF-8 -*-\n"
    ".TH PALVEX 1 \"\" \"palvex " PALVEX_VERSION "\" \"Palvex\"\n";
constexpr std::string_view kManualNameTitle = "BEZEICHNUNG";

// Characters, not bytes: UTF-8 continuation bytes do not count.
size_t Columns(std::string_view text) {
    // For "für" the four bytes give 3, since the second byte of ü has the form 10xxxxxx and is not
    // counted.
    size_t columns = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++columns;
    return columns;
}

// Appends text as lines of at most kHelpWidth characters, each starting with
// indent; words are never split.
void AppendWrapped(std::string& out, std::string_view text, std::string_view indent) {
    std::string line(indent);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        // The first word of a line is placed even when it alone is wider than kHelpWidth; only
        // that case can exceed the limit.
        const bool first = line.size() == indent.size();
        // The count includes the indent: a line of 75 columns and a 4-column word make 75 + 1 + 4
        // = 80 > 79, so the line is flushed first.
        if (!first && Columns(line) + 1 + Columns(word) > kHelpWidth) {
            out += line + "\n";
            line = indent;
        }
        if (line.size() != indent.size()) line += ' ';
        line += word;
    }
    // An empty text leaves only the indent, so nothing is written and an empty intro adds no line.
    if (line.size() != indent.size()) out += line + "\n";
}

void AppendHelpEntry(std::string& out, const TUsageEntry& entry) {
    std::string line = std::string(kIndent) + std::string(entry.Term);
    const size_t termColumns = Columns(entry.Term);
    // Terms of 23 or more columns get a line of their own, and their text goes below after 25
    // spaces. Shorter ones are padded, so "-headless" (9 columns) gets 14 spaces. Either way a
    // text starts after 2 + 23 = 25 columns, and a 54-character text ends at column 79.
    if (termColumns >= kTermWidth) {
        out += line + "\n";
        line = std::string(kIndent.size() + kTermWidth, ' ');
    } else {
        line += std::string(kTermWidth - termColumns, ' ');
    }
    out += line + std::string(entry.Text) + "\n";
}

void AppendHelpSection(std::string& out, const TUsageSection& section) {
    out += std::string(section.HelpTitle) + "\n";
    AppendWrapped(out, section.Intro, kIndent);
    for (const TUsageEntry& entry : section.Entries)
        AppendHelpEntry(out, entry);
    for (std::string_view line : section.Literal)
        out += std::string(kIndent) + std::string(line) + "\n";
}

// Text for roff: backslashes written as \e, and dashes that start a word
// (switches) as minus signs; with allDashes every dash.
std::string Roff(std::string_view text, bool allDashes) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A dash at the start or right after a space or "(" counts as a switch: "-camera" becomes
        // "\-camera", while "Webcam-Seite" keeps its hyphen.
        const bool wordStart = i == 0 || text[i - 1] == ' ' || text[i - 1] == '(';
        if (c == '\\')
            out += "\\e";
        else if (c == '-' && (allDashes || wordStart))
            out += "\\-";
        else
            out += c;
    }
    // A line starting with a dot or quote would be read as a request.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

void AppendManualEntry(std::string& out, const TUsageEntry& entry) {
    out += ".TP\n\\fB" + Roff(entry.Term, true) + "\\fR\n" + Roff(entry.Text, false);
    if (!entry.Detail.empty()) out += "\n.IP\n" + Roff(entry.Detail, false);
    out += "\n";
}

void AppendManualSection(std::string& out, const TUsageSection& section) {
    out += ".SH " + Roff(section.ManualTitle, false) + "\n";
    if (!section.Intro.empty()) out += Roff(section.Intro, false) + "\n";
    for (const TUsageEntry& entry : section.Entries)
        AppendManualEntry(out, entry);
    if (section.Literal.empty()) return;
    // Literal lines go into an indented no-fill block, so roff keeps them line by line instead of
    // joining them.
    out += ".PP\n.RS 4\n.nf\n";
    for (std::string_view line : section.Literal)
        out += Roff(line, true) + "\n";
    out += ".fi\n.RE\n";
}

bool AnyArgumentIs(std::span<const std::string> args, std::span<const std::string_view> forms) {
    for (const std::string& arg : args)
        for (std::string_view form : forms)
            if (arg == form) return true;
    return false;
}

}  // namespace

std::span<const TUsageSection> UsageSections() {
    return kUsageSections;
}

std::string UsageText() {
    std::string out;
    for (const TUsageSection& section : kUsageSections) {
        if (section.ManualOnly) continue;
        if (!out.empty()) out += "\n";
        AppendHelpSection(out, section);
    }
    return out;
}

std::string VersionText() {
    return std::string(kProgramName) + " " PALVEX_VERSION "\n";
}

std::string ManualPage() {
    std::string out(kManualHeader);
    out += ".SH " + std::string(kManualNameTitle) + "\n";
    out += std::string(kProgramName) + " \\- " + Roff(kShortDescription, false) + "\n";
    for (const TUsageSection& section : kUsageSections)
        AppendManualSection(out, section);
    return out;
}

bool AsksForHelp(std::span<const std::string> args) {
    return AnyArgumentIs(args, kHelpForms);
}

bool AsksForVersion(std::span<const std::string> args) {
    return AnyArgumentIs(args, kVersionForms);
}

}  // namespace palvex
