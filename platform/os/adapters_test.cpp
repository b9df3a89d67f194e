/*
 * Tests the adapter helpers in three ways. The kind lookup runs on interface folders built under a
 * fresh mkdtemp folder, and gateway parsing runs on a hand-written route table. ListAdapters runs
 * on the real machine, where only properties that hold on any machine are checked.
 */
#include "platform/os/adapters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace platform {
namespace {

TEST(AdapterTypeFromSysfs, TellsWiredFromWireless) {
  char pattern[] = "/tmp/adapters_test.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  struct Case {
    const char* name;
    const char* typeFile;  // null: no type file
    const char* marker;    // an extra entry in the folder, or null
    uint32_t expected;
  } cases[] = {
      {"ethernet", "1\n", nullptr, kAdapterEthernet},
      {"wifi with wireless entry", "1\n", "wireless", kAdapterWireless},
      {"wifi with phy80211 link", "1\n", "phy80211", kAdapterWireless},
      {"loopback", "772\n", nullptr, kAdapterLoopback},
      {"tunnel", "65534\n", nullptr, kAdapterOther},
      {"no type file", nullptr, nullptr, kAdapterOther},
      {"garbage type", "xyz\n", nullptr, kAdapterOther},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own folder (if0, if1 and so on), so one case's files cannot affect
    // another.
    const std::string folder = root + "/if" + std::to_string(n++);
    std::filesystem::create_directories(folder);
    if (c.typeFile != nullptr) std::ofstream(folder + "/type") << c.typeFile;
    // The marker is made as a folder, since the code only checks that the name exists.
    if (c.marker != nullptr) std::filesystem::create_directories(folder + "/" + c.marker);
    EXPECT_EQ(AdapterTypeFromSysfs(folder), c.expected) << c.name;
  }
  std::filesystem::remove_all(root);
}

TEST(ParseDefaultGateways, TakesTheFirstDefaultRoutePerInterface) {
  const std::string table =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
      "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
      "wlan0\t00000000\t01000A0A\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
      "wlan0\t00000000\t02000A0A\t0003\t0\t0\t700\t00000000\t0\t0\t0\n"
      "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
      "broken line\n"
      "tun0\t00000000\tZZZZZZZZ\t0003\n";
  // Of the seven data lines only two count. The second eth0 row and docker0 are not default
  // routes, the broken line has too few fields, and tun0's gateway is not hex. The second wlan0
  // default is ignored because it comes after the first.
  const auto gateways = ParseDefaultGateways(table);
  EXPECT_EQ(gateways.size(), 2u);
  EXPECT_EQ(gateways.at("eth0"), "192.168.1.1");
  EXPECT_EQ(gateways.at("wlan0"), "10.10.0.1");
  EXPECT_TRUE(ParseDefaultGateways("").empty());
}

TEST(ListAdapters, ListsThisMachineWithoutLoopback) {
  for (const AdapterInfo& adapter : ListAdapters()) {
    // Loopback is dropped by its flag before any kind is given, so no adapter may appear as
    // kAdapterLoopback.
    EXPECT_NE(adapter.type, kAdapterLoopback) << adapter.name;
    EXPECT_FALSE(adapter.name.empty());
    EXPECT_LE(adapter.hardwareAddress.size(), 8u) << adapter.name;
  }
}

}  // namespace
}  // namespace platform
