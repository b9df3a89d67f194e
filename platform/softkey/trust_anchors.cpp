/*
 * Builds the OpenSSL store of trust anchors from the configured paths and hands out the current
 * one. Each call to CurrentAnchors joins the process paths with the environment variable's and
 * splits them into lines. It then fingerprints the paths, and the certificate files of any
 * folders, with DiskState. Only when that fingerprint differs from the last one, or nothing has
 * been built yet, does BuildAnchors read every file again into a new AnchorSet.
 * SetProcessTrustAnchors only records the paths; the rebuild waits for the next CurrentAnchors,
 * whose fingerprint then names other paths. A set is not changed once built, so holders of an
 * older set keep using it while a newer one takes its place in the cache.
 */
#include "platform/softkey/trust_anchors.h"

#include <dirent.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/softkey/file_io.h"

namespace softkey {

namespace {

// The cap handed to ReadFileCapped for every anchor file; a file it does not return is reported as
// unreadable.
constexpr size_t kMaxAnchorFileSize = 4 * 1024 * 1024;
// At most this many certificate files are taken from one folder; the cut is made in directory
// order, before sorting.
constexpr size_t kMaxFolderFiles = 1000;

// Splits on '\n', strips trailing CR, spaces and tabs and leading spaces and tabs, and drops lines
// left empty, so "a\r\n\n  b " gives {"a", "b"} and an empty string gives none. The loop runs
// until start passes the size so the text after the last newline is kept.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos) lines.push_back(line.substr(first));
    start = end + 1;
  }
  return lines;
}

// Case-insensitive test for the four extensions; a name needs at least one character before the
// dot, so ".pem" alone is rejected.
bool HasCertificateSuffix(const std::string& name) {
  if (name.size() < 5) return false;
  std::string suffix = name.substr(name.size() - 4);
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
  return suffix == ".pem" || suffix == ".crt" || suffix == ".cer" || suffix == ".der";
}

// The certificate files a folder holds, sorted; empty when it cannot be listed.
std::vector<std::string> FolderFiles(const std::string& folder) {
  std::vector<std::string> files;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return files;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    // Hidden entries, "." and ".." among them, are skipped.
    if (name.empty() || name[0] == '.' || !HasCertificateSuffix(name)) continue;
    files.push_back(JoinPath(folder, name));
    if (files.size() >= kMaxFolderFiles) break;
  }
  ::closedir(dir);
  // Sorting makes the order of files, and so of DiskState's text and of the anchors added,
  // independent of directory order.
  std::sort(files.begin(), files.end());
  return files;
}

// What the configured paths look like on disk now: changes whenever a file is replaced,
// changed, added or removed, so that the store is rebuilt then and only then.
std::string DiskState(const std::vector<std::string>& paths) {
  std::string state;
  auto add = [&state](const std::string& path) {
    struct stat st {};
    state += path;
    state += '\n';
    // A missing path is recorded as "-", so its appearing later changes the state too.
    if (::stat(path.c_str(), &st) != 0) {
      state += "-\n";
      return;
    }
    // Device and inode catch a file replaced by another, and size and nanosecond modification time
    // catch edits; a folder's own entry changes its modification time when files are added or
    // removed.
    char buf[160];
    std::snprintf(buf, sizeof buf, "%llu:%llu:%lld:%lld.%09ld\n", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                  static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
    state += buf;
  };
  for (const std::string& path : paths) {
    add(path);
    if (IsDirectory(path)) {
      for (const std::string& file : FolderFiles(path)) add(file);
    }
  }
  return state;
}

// Every certificate in one file: PEM blocks ("CERTIFICATE" or "TRUSTED CERTIFICATE"), else
// exactly one DER certificate.
std::vector<X509Ptr> ReadCertificates(const Bytes& bytes) {
  std::vector<X509Ptr> certs;
  static constexpr char kPemStart[] = "-----BEGIN";
  // Any "-----BEGIN" in the bytes selects PEM parsing; without it the whole file must be one DER
  // certificate.
  if (std::search(bytes.begin(), bytes.end(), kPemStart, kPemStart + sizeof kPemStart - 1) != bytes.end()) {
    BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    while (bio) {
      // Reads blocks until the first one that fails to parse; the _AUX reader also accepts
      // "TRUSTED CERTIFICATE" blocks.
      X509Ptr pem(PEM_read_bio_X509_AUX(bio.get(), nullptr, nullptr, nullptr));
      if (!pem) break;
      // Through the DER form and the certificate cache, which sets what SM2 certificates need.
      Bytes der = CertToDer(pem.get());
      if (X509Ptr cert = CertFromDer(der.data(), der.size())) certs.push_back(std::move(cert));
    }
  } else if (X509Ptr cert = CertFromDer(bytes.data(), bytes.size())) {
    certs.push_back(std::move(cert));
  }
  // The read that ends the PEM loop, or a failed DER parse, leaves errors in OpenSSL's queue; they
  // are cleared so later calls do not see them.
  ClearOpensslErrors();
  return certs;
}

// Joins messages with "; ".
void AddProblem(std::string& problems, const std::string& text) {
  if (!problems.empty()) problems += "; ";
  problems += text;
}

// An empty path list yields a set with no store, count 0 and no problems. A store is kept only
// when at least one certificate was added, so count > 0 exactly when store is non-null. Problems
// with folders and files are recorded but do not stop the build.
std::shared_ptr<AnchorSet> BuildAnchors(const std::vector<std::string>& paths, uint64_t generation) {
  auto set = std::make_shared<AnchorSet>();
  set->generation = generation;
  if (paths.empty()) return set;
  StorePtr store(X509_STORE_new());
  if (!store) return set;
  auto addFile = [&](const std::string& file) {
    auto bytes = ReadFileCapped(file, kMaxAnchorFileSize);
    if (!bytes) {
      AddProblem(set->problems, "cannot read " + file);
      return;
    }
    std::vector<X509Ptr> certs = ReadCertificates(*bytes);
    if (certs.empty()) AddProblem(set->problems, file + " holds no certificate");
    for (X509Ptr& cert : certs) {
      // A certificate given twice is one anchor; OpenSSL reports the second as an error.
      if (X509_STORE_add_cert(store.get(), cert.get()) == 1) ++set->count;
    }
    ClearOpensslErrors();
  };
  for (const std::string& path : paths) {
    if (IsDirectory(path)) {
      std::vector<std::string> files = FolderFiles(path);
      if (files.empty()) AddProblem(set->problems, "folder " + path + " holds no certificate file");
      for (const std::string& file : files) addFile(file);
    } else if (FileExists(path)) {
      addFile(path);
    } else {
      AddProblem(set->problems, "no file or folder " + path);
    }
  }
  // An anchor need not be a self-signed root: an intermediate CA given as anchor is trusted
  // as it stands.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
  if (set->count > 0) set->store = std::move(store);
  return set;
}

// Caches the last AnchorSet and the disk state it was built from. mutex_ guards every field; the
// disk is examined outside it, and a rebuild runs under it, so concurrent callers that see the
// same new state wait for one build rather than making several.
class AnchorCache {
 public:
  void setPaths(std::string paths) {
    std::lock_guard<std::mutex> lock(mutex_);
    processPaths_ = std::move(paths);
  }

  std::shared_ptr<const AnchorSet> current() {
    std::string configured;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      configured = processPaths_;
    }
    // The environment is read on every call, so a change to the variable is picked up next time.
    // With process paths "a.pem" and the variable "dir" the text is "a.pem\ndir"; with no process
    // paths SplitLines drops the leading empty line.
    const char* env = std::getenv(kTrustEnvironmentVariable);
    if (env != nullptr && *env != '\0') configured += std::string("\n") + env;
    std::vector<std::string> paths = SplitLines(configured);
    std::string state = DiskState(paths);
    std::lock_guard<std::mutex> lock(mutex_);
    // The generation is incremented only for a rebuild, so callers can compare generations to tell
    // a new set from the one they hold.
    if (!set_ || state != state_) {
      set_ = BuildAnchors(paths, ++generation_);
      state_ = std::move(state);
    }
    return set_;
  }

 private:
  std::mutex mutex_;
  std::string processPaths_;
  std::string state_;
  std::shared_ptr<const AnchorSet> set_;
  uint64_t generation_ = 0;
};

// A function-local static, created on first use; its initialisation is thread-safe.
AnchorCache& Anchors() {
  static AnchorCache cache;
  return cache;
}

}  // namespace

std::shared_ptr<const AnchorSet> CurrentAnchors() { return Anchors().current(); }

void SetProcessTrustAnchors(const std::string& paths) { Anchors().setPaths(paths); }

}  // namespace softkey

// A C entry point; a null pointer is taken as an empty string, which clears the process paths.
extern "C" void SetTrustAnchors(const char* paths) { softkey::SetProcessTrustAnchors(paths != nullptr ? paths : ""); }
