/*
 * Derives the machine identity for the signing log from one network adapter and the operating
 * system, and supplies small text helpers. SelectIdentityAdapter makes the single choice that
 * SelectLocalIp and SelectLocalMac both build on, so the two answers describe the same adapter.
 * The Get* probes pass the live adapter list or the system names through these choices and
 * FillBuffer into fixed 128-byte buffers. WindowsOsName maps version facts to names without asking
 * the system. NewGuidText reuses one static buffer, so its result must be copied before the next
 * call.
 */
#include "config/machine_identity.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/os/codepage.h"
#include "platform/os/guid.h"
#include "platform/os/hex.h"
#include "platform/os/os_info.h"

namespace {

bool HasNoAddress(const std::string& text) { return text.find("0.0.0.0") != std::string::npos; }

// Writes text into a 128-byte caller buffer: NUL-padded, at most 127 bytes of text.
void FillBuffer(char* buffer, const std::string& text) {
  // A null buffer is skipped. Otherwise all kIdentityBufferSize bytes are written, a longer text
  // is cut to 127 bytes, and the last byte stays zero.
  if (buffer == nullptr) return;
  std::memset(buffer, 0, kIdentityBufferSize);
  std::memcpy(buffer, text.data(), std::min(text.size(), kIdentityBufferSize - 1));
}

std::u16string Widen(const char* ascii) {
  std::u16string wide;
  // Each byte becomes one UTF-16 unit of the same value, which is right only for ASCII texts such
  // as the patterns and GUID texts passed here.
  for (; *ascii != '\0'; ++ascii) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*ascii)));
  return wide;
}

}  // namespace

const platform::AdapterInfo* SelectIdentityAdapter(const std::vector<platform::AdapterInfo>& adapters) {
  const auto usable = [](const platform::AdapterInfo& a, uint32_t type, bool needGateway) {
    return a.type == type && a.up && !a.ipAddress.empty() && !HasNoAddress(a.ipAddress) &&
           (!needGateway || (!a.gateway.empty() && !HasNoAddress(a.gateway)));
  };
  // The outer loop walks this table and the inner one the adapters, so a lower preference is never
  // tried while a higher one has a match: a wired adapter with a gateway wins even when it is
  // listed after a wireless one.
  const std::pair<uint32_t, bool> preference[] = {{platform::kAdapterEthernet, true},
                                                  {platform::kAdapterWireless, true},
                                                  {platform::kAdapterEthernet, false},
                                                  {platform::kAdapterWireless, false}};
  for (const auto& [type, needGateway] : preference) {
    for (const auto& adapter : adapters) {
      // The pointer aims into the caller's vector and is valid only while that vector lives.
      if (usable(adapter, type, needGateway)) return &adapter;
    }
  }
  return nullptr;
}

std::string SelectLocalIp(const std::vector<platform::AdapterInfo>& adapters) {
  const platform::AdapterInfo* adapter = SelectIdentityAdapter(adapters);
  // Cut to 127 bytes so it fits an identity buffer with its terminator.
  return adapter == nullptr ? std::string() : adapter->ipAddress.substr(0, kIdentityBufferSize - 1);
}

std::string SelectLocalMac(const std::vector<platform::AdapterInfo>& adapters) {
  const platform::AdapterInfo* adapter = SelectIdentityAdapter(adapters);
  if (adapter == nullptr || adapter->hardwareAddress.empty()) return {};
  uint8_t bytes[6] = {};
  // Only the first six bytes are used, and a shorter address leaves zeros, so {0x01, 0x02} gives
  // "01-02-00-00-00-00".
  for (size_t i = 0; i < 6 && i < adapter->hardwareAddress.size(); ++i) bytes[i] = adapter->hardwareAddress[i];
  char text[32];
  std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                bytes[5]);
  return text;
}

std::u16string WindowsOsName(const WindowsVersion& v) {
  const char* pattern = nullptr;  // "%s" takes the architecture
  // A known major version with an unlisted minor leaves pattern null and yields an empty name; an
  // unknown major returns the unknown-version text at once.
  switch (v.major) {
    case 4:
      // For minor 0, only the platform id (2 or 1) tells NT 4.0 from 95, and any other id gives no
      // name.
      if (v.minor == 0 && v.platformId == 2) pattern = "Microsoft Windows NT 4.0";
      else if (v.minor == 0 && v.platformId == 1) pattern = "Microsoft Windows 95";
      else if (v.minor == 10) pattern = "Microsoft Windows 98";
      else if (v.minor == 90) pattern = "Microsoft Windows Me";
      break;
    case 5:
      if (v.minor == 0) pattern = "Microsoft Windows 2000";
      else if (v.minor == 1) pattern = "Microsoft Windows XP";
      else if (v.minor == 2) {
        // Version 5.2 on a 64-bit workstation is XP x64; every other 5.2 is Server 2003, with R2
        // when serverR2 is set, so {5,2,2,false,true,true} gives "Microsoft Windows Server 2003 R2
        // x64".
        if (v.workstation && v.is64Bit) pattern = "Microsoft Windows XP Professional x64 Edition";
        else if (!v.serverR2) pattern = "Microsoft Windows Server 2003 %s";
        else pattern = "Microsoft Windows Server 2003 R2 %s";
      }
      break;
    case 6:
      if (v.minor == 0) pattern = v.workstation ? "Microsoft Windows Vista %s" : "Microsoft Windows Server 2008 %s";
      else if (v.minor == 1) pattern = v.workstation ? "Microsoft Windows 7 %s" : "Microsoft Windows Server 2008 R2 %s";
      else if (v.minor == 2) pattern = v.workstation ? "Microsoft Windows 8 %s" : "Microsoft Windows Server 2012 %s";
      else if (v.minor == 3) pattern = v.workstation ? "Microsoft Windows 8.1 %s" : "Microsoft Windows Server 2012 R2 %s";
      break;
    case 10:
      // Every minor version under major 10 gets this same name.
      pattern = "Microsoft Windows 10 %s";
      break;
    default:
      return u"未知的系统版本";
  }
  if (pattern == nullptr) return {};
  std::string name = pattern;
  const size_t slot = name.find("%s");
  // Only patterns with %s get the architecture, so "Microsoft Windows XP" stays as it is even on
  // 64 bits.
  if (slot != std::string::npos) name.replace(slot, 2, v.is64Bit ? "x64" : "x86");
  return Widen(name.c_str());
}

void GetLocalIp(char* buffer) { FillBuffer(buffer, SelectLocalIp(platform::ListAdapters())); }

void GetLocalMac(char* buffer) { FillBuffer(buffer, SelectLocalMac(platform::ListAdapters())); }

void GetOsName(char* buffer) {
  std::u16string name = platform::Utf8ToUtf16Lossy(platform::DistributionName() + " " + platform::ArchitectureName());
  // Shorten by whole characters, so a double-byte character is never cut in half.
  std::string ansi = platform::WideToAnsi(name);
  // Drops one UTF-16 unit at a time and converts again until the ANSI form fits in 127 bytes.
  while (ansi.size() > kIdentityBufferSize - 1 && !name.empty()) {
    name.pop_back();
    ansi = platform::WideToAnsi(name);
  }
  FillBuffer(buffer, ansi);
}

const char16_t* NewGuidText() {
  static char16_t text[64] = {};
  platform::Guid g;
  // On failure the buffer is returned as it stands: empty on the first call, or else the previous
  // GUID's text.
  if (!platform::NewGuid(g)) return text;
  char narrow[64];
  std::snprintf(narrow, sizeof narrow, "{%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.data1), g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3],
                g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  const std::u16string wide = Widen(narrow);
  // The braces, 32 digits and four dashes make 38 units, well inside the 63 copied, and the
  // terminator is placed right after them.
  wide.copy(text, 63);
  text[std::min<size_t>(wide.size(), 63)] = u'\0';
  return text;
}

std::unique_ptr<char16_t[]> DupWide(const char16_t* text) {
  if (text == nullptr) return nullptr;
  const size_t length = std::char_traits<char16_t>::length(text);
  auto copy = std::make_unique<char16_t[]>(length + 1);
  // Copying length + 1 units includes the terminator, so an empty input gives a one-unit buffer
  // holding only zero.
  std::char_traits<char16_t>::copy(copy.get(), text, length + 1);
  return copy;
}

std::unique_ptr<char[]> BytesToHex(const uint8_t* bytes, size_t count) {
  // A null byte pointer gives an empty text whatever count says, and the result always ends in a
  // zero byte.
  const std::string text = bytes != nullptr ? platform::HexText(std::span(bytes, count)) : std::string();
  auto hex = std::make_unique<char[]>(text.size() + 1);
  std::char_traits<char>::copy(hex.get(), text.c_str(), text.size() + 1);
  return hex;
}
