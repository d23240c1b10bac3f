#include "server/TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace palvex {

namespace {

// TLS 1.2 suites with forward secrecy and authenticated encryption; TLS 1.3
// has nothing else.
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* kGroups = "X25519:P-256:P-384";
// One ticket per full handshake is enough for one browser to resume.
constexpr size_t kTicketsPerHandshake = 1;

std::string OpenSslReason() {
    const unsigned long error = ERR_get_error();
    ERR_clear_error();
    if (error == 0) return "unbekannter Fehler";
    const char* reason = ERR_reason_error_string(error);
    return reason ? reason : "unbekannter Fehler";
}

// A readable file, or the reason why not.
bool Readable(const std::string& what, const std::string& path, std::string* why) {
    if (access(path.c_str(), R_OK) == 0) return true;
    if (why) *why = what + " " + path + ": " + std::strerror(errno);
    return false;
}

void SetOptions(SSL_CTX* ctx) {
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION |
                                 SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_IGNORE_UNEXPECTED_EOF |
                                 SSL_OP_ENABLE_KTLS);
    SSL_CTX_set_cipher_list(ctx, kTls12Ciphers);
    SSL_CTX_set1_groups_list(ctx, kGroups);
    SSL_CTX_set_num_tickets(ctx, kTicketsPerHandshake);
    // A write that found no room is offered again from a buffer that may have
    // moved (the sender's string), and it may finish a record at a time.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                              SSL_MODE_RELEASE_BUFFERS);
    // One read takes whatever came (the client's Finished and its request
    // arrive together) instead of a header and then a body per record.
    // Every reader calls in again until the session wants more.
    SSL_CTX_set_read_ahead(ctx, 1);
}

// A context serving the pair; nullptr with the reason when it cannot.
SSL_CTX* BuildContext(const std::string& certFile, const std::string& keyFile, std::string* why) {
    if (!Readable("Zertifikat", certFile, why) || !Readable("Schlüssel", keyFile, why))
        return nullptr;
    ERR_clear_error();
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) {
        if (why) *why = OpenSslReason();
        return nullptr;
    }
    SetOptions(ctx);
    const char* failed = nullptr;
    if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1)
        failed = "Zertifikat ";
    else if (SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
             SSL_CTX_check_private_key(ctx) != 1)
        failed = "Schlüssel ";
    if (!failed) return ctx;
    if (why) *why = failed + (failed[0] == 'Z' ? certFile : keyFile) + ": " + OpenSslReason();
    SSL_CTX_free(ctx);
    return nullptr;
}

std::string FingerprintOf(SSL_CTX* ctx) {
    X509* cert = SSL_CTX_get0_certificate(ctx);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!cert || X509_digest(cert, EVP_sha256(), digest, &length) != 1) return {};
    return FormatFingerprint(digest, length);
}

}  // namespace

std::string FormatFingerprint(const unsigned char* digest, unsigned int length) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        if (i > 0) text += ':';
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0xF];
    }
    return text;
}

bool TTlsContext::TStamp::operator==(const TStamp& other) const {
    return Modified.tv_sec == other.Modified.tv_sec && Modified.tv_nsec == other.Modified.tv_nsec &&
           Size == other.Size && Inode == other.Inode;
}

TTlsContext::TTlsContext(std::string certFile, std::string keyFile)
    : CertFile_(std::move(certFile)), KeyFile_(std::move(keyFile)) {}

TTlsContext::~TTlsContext() {
    if (Context_) SSL_CTX_free(Context_);
}

TTlsContext::TStamp TTlsContext::StampOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    return {st.st_mtim, st.st_size, st.st_ino};
}

bool TTlsContext::LoadLocked(std::string* why) {
    // Stamped before reading: a file written meanwhile is read again next time.
    const TStamp cert = StampOf(CertFile_);
    const TStamp key = StampOf(KeyFile_);
    SSL_CTX* ctx = BuildContext(CertFile_, KeyFile_, why);
    // A pair that does not load is not tried again until it changes once more.
    CertStamp_ = cert;
    KeyStamp_ = key;
    if (!ctx) return false;
    if (Context_) SSL_CTX_free(Context_);  // sessions made from it hold their own reference
    Context_ = ctx;
    Fingerprint_ = FingerprintOf(ctx);
    return true;
}

bool TTlsContext::Load(std::string* why) {
    std::lock_guard lock(Lock_);
    return LoadLocked(why);
}

void TTlsContext::ReloadWhenChanged() {
    if (StampOf(CertFile_) == CertStamp_ && StampOf(KeyFile_) == KeyStamp_) return;
    // A pair caught half written does not match and keeps the old one; the
    // rest of the write changes the stamps again.
    LoadLocked(nullptr);
}

ssl_st* TTlsContext::NewSession(int socket) {
    std::lock_guard lock(Lock_);
    ReloadWhenChanged();
    if (!Context_) return nullptr;
    SSL* ssl = SSL_new(Context_);
    if (ssl && socket >= 0 && SSL_set_fd(ssl, socket) != 1) {
        SSL_free(ssl);
        return nullptr;
    }
    if (ssl) SSL_set_accept_state(ssl);
    return ssl;
}

std::string TTlsContext::Fingerprint() const {
    std::lock_guard lock(Lock_);
    return Fingerprint_;
}

}  // namespace palvex
