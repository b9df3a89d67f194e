/*
 * Locates the key device folder and enumerates its slot subfolders, reading slot files through
 * size-capped readers. The folder comes from an explicit argument, then a process-wide setting
 * guarded by a mutex, then the SEALCAD_UKEY environment variable, then a default under local app
 * data. Slot folders are found by scanning the directory on every call and ordering them by their
 * decimal suffix, which both ListSlotDirs and NextSlotDir build on.
 */
#include "platform/softkey/device.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <openssl/objects.h>

#include "platform/os/paths.h"
#include "platform/softkey/file_io.h"

namespace softkey {

namespace {

// Function-local statics are built on first use, which C++ makes thread safe, so the mutex and the
// folder exist before any caller locks them.
std::mutex& FolderMutex() {
  static std::mutex m;
  return m;
}

std::string& ProcessFolder() {
  static std::string folder;
  return folder;
}

std::string LocalAppData() { return platform::ToNativePath(platform::LocalAppDataFolder()); }

// Parses "slot<N>" with N a plain decimal number; -1 otherwise.
long SlotNumber(const char* name) {
  // A leading zero is refused so each number has one spelling: slot0 gives 0, slot12 gives 12,
  // while slot01 and a bare slot give -1. Stopping once n passes 100000 keeps n * 10 from
  // overflowing.
  if (std::string_view(name).substr(0, 4) != "slot") return -1;
  const char* p = name + 4;
  if (*p == '\0' || (p[0] == '0' && p[1] != '\0')) return -1;
  long n = 0;
  for (; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9' || n > 100000) return -1;
    n = n * 10 + (*p - '0');
  }
  return n;
}

std::vector<std::pair<long, std::string>> SlotEntries(const std::string& deviceDir) {
  std::vector<std::pair<long, std::string>> found;
  DIR* d = ::opendir(deviceDir.c_str());
  if (d == nullptr) return found;
  while (dirent* e = ::readdir(d)) {
    long n = SlotNumber(e->d_name);
    if (n < 0) continue;
    std::string path = JoinPath(deviceDir, e->d_name);
    if (IsDirectory(path)) found.emplace_back(n, path);
  }
  ::closedir(d);
  // readdir returns entries in no set order; sorting the pairs puts lower N first, so slot2 comes
  // before slot10.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

std::string ResolveDeviceFolder(const std::string& explicitPath) {
  if (!explicitPath.empty()) return explicitPath;
  {
    std::lock_guard<std::mutex> lock(FolderMutex());
    // The lock covers only the read of the process folder; the environment and the default are
    // looked up without it.
    if (!ProcessFolder().empty()) return ProcessFolder();
  }
  const char* env = std::getenv("SEALCAD_UKEY");
  if (env != nullptr && *env != '\0') return env;
  return JoinPath(JoinPath(LocalAppData(), "VEMOData"), "UKey");
}

void SetProcessDeviceFolder(const std::string& path) {
  std::lock_guard<std::mutex> lock(FolderMutex());
  ProcessFolder() = path;
}

std::vector<std::string> ListSlotDirs(const std::string& deviceDir) {
  std::vector<std::string> dirs;
  for (auto& [n, path] : SlotEntries(deviceDir)) dirs.push_back(path);
  return dirs;
}

std::string NextSlotDir(const std::string& deviceDir) {
  auto entries = SlotEntries(deviceDir);
  // One above the highest N, so gaps are not refilled: with slot0 and slot5 present the new folder
  // is slot6, and with none it is slot0.
  long next = entries.empty() ? 0 : entries.back().first + 1;
  return JoinPath(deviceDir, "slot" + std::to_string(next));
}

std::optional<Bytes> ReadSlotFile(const std::string& slotDir, const char* file, size_t maxSize) {
  return ReadFileCapped(JoinPath(slotDir, file), maxSize);
}

X509Ptr ReadSlotCert(const std::string& slotDir, const char* file) {
  auto der = ReadSlotFile(slotDir, file, kMaxCertSize);
  if (!der) return nullptr;
  return CertFromDer(der->data(), der->size());
}

bool IsSm2Cert(X509* cert) {
  // A null certificate counts as not SM2 and never reaches OpenSSL.
  return cert != nullptr && X509_get_signature_nid(cert) == NID_SM2_with_SM3;
}

int64_t ReadDeviceClock(const std::string& deviceDir) {
  auto text = ReadTextFileCapped(JoinPath(deviceDir, kClockFile), 64);
  if (!text) return 0;
  int64_t v = 0;
  size_t i = 0;
  for (; i < text->size() && (*text)[i] >= '0' && (*text)[i] <= '9'; ++i) {
    // Refusing once v passes (INT64_MAX - 9) / 10 ensures v * 10 + 9 still fits.
    if (v > (INT64_MAX - 9) / 10) return 0;
    v = v * 10 + ((*text)[i] - '0');
  }
  // No leading digit means no clock, so an empty file reads as 0.
  if (i == 0) return 0;
  // After the digits only spaces and line ends may follow: 42 with a newline reads as 42, while
  // 42x reads as 0.
  for (; i < text->size(); ++i) {
    if ((*text)[i] != '\n' && (*text)[i] != '\r' && (*text)[i] != ' ') return 0;
  }
  return v;
}

}  // namespace softkey
