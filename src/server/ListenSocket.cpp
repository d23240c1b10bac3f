// The listening socket: one for both families on "::" (IPv4 clients arrive
// as mapped addresses), IPv4 alone on a machine without IPv6, or the one
// address the Bind setting names.

#include "server/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "common/ClientAddress.h"

namespace palvex {

namespace {

// Bursts of connections wait in the queue instead of being dropped and
// retried by the client a second or more later.
constexpr int kListenBacklog = SOMAXCONN;
constexpr int kDeferAcceptSeconds = 5;

// Where a listener binds: an IPv4 or IPv6 socket address.
struct TListenAddress {
    sockaddr_storage Storage{};
    socklen_t Length = 0;
};

void WildcardIPv4(uint16_t port, TListenAddress& out) {
    out = {};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out.Storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    v4->sin_addr.s_addr = htonl(INADDR_ANY);
    out.Length = sizeof(sockaddr_in);
}

// The socket address of the Bind text: empty is the IPv6 wildcard (which
// takes IPv4 clients too); false for text that is no address.
bool ListenAddressOf(std::string_view text, uint16_t port, TListenAddress& out) {
    out = {};
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    TClientAddress address = TClientAddress::V6(0, 0);
    if (!text.empty() && !ParseAddress(text, address)) return false;
    if (!address.IsV6()) {
        WildcardIPv4(port, out);
        reinterpret_cast<sockaddr_in*>(&out.Storage)->sin_addr.s_addr = address.V4();
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out.Storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    const std::array<uint8_t, 16> bytes = address.V6Bytes();
    std::memcpy(&v6->sin6_addr, bytes.data(), bytes.size());
    out.Length = sizeof(sockaddr_in6);
    return true;
}

// Errors of an IPv6 socket or bind on a machine without usable IPv6.
bool IPv6Missing(int error) {
    return error == EAFNOSUPPORT || error == EPROTONOSUPPORT || error == EADDRNOTAVAIL;
}

int BindListener(const TListenAddress& address, int* error) {
    const int family = address.Storage.ss_family;
    const int s = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        if (error) *error = errno;
        return -1;
    }
    const int one = 1;
    const int zero = 0;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // One socket for both families: IPv4 clients arrive as mapped addresses.
    if (family == AF_INET6) setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    // A connection is handed to accept once its first bytes are there, so
    // its thread starts with data to read instead of waiting for it.
    const int deferSeconds = kDeferAcceptSeconds;
    setsockopt(s, IPPROTO_TCP, TCP_DEFER_ACCEPT, &deferSeconds, sizeof deferSeconds);
    if (bind(s, reinterpret_cast<const sockaddr*>(&address.Storage), address.Length) != 0 ||
        listen(s, kListenBacklog) != 0) {
        if (error) *error = errno;
        close(s);
        return -1;
    }
    return s;
}

}  // namespace

namespace detail {

int OpenListener(uint16_t port, std::string_view bindAddress, int* error) {
    TListenAddress address;
    int failure = EINVAL;
    int s = ListenAddressOf(bindAddress, port, address) ? BindListener(address, &failure) : -1;
    // Without IPv6 in the kernel (or switched off) the wildcard falls back to
    // IPv4 alone, as before there was IPv6.
    if (s < 0 && bindAddress.empty() && IPv6Missing(failure)) {
        WildcardIPv4(port, address);
        s = BindListener(address, &failure);
    }
    if (s < 0 && error) *error = failure;
    return s;
}

}  // namespace detail

}  // namespace palvex
