#pragma once
// The server's TLS settings and its certificate pair: TLS 1.2 and 1.3,
// ECDHE key exchange and AEAD ciphers only, no compression, no
// renegotiation. A certificate or key file changed on disk is taken for the
// next connection, so a renewed certificate needs no restart.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>

struct ssl_st;
struct ssl_ctx_st;

namespace palvex {

class TTlsContext {
  public:
    TTlsContext(std::string certFile, std::string keyFile);
    ~TTlsContext();
    TTlsContext(const TTlsContext&) = delete;
    TTlsContext& operator=(const TTlsContext&) = delete;

    // Loads the pair (the certificate file may hold its chain after it);
    // false, with the reason in why, when it cannot serve.
    bool Load(std::string* why = nullptr);
    // A new server session on socket (-1: none yet, for memory transports)
    // with the pair as it is on disk now; a pair that does not load keeps the
    // previous one. nullptr when there is none.
    ssl_st* NewSession(int socket);
    // SHA-256 of the certificate in use: "AB:12:..." (32 pairs).
    std::string Fingerprint() const;

  private:
    struct TStamp {
        timespec Modified{};
        off_t Size = -1;
        ino_t Inode = 0;
        bool operator==(const TStamp& other) const;
    };
    static TStamp StampOf(const std::string& path);
    void ReloadWhenChanged();
    bool LoadLocked(std::string* why);

    const std::string CertFile_;
    const std::string KeyFile_;
    mutable std::mutex Lock_;  // a leaf
    ssl_ctx_st* Context_ = nullptr;
    TStamp CertStamp_;
    TStamp KeyStamp_;
    std::string Fingerprint_;
};

// The fingerprint form of a SHA-256 digest of DER bytes.
std::string FormatFingerprint(const unsigned char* digest, unsigned int length);

}  // namespace palvex
