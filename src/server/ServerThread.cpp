/*
 * Creates the record for one accepted socket, registers it in its run's connection list, runs one
 * read-and-answer cycle on the calling thread, closes the socket and drops the record from the
 * list when it is destroyed. Serve numbers and registers the record under the list lock, then
 * hands ownership to RunConnection, which frees it on return. ConnectionStopped and StopFd let
 * long waits notice an abort, a server stop or a stop of the run.
 */
#include "server/ServerThread.h"

#include <unistd.h>

#include <algorithm>

#include "common/Codecs.h"
#include "server/LingeringClose.h"
#include "server/RequestReader.h"
#include "server/Response.h"
#include "server/TlsSession.h"

namespace palvex {

namespace {

// Atomic because connections of different runs increment it under different registry locks.
std::atomic<int32_t> g_connectionCounter{0};

}  // namespace

// Joins the server's current run by sharing its list.
THttpServerThread::THttpServerThread(THttpServer& server, int socket, TClientAddress peerIP)
    : THttpServerThread(server, socket, peerIP, server.Connections) {}

THttpServerThread::THttpServerThread(THttpServer& server, int socket, TClientAddress peerIP,
                                     std::shared_ptr<TConnectionList> run)
    : Server(&server),
      Socket(socket),
      PeerIP(peerIP),
      ClientIP(peerIP),
      IdleTimeout(server.IdleTimeout),
      RequestTimeout(server.RequestTimeout),
      StartTime(GetSystemTimeUtc()),
      Registry(std::move(run)) {
    // Derived from StartTime so that all three start fields describe the same moment.
    StartSeconds = SecondsOfDay(StartTime);
    StartTimeText = FormatTimestamp(StartTime);
}

THttpServerThread::~THttpServerThread() {
    if (Registry) {
        std::lock_guard lock(Registry->Lock);
        auto& items = Registry->Items;
        // Erase-remove under the lock keeps dangling pointers out of the list; the shared Registry
        // keeps the list alive even after the server has moved on to another run.
        items.erase(std::remove(items.begin(), items.end(), this), items.end());
    }
    // Closes a file the handler left open.
    if (FileHandle >= 0) close(FileHandle);
}

void THttpServerThread::Serve(std::unique_ptr<THttpServerThread> conn) {
    if (conn->Registry) {
        std::lock_guard lock(conn->Registry->Lock);
        // Pre-increment makes the first connection number 1.
        conn->ConnectionNo = ++g_connectionCounter;
        conn->Registry->Items.push_back(conn.get());
    }
    RunConnection(std::move(conn));
}

void RunConnection(std::unique_ptr<THttpServerThread> conn) {
    conn->ThreadHandle = std::this_thread::get_id();
    const bool read = ReadRequest(*conn);
    if (read) HandleRequest(*conn);
    // True only for a request that was read, declared no body and used GET or HEAD; a failed read
    // always passes false.
    const bool clientDone = read && conn->ContentLength == 0 &&
                            (conn->Method == kMethodGet || conn->Method == kMethodHead);
    // TLS is shut down before its socket is closed.
    if (conn->Tls) ShutdownTls(*conn);
    // A stalled peer gets a reset instead of a graceful close.
    if (conn->Stalled)
        CloseWithReset(conn->Socket);
    else
        CloseGracefully(conn->Socket, conn->Registry, clientDone);
    if (conn->OnProgress) {
        // 101 lies past any percentage and marks the final notification.
        conn->Progress = 101;
        std::lock_guard lock(HookLock);
        // Checked again inside HookLock, where every hook call here runs.
        if (conn->OnProgress) conn->OnProgress(*conn);
    }
}

// Relaxed loads: polled repeatedly, so a flag seen late only delays the stop.
bool ConnectionStopped(const THttpServerThread& conn) {
    return conn.Abort.load(std::memory_order_relaxed) ||
           !conn.Server->Active.load(std::memory_order_relaxed) ||
           (conn.Registry && conn.Registry->Stop.Raised());
}

int StopFd(const THttpServerThread& conn) {
    return conn.Registry ? conn.Registry->Stop.Fd() : -1;
}

// A null hook does nothing; HookLock serializes hook calls across connections.
void CallHook(THook hook, THttpServerThread& conn) {
    if (!hook) return;
    std::lock_guard lock(HookLock);
    hook(conn);
}

}  // namespace palvex
