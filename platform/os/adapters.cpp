/*
 * Lists network interfaces from getifaddrs, which gives one entry per interface and address
 * family; the entries are merged by name into one AdapterInfo each. Each merged adapter then gets
 * its kind from AdapterTypeFromSysfs and its default gateway from ParseDefaultGateways over
 * /proc/net/route. The list is then sorted by interface index. Both helpers take their input as
 * arguments, so they can be tested on made-up folders and tables.
 */
#include "platform/os/adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace platform {
namespace {

// Only the first line is read; a missing or unreadable file gives an empty string.
std::string ReadSmallFile(const std::string& path) {
  std::ifstream file(path);
  std::string text;
  std::getline(file, text);
  return text;
}

std::string DottedIpv4(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

}  // namespace

uint32_t AdapterTypeFromSysfs(const std::string& interfaceFolder) {
  std::error_code error;
  const std::string typeText = ReadSmallFile(interfaceFolder + "/type");
  if (typeText.empty()) return kAdapterOther;
  // Text that is not a number, such as xyz, parses as 0 and so ends up as kAdapterOther.
  const long type = std::strtol(typeText.c_str(), nullptr, 10);
  if (type == 772) return kAdapterLoopback;  // ARPHRD_LOOPBACK
  if (type != 1) return kAdapterOther;       // 1 = ARPHRD_ETHER, also used by Wi-Fi
  // The error_code overload reports problems through error instead of throwing; such a path counts
  // as absent.
  if (std::filesystem::exists(interfaceFolder + "/wireless", error) ||
      std::filesystem::exists(interfaceFolder + "/phy80211", error)) {
    return kAdapterWireless;
  }
  return kAdapterEthernet;
}

std::map<std::string, std::string> ParseDefaultGateways(std::string_view routeTable) {
  // Columns: Iface Destination Gateway Flags ...; addresses are hex in network byte order
  // as the kernel stores them, printed as a host-order number.
  std::map<std::string, std::string> gateways;
  std::istringstream lines{std::string(routeTable)};
  std::string line;
  std::getline(lines, line);  // header
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags;
    if (!(fields >> name >> destination >> gateway >> flags)) continue;
    char* end = nullptr;
    const unsigned long destinationValue = std::strtoul(destination.c_str(), &end, 16);
    // Only default routes pass: the destination must be all hex digits with value 0.
    if (*end != '\0' || destinationValue != 0) continue;
    const unsigned long gatewayValue = std::strtoul(gateway.c_str(), &end, 16);
    // The gateway must be exactly 8 hex digits and nonzero, so a field like ZZZZZZZZ or a route
    // with no gateway is skipped.
    if (*end != '\0' || gateway.size() != 8 || gatewayValue == 0) continue;
    in_addr address{};
    // The parsed number goes into s_addr unchanged. For example, 0101A8C0 becomes 0x0101A8C0; on a
    // little-endian host its bytes in memory are C0 A8 01 01, which print as 192.168.1.1.
    address.s_addr = static_cast<in_addr_t>(gatewayValue);
    // emplace keeps an existing entry, so the first default route of an interface in table order
    // wins, whatever its metric.
    gateways.emplace(name, DottedIpv4(address));
  }
  return gateways;
}

std::vector<AdapterInfo> ListAdapters() {
  std::vector<AdapterInfo> adapters;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return adapters;
  std::map<std::string, AdapterInfo> byName;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_name == nullptr || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    // operator[] creates the adapter on its first entry and merges later ones into it.
    AdapterInfo& adapter = byName[entry->ifa_name];
    adapter.name = entry->ifa_name;
    adapter.up = (entry->ifa_flags & IFF_UP) != 0;
    if (entry->ifa_addr == nullptr) continue;
    // Only the first IPv4 address is taken, because later ones find ipAddress no longer at its
    // default.
    if (entry->ifa_addr->sa_family == AF_INET && adapter.ipAddress == "0.0.0.0") {
      adapter.ipAddress = DottedIpv4(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr);
    } else if (entry->ifa_addr->sa_family == AF_PACKET) {
      const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
      const size_t length = std::min<size_t>(link->sll_halen, sizeof link->sll_addr);
      adapter.hardwareAddress.assign(link->sll_addr, link->sll_addr + length);
    }
  }
  freeifaddrs(list);

  std::ifstream routeFile("/proc/net/route");
  // A route file that cannot be opened reads as empty, leaving every gateway at 0.0.0.0.
  const std::string routes((std::istreambuf_iterator<char>(routeFile)), std::istreambuf_iterator<char>());
  const auto gateways = ParseDefaultGateways(routes);
  for (auto& [name, adapter] : byName) {
    adapter.type = AdapterTypeFromSysfs("/sys/class/net/" + name);
    if (const auto it = gateways.find(name); it != gateways.end()) adapter.gateway = it->second;
    adapters.push_back(std::move(adapter));
  }
  // Interface-index order, as the system lists its adapters.
  std::stable_sort(adapters.begin(), adapters.end(), [](const AdapterInfo& a, const AdapterInfo& b) {
    return if_nametoindex(a.name.c_str()) < if_nametoindex(b.name.c_str());
  });
  return adapters;
}

}  // namespace platform
