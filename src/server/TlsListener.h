#pragma once
// The second listener: connections on it speak TLS and then go through the
// same pipeline as those of the plain port. One thread accepts; each
// connection gets a thread of its own (its handshake costs far more than
// the thread).

#include <memory>

#include "server/HttpServer.h"

namespace palvex {

// Opens the server's HttpsPort for the run (its TlsListenSocket); false when
// the port cannot be opened.
bool OpenTlsListener(const THttpServer& server, TConnectionList& run);
// Starts accepting on the run's TLS listener; when no thread can be had,
// the listener is shut down and nobody is served on it.
void StartTlsAccepting(THttpServer& server, const std::shared_ptr<TConnectionList>& run);

}  // namespace palvex
