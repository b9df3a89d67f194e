/*
 * Tests the run-length decoder in several ways. Single codes are traced in row 1 behind a header
 * with no zero byte. The header's own bytes are shown acting as codes of row 0. Round trips
 * through CompressCells are checked against a model of the decoder. Bad headers and cut-off codes
 * must be refused, and short or overlong data must be accepted. Random tails must give one of the
 * two statuses with a full-size picture.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "platform/picture/seal_picture.h"

namespace picture {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A header of a 1000 x 1000 picture: no zero byte in it, so it only moves the column of row 0
// (to 461). Row 1 starts clean after one end code, which is where the code cases below run.
Bytes HeaderThenRow1(const Bytes& codes) {
  const std::string header = std::string(kSealPictureTag) + "1000" + "1000" + "3";
  Bytes data(header.begin(), header.end());
  // This end code closes row 0 after the header's skips, so the codes that follow start row 1 at
  // column 0.
  data.push_back(0x00);
  data.insert(data.end(), codes.begin(), codes.end());
  return data;
}

std::set<int> InkColumns(const SealPictureCells& picture, int row) {
  std::set<int> columns;
  for (int x = 0; x < picture.width; ++x)
    if (picture.ink(x, row)) columns.insert(x);
  return columns;
}

std::set<int> Range(int from, int to) {
  std::set<int> s;
  for (int x = from; x <= to; ++x) s.insert(x);
  return s;
}

TEST(DecodeSealPicture, CodesPaintAndMoveAsRead) {
  struct Case {
    const char* name;
    Bytes codes;
    std::set<int> row1;
    std::set<int> row2 = {};
  };
  std::set<int> longRun = Range(0, 256);
  longRun.insert(258);
  // Traced examples: 0x03 inks 0-3 and moves to 3, 0x22 skips to 5, and 0x41 inks 5. 0xC1 0x00 is
  // a run of 256 that inks 0-256. 0xA3 0xE6 skips to 998, so 0x05 inks only 998 and 999. 0xBF 0xFF
  // skips 8191, held at the row end, so 0x5F inks nothing.
  const Case cases[] = {
      {"ink code 3 paints 4 pixels and moves by 3", {0x03, 0x22, 0x41}, {0, 1, 2, 3, 5}},
      {"code 0x43 paints exactly 3", {0x43}, {0, 1, 2}},
      {"skip, then blue and magenta runs", {0x25, 0x62, 0x81}, {5, 6, 7}},
      {"two-byte skip", {0xA1, 0x02, 0x41}, {258}},
      {"two-byte ink run", {0xC1, 0x00, 0x22, 0x41}, longRun},
      {"codes 0xE0 and up carry nothing", {0xE5, 0xFF, 0x41}, {0}},
      {"ink running off the row is dropped", {0xA3, 0xE6, 0x05}, {998, 999}},
      {"the extra ink pixel never wraps", {0xA3, 0xE7, 0x01}, {999}},
      {"next row starts at its own left edge", {0xA3, 0xE7, 0x00, 0x41}, {}, {0}},
      {"a skip past the row end, then ink", {0xBF, 0xFF, 0xBF, 0xFF, 0x5F}, {}},
      {"a row without codes stays blank", {0x00, 0x00, 0x41}, {}, {}},
  };
  for (const Case& c : cases) {
    SealPictureCells picture;
    std::string error;
    // Data that stop inside a row leave every later row background, so row 2 is empty unless a
    // case's codes reach it.
    ASSERT_EQ(DecodeSealPicture(HeaderThenRow1(c.codes), picture, &error), kPictureOk) << c.name << error;
    ASSERT_EQ(picture.width, 1000) << c.name;
    // Every header byte here is a skip (each '8' skips 24), so row 0 never holds ink.
    EXPECT_EQ(InkColumns(picture, 0), std::set<int>{}) << c.name << ": row 0";
    EXPECT_EQ(InkColumns(picture, 1), c.row1) << c.name << ": row 1";
    EXPECT_EQ(InkColumns(picture, 2), c.row2) << c.name << ": row 2";
  }
}

TEST(DecodeSealPicture, HeaderBytesAreTheFirstCodesOfRowZero) {
  // "88888888888881000" then "100\0": 13 skips of 24, four of 16..17, three more, then the
  // zero byte of the three-digit height ends row 0; "3" skips 19 in row 1.
  const std::string header = std::string(kSealPictureTag) + "1000" + std::string("100\0", 4) + "3";
  Bytes data(header.begin(), header.end());
  data.push_back(0x41);  // row 1, column 19
  data.push_back(0x00);
  data.push_back(0x41);  // row 2, column 0
  SealPictureCells picture;
  ASSERT_EQ(DecodeSealPicture(data, picture), kPictureOk);
  // The height field "100\0" reads as 100 because reading stops at the first non-digit.
  EXPECT_EQ(picture.height, 100);
  EXPECT_EQ(InkColumns(picture, 0), std::set<int>{});
  EXPECT_EQ(InkColumns(picture, 1), std::set<int>{19});
  EXPECT_EQ(InkColumns(picture, 2), std::set<int>{0});
}

// A random picture whose top row is white (as seal pictures have a margin), as cell rows.
std::vector<Bytes> RandomCells(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Bytes> rows(height, Bytes(width, kCellBackground));
  // Row 0 stays background, so the skips the header's bytes add to row 0's column never move any
  // ink. Runs are mostly 1 to 12 cells long, but about one in four reaches up to 400, so two-byte
  // codes get used as well.
  for (int y = 1; y < height; ++y) {
    int x = 0;
    while (x < width) {
      const int cell = static_cast<int>(rng() % 5);
      const int length = 1 + static_cast<int>(rng() % (rng() % 4 == 0 ? 400 : 12));
      for (int i = 0; i < length && x < width; ++i) rows[y][x++] = static_cast<std::uint8_t>(cell);
    }
  }
  return rows;
}

// What the decoder must give for an encoded picture: cells 0, 2, 3 and 4 are ink, a run of
// cell 0 that stops before the row end also inks the pixel after it, and every zero byte in
// the header moves the picture down by one row.
std::vector<Bytes> Expected(const std::vector<Bytes>& rows, int shift) {
  const int width = static_cast<int>(rows[0].size());
  const int height = static_cast<int>(rows.size());
  std::vector<Bytes> ink(height, Bytes(width, 0));
  // The shift pushes rows down: rows moved past the bottom fall off, and the top `shift` rows stay
  // empty, matching the rows the header's zero bytes end.
  for (int y = 0; y + shift < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t cell = rows[y][x];
      if (cell != kCellBackground) ink[y + shift][x] = 1;
      // Only the last cell of a cell-0 run passes ink to its neighbour, and only inside the row,
      // because the decoder drops pixels past the row end.
      if (cell == kCellInk && x + 1 < width && rows[y][x + 1] != kCellInk) ink[y + shift][x + 1] = 1;
    }
  }
  return ink;
}

TEST(DecodeSealPicture, DecodesWhatTheEncoderMakes) {
  struct Case {
    const char* name;
    int width, height;
    int headerZeros;
  };
  // headerZeros counts the three-digit size fields, since each ends in a zero byte that closes a
  // decoded row.
  const Case cases[] = {
      {"four-digit sizes", 1000, 1000, 0},
      {"three-digit sizes", 400, 400, 2},
      {"four-digit width, three-digit height", 1000, 400, 1},
      {"three-digit width, four-digit height", 150, 1234, 1},
  };
  for (const Case& c : cases) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      const std::vector<Bytes> rows = RandomCells(c.width, c.height, seed);
      // The map is built the way MakeCellMap lays it out. The header is zero-filled, so a
      // three-digit size keeps the zero byte after its digits, and the cells follow top row first.
      Bytes map(kSealPictureHeaderSize, 0);
      std::copy(kSealPictureTag, kSealPictureTag + 13, map.begin());
      const std::string w = std::to_string(c.width), h = std::to_string(c.height);
      std::copy(w.begin(), w.end(), map.begin() + 13);
      std::copy(h.begin(), h.end(), map.begin() + 17);
      map[21] = '2';
      for (const Bytes& row : rows) map.insert(map.end(), row.begin(), row.end());
      Bytes coded;
      ASSERT_EQ(CompressCells(c.width, c.height, map, coded), kPictureOk) << c.name;

      SealPictureCells picture;
      std::string error;
      ASSERT_EQ(DecodeSealPicture(coded, picture, &error), kPictureOk) << c.name << error;
      ASSERT_EQ(picture.width, c.width) << c.name;
      ASSERT_EQ(picture.height, c.height) << c.name;
      const std::vector<Bytes> want = Expected(rows, c.headerZeros);
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
          ASSERT_EQ(picture.ink(x, y), want[y][x] == 1) << c.name << " seed " << seed << " at " << x << "," << y;
    }
  }
}

TEST(DecodeSealPicture, RefusesUnreadableHeadersAndTruncatedCodes) {
  auto header = [](const std::string& sizes) {
    const std::string h = std::string(kSealPictureTag) + sizes + "3";
    return Bytes(h.begin(), h.end());
  };
  // 0x41 inks in row 1, then 0xC1 needs a second byte that never comes, long before the last row.
  Bytes truncated = HeaderThenRow1({0x41, 0xC1});
  Bytes short21 = header("10001000");
  short21.pop_back();
  struct Case {
    const char* name;
    Bytes data;
  };
  // "0000" reads as 0 and is refused as having no size. A side of 9999 reads fine as digits but
  // exceeds the decoder's 4096 bound.
  const Case cases[] = {
      {"empty", {}},
      {"21 bytes", short21},
      {"no width digits", header(std::string("\0\0\0\0" "1000", 8))},
      {"width zero", header("00001000")},
      {"letters for the height", header("1000abcd")},
      {"more pixels than a bitmap holds", header("99999999")},
      {"data end inside a two-byte code", truncated},
  };
  for (const Case& c : cases) {
    SealPictureCells picture;
    std::string error;
    EXPECT_EQ(DecodeSealPicture(c.data, picture, &error), kPictureError) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_TRUE(picture.cells.empty()) << c.name;
  }
}

TEST(DecodeSealPicture, ToleratesWhatEndsEarlyOrRunsLong) {
  struct Case {
    const char* name;
    Bytes data;
    int inkRows;  // rows with any ink
  };
  Bytes longData = HeaderThenRow1({});
  // Each group inks columns 0-30 with 0x5F, then 0xC3 0xFF asks for 1024 more from column 31, cut
  // at 999, and ends the row. Rows 1 to 999 use 999 groups and the other 2001 are never read.
  for (int i = 0; i < 3000; ++i) longData.insert(longData.end(), {0x5F, 0xC3, 0xFF, 0x00});
  const std::string small = std::string(kSealPictureTag) + std::string("100\0" "100\0", 8) + "3";
  Bytes smallHeader(small.begin(), small.end());
  Bytes twoByteAfterLastRow = smallHeader;
  // The header's zero bytes end rows 0 and 1 and its '3' skips in row 2. These 98 end codes then
  // close rows 2 to 99, so the height is reached exactly.
  twoByteAfterLastRow.insert(twoByteAfterLastRow.end(), 98, 0x00);
  twoByteAfterLastRow.push_back(0xC1);  // past the last row: never read
  const Case cases[] = {
      {"header only", smallHeader, 0},
      {"rows missing at the end", HeaderThenRow1({0x41, 0x00, 0x41}), 2},
      {"more rows of codes than the picture has", longData, 999},
      {"a half code after the last row", twoByteAfterLastRow, 0},
  };
  for (const Case& c : cases) {
    SealPictureCells picture;
    std::string error;
    ASSERT_EQ(DecodeSealPicture(c.data, picture, &error), kPictureOk) << c.name << error;
    int inkRows = 0;
    for (int y = 0; y < picture.height; ++y) inkRows += InkColumns(picture, y).empty() ? 0 : 1;
    EXPECT_EQ(inkRows, c.inkRows) << c.name;
  }
}

TEST(DecodeSealPicture, RandomBytesNeverReachOutsideThePicture) {
  // The sanitizer build turns any stray write into a failure; here we only need no crash and
  // one of the two answers.
  std::mt19937 rng(7);
  const std::string header = std::string(kSealPictureTag) + std::string("101\0" "103\0", 8) + "3";
  for (int round = 0; round < 300; ++round) {
    Bytes data(header.begin(), header.end());
    // Tails of 0 to 2999 random bytes reach every code kind, including two-byte codes cut off at
    // the end.
    const std::size_t extra = rng() % 3000;
    for (std::size_t i = 0; i < extra; ++i) data.push_back(static_cast<std::uint8_t>(rng()));
    SealPictureCells picture;
    const int status = DecodeSealPicture(data, picture);
    ASSERT_TRUE(status == kPictureOk || status == kPictureError) << "round " << round;
    if (status == kPictureOk) {
      // A successful decode always has all 101 x 103 cells, however few codes the data held.
      ASSERT_EQ(picture.cells.size(), 101u * 103u) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace picture
