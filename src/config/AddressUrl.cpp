/*
 * Checks a text for an IPv4 address and builds the copyable server URL from an address and a port.
 * SchemeUrl does the work for both schemes and leaves the port out when it equals the scheme's
 * default.
 */
#include "config/AddressUrl.h"

#include "common/Codecs.h"
#include "common/TextConv.h"

namespace palvex {

namespace {

constexpr size_t kMaxAddressText = 255;
constexpr int kHttpPort = 80;
constexpr int kHttpsPort = 443;

std::string SchemeUrl(std::string_view scheme, std::string_view address, int port,
                      int defaultPort) {
    // An IPv6 address goes in brackets, or its colons would read as the port.
    const bool v6 = address.find(':') != std::string_view::npos;
    std::string url =
        std::string(scheme) + (v6 ? "[" + std::string(address) + "]" : std::string(address));
    if (port != defaultPort) url += ":" + std::to_string(port);
    return url + "/";
}

}  // namespace

std::string AddressText(std::string_view text) {
    const std::string_view address = TrimBlanks(text.substr(0, kMaxAddressText));
    return ParseIPv4(address) != 0 ? std::string(address) : std::string();
}

std::string AddressUrl(std::string_view address, int port) {
    return SchemeUrl("http://", address, port, kHttpPort);
}

std::string HttpsAddressUrl(std::string_view address, int port) {
    return SchemeUrl("https://", address, port, kHttpsPort);
}

}  // namespace palvex
