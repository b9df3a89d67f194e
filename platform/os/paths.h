// File-system paths of the system: joining, the special folders, and the module's own file.
//
// Paths are UTF-16 text with "/" separators; ToNativePath gives the bytes to hand to the
// operating system (UTF-8). All functions are safe to call from any thread.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Joins two path parts with exactly one "/" between them. An empty part gives the other.
std::u16string JoinPath(std::u16string_view first, std::u16string_view second);

// The folder part of a path, cut after its last "/" or "\" (the separator stays); empty when
// the path has no separator.
std::u16string FolderOf(std::u16string_view path);

// The user's local application-data folder: $XDG_DATA_HOME when set and absolute, else
// $HOME/.local/share. Not created here.
std::u16string LocalAppDataFolder();

// The full path of the loaded module (shared library or program) that contains `address`,
// e.g. a function of the caller's own module; empty when it cannot be found.
std::u16string ModulePathOf(const void* address);

// UTF-8 bytes of a path for the operating system (an unpaired surrogate becomes U+FFFD).
std::string ToNativePath(std::u16string_view path);
// UTF-16 text of a path from the operating system (invalid UTF-8 bytes become U+FFFD).
std::u16string FromNativePath(std::string_view path);

}  // namespace platform
