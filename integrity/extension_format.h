#pragma once
// The signed part of a seal's content extension (docs/seal-extension-format.md): a fixed head
// (format version, signing time, the digests of the seal record, the context, the picture
// entity and the whole covered content) and the entity table (each covered entity's handle,
// a short check and a byte per value group), and the comparison of a stored extension with a drawing as it is.
// Pure functions over bytes.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "integrity/extension_canonical.h"

namespace integrity {

inline constexpr char kExtensionMagic[8] = {'S', 'E', 'A', 'L', 'E', 'X', 'T', '1'};
inline constexpr std::uint32_t kExtensionFormatVersion = 2;

struct StoredEntity {
  std::uint64_t handle = 0;
  std::uint16_t check = 0;                            // the low 2 bytes of the entity's check hash
  std::array<std::uint8_t, kValueGroupCount> groups{};  // the low byte of each value group's hash
};

struct ContentExtension {
  std::int64_t signTime = 0;
  Sha256 record{};   // the seal record
  Sha256 context{};  // protected layers, line types, styles
  Sha256 picture{};  // the seal picture entity
  Sha256 content{};  // every covered entity's handle and digest
  std::vector<StoredEntity> entities;  // ascending handles
};

// SHA-256 of a seal record with its last eight bytes (where verification keeps a flag) zero.
Sha256 RecordDigest(std::span<const std::uint8_t> record);

// The extension of `content` for a record: what signing stores.
ContentExtension MakeExtension(const CanonicalContent& content, std::span<const std::uint8_t> record,
                               std::int64_t signTime);

std::vector<std::uint8_t> EncodeExtension(const ContentExtension& extension);
// Nothing for bytes that are not a well-formed extension of this format version.
std::optional<ContentExtension> DecodeExtension(std::span<const std::uint8_t> bytes);

enum class ChangeKind { kAdded, kRemoved, kModified };
const char* ChangeKindName(ChangeKind kind);  // "added", "removed", "modified"

struct EntityChange {
  std::uint64_t handle = 0;
  ChangeKind kind = ChangeKind::kModified;
  std::string type;     // the DXF record name today ("LINE"); empty for an entity no longer in the drawing
  std::u16string layer; // its layer today; empty likewise
  std::vector<std::string> parts;  // for modified entities: the changed parts
  struct Group {
    std::size_t group = 0;   // a ValueGroup
    std::vector<int> codes;  // the group codes the entity holds in it today (filled by `describe`)
  };
  std::vector<Group> groups;  // for modified entities: the changed value groups
};

struct ExtensionComparison {
  bool recordChanged = false;
  bool contextChanged = false;
  bool pictureChanged = false;
  bool contentChanged = false;
  std::vector<EntityChange> entities;  // ascending handles
  bool intact() const { return !recordChanged && !contextChanged && !pictureChanged && !contentChanged; }
};

// Compares a stored extension with the drawing's content and record as they are. `describe`,
// when given, fills in the type and layer of each changed entity that is still in the drawing
// (a removed one may have moved to a layer that is not covered).
// `picture`, when given, stands for current.picture (content shared by several seals).
ExtensionComparison CompareExtension(const ContentExtension& stored, const CanonicalContent& current,
                                     std::span<const std::uint8_t> record,
                                     const std::function<void(EntityChange&)>& describe = {},
                                     const Sha256* picture = nullptr);

}  // namespace integrity
