// The machine identity reported in the signing log (IPv4 and MAC address of one adapter,
// operating-system name) and the small text routines of the same family: a fresh
// GUID text, a wide-string copy and a byte-to-hex formatter.
//
// The selection rules are pure functions over an adapter list (SelectLocalIp, SelectLocalMac)
// and over version facts (WindowsOsName), so they can be tested with tables; the probes apply
// them to what this machine reports. The probes write plain ANSI texts into 128-byte caller
// buffers, always writing all 128 bytes (NUL-padded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/adapters.h"

constexpr size_t kIdentityBufferSize = 128;

// The adapter that stands for this machine: among the wired and wireless adapters that are up
// and have an IPv4 address, the first wired one with a gateway, else the first wireless one
// with a gateway, else the first wired one, else the first wireless one; null when none
// qualifies. The IP and the MAC address both come from this one adapter.
const platform::AdapterInfo* SelectIdentityAdapter(const std::vector<platform::AdapterInfo>& adapters);
// The IPv4 address of that adapter; empty when there is none.
std::string SelectLocalIp(const std::vector<platform::AdapterInfo>& adapters);
// "AA-BB-CC-DD-EE-FF" of that adapter (a short hardware address zero-filled); empty when there
// is none or it has no hardware address.
std::string SelectLocalMac(const std::vector<platform::AdapterInfo>& adapters);

// The Windows system name for version facts, "%s" filled with "x64" or "x86"; empty for an
// unlisted minor version of a known major version, "未知的系统版本" (as UTF-16) for an unknown
// major version.
struct WindowsVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t platformId = 2;
  bool workstation = true;
  bool is64Bit = true;
  bool serverR2 = false;
};
std::u16string WindowsOsName(const WindowsVersion& version);

// Probes of this machine; buffer: kIdentityBufferSize bytes, fully written.
void GetLocalIp(char* buffer);
void GetLocalMac(char* buffer);
// On this platform: the distribution's name and the architecture, e.g.
// "Debian GNU/Linux 12 (bookworm) x64", in the ANSI code page.
void GetOsName(char* buffer);

// "{%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}" of a new GUID, in a process-wide buffer
// that the next call overwrites (copy it at once; not for concurrent use).
const char16_t* NewGuidText();

// A heap copy of a NUL-terminated wide text, terminator included; null for a null input.
std::unique_ptr<char16_t[]> DupWide(const char16_t* text);
// Two lower-case hex digits per byte, NUL-terminated (2 * count + 1 chars).
std::unique_ptr<char[]> BytesToHex(const uint8_t* bytes, size_t count);
