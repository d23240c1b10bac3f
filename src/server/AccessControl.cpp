/*
 * Keeps the protected-folder table and the address range lists that the running server reads under
 * HookLock, and applies them to each connection. LoadProtectedFolders parses the folder text
 * before the user text through one TGroupCoder, so both sides name groups by the same short hex
 * codes, and ApplyProtectedFolders swaps the finished table in. For each request, FilterRequest
 * stops blocked peers and other methods. RefuseProtectedPath either redirects to TLS or runs
 * CheckProtectedFolder, which finds the first covering folder, consults the credential throttle
 * and looks up the "name:password" key.
 */
#include "server/AccessControl.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "common/Codecs.h"
#include "common/TextConv.h"
#include "server/AuthThrottle.h"
#include "server/ClientTable.h"
#include "server/RequestParser.h"
#include "server/ServerThread.h"
#include "server/TlsRedirect.h"

namespace palvex {

// Created on first use and never freed: a connection thread may still run
// its hooks after main returns.
TProtectedFolders& ProtectedFolders() {
    static auto* folders = new TProtectedFolders;
    return *folders;
}
std::vector<TIPRange>& BlockRanges() {
    static auto* ranges = new std::vector<TIPRange>;
    return *ranges;
}
std::vector<TIPRange>& PermitRanges() {
    static auto* ranges = new std::vector<TIPRange>;
    return *ranges;
}

namespace {

// Realms are this prefix and the folder's index, so the first folder is "Login0".
constexpr char kRealmPrefix[] = "Login";
constexpr std::string_view kRootFolder = "\\";
constexpr std::string_view kAllGroups = "*";

// Splits text at `sep` and calls visit for every piece (empty ones included).
template <typename Visit>
void ForEachPiece(std::string_view text, char sep, Visit visit) {
    // Example: "a||b" gives "a", "" and "b"; an empty text gives one empty piece.
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(sep, start);
        visit(text.substr(start,
                          end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return;
        start = end + 1;
    }
}

// Comma-separated names where double quotes group a field ("" is a quote).
// Empty names are dropped: an empty group would silently join every list
// that ends in a separator.
std::vector<std::string> SplitGroupNames(std::string_view text) {
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos < text.size()) {
        std::string name;
        // A leading quote reads up to the closing quote, with "" taken as one quote, so "a,b",c
        // gives the names a,b and c.
        if (text[pos] == '"') {
            for (++pos; pos < text.size(); ++pos) {
                if (text[pos] != '"') {
                    name += text[pos];
                } else if (pos + 1 < text.size() && text[pos + 1] == '"') {
                    name += '"';
                    ++pos;
                } else {
                    ++pos;
                    break;
                }
            }
        }
        // Text after a closing quote is added up to the comma, so "x"y gives xy.
        while (pos < text.size() && text[pos] != ',')
            name += text[pos++];
        ++pos;  // the comma
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

// Numbers group names in order of first appearance during one load.
class TGroupCoder {
  public:
    // "+code+code+" for a group list ("a+b", "a, b", "*"); empty when it names
    // no group.
    std::string Encode(std::string_view list) {
        std::string compact;
        for (char c : list) {
            // Spaces and control bytes are dropped everywhere, even inside quotes, and "+" counts
            // as a comma, so "a + b" and "a, b" both give "a,b".
            if (static_cast<unsigned char>(c) <= ' ') continue;
            compact += c == '+' ? ',' : c;
        }
        std::string codes;
        for (const std::string& name : SplitGroupNames(compact)) {
            codes += '+';
            // With a fresh coder "a+b" encodes as "+0+1+", and "*" stays "+*+". Names are compared
            // after AsciiUpper, so "a" and "A" share a code.
            codes += name == kAllGroups ? std::string(kAllGroups) : CodeOf(AsciiUpper(name));
        }
        if (!codes.empty()) codes += '+';
        return codes;
    }

  private:
    std::string CodeOf(const std::string& upperName) {
        // try_emplace keeps a name's first code; a new name gets the count so far, so the eleventh
        // name gets the code "A".
        auto [it, added] = Codes_.try_emplace(upperName, Codes_.size());
        char hex[2 * sizeof(size_t) + 1];
        std::snprintf(hex, sizeof hex, "%zX", it->second);
        return hex;
    }
    std::unordered_map<std::string, size_t> Codes_;
};

// "Fotos/2009" -> "fotos\2009\"; the root ("/") -> "\".
std::string NormaliseFolder(std::string_view folder) {
    std::string out = Utf8Lower(TrimBlanks(folder));
    for (char& c : out)
        if (c == '/') c = '\\';
    // A blank text, or one made only of separators, is the root; LoadFolder turns away the blank
    // case before calling this.
    const size_t first = out.find_first_not_of('\\');
    if (first == std::string::npos) return std::string(kRootFolder);
    out.erase(0, first);
    // The text is not empty here, since it starts with a character other than a backslash.
    while (out.back() == '\\')
        out.pop_back();
    return out + '\\';
}

void LoadFolder(std::string_view piece, TGroupCoder& coder, TProtectedFolders& target) {
    const size_t colon = piece.find(':');
    if (colon == std::string_view::npos) return;
    // An empty folder is a stray separator, not the root (which is "/").
    if (TrimBlanks(piece.substr(0, colon)).empty()) return;
    const std::string folder = NormaliseFolder(piece.substr(0, colon));
    // A folder with no groups gets empty codes, and only a user whose list holds "*" passes it.
    const std::string groups = coder.Encode(piece.substr(colon + 1));
    for (TProtectedFolder& existing : target.Folders) {
        if (existing.Folder == folder) {
            existing.Groups = groups;  // a repeated folder keeps its place and realm
            return;
        }
    }
    // Indexes come from the size before the push; a repeated folder adds nothing, so the realms
    // stay numbered without gaps.
    const std::string realm = kRealmPrefix + std::to_string(target.Folders.size());
    target.Folders.push_back({folder, groups, realm});
}

void LoadUser(std::string_view piece, TGroupCoder& coder, TProtectedFolders& target) {
    const size_t first = piece.find(':');
    if (first == std::string_view::npos) return;
    // A piece of the form name:password with no second colon, or with a blank name, password or
    // group list, is skipped. A password cannot hold a colon, since the second colon ends it.
    const size_t second = piece.find(':', first + 1);
    const std::string_view name = TrimBlanks(piece.substr(0, first));
    const std::string_view password = TrimBlanks(piece.substr(
        first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
    const std::string codes =
        coder.Encode(second == std::string_view::npos ? "" : piece.substr(second + 1));
    if (name.empty() || password.empty() || codes.empty()) return;
    std::string key(name);
    key += ':';
    key += password;
    target.Users.try_emplace(std::move(key), codes);  // the first listing of a user wins
}

// True when pred holds for some code of a "+a+b+" list.
template <typename Pred>
bool AnyCode(std::string_view codes, Pred pred) {
    // Example: "+0+A+" splits into "", "0", "A" and ""; the empty pieces are passed over, and
    // codes compare whole, so "1" never matches "10".
    while (!codes.empty()) {
        const size_t plus = codes.find('+');
        const std::string_view code = codes.substr(0, plus);
        if (!code.empty() && pred(code)) return true;
        if (plus == std::string_view::npos) break;
        codes.remove_prefix(plus + 1);
    }
    return false;
}

bool HasCode(std::string_view codes, std::string_view code) {
    return AnyCode(codes, [&](std::string_view c) { return c == code; });
}

// True when a user with userCodes may enter a folder with folderGroups.
bool GroupsAdmit(std::string_view folderGroups, std::string_view userCodes) {
    // A "*" on either side admits; otherwise one shared code is enough.
    if (HasCode(folderGroups, kAllGroups) || HasCode(userCodes, kAllGroups)) return true;
    return AnyCode(userCodes, [&](std::string_view code) { return HasCode(folderGroups, code); });
}

}  // namespace

void LoadProtectedFolders(std::string_view authDir, std::string_view authUser,
                          TProtectedFolders& target) {
    target.Folders.clear();
    target.Users.clear();
    TGroupCoder coder;  // folders first, so their groups get the low codes
    ForEachPiece(authDir, '|', [&](std::string_view piece) { LoadFolder(piece, coder, target); });
    ForEachPiece(authUser, '|', [&](std::string_view piece) { LoadUser(piece, coder, target); });
}

void ApplyProtectedFolders(std::string_view authDir, std::string_view authUser) {
    TProtectedFolders fresh;
    LoadProtectedFolders(authDir, authUser, fresh);
    {
        std::lock_guard lock(HookLock);
        // Readers under HookLock see either the whole old table or the whole new one.
        std::swap(ProtectedFolders(), fresh);
    }
    // The old table is freed here, outside the lock.
}

const TProtectedFolders* ActiveProtectedFolders() {
    // A table that has users but no folders also counts as none.
    return ProtectedFolders().Folders.empty() ? nullptr : &ProtectedFolders();
}

const TProtectedFolder* MatchProtectedFolder(const TProtectedFolders& folders,
                                             std::string_view path) {
    // Folders are stored lower-cased in every script; a path with letters
    // beyond ASCII is folded the same way before the prefix test.
    std::string folded;
    for (char c : path) {
        // Only non-ASCII paths pay for folding; ASCII case is left to EqualsNoCase.
        if (static_cast<unsigned char>(c) >= 0x80) {
            folded = Utf8Lower(path);
            path = folded;
            break;
        }
    }
    for (const TProtectedFolder& entry : folders.Folders) {
        // Protecting the root protects everything below it, not just its listing.
        if (entry.Folder == kRootFolder) return &entry;
        // Stored folders end in a backslash, so "fotos\" covers "fotos\a.jpg" and "fotos\" itself
        // but not "fotosalbum\".
        if (path.size() >= entry.Folder.size() &&
            EqualsNoCase(path.substr(0, entry.Folder.size()), entry.Folder))
            return &entry;
    }
    return nullptr;
}

TAccessDecision AuthenticateForFolder(const TProtectedFolders& folders,
                                      const TProtectedFolder& folder,
                                      std::string_view credentials) {
    // The decision starts as a refusal, and the realm is cleared only when the groups admit the
    // user.
    TAccessDecision decision{folder.Realm, {}};
    if (credentials.empty()) return decision;
    // The whole "name:password" text is the key, so a wrong password finds nothing and leaves
    // UserName empty.
    const auto user = folders.Users.find(std::string(credentials));
    if (user == folders.Users.end()) return decision;
    decision.UserName = credentials.substr(0, credentials.find(':'));
    if (GroupsAdmit(folder.Groups, user->second)) decision.Realm.clear();
    return decision;
}

TAccessDecision DecideFolderAccess(const TProtectedFolders& folders, std::string_view path,
                                   std::string_view credentials) {
    const TProtectedFolder* folder = MatchProtectedFolder(folders, path);
    if (!folder) return {};
    return AuthenticateForFolder(folders, *folder, credentials);
}

std::string CheckProtectedFolder(THttpServerThread& conn, std::string_view path,
                                 const TProtectedFolders& folders) {
    const TProtectedFolder* folder = MatchProtectedFolder(folders, path);
    if (!folder) return {};
    const std::string credentials = GetCredentials(conn);
    // While MayCheckCredentials says no, the table is not consulted: the attempt is recorded as
    // failed and the realm returned, which asks again.
    if (!credentials.empty() && !MayCheckCredentials(conn, credentials)) {
        RecordCredentials(conn, credentials, false);
        return folder->Realm;
    }
    TAccessDecision decision = AuthenticateForFolder(folders, *folder, credentials);
    // Recorded as right when name and password matched, whatever the groups decided.
    if (!credentials.empty()) RecordCredentials(conn, credentials, !decision.UserName.empty());
    if (!decision.UserName.empty()) {
        // The name is kept for the connection and its client even when the groups refuse and a 401
        // follows.
        conn.UserName = std::move(decision.UserName);
        RememberClientUser(conn);
    }
    return std::move(decision.Realm);
}

bool RefuseProtectedPath(THttpServerThread& conn, std::string_view path,
                         const TProtectedFolders& folders) {
    // Checked before CheckProtectedFolder, so credentials sent on the plain port are neither
    // looked up nor recorded.
    if (MustRedirectToTls(conn) && MatchProtectedFolder(folders, path)) {
        RedirectToTls(conn);
        return true;
    }
    conn.Realm = CheckProtectedFolder(conn, path, folders);
    if (conn.Realm.empty()) return false;
    conn.Status = rsAuthRequired;
    return true;
}

bool IPInRanges(const TClientAddress& address, const std::vector<TIPRange>& ranges) {
    // Ranges of the other family and rem rules are passed over; IPv4 compares AddressOrder values,
    // and IPv6 uses AddressBefore with both ends included.
    if (!address.IsV6()) {
        const uint32_t at = AddressOrder(address.V4());
        for (const TIPRange& range : ranges) {
            if (range.Kind != kRangeRem && !range.FromAddr.IsV6() &&
                AddressOrder(range.FromAddr.V4()) <= at && at <= AddressOrder(range.ToAddr.V4()))
                return true;
        }
        return false;
    }
    for (const TIPRange& range : ranges) {
        if (range.Kind != kRangeRem && range.FromAddr.IsV6() &&
            !AddressBefore(address, range.FromAddr) && !AddressBefore(range.ToAddr, address))
            return true;
    }
    return false;
}

void FilterRequest(THttpServerThread& conn) {
    if (!BlockRanges().empty() && !IPInRanges(conn.PeerIP, PermitRanges()) &&
        IPInRanges(conn.PeerIP, BlockRanges())) {
        conn.Status = rsForbidden;
        conn.ReadState = kReadStop;
        return;
    }
    // Checked only for peers that passed the address filter, so a blocked peer keeps rsForbidden.
    if (conn.Method != kMethodGet && conn.Method != kMethodHead && conn.Method != kMethodPost) {
        conn.Status = rsBadRequest;
        conn.ReadState = kReadStop;
    }
}

}  // namespace palvex
