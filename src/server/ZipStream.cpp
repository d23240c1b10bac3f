#include "server/ZipStream.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "server/Response.h"

namespace palvex {

namespace {

// Each block of the archive leaves as it is complete, throttled and
// cancellable like the blocks of a large file.
la_ssize_t SendBlockOut(archive*, void* client, const void* buffer, size_t length) {
    auto& conn = *static_cast<THttpServerThread*>(client);
    if (ConnectionStopped(conn)) return -1;
    conn.ResponseBody.assign(static_cast<const char*>(buffer), length);
    if (!SendResponse(conn, false) || conn.Abort) return -1;
    if (conn.OnProgress) ReportProgress(conn, 0);
    return static_cast<la_ssize_t>(length);
}

// Reads into buffer up to its size; the count read, -1 on an error.
ssize_t ReadSome(int fd, std::string& buffer, uint64_t most) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(most, buffer.size()));
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), n);
        if (got >= 0 || errno != EINTR) return got;
    }
}

}  // namespace

TZipStream::TZipStream(THttpServerThread& conn) : conn_(conn), block_(kZipBlockBytes, '\0') {
    archive_ = archive_write_new();
    if (!archive_) return;
    archive_write_set_format_zip(archive_);
    archive_write_set_options(archive_, "zip:compression=store,zip:hdrcharset=UTF-8");
    archive_write_set_bytes_per_block(archive_, static_cast<int>(kZipBlockBytes));
    archive_write_set_bytes_in_last_block(archive_, 1);
    open_ = archive_write_open(archive_, &conn_, nullptr, SendBlockOut, nullptr) == ARCHIVE_OK;
}

TZipStream::~TZipStream() {
    // An archive cut off is not finished: free alone writes nothing more.
    if (archive_) archive_write_free(archive_);
}

bool TZipStream::Good() const {
    return open_ && !conn_.Abort && !ConnectionStopped(conn_);
}

bool TZipStream::WriteHeader(const std::string& name, const struct stat& st, bool folder) {
    archive_entry* entry = archive_entry_new();
    if (!entry) return false;
    archive_entry_set_pathname_utf8(entry, name.c_str());
    archive_entry_set_filetype(entry, folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, folder ? 0755 : 0644);
    archive_entry_set_mtime(entry, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    // No size for files: it goes after the data, as read.
    const int result = archive_write_header(archive_, entry);
    archive_entry_free(entry);
    if (result != ARCHIVE_OK) open_ = false;
    return open_;
}

bool TZipStream::AddFolder(const std::string& name, const struct stat& st) {
    return Good() && WriteHeader(name, st, true) &&
           archive_write_finish_entry(archive_) == ARCHIVE_OK;
}

bool TZipStream::AddFile(const std::string& name, int fd, const struct stat& st) {
    if (!Good()) return false;
    uint64_t remaining = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    // The first block is read before the entry starts: a file that cannot
    // be read at all is left out whole.
    const ssize_t first = remaining > 0 ? ReadSome(fd, block_, remaining) : 0;
    if (first < 0) return true;
    if (!WriteHeader(name, st, false)) return false;
    if (first > 0 && archive_write_data(archive_, block_.data(), static_cast<size_t>(first)) < 0)
        return open_ = false;
    remaining -= static_cast<uint64_t>(first);
    if (first > 0 && !CopyRest(fd, remaining)) return false;
    if (archive_write_finish_entry(archive_) != ARCHIVE_OK) open_ = false;
    return Good();
}

bool TZipStream::CopyRest(int fd, uint64_t remaining) {
    while (remaining > 0) {
        if (!Good()) return false;
        const ssize_t got = ReadSome(fd, block_, remaining);
        // A file that shrank or fails from here on ends where it did.
        if (got <= 0) return true;
        if (archive_write_data(archive_, block_.data(), static_cast<size_t>(got)) < 0)
            return open_ = false;
        remaining -= static_cast<uint64_t>(got);
    }
    return true;
}

bool TZipStream::Finish() {
    if (!Good()) return false;
    const bool closed = archive_write_close(archive_) == ARCHIVE_OK;
    open_ = false;
    return closed && !conn_.Abort;
}

}  // namespace palvex
