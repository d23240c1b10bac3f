#include "server/TlsListener.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "server/ConnectionThreads.h"
#include "server/ServerThread.h"
#include "server/TlsSession.h"

namespace palvex {

bool OpenTlsListener(const THttpServer& server, TConnectionList& run) {
    run.Secure.Socket = detail::OpenListener(
        server.HttpsPort, server.Bind.empty() ? server.BindAddress : server.Bind);
    if (run.Secure.Socket < 0) return false;
    run.Secure.Tls = server.Tls;
    return true;
}

void StartTlsAccepting(THttpServer& server, const std::shared_ptr<TConnectionList>& run) {
    if (!StartConnectionThreads(server, run, run->Secure)) shutdown(run->Secure.Socket, SHUT_RDWR);
}

void BeginTls(THttpServerThread& conn, std::shared_ptr<TTlsContext> context) {
    // The handshake's flights and the tickets after it are small writes that
    // each wait for the one before: no coalescing delay.
    const int one = 1;
    setsockopt(conn.Socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    conn.Tls = std::make_unique<TTlsSession>(std::move(context));
}

}  // namespace palvex
