/*
 * Opens a loopback TCP connection through Connect and wraps it in an OpenSSL client session.
 * Handshake must succeed before Send and ReadAll, and the destructor frees the session, the
 * context and the socket. TlsExchange runs one handshake, one write and one read to the end,
 * returning an empty string when the handshake or the write fails.
 */
#include "support/TlsClient.h"

#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "support/TestServer.h"

namespace palvex::test {

TlsClient::TlsClient(uint16_t port, int receiveBuffer, uint32_t source)
    : socket_(Connect(port, source, receiveBuffer)), context_(SSL_CTX_new(TLS_client_method())) {
    // If the socket or the context could not be made, no session is created and the methods that
    // check ssl_ report failure.
    if (socket_ < 0 || !context_) return;
    ssl_ = SSL_new(context_);
    SSL_set_fd(ssl_, socket_);
}

TlsClient::~TlsClient() {
    if (ssl_) SSL_free(ssl_);
    if (context_) SSL_CTX_free(context_);
    if (socket_ >= 0) close(socket_);
}

bool TlsClient::Handshake() {
    return ssl_ && SSL_connect(ssl_) == 1;
}

bool TlsClient::Send(std::string_view bytes) {
    size_t written = 0;
    // Succeeds only if every byte was written in one call.
    return ssl_ && SSL_write_ex(ssl_, bytes.data(), bytes.size(), &written) == 1 &&
           written == bytes.size();
}

std::string TlsClient::ReadAll(std::chrono::milliseconds timeout) {
    const timeval limit{static_cast<time_t>(timeout.count() / 1000),
                        static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    // The receive timeout makes SSL_read_ex fail once no data arrives in time, which ends the
    // loop, as does the server closing the connection.
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string all;
    char buf[65536];
    size_t n = 0;
    while (ssl_ && SSL_read_ex(ssl_, buf, sizeof buf, &n) == 1)
        all.append(buf, n);
    return all;
}

std::string TlsExchange(uint16_t port, std::string_view request) {
    TlsClient client(port);
    if (!client.Handshake() || !client.Send(request)) return {};
    return client.ReadAll();
}

}  // namespace palvex::test
