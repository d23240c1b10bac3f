#pragma once
// The host's own IPv4 addresses and the one to offer for use inside a LAN,
// and its global IPv6 address, which others reach without port forwarding.

#include <string>
#include <string_view>

namespace palvex {

// The IPv4 addresses of the interfaces that are up, in interface order, as
// dotted text joined by ","; empty when there are none or they cannot be read.
std::string LocalAddresses();
// From a comma-separated list: the first "192.168." address, else the last
// address outside loopback (127.x.x.x), else empty.
std::string PickLanAddress(std::string_view addresses);
// The same on LocalAddresses().
std::string PickLanAddress();

// From the kernel's IPv6 address table (the text of /proc/net/if_inet6): the
// first global address that is neither unique-local nor tentative,
// deprecated or failed, a stable one before a temporary privacy address;
// RFC 5952 text, empty when there is none.
std::string PickGlobalIPv6(std::string_view ifInet6);
// The same on this host's table.
std::string PickGlobalIPv6();

}  // namespace palvex
