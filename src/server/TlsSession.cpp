/*
 * Runs each TLS connection's session on its non-blocking socket. AcceptTls peeks at the first byte
 * without consuming it and answers a plain HTTP request with a fixed 400. For a TLS record it
 * makes a session from the shared context and drives the handshake, polling for whatever it wants
 * until a deadline. TlsRecv, TlsSend and TlsSendFile map OpenSSL results through Failure to the
 * socket-call convention, leaving the poll events in Wait for TlsWaitEvents. ShutdownTls sends the
 * close notice at the end.
 */
#include "server/TlsSession.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "server/ConnectionThreads.h"
#include "server/StopSignal.h"
#include "server/TlsContext.h"
#include "server/Transport.h"

namespace palvex {

namespace {

using TClock = std::chrono::steady_clock;

constexpr std::string_view kUseHttpsBody = "This port speaks HTTPS: use an https:// address.\r\n";

// A failed call: EAGAIN with the events to wait for, 0 for the peer's
// close, or -1 with errno for a broken session.
ssize_t Failure(TTlsSession& session, int result) {
    // Wait records the direction OpenSSL needs, which may differ from the caller's: a read can
    // need a write first.
    switch (SSL_get_error(session.Ssl, result)) {
        case SSL_ERROR_WANT_READ:
            session.Wait = POLLIN;
            errno = EAGAIN;
            return -1;
        case SSL_ERROR_WANT_WRITE:
            session.Wait = POLLOUT;
            errno = EAGAIN;
            return -1;
        case SSL_ERROR_ZERO_RETURN:
            return 0;
        default:
            // A broken record or a vanished peer: this session is over, and
            // no close notice follows.
            session.Usable = false;
            // Errno may be unset or transient here; forcing ECONNRESET keeps callers from retrying
            // a broken session as if it were EAGAIN.
            if (errno == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                errno = ECONNRESET;
            return -1;
    }
}

// Waits for events on the socket until the deadline or a stop; false then.
bool WaitUntil(THttpServerThread& conn, short events, TClock::time_point deadline) {
    // Rounded up, so less than a millisecond left still polls for 1 ms instead of giving up at 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now());
    if (left.count() <= 0 || ConnectionStopped(conn)) return false;
    const TClientWait wait;
    return WaitForSocket(conn.Socket, events, StopFd(conn), static_cast<int>(left.count()));
}

// The first byte the client sent, without taking it; false when none came
// in time.
bool PeekFirstByte(THttpServerThread& conn, TClock::time_point deadline, unsigned char& first) {
    for (;;) {
        // MSG_PEEK leaves the byte in the socket, so the handshake still reads the whole hello.
        const ssize_t n = recv(conn.Socket, &first, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 1) return true;
        // 0 means the client closed before sending; any error other than would-block or interrupt
        // also gives up.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
        if (!WaitUntil(conn, POLLIN, deadline)) return false;
    }
}

// Small enough for any socket buffer: sent once, without waiting.
void AnswerPlainRequest(THttpServerThread& conn) {
    // Built once, on first use; Content-Length is taken from kUseHttpsBody's size.
    static const std::string answer =
        "HTTP/1.0 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: " +
        std::to_string(kUseHttpsBody.size()) + "\r\nConnection: close\r\n\r\n" +
        std::string(kUseHttpsBody);
    // The result is ignored: the connection is closed after this whether or not the answer went
    // out.
    [[maybe_unused]] const ssize_t n =
        send(conn.Socket, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

TClock::time_point HandshakeDeadline(const THttpServerThread& conn) {
    int seconds = kTlsHandshakeSeconds;
    // Only a set, shorter idle time-out shortens the deadline: idle 5 gives 5 s, idle 0 keeps 10
    // s.
    if (conn.IdleTimeout > 0) seconds = std::min<int>(seconds, static_cast<int>(conn.IdleTimeout));
    return TClock::now() + std::chrono::seconds(seconds);
}

}  // namespace

TTlsSession::~TTlsSession() {
    if (Ssl) SSL_free(Ssl);
}

TTlsStep TlsHandshakeStep(ssl_st* ssl) {
    ERR_clear_error();
    const int result = SSL_do_handshake(ssl);
    if (result == 1) return TTlsStep::Done;
    switch (SSL_get_error(ssl, result)) {
        case SSL_ERROR_WANT_READ:
            return TTlsStep::WantRead;
        case SSL_ERROR_WANT_WRITE:
            return TTlsStep::WantWrite;
        default:
            return TTlsStep::Failed;
    }
}

TFirstByte ClassifyFirstByte(unsigned char c) {
    // An uppercase letter is taken as the start of a method such as GET.
    if (c == kTlsHandshakeRecord) return TFirstByte::TlsRecord;
    return c >= 'A' && c <= 'Z' ? TFirstByte::PlainHttp : TFirstByte::Other;
}

bool AcceptTls(THttpServerThread& conn) {
    const TClock::time_point deadline = HandshakeDeadline(conn);
    unsigned char first = 0;
    if (!PeekFirstByte(conn, deadline, first)) return false;
    const TFirstByte kind = ClassifyFirstByte(first);
    // The plain request still ends in false below; only a TLS record goes on.
    if (kind == TFirstByte::PlainHttp) AnswerPlainRequest(conn);
    TTlsSession& session = *conn.Tls;
    if (kind != TFirstByte::TlsRecord || !session.Context) return false;
    session.Ssl = session.Context->NewSession(conn.Socket);
    if (!session.Ssl) return false;
    for (;;) {
        short events = POLLIN;
        switch (TlsHandshakeStep(session.Ssl)) {
            case TTlsStep::Done:
                session.Usable = true;
                // Kernel TLS can only be asked once the keys are set; if the write BIO sends
                // through the kernel, TlsSendFile may use SSL_sendfile.
                session.KernelSend = BIO_get_ktls_send(SSL_get_wbio(session.Ssl)) > 0;
                return true;
            case TTlsStep::WantRead:
                break;
            case TTlsStep::WantWrite:
                events = POLLOUT;
                break;
            case TTlsStep::Failed:
                return false;
        }
        if (!WaitUntil(conn, events, deadline)) return false;
    }
}

void ShutdownTls(THttpServerThread& conn) {
    // No close notice for a broken, stalled or aborted connection.
    if (!conn.Tls || !conn.Tls->Usable || conn.Stalled || conn.Abort) return;
    ERR_clear_error();
    SSL_shutdown(conn.Tls->Ssl);
}

namespace detail {

ssize_t TlsRecv(THttpServerThread& conn, char* buf, size_t len) {
    TTlsSession& session = *conn.Tls;
    ERR_clear_error();
    size_t n = 0;
    const int result = SSL_read_ex(session.Ssl, buf, len, &n);
    if (result == 1) return static_cast<ssize_t>(n);
    return Failure(session, result);
}

ssize_t TlsSend(THttpServerThread& conn, const char* data, size_t len, size_t avail) {
    TTlsSession& session = *conn.Tls;
    // A record begun by a would-block must be offered again with at least as many bytes, capped at
    // avail. For example, a 16384-byte write that found no room and is retried with len 100 is
    // sent with 16384 again.
    len = std::min(avail, std::max(len, session.PendingWrite));
    if (len == 0) return 0;
    ERR_clear_error();
    size_t n = 0;
    const int result = SSL_write_ex(session.Ssl, data, len, &n);
    if (result == 1) {
        session.PendingWrite = 0;
        return static_cast<ssize_t>(n);
    }
    const ssize_t failed = Failure(session, result);
    // Only a would-block remembers the length.
    if (failed < 0 && errno == EAGAIN) session.PendingWrite = len;
    // Writing after the peer's close notice reports EPIPE, as a plain socket's send would.
    if (failed == 0) errno = EPIPE;  // the peer closed its side: nobody reads any more
    return -1;
}

ssize_t TlsSendFile(THttpServerThread& conn, int fd, size_t len) {
    TTlsSession& session = *conn.Tls;
    if (!session.KernelSend) {
        errno = EINVAL;
        return -1;
    }
    // SSL_sendfile takes an explicit offset and leaves the file position alone. The position is
    // read here and advanced by what went out, as plain sendfile with a null offset does.
    const off_t position = lseek(fd, 0, SEEK_CUR);
    if (position < 0) return -1;
    ERR_clear_error();
    const ossl_ssize_t n = SSL_sendfile(session.Ssl, fd, position, len, 0);
    if (n > 0) {
        lseek(fd, position + n, SEEK_SET);
        return n;
    }
    const ssize_t failed = Failure(session, static_cast<int>(n));
    if (failed == 0) errno = EPIPE;
    return -1;
}

short TlsWaitEvents(const THttpServerThread& conn) {
    // Keeps the events of the last would-block until another one replaces them.
    return conn.Tls->Wait;
}

}  // namespace detail

}  // namespace palvex
