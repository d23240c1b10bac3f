#pragma once
// The one server object: listening socket, accept thread, the list of live
// connections and the hooks through which the application answers requests.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/StopSignal.h"

namespace palvex {

class THttpServerThread;
class TDirectoryListing_Base;
class TTlsContext;

// A hook is a plain procedure that receives the connection.
using THook = void (*)(THttpServerThread& conn);

// Serialises every hook call of every connection thread with each other and
// with the user interface. ConnectionsLock may be taken while it is held,
// never the other way round. Recursive so that a handler that triggers a send
// (and with it the header hook) cannot lock itself out.
extern std::recursive_mutex HookLock;

// One listening socket of a start and the threads that accept on it.
struct TListener {
    // Owned: shut down by the stop, closed when the last thread let go; -1
    // for a listener not opened.
    int Socket = -1;
    // Set for the HTTPS listener: its connections speak TLS with this pair.
    std::shared_ptr<TTlsContext> Tls;
    // How many of its threads wait in accept, and how many serve a
    // connection without waiting on its client.
    std::atomic<int> Accepting{0};
    std::atomic<int> Working{0};
    // A thread started to accept that has not reached accept yet; while it
    // is on its way, nobody starts another.
    std::atomic<bool> Starting{false};
    // Threads beyond the few awake park here rather than end, so that the
    // next one needed is woken instead of made; calls handed out to them.
    std::mutex ParkLock;  // a leaf
    std::condition_variable ParkWake;
    int Parked = 0;
    int Calls = 0;
};

// What one start shares with its threads and connections: the connection
// list, the stop signal and the listening sockets. It lives apart from the
// server, so that a thread that outlives a stop still unregisters from a
// valid list and never accepts on a descriptor that was closed and reused.
struct TConnectionList {
    std::mutex Lock;  // ConnectionsLock
    std::vector<THttpServerThread*> Items;
    TStopSignal Stop;
    // The plain port and the HTTPS port (Socket -1 without).
    TListener Plain;
    TListener Secure;
    // Connection threads of this start, of both listeners.
    std::atomic<int> Threads{0};

    TConnectionList() = default;
    ~TConnectionList();
    TConnectionList(const TConnectionList&) = delete;
    TConnectionList& operator=(const TConnectionList&) = delete;
};

struct THttpServer {
    uint16_t Port = 0;
    std::atomic<bool> Active{false};
    std::string ServerName;
    std::string MimeTypes;
    std::string IndexName;
    bool ListingEnabled = false;
    // Folders may be fetched whole as ZIP archives ("<folder>/*zip").
    bool ZipDownload = false;
    // Some folder takes uploads: multipart bodies are streamed, not read
    // whole (read by connections before any lock is taken).
    std::atomic<bool> Uploads{false};
    THook OnRequestParsed = nullptr;
    THook OnBodyData = nullptr;
    THook OnRequest = nullptr;
    // The answer-head hook each connection is given once its head is parsed
    // (the log line, the speed limit); set before the start.
    THook OnHeader = nullptr;
    std::shared_ptr<TConnectionList> Connections;
    int ListenSocket = -1;
    std::shared_ptr<TDirectoryListing_Base> DirectoryListing;
    // Root folder of the served files ("/srv/www/"), copied from the settings.
    std::u16string Root;

    // Initial read time-outs of new connections (seconds; 0 = never).
    // Only tests change them.
    uint32_t IdleTimeout = 30;
    uint32_t RequestTimeout = 300;
    // How long a connection thread beyond the waiting reserve waits for work
    // before it ends (seconds). Only tests change it.
    uint32_t SpareThreadSeconds = 20;
    // The Bind setting: the one address to listen on, IPv4 or IPv6 text
    // ("[::1]" too); empty for BindAddress.
    std::string Bind;
    // Listened on when Bind is empty: all interfaces of both families unless
    // a test binds to loopback only.
    std::string BindAddress;
    // HTTPS beside plain HTTP: the second port (0: none) and its certificate,
    // set before the start. A start that cannot open the port sets it to 0.
    uint16_t HttpsPort = 0;
    std::shared_ptr<TTlsContext> Tls;
};

// The program's one server.
THttpServer& GlobalServer();

// Starts listening on port (0 becomes 500); with retryPorts the series
// p, p+1, p+3, p+7, p+15, p+31 is tried, and when the first attempt failed
// for lack of privilege on a port below 1024, the same series from 8080.
// True when listening or when the server was already active.
bool StartServer(THttpServer& server, uint16_t port, bool retryPorts, THook onRequest,
                 THook onBodyData, THook onRequestParsed);
// Stops accepting and wakes every waiting connection, waits up to 3 s for
// connections, aborts the rest and waits up to 3 s more. Does nothing when the
// server is not active.
void StopServer(THttpServer& server);

// Inner operations, public for tests.
namespace detail {
// A listening socket on port, -1 on failure (error then holds errno). An
// empty bindAddress listens on every address of both families (IPv4 clients
// as mapped addresses), or of IPv4 alone when the machine has no IPv6.
int OpenListener(uint16_t port, std::string_view bindAddress, int* error = nullptr);
bool WaitForConnections(THttpServer& server, int seconds);
void AbortAllConnections(THttpServer& server);
// Number of live connections.
size_t ConnectionCount(const THttpServer& server);
}  // namespace detail

}  // namespace palvex
