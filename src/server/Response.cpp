/*
 * Builds and sends the HTTP/1.0 answer of one connection. HandleRequest runs the request handler,
 * any file data and then SendResponse. SendResponse builds the head once, while BytesSent is still
 * 0, through BuildHeader, which applies the status rules and lets the header hook rewrite or empty
 * it. SendData pushes bytes in blocks shaped by SpeedLimit, waiting through WaitWritable and
 * reporting through ReportProgress. Abort, Stalled, SendBlocking, BytesSent and BodyBytesSent on
 * the connection carry the outcome between these steps.
 */
#include "server/Response.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

#include "common/Codecs.h"
#include "common/SystemTime.h"
#include "server/AuthThrottle.h"
#include "server/ConnectionThreads.h"
#include "server/FileSender.h"
#include "server/StopSignal.h"
#include "server/Transport.h"
#include "server/UnlockedWork.h"

namespace palvex {

namespace {

struct TStatusText {
    std::string_view Line;
    std::string_view Body;
};

// Indexed directly by the status value, so its entries must follow the rs constants in order up to
// rsOverload.
constexpr TStatusText kStatusTexts[] = {
    {"HTTP/1.0 200 Ok", ""},
    {"HTTP/1.0 200 Ok", ""},
    {"HTTP/1.0 206 Partial Content", ""},
    {"HTTP/1.0 304 Not modified", ""},
    {"HTTP/1.0 400 Bad Request", "Invalid Request"},
    {"HTTP/1.0 401 Authorization Required", "Authorization required"},
    {"HTTP/1.0 403 Forbidden", "Forbidden"},
    {"HTTP/1.0 404 Not found", "File not found"},
    {"HTTP/1.0 503 Service Unavailable", "temporary overload"},
};
// Kept outside the table; StatusText checks for it first.
constexpr TStatusText kRedirectText{"HTTP/1.0 307 Temporary Redirect", "Moved to HTTPS"};
constexpr std::string_view kUnknownStatusLine = "HTTP/1.0 400 Bad Request";
constexpr std::string_view kCrLf = "\r\n";
// Limits the progress hook to at most one call per this many seconds.
constexpr size_t kProgressMinSeconds = 3;
// Reported when the total is zero or already exceeded.
constexpr uint16_t kProgressUnknown = 99;
// Slices let WaitWritable check for a stop and count idle time eight times a second.
constexpr int kSendWaitSliceMs = 125;
// Answers announcing more than this get the TCP_NOTSENT_LOWAT bound below.
constexpr uint64_t kLargeAnswerBytes = 512000;
constexpr int kLargeAnswerUnsentBytes = 1024 * 1024;

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The texts of a known status; nullptr for an unknown one.
const TStatusText* StatusText(uint8_t status) {
    if (status == rsRedirect) return &kRedirectText;
    // Any value above rsOverload other than rsRedirect has no entry.
    return status > rsOverload ? nullptr : &kStatusTexts[status];
}

// Bytes in the socket's send queue the peer has not acknowledged; -1 when
// the socket cannot tell.
int QueuedBytes(int socket) {
    int queued = 0;
    // On failure WaitWritable sees -1, and that counts as no progress.
    return ioctl(socket, SIOCOUTQ, &queued) == 0 ? queued : -1;
}

// A large answer may queue only this much not yet sent in the kernel, so a
// client that stalls holds no more kernel memory than that (plus its window),
// while what is in flight still grows with the connection's speed.
void BoundUnsentBytes(const THttpServerThread& conn) {
    const int lowWater = kLargeAnswerUnsentBytes;
    // The setsockopt result is ignored; on failure the socket keeps its default.
    setsockopt(conn.Socket, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &lowWater, sizeof lowWater);
}

// One send of up to len of the avail bytes at data; the count sent, 0 for
// nothing, -1 for failure. Only a full socket makes it wait, and only after
// the first pass.
ssize_t SendBlock(THttpServerThread& conn, const char* data, size_t len, size_t avail) {
    if (len == 0) return 0;
    for (;;) {
        const ssize_t n = ConnSend(conn, data, len, avail);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        // On a non-blocking pass a full socket returns 0 so that SendData can loop. Once
        // SendBlocking is set it waits for room instead.
        if (!conn.SendBlocking) return 0;
        if (!WaitWritable(conn)) return -1;
    }
}

// Without a limit everything goes to the socket at once; a non-blocking send
// takes what fits and the rest waits for room.
size_t BlockSize(const THttpServerThread& conn, bool throttled, unsigned pass) {
    if (!throttled) return SIZE_MAX;
    // Throttled sends move a block only on pass 0 of each eight. Passes 1 to 7 send 0 bytes and
    // only sleep, so one block goes out per eight sleeps.
    if (pass != 0) return 0;
    return conn.SpeedLimit.load(std::memory_order_relaxed) == 1 ? kThrottleSmallBlock
                                                                : kThrottleLargeBlock;
}

void AddLine(std::string& head, std::string_view a, std::string_view b = {}) {
    head += a;
    head += b;
    head += kCrLf;
}

// The status line, with the default body and no-cache rules of the status.
std::string_view ApplyStatusRules(THttpServerThread& conn, bool final) {
    const TStatusText* known = StatusText(conn.Status);
    // An unknown status gets the 400 line but no default body and no no-cache rule.
    if (!known) return kUnknownStatusLine;
    const TStatusText& text = *known;
    if (conn.Status == rsAuthRequired || conn.Status == rsOverload) conn.NoCache = true;
    if (conn.Status == rsNotModified) conn.ResponseBody = " ";
    // Only the final answer gets a default body. It replaces bodies of at most one byte, such as
    // HandleRequest's " ", and then sets text/plain.
    if (final && conn.ResponseBody.size() <= 1 && !text.Body.empty()) {
        conn.ResponseBody = std::string(text.Body);
        conn.ContentType = "text/plain";
    }
    return text.Line;
}

}  // namespace

bool WaitWritable(THttpServerThread& conn) {
    const TClientWait wait;
    uint32_t idleMs = 0;
    int queued = QueuedBytes(conn.Socket);
    for (;;) {
        if (ConnectionStopped(conn)) return false;
        if (WaitForSocket(conn.Socket, ConnWaitEvents(conn, POLLOUT), StopFd(conn),
                          kSendWaitSliceMs))
            return true;
        // With large socket buffers a client that reads slowly drains them
        // for longer than the idle time-out: what it acknowledged counts.
        const int now = QueuedBytes(conn.Socket);
        // The idle count resets only when the send queue shrank, and a failed query counts as
        // idle. With IdleTimeout 30 the connection stalls after 241 slices without shrinking.
        idleMs = now >= 0 && now < queued ? 0 : idleMs + kSendWaitSliceMs;
        queued = now;
        // A peer that takes nothing for as long as the read idle time-out
        // would hold this thread, and the bytes queued for it, forever.
        if (conn.IdleTimeout > 0 && idleMs > conn.IdleTimeout * 1000u) {
            // Stalled tells callers that the peer stopped reading, as opposed to a stop of the
            // server.
            conn.Stalled = true;
            return false;
        }
    }
}

std::string_view StatusLine(uint8_t status) {
    const TStatusText* text = StatusText(status);
    return text ? text->Line : kUnknownStatusLine;
}

std::string_view DefaultBody(uint8_t status) {
    const TStatusText* text = StatusText(status);
    return text ? text->Body : std::string_view();
}

void HandleRequest(THttpServerThread& conn) {
    // HEAD has no side effects: a body it carries reaches no handler.
    if (conn.Method == kMethodHead) conn.RequestBody.clear();
    RunHandler(conn.Server->OnRequest, conn);
    PauseBeforeAnswer(conn);
    // File data goes out first, so BytesSent may already be non-zero when SendResponse runs.
    if (conn.SendLength > 0) SendFileData(conn);
    // The one-space body marks an answer with no content; ApplyStatusRules may replace it, and it
    // gets no Content-Length.
    if (conn.BytesSent == 0 && conn.ResponseBody.empty()) conn.ResponseBody = " ";
    SendResponse(conn, true);
}

bool BuildHeader(THttpServerThread& conn, bool final) {
    std::string head;
    AddLine(head, ApplyStatusRules(conn, final));
    const bool notModified = conn.Status == rsNotModified;
    // A 304 answer carries neither Server nor Date and Last-Modified.
    if (!notModified && !conn.Server->ServerName.empty())
        AddLine(head, "Server: ", conn.Server->ServerName);
    if (!conn.Realm.empty()) AddLine(head, "WWW-Authenticate: Basic realm=\"" + conn.Realm + "\"");
    if (!conn.Location.empty()) AddLine(head, "Location: ", conn.Location);
    if (conn.AcceptRanges) AddLine(head, "Accept-Ranges: bytes");
    if (!conn.LastModified.empty() && !notModified) {
        AddLine(head, "Date: ", FormatHttpDate(conn.StartTime));
        AddLine(head, "Last-Modified: ", conn.LastModified);
    }
    if (!conn.ContentType.empty()) AddLine(head, "Content-Type: ", conn.ContentType);
    // HeaderLength is taken from the body only for the final answer, and only when nothing set it
    // before.
    if (final && conn.HeaderLength == 0) conn.HeaderLength = conn.ResponseBody.size();
    // Only status values up to rsPartial announce a length, and only one above 1 byte.
    if (conn.Status <= rsPartial && conn.HeaderLength > 1) {
        head += "Content-Length: ";
        AppendDecimal(head, conn.HeaderLength);
        head += kCrLf;
    }
    if (!conn.ContentRange.empty()) AddLine(head, "Content-Range: bytes ", conn.ContentRange);
    if (!conn.Disposition.empty()) AddLine(head, "Content-Disposition: ", conn.Disposition);
    if (conn.NoCache) AddLine(head, "Cache-Control: no-cache");
    AddLine(head, "Connection: close");
    conn.ResponseHeader = std::move(head);
    // The hook may rewrite or clear the head. An empty head or a set Abort makes SendResponse
    // abort.
    CallHook(conn.OnHeader, conn);
    if (conn.Abort || conn.ResponseHeader.empty()) return false;
    // Only the line break is added here; SendResponse appends the blank line that ends the head.
    if (conn.ResponseHeader.back() != '\n') conn.ResponseHeader += kCrLf;
    return true;
}

bool SendResponse(THttpServerThread& conn, bool final) {
    if (conn.Abort) {
        conn.ResponseBody.clear();
        return false;
    }
    // Only the first send of a connection carries the head; later calls send body bytes alone.
    const bool headNow = conn.BytesSent == 0;
    if (headNow && !BuildHeader(conn, final)) {
        conn.ResponseBody.clear();
        conn.Abort = true;
        return false;
    }
    if (headNow && conn.HeaderLength > kLargeAnswerBytes) BoundUnsentBytes(conn);
    if (conn.Method == kMethodHead) conn.ResponseBody = " ";
    const size_t len = conn.ResponseBody.size();
    std::string first;
    bool throttleFirst = true;
    if (!headNow) {
        first.swap(conn.ResponseBody);
    } else if (conn.SpeedLimit != 0 && len >= kThrottleMinBody) {
        first = conn.ResponseHeader + std::string(kCrLf);
    } else {
        // Otherwise head and body leave together, unthrottled.
        first = conn.ResponseHeader + std::string(kCrLf) + conn.ResponseBody;
        conn.ResponseBody.clear();
        throttleFirst = false;
    }
    bool ok = SendData(conn, first, throttleFirst);
    if (ok && !conn.ResponseBody.empty()) ok = SendData(conn, conn.ResponseBody, true);
    conn.ResponseBody.clear();
    // BodyBytesSent grows by the body length measured before sending, and only on success.
    if (ok) conn.BodyBytesSent += len;
    return ok;
}

bool SendData(THttpServerThread& conn, std::string& data, bool throttle) {
    size_t offset = 0;
    unsigned pass = 0;
    uint32_t sentInCall = 0;
    while (offset < data.size()) {
        // Checked before each block so that a server stop ends even a throttled send.
        if (ConnectionStopped(conn)) {
            data.clear();
            conn.Abort = true;
            return false;
        }
        const bool throttled = throttle && conn.SpeedLimit.load(std::memory_order_relaxed) != 0;
        const size_t block = std::min(BlockSize(conn, throttled, pass), data.size() - offset);
        const ssize_t sent = SendBlock(conn, data.data() + offset, block, data.size() - offset);
        if (sent < 0) {
            data.clear();
            conn.Abort = true;
            return false;
        }
        offset += static_cast<size_t>(sent);
        conn.BytesSent += static_cast<uint64_t>(sent);
        // Exits before sleeping once the data is all sent.
        if (offset >= data.size()) break;
        if (throttled) {
            const TClientWait wait;
            std::this_thread::sleep_for(std::chrono::milliseconds(kThrottlePassMs));
        }
        if (sent > 0 && conn.OnProgress) {
            sentInCall += static_cast<uint32_t>(sent);
            ReportProgress(conn, sentInCall);
        }
        // After the first pass a full socket waits for room; the flag stays set for later calls.
        conn.SendBlocking = true;
        pass = (pass + 1) % 8;
    }
    data.clear();
    return true;
}

void ReportProgress(THttpServerThread& conn, uint32_t sentInCall) {
    const TSystemTime now = GetSystemTimeUtc();
    const uint32_t t = now.Minute * 60u + now.Second;
    // Seconds within the hour, compared as a distance, so wrapping at the hour still lets a report
    // through.
    const uint32_t apart =
        t > conn.LastProgressTime ? t - conn.LastProgressTime : conn.LastProgressTime - t;
    if (apart < kProgressMinSeconds) return;
    conn.LastProgressTime = t;
    const uint64_t a = static_cast<uint64_t>(sentInCall) + conn.BodyBytesSent;
    // For example, 250000 bytes of 1000000 gives 25.
    if (conn.SendLength == 0 || a > conn.SendLength)
        conn.Progress = kProgressUnknown;
    else
        conn.Progress = static_cast<uint16_t>(a * 100 / conn.SendLength);
    CallHook(conn.OnProgress, conn);
}

std::string FormatHttpDate(const TSystemTime& t) {
    // DayOfWeek is taken modulo 7 with 0 as Sunday. (Month + 11) % 12 maps 1 to Jan and 12 to Dec.
    std::string out = kDayNames[t.DayOfWeek % 7];
    out += ", ";
    AppendDecimal(out, t.Day, 2);
    out += ' ';
    out += kMonthNames[(t.Month + 11) % 12];
    out += ' ';
    AppendDecimal(out, t.Year);
    out += ' ';
    out += FormatTime(t);
    out += " GMT";
    return out;
}

}  // namespace palvex
