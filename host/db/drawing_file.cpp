/*
 * Implements the disk-file queries declared in drawing_file.h with POSIX calls. fromStat turns
 * both stat and fstat results into a DiskFile. lstat and readlink walk symbolic links to the file
 * a save replaces. A directory scan finds save temporaries by the same ".NAME." plus six-character
 * pattern that saveTempTemplate gives mkstemp. No function keeps state between calls.
 */
#include "host/db/drawing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/os/folder_sync.h"

namespace cadhost {
namespace {

// The longest chain of links followed before giving up; the kernel's own limit.
constexpr int kMaxLinkHops = 40;

DiskFile fromStat(const struct stat& st) {
  DiskFile f;
  f.exists = true;
  f.regular = S_ISREG(st.st_mode);
  f.device = st.st_dev;
  f.inode = st.st_ino;
  f.size = st.st_size;
  // Seconds and nanoseconds are folded into one count, so 2 s and 500 ns give 2000000500. Two
  // writes within the same second still compare as different.
  f.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  f.mode = st.st_mode;
  f.owner = st.st_uid;
  f.group = st.st_gid;
  return f;
}

std::string nameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isTempSuffix(const std::string& suffix) {
  if (suffix.size() != 6) return false;
  for (char c : suffix)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace

bool DiskFile::sameContentsAs(const DiskFile& other) const {
  if (exists != other.exists) return false;
  if (!exists) return true;
  return device == other.device && inode == other.inode && size == other.size &&
         modifiedNs == other.modifiedNs;
}

DiskFile inspectFile(const std::string& path) {
  struct stat st {};
  // Any stat failure, a missing file included, gives the default DiskFile, whose exists is false.
  if (::stat(path.c_str(), &st) != 0) return {};
  return fromStat(st);
}

DiskFile inspectOpenFile(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  return fromStat(st);
}

std::string resolveSaveTarget(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    // An lstat size of a link is the length of its target. The buffer is one byte longer so a full
    // read can be told from a cut-off one. A link that reports size 0 gets 255 bytes.
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    // A failed or cut-off read gives up on the whole chain and answers the caller's original path.
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return path;
    std::string next(target.data(), static_cast<std::size_t>(n));
    // A relative target is taken from the link's own folder: a link "/d/a.dwg" pointing at "b.dwg"
    // goes on at "/d/b.dwg".
    if (next.front() != '/') {
      const auto slash = current.find_last_of('/');
      if (slash != std::string::npos) next = current.substr(0, slash + 1) + next;
    }
    current = next;
  }
  // Reached only after 40 links, as in a loop.
  return path;
}

bool isReadOnlyFile(const std::string& path, const DiskFile& state) {
  if (!state.exists) return false;
  if ((state.mode & 0222) == 0) return true;
  // AT_EACCESS checks with the effective ids. ENOENT, a file gone since it was inspected, does not
  // count as read-only.
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT;
}

bool checkRegularFile(const std::string& path, std::string& error) {
  struct stat st {};
  // A stat failure passes here, so the later open reports the real error.
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return true;
  error = "cannot read " + path + ": not a regular file";
  return false;
}

std::string saveTempTemplate(const std::string& target) {
  return platform::FolderHolding(target) + "/." + nameOf(target) + ".XXXXXX";
}

int removeStaleSaveTemps(const std::string& target) {
  const std::string folder = platform::FolderHolding(target);
  const std::string prefix = "." + nameOf(target) + ".";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // For "a.dwg" the name must be exactly ".a.dwg." plus six characters, such as ".a.dwg.Ab12Cd".
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (!isTempSuffix(name.substr(prefix.size()))) continue;
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW judges a link by itself, so its S_ISREG fails and the link is never
    // removed.
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) stale.push_back(name);
  }
  int removed = 0;
  // Files are removed after the scan ends, so readdir never walks a folder that is changing under
  // it.
  for (const std::string& name : stale)
    if (::unlinkat(::dirfd(dir), name.c_str(), 0) == 0) ++removed;
  ::closedir(dir);
  return removed;
}

}  // namespace cadhost
