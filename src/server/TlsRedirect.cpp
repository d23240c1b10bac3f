/*
 * Turns a request on the plain port into a redirect to the HTTPS port. RedirectToTls sets the
 * redirect status, clears the realm and fills Location from TlsLocation. TlsLocation uses the Host
 * header's host only when HostOf accepts every character in it. Otherwise it uses the socket's
 * local address from getsockname. It then adds the port unless it is 443, and escapes the request
 * URI byte by byte.
 */
#include "server/TlsRedirect.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "server/RequestParser.h"

namespace palvex {

namespace {

constexpr uint16_t kDefaultHttpsPort = 443;

bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-';
}

bool IsBracketedChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
           c == '.';
}

// The host part of a Host header value ("name:port", "[v6]:port"), or empty
// when it holds anything a host cannot.
std::string_view HostOf(std::string_view value) {
    if (value.starts_with('[')) {
        const size_t close = value.find(']');
        // close < 2 rejects "[]" with nothing inside; "[::1]:8080" gives close 4 and the host
        // "[::1]", brackets kept.
        if (close == std::string_view::npos || close < 2) return {};
        for (char c : value.substr(1, close - 1))
            if (!IsBracketedChar(c)) return {};
        return value.substr(0, close + 1);
    }
    // The port after the first colon is cut off: "example.org:8080" gives "example.org". A bare
    // IPv6 address like "::1" leaves an empty host, so the local address is used.
    const std::string_view host = value.substr(0, value.find(':'));
    for (char c : host)
        if (!IsHostChar(c)) return {};
    return host;
}

// The address the client reached this server on.
std::string LocalAddressOf(int socket) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    char text[INET6_ADDRSTRLEN] = "";
    // Falls back to "localhost" when the local address cannot be read or printed.
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "localhost";
    if (addr.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&addr)->sin6_addr, text, sizeof text);
    else
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&addr)->sin_addr, text, sizeof text);
    return text[0] ? text : "localhost";
}

void AppendEscapedPath(std::string& out, std::string_view uri) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // A URI without a leading slash is replaced whole by "/", so the Location always has a path.
    if (!uri.starts_with('/')) uri = "/";
    for (char ch : uri) {
        const auto c = static_cast<unsigned char>(ch);
        // Space, control bytes, DEL and bytes above 0x7E become %XX (a space gives %20); '%'
        // itself passes unchanged.
        if (c > ' ' && c < 0x7F) {
            out += ch;
            continue;
        }
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
}

}  // namespace

bool MustRedirectToTls(const THttpServerThread& conn) {
    return !conn.Tls && conn.Server->HttpsPort != 0;
}

std::string TlsLocation(std::string_view hostHeader, std::string_view localHost, uint16_t port,
                        std::string_view uri) {
    std::string location = "https://";
    const std::string_view host = HostOf(hostHeader);
    if (!host.empty()) {
        location += host;
    } else if (localHost.find(':') != std::string_view::npos) {
        location += '[';
        location += localHost;
        location += ']';
    } else {
        location += localHost;
    }
    // Port 8443, for example, appends ":8443".
    if (port != kDefaultHttpsPort) location += ':' + std::to_string(port);
    AppendEscapedPath(location, uri);
    return location;
}

void RedirectToTls(THttpServerThread& conn) {
    conn.Status = rsRedirect;
    conn.Realm.clear();
    conn.Location = TlsLocation(GetHeader(conn, "Host"), LocalAddressOf(conn.Socket),
                                conn.Server->HttpsPort, conn.RequestURI);
}

}  // namespace palvex
