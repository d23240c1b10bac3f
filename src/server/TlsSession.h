#pragma once
// One connection's TLS session on its non-blocking socket: the handshake
// under a deadline, reads and writes for the transport, the close notice.

#include <cstddef>
#include <memory>

struct ssl_st;

namespace palvex {

class THttpServerThread;
class TTlsContext;

// A client that has not finished its handshake by then is dropped.
constexpr int kTlsHandshakeSeconds = 10;

struct TTlsSession {
    explicit TTlsSession(std::shared_ptr<TTlsContext> context) : Context(std::move(context)) {}
    ~TTlsSession();
    TTlsSession(const TTlsSession&) = delete;
    TTlsSession& operator=(const TTlsSession&) = delete;

    // The certificate pair of the run the connection came in on.
    std::shared_ptr<TTlsContext> Context;
    ssl_st* Ssl = nullptr;
    // Poll events the last call that could not go on waits for.
    short Wait = 0;
    // Length of a write that found no room: its record is made already and
    // must be offered again with at least as many bytes.
    size_t PendingWrite = 0;
    // The kernel encrypts what is sent (kernel TLS): files go out directly.
    bool KernelSend = false;
    // The handshake finished and no error broke the session since.
    bool Usable = false;
};

// One try of the server side of the handshake, on whatever the session's
// transport is (a socket, or memory for the fuzz target).
enum class TTlsStep { Done, WantRead, WantWrite, Failed };
TTlsStep TlsHandshakeStep(ssl_st* ssl);

// What the first byte a client sent to the TLS port says.
enum class TFirstByte { TlsRecord, PlainHttp, Other };
TFirstByte ClassifyFirstByte(unsigned char c);

// The first byte of every TLS hello; no HTTP request starts with it.
constexpr unsigned char kTlsHandshakeRecord = 0x16;

// The handshake of a connection of the TLS listener, within
// kTlsHandshakeSeconds (or the idle time-out when shorter) and until a stop.
// A plain HTTP request gets a short answer that names https. False: close
// the connection without more.
bool AcceptTls(THttpServerThread& conn);

// Sends the close notice of a usable session that was not cut short; never
// waits. A transfer that was cut gets none, so the client can tell.
void ShutdownTls(THttpServerThread& conn);

}  // namespace palvex
