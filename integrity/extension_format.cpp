#include "integrity/extension_format.h"

#include <cstring>
#include <functional>

namespace integrity {
namespace {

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

// The low `width` bytes of a part hash.
std::uint32_t Leading(std::uint64_t hash, std::size_t width) {
  return static_cast<std::uint32_t>(width >= 4 ? hash & 0xFFFFFFFFu : hash & ((1u << (8 * width)) - 1));
}

Sha256 ContentDigestOf(const CanonicalContent& content) {
  std::vector<std::uint8_t> all;
  all.reserve(content.entities.size() * (8 + 32));
  for (const CoveredEntity& e : content.entities) {
    PutU64(all, e.handle);
    PutDigest(all, e.digest);
  }
  return Sha256Of(all);
}

constexpr std::size_t kHeadSize = 8 + 4 + 8 + 4 * 32 + 4;

}  // namespace

const char* ChangeKindName(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::kAdded: return "added";
    case ChangeKind::kRemoved: return "removed";
    case ChangeKind::kModified: return "modified";
  }
  return "modified";
}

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
  extension.content = ContentDigestOf(content);
  extension.entities.reserve(content.entities.size());
  for (const CoveredEntity& e : content.entities) {
    StoredEntity stored;
    stored.handle = e.handle;
    for (std::size_t p = 0; p < kEntityPartCount; ++p) stored.parts[p] = Leading(e.parts[p], kStoredPartBytes[p]);
    extension.entities.push_back(stored);
  }
  return extension;
}

std::vector<std::uint8_t> EncodeExtension(const ContentExtension& extension) {
  std::vector<std::uint8_t> out;
  out.reserve(kHeadSize + extension.entities.size() * 12);
  out.insert(out.end(), kExtensionMagic, kExtensionMagic + 8);
  PutU32(out, kExtensionFormatVersion);
  PutU64(out, static_cast<std::uint64_t>(extension.signTime));
  PutDigest(out, extension.record);
  PutDigest(out, extension.context);
  PutDigest(out, extension.picture);
  PutDigest(out, extension.content);
  PutU32(out, static_cast<std::uint32_t>(extension.entities.size()));
  std::uint64_t previous = 0;
  for (const StoredEntity& e : extension.entities) {
    for (std::uint64_t delta = e.handle - previous;; delta >>= 7) {
      if (delta < 0x80) {
        out.push_back(static_cast<std::uint8_t>(delta));
        break;
      }
      out.push_back(static_cast<std::uint8_t>((delta & 0x7F) | 0x80));
    }
    previous = e.handle;
    for (std::size_t p = 0; p < kEntityPartCount; ++p)
      for (std::size_t i = 0; i < kStoredPartBytes[p]; ++i)
        out.push_back(static_cast<std::uint8_t>(e.parts[p] >> (8 * i)));
  }
  return out;
}

std::optional<ContentExtension> DecodeExtension(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeadSize || std::memcmp(bytes.data(), kExtensionMagic, 8) != 0) return std::nullopt;
  Reader in(bytes.subspan(8));
  ContentExtension extension;
  if (in.Fixed(4) != kExtensionFormatVersion) return std::nullopt;
  extension.signTime = static_cast<std::int64_t>(in.Fixed(8));
  extension.record = in.Digest();
  extension.context = in.Digest();
  extension.picture = in.Digest();
  extension.content = in.Digest();
  const std::uint64_t count = in.Fixed(4);
  // Each entry takes at least 11 bytes: a count the rest cannot hold is refused before any
  // room is made for it.
  if (!in.ok() || count > in.remaining() / 11) return std::nullopt;
  extension.entities.reserve(count);
  std::uint64_t previous = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    StoredEntity e;
    const std::uint64_t delta = in.Varint();
    if (i > 0 && delta == 0) return std::nullopt;  // handles ascend
    e.handle = previous + delta;
    previous = e.handle;
    for (std::size_t p = 0; p < kEntityPartCount; ++p)
      e.parts[p] = static_cast<std::uint32_t>(in.Fixed(kStoredPartBytes[p]));
    if (!in.ok()) return std::nullopt;
    extension.entities.push_back(e);
  }
  if (!in.ok() || !in.atEnd()) return std::nullopt;
  return extension;
}

ExtensionComparison CompareExtension(const ContentExtension& stored, const CanonicalContent& current,
                                     std::span<const std::uint8_t> record,
                                     const std::function<void(EntityChange&)>& describe, const Sha256* picture) {
  ExtensionComparison result;
  result.recordChanged = RecordDigest(record) != stored.record;
  result.contextChanged = current.context != stored.context;
  result.pictureChanged = (picture ? *picture : current.picture) != stored.picture;
  result.contentChanged = ContentDigestOf(current) != stored.content;
  std::size_t a = 0, b = 0;
  const auto& was = stored.entities;
  const auto& now = current.entities;
  while (a < was.size() || b < now.size()) {
    EntityChange change;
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
    for (std::size_t p = 0; p < kEntityPartCount; ++p)
      if (Leading(today.parts[p], kStoredPartBytes[p]) != then.parts[p]) change.parts.push_back(EntityPartName(p));
    if (change.parts.empty()) continue;
    if (describe) describe(change);
    result.entities.push_back(std::move(change));
  }
  return result;
}

}  // namespace integrity
