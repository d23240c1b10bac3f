#include "app/HttpsSetup.h"

#include <unistd.h>

#include <climits>
#include <memory>

#include "config/LocalAddresses.h"
#include "config/PathOps.h"
#include "config/TextFile.h"
#include "server/TlsContext.h"

namespace palvex {

namespace {

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = "";
    if (gethostname(name, sizeof name) != 0) return {};
    name[HOST_NAME_MAX] = '\0';
    return name;
}

bool FileThere(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Makes the pair; the key first and readable by its owner only, so a
// certificate never stands without its key.
bool MakePair(const std::string& certFile, const std::string& keyFile, std::string& why) {
    std::string certPem;
    std::string keyPem;
    if (!MakeSelfSigned(DefaultCertificateNames(), certPem, keyPem)) {
        why = "Zertifikat konnte nicht erzeugt werden";
        return false;
    }
    if (!ForceFolders(keyFile) || !WriteFileReplacing(keyFile, keyPem, true) ||
        !WriteFileReplacing(certFile, certPem)) {
        why = "Zertifikat konnte nicht gespeichert werden: " + certFile;
        return false;
    }
    return true;
}

}  // namespace

TCertificateNames DefaultCertificateNames() {
    TCertificateNames names;
    const std::string host = HostName();
    if (!host.empty() && host != "localhost") names.Hosts.push_back(host);
    names.Hosts.push_back("localhost");
    names.Addresses = {"127.0.0.1", "::1"};
    const std::string own = LocalAddresses();
    for (size_t start = 0; start < own.size();) {
        const size_t comma = std::min(own.find(',', start), own.size());
        const std::string address = own.substr(start, comma - start);
        if (!address.empty() && address != "127.0.0.1") names.Addresses.push_back(address);
        start = comma + 1;
    }
    return names;
}

THttpsSetup PrepareHttps(const TServerSettings& s, const TProgramPaths& paths,
                         THttpServer& server) {
    server.HttpsPort = 0;
    server.Tls.reset();
    THttpsSetup setup;
    if (s.HttpsPort == 0) return setup;
    if (s.HttpsPort < 0 || s.HttpsPort > kMaxPort) {
        setup.Problem = "HttpsPort " + std::to_string(s.HttpsPort) + " ist kein Port";
        return setup;
    }
    std::string certFile = paths.DataFolder + std::string(kMadeCertName);
    std::string keyFile = paths.DataFolder + std::string(kMadeKeyName);
    if (!s.CertFile.empty()) {
        certFile = MakeAbsolutePath(s.CertFile, paths.ConfigFolder);
        // One PEM file may hold both.
        keyFile = s.KeyFile.empty() ? certFile : MakeAbsolutePath(s.KeyFile, paths.ConfigFolder);
    } else if (!s.KeyFile.empty()) {
        setup.Problem = "KeyFile ohne CertFile";
        return setup;
    } else if (!FileThere(certFile) || !FileThere(keyFile)) {
        if (!MakePair(certFile, keyFile, setup.Problem)) return setup;
        setup.Made = true;
    }
    setup.CertFile = certFile;
    auto context = std::make_shared<TTlsContext>(certFile, keyFile);
    if (!context->Load(&setup.Problem)) return setup;
    server.HttpsPort = static_cast<uint16_t>(s.HttpsPort);
    server.Tls = std::move(context);
    return setup;
}

}  // namespace palvex
