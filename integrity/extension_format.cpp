/*
 * Builds, writes, reads and compares a seal's content extension. MakeExtension takes the digests
 * from canonical content and the record, and cuts each entity down to the stored widths.
 * EncodeExtension writes the magic, version, signing time, four digests, a count and one entry per
 * entity, all little-endian, with each handle stored as a varint step from the one before.
 * DecodeExtension reverses this through Reader, whose failure stays latched, and refuses trailing
 * or missing bytes. CompareExtension walks the two ascending handle lists side by side and reports
 * removed, added and modified entities.
 */
#include "integrity/extension_format.h"

#include <cstring>
#include <functional>

namespace integrity {
namespace {

// Little-endian: byte i holds bits 8i to 8i+7, so 0x01020304 is written as 04 03 02 01.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutDigest(std::vector<std::uint8_t>& out, const Sha256& d) { out.insert(out.end(), d.begin(), d.end()); }

// Reads the parts of the encoded form in order; any read past the end fails the whole.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  bool atEnd() const { return pos_ == bytes_.size(); }
  // pos_ never passes the size, so the subtraction cannot wrap. Once a read fails, ok_ stays false
  // and every later read gives 0. Callers can therefore read a whole run of fields and check ok()
  // once at the end.
  std::uint64_t Fixed(std::size_t width) {
    if (!ok_ || bytes_.size() - pos_ < width) return ok_ = false, 0;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(bytes_[pos_ + i]) << (8 * i);
    pos_ += width;
    return v;
  }
  Sha256 Digest() {
    Sha256 d{};
    if (!ok_ || bytes_.size() - pos_ < d.size()) return ok_ = false, d;
    std::memcpy(d.data(), bytes_.data() + pos_, d.size());
    pos_ += d.size();
    return d;
  }
  // Seven value bits per byte, with the high bit meaning more follows: bytes 0xAC 0x02 give 0x2C |
  // (2 << 7) = 300. A value still going after ten bytes fails.
  std::uint64_t Varint() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const std::uint64_t byte = Fixed(1);
      if (!ok_) return 0;
      v |= (byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return v;
    }
    ok_ = false;
    return 0;
  }
  std::size_t remaining() const { return bytes_.size() - pos_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// The casts keep the low 16 bits of the check and the low byte of each group, the widths the
// format stores.
StoredEntity Stored(const CoveredEntity& e) {
  StoredEntity stored;
  stored.handle = e.handle;
  stored.check = static_cast<std::uint16_t>(e.check);
  for (std::size_t g = 0; g < kValueGroupCount; ++g) stored.groups[g] = static_cast<std::uint8_t>(e.groups[g]);
  return stored;
}

// 8 magic + 4 version + 8 signing time + four 32-byte digests + 4 count = 152 bytes.
constexpr std::size_t kHeadSize = 8 + 4 + 8 + 4 * 32 + 4;
// An entry's bytes after its handle step.
constexpr std::size_t kEntryBytes = 2 + kValueGroupCount;

}  // namespace

const char* ChangeKindName(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::kAdded: return "added";
    case ChangeKind::kRemoved: return "removed";
    case ChangeKind::kModified: return "modified";
  }
  return "modified";
}

// Records shorter than eight bytes are zeroed whole, so the fill never starts before begin().
Sha256 RecordDigest(std::span<const std::uint8_t> record) {
  std::vector<std::uint8_t> copy(record.begin(), record.end());
  const std::size_t flagBytes = copy.size() >= 8 ? 8 : copy.size();
  std::fill(copy.end() - static_cast<std::ptrdiff_t>(flagBytes), copy.end(), 0);
  return Sha256Of(copy);
}

ContentExtension MakeExtension(const CanonicalContent& content, std::span<const std::uint8_t> record,
                               std::int64_t signTime) {
  ContentExtension extension;
  extension.signTime = signTime;
  extension.record = RecordDigest(record);
  extension.context = content.context;
  extension.picture = content.picture;
  extension.content = content.content;
  extension.entities.reserve(content.entities.size());
  for (const CoveredEntity& e : content.entities) extension.entities.push_back(Stored(e));
  return extension;
}

std::vector<std::uint8_t> EncodeExtension(const ContentExtension& extension) {
  std::vector<std::uint8_t> out;
  // Assumes one varint byte per handle step; larger steps only make the vector grow.
  out.reserve(kHeadSize + extension.entities.size() * (kEntryBytes + 1));
  out.insert(out.end(), kExtensionMagic, kExtensionMagic + 8);
  PutU32(out, kExtensionFormatVersion);
  PutU64(out, static_cast<std::uint64_t>(extension.signTime));
  PutDigest(out, extension.record);
  PutDigest(out, extension.context);
  PutDigest(out, extension.picture);
  PutDigest(out, extension.content);
  PutU32(out, static_cast<std::uint32_t>(extension.entities.size()));
  // Handles are stored as steps from the previous one: handles 0x10 and 0x15 are written as 16 and
  // 5. This relies on the ascending order of entities.
  std::uint64_t previous = 0;
  for (const StoredEntity& e : extension.entities) {
    // The low seven bits go first, and the high bit is set while more remain: a step of 300 writes
    // 0xAC then 0x02.
    for (std::uint64_t delta = e.handle - previous;; delta >>= 7) {
      if (delta < 0x80) {
        out.push_back(static_cast<std::uint8_t>(delta));
        break;
      }
      out.push_back(static_cast<std::uint8_t>((delta & 0x7F) | 0x80));
    }
    previous = e.handle;
    out.push_back(static_cast<std::uint8_t>(e.check));
    out.push_back(static_cast<std::uint8_t>(e.check >> 8));
    out.insert(out.end(), e.groups.begin(), e.groups.end());
  }
  return out;
}

std::optional<ContentExtension> DecodeExtension(std::span<const std::uint8_t> bytes) {
  // The size check comes before memcmp so that all eight magic bytes exist; the Reader then starts
  // at the version.
  if (bytes.size() < kHeadSize || std::memcmp(bytes.data(), kExtensionMagic, 8) != 0) return std::nullopt;
  Reader in(bytes.subspan(8));
  ContentExtension extension;
  // A short read also lands here, as Fixed then gives 0, which is not the version.
  if (in.Fixed(4) != kExtensionFormatVersion) return std::nullopt;
  extension.signTime = static_cast<std::int64_t>(in.Fixed(8));
  extension.record = in.Digest();
  extension.context = in.Digest();
  extension.picture = in.Digest();
  extension.content = in.Digest();
  const std::uint64_t count = in.Fixed(4);
  // Each entry takes at least 1 + kEntryBytes bytes: a count the rest cannot hold is refused
  // before any room is made for it.
  if (!in.ok() || count > in.remaining() / (1 + kEntryBytes)) return std::nullopt;
  extension.entities.reserve(count);
  std::uint64_t previous = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    StoredEntity e;
    const std::uint64_t delta = in.Varint();
    // The first step is the handle itself and may be 0; a zero step after it would repeat a
    // handle.
    if (i > 0 && delta == 0) return std::nullopt;  // handles ascend
    e.handle = previous + delta;
    previous = e.handle;
    e.check = static_cast<std::uint16_t>(in.Fixed(2));
    for (std::uint8_t& group : e.groups) group = static_cast<std::uint8_t>(in.Fixed(1));
    if (!in.ok()) return std::nullopt;
    extension.entities.push_back(e);
  }
  // Bytes left after the last entry make the whole input refused.
  if (!in.ok() || !in.atEnd()) return std::nullopt;
  return extension;
}

// A two-pointer merge over ascending handles. For stored {3,5} and current {5,8}, it reports 3
// removed, compares 5, and reports 8 added.
ExtensionComparison CompareExtension(const ContentExtension& stored, const CanonicalContent& current,
                                     std::span<const std::uint8_t> record,
                                     const std::function<void(EntityChange&)>& describe, const Sha256* picture) {
  ExtensionComparison result;
  result.recordChanged = RecordDigest(record) != stored.record;
  result.contextChanged = current.context != stored.context;
  // When `picture` is given, it replaces current.picture as the value compared with the stored
  // digest.
  result.pictureChanged = (picture ? *picture : current.picture) != stored.picture;
  result.contentChanged = current.content != stored.content;
  std::size_t a = 0, b = 0;
  const auto& was = stored.entities;
  const auto& now = current.entities;
  while (a < was.size() || b < now.size()) {
    EntityChange change;
    // A stored handle is removed when the current list is used up or holds only larger handles.
    if (b == now.size() || (a < was.size() && was[a].handle < now[b].handle)) {
      change.handle = was[a++].handle;
      change.kind = ChangeKind::kRemoved;
      if (describe) describe(change);
      result.entities.push_back(std::move(change));
      continue;
    }
    const CoveredEntity& today = now[b++];
    change.handle = today.handle;
    if (a == was.size() || today.handle < was[a].handle) {
      change.kind = ChangeKind::kAdded;
      if (describe) describe(change);
      result.entities.push_back(std::move(change));
      continue;
    }
    const StoredEntity& then = was[a++];
    // The current entity is cut to the stored widths so that both sides compare at the same size.
    const StoredEntity brief = Stored(today);
    // An unchanged entity adds no entry at all.
    if (brief.check == then.check && brief.groups == then.groups) continue;
    // A changed check with every group equal still gives a modified entry, but with no parts and
    // no groups.
    bool parts[kEntityPartCount] = {};
    for (std::size_t g = 0; g < kValueGroupCount; ++g) {
      if (brief.groups[g] == then.groups[g]) continue;
      parts[PartOfGroup(g)] = true;
      // The codes stay empty here for `describe` to fill in.
      change.groups.push_back({g, {}});
    }
    for (std::size_t p = 0; p < kEntityPartCount; ++p)
      if (parts[p]) change.parts.push_back(EntityPartName(p));
    if (describe) describe(change);
    result.entities.push_back(std::move(change));
  }
  return result;
}

}  // namespace integrity
