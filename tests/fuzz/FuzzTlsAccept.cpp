// libFuzzer target: arbitrary bytes from a client on the TLS port, through
// the server's first-byte check, handshake and reads, over memory BIOs.

#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "server/TlsCertificate.h"
#include "server/TlsContext.h"
#include "server/TlsSession.h"

using namespace palvex;

namespace {

constexpr int kMaxSteps = 8;
constexpr int kStates = 64;

// OpenSSL is not instrumented: each handshake state reached enters a function
// of its own, so the fuzzer sees it as coverage and keeps inputs that get
// further into the handshake.
template <int N>
__attribute__((noinline)) void Reached() {
    asm volatile("");
}
template <int... N>
constexpr std::array<void (*)(), sizeof...(N)> ReachedTable(std::integer_sequence<int, N...>) {
    return {&Reached<N>...};
}
constexpr auto kReached = ReachedTable(std::make_integer_sequence<int, kStates>{});

void NoteState(SSL* ssl) {
    const int state = static_cast<int>(SSL_get_state(ssl));
    if (state >= 0 && state < kStates) kReached[static_cast<size_t>(state)]();
}

// A made pair in a folder of its own, loaded once.
TTlsContext& Context() {
    static TTlsContext* context = [] {
        char folder[] = "/tmp/palvex-fuzz-tls-XXXXXX";
        const std::string base = std::string(mkdtemp(folder)) + "/";
        std::string certPem, keyPem;
        if (!MakeSelfSigned({{"localhost"}, {"127.0.0.1"}}, certPem, keyPem)) abort();
        FILE* cert = fopen((base + "cert.pem").c_str(), "w");
        FILE* key = fopen((base + "key.pem").c_str(), "w");
        fputs(certPem.c_str(), cert);
        fputs(keyPem.c_str(), key);
        fclose(cert);
        fclose(key);
        auto* made = new TTlsContext(base + "cert.pem", base + "key.pem");
        if (!made->Load()) abort();
        // Loaded: a pair gone from disk keeps the loaded one.
        unlink((base + "cert.pem").c_str());
        unlink((base + "key.pem").c_str());
        rmdir(base.c_str());
        return made;
    }();
    return *context;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0) ClassifyFirstByte(data[0]);
    SSL* ssl = Context().NewSession(-1);
    BIO* in = BIO_new_mem_buf(data, static_cast<int>(size));
    BIO* out = BIO_new(BIO_s_mem());
    BIO_set_mem_eof_return(in, -1);  // the end of the input is a client that waits
    SSL_set_bio(ssl, in, out);
    TTlsStep step = TTlsStep::WantRead;
    for (int i = 0; i < kMaxSteps && step != TTlsStep::Done && step != TTlsStep::Failed; ++i) {
        step = TlsHandshakeStep(ssl);
        NoteState(ssl);
    }
    if (step == TTlsStep::Done) {
        char buf[4096];
        size_t n = 0;
        while (SSL_read_ex(ssl, buf, sizeof buf, &n) == 1) {
        }
    }
    SSL_free(ssl);
    return 0;
}
