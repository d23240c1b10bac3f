// The decisions of an upload, taken inside HookLock like those of a file
// answer; the streaming itself is UploadStream's.

#include "server/Upload.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "common/ClientAddress.h"
#include "common/Codecs.h"
#include "common/Paths.h"
#include "common/TextConv.h"
#include "server/Multipart.h"
#include "server/RealLocation.h"
#include "server/RequestParser.h"
#include "server/RequestPath.h"
#include "server/UnlockedWork.h"
#include "server/UploadStream.h"

namespace palvex {

// Stays null until the program sets it; StreamUpload checks for null and calls it only while
// holding HookLock.
TFolderChanged FolderChanged = nullptr;

namespace {

// A folder entry whose Groups text contains this sequence lets any client upload without
// credentials, in UploadRefused as in DecideUploadAccess.
constexpr std::string_view kAllGroups = "+*+";
// LoadUploadFolders appends the folder's position in the table, so the first folder's realm is
// "Upload0" and the third's "Upload2".
constexpr std::string_view kUploadRealm = "Upload";

// The one table every upload decision reads; ApplyUploadFolders replaces its contents by a swap
// under HookLock, so readers hold HookLock as well.
TUploadFolders& RunningUploadFolders() {
    static auto* folders = new TUploadFolders;  // never freed: late threads may ask
    return *folders;
}

// Uploads running per client address.
class TUploadCounts {
  public:
    // The check and the increment happen under one lock, so concurrent requests cannot both pass:
    // with kMaxUploadsPerPeer 3, the fourth running upload of a key gets false and the count stays
    // 3.
    bool Take(const TClientAddress& peer) {
        std::lock_guard hold(lock_);
        int& running = counts_[peer.LimitKey()];
        if (running >= kMaxUploadsPerPeer) return false;
        ++running;
        return true;
    }
    // Uses find rather than operator[], so asking about an address never adds an entry for it.
    int Running(const TClientAddress& peer) {
        std::lock_guard hold(lock_);
        const auto found = counts_.find(peer.LimitKey());
        return found == counts_.end() ? 0 : found->second;
    }
    // Must follow exactly one successful Take; erasing at zero keeps the map from growing with
    // every address that ever uploaded.
    void Release(const TClientAddress& peer) {
        std::lock_guard hold(lock_);
        const TClientAddress key = peer.LimitKey();
        if (--counts_[key] <= 0) counts_.erase(key);
    }

  private:
    std::mutex lock_;
    // Keyed like the other per-address limits: an IPv6 client by its /64.
    std::unordered_map<TClientAddress, int, TClientAddressHash> counts_;
};

// Heap-allocated and never freed like the folder table, so a slot destroyed late still finds its
// counts.
TUploadCounts& UploadCounts() {
    static auto* counts = new TUploadCounts;
    return *counts;
}

// One running upload of a client address, given back when the last copy of
// the work that holds it is gone.
class TUploadSlot {
  public:
    // Built only after UploadCounts().Take succeeded; copying is deleted so each Take is matched
    // by one Release, and sharing goes through a shared_ptr.
    explicit TUploadSlot(const TClientAddress& peer) : peer_(peer) {}
    ~TUploadSlot() { UploadCounts().Release(peer_); }
    TUploadSlot(const TUploadSlot&) = delete;
    TUploadSlot& operator=(const TUploadSlot&) = delete;

  private:
    TClientAddress peer_;
};

// The folder in the backslash form the tables compare: "a\b\", "\" for the root.
std::string FolderForm(std::u16string_view rel) {
    // For example u"a\\b" becomes "a\\b\\", while an empty path and u"\\" both become "\\".
    std::string path = WideToUtf8(rel);
    if (path.empty() || path == "\\") return "\\";
    if (!path.ends_with('\\')) path += '\\';
    return path;
}

// The folder's address below the root: "a/b/", "" for the root.
std::string FolderUrlPath(std::string rel) {
    // For example "a\\b\\" becomes "a/b/" before URL-encoding; the root gives "", so the job's
    // FolderUrl is just "/".
    if (rel == "\\") return {};
    std::replace(rel.begin(), rel.end(), '\\', '/');
    return UrlEncodePath(Utf8ToWide(rel));
}

// Refuses (true) when read access to the folder is not granted: 401.
bool ReadRefused(THttpServerThread& conn, const std::string& rel, const std::string& realRel) {
    // Without a protected-folder table nothing is refused. The requested path is checked first;
    // only when it passes and the resolved path differs is that checked too, so a link cannot
    // reach a protected folder. Realm stays set for the 401.
    const TProtectedFolders* folders = ActiveProtectedFolders();
    if (!folders) return false;
    conn.Realm = CheckProtectedFolder(conn, rel, *folders);
    if (conn.Realm.empty() && realRel != rel)
        conn.Realm = CheckProtectedFolder(conn, realRel, *folders);
    if (conn.Realm.empty()) return false;
    conn.Status = rsAuthRequired;
    return true;
}

// Refuses (true) when the client may not upload here: 403 or 401.
bool UploadRefused(THttpServerThread& conn, const std::string& rel) {
    // A folder not in the upload table is 403; "+*+" skips the credentials check; otherwise an
    // empty realm from CheckProtectedFolder means the credentials pass.
    const TProtectedFolders& table = RunningUploadFolders().Table;
    const TProtectedFolder* entry = MatchProtectedFolder(table, rel);
    if (!entry) {
        conn.Status = rsForbidden;
        return true;
    }
    if (entry->Groups.find(kAllGroups) != std::string::npos) return false;
    conn.Realm = CheckProtectedFolder(conn, rel, table);
    if (conn.Realm.empty()) return false;
    conn.Status = rsAuthRequired;
    return true;
}

}  // namespace

void LoadUploadFolders(std::string_view uploadDir, std::string_view authUser,
                       TUploadFolders& target) {
    // The realms are numbered by position, so they depend on the order of folders in the setting.
    LoadProtectedFolders(uploadDir, authUser, target.Table);
    for (size_t i = 0; i < target.Table.Folders.size(); ++i)
        target.Table.Folders[i].Realm = std::string(kUploadRealm) + std::to_string(i);
}

void ApplyUploadFolders(THttpServer& server, std::string_view uploadDir, std::string_view authUser,
                        uint32_t maxUploadMB) {
    // The table is built outside the lock; the swap leaves the old table in fresh, which is
    // destroyed only after the lock is released, so HookLock is held only briefly.
    TUploadFolders fresh;
    LoadUploadFolders(uploadDir, authUser, fresh);
    // Widened to 64 bits before multiplying: 4096 MB is 4294967296 bytes, past the 32-bit range.
    fresh.MaxFileBytes = uint64_t{maxUploadMB} * kBytesPerMB;
    const bool any = !fresh.Table.Folders.empty();
    {
        std::lock_guard lock(HookLock);
        std::swap(RunningUploadFolders(), fresh);
        server.Uploads = any;
    }
}

const TUploadFolders& UploadFolders() {
    return RunningUploadFolders();
}

EUploadAccess DecideUploadAccess(const TProtectedFolders& table, std::string_view rel,
                                 std::string_view credentials) {
    // The same decisions as UploadRefused, but on a given table and credentials and without
    // touching any connection.
    const TProtectedFolder* entry = MatchProtectedFolder(table, rel);
    if (!entry) return EUploadAccess::NotHere;
    if (entry->Groups.find(kAllGroups) != std::string::npos) return EUploadAccess::Allowed;
    return AuthenticateForFolder(table, *entry, credentials).Realm.empty()
               ? EUploadAccess::Allowed
               : EUploadAccess::AskCredentials;
}

int RunningUploads(const TClientAddress& peer) {
    return UploadCounts().Running(peer);
}

bool IsUploadFolder(std::string_view rel) {
    return MatchProtectedFolder(RunningUploadFolders().Table, rel) != nullptr;
}

void UploadRequest(THttpServerThread& conn, const TRequestPath& p) {
    const THttpServer& server = *conn.Server;
    // Starts as 404, so every early return for a missing folder or a path outside the root answers
    // not found.
    conn.Status = rsNotFound;
    const std::u16string full = JoinRootPath(server.Root, p.RelPath == u"\\" ? u"" : p.RelPath);
    if (!FolderExists(full)) return;
    const std::string rel = FolderForm(p.RelPath);
    // Links are followed inside the root only.
    const std::string realRel = RelativeToRoot(RealPathOf(full), RealPathOf(server.Root), true);
    // An empty result means the resolved folder lies outside the root.
    if (realRel.empty()) return;
    // Read access is checked before upload access, so a protected folder asks for its read
    // credentials first; the link target must then also be an upload folder.
    if (ReadRefused(conn, rel, realRel) || UploadRefused(conn, rel)) return;
    if (realRel != rel && UploadRefused(conn, realRel)) return;
    TUploadJob job;
    job.Folder = FsPath(full);
    // The trailing slash lets temporary and final file names be appended directly.
    if (!job.Folder.ends_with('/')) job.Folder += '/';
    job.FolderUrl = "/" + FolderUrlPath(rel);
    job.Root = server.Root;
    job.Rel = rel == "\\" ? std::u16string() : Utf8ToWide(rel);
    job.Boundary = MultipartBoundary(GetHeader(conn, "Content-Type"));
    job.MaxFileBytes = RunningUploadFolders().MaxFileBytes;
    job.BodyLength = AnnouncedBodyLength(conn);
    // A body without a boundary is refused before any disk or count check.
    if (job.Boundary.empty()) {
        conn.Status = rsBadRequest;
        return;
    }
    // With an unknown length (0) only the free-space floor is checked.
    if (!SpaceFor(job.Folder, job.BodyLength)) {
        conn.Status = rsNoSpace;
        return;
    }
    // Taken last, so a request refused for another reason never holds a count.
    if (!UploadCounts().Take(conn.PeerIP)) {
        conn.Status = rsOverload;
        return;
    }
    conn.Status = rsOk;
    // The slot travels in the lambda; the count is released when the last copy of the work is
    // destroyed, whether it ran deferred or here because DeferWork declined.
    auto slot = std::make_shared<const TUploadSlot>(conn.PeerIP);
    auto work = [job = std::move(job), slot](THttpServerThread& c) { StreamUpload(c, job); };
    if (!DeferWork(conn, work)) work(conn);
}

}  // namespace palvex
