#include "server/ConnectionThreads.h"

#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include "server/ServerThread.h"
#include "server/TlsListener.h"

namespace palvex {

namespace {

constexpr int kMinAwakeThreads = 2;
// Out of descriptors, accept fails until some are closed; the listener stays
// readable all the while, so retrying at once would only spin.
constexpr int kDescriptorWaitMs = 250;
constexpr auto kThreadsEndedPoll = std::chrono::milliseconds(10);

bool SpawnThread(THttpServer& server, const std::shared_ptr<TConnectionList>& run,
                 TListener& listener, bool claimed = false);

// Wakes a parked thread of the listener to accept; false when none is parked.
bool CallParked(TListener& listener) {
    {
        std::lock_guard lock(listener.ParkLock);
        if (listener.Parked <= listener.Calls) return false;
        ++listener.Calls;
    }
    listener.ParkWake.notify_one();
    return true;
}

// Has one more thread accept unless one is accepting or on its way: threads
// that begin to wait on their clients at the same moment call one between
// them, not one each. A parked thread is woken before a new one is made.
void SpawnAcceptor(THttpServer& server, const std::shared_ptr<TConnectionList>& run,
                   TListener& listener) {
    bool expected = false;
    if (listener.Accepting.load() > 0 || !listener.Starting.compare_exchange_strong(expected, true))
        return;
    if (!CallParked(listener)) SpawnThread(server, run, listener, true);
}

// Parks a thread beyond the few awake until it is called, the run stops or
// the spare time passes (as a thread waiting in accept would); true when
// called (it then goes to accept as a started thread would).
bool Park(const THttpServer& server, const TConnectionList& run, TListener& listener) {
    std::unique_lock lock(listener.ParkLock);
    ++listener.Parked;
    listener.ParkWake.wait_for(lock, std::chrono::seconds(server.SpareThreadSeconds),
                               [&] { return listener.Calls > 0 || run.Stop.Raised(); });
    --listener.Parked;
    if (listener.Calls == 0) return false;
    --listener.Calls;
    return true;
}

// The server, run and listener of this thread while it is a connection thread.
thread_local THttpServer* t_server = nullptr;
thread_local const std::shared_ptr<TConnectionList>* t_run = nullptr;
thread_local TListener* t_listener = nullptr;

// Enough other threads of the listener are awake (accepting or working)
// without this one. Each listener counts its own: threads busy on one
// must never leave the other without an acceptor.
bool Surplus(const TListener& listener) {
    return listener.Accepting.load() + listener.Working.load() >= AwakeThreadLimit();
}

// Takes a connection and serves it to the end; false when this thread is
// to end (listener gone, idle beyond the reserve).
bool AcceptAndServe(THttpServer& server, const std::shared_ptr<TConnectionList>& run,
                    TListener& listener) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    listener.Accepting.fetch_add(1);
    listener.Starting.store(false);
    // Reading is non-blocking from the start (the connection polls).
    const int s = accept4(listener.Socket, reinterpret_cast<sockaddr*>(&peer), &len,
                          SOCK_CLOEXEC | SOCK_NONBLOCK);
    const int error = errno;
    if (s >= 0) listener.Working.fetch_add(1);
    const int othersWaiting = listener.Accepting.fetch_sub(1) - 1;
    if (s < 0) {
        // The listener's receive time-out: nothing came for a while.
        if (error == EAGAIN || error == EWOULDBLOCK) return othersWaiting < kReserveThreads;
        if (!AcceptErrorIsTransient(error) || run->Stop.Raised()) return false;
        if (error != EINTR && error != ECONNABORTED && error != EPROTO) WaitForStop(*run);
        return true;
    }
    // Nobody else accepts: one more awake thread takes the next connection
    // while this one serves, as long as the few are not all busy.
    if (othersWaiting == 0 && !Surplus(listener)) SpawnAcceptor(server, run, listener);
    auto conn = std::make_unique<THttpServerThread>(server, s, PeerAddressOf(peer), run);
    if (listener.Tls) BeginTls(*conn, listener.Tls);
    THttpServerThread::Serve(std::move(conn));
    listener.Working.fetch_sub(1);
    return true;
}

// Accepts and serves while this thread is among the few awake; false when
// it is to end (listener gone, idle beyond the reserve).
bool ServeWhileAwake(THttpServer& server, const std::shared_ptr<TConnectionList>& run,
                     TListener& listener) {
    while (!Surplus(listener))
        if (!AcceptAndServe(server, run, listener)) return false;
    return true;
}

// Accepts and serves until the listener is shut down, parked while it is
// surplus. The kernel hands each connection to one waiting thread only.
void ThreadLoop(THttpServer* server, std::shared_ptr<TConnectionList> run, TListener* listener,
                bool claimed) {
    BlockBrokenPipeSignal();
    t_server = server;
    t_run = &run;
    t_listener = listener;
    do {
        // Not going to accept after all, a called thread lets another be called.
        if (claimed && Surplus(*listener)) listener->Starting.store(false);
        claimed = true;
    } while (ServeWhileAwake(*server, run, *listener) && Park(*server, *run, *listener));
    t_run = nullptr;
    t_listener = nullptr;
    run->Threads.fetch_sub(1);
}

bool SpawnThread(THttpServer& server, const std::shared_ptr<TConnectionList>& run,
                 TListener& listener, bool claimed) {
    run->Threads.fetch_add(1);
    try {
        std::thread(ThreadLoop, &server, run, &listener, claimed).detach();
        return true;
    } catch (const std::system_error&) {
        // The threads there are take the next connections when they are done.
        run->Threads.fetch_sub(1);
        if (claimed) listener.Starting.store(false);
        return false;
    }
}

}  // namespace

bool AcceptErrorIsTransient(int error) {
    return error == EINTR || error == EMFILE || error == ENFILE || error == ENOBUFS ||
           error == ENOMEM || error == ECONNABORTED || error == EPROTO || error == EPERM;
}

void BlockBrokenPipeSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void WaitForStop(const TConnectionList& run) {
    pollfd stop{run.Stop.Fd(), POLLIN, 0};
    if (stop.fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kDescriptorWaitMs));
        return;
    }
    while (poll(&stop, 1, kDescriptorWaitMs) < 0 && errno == EINTR) {
    }
}

TClientAddress PeerAddressOf(const sockaddr_storage& peer) {
    if (peer.ss_family == AF_INET6)
        return TClientAddress::FromV6Bytes(
            reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr.s6_addr);
    return TClientAddress(reinterpret_cast<const sockaddr_in&>(peer).sin_addr.s_addr);
}

int AwakeThreadLimit() {
    // One per core: more only take turns on the cores and sleep in accept.
    static const int limit =
        std::max(kMinAwakeThreads, static_cast<int>(std::thread::hardware_concurrency()));
    return limit;
}

TClientWait::TClientWait() {
    if (!t_run) return;
    const std::shared_ptr<TConnectionList>& run = *t_run;
    const int working = t_listener->Working.fetch_sub(1) - 1;
    if (working < AwakeThreadLimit() && !run->Stop.Raised())
        SpawnAcceptor(*t_server, run, *t_listener);
}

TClientWait::~TClientWait() {
    if (t_run) t_listener->Working.fetch_add(1);
}

bool StartConnectionThreads(THttpServer& server, const std::shared_ptr<TConnectionList>& run,
                            TListener& listener) {
    const timeval idle{static_cast<time_t>(server.SpareThreadSeconds), 0};
    setsockopt(listener.Socket, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
    return SpawnThread(server, run, listener);
}

void WakeParkedThreads(TConnectionList& run) {
    for (TListener* listener : {&run.Plain, &run.Secure}) {
        // Taken once: a thread between its check of the stop and its wait
        // holds it, so the notification cannot fall in between.
        { std::lock_guard lock(listener->ParkLock); }
        listener->ParkWake.notify_all();
    }
}

bool WaitForConnectionThreads(const TConnectionList& run, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (run.Threads.load() > 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kThreadsEndedPoll);
    }
    return true;
}

}  // namespace palvex
