/*
 * Checks that SealRecord puts each named field at a fixed byte offset in its 73736-byte image, and
 * that text setters cut text to their field without touching neighbours. It also checks that
 * FromStoredData picks the earliest or current layout from the version text, and that oversized
 * picture data is refused. The two helpers read fields straight from bytes(), so offsets are
 * checked against the raw image rather than through the record's getters.
 */
#include "storage/records/seal_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace storage {
namespace {

// Reads a little-endian 32-bit value; sign time, handle and similar 64-bit fields are checked as
// two such halves.
std::uint32_t U32At(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // The top byte is widened to uint32 before the shift, because shifting a promoted int left by 24
  // could move a set high bit into the sign bit.
  return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
         (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

// Reads little-endian UTF-16 units from a fixed-width field until the first zero unit or the
// field's end.
std::u16string TextAt(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width) {
  std::u16string out;
  // The `i + 1` bound keeps both bytes of each unit inside the field, so an odd width ignores its
  // last byte.
  for (std::size_t i = offset; i + 1 < offset + width; i += 2) {
    char16_t u = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (!u) break;
    out.push_back(u);
  }
  return out;
}

TEST(SealRecord, NamedFieldsLandAtTheirDocumentedOffsets) {
  SealRecord r;
  r.setProtectedLayers(u"A:B");
  // 0x0000000123456789 splits into the low word 0x23456789 at 8960 and the high word 0x1 at 8964.
  r.setSignTime(0x0000000123456789LL);
  r.setPictureSize(200, 100);
  r.setKeyValue(0xCAFE);
  r.setKeyText(u"key");
  // -7 is stored as its two's-complement word, 0xFFFFFFF9.
  r.setItem5(-7);
  r.setSignatureLength(321);
  r.setPicturePath(u"/p/1.png");
  r.setBmpName(u"1.bmp");
  r.setPngName(u"2.png");
  r.setVersion(kRecordVersion);
  // The handle splits into the low word 0xABC at 73720 and the high word 5 at 73724.
  r.setImageHandle(0x0000000500000ABCull);
  r.setImageRect({1.5, 2.5, 3.5, 4.5});
  const auto b = r.bytes();
  ASSERT_EQ(b.size(), 73736u);
  struct TextCase {
    const char* name;
    std::size_t offset, width;
    std::u16string expected;
  };
  const TextCase texts[] = {
      {"protected layers", 0, 4096, u"A:B"},   {"key text", 9048, 6144, u"key"},
      {"picture path", 21682, 260, u"/p/1.png"}, {"BMP name", 22202, 128, u"1.bmp"},
      {"PNG name", 22330, 128, u"2.png"},      {"version", 73658, 16, u"v1.3.1"},
  };
  for (const auto& c : texts) EXPECT_EQ(TextAt(b, c.offset, c.width), c.expected) << c.name;
  struct NumberCase {
    const char* name;
    std::size_t offset;
    std::uint32_t expected;
  };
  const NumberCase numbers[] = {
      {"sign time low", 8960, 0x23456789}, {"sign time high", 8964, 0x1},
      {"picture width", 9012, 200},        {"picture height", 9016, 100},
      {"key value", 9020, 0xCAFE},         {"item 5", 21632, 0xFFFFFFF9},
      {"signature length", 21636, 321},    {"image handle low", 73720, 0xABC},
      {"image handle high", 73724, 5},
  };
  for (const auto& c : numbers) EXPECT_EQ(U32At(b, c.offset), c.expected) << c.name;
  // The rectangle's first double lands at 8192, and its fourth, 4.5, lands three doubles later at
  // 8216, where it is read as top.
  double left = 0, top = 0;
  std::memcpy(&left, b.data() + 8192, 8);
  std::memcpy(&top, b.data() + 8216, 8);
  EXPECT_EQ(left, 1.5);
  EXPECT_EQ(top, 4.5);
}

TEST(SealRecord, TextWritesStayInsideTheirField) {
  struct Case {
    const char* name;
    std::u16string text;
    std::u16string stored;
    bool whole;
  };
  const std::u16string full(63, u'n');  // 128 bytes hold 63 units and the terminator
  // A CJK surrogate pair needs two units, so it fits only when both units come before the
  // terminator's slot.
  const Case cases[] = {
      {"fits", u"名称", u"名称", true},
      {"exactly the room left by the terminator", full, full, true},
      {"one unit too long is cut", full + u"x", full, false},
      {"a surrogate pair is never split", std::u16string(62, u'n') + u"\U0002000B", std::u16string(62, u'n'), false},
      {"a pair that fits whole stays", std::u16string(61, u'n') + u"\U0002000B", std::u16string(61, u'n') + u"\U0002000B",
       true},
  };
  for (const auto& c : cases) {
    SealRecord r;
    // The sign code field is filled first so that any overflow from the name field would show up
    // as a changed neighbour.
    r.setText(record_field::kSignCode, u"neighbour");
    // setText answers true only when the whole text was stored.
    EXPECT_EQ(r.setText(record_field::kSignName, c.text), c.whole) << c.name;
    EXPECT_EQ(r.signName(), c.stored) << c.name;
    EXPECT_EQ(r.signCode(), u"neighbour") << c.name << ": the next field was touched";
  }
}

TEST(SealRecord, ShorterTextLeavesNoRemainsOfTheLongerOne) {
  SealRecord r;
  r.setText(record_field::kCompany, u"a long company name");
  // The 5 units of "short" plus the terminator take 12 bytes, so bytes 12 to 127 of the 128-byte
  // field must be zero again.
  r.setText(record_field::kCompany, u"short");
  const auto b = r.bytes();
  EXPECT_EQ(r.company(), u"short");
  EXPECT_TRUE(std::all_of(b.begin() + 8680 + 12, b.begin() + 8680 + 128, [](std::uint8_t v) { return v == 0; }))
      << "the field is zero-padded after its terminator";
}

TEST(SealRecord, StoredDataChooseTheLayoutByTheVersionText) {
  std::vector<std::uint8_t> data(kSealDataBufferSize, 0);
  // An earliest record: no version text, its own offsets for the moved fields.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(17540, 99);          // signature length
  put32(69624, 0x1234);      // image handle low
  put32(69628, 0);
  data[18106] = 'o';         // BMP name "o"
  data[17256] = 'v';         // validity start "v"
  // With no version text in the data, the record is read with the earliest layout's offsets.
  SealRecord earliest = SealRecord::FromStoredData(data);
  EXPECT_TRUE(earliest.isEarliestLayout());
  EXPECT_EQ(earliest.bytes().size(), 69640u);
  EXPECT_EQ(earliest.signatureLength(), 99u);
  EXPECT_EQ(earliest.imageHandle(), 0x1234u);
  EXPECT_EQ(earliest.bmpName(), u"o");
  EXPECT_EQ(earliest.validityStart(), u"v");
  // The signature follows the record's own image at twice its size: 2 × 69640 = 139280 here,
  // against 2 × 73736 = 147472 for the current layout.
  EXPECT_EQ(earliest.layout().signatureOffset, 139280u);
  EXPECT_EQ(earliest.picturePath(), u"") << "the earliest layout has no picture path";

  SealRecord current;
  current.setVersion(u"v1.3");
  current.setSignatureLength(5);
  // Only the record part of the buffer is overwritten; the earliest-layout bytes left beyond it do
  // not matter once a version text is present.
  std::copy(current.bytes().begin(), current.bytes().end(), data.begin());
  SealRecord back = SealRecord::FromStoredData(data);
  EXPECT_FALSE(back.isEarliestLayout()) << "any version text means the current layout";
  EXPECT_EQ(back.signatureLength(), 5u);
  EXPECT_EQ(back.layout().signatureOffset, 147472u);

  // A 100-byte span ends before any version text, so it is read as the earliest layout.
  SealRecord fromShort = SealRecord::FromStoredData(std::span(data).first(100));
  EXPECT_TRUE(fromShort.isEarliestLayout()) << "too few bytes read as zeros, without reading beyond them";
}

TEST(SealRecord, PictureDataMustFitItsField) {
  SealRecord r;
  // 51200 bytes is the largest picture the field accepts.
  EXPECT_TRUE(r.setPictureData(std::vector<std::uint8_t>(51200, 7)));
  EXPECT_FALSE(r.setPictureData(std::vector<std::uint8_t>(51201, 8)));
  EXPECT_EQ(r.pictureData()[51199], 7) << "a picture too big leaves the field as it was";
  // The version was never set, so its first byte stays zero.
  EXPECT_EQ(r.bytes()[73658], 0) << "the version after the picture is untouched";
}

}  // namespace
}  // namespace storage
