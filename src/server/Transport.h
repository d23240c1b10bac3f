#pragma once
// Every read and write of a connection's bytes goes through here: the plain
// socket calls as they are, or the connection's TLS session. The plain path
// stays the very syscall it was, inlined, so it costs nothing more.

#include <sys/sendfile.h>
#include <sys/socket.h>

#include "server/ServerThread.h"

namespace palvex {

namespace detail {
ssize_t TlsRecv(THttpServerThread& conn, char* buf, size_t len);
ssize_t TlsSend(THttpServerThread& conn, const char* data, size_t len, size_t avail);
ssize_t TlsSendFile(THttpServerThread& conn, int fd, size_t len);
short TlsWaitEvents(const THttpServerThread& conn);
}  // namespace detail

// Reads up to len bytes without waiting: the count, 0 once the peer closed,
// -1 with errno (EAGAIN: nothing there yet).
inline ssize_t ConnRecv(THttpServerThread& conn, char* buf, size_t len) {
    if (!conn.Tls) return recv(conn.Socket, buf, len, MSG_DONTWAIT);
    return detail::TlsRecv(conn, buf, len);
}

// Sends up to len of the avail bytes at data without waiting: the count, or
// -1 with errno (EAGAIN: no room). A TLS record begun by a call that found no
// room may take more than len (at most avail) when it is finished.
inline ssize_t ConnSend(THttpServerThread& conn, const char* data, size_t len, size_t avail) {
    if (!conn.Tls) return send(conn.Socket, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    return detail::TlsSend(conn, data, len, avail);
}

// Sends up to len bytes from fd's current position straight from the file;
// -1 with errno EINVAL where the connection cannot (TLS without kernel TLS).
inline ssize_t ConnSendFile(THttpServerThread& conn, int fd, size_t len) {
    if (!conn.Tls) return sendfile(conn.Socket, fd, nullptr, len);
    return detail::TlsSendFile(conn, fd, len);
}

// What to poll the socket for after a call above ended in EAGAIN: a TLS
// session may have to write before it can read, or the other way round.
inline short ConnWaitEvents(const THttpServerThread& conn, short wanted) {
    return conn.Tls ? detail::TlsWaitEvents(conn) : wanted;
}

}  // namespace palvex
