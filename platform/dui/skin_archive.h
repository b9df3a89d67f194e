// Reading skin files out of the skin archive (or, for skins under development, out of a plain
// folder). The archive is an ordinary zip file; names inside it use "/" ("Image/check.png").
#pragma once

#include <string>

namespace dui {

// Largest member read from an archive; skins and their images are small.
inline constexpr size_t kMaxSkinMemberBytes = 4u << 20;

struct SkinReadResult {
  bool ok = false;
  std::string bytes;
  std::string error;  // a sentence naming the archive or file, when !ok
};

// Reads |file| from the archive |folder|/|zipName| (resourceType kResourceZip) or from the
// plain file |folder|/|file| (kResourceFile).
SkinReadResult ReadSkinResource(const std::u16string& folder, int resourceType, const std::string& zipName,
                                const std::string& file);

}  // namespace dui
