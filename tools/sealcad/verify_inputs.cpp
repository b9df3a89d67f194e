/*
 * Turns verify's command-line paths into the list of drawings to check. A path that is not a
 * folder passes through untouched, and each given folder gets its own FolderWalk, which appends to
 * the caller's vector the DXF-named files below it, depth first and sorted by path within each
 * folder. The walk keeps the canonical root, so that links whose target leaves it are skipped with
 * a note, and a set of device and inode pairs, so that a folder reached twice is entered once. A
 * folder that cannot be listed becomes an entry carrying its error.
 */
#include "tools/sealcad/verify_inputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "host/runtime/text_escape.h"

namespace {

namespace fs = std::filesystem;

// Only the last four characters of the file name count, folded to lower case for ASCII letters
// alone: "PLAN.DXF" and "a.Dxf" match, while a name shorter than four characters never does.
bool HasDxfName(const fs::path& path) {
  const std::string name = path.filename().string();
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".dxf";
}

// Whether `path` (canonical) is `root` (canonical) or lies below it.
bool Inside(const fs::path& path, const fs::path& root) {
  // Components are compared one by one, so root /a/b does not contain /a/bc, because "b" and "bc"
  // differ. Both paths must be canonical for links spelled differently to compare alike.
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p)
    if (p == path.end() || *p != *r) return false;
  return true;
}

class FolderWalk {
 public:
  // When the root cannot be made canonical, it falls back to the absolute normalized path.
  // rootShown_ keeps the spelling given, for the notes.
  FolderWalk(const fs::path& root, std::vector<VerifyInput>* out, std::vector<std::string>* notes)
      : out_(out), notes_(notes) {
    std::error_code ec;
    root_ = fs::canonical(root, ec);
    if (ec) root_ = fs::absolute(root, ec).lexically_normal();
    rootShown_ = root.string();
  }

  void Walk(const fs::path& folder) {
    struct stat st {};
    // A folder that cannot be stat'ed is dropped silently, with no entry and no note.
    if (stat(folder.c_str(), &st) != 0) return;
    // The key is the device and inode, not the path, so a folder reached through a link is
    // recognised. The set belongs to one walk, so a folder given twice on the command line is
    // listed twice.
    if (!visited_.insert({st.st_dev, st.st_ino}).second) return;  // a link loop, or a folder linked twice
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // Iteration stops at the first error, and then nothing gathered from this folder is visited;
    // only the error entry is added.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    if (ec) {
      out_->push_back({folder.string(), "cannot list the folder: " + ec.message()});
      return;
    }
    // Sorting by full path makes the order independent of the directory's own order. A subfolder's
    // drawings appear where the subfolder sorts.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    for (const fs::directory_entry& entry : entries) Visit(entry);
  }

 private:
  void Visit(const fs::directory_entry& entry) {
    std::error_code ec;
    const fs::path& path = entry.path();
    if (entry.is_symlink(ec)) {
      const fs::path target = fs::canonical(path, ec);
      // A dangling link with a DXF name is still added, without an error, so opening it later
      // reports why it fails. Other dangling links are dropped.
      if (ec) {  // a dangling link: reported as a drawing that cannot be read
        if (HasDxfName(path)) out_->push_back({path.string(), {}});
        return;
      }
      const bool folder = fs::is_directory(target, ec);
      // Links to folders are followed whatever their name, and links to files only when the name
      // ends in .dxf. This check comes before the root test, so notes name only links that matter.
      if (!folder && !HasDxfName(path)) return;
      if (!Inside(target, root_)) {
        notes_->push_back("skipped " + escapeForDisplayUtf8(path.string()) + ": the link points out of " +
                          escapeForDisplayUtf8(rootShown_));
        return;
      }
      // The link's own path is walked, so entries keep the spelling under the given folder. stat
      // follows the link, so visited_ still catches loops.
      if (folder) Walk(path);
      else out_->push_back({path.string(), {}});
      return;
    }
    if (entry.is_directory(ec)) {
      Walk(path);
      return;
    }
    if (HasDxfName(path)) out_->push_back({path.string(), {}});
  }

  fs::path root_;
  std::string rootShown_;
  std::vector<VerifyInput>* out_;
  std::vector<std::string>* notes_;
  std::set<std::pair<dev_t, ino_t>> visited_;
};

}  // namespace

std::vector<VerifyInput> ExpandVerifyInputs(const std::vector<std::string>& paths, std::vector<std::string>* notes) {
  std::vector<VerifyInput> inputs;
  for (const std::string& given : paths) {
    std::error_code ec;
    // A path whose status cannot be read, such as one that does not exist, counts as a file here.
    if (!fs::is_directory(given, ec)) {
      inputs.push_back({given, {}});
      continue;
    }
    const std::size_t before = inputs.size();
    FolderWalk walk(given, &inputs, notes);
    walk.Walk(given);
    // Error entries count as added, so a folder holding only an unlistable subfolder gets no "no
    // DXF drawing" note.
    if (inputs.size() == before) notes->push_back("no DXF drawing in " + escapeForDisplayUtf8(given));
  }
  return inputs;
}
