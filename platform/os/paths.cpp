#include "platform/os/paths.h"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>

#include "platform/os/codepage.h"

namespace platform {

std::u16string JoinPath(std::u16string_view first, std::u16string_view second) {
  if (first.empty()) return std::u16string(second);
  if (second.empty()) return std::u16string(first);
  std::u16string joined(first);
  while (!joined.empty() && joined.back() == u'/') joined.pop_back();
  size_t skip = 0;
  while (skip < second.size() && second[skip] == u'/') ++skip;
  joined += u'/';
  joined.append(second.substr(skip));
  return joined;
}

std::u16string FolderOf(std::u16string_view path) {
  const size_t last = path.find_last_of(u"/\\");
  if (last == std::u16string_view::npos) return {};
  return std::u16string(path.substr(0, last + 1));
}

std::u16string LocalAppDataFolder() {
  // Relative XDG values are to be ignored, so a stray setting cannot make the data folder
  // depend on the current directory.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return FromNativePath(xdg);
  const char* home = std::getenv("HOME");
  return JoinPath(FromNativePath(home != nullptr ? home : ""), u".local/share");
}

std::u16string ModulePathOf(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  // The loader reports the name the module was loaded by; make it absolute so that the
  // folder stays right whatever the current directory becomes.
  // The main program may be reported without a name; its file is then /proc/self/exe.
  const char* name = info.dli_fname[0] != '\0' ? info.dli_fname : "/proc/self/exe";
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(name, nullptr), &std::free);
  return FromNativePath(resolved ? resolved.get() : name);
}

std::string ToNativePath(std::u16string_view path) { return Utf16ToUtf8Lossy(path); }

std::u16string FromNativePath(std::string_view path) { return Utf8ToUtf16Lossy(path); }

}  // namespace platform
