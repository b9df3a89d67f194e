/*
 * Checks with stat and access alone, creating nothing, that a drawing can be saved at the chosen
 * path. The path must not be a folder, and its parent folder must exist, be a folder and allow
 * writing and searching.
 */
#include "tools/sealcad/save_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/runtime/text_escape.h"

bool CheckSaveTarget(const std::string& drawing, const std::optional<std::string>& output, std::string* message) {
  struct stat st {};
  // Uses lstat, so a dangling symlink counts as existing and is checked like any other path.
  if (!output && ::lstat(drawing.c_str(), &st) != 0) return true;
  const std::string& path = output ? *output : drawing;
  const std::string shown = escapeForDisplayUtf8(path);
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *message = "cannot write " + shown + ": it is a folder, not a drawing file";
    return false;
  }
  std::string folder = std::filesystem::path(path).parent_path().string();
  // A bare name such as "a.dwg" has an empty parent, so the current folder is checked instead.
  if (folder.empty()) folder = ".";
  const std::string folderShown = escapeForDisplayUtf8(folder);
  if (::stat(folder.c_str(), &st) != 0) {
    *message = "cannot write " + shown + ": the folder " + folderShown + " " +
               (errno == ENOENT ? std::string("does not exist") : std::string(std::strerror(errno)));
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *message = "cannot write " + shown + ": " + folderShown + " is not a folder";
    return false;
  }
  // W_OK is needed to create the file and X_OK to reach entries inside the folder.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    *message = "cannot write " + shown + ": the folder " + folderShown + " is not writable (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}
