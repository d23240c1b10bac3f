/*
 * Receives a multipart upload from the socket and stores its files in the target folder while the
 * bytes arrive. StreamUpload starts the log line, then ReceiveBody feeds socket pieces to a
 * TMultipartParser, which drives TUploadWriter part by part; each file goes into a mkostemp
 * temporary file in that folder. Only when the body completes does Commit rename the files to
 * safe, unused names; the writer's destructor removes every temporary file still left.
 * TUploadProgress turns the bytes received into the log line's percentage at most once per second,
 * and SpaceFor reads a free-space floor shared through atomics.
 */
#include "server/UploadStream.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>

#include "common/FileIo.h"
#include "common/SystemTime.h"
#include "common/TextConv.h"
#include "server/ConnectionThreads.h"
#include "server/Multipart.h"
#include "server/RequestParser.h"
#include "server/RequestReader.h"
#include "server/StopSignal.h"
#include "server/Transport.h"
#include "server/Upload.h"
#include "server/UploadName.h"

namespace palvex {

namespace {

using TClock = std::chrono::steady_clock;

// How often the disk's free space is looked at while a file is written.
constexpr uint64_t kSpaceCheckBytes = 16 * 1024 * 1024;
// The log line's progress moves at most this often; the wait for bytes
// wakes as often, so that Abort from the log screen is seen.
constexpr auto kProgressInterval = std::chrono::seconds(1);
constexpr int kWaitSliceMs = 1000;
// Numbered names tried before the upload is given up.
constexpr unsigned kMaxNumberedNames = 9999;
// Progress is capped here so the line never shows 100 while the answer is pending; with an unknown
// length it shows 99 from the first tick.
constexpr uint16_t kProgressBeforeEnd = 99;

// Atomics, because SetFreeSpaceFloor may change the floor while connection threads read it.
std::atomic<uint64_t> g_minFreeBytes{kMinFreeBytes};
std::atomic<unsigned> g_minFreePercent{kMinFreePercent};

// A full disk or quota gives 507, missing permission or a read-only file system 403, any other
// errno 503.
uint8_t StatusOfWriteError(int error) {
    if (error == ENOSPC || error == EDQUOT) return rsNoSpace;
    if (error == EACCES || error == EPERM || error == EROFS) return rsForbidden;
    return rsOverload;
}

// Escapes the characters that matter in element text and in double-quoted attributes; the single
// quote passes unchanged.
std::string EscapeText(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Renames without ever replacing a file; false with errno EEXIST when the
// name is taken. A file system without the no-replace rename gets a link.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE fails with EEXIST when the target exists; EINVAL or ENOSYS mean the file
    // system lacks it, and link then fails with EEXIST the same way before the temporary name is
    // removed.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

// The files of one body: written to temporary files as they come, renamed
// when the body ended well, removed otherwise.
class TUploadWriter final : public TMultipartSink {
  public:
    // The job is held by reference and must outlive the writer, as StreamUpload's parameter does.
    explicit TUploadWriter(const TUploadJob& job) : job_(job) {}
    ~TUploadWriter() override { Discard(); }
    TUploadWriter(const TUploadWriter&) = delete;
    TUploadWriter& operator=(const TUploadWriter&) = delete;

    // The counters reset per file, so MaxFileBytes limits each file, not the whole body.
    bool BeginPart(const TPartHead& head) override {
        if (!head.IsFile) return true;  // a plain form field is skipped
        head_ = head;
        written_ = sinceCheck_ = 0;
        tempPath_ = job_.Folder + std::string(kUploadTempPrefix) + "XXXXXX";
        // mkostemp fills in the XXXXXX in place, so tempPath_ then holds the file's real name.
        fd_ = mkostemp(tempPath_.data(), O_CLOEXEC);
        if (fd_ < 0) {
            tempPath_.clear();
            return Fail(StatusOfWriteError(errno));
        }
        return true;
    }

    bool PartData(std::string_view bytes) override {
        if (fd_ < 0) return true;
        // Checked before writing, so an oversized file never gets the extra bytes: at a 10 MB
        // limit with 9.9 MB written, a 256 KB piece fails.
        if (written_ + bytes.size() > job_.MaxFileBytes) return Fail(rsTooLarge);
        if (!WriteAll(fd_, bytes)) return Fail(StatusOfWriteError(errno));
        written_ += bytes.size();
        sinceCheck_ += bytes.size();
        // Free space is checked once per 16 MB written rather than per piece, which keeps statvfs
        // calls rare.
        if (sinceCheck_ >= kSpaceCheckBytes) {
            sinceCheck_ = 0;
            if (!SpaceFor(job_.Folder, 0)) return Fail(rsNoSpace);
        }
        return true;
    }

    bool EndPart() override {
        if (fd_ < 0) return true;
        const int fd = fd_;
        // fd_ is cleared before close, so Discard never closes it a second time; tempPath_ stays
        // set on failure and Discard removes the file.
        fd_ = -1;
        if (close(fd) != 0) return Fail(StatusOfWriteError(errno));
        // An empty file field: the form was sent without a file chosen.
        if (head_.FileName.empty() && written_ == 0) {
            unlink(tempPath_.c_str());
        } else {
            stored_.push_back({tempPath_, head_.FileName});
        }
        tempPath_.clear();
        return true;
    }

    // Gives every stored file its final name; false (status in Failure)
    // when one could not be named.
    bool Commit(std::vector<std::string>& names) {
        // Each file leaves stored_ once renamed, so after a failure only the unrenamed ones remain
        // for Discard; names keeps those already stored.
        while (!stored_.empty()) {
            std::string name = FinalName(stored_.front());
            if (name.empty()) return false;
            names.push_back(std::move(name));
            stored_.erase(stored_.begin());
        }
        return true;
    }

    uint8_t Failure() const { return failure_; }

  private:
    struct TStored {
        std::string TempPath;
        std::string ClientName;
    };

    // Only the first failure's status is kept; the false return is what the parser gets from the
    // sink.
    bool Fail(uint8_t status) {
        if (failure_ == rsNone) failure_ = status;
        return false;
    }

    // A name that reduces to nothing gets one from the local time. Tries "name", then "name (2)"
    // up to 9999, stopping at any error other than EEXIST; with all taken errno is EEXIST, which
    // maps to 503.
    std::string FinalName(const TStored& file) {
        std::string base = SafeUploadName(file.ClientName);
        if (base.empty()) base = GeneratedUploadName(GetLocalTimeNow());
        for (unsigned n = 1; n <= kMaxNumberedNames; ++n) {
            std::string name = NumberedName(base, n);
            if (RenameNoReplace(file.TempPath, job_.Folder + name)) return name;
            if (errno != EEXIST) break;
        }
        Fail(StatusOfWriteError(errno));
        return {};
    }

    void Discard() {
        if (fd_ >= 0) close(fd_);
        if (!tempPath_.empty()) unlink(tempPath_.c_str());
        for (const TStored& file : stored_)
            unlink(file.TempPath.c_str());
        stored_.clear();
    }

    const TUploadJob& job_;
    TPartHead head_;
    int fd_ = -1;
    std::string tempPath_;
    uint64_t written_ = 0;
    uint64_t sinceCheck_ = 0;
    std::vector<TStored> stored_;
    uint8_t failure_ = rsNone;
};

// The log line's percentage of the announced body.
class TUploadProgress {
  public:
    TUploadProgress(THttpServerThread& conn, uint64_t total) : conn_(conn), total_(total) {}

    void Add(size_t bytes) {
        received_ += bytes;
        Tick();
    }

    void Tick() {
        const TClock::time_point now = TClock::now();
        // For example 50 MB of 200 MB gives 25; a finished body still shows at most 99.
        if (!conn_.OnProgress || now - last_ < kProgressInterval) return;
        last_ = now;
        conn_.Progress = total_ == 0 ? kProgressBeforeEnd
                                     : static_cast<uint16_t>(std::min<uint64_t>(
                                           received_ * 100 / total_, kProgressBeforeEnd));
        CallHook(conn_.OnProgress, conn_);
    }

  private:
    THttpServerThread& conn_;
    uint64_t total_;
    uint64_t received_ = 0;
    // Starting at construction delays the first report by a full interval.
    TClock::time_point last_ = TClock::now();
};

enum class EBodyEnd { Complete, Refused, Malformed, Cut };

// Stopped means the sink returned false; Malformed and any other state count as malformed.
EBodyEnd EndOf(TMultipartParser::EState state) {
    switch (state) {
        case TMultipartParser::EState::Done:
            return EBodyEnd::Complete;
        case TMultipartParser::EState::Stopped:
            return EBodyEnd::Refused;
        default:
            return EBodyEnd::Malformed;
    }
}

bool Finished(TMultipartParser::EState state) {
    return state == TMultipartParser::EState::Done || state == TMultipartParser::EState::Stopped ||
           state == TMultipartParser::EState::Malformed;
}

// Reads the body through the parser until it ends, is refused, or the
// client leaves (also by Abort, the stop or the idle time-out).
EBodyEnd ReceiveBody(THttpServerThread& conn, TMultipartParser& parser, TUploadWriter& writer,
                     TUploadProgress& progress) {
    // Body bytes read together with the header are fed before any socket read, then dropped.
    parser.Feed(conn.RequestBody, writer);
    progress.Add(conn.RequestBody.size());
    conn.RequestBody.clear();
    std::string piece(kUploadPieceBytes, '\0');
    TClock::time_point lastData = TClock::now();
    while (!Finished(parser.State())) {
        if (ConnectionStopped(conn)) return EBodyEnd::Cut;
        const ssize_t n = ConnRecv(conn, piece.data(), piece.size());
        if (n > 0) {
            parser.Feed(std::string_view(piece.data(), static_cast<size_t>(n)), writer);
            progress.Add(static_cast<size_t>(n));
            lastData = TClock::now();
            continue;
        }
        // Zero means the client closed; any error other than a retryable one ends the body as Cut.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return EBodyEnd::Cut;
        // Idle time counts from the last data, so a slow but steady upload keeps going.
        if (conn.IdleTimeout > 0 &&
            TClock::now() - lastData > std::chrono::seconds(conn.IdleTimeout))
            return EBodyEnd::Cut;
        {
            const TClientWait wait;
            // Waits at most one slice, waking early for data or the stop signal.
            WaitForSocket(conn.Socket, ConnWaitEvents(conn, POLLIN), StopFd(conn), kWaitSliceMs);
        }
        // Ticking while idle keeps the progress hook called even when no bytes come.
        progress.Tick();
    }
    return EndOf(parser.State());
}

// The upload's log line, made now rather than with the answer, so that it
// shows the progress and offers Abort while the body streams.
void StartUploadLine(THttpServerThread& conn, uint64_t bodyLength) {
    conn.UploadLine = kUploadRunning;
    // HeaderLength carries the body length only for the OnHeader hook and is reset right after.
    conn.HeaderLength = bodyLength;
    CallHook(conn.OnHeader, conn);
    conn.HeaderLength = 0;
    conn.Progress = 0;
}

}  // namespace

uint64_t AnnouncedBodyLength(const THttpServerThread& conn) {
    long long length = 0;
    // A missing, unparsable or negative length gives 0, which means unknown.
    if (!ParseInt(GetHeader(conn, "Content-Length"), length) || length < 0) return 0;
    return static_cast<uint64_t>(length);
}

uint64_t FreeSpaceFloor(uint64_t diskBytes) {
    // Dividing before multiplying avoids overflow. On a 10 GiB disk 5% is 0.5 GiB, so the 1 GiB
    // minimum wins; on a 1 TiB disk the share wins.
    return std::max(g_minFreeBytes.load(), diskBytes / 100 * g_minFreePercent.load());
}

void SetFreeSpaceFloor(uint64_t minBytes, unsigned percent) {
    g_minFreeBytes = minBytes;
    g_minFreePercent = percent;
}

bool SpaceFor(const std::string& folder, uint64_t bytes) {
    struct statvfs fs {};
    // A disk that cannot report its space is not refused.
    if (statvfs(folder.c_str(), &fs) != 0) return true;
    const uint64_t free = uint64_t{fs.f_bavail} * fs.f_frsize;
    const uint64_t floor = FreeSpaceFloor(uint64_t{fs.f_blocks} * fs.f_frsize);
    // The floor comparison comes first, so the subtraction cannot wrap.
    return free >= floor && free - floor >= bytes;
}

std::string UploadDonePage(const std::vector<std::string>& names, std::string_view folderUrl) {
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width\"><title>Hochgeladen</title>"
        "<link rel=\"stylesheet\" type=\"text/css\" href=\"/*extra/dir.css\">"
        "</head>\n<body>\n<br><div class=\"ContentDiv\">\n";
    // An empty list still gives a page, with a note that no file arrived.
    if (names.empty()) {
        page += "<p>Keine Datei empfangen.</p>\n";
    } else {
        page += "<p>Gespeichert:</p>\n<ul>\n";
        for (const std::string& name : names)
            page += "<li>" + EscapeText(name) + "</li>\n";
        page += "</ul>\n";
    }
    page += "<p><a href=\"" + EscapeText(folderUrl) +
            "\">zurück zum Ordner</a></p>\n</div>\n</body></html>\n";
    return page;
}

void StreamUpload(THttpServerThread& conn, const TUploadJob& job) {
    StartUploadLine(conn, job.BodyLength);
    TUploadProgress progress(conn, job.BodyLength);
    TMultipartParser parser(job.Boundary);
    TUploadWriter writer(job);
    const EBodyEnd end = ReceiveBody(conn, parser, writer, progress);
    // The line switches to answering before any renaming starts.
    conn.UploadLine = kUploadAnswering;
    std::vector<std::string> names;
    // Commit runs only for a complete body; otherwise the writer's destructor removes the
    // temporary files.
    const bool stored = end == EBodyEnd::Complete && writer.Commit(names);
    // Files renamed before a failed Commit still changed the folder, so its listing is refreshed
    // under HookLock.
    if (!names.empty()) {
        std::lock_guard lock(HookLock);
        if (FolderChanged) FolderChanged(job.Root, job.Rel);
    }
    if (stored) {
        conn.Status = rsOk;
        conn.ContentType = "text/html; charset=utf-8";
        conn.ResponseBody = UploadDonePage(names, job.FolderUrl);
        return;
    }
    if (end == EBodyEnd::Cut) {
        // The client left or the upload was aborted: nothing to answer.
        conn.Status = rsBadRequest;
        // The status is only nominal; Abort means no answer is sent.
        conn.Abort = true;
        return;
    }
    // A refused body or a failed Commit takes the writer's status, and 400 when no status was set.
    conn.Status = end == EBodyEnd::Malformed ? uint8_t{rsBadRequest} : writer.Failure();
    if (conn.Status == rsNone) conn.Status = rsBadRequest;
}

}  // namespace palvex
