/*
 * Implements the seal record's typed accessors over its byte vector, and checks at compile time
 * that each layout's fields are ordered, disjoint and inside the record and that pinned offsets
 * keep their values. Each accessor reads or writes little-endian values at offsets from
 * record_field or from the record's layout. A number at offset 0 or a text of width 0 marks a
 * field that layout lacks. FromStoredData tries the current layout and falls back when its version
 * text is empty.
 */
#include "storage/records/seal_record.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace storage {
namespace {

struct Span {
  std::size_t offset, width;
};

// True when the fields come in ascending order, never overlap and end inside the record.
// Fields of width 0 are absent from the layout and skipped.
template <std::size_t N>
constexpr bool FieldsFit(const std::array<Span, N>& fields, std::size_t size) {
  // Example: protected layers end at 4096, so the image rectangle at 8192 passes; a field starting
  // before the previous end fails.
  std::size_t end = 0;
  for (const Span& f : fields) {
    if (f.width == 0) continue;
    if (f.offset < end) return false;
    end = f.offset + f.width;
  }
  return end <= size;
}

// item5 counts as 4 bytes only when the layout has it; the earliest layout's item5, picture path
// and version have width 0 and are skipped.
constexpr std::array<Span, 24> AllFields(const SealRecordLayout& l) {
  using namespace record_field;
  return {{{kProtectedLayers.offset, kProtectedLayers.width},
           {kImageRect, 32},
           {kSignName.offset, kSignName.width},
           {kSignCode.offset, kSignCode.width},
           {kSignType.offset, kSignType.width},
           {kCompany.offset, kCompany.width},
           {kCreditCode.offset, kCreditCode.width},
           {kSignTime, 8},
           {kPictureWidth, 4},
           {kPictureHeight, 4},
           {kKeyValue, 4},
           {kKeyText.offset, kKeyText.width},
           {l.validityStart.offset, l.validityStart.width},
           {l.validityEnd.offset, l.validityEnd.width},
           {l.item5, l.item5 ? 4u : 0u},
           {l.signatureLength, 4},
           {l.digest, kDigestSize},
           {l.picturePath.offset, l.picturePath.width},
           {l.bmpName.offset, l.bmpName.width},
           {l.pngName.offset, l.pngName.width},
           {l.pictureData, l.pictureDataSize},
           {l.version.offset, l.version.width},
           {l.imageHandleLow, 4},
           {l.imageHandleHigh, 4}}};
}

// A layout constant that breaks the ordering or runs past the record stops the build.
static_assert(FieldsFit(AllFields(kCurrentLayout), kSealRecordSize));
static_assert(FieldsFit(AllFields(kEarliestLayout), kEarliestSealRecordSize));
// Offsets other code and old drawings rely on.
static_assert(kCurrentLayout.imageHandleLow == 73720 && kCurrentLayout.imageHandleHigh == 73724);
static_assert(kCurrentLayout.signatureLength == 21636 && kCurrentLayout.pictureData == 22458);
static_assert(kCurrentLayout.version.offset == 73658 && kCurrentLayout.version.width == 16);
static_assert(kEarliestLayout.imageHandleLow == 69624 && kEarliestLayout.pictureData == 18362);
static_assert(kEarliestLayout.pictureData + kEarliestLayout.pictureDataSize <= kEarliestLayout.imageHandleLow);
static_assert(kSignatureOffset == 147472 && kEarliestSignatureOffset == 139280);
// The earliest records keep the version's place zero: the zeros after a 69640-byte record
// reach beyond it, so reading the current layout's version field there gives an empty text.
static_assert(kEarliestSignatureOffset >= kCurrentLayout.version.end());

}  // namespace

// The buffer is always the full current size, so an earliest-layout record has zeros past its
// 69640 bytes. Only a pointer to the layout is kept, so the layout must outlive the record.
SealRecord::SealRecord(const SealRecordLayout& layout) : layout_(&layout), bytes_(kSealRecordSize, 0) {}

SealRecord SealRecord::FromStoredData(std::span<const std::uint8_t> data) {
  SealRecord current(kCurrentLayout);
  std::memcpy(current.bytes_.data(), data.data(), std::min(data.size(), kSealRecordSize));
  if (!current.version().empty()) return current;
  // The earliest record is copied afresh and only its first 69640 bytes are taken, so anything
  // beyond them that the first copy held is dropped.
  SealRecord earliest(kEarliestLayout);
  std::memcpy(earliest.bytes_.data(), data.data(), std::min(data.size(), kEarliestSealRecordSize));
  return earliest;
}

std::u16string SealRecord::text(TextField field) const {
  std::u16string out;
  // Reads whole 16-bit units only, so a trailing odd byte is left out and a width of 0 never
  // enters the loop. A 128-byte field yields at most 64 units.
  for (std::size_t at = field.offset; at + 1 < field.end(); at += 2) {
    char16_t unit = static_cast<char16_t>(bytes_[at] | (bytes_[at + 1] << 8));
    if (unit == 0) break;
    out.push_back(unit);
  }
  return out;
}

bool SealRecord::setText(TextField field, std::u16string_view text) {
  // An absent field accepts only empty text; anything else reports a cut.
  if (field.width == 0) return text.empty();
  // Zeroing first leaves the terminator and padding in place, whatever length is written.
  std::memset(bytes_.data() + field.offset, 0, field.width);
  // Room for the units before the terminator.
  const std::size_t room = field.width / 2 - 1;
  std::size_t count = std::min(text.size(), room);
  // Cutting between the halves of a surrogate pair would leave half a character behind.
  if (count < text.size() && count > 0 && text[count - 1] >= 0xD800 && text[count - 1] <= 0xDBFF) --count;
  for (std::size_t i = 0; i < count; ++i) {
    bytes_[field.offset + 2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
    bytes_[field.offset + 2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
  }
  return count == text.size();
}

std::uint32_t SealRecord::u32(std::size_t offset) const {
  // Offset 0 is the absent marker, as for item5 in the earliest layout: reads give 0 and writes do
  // nothing.
  if (offset == 0) return 0;
  return static_cast<std::uint32_t>(bytes_[offset]) | (static_cast<std::uint32_t>(bytes_[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes_[offset + 2]) << 16) | (static_cast<std::uint32_t>(bytes_[offset + 3]) << 24);
}

void SealRecord::setU32(std::size_t offset, std::uint32_t value) {
  if (offset == 0) return;
  for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

double SealRecord::f64(std::size_t offset) const {
  // The low half is at offset and the high half four bytes on; the combined bits are reinterpreted
  // as a double.
  std::uint64_t raw = u32(offset) | (static_cast<std::uint64_t>(u32(offset + 4)) << 32);
  return std::bit_cast<double>(raw);
}

void SealRecord::setF64(std::size_t offset, double value) {
  auto raw = std::bit_cast<std::uint64_t>(value);
  setU32(offset, static_cast<std::uint32_t>(raw));
  setU32(offset + 4, static_cast<std::uint32_t>(raw >> 32));
}

ImageRect SealRecord::imageRect() const {
  using record_field::kImageRect;
  // Stored as left, bottom, right and top, at 8-byte steps from kImageRect.
  return {f64(kImageRect), f64(kImageRect + 8), f64(kImageRect + 16), f64(kImageRect + 24)};
}

void SealRecord::setImageRect(const ImageRect& rect) {
  using record_field::kImageRect;
  setF64(kImageRect, rect.left);
  setF64(kImageRect + 8, rect.bottom);
  setF64(kImageRect + 16, rect.right);
  setF64(kImageRect + 24, rect.top);
}

std::int64_t SealRecord::signTime() const {
  using record_field::kSignTime;
  // Going through uint64 keeps a negative time's two's-complement bits, so values before 1970
  // round-trip.
  return static_cast<std::int64_t>(u32(kSignTime) | (static_cast<std::uint64_t>(u32(kSignTime + 4)) << 32));
}

void SealRecord::setSignTime(std::int64_t secondsSince1970) {
  using record_field::kSignTime;
  auto raw = static_cast<std::uint64_t>(secondsSince1970);
  setU32(kSignTime, static_cast<std::uint32_t>(raw));
  setU32(kSignTime + 4, static_cast<std::uint32_t>(raw >> 32));
}

void SealRecord::setPictureSize(std::uint32_t width, std::uint32_t height) {
  setU32(record_field::kPictureWidth, width);
  setU32(record_field::kPictureHeight, height);
}

std::int32_t SealRecord::item5() const { return static_cast<std::int32_t>(u32(layout_->item5)); }

void SealRecord::setItem5(std::int32_t value) { setU32(layout_->item5, static_cast<std::uint32_t>(value)); }

std::array<std::uint8_t, kDigestSize> SealRecord::digest() const {
  std::array<std::uint8_t, kDigestSize> out{};
  std::memcpy(out.data(), bytes_.data() + layout_->digest, kDigestSize);
  return out;
}

void SealRecord::setDigest(std::span<const std::uint8_t, kDigestSize> digest) {
  std::memcpy(bytes_.data() + layout_->digest, digest.data(), kDigestSize);
}

std::span<const std::uint8_t> SealRecord::pictureData() const {
  // Spans the whole 51200-byte field, padding included, and points into this record's own bytes.
  return {bytes_.data() + layout_->pictureData, layout_->pictureDataSize};
}

bool SealRecord::setPictureData(std::span<const std::uint8_t> encoded) {
  // Checked before zeroing, so a picture that does not fit leaves the old one intact; an empty one
  // just clears the field.
  if (encoded.size() > layout_->pictureDataSize) return false;
  std::memset(bytes_.data() + layout_->pictureData, 0, layout_->pictureDataSize);
  if (!encoded.empty()) std::memcpy(bytes_.data() + layout_->pictureData, encoded.data(), encoded.size());
  return true;
}

std::uint64_t SealRecord::imageHandle() const {
  // A little-endian 64-bit value built from two 32-bit halves placed by the layout.
  return u32(layout_->imageHandleLow) | (static_cast<std::uint64_t>(u32(layout_->imageHandleHigh)) << 32);
}

void SealRecord::setImageHandle(std::uint64_t handle) {
  setU32(layout_->imageHandleLow, static_cast<std::uint32_t>(handle));
  setU32(layout_->imageHandleHigh, static_cast<std::uint32_t>(handle >> 32));
}

}  // namespace storage
