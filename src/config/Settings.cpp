/*
 * Holds the server settings record and moves it between Key=Value text, the command line and the
 * configuration file. Every key goes through one table, kKeyRules. FindFirstValues picks the first
 * value of each key from any list of lines, ApplySettingsList stores it through a field pointer or
 * a handler, and SettingsToText writes the record back with paths made relative to the program's
 * folders. InitSettings fixes the start-up order of command line, file and command line again,
 * while LoadSettingsFile and SaveSettingsFile keep IniPath, IniError and SavedText in step. The
 * overloads without parameters run the same steps on GlobalSettings.
 */
#include "config/Settings.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "common/TextConv.h"
#include "config/CommandLine.h"
#include "config/PathOps.h"
#include "config/TextFile.h"

namespace palvex {

namespace {

using TApplyValue = void (*)(TServerSettings&, std::string_view value, const TProgramPaths&);

// A recognised key: either a text field taken as it is, or its own handler.
struct TKeyRule {
    std::string_view Name;
    // Every table entry sets exactly one of Text and Apply; ApplySettingsList calls Apply whenever
    // Text is null.
    std::string TServerSettings::*Text;
    TApplyValue Apply;
};

void ApplyCfg(TServerSettings& s, std::string_view value, const TProgramPaths& paths) {
    // Only the first cfg ever sets IniPath. LoadSettingsFile sets it before applying the file's
    // lines, so a cfg line inside the file and the second command-line pass change nothing.
    if (s.IniPath.empty()) s.IniPath = MakeAbsolutePath(value, paths.ConfigFolder);
}

void ApplyPort(TServerSettings& s, std::string_view value, const TProgramPaths&) {
    long long port;
    if (ParseInt(value, port) && port >= std::numeric_limits<int32_t>::min() &&
        port <= std::numeric_limits<int32_t>::max())
        s.Port = static_cast<int32_t>(port);
    // PortGiven is set even when the value is no number or lies outside int32, which leaves Port
    // unchanged, so "Port=abc" still makes a save write a Port line. The range of 1 to 65535 is
    // checked only in InitSettings.
    s.PortGiven = true;
}

void ApplyRoot(TServerSettings& s, std::string_view value, const TProgramPaths& paths) {
    s.Root = AnsiToWide(MakeAbsoluteFolder(value, paths.DataFolder));
}

void ApplyListing(TServerSettings& s, std::string_view value, const TProgramPaths&) {
    // Only the exact text "1" switches it on; values such as "yes" or "true" switch it off, and
    // ZipDownload works the same way.
    s.Listing = value == "1";
}

void ApplyZipDownload(TServerSettings& s, std::string_view value, const TProgramPaths&) {
    s.ZipDownload = value == "1";
}

// A number that is no port switches HTTPS off at the start, with a message.
void ApplyHttpsPort(TServerSettings& s, std::string_view value, const TProgramPaths&) {
    long long port;
    // Only the int32 range is checked here, so "HttpsPort=-5" is stored as -5; a value outside
    // int32 leaves HttpsPort unchanged.
    if (ParseInt(value, port) && port >= std::numeric_limits<int32_t>::min() &&
        port <= std::numeric_limits<int32_t>::max())
        s.HttpsPort = static_cast<int32_t>(port);
}

// Accepts the packed address as unsigned or as signed 32-bit decimal.
void ApplyIP(TServerSettings& s, std::string_view value, const TProgramPaths&) {
    long long ip;
    // Negative values wrap in the conversion: -1 becomes 0xFFFFFFFF, the same as 4294967295.
    if (ParseInt(value, ip) && ip >= std::numeric_limits<int32_t>::min() &&
        ip <= std::numeric_limits<uint32_t>::max())
        s.IP = static_cast<uint32_t>(ip);
}

// Looked up in this order, so that cfg is settled first.
constexpr std::array<TKeyRule, 26> kKeyRules{{
    {"cfg", nullptr, ApplyCfg},
    {"Port", nullptr, ApplyPort},
    {"Root", nullptr, ApplyRoot},
    {"Server", &TServerSettings::Server, nullptr},
    {"Listing", nullptr, ApplyListing},
    {"MIME", &TServerSettings::MIME, nullptr},
    {"IP", nullptr, ApplyIP},
    {"GUI", &TServerSettings::GUI, nullptr},
    {"Startup", &TServerSettings::Startup, nullptr},
    {"AuthDir", &TServerSettings::AuthDir, nullptr},
    {"AuthUser", &TServerSettings::AuthUser, nullptr},
    {"Index", &TServerSettings::Index, nullptr},
    {"IndexTemplate", &TServerSettings::IndexTemplate, nullptr},
    {"ListingTitle", &TServerSettings::ListingTitle, nullptr},
    {"ListingInfo", &TServerSettings::ListingInfo, nullptr},
    {"ListingBg", &TServerSettings::ListingBg, nullptr},
    {"LinkTitle", &TServerSettings::LinkTitle, nullptr},
    {"LinkDescr", &TServerSettings::LinkDescr, nullptr},
    {"Limit", &TServerSettings::Limit, nullptr},
    {"IPFilter", &TServerSettings::IPFilter, nullptr},
    {"EchoURL", &TServerSettings::EchoURL, nullptr},
    {"ZipDownload", nullptr, ApplyZipDownload},
    {"Bind", &TServerSettings::Bind, nullptr},
    {"HttpsPort", nullptr, ApplyHttpsPort},
    {"CertFile", &TServerSettings::CertFile, nullptr},
    {"KeyFile", &TServerSettings::KeyFile, nullptr},
}};

using TFirstValues = std::array<std::optional<std::string_view>, kKeyRules.size()>;

// The trimmed value of the first line of every recognised key. The key is the
// text before the first "=", untrimmed, in any case.
TFirstValues FindFirstValues(std::span<const std::string> lines) {
    // The views point into lines, so the result must not outlive them.
    TFirstValues values;
    for (const std::string& line : lines) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // The key is not trimmed, so " Port=80" matches no rule.
        const std::string_view key = std::string_view(line).substr(0, eq);
        for (size_t k = 0; k < kKeyRules.size(); ++k) {
            // A key that already has a value is skipped, so "Port=8080" before "port=9090" keeps
            // 8080. An empty value also counts as first: "Port=" followed by "Port=81" leaves Port
            // untouched, because ApplySettingsList ignores the empty one.
            if (values[k] || !EqualsNoCase(key, kKeyRules[k].Name)) continue;
            values[k] = TrimBlanks(std::string_view(line).substr(eq + 1));
            break;
        }
    }
    return values;
}

// A value as one line: a line break inside would start a line of its own in
// the file and could set any other key on the next load.
std::string OneLine(std::string_view value) {
    std::string out(value);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

// The reason the configuration file at path could not be read, from the
// errno that ReadWholeFile left; empty for a file that is not there, or that
// cannot be told to be there (a folder on the way may not be searched).
std::string ReadFailure(const std::string& path, int error) {
    if (error == ENOENT || error == ENOTDIR) return {};
    struct stat info {};
    // Permission denied together with a failing stat means the file may not be there at all, so it
    // is treated like a missing file; a file that stat can see falls through to the system
    // message.
    if (error == EACCES && stat(path.c_str(), &info) != 0) return {};
    if (error == EFBIG)
        return "larger than " + std::to_string(kMaxSettingsFileBytes >> 20) + " MiB";
    // An errno of 0 after a failed read is reported as not a regular file.
    if (error == 0) return "not a regular file";
    return std::strerror(error);
}

void AddLine(std::string& text, std::string_view key, std::string_view value) {
    // Empty values are left out; ApplySettingsList would ignore them on load anyway.
    if (value.empty()) return;
    text += key;
    text += '=';
    text += OneLine(value);
    text += "\r\n";
}

}  // namespace

TServerSettings& GlobalSettings() {
    // A function-local static, created on first use and shared by every overload without
    // parameters.
    static TServerSettings settings;
    return settings;
}

std::vector<std::string_view> SettingsKeyNames() {
    std::vector<std::string_view> names;
    for (const TKeyRule& rule : kKeyRules)
        names.push_back(rule.Name);
    return names;
}

bool IsSettingsKey(std::string_view key) {
    for (const TKeyRule& rule : kKeyRules)
        if (EqualsNoCase(key, rule.Name)) return true;
    return false;
}

void ApplySettingsList(TServerSettings& settings, std::span<const std::string> lines,
                       const TProgramPaths& paths) {
    const TFirstValues values = FindFirstValues(lines);
    // Rules run in table order, not in the order of the lines, so cfg is applied before the rest.
    for (size_t k = 0; k < kKeyRules.size(); ++k) {
        if (!values[k] || values[k]->empty()) continue;
        const TKeyRule& rule = kKeyRules[k];
        if (rule.Text)
            settings.*rule.Text = *values[k];
        else
            rule.Apply(settings, *values[k], paths);
    }
}

void ApplyCommandLine(TServerSettings& settings, std::span<const std::string> args,
                      const TProgramPaths& paths) {
    ApplySettingsList(settings, args, paths);
}

bool LoadSettingsFile(TServerSettings& settings, std::string_view path, const TProgramPaths& paths,
                      std::string* why) {
    const std::string fullPath = MakeAbsolutePath(path, paths.ConfigFolder);
    std::string bytes;
    if (!ReadWholeFile(fullPath, kMaxSettingsFileBytes, bytes)) {
        // errno is read right after the failed read, before any other call can change it.
        if (why) *why = ReadFailure(fullPath, errno);
        return false;
    }
    // IniPath is set before the lines are applied, which makes ApplyCfg ignore a cfg line inside
    // the file.
    settings.IniPath = fullPath;
    ApplySettingsList(settings, SplitLines(bytes), paths);
    // SavedText becomes the text of the record just loaded, not the file's own bytes.
    settings.SavedText = SettingsToText(settings, paths);
    return true;
}

bool SaveSettingsFile(TServerSettings& settings, std::string_view path,
                      const TProgramPaths& paths) {
    // An explicit path wins, then the file in use, then the default.
    const std::string target = !path.empty() ? MakeAbsolutePath(path, paths.ConfigFolder)
                               : !settings.IniPath.empty() ? settings.IniPath
                                                           : paths.DefaultIniPath;
    // Refuses to overwrite the configuration file that exists but could not be read; saving to
    // another target is allowed and clears IniError on success.
    if (!settings.IniError.empty() && target == settings.IniPath) return false;
    const std::string text = SettingsToText(settings, paths);
    // Passwords are stored in clear: only the owner may read them.
    const bool ownerOnly = !settings.AuthUser.empty();
    // Missing parent folders are created first; on any failure IniPath, IniError and SavedText
    // stay as they were.
    if (!ForceFolders(target) || !WriteFileReplacing(target, text, ownerOnly)) return false;
    settings.IniPath = target;
    settings.IniError.clear();
    settings.SavedText = text;
    return true;
}

std::string SettingsToText(const TServerSettings& s, const TProgramPaths& paths) {
    std::string text;
    // An explicitly given port is written even when it equals the default of 80.
    if (s.PortGiven || s.Port != kDefaultPort) AddLine(text, "Port", std::to_string(s.Port));
    if (s.Server != kDefaultServerName) AddLine(text, "Server", s.Server);
    const std::string root = WideToAnsi(s.Root);
    // Root is written relative to DataFolder when it lies below it, the reverse of what ApplyRoot
    // does.
    AddLine(text, "Root", MakeRelativePath(root, paths.DataFolder));
    AddLine(text, "MIME", s.MIME);
    AddLine(text, "GUI", s.GUI);
    AddLine(text, "Startup", s.Startup);
    AddLine(text, "AuthDir", s.AuthDir);
    AddLine(text, "AuthUser", s.AuthUser);
    // Index is compared and written in lower case, so "INDEX.HTML" is not written at all.
    const std::string index = AsciiLower(s.Index);
    if (index != kDefaultIndexName) AddLine(text, "Index", index);
    // IndexTemplate, made absolute against Root by InitSettings, is written back relative to Root.
    AddLine(text, "IndexTemplate", MakeRelativePath(s.IndexTemplate, root));
    // Listing is always written, because "0" is not an empty value.
    AddLine(text, "Listing", s.Listing ? "1" : "0");
    // An empty title is written as the default, so the file always carries one.
    AddLine(text, "ListingTitle", s.ListingTitle.empty() ? kDefaultListingTitle : s.ListingTitle);
    AddLine(text, "ListingInfo", s.ListingInfo);
    AddLine(text, "ListingBg", PathToUrl(s.ListingBg));
    AddLine(text, "LinkTitle", s.LinkTitle);
    AddLine(text, "LinkDescr", s.LinkDescr);
    AddLine(text, "Limit", s.Limit);
    AddLine(text, "IPFilter", s.IPFilter);
    if (s.EchoURL != kDefaultEchoURL) AddLine(text, "EchoURL", s.EchoURL);
    // Written only when on: a file saved with it off stays as before.
    if (s.ZipDownload) AddLine(text, "ZipDownload", "1");
    if (!s.Bind.empty()) AddLine(text, "Bind", s.Bind);
    if (s.HttpsPort != 0) AddLine(text, "HttpsPort", std::to_string(s.HttpsPort));
    AddLine(text, "CertFile", s.CertFile);
    AddLine(text, "KeyFile", s.KeyFile);
    return text;
}

bool InitSettings(TServerSettings& settings, std::span<const std::string> args,
                  const TProgramPaths& paths) {
    // The first pass finds cfg; every other value it sets is overwritten by the file and then set
    // again by the second pass.
    ApplyCommandLine(settings, args, paths);
    // Without cfg the default ini path is used.
    if (settings.IniPath.empty()) settings.IniPath = paths.DefaultIniPath;
    // Command-line values win over the file.
    if (LoadSettingsFile(settings, settings.IniPath, paths, &settings.IniError))
        ApplyCommandLine(settings, args, paths);
    // Checked after both passes, so a bad port from either the file or the command line stops
    // start-up, with Root still unset.
    if (settings.Port < 1 || settings.Port > kMaxPort) return false;
    if (settings.Root.empty())
        settings.Root = AnsiToWide(paths.DataFolder + std::string(kDefaultRootName));
    // A root that cannot be created is reported by the main window later.
    if (!FolderExists(settings.Root)) ForceFolders(settings.Root);
    // A relative template is resolved against Root, which has just been settled.
    if (!settings.IndexTemplate.empty())
        settings.IndexTemplate =
            MakeAbsolutePath(settings.IndexTemplate, WideToAnsi(settings.Root));
    // Rebuilt because the command line and the defaults may differ from what the file held.
    settings.SavedText = SettingsToText(settings, paths);
    return true;
}

void ApplySettingsList(std::span<const std::string> lines) {
    ApplySettingsList(GlobalSettings(), lines, ProgramPaths());
}

void ApplyCommandLine() {
    ApplyCommandLine(GlobalSettings(), CommandLineArgs(), ProgramPaths());
}

bool LoadSettingsFile(std::string_view path, std::string* why) {
    return LoadSettingsFile(GlobalSettings(), path, ProgramPaths(), why);
}

bool SaveSettingsFile(std::string_view path) {
    return SaveSettingsFile(GlobalSettings(), path, ProgramPaths());
}

std::string SettingsToText() {
    return SettingsToText(GlobalSettings(), ProgramPaths());
}

bool InitSettings() {
    return InitSettings(GlobalSettings(), CommandLineArgs(), ProgramPaths());
}

}  // namespace palvex
