// The folder archive: the decisions are taken inside HookLock like those of
// a listing, the walk and the sending run afterwards without it.

#include "webapps/FolderZip.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "common/Codecs.h"
#include "common/Paths.h"
#include "common/TextConv.h"
#include "common/WStringList.h"
#include "server/AccessControl.h"
#include "server/AuthThrottle.h"
#include "server/RealLocation.h"
#include "server/RequestParser.h"
#include "server/RequestPath.h"
#include "server/StaticFiles.h"
#include "server/TlsRedirect.h"
#include "server/UnlockedWork.h"
#include "server/ZipStream.h"
#include "webapps/KnownDirs.h"

namespace palvex {

namespace {

constexpr std::string_view kZipType = "application/zip";

// What the walk needs, taken inside HookLock: it touches nothing shared.
struct TZipJob {
    std::string Root;      // file-system bytes, ending in "/"
    std::string RootReal;  // the root with its links resolved
    std::string Folder;    // the archived folder below the root: "a/b/", "" for the root
    std::string Top;       // name of the archive's top folder
    std::shared_ptr<const TProtectedFolders> Protected;  // null: nothing protected
    std::string Credentials;                             // only credentials that name a user
};

// A request path in the backslash form the protected-folder table compares.
std::string RequestForm(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path.empty() ? std::string("\\") : path;
}

struct TEntryName {
    std::u16string Text;  // as listings compare it
    std::string Bytes;    // as the file system has it
};

bool ListedBefore(const TEntryName& a, const TEntryName& b) {
    return CollateCompare(a.Text, b.Text, true) < 0;
}

// Closes the enumeration and files on every way out.
struct TDirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
struct TFdCloser {
    int Fd;
    ~TFdCloser() {
        if (Fd >= 0) close(Fd);
    }
};

class TFolderWalk {
  public:
    TFolderWalk(const TZipJob& job, TZipStream& zip) : job_(job), zip_(zip) {}

    // Adds the folder rel ("a/b/") as name ("Top/b/") with what lies below.
    void Walk(const std::string& rel, const std::string& name, const struct stat& st) {
        if (!visited_.emplace(st.st_dev, st.st_ino).second) return;
        if (!zip_.AddFolder(name, st)) return;
        std::vector<TEntryName> folders;
        std::vector<TEntryName> files;
        if (!ReadFolder(rel, folders, files)) return;
        for (const TEntryName& file : files)
            if (!AddFile(rel + file.Bytes, name + file.Bytes)) return;
        for (const TEntryName& folder : folders) {
            if (!zip_.Good()) return;
            WalkInto(rel + folder.Bytes + "/", name + folder.Bytes + "/");
        }
    }

  private:
    // The listable names of a folder, sorted as the listing sorts them.
    bool ReadFolder(const std::string& rel, std::vector<TEntryName>& folders,
                    std::vector<TEntryName>& files) const {
        const std::unique_ptr<DIR, TDirCloser> dir(opendir((job_.Root + rel).c_str()));
        if (!dir) return false;
        while (const dirent* entry = readdir(dir.get())) {
            const std::string bytes = entry->d_name;
            // A name that is no UTF-8 cannot be asked for by any link.
            if (bytes == ".." || !IsValidUtf8(bytes)) continue;
            std::u16string text = Utf8ToWide(bytes);
            if (IsUnlistedName(text, true) || IsForbiddenName(text)) continue;
            struct stat st {};
            if (fstatat(dirfd(dir.get()), entry->d_name, &st, 0) != 0) continue;
            if (S_ISDIR(st.st_mode))
                folders.push_back({std::move(text), bytes});
            else if (S_ISREG(st.st_mode) && st.st_size > 0)
                files.push_back({std::move(text), bytes});
        }
        std::sort(folders.begin(), folders.end(), ListedBefore);
        std::sort(files.begin(), files.end(), ListedBefore);
        return true;
    }

    // True when the credentials open the folder or file at path (backslash form).
    bool Granted(const std::string& path) const {
        if (!job_.Protected) return true;
        return DecideFolderAccess(*job_.Protected, path, job_.Credentials).Realm.empty();
    }

    // True when a resolved path lies below the root where the client may read.
    bool ReadableAt(const std::string& realPath, bool folder) const {
        if (realPath.empty()) return false;
        const std::string relative = RelativeToRoot(realPath, job_.RootReal, folder);
        return !relative.empty() && Granted(relative);
    }

    void WalkInto(const std::string& rel, const std::string& name) {
        if (rel.size() > kMaxRelPathChars || !Granted(RequestForm(rel))) return;
        const std::string full = job_.Root + rel;
        struct stat st {};
        if (stat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
        if (!ReadableAt(RealPathOf(Utf8ToWide(full)), true)) return;
        Walk(rel, name, st);
    }

    // False only when the archive cannot go on.
    bool AddFile(const std::string& rel, const std::string& name) {
        const TFdCloser file{open((job_.Root + rel).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
        struct stat st {};
        // Gone since the folder was read, or no longer a file: left out.
        if (file.Fd < 0 || fstat(file.Fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
            return zip_.Good();
        if (!ReadableAt(RealPathOfOpenFile(file.Fd), false)) return zip_.Good();
        return zip_.AddFile(name, file.Fd, st);
    }

    const TZipJob& job_;
    TZipStream& zip_;
    std::set<std::pair<dev_t, ino_t>> visited_;
};

void StreamFolder(THttpServerThread& conn, const TZipJob& job) {
    TZipStream zip(conn);
    if (!zip.Good()) {
        conn.Status = rsOverload;
        return;
    }
    struct stat st {};
    if (stat((job.Root + job.Folder).c_str(), &st) == 0) {
        TFolderWalk walk(job, zip);
        walk.Walk(job.Folder, job.Top + "/", st);
    }
    zip.Finish();
}

// Credentials count only when they name a user, and only as often as the
// password-guess throttle lets them be compared: whether a protected
// subfolder is in the archive must not answer guesses faster than a 401.
std::string CheckedCredentials(THttpServerThread& conn, const TProtectedFolders& folders) {
    // A password sent in clear while HTTPS runs opens nothing.
    if (MustRedirectToTls(conn)) return {};
    const std::string credentials = GetCredentials(conn);
    if (credentials.empty()) return {};
    const bool compared = MayCheckCredentials(conn, credentials);
    const bool known = compared && folders.Users.contains(credentials);
    RecordCredentials(conn, credentials, known);
    return known ? credentials : std::string();
}

// The 401 of a protected folder, at its request path or its real location.
bool Refused(THttpServerThread& conn, const TProtectedFolders& folders,
             const std::string& requestPath, const std::string& realRelative) {
    if (RefuseProtectedPath(conn, requestPath, folders)) return true;
    return realRelative != requestPath && RefuseProtectedPath(conn, realRelative, folders);
}

// A folder path with a hidden element is not listed anywhere.
bool HasHiddenElement(std::u16string_view folderRel) {
    size_t start = 0;
    while (start < folderRel.size()) {
        size_t end = folderRel.find(u'\\', start);
        if (end == std::u16string_view::npos) end = folderRel.size();
        if (IsUnlistedName(folderRel.substr(start, end - start), false)) return true;
        start = end + 1;
    }
    return false;
}

std::string Disposition(const std::u16string& fileName) {
    std::string plain;
    for (char16_t c : fileName)
        plain += c >= 32 && c < 127 && c != u'"' && c != u'\\' ? static_cast<char>(c) : '_';
    return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + UrlEncodePath(fileName);
}

void StartArchive(THttpServerThread& conn, TZipJob job, const std::u16string& fileName) {
    conn.Status = rsOk;
    conn.ContentType = kZipType;
    conn.Disposition = Disposition(fileName);
    if (conn.Method == kMethodHead) return;
    if (!AdmitLargeTransfer(conn)) {
        conn.Status = rsOverload;
        conn.ContentType.clear();
        conn.Disposition.clear();
        return;
    }
    conn.Streamed = true;
    auto stream = [job = std::move(job)](THttpServerThread& c) { StreamFolder(c, job); };
    if (!DeferWork(conn, stream)) stream(conn);
}

}  // namespace

bool IsFolderZipPath(std::u16string_view path) {
    if (!path.ends_with(kZipElement)) return false;
    const size_t at = path.size() - kZipElement.size();
    return at == 0 || path[at - 1] == u'\\';
}

std::u16string FolderZipName(std::u16string_view folderRel, std::u16string_view rootName) {
    while (folderRel.ends_with(u'\\'))
        folderRel.remove_suffix(1);
    const size_t slash = folderRel.find_last_of(u'\\');
    std::u16string_view name =
        slash == std::u16string_view::npos ? folderRel : folderRel.substr(slash + 1);
    if (name.empty()) name = rootName.empty() ? std::u16string_view(u"Ordner") : rootName;
    return std::u16string(name) + u".zip";
}

void FolderZipRequest(THttpServerThread& conn, const std::u16string& path) {
    const THttpServer& server = *conn.Server;
    const std::u16string folderRel = path.substr(0, path.size() - kZipElement.size());
    conn.Status = rsNotFound;
    if (!server.ZipDownload || !IsFolderZipPath(path) || HasHiddenElement(folderRel)) return;
    if (!server.ListingEnabled) {
        conn.Status = rsForbidden;
        return;
    }
    TZipJob job;
    job.Root = FsPath(server.Root);
    job.Folder = WideToUtf8(folderRel);
    std::replace(job.Folder.begin(), job.Folder.end(), '\\', '/');
    const std::u16string full = JoinRootPath(server.Root, folderRel);
    if (!FolderExists(full)) return;
    job.RootReal = RealPathOf(server.Root);
    // Links are followed inside the root only.
    const std::string realRelative = RelativeToRoot(RealPathOf(full), job.RootReal, true);
    if (realRelative.empty()) return;
    if (const TProtectedFolders* folders = ActiveProtectedFolders()) {
        if (Refused(conn, *folders, RequestForm(job.Folder), realRelative)) return;
        job.Credentials = CheckedCredentials(conn, *folders);
        job.Protected = std::make_shared<const TProtectedFolders>(*folders);
    }
    std::u16string root = server.Root;
    while (root.ends_with(u'/'))
        root.pop_back();
    const std::u16string fileName = FolderZipName(folderRel, FileNamePart(root));
    job.Top = WideToUtf8(fileName.substr(0, fileName.size() - 4));
    StartArchive(conn, std::move(job), fileName);
}

}  // namespace palvex
