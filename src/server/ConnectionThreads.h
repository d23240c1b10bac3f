#pragma once
// The threads that serve connections, a pool for each listener of a run
// (the plain port, the HTTPS port). Each waits in accept for itself, takes
// a connection, serves it to the end and then takes the next one of its
// listener instead of ending, so a connection costs neither a new thread
// nor a hand-over from another thread.
//
// Only a few threads are awake at a time (accepting, or serving without
// waiting on their client): under load a thread that finishes finds the next
// connection queued and takes it without sleeping, where a crowd of threads
// asleep in accept would cost a wake-up per connection. A thread about to
// wait on its client makes sure someone accepts meanwhile, starting one more
// thread if needed (waking a parked one before making one). Awake threads
// beyond the few park; parked threads, and threads waiting in accept beyond
// a small reserve, end after a while without work.

#include <chrono>
#include <memory>

#include <sys/socket.h>

#include "common/ClientAddress.h"
#include "server/HttpServer.h"

namespace palvex {

// Threads kept waiting when there is no work; a thread beyond them ends
// after the server's SpareThreadSeconds without work.
constexpr int kReserveThreads = 4;

// Threads awake at most, unless waiting clients resumed together.
int AwakeThreadLimit();

// Around a wait of a connection thread on its client (or on a pause): the
// thread counts as asleep meanwhile. Nothing on other threads.
class TClientWait {
  public:
    TClientWait();
    ~TClientWait();
    TClientWait(const TClientWait&) = delete;
    TClientWait& operator=(const TClientWait&) = delete;
};

// Errors after which accept can succeed again (a full descriptor table, an
// aborted handshake); anything else means the listener is gone.
bool AcceptErrorIsTransient(int error);
// sendfile has no MSG_NOSIGNAL: a peer gone in the middle of a file must fail
// the call, not end the process. The signal stays pending on the calling thread.
void BlockBrokenPipeSignal();
// Sleeps until the run stops, or a quarter second at most (out of
// descriptors, accept fails at once until some are closed).
void WaitForStop(const TConnectionList& run);
// The client address of an accepted socket. The packed IPv4 address keeps
// the first octet in the lowest byte, which is the network-order field read
// as a little-endian integer.
TClientAddress PeerAddressOf(const sockaddr_storage& peer);

// Starts the first waiting thread on one of the run's listeners, whose
// socket is open; false when no thread could be started.
bool StartConnectionThreads(THttpServer& server, const std::shared_ptr<TConnectionList>& run,
                            TListener& listener);

// Wakes the run's parked threads after its stop was raised, so they end.
void WakeParkedThreads(TConnectionList& run);

// Waits until every thread of the run has ended (after its listening sockets
// were shut down); false when some are still busy after the time-out.
bool WaitForConnectionThreads(const TConnectionList& run, std::chrono::milliseconds timeout);

}  // namespace palvex
