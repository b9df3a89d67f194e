// Making key devices: test issuing authorities and new slots (used by ukeytool and tests).
//
// A slot is written into a temporary folder beside the device's slots and renamed into place
// when complete, so a failed creation never leaves a half slot that the key device would list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/softkey/ossl.h"

namespace softkey {

// Files of a test issuing authority folder.
inline constexpr char kAuthorityCertFile[] = "ca-cert.der";
inline constexpr char kAuthorityKeyFile[] = "ca-key.pem";

// The shortest PIN a new slot accepts unless its maker chooses otherwise.
inline constexpr int kDefaultMinPinLength = 6;

struct AuthorityOptions {
  std::string algorithm = "rsa";  // rsa | ec | sm2
  std::string subject;            // "/CN=.../O=..."
  int days = 3650;
};

struct SlotOptions {
  std::string algorithm = "rsa";  // rsa | ec | sm2
  std::string subject;
  std::string pin;
  // The shortest PIN (in characters) this slot accepts, now and when its PIN is changed; kept
  // in the slot. Slots made before the rule have no such file and keep their PINs.
  int minPinLength = kDefaultMinPinLength;
  std::string adminPin;           // empty: a locked slot stays locked
  int days = 730;
  int retries = 5;                // 1..99
  std::string keyType = "standard";  // standard | gass | skf_kfx
  std::string keyId;              // value of the certificate extension 2.16.156.112548; empty: none
  std::string issuerDir;          // test authority folder; empty: self-signed
  int kdfIterations = 600000;
  // Seal; no seal when sealName is empty.
  std::string sealName, sealType, sealCode;
  int64_t sealKind = 1;           // 1 unit seal, 2 personal seal
  Bytes sealPicture;
  std::string sealPictureType;    // "RLE", "PNG" or "BMP"
  uint32_t sealWidthMm = 40, sealHeightMm = 40;
  std::string platformCode;
  std::optional<int64_t> keyTime;  // device clock to set
};

struct ProvisionResult {
  bool ok = false;
  std::string message;  // what failed, or where the result went
  std::string dir;
};

ProvisionResult CreateAuthority(const std::string& caDir, const AuthorityOptions& options);
ProvisionResult CreateSlot(const std::string& deviceDir, const SlotOptions& options);

// Takes a slot off its key device: the slot folder is first renamed out of the device's list
// (so the device never lists a half-removed slot), then deleted. The other slots keep their
// folders; their indexes after this one move down by one.
ProvisionResult RemoveSlot(const std::string& slotDir);

// "/CN=a/O=b" to a name; null when malformed (empty parts, unknown field names).
X509_NAME* ParseSubject(const std::string& subject);

}  // namespace softkey
