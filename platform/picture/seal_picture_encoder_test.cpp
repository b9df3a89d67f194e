/*
 * Checks the seal picture encoder stage by stage: pixel classification, run coding of a cell map,
 * the 22-byte header, the size and field limits of EncodeSealBitmap, and BMP reading through
 * ReadSealBmp and EncodeSealPicture on files in a temporary directory. Most tests are case tables
 * run in one loop, with each case name streamed into its expectations. Expected codes are worked
 * out by hand: value * 0x20 + n for short runs, two bytes for ink or background runs of 32 or
 * more, and 0x00 closing each row.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/gdi/bmp_codec.h"
#include "platform/gdi/image_file.h"
#include "platform/gdi/png_codec.h"
#include "platform/picture/seal_picture.h"

namespace picture {
namespace {

using platform::gdi::Bitmap;
using platform::gdi::Color;
using platform::gdi::PixelFormat;
using Bytes = std::vector<std::uint8_t>;

// ClassifySealPixel reads each colour as one cell value: red through the ink rule, the others
// through their exact-match rules.
const Color kWhite{255, 255, 255, 255};
const Color kRed{255, 0, 0, 255};
const Color kGreen{0, 255, 0, 255};
const Color kBlue{0, 0, 255, 255};
const Color kMagenta{255, 0, 255, 255};

// The colour that ClassifySealPixel reads as each cell value.
Color CellColor(int cell) {
  // Indexed by cell value, ink 0 to magenta 4; cell must be 0 to 4, as nothing checks the range.
  static const Color colors[] = {kRed, kWhite, kGreen, kBlue, kMagenta};
  return colors[cell];
}

Bitmap WhitePicture(int width, int height) {
  Bitmap b;
  b.Create(width, height, PixelFormat::kRgb24);
  b.Fill(kWhite);
  return b;
}

TEST(SealPixel, RulesApplyInTheirOrder) {
  struct Case {
    const char* name;
    std::uint8_t r, g, b;
    SealCell want;
  };
  // The rules are tried in order, so each case names the rule that must win. Red 189 fails the
  // strict red > 189, and the last rule makes it dark; green 189 fails green < 189 and, with red
  // at 255, ends as background.
  const Case cases[] = {
      {"white", 255, 255, 255, kCellBackground},
      {"magenta", 255, 0, 255, kCellMagenta},
      {"pure blue (else background by the last rule)", 0, 0, 255, kCellBlue},
      {"pure red", 255, 0, 0, kCellInk},
      {"lightest ink", 190, 188, 188, kCellInk},
      {"red at the ink threshold", 189, 0, 0, kCellDark},
      {"green at the ink threshold", 255, 189, 0, kCellBackground},
      {"pure green", 0, 255, 0, kCellDark},
      {"black", 0, 0, 0, kCellDark},
      {"near white", 254, 254, 254, kCellDark},
      {"yellow", 255, 255, 0, kCellBackground},
      {"cyan", 0, 255, 255, kCellBackground},
      {"violet with full blue", 200, 100, 255, kCellBackground},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifySealPixel(c.r, c.g, c.b), c.want) << c.name;
}

// One picture row described as runs of cell values; the rest of the row is white.
struct CellRun {
  int cell;
  int length;
};

// Puts the runs behind a dummy header, pads or cuts the row to width with background, codes it
// with no size limit and returns the codes after the header, end code included.
Bytes CodesOfRow(int width, const std::vector<CellRun>& runs) {
  Bytes map(kSealPictureHeaderSize, '8');
  for (const CellRun& r : runs) map.insert(map.end(), r.length, static_cast<std::uint8_t>(r.cell));
  map.resize(kSealPictureHeaderSize + width, kCellBackground);
  Bytes out;
  std::string error;
  EXPECT_EQ(CompressCells(width, 1, map, out, SIZE_MAX, &error), kPictureOk) << error;
  return Bytes(out.begin() + kSealPictureHeaderSize, out.end());
}

TEST(CompressCells, CodesEachKindOfRun) {
  struct Case {
    const char* name;
    int width;
    std::vector<CellRun> runs;
    Bytes codes;
  };
  // Worked examples: white 256 gives 0xA0 + 1 and 256 % 256 = 0x00; 9000 ink cells split as 8191
  // (0xDF 0xFF) and 809 (0xC3 0x29); green runs stop at 31, so 70 is 31, 31 and 8.
  const Case cases[] = {
      {"3 ink then white to the end of a 200-pixel row", 200, {{0, 3}}, {0x03, 0x00}},
      {"40 white then ink", 200, {{1, 40}, {0, 1}}, {0xA0, 0x28, 0x01, 0x00}},
      {"70 green cut into runs of 31", 200, {{2, 70}}, {0x5F, 0x5F, 0x48, 0x00}},
      {"all white", 200, {}, {0x00}},
      {"ink to the end of the row", 100, {{0, 100}}, {0xC0, 0x64, 0x00}},
      {"ink 31 is one byte", 100, {{0, 31}}, {0x1F, 0x00}},
      {"ink 32 takes two", 100, {{0, 32}}, {0xC0, 0x20, 0x00}},
      {"ink 300", 400, {{0, 300}}, {0xC1, 0x2C, 0x00}},
      {"white 31 then blue", 100, {{1, 31}, {3, 1}}, {0x3F, 0x61, 0x00}},
      {"white 256 then ink", 300, {{1, 256}, {0, 1}}, {0xA1, 0x00, 0x01, 0x00}},
      {"blue 32 reaching the row end", 100, {{1, 68}, {3, 32}}, {0xA0, 0x44, 0x7F, 0x61, 0x00}},
      {"magenta 5, green 1, ink 2", 100, {{4, 5}, {2, 1}, {0, 2}}, {0x85, 0x41, 0x02, 0x00}},
      {"ink from the left, white, ink", 100, {{0, 1}, {1, 1}, {0, 1}}, {0x01, 0x21, 0x01, 0x00}},
      // n / 256 has only five bits: a run longer than 8191 continues in a second code.
      {"ink across a 9000-pixel row", 9000, {{0, 9000}}, {0xDF, 0xFF, 0xC3, 0x29, 0x00}},
      {"white 8500 then ink", 9000, {{1, 8500}, {0, 1}}, {0xBF, 0xFF, 0xA1, 0x35, 0x01, 0x00}},
  };
  for (const Case& c : cases) EXPECT_EQ(CodesOfRow(c.width, c.runs), c.codes) << c.name;
}

TEST(CompressCells, EveryRowEndsWithItsOwnCode) {
  Bytes map(kSealPictureHeaderSize, 'x');
  // Row one codes as its end byte alone, row two as ink 2 (0x02) without its trailing background,
  // and row three as green 3 (0x43).
  const std::uint8_t cells[] = {1, 1, 1, 0, 0, 1, 2, 2, 2};  // three rows of three
  map.insert(map.end(), std::begin(cells), std::end(cells));
  Bytes out;
  ASSERT_EQ(CompressCells(3, 3, map, out), kPictureOk);
  const Bytes want = {0x00, 0x02, 0x00, 0x43, 0x00};
  EXPECT_EQ(Bytes(out.begin() + kSealPictureHeaderSize, out.end()), want);
}

TEST(CompressCells, RefusesBadMapsAndOverlongResults) {
  // Each row is 100 ink cells, coded 0xC0 0x64 0x00: three bytes a row, 322 with the header.
  Bytes map(kSealPictureHeaderSize + 100 * 100, kCellInk);
  Bytes bad = map;
  bad[kSealPictureHeaderSize + 5] = 5;
  struct Case {
    const char* name;
    int width, height;
    Bytes map;
    std::size_t limit;
  };
  // The cases hit different checks: the cell value, the two map lengths, the width, the limit
  // after the last row, and the early bound of header plus one byte a row (22 + 100 > 50).
  const Case cases[] = {
      {"cell value 5", 100, 100, bad, SIZE_MAX},
      {"map shorter than its cells", 100, 101, map, SIZE_MAX},
      {"map shorter than the header", 1, 1, Bytes(10, 0), SIZE_MAX},
      {"zero width", 0, 100, map, SIZE_MAX},
      // 100 rows of three bytes after the header: 322 bytes.
      {"one byte over the limit", 100, 100, map, 321},
      {"fewer bytes than rows", 100, 100, map, 50},
  };
  for (const Case& c : cases) {
    // Pre-filled because CompressCells moves its result into out only on success, so a refusal
    // must leave 0x42.
    Bytes out = {0x42};
    std::string error;
    EXPECT_EQ(CompressCells(c.width, c.height, c.map, out, c.limit, &error), kPictureError) << c.name;
    EXPECT_EQ(out, Bytes{0x42}) << c.name << ": output must stay untouched";
    EXPECT_FALSE(error.empty()) << c.name;
  }
  Bytes out;
  EXPECT_EQ(CompressCells(100, 100, map, out, 322), kPictureOk) << "exactly at the limit";
  EXPECT_EQ(out.size(), 322u);
}

TEST(SealPictureHeader, SizesTagAndFormatByte) {
  struct Case {
    const char* name;
    std::string tag;
    int width, height;
    const char* header;  // 22 bytes; "\0" where the header has zero bytes
  };
  // The header literals break after each \0 so that the digits which follow are not read into an
  // octal escape.
  const Case cases[] = {
      {"three-digit width leaves a zero", kSealPictureTag, 150, 100, "8888888888888150\0" "100\0" "2"},
      {"four-digit sizes", kSealPictureTag, 1234, 1000, "88888888888881234" "1000" "2"},
      {"largest height", kSealPictureTag, 100, 9999, "8888888888888100\0" "9999" "2"},
      {"short tag padded with zeros", "AB", 100, 100,
       "AB\0\0\0\0\0\0\0\0\0\0\0" "100\0" "100\0" "2"},
      {"long tag cut at 13", "0123456789ABCDEF", 100, 100, "0123456789ABC" "100\0" "100\0" "2"},
  };
  for (const Case& c : cases) {
    Bytes map;
    ASSERT_EQ(MakeCellMap(c.tag, WhitePicture(c.width, c.height), map), kPictureOk) << c.name;
    const Bytes want(c.header, c.header + kSealPictureHeaderSize);
    EXPECT_EQ(Bytes(map.begin(), map.begin() + 22), want) << c.name;
    Bytes coded;
    ASSERT_EQ(CompressCells(c.width, c.height, map, coded), kPictureOk) << c.name;
    Bytes wantCoded = want;
    wantCoded[21] = '3';
    EXPECT_EQ(Bytes(coded.begin(), coded.begin() + 22), wantCoded) << c.name;
    EXPECT_EQ(coded.size(), 22u + c.height) << c.name << ": a white row is its end code alone";
  }
}

TEST(SealPictureHeader, MapCellsRunFromTheTopRow) {
  // Cell (x, y) must sit at 22 + y * 100 + x, with rows counted from the top of the bitmap.
  Bitmap picture = WhitePicture(100, 100);
  picture.SetPixel(0, 0, kRed);
  picture.SetPixel(99, 99, kBlue);
  picture.SetPixel(5, 1, kMagenta);
  Bytes map;
  ASSERT_EQ(MakeCellMap(kSealPictureTag, picture, map), kPictureOk);
  ASSERT_EQ(map.size(), 22u + 100 * 100);
  EXPECT_EQ(map[22 + 0], kCellInk);
  EXPECT_EQ(map[22 + 1 * 100 + 5], kCellMagenta);
  EXPECT_EQ(map[22 + 99 * 100 + 99], kCellBlue);
  EXPECT_EQ(map[22 + 1], kCellBackground);
}

// Rows with alternating ink and white cost one byte per pixel; see the budget below.
Bitmap AlternatingPicture(int fullRows, int lastRowPixels) {
  // Ink goes on even columns only; column 399 is white and reaches the row end, so a full row is
  // 399 run codes plus the end code.
  Bitmap picture = WhitePicture(400, fullRows + 1);
  for (int y = 0; y <= fullRows; ++y) {
    const int pixels = y < fullRows ? 400 : lastRowPixels;
    // With 378 the last ink is at column 376, giving 377 run codes and the end code; with 380 the
    // row takes 380 bytes.
    for (int x = 0; x < pixels; x += 2) picture.SetPixel(x, y, kRed);
  }
  return picture;
}

TEST(EncodeSealBitmap, RefusesSizesOutsideTheHeaderAndPicturesTooLongForTheField) {
  // 127 rows of 400 codes, one row of 378 (its white tail is the end code) and the header:
  // 22 + 127 * 400 + 378 = 51200 bytes, the whole field. Two more pixels of ink make 51202.
  Bytes out;
  std::string error;
  ASSERT_EQ(EncodeSealBitmap(kSealPictureTag, AlternatingPicture(127, 378), out, &error), kPictureOk) << error;
  EXPECT_EQ(out.size(), kSealPictureFieldSize);

  struct Case {
    const char* name;
    Bitmap picture;
  };
  // The size cases sit one pixel outside 100 to 9999; the last case passes MakeCellMap and is
  // refused by the field limit.
  const Case cases[] = {
      {"99 pixels wide", WhitePicture(99, 100)},
      {"99 pixels high", WhitePicture(100, 99)},
      {"10000 pixels wide", WhitePicture(10000, 100)},
      {"10000 pixels high", WhitePicture(100, 10000)},
      {"no picture", Bitmap()},
      {"51202 bytes of codes", AlternatingPicture(127, 380)},
  };
  for (const Case& c : cases) {
    Bytes refused = {0x42};
    error.clear();
    EXPECT_EQ(EncodeSealBitmap(kSealPictureTag, c.picture, refused, &error), kPictureError) << c.name;
    EXPECT_EQ(refused, Bytes{0x42}) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST(EncodeSealBitmap, TransparentPartsAreBackground) {
  Bitmap picture;
  // Alpha pictures are flattened onto white first, so these pixels become background; read as zero
  // bytes, they would classify as dark.
  picture.Create(100, 100, PixelFormat::kArgb32);  // all transparent black
  picture.SetPixel(0, 1, kRed);
  Bytes out;
  ASSERT_EQ(EncodeSealBitmap(kSealPictureTag, picture, out), kPictureOk);
  Bytes codes(out.begin() + 22, out.end());
  Bytes want(100, 0x00);
  want.insert(want.begin() + 1, 0x01);  // row 1: one ink pixel
  EXPECT_EQ(codes, want);
}

class SealBmpFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One directory per process id, removed whole in TearDown.
    dir_ = std::filesystem::temp_directory_path() / ("seal-bmp-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = (dir_ / name).string();
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::filesystem::path dir_;
};

// Each pixel gets its own colour, so a swapped channel, a flipped row or a shifted column shows as
// a mismatch; widths stay below 128, so x * 2 + 1 does not wrap.
Color Pattern(int x, int y) {
  return Color{static_cast<std::uint8_t>(x * 2 + 1), static_cast<std::uint8_t>(y * 3), static_cast<std::uint8_t>(x + y), 255};
}

Bitmap PatternPicture(int width, int height, PixelFormat format) {
  Bitmap b;
  b.Create(width, height, format);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) b.SetPixel(x, y, Pattern(x, y));
  return b;
}

// The same file with rows stored top-down (negative height).
Bytes TopDown(const Bitmap& picture) {
  // Pixel rows are taken to start at byte 54, after the 14-byte file header and the 40-byte info
  // header. The rows are copied in reverse, and the height at byte 22 is negated, which BMP reads
  // as top-down.
  Bytes file = platform::gdi::EncodeBmp(picture);
  const std::size_t offset = 54, pitch = picture.pitch();
  Bytes flipped(file.begin(), file.begin() + offset);
  for (int y = picture.height() - 1; y >= 0; --y) {
    auto row = file.begin() + static_cast<std::ptrdiff_t>(offset + static_cast<std::size_t>(y) * pitch);
    flipped.insert(flipped.end(), row, row + static_cast<std::ptrdiff_t>(pitch));
  }
  const std::int32_t h = -picture.height();
  std::memcpy(flipped.data() + 22, &h, 4);
  return flipped;
}

TEST_F(SealBmpFileTest, ReadsIntoBottomUpPaddedRows) {
  struct Case {
    const char* name;
    Bytes file;
    int width, height;
  };
  // Whatever the file holds, the rows must come back 24-bit, bottom-up and padded to four bytes:
  // widths 101, 100 and 102 give 304, 300 and 308 bytes a row.
  const Case cases[] = {
      {"24-bit, one padding byte", platform::gdi::EncodeBmp(PatternPicture(101, 3, PixelFormat::kRgb24)), 101, 3},
      {"24-bit, no padding", platform::gdi::EncodeBmp(PatternPicture(100, 2, PixelFormat::kRgb24)), 100, 2},
      {"32-bit", platform::gdi::EncodeBmp(PatternPicture(101, 3, PixelFormat::kRgb32)), 101, 3},
      {"32-bit with alpha", platform::gdi::EncodeBmp(PatternPicture(102, 2, PixelFormat::kArgb32)), 102, 2},
      {"24-bit top-down", TopDown(PatternPicture(101, 3, PixelFormat::kRgb24)), 101, 3},
  };
  for (const Case& c : cases) {
    Bytes pixels;
    int width = 0, height = 0, bitCount = 0;
    std::string error;
    ASSERT_TRUE(ReadSealBmp(Write("p.bmp", c.file), pixels, width, height, bitCount, &error)) << c.name << error;
    EXPECT_EQ(width, c.width) << c.name;
    EXPECT_EQ(height, c.height) << c.name;
    EXPECT_EQ(bitCount, 24) << c.name;
    const std::size_t stride = (static_cast<std::size_t>(c.width) * 3 + 3) / 4 * 4;
    ASSERT_EQ(pixels.size(), stride * c.height) << c.name;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const std::uint8_t* p = pixels.data() + static_cast<std::size_t>(c.height - 1 - y) * stride + x * 3;
        const Color want = Pattern(x, y);
        ASSERT_EQ((Color{p[2], p[1], p[0], 255}), want) << c.name << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(SealBmpFileTest, RefusesWhatIsNotA24Or32BitBmp) {
  Bytes sixteen = platform::gdi::EncodeBmp(PatternPicture(100, 2, PixelFormat::kRgb24));
  // Byte 28 is the bit count in the info header; the rest of the file stays valid.
  sixteen[28] = 16;
  std::vector<std::uint8_t> png;
  ASSERT_TRUE(platform::gdi::EncodePng(PatternPicture(100, 100, PixelFormat::kRgb24), png, nullptr));
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"missing file", (dir_ / "missing.bmp").string()},
      {"16-bit", Write("sixteen.bmp", sixteen)},
      {"PNG bytes", Write("png.bmp", png)},
      {"empty file", Write("empty.bmp", {})},
  };
  for (const Case& c : cases) {
    Bytes pixels;
    int width = 0, height = 0, bitCount = 0;
    EXPECT_FALSE(ReadSealBmp(c.path, pixels, width, height, bitCount)) << c.name;
    Bytes out;
    std::string error;
    EXPECT_EQ(EncodeSealPicture(kSealPictureTag, c.path, out, &error), kPictureError) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST_F(SealBmpFileTest, FileAndMemoryEncodingsAgree) {
  Bitmap picture = WhitePicture(120, 110);
  // The diagonal cycles through all five cell colours. Equal codes from the file and from the
  // bitmap show that EncodeSealPicture turns the bottom-up rows over and reads 32-bit files like
  // 24-bit ones.
  for (int i = 0; i < 110; ++i) picture.SetPixel(i, i, CellColor(i % 5));
  for (PixelFormat format : {PixelFormat::kRgb24, PixelFormat::kRgb32}) {
    const Bitmap stored = picture.ConvertedTo(format);
    Bytes fromFile, fromMemory;
    ASSERT_EQ(EncodeSealPicture(kSealPictureTag, Write("s.bmp", platform::gdi::EncodeBmp(stored)), fromFile),
              kPictureOk);
    ASSERT_EQ(EncodeSealBitmap(kSealPictureTag, picture, fromMemory), kPictureOk);
    EXPECT_EQ(fromFile, fromMemory) << "format " << static_cast<int>(format);
  }
}

}  // namespace
}  // namespace picture
