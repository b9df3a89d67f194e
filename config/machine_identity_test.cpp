/*
 * Tests the machine-identity routines with tables: adapter lists against the chosen IP and MAC,
 * version facts against Windows names, then the live probes, the GUID text and the copy and hex
 * helpers. The selection and naming cases need no real system. MachineProbes and NewGuidText run
 * against this machine, so they check only the shape of the texts and how the buffers are filled,
 * not their values.
 */
#include "config/machine_identity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>
#include <string>

#include "platform/os/codepage.h"

namespace {

using platform::AdapterInfo;
using platform::kAdapterEthernet;
using platform::kAdapterOther;
using platform::kAdapterWireless;

// Builds one adapter; mac defaults to empty and up to true, so a case spells out only what it
// tests.
AdapterInfo Adapter(uint32_t type, const char* ip, const char* gateway, std::vector<uint8_t> mac = {}, bool up = true) {
  AdapterInfo a;
  a.type = type;
  a.ipAddress = ip;
  a.gateway = gateway;
  a.hardwareAddress = std::move(mac);
  a.up = up;
  return a;
}

// The three hardware addresses are distinct, so the expected MAC shows which adapter was chosen;
// kVirtualMac belongs only to adapters that must be passed over.
const std::vector<uint8_t> kWiredMac = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
const std::vector<uint8_t> kOtherMac = {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
const std::vector<uint8_t> kVirtualMac = {0x02, 0x42, 0x00, 0x00, 0x00, 0x01};

// Each case checks the IP and the MAC from the same list, so if the two came from different
// adapters, one of the checks would fail.
TEST(SelectLocalIpAndMac, BothComeFromOneAdapterThatIsUpWithAnAddress) {
  struct Case {
    const char* name;
    std::vector<AdapterInfo> adapters;
    const char* ip;
    const char* mac;
  } cases[] = {
      {"no adapters", {}, "", ""},
      {"wired with gateway",
       {Adapter(kAdapterEthernet, "192.168.1.5", "192.168.1.1", kWiredMac)}, "192.168.1.5", "00-1A-2B-3C-4D-5E"},
      {"a down wired adapter without address listed first is passed over",
       {Adapter(kAdapterEthernet, "0.0.0.0", "0.0.0.0", kVirtualMac, false),
        Adapter(kAdapterEthernet, "10.0.0.5", "10.0.0.1", kWiredMac)},
       "10.0.0.5", "00-1A-2B-3C-4D-5E"},
      {"an adapter that is down does not count even with an address",
       {Adapter(kAdapterEthernet, "10.9.9.9", "10.9.9.1", kVirtualMac, false),
        Adapter(kAdapterWireless, "192.168.8.9", "192.168.8.1", kOtherMac)},
       "192.168.8.9", "AA-BB-CC-DD-EE-FF"},
      {"wired without gateway, wireless with: both from the wireless",
       {Adapter(kAdapterEthernet, "10.0.0.5", "0.0.0.0", kWiredMac),
        Adapter(kAdapterWireless, "192.168.8.9", "192.168.8.1", kOtherMac)},
       "192.168.8.9", "AA-BB-CC-DD-EE-FF"},
      {"wired listed after wireless still wins",
       {Adapter(kAdapterWireless, "192.168.8.9", "192.168.8.1", kOtherMac),
        Adapter(kAdapterEthernet, "10.0.0.5", "10.0.0.1", kWiredMac)},
       "10.0.0.5", "00-1A-2B-3C-4D-5E"},
      {"nothing has a gateway: the first wired adapter with an address",
       {Adapter(kAdapterWireless, "2.2.2.2", "0.0.0.0", kOtherMac), Adapter(kAdapterEthernet, "10.0.0.5", "0.0.0.0", kWiredMac)},
       "10.0.0.5", "00-1A-2B-3C-4D-5E"},
      {"wired with gateway but no address: the wireless",
       {Adapter(kAdapterEthernet, "0.0.0.0", "10.0.0.1", kWiredMac), Adapter(kAdapterWireless, "2.2.2.2", "2.2.2.254", kOtherMac)},
       "2.2.2.2", "AA-BB-CC-DD-EE-FF"},
      {"no adapter has an address", {Adapter(kAdapterEthernet, "0.0.0.0", "0.0.0.0", kWiredMac)}, "", ""},
      {"other kinds are ignored", {Adapter(kAdapterOther, "5.5.5.5", "5.5.5.1", kOtherMac)}, "", ""},
      {"no hardware address: ip alone", {Adapter(kAdapterWireless, "2.2.2.2", "2.2.2.254")}, "2.2.2.2", ""},
      {"short hardware address is zero-filled",
       {Adapter(kAdapterEthernet, "10.0.0.5", "0.0.0.0", {0x01, 0x02})}, "10.0.0.5", "01-02-00-00-00-00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SelectLocalIp(c.adapters), c.ip) << c.name;
    EXPECT_EQ(SelectLocalMac(c.adapters), c.mac) << c.name;
  }
}

// Besides each listed branch, the table covers the gaps: 4.0 with platform id 0 and 6.4 give an
// empty name, majors 11 and 3 give the unknown-version text, and 10.7 shows that any minor under
// 10 is named Windows 10.
TEST(WindowsOsName, NamesEveryListedVersion) {
  struct Case {
    WindowsVersion version;  // major, minor, platform, workstation, 64-bit, R2
    std::u16string name;
  } cases[] = {
      {{4, 0, 2, true, false, false}, u"Microsoft Windows NT 4.0"},
      {{4, 0, 1, true, false, false}, u"Microsoft Windows 95"},
      {{4, 0, 0, true, false, false}, u""},
      {{4, 10, 1, true, false, false}, u"Microsoft Windows 98"},
      {{4, 90, 1, true, false, false}, u"Microsoft Windows Me"},
      {{5, 0, 2, true, false, false}, u"Microsoft Windows 2000"},
      {{5, 1, 2, true, true, false}, u"Microsoft Windows XP"},
      {{5, 2, 2, true, true, false}, u"Microsoft Windows XP Professional x64 Edition"},
      {{5, 2, 2, true, false, false}, u"Microsoft Windows Server 2003 x86"},
      {{5, 2, 2, false, true, false}, u"Microsoft Windows Server 2003 x64"},
      {{5, 2, 2, false, true, true}, u"Microsoft Windows Server 2003 R2 x64"},
      {{6, 0, 2, true, false, false}, u"Microsoft Windows Vista x86"},
      {{6, 0, 2, false, true, false}, u"Microsoft Windows Server 2008 x64"},
      {{6, 1, 2, true, true, false}, u"Microsoft Windows 7 x64"},
      {{6, 1, 2, false, true, false}, u"Microsoft Windows Server 2008 R2 x64"},
      {{6, 2, 2, true, true, false}, u"Microsoft Windows 8 x64"},
      {{6, 2, 2, false, true, false}, u"Microsoft Windows Server 2012 x64"},
      {{6, 3, 2, true, false, false}, u"Microsoft Windows 8.1 x86"},
      {{6, 3, 2, false, true, false}, u"Microsoft Windows Server 2012 R2 x64"},
      {{6, 4, 2, true, true, false}, u""},
      {{10, 0, 2, true, true, false}, u"Microsoft Windows 10 x64"},
      {{10, 7, 2, false, false, false}, u"Microsoft Windows 10 x86"},
      {{11, 0, 2, true, true, false}, u"未知的系统版本"},
      {{3, 51, 2, true, false, false}, u"未知的系统版本"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowsOsName(c.version), c.name) << c.version.major << "." << c.version.minor;
  }
}

// Each probe gets a buffer full of 'Z' bytes. Afterwards every byte from the terminator to the end
// must be zero, which shows the whole buffer was written and not just the text.
TEST(MachineProbes, WriteWholeBuffers) {
  for (void (*probe)(char*) : {&GetLocalIp, &GetLocalMac, &GetOsName}) {
    char buffer[kIdentityBufferSize];
    std::memset(buffer, 'Z', sizeof buffer);
    probe(buffer);
    const size_t length = std::strlen(buffer);
    EXPECT_LT(length, kIdentityBufferSize);
    for (size_t i = length; i < kIdentityBufferSize; ++i) ASSERT_EQ(buffer[i], '\0') << "byte " << i;
  }
  // The name is never empty, because it always holds at least the separating space and the
  // architecture.
  char name[kIdentityBufferSize];
  GetOsName(name);
  EXPECT_GT(std::strlen(name), 0u);
  // A machine without a usable adapter yields an empty MAC, so the test accepts either that or six
  // upper-case pairs.
  char mac[kIdentityBufferSize];
  GetLocalMac(mac);
  EXPECT_TRUE(mac[0] == '\0' || std::regex_match(mac, std::regex("([0-9A-F]{2}-){5}[0-9A-F]{2}"))) << mac;
}

TEST(NewGuidText, IsFreshAndShaped) {
  // The third group is lower case because the format writes data3 with %04x.
  const std::regex shape("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
  std::set<std::u16string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::u16string text = NewGuidText();
    EXPECT_TRUE(std::regex_match(platform::Utf16ToUtf8Lossy(text), shape)) << platform::Utf16ToUtf8Lossy(text);
    seen.insert(text);
  }
  // Twenty distinct texts show that each call makes a new GUID even though all calls share one
  // buffer, since each text is copied into a std::u16string before the next call.
  EXPECT_EQ(seen.size(), 20u);
}

TEST(DupWideAndBytesToHex, CopyAndFormat) {
  // A null input gives null, while an empty text gives a valid buffer holding just the terminator.
  EXPECT_EQ(DupWide(nullptr), nullptr);
  const auto copy = DupWide(u"单位印章");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy.get()), u"单位印章");
  EXPECT_EQ(std::u16string(DupWide(u"").get()), u"");

  uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(i);
  // Two lower-case digits per byte, so 16 bytes give 32 characters.
  EXPECT_STREQ(BytesToHex(bytes, 16).get(), "000102030405060708090a0b0c0d0e0f");
  const uint8_t high[] = {0xAB, 0xFF};
  EXPECT_STREQ(BytesToHex(high, 2).get(), "abff");
  EXPECT_STREQ(BytesToHex(bytes, 0).get(), "");
  // A null pointer gives an empty text even with a nonzero count.
  EXPECT_STREQ(BytesToHex(nullptr, 5).get(), "");
}

}  // namespace
