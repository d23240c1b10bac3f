#pragma once
// The second listener: connections on it speak TLS and then go through the
// same pipeline as those of the plain port, on a pool of reused threads of
// its own (ConnectionThreads.h).

#include <memory>

#include "server/HttpServer.h"

namespace palvex {

// Opens the server's HttpsPort for the run (its Secure listener, with the
// server's certificate pair); false when the port cannot be opened.
bool OpenTlsListener(const THttpServer& server, TConnectionList& run);
// Starts accepting on the run's TLS listener; when no thread can be had,
// the listener is shut down and nobody is served on it.
void StartTlsAccepting(THttpServer& server, const std::shared_ptr<TConnectionList>& run);
// Makes a connection just accepted on the TLS listener speak TLS with the
// pair; its handshake runs when its request is read.
void BeginTls(THttpServerThread& conn, std::shared_ptr<TTlsContext> context);

}  // namespace palvex
