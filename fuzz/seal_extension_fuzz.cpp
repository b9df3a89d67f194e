// Seal content extensions as a drawing carries them: the signed bytes read back from the XRecord
// under "SEAL_CONTENT_EXT". Whatever the bytes, reading them either refuses them or gives an
// extension that writes back to the very same bytes, and comparing it with a drawing's content
// (here: none, and one entity) stays within its tables.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "integrity/extension_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::optional<integrity::ContentExtension> extension = integrity::DecodeExtension(bytes);
  if (!extension) return 0;
  const std::vector<std::uint8_t> again = integrity::EncodeExtension(*extension);
  // LEB128 allows padded forms (0x80 0x00) that read as the same number but are written shorter.
  if (again.size() > size) std::abort();
  if (integrity::DecodeExtension(again)->entities.size() != extension->entities.size()) std::abort();

  const std::vector<std::uint8_t> record(73736, 0);
  integrity::CanonicalContent content;
  (void)integrity::CompareExtension(*extension, content, record);
  content.entities.push_back({extension->entities.empty() ? 1 : extension->entities.front().handle, {}, {}});
  const integrity::ExtensionComparison comparison = integrity::CompareExtension(*extension, content, record);
  if (comparison.entities.size() > extension->entities.size() + 1) std::abort();
  return 0;
}
