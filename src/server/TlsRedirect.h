#pragma once
// Passwords never cross in clear while HTTPS runs: on the plain port a
// protected path is not challenged but sent to the same path on the HTTPS
// port.

#include <cstdint>
#include <string>
#include <string_view>

#include "server/ServerThread.h"

namespace palvex {

// True when conn arrived on the plain port while HTTPS runs; a protected
// path is then to be redirected instead of challenged.
bool MustRedirectToTls(const THttpServerThread& conn);

// Turns conn's answer into the redirect to its path on the HTTPS port.
void RedirectToTls(THttpServerThread& conn);

// "https://<host>[:port]<uri>": the host of the Host header value when it is
// a plain host name or address, else localHost (an address; IPv6 without
// brackets); bytes of uri that may not stand in a header are escaped.
std::string TlsLocation(std::string_view hostHeader, std::string_view localHost, uint16_t port,
                        std::string_view uri);

}  // namespace palvex
