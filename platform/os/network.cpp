/*
 * Decides whether the network is usable: the process-wide atomic override first, then an interface
 * scan with getifaddrs, then whether every service URL points at this machine. UrlHost slices the
 * host out of a URL. IsLocalHost accepts the localhost names and loopback addresses, then compares
 * the address with the machine's interface addresses.
 */
#include "platform/os/network.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <atomic>
#include <cstring>

namespace platform {
namespace {

// -1 = probe, 0 = forced no, 1 = forced yes.
std::atomic<int> g_override{-1};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace

// Maps the optional onto the three stored states: no value gives -1, false gives 0, true gives 1.
void SetNetworkAliveOverride(std::optional<bool> answer) { g_override = answer ? (*answer ? 1 : 0) : -1; }

std::string UrlHost(const std::string& url) {
  std::string_view rest = url;
  const size_t scheme = rest.find("://");
  // Without a scheme, the whole string is read as starting with the host.
  if (scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // The user info ends at the last '@' before the path.
  const size_t at = rest.rfind('@');
  if (at != std::string_view::npos) rest.remove_prefix(at + 1);
  // A bracketed IPv6 literal gives the text between the brackets, and any port after ']' is
  // ignored; a missing ']' gives an empty host.
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) return {};
    return std::string(rest.substr(1, close - 1));
  }
  // Drops a port; the host is everything before the first colon.
  return std::string(rest.substr(0, rest.find(':')));
}

bool IsLocalHost(const std::string& host) {
  std::string lower;
  for (char c : host) lower.push_back(Lower(c));
  if (lower == "localhost" || lower == "localhost.") return true;
  in_addr v4{};
  in6_addr v6{};
  // inet_pton accepts only numeric literals, so any name other than localhost fails both checks
  // and is refused without a lookup.
  const bool isV4 = inet_pton(AF_INET, host.c_str(), &v4) == 1;
  const bool isV6 = !isV4 && inet_pton(AF_INET6, host.c_str(), &v6) == 1;
  if (!isV4 && !isV6) return false;
  if (isV4 && (ntohl(v4.s_addr) >> 24) == 127) return true;
  if (isV6 && IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool local = false;
  for (ifaddrs* e = list; e != nullptr && !local; e = e->ifa_next) {
    if (e->ifa_addr == nullptr) continue;
    if (isV4 && e->ifa_addr->sa_family == AF_INET) {
      // Both addresses are in network byte order, so they are compared as they are.
      local = reinterpret_cast<const sockaddr_in*>(e->ifa_addr)->sin_addr.s_addr == v4.s_addr;
    } else if (isV6 && e->ifa_addr->sa_family == AF_INET6) {
      local = std::memcmp(&reinterpret_cast<const sockaddr_in6*>(e->ifa_addr)->sin6_addr, &v6, sizeof v6) == 0;
    }
  }
  freeifaddrs(list);
  return local;
}

bool IsNetworkAlive(const std::vector<std::string>& serviceUrls) {
  const int forced = g_override.load();
  if (forced >= 0) return forced == 1;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    bool up = false;
    for (ifaddrs* e = list; e != nullptr && !up; e = e->ifa_next) {
      const unsigned flags = e->ifa_flags;
      // One interface that is up, running and not loopback is enough.
      up = (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 && (flags & IFF_LOOPBACK) == 0;
    }
    freeifaddrs(list);
    if (up) return true;
  }
  // Offline, the service is still reachable when it runs on this very machine.
  if (serviceUrls.empty()) return false;
  for (const std::string& url : serviceUrls) {
    // A single URL that points elsewhere makes the answer false.
    if (!IsLocalHost(UrlHost(url))) return false;
  }
  return true;
}

}  // namespace platform
