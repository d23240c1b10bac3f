// The pieces of HTTPS without a server: the redirect target, the made
// certificate, and a certificate pair replaced on disk.

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "server/TlsCertificate.h"
#include "server/TlsContext.h"
#include "server/TlsRedirect.h"
#include "support/TempDir.h"

namespace palvex {
namespace {

TEST(TlsLocation, TakesTheRequestHostOrTheLocalAddress) {
    // The arguments are the request's Host value, the local address, the HTTPS port and the
    // target. The Host value's port is replaced by the HTTPS port, port 443 is left out, and an
    // IPv6 local address is bracketed.
    EXPECT_EQ(TlsLocation("example.org:8080", "10.0.0.1", 8443, "/a/b?c=1"),
              "https://example.org:8443/a/b?c=1");
    EXPECT_EQ(TlsLocation("[fe80::1]:80", "10.0.0.1", 443, "/x"), "https://[fe80::1]/x");
    EXPECT_EQ(TlsLocation("", "10.0.0.1", 8443, "/x"), "https://10.0.0.1:8443/x");
    EXPECT_EQ(TlsLocation("", "::1", 8443, "/x"), "https://[::1]:8443/x");
    // Anything a host cannot hold is not echoed into the answer head.
    EXPECT_EQ(TlsLocation("evil\"host", "10.0.0.1", 8443, "/x"), "https://10.0.0.1:8443/x");
    EXPECT_EQ(TlsLocation("a b", "10.0.0.1", 8443, "/x"), "https://10.0.0.1:8443/x");
    EXPECT_EQ(TlsLocation("[::1\r\nX: y]", "10.0.0.1", 8443, "/x"), "https://10.0.0.1:8443/x");
    // Bytes outside printable ASCII and the space are percent-escaped, and a "*" target becomes
    // "/".
    EXPECT_EQ(TlsLocation("h", "10.0.0.1", 8443, "/\xC3\xA4 \x01"), "https://h:8443/%C3%A4%20%01");
    EXPECT_EQ(TlsLocation("h", "10.0.0.1", 8443, "*"), "https://h:8443/");
}

// Returns the first PEM certificate in the text, or nullptr; the caller frees it with X509_free.
X509* ReadCert(const std::string& pem) {
    BIO* in = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    return cert;
}

TEST(SelfSigned, NamesKeyAndValidity) {
    std::string certPem, keyPem;
    // The first list holds DNS names and the second holds addresses; the call still succeeds with
    // "x" among the addresses.
    ASSERT_TRUE(MakeSelfSigned({{"myhost", "localhost"}, {"127.0.0.1", "::1", "192.168.1.5", "x"}},
                               certPem, keyPem));
    X509* cert = ReadCert(certPem);
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(X509_check_host(cert, "myhost", 0, 0, nullptr), 1);
    EXPECT_EQ(X509_check_host(cert, "localhost", 0, 0, nullptr), 1);
    EXPECT_EQ(X509_check_host(cert, "other", 0, 0, nullptr), 0);
    EXPECT_EQ(X509_check_ip_asc(cert, "127.0.0.1", 0), 1);
    EXPECT_EQ(X509_check_ip_asc(cert, "::1", 0), 1);
    EXPECT_EQ(X509_check_ip_asc(cert, "192.168.1.5", 0), 1);
    EXPECT_EQ(X509_check_ip_asc(cert, "10.0.0.1", 0), 0);
    // The key is borrowed from the certificate, so it is used only before X509_free.
    EVP_PKEY* key = X509_get0_pubkey(cert);
    EXPECT_EQ(EVP_PKEY_get_bits(key), 256);
    EXPECT_TRUE(EVP_PKEY_is_a(key, "EC"));
    int days = 0, seconds = 0;
    ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(cert), X509_get0_notAfter(cert)),
              1);
    EXPECT_EQ(days, kSelfSignedDays);  // and the hour of backdating
    // The certificate verifies with its own public key, so it is self-signed.
    EXPECT_EQ(X509_verify(cert, key), 1);
    X509_free(cert);
    const std::string fingerprint = PemFingerprint(certPem);
    // A SHA-256 digest is 32 bytes, shown as two digits each with one separator between them:
    // 64+31=95 characters.
    EXPECT_EQ(fingerprint.size(), 32u * 3 - 1);
    EXPECT_NE(fingerprint, PemFingerprint([] {
                  std::string other, otherKey;
                  MakeSelfSigned({{"localhost"}, {}}, other, otherKey);
                  return other;
              }()));
}

class TlsPair : public ::testing::Test {
  protected:
    // Writes a new pair over the files; returns the certificate's fingerprint.
    std::string WritePair(bool matching = true) {
        std::string certPem, keyPem, otherCert, otherKey;
        MakeSelfSigned({{"localhost"}, {}}, certPem, keyPem);
        MakeSelfSigned({{"localhost"}, {}}, otherCert, otherKey);
        // A new stamp even within the file system's time granularity.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        dir_.Write("key.pem", matching ? keyPem : otherKey);
        dir_.Write("cert.pem", certPem);
        return PemFingerprint(certPem);
    }
    // The fingerprint a new session would present.
    std::string SessionFingerprint(TTlsContext& context) {
        // A session without a socket (-1) is enough to see which certificate it would present;
        // nullptr yields an empty fingerprint.
        SSL* ssl = context.NewSession(-1);
        if (!ssl) return {};
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        X509_digest(SSL_get_certificate(ssl), EVP_sha256(), digest, &length);
        SSL_free(ssl);
        return FormatFingerprint(digest, length);
    }
    test::TempDir dir_;
};

TEST_F(TlsPair, ReplacedPairIsTakenByTheNextSessionAndABrokenOneKeepsTheOld) {
    const std::string first = WritePair();
    TTlsContext context(dir_ / "cert.pem", dir_ / "key.pem");
    ASSERT_TRUE(context.Load());
    EXPECT_EQ(context.Fingerprint(), first);
    EXPECT_EQ(SessionFingerprint(context), first);
    const std::string second = WritePair();
    // Replaced files are picked up by the next session, and Fingerprint() follows.
    EXPECT_EQ(SessionFingerprint(context), second);
    EXPECT_EQ(context.Fingerprint(), second);
    WritePair(false);  // a certificate caught without its key
    // Neither a mismatched key nor a deleted key file replaces the pair already loaded.
    EXPECT_EQ(SessionFingerprint(context), second);
    unlink((dir_ / "key.pem").c_str());
    EXPECT_EQ(SessionFingerprint(context), second);
}

TEST_F(TlsPair, MissingOrWrongKeyIsSaidClearly) {
    WritePair();
    std::string why;
    TTlsContext missing(dir_ / "cert.pem", dir_ / "none.pem");
    EXPECT_FALSE(missing.Load(&why));
    // The message names the key file and gives the system's error text.
    EXPECT_EQ(why, "Schlüssel " + (dir_ / "none.pem") + ": No such file or directory");
    // A context that never loaded gives no sessions.
    EXPECT_EQ(missing.NewSession(-1), nullptr);
    WritePair(false);
    TTlsContext wrong(dir_ / "cert.pem", dir_ / "key.pem");
    EXPECT_FALSE(wrong.Load(&why));
    EXPECT_TRUE(why.starts_with("Schlüssel " + (dir_ / "key.pem") + ": ")) << why;
}

}  // namespace
}  // namespace palvex
