// The network adapters of this machine, in the shape the machine identity needs: interface
// kind, first IPv4 address, first gateway and hardware address.
//
// Kinds follow the usual interface-type numbers: 6 for Ethernet, 71 for IEEE 802.11 wireless,
// 24 for loopback, 1 for anything else. The kernel reports type 1 for both Ethernet and Wi-Fi;
// an interface with a "wireless" or "phy80211" entry in its /sys/class/net folder is wireless.
// Reading is done afresh at every call; safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr uint32_t kAdapterEthernet = 6;
constexpr uint32_t kAdapterWireless = 71;
constexpr uint32_t kAdapterLoopback = 24;
constexpr uint32_t kAdapterOther = 1;

struct AdapterInfo {
  std::string name;                     // interface name, e.g. "eth0"
  uint32_t type = kAdapterOther;
  std::string ipAddress = "0.0.0.0";    // first IPv4 address, dotted
  std::string gateway = "0.0.0.0";      // first default gateway, dotted; "0.0.0.0" when none
  std::vector<uint8_t> hardwareAddress;  // usually 6 bytes; empty when unknown
  bool up = true;                        // the interface is administratively up
};

// The adapters in interface-index order (loopback excluded).
std::vector<AdapterInfo> ListAdapters();

// The kind of an interface from its /sys/class/net folder (e.g. "/sys/class/net/eth0").
uint32_t AdapterTypeFromSysfs(const std::string& interfaceFolder);

// Default gateways by interface name from the text of /proc/net/route (first one per name).
std::map<std::string, std::string> ParseDefaultGateways(std::string_view routeTable);

}  // namespace platform
