#include "server/TlsListener.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "server/ConnectionThreads.h"
#include "server/ServerThread.h"
#include "server/TlsSession.h"

namespace palvex {

namespace {

// What the accept thread hands on: the run and the certificate pair of its start.
struct TTlsRun {
    THttpServer* Server;
    std::shared_ptr<TConnectionList> Run;
    std::shared_ptr<TTlsContext> Context;
};

void ServeTls(TTlsRun tls, int socket, const TClientAddress& peerIP) {
    BlockBrokenPipeSignal();
    const std::shared_ptr<TConnectionList> run = tls.Run;
    auto conn = std::make_unique<THttpServerThread>(*tls.Server, socket, peerIP, run);
    conn->Tls = std::make_unique<TTlsSession>(std::move(tls.Context));
    THttpServerThread::Serve(std::move(conn));
    run->Threads.fetch_sub(1);
}

// Hands the accepted socket to a thread of its own; closes it when no
// thread can be had.
void StartConnection(const TTlsRun& tls, int socket, const TClientAddress& peerIP) {
    tls.Run->Threads.fetch_add(1);
    try {
        std::thread(ServeTls, tls, socket, peerIP).detach();
    } catch (const std::system_error&) {
        tls.Run->Threads.fetch_sub(1);
        close(socket);
    }
}

void AcceptLoop(TTlsRun tls) {
    BlockBrokenPipeSignal();
    TConnectionList* run = tls.Run.get();
    for (;;) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        const int s = accept4(run->TlsListenSocket, reinterpret_cast<sockaddr*>(&peer), &len,
                              SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (s >= 0) {
            // The handshake's flights and the tickets after it are small
            // writes that each wait for the one before: no coalescing delay.
            const int one = 1;
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            StartConnection(tls, s, PeerAddressOf(peer));
            continue;
        }
        const int error = errno;
        if (run->Stop.Raised() || !AcceptErrorIsTransient(error)) break;
        if (error != EINTR && error != ECONNABORTED && error != EPROTO) WaitForStop(*run);
    }
    run->Threads.fetch_sub(1);
}

}  // namespace

bool OpenTlsListener(const THttpServer& server, TConnectionList& run) {
    run.TlsListenSocket = detail::OpenListener(server.HttpsPort,
                                               server.Bind.empty() ? server.BindAddress : server.Bind);
    return run.TlsListenSocket >= 0;
}

void StartTlsAccepting(THttpServer& server, const std::shared_ptr<TConnectionList>& run) {
    run->Threads.fetch_add(1);
    try {
        std::thread(AcceptLoop, TTlsRun{&server, run, server.Tls}).detach();
    } catch (const std::system_error&) {
        run->Threads.fetch_sub(1);
        shutdown(run->TlsListenSocket, SHUT_RDWR);
    }
}

}  // namespace palvex
