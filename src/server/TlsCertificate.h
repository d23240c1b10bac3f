#pragma once
// A self-signed certificate for a server that was given none: ECDSA P-256,
// valid for two years for the names and addresses it is reached by.

#include <string>
#include <vector>

namespace palvex {

constexpr int kSelfSignedDays = 730;

struct TCertificateNames {
    std::vector<std::string> Hosts;      // DNS names; the first is the subject
    std::vector<std::string> Addresses;  // IPv4 or IPv6 text
};

// PEM texts of a new key and a certificate for names; false when OpenSSL
// cannot make them.
bool MakeSelfSigned(const TCertificateNames& names, std::string& certPem, std::string& keyPem);

// SHA-256 fingerprint ("AB:12:...") of the first certificate of a PEM text;
// empty when there is none.
std::string PemFingerprint(const std::string& certPem);

}  // namespace palvex
