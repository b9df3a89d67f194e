#pragma once
// The canonical form behind a seal's content extension (docs/seal-extension-format.md): every
// value an entity holds, as the database holds it, turned into bytes that depend on the value
// and not on how a file spells it (reals as their 64-bit IEEE value, integers as 64-bit
// numbers, texts as UTF-16 units, binary data as its bytes), and SHA-256 digests over them.
//
// Each covered entity is written as four parts: its common properties (layer, colour, line
// type, line weight, ...), its own values (including its vertices and attributes), what is
// attached to it (extended data, extension dictionary), and the block definition it shows
// (nested blocks included). The content digest is one SHA-256 over every covered entity's parts
// in handle order. To name what changed, each entity also gets a short hash of each of nine
// value groups: the properties, attached and block parts, and its own values sorted by group
// code into position, second point, other points, texts, sizes and angles, and other values.
// The context digest covers the protected layers' table records, the line types, text styles
// and dimension styles the covered entities use; the picture digest the seal's picture entity.
// Main thread only; objects are opened for read and closed again.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/db/database.h"
#include "host/db/entity.h"

namespace integrity {

using Sha256 = std::array<std::uint8_t, 32>;

enum EntityPart : std::size_t { kPartProperties = 0, kPartValues = 1, kPartAttached = 2, kPartBlock = 3 };
inline constexpr std::size_t kEntityPartCount = 4;
// "properties", "values", "attached", "block".
const char* EntityPartName(std::size_t part);

enum ValueGroup : std::size_t {
  kGroupProperties = 0,
  kGroupAttached,
  kGroupBlock,
  kGroupPosition,     // group codes 10, 20, 30: a position, centre, first point or the vertices
  kGroupSecondPoint,  // 11, 21, 31
  kGroupOtherPoints,  // 12-18, 22-28, 32-38, 110-149, 210-239
  kGroupTexts,        // text values and names below 1000
  kGroupSizes,        // 40-59: sizes, scales and angles
  kGroupOther,        // everything else: integers, flags, binary data, record names
};
inline constexpr std::size_t kValueGroupCount = 9;
// "properties", "attached", "block", "position", "second-point", "other-points", "texts",
// "sizes-and-angles", "other-values".
const char* ValueGroupName(std::size_t group);
// The part a value group belongs to.
EntityPart PartOfGroup(std::size_t group);
// The group of a tag of an entity's values part.
ValueGroup GroupOfValueCode(int code);

struct CoveredEntity {
  std::uint64_t handle = 0;
  // PartHash of each value group's bytes, and of those nine hashes: enough to tell which groups
  // changed. Whether anything changed is decided by the content digest.
  std::array<std::uint64_t, kValueGroupCount> groups{};
  std::uint64_t check = 0;
};

struct CanonicalContent {
  std::vector<CoveredEntity> entities;  // ascending handles, each once
  Sha256 content{};                     // every covered entity's handle and parts
  Sha256 context{};                     // protected layers, line types, text and dimension styles
  Sha256 picture{};                     // the seal picture entity
};

// Collects the model-space entities on `layers` (ASCII case ignored, as layers are looked up;
// the change-tracking entity left out; raster images included) and digests them. The seal
// picture entity is the raster image whose handle is `pictureHandle` (none when 0 or when that
// handle names no raster image).
CanonicalContent BuildCanonicalContent(AcDbDatabase* db, const std::vector<std::u16string>& layers,
                                       std::uint64_t pictureHandle);

// The group codes an entity holds today in each value group (structural tags such as handles
// and subclass markers left out), ascending: what a report names when a group changed.
std::array<std::vector<int>, kValueGroupCount> GroupCodesOf(const AcDbEntity& entity);

// The picture digest alone: of the raster image with handle `pictureHandle` (none when 0).
Sha256 PictureDigest(AcDbDatabase* db, std::uint64_t pictureHandle);

// The canonical bytes of one object's own tags (handles, owner and reactor links, subclass
// markers, application groups and comments left out; for entities also the values DXF reads
// the same when they are missing, such as a zero z or colour 256), appended to `out`; extended data goes
// to `attached` and common properties to `properties` when those are given, else to `out`.
// Exposed for the tests and for the format page's worked example.
void AppendCanonicalTags(const AcDbObject& object, std::string& out, std::string* properties = nullptr,
                         std::string* attached = nullptr);

Sha256 Sha256Of(std::span<const std::uint8_t> bytes);
// The 64-bit hash of a part (docs/seal-extension-format.md): words of 8 bytes, each folded in
// with the FNV prime and its high half, then a final mix.
std::uint64_t PartHash(std::string_view bytes);
Sha256 Sha256Of(std::string_view bytes);

}  // namespace integrity
