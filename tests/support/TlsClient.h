#pragma once
// A TLS client for tests on a blocking loopback socket. It checks no
// certificate: the tests look at the bytes that come through.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

struct ssl_st;
struct ssl_ctx_st;

namespace palvex::test {

class TlsClient {
  public:
    // Connects to 127.0.0.1:port (receive buffer and source as for Connect).
    explicit TlsClient(uint16_t port, int receiveBuffer = 0, uint32_t source = 0);
    ~TlsClient();
    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;

    bool Handshake();
    bool Send(std::string_view bytes);
    // Reads until the server closes, an error or the time-out.
    std::string ReadAll(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    int Socket() const { return socket_; }

  private:
    int socket_ = -1;
    ssl_ctx_st* context_ = nullptr;
    ssl_st* ssl_ = nullptr;
};

// Handshake, request, the whole answer; empty when the handshake failed.
std::string TlsExchange(uint16_t port, std::string_view request);

}  // namespace palvex::test
