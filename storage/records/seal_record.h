// The seal record: the fixed-size little-endian block that describes one seal inside a
// drawing (docs/seal-record-format.md gives the byte layout for readers without our code).
//
// Two layouts exist. Records written today are 73736 bytes long and carry the version text
// "v1.3.1"; the earliest releases wrote 69640-byte records without a version text, which are
// only read. Both share every offset up to the key text; the fields after it sit elsewhere.
// A SealRecord owns a copy of the bytes (always 73736 of them; an earliest-layout record uses
// only its first 69640) and reads and writes them through typed accessors, so no code outside
// this file computes an offset. Text fields are UTF-16, zero-terminated and zero-padded; every
// text write is bounded by its field. Plain value type, no shared state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

inline constexpr std::size_t kSealRecordSize = 73736;
inline constexpr std::size_t kEarliestSealRecordSize = 69640;
// The stored seal data: record, zeros to twice the record size, then the signature.
inline constexpr std::size_t kSignatureOffset = 2 * kSealRecordSize;                   // 147472
inline constexpr std::size_t kEarliestSignatureOffset = 2 * kEarliestSealRecordSize;   // 139280
// Largest signature the key service hands over, and the buffer that holds a whole block.
inline constexpr std::size_t kMaxSignatureLength = 102400;
inline constexpr std::size_t kSealDataBufferSize = 352274;
static_assert(kSealDataBufferSize >= kSignatureOffset + 2 * kMaxSignatureLength);
inline constexpr char16_t kRecordVersion[] = u"v1.3.1";

// A text field: byte offset and byte width (terminator included).
struct TextField {
  std::size_t offset = 0;
  std::size_t width = 0;  // 0: the layout has no such field
  constexpr std::size_t end() const { return offset + width; }
};

// The fields whose place differs between the two layouts.
struct SealRecordLayout {
  std::size_t size;
  TextField validityStart, validityEnd;
  std::size_t item5;  // signed 32-bit; 0 when the layout has none
  std::size_t signatureLength;
  std::size_t digest;
  TextField picturePath;
  TextField bmpName, pngName;
  std::size_t pictureData, pictureDataSize;
  TextField version;
  std::size_t imageHandleLow, imageHandleHigh;
  std::size_t signatureOffset;  // where the signature starts in the stored data
};

// Fields shared by both layouts.
namespace record_field {
inline constexpr TextField kProtectedLayers{0, 4096};
inline constexpr std::size_t kImageRect = 8192;  // four doubles
inline constexpr TextField kSignName{8288, 128};
inline constexpr TextField kSignCode{8416, 136};
inline constexpr TextField kSignType{8552, 128};
inline constexpr TextField kCompany{8680, 128};
inline constexpr TextField kCreditCode{8808, 152};
inline constexpr std::size_t kSignTime = 8960;
inline constexpr std::size_t kPictureWidth = 9012;
inline constexpr std::size_t kPictureHeight = 9016;
inline constexpr std::size_t kKeyValue = 9020;
inline constexpr TextField kKeyText{9048, 6144};
}  // namespace record_field

inline constexpr std::size_t kDigestSize = 20;

inline constexpr SealRecordLayout kCurrentLayout{
    .size = kSealRecordSize,
    .validityStart = {21352, 128},
    .validityEnd = {21480, 152},
    .item5 = 21632,
    .signatureLength = 21636,
    .digest = 21640,
    .picturePath = {21682, 260},
    .bmpName = {22202, 128},
    .pngName = {22330, 128},
    .pictureData = 22458,
    .pictureDataSize = 51200,
    .version = {73658, 16},
    .imageHandleLow = 73720,
    .imageHandleHigh = 73724,
    .signatureOffset = kSignatureOffset,
};

inline constexpr SealRecordLayout kEarliestLayout{
    .size = kEarliestSealRecordSize,
    .validityStart = {17256, 128},
    .validityEnd = {17384, 128},
    .item5 = 0,
    .signatureLength = 17540,
    .digest = 17544,
    .picturePath = {0, 0},
    .bmpName = {18106, 128},
    .pngName = {18234, 128},
    .pictureData = 18362,
    .pictureDataSize = 51200,
    .version = {0, 0},
    .imageHandleLow = 69624,
    .imageHandleHigh = 69628,
    .signatureOffset = kEarliestSignatureOffset,
};

// The placed picture's rectangle in drawing units.
struct ImageRect {
  double left = 0, bottom = 0, right = 0, top = 0;
  friend bool operator==(const ImageRect&, const ImageRect&) = default;
};

class SealRecord {
 public:
  // A zeroed record of the given layout.
  explicit SealRecord(const SealRecordLayout& layout = kCurrentLayout);

  // The record at the start of stored seal data. The layout follows the version text: an
  // empty one means the earliest layout. Fewer bytes than the current record size are read
  // as if zeros followed them.
  static SealRecord FromStoredData(std::span<const std::uint8_t> data);

  const SealRecordLayout& layout() const { return *layout_; }
  bool isEarliestLayout() const { return layout_ == &kEarliestLayout; }
  // The record's bytes, layout().size of them.
  std::span<const std::uint8_t> bytes() const { return {bytes_.data(), layout_->size}; }
  std::span<std::uint8_t> mutableBytes() { return {bytes_.data(), layout_->size}; }

  // Generic field access. text() stops at the first zero unit or the field's end. setText()
  // zeroes the whole field and copies as much of `text` as leaves room for the terminator,
  // never splitting a surrogate pair; it answers false when the text had to be cut.
  // A field of width 0 (absent in this layout) reads empty and takes nothing.
  std::u16string text(TextField field) const;
  bool setText(TextField field, std::u16string_view text);
  std::uint32_t u32(std::size_t offset) const;
  void setU32(std::size_t offset, std::uint32_t value);

  // Named fields.
  std::u16string protectedLayers() const { return text(record_field::kProtectedLayers); }
  bool setProtectedLayers(std::u16string_view joined) { return setText(record_field::kProtectedLayers, joined); }
  ImageRect imageRect() const;
  void setImageRect(const ImageRect& rect);
  std::u16string signName() const { return text(record_field::kSignName); }
  std::u16string signCode() const { return text(record_field::kSignCode); }
  std::u16string signType() const { return text(record_field::kSignType); }
  std::u16string company() const { return text(record_field::kCompany); }
  std::u16string creditCode() const { return text(record_field::kCreditCode); }
  std::int64_t signTime() const;
  void setSignTime(std::int64_t secondsSince1970);
  std::uint32_t pictureWidth() const { return u32(record_field::kPictureWidth); }
  std::uint32_t pictureHeight() const { return u32(record_field::kPictureHeight); }
  void setPictureSize(std::uint32_t width, std::uint32_t height);
  std::uint32_t keyValue() const { return u32(record_field::kKeyValue); }
  void setKeyValue(std::uint32_t value) { setU32(record_field::kKeyValue, value); }
  std::u16string keyText() const { return text(record_field::kKeyText); }
  bool setKeyText(std::u16string_view text) { return setText(record_field::kKeyText, text); }
  std::u16string validityStart() const { return text(layout_->validityStart); }
  std::u16string validityEnd() const { return text(layout_->validityEnd); }
  std::int32_t item5() const;
  void setItem5(std::int32_t value);
  std::uint32_t signatureLength() const { return u32(layout_->signatureLength); }
  void setSignatureLength(std::uint32_t length) { setU32(layout_->signatureLength, length); }
  std::array<std::uint8_t, kDigestSize> digest() const;
  void setDigest(std::span<const std::uint8_t, kDigestSize> digest);
  std::u16string picturePath() const { return text(layout_->picturePath); }
  bool setPicturePath(std::u16string_view path) { return setText(layout_->picturePath, path); }
  std::u16string bmpName() const { return text(layout_->bmpName); }
  bool setBmpName(std::u16string_view name) { return setText(layout_->bmpName, name); }
  std::u16string pngName() const { return text(layout_->pngName); }
  bool setPngName(std::u16string_view name) { return setText(layout_->pngName, name); }
  // The whole picture field (zero-padded encoded picture).
  std::span<const std::uint8_t> pictureData() const;
  // Copies an encoded picture into the field, zeroing the rest; false (field unchanged) when
  // it does not fit.
  bool setPictureData(std::span<const std::uint8_t> encoded);
  std::u16string version() const { return text(layout_->version); }
  bool setVersion(std::u16string_view version) { return setText(layout_->version, version); }
  std::uint64_t imageHandle() const;
  std::uint32_t imageHandleLow() const { return u32(layout_->imageHandleLow); }
  void setImageHandle(std::uint64_t handle);

 private:
  double f64(std::size_t offset) const;
  void setF64(std::size_t offset, double value);

  const SealRecordLayout* layout_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace storage
