#pragma once
// HTTPS from the settings: the certificate pair the server is given, or a
// self-signed one made on the first start and kept in the data folder.

#include <string>

#include "config/ProgramPaths.h"
#include "config/Settings.h"
#include "server/HttpServer.h"
#include "server/TlsCertificate.h"

namespace palvex {

// Where a made certificate and its key are kept, in the data folder.
inline constexpr std::string_view kMadeCertName = "https-cert.pem";
inline constexpr std::string_view kMadeKeyName = "https-key.pem";

struct THttpsSetup {
    // Empty when HTTPS is off or ready, else why it stays off.
    std::string Problem;
    // The certificate file, and whether it was made just now.
    std::string CertFile;
    bool Made = false;
};

// Sets the server's HttpsPort and certificate for the next start from the
// settings (HttpsPort 0: off). A pair that cannot be had leaves HTTPS off;
// plain HTTP is not touched.
THttpsSetup PrepareHttps(const TServerSettings& settings, const TProgramPaths& paths,
                         THttpServer& server);

// The names a made certificate is valid for: this host's name, "localhost",
// the loopback addresses and the host's own addresses.
TCertificateNames DefaultCertificateNames();

}  // namespace palvex
