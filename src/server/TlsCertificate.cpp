/*
 * Builds a self-signed P-256 certificate and its private key as PEM text, and computes a SHA-256
 * fingerprint of a PEM certificate. MakeSelfSigned generates the key and lets MakeCertificate fill
 * version, random serial, validity, subject and issuer, alternative names and extensions, then
 * sign. A failure in any step yields a null certificate and a false result. OpenSSL objects are
 * held in unique_ptrs whose TFree deleter calls the matching free function, so every early return
 * releases them.
 */
#include "server/TlsCertificate.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include "server/TlsContext.h"

namespace palvex {

namespace {

// Turns kSelfSignedDays into seconds for the notAfter time.
constexpr long kSecondsPerDay = 86400;
// Clocks of visitors may be a little behind.
constexpr long kBackdateSeconds = 3600;
// Values below 2^127 stay positive and fit in 16 octets, within the 20-octet serial limit of RFC
// 5280.
constexpr int kSerialBits = 127;

template <auto Free>
struct TFree {
    template <typename T>
    void operator()(T* p) const {
        Free(p);
    }
};
using TKey = std::unique_ptr<EVP_PKEY, TFree<EVP_PKEY_free>>;
using TCert = std::unique_ptr<X509, TFree<X509_free>>;
using TBio = std::unique_ptr<BIO, TFree<BIO_free>>;
using TNames = std::unique_ptr<GENERAL_NAMES, TFree<GENERAL_NAMES_free>>;

bool AddDnsName(GENERAL_NAMES* names, const std::string& host) {
    GENERAL_NAME* name = GENERAL_NAME_new();
    ASN1_IA5STRING* text = ASN1_IA5STRING_new();
    // On failure both pieces are freed here; on success GENERAL_NAME_set0_value gives ownership of
    // text to name.
    if (!name || !text || !ASN1_STRING_set(text, host.data(), static_cast<int>(host.size()))) {
        GENERAL_NAME_free(name);
        ASN1_IA5STRING_free(text);
        return false;
    }
    GENERAL_NAME_set0_value(name, GEN_DNS, text);
    return sk_GENERAL_NAME_push(names, name) > 0;
}

bool AddAddress(GENERAL_NAMES* names, const std::string& address) {
    ASN1_OCTET_STRING* bytes = a2i_IPADDRESS(address.c_str());
    // a2i_IPADDRESS gives null for text that is no IPv4 or IPv6 literal; such entries are skipped
    // without failing.
    if (!bytes) return true;  // not an address: left out
    GENERAL_NAME* name = GENERAL_NAME_new();
    if (!name) {
        ASN1_OCTET_STRING_free(bytes);
        return false;
    }
    GENERAL_NAME_set0_value(name, GEN_IPADD, bytes);
    return sk_GENERAL_NAME_push(names, name) > 0;
}

bool AddAltNames(X509* cert, const TCertificateNames& names) {
    TNames list(sk_GENERAL_NAME_new_null());
    if (!list) return false;
    for (const std::string& host : names.Hosts)
        if (!AddDnsName(list.get(), host)) return false;
    for (const std::string& address : names.Addresses)
        if (!AddAddress(list.get(), address)) return false;
    // The i2d call encodes the list, which TNames still owns and frees on every path.
    return X509_add1_ext_i2d(cert, NID_subject_alt_name, list.get(), 0, X509V3_ADD_DEFAULT) == 1;
}

bool AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Subject and issuer are both the certificate itself, so "hash" computes the subject key
    // identifier from its public key.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    const bool added = ext && X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return added;
}

bool SetRandomSerial(X509* cert) {
    BIGNUM* serial = BN_new();
    const bool set = serial && BN_rand(serial, kSerialBits, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) &&
                     BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert));
    BN_free(serial);
    return set;
}

bool SetSubject(X509* cert, const std::string& commonName) {
    X509_NAME* name = X509_get_subject_name(cert);
    // Length -1 lets OpenSSL take the null-terminated text; issuer equals subject, as a
    // self-signed certificate needs.
    const auto* text = reinterpret_cast<const unsigned char*>(commonName.c_str());
    return X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, text, -1, -1, 0) == 1 &&
           X509_set_issuer_name(cert, name) == 1;
}

TCert MakeCertificate(EVP_PKEY* key, const TCertificateNames& names) {
    TCert cert(X509_new());
    const std::string commonName = names.Hosts.empty() ? "localhost" : names.Hosts.front();
    const bool made =
        cert && X509_set_version(cert.get(), 2) && SetRandomSerial(cert.get()) &&
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kBackdateSeconds) &&
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), kSelfSignedDays * kSecondsPerDay) &&
        X509_set_pubkey(cert.get(), key) && SetSubject(cert.get(), commonName) &&
        AddAltNames(cert.get(), names) &&
        AddExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE") &&
        AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature") &&
        AddExtension(cert.get(), NID_ext_key_usage, "serverAuth") &&
        AddExtension(cert.get(), NID_subject_key_identifier, "hash") &&
        X509_sign(cert.get(), key, EVP_sha256()) > 0;
    return made ? std::move(cert) : nullptr;
}

std::string BioText(BIO* bio) {
    char* data = nullptr;
    // The memory BIO's data is not null-terminated, so exactly length bytes are copied.
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

}  // namespace

bool MakeSelfSigned(const TCertificateNames& names, std::string& certPem, std::string& keyPem) {
    const TKey key(EVP_EC_gen("P-256"));
    if (!key) return false;
    const TCert cert = MakeCertificate(key.get(), names);
    const TBio certOut(BIO_new(BIO_s_mem()));
    const TBio keyOut(BIO_new(BIO_s_mem()));
    // The key is written without encryption; on any failure certPem and keyPem are left untouched.
    if (!cert || !certOut || !keyOut || PEM_write_bio_X509(certOut.get(), cert.get()) != 1 ||
        PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1)
        return false;
    certPem = BioText(certOut.get());
    keyPem = BioText(keyOut.get());
    return true;
}

std::string PemFingerprint(const std::string& certPem) {
    const TBio in(BIO_new_mem_buf(certPem.data(), static_cast<int>(certPem.size())));
    // Only the first certificate in the PEM text is read.
    const TCert cert(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A parse or digest failure returns an empty string; for SHA-256, length becomes 32.
    if (!cert || X509_digest(cert.get(), EVP_sha256(), digest, &length) != 1) return {};
    return FormatFingerprint(digest, length);
}

}  // namespace palvex
