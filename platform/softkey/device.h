// The software key device on disk: where it is and which slots it holds.
//
// A key device is a folder; every subfolder named "slot<N>" (N decimal) is one slot holding one
// certificate. Slot indexes are the positions of those folders in ascending order of N. The
// folder layout is described in docs/key-device.md. Nothing here caches: every call looks at
// the disk again, so a key device that appears or disappears is noticed at the next call.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/softkey/ossl.h"

namespace softkey {

// File names inside a slot folder.
inline constexpr char kCertFile[] = "cert.der";
inline constexpr char kEncCertFile[] = "enc-cert.der";
inline constexpr char kKeyFile[] = "key.p8";
inline constexpr char kEncKeyFile[] = "enc-key.p8";
inline constexpr char kRetriesFile[] = "retries";
inline constexpr char kRetriesMaxFile[] = "retries.max";
inline constexpr char kAdminPinFile[] = "admin-pin";
inline constexpr char kAdminRetriesFile[] = "admin-retries";
inline constexpr char kKeyInfoFile[] = "keyinfo.json";
inline constexpr char kSealDerFile[] = "seal.der";
inline constexpr char kSealJsonFile[] = "seal.json";
inline constexpr char kSealPictureFile[] = "seal-picture.rle";
inline constexpr char kPinMinLengthFile[] = "pin-min-length";
inline constexpr char kLockFile[] = ".lock";
// File name in the device folder itself.
inline constexpr char kClockFile[] = "clock";

// Largest sizes accepted when reading slot files; anything larger is treated as corrupt.
inline constexpr size_t kMaxCertSize = 64 * 1024;
inline constexpr size_t kMaxSmallFileSize = 64 * 1024;
inline constexpr size_t kMaxSealSize = 8 * 1024 * 1024;

// The SM2-with-SM3 signature algorithm of certificates and electronic signatures.
inline constexpr char kSm2WithSm3Oid[] = "1.2.156.10197.1.501";

// The key device folder: `explicitPath` when not empty, else the process-wide folder set by
// SetKeyDeviceFolder, else $SEALCAD_UKEY when set and not empty, else
// <local app data>/VEMOData/UKey (local app data = $XDG_DATA_HOME, else ~/.local/share).
std::string ResolveDeviceFolder(const std::string& explicitPath = {});
void SetProcessDeviceFolder(const std::string& path);

// Slot folders of a key device, in index order; empty when the folder does not exist.
std::vector<std::string> ListSlotDirs(const std::string& deviceDir);
// Path of the slot folder that a new slot gets (one above the highest N in use).
std::string NextSlotDir(const std::string& deviceDir);

// Readers of one slot's files; nullopt/null when missing, too large or malformed.
X509Ptr ReadSlotCert(const std::string& slotDir, const char* file = kCertFile);
std::optional<Bytes> ReadSlotFile(const std::string& slotDir, const char* file, size_t maxSize);

// True when the certificate is signed with SM2-with-SM3.
bool IsSm2Cert(X509* cert);

// The device clock (seconds since 1970, UTC), 0 when the device has none or it is unreadable.
int64_t ReadDeviceClock(const std::string& deviceDir);

}  // namespace softkey
