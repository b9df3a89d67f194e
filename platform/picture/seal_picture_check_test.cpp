/*
 * Table test of CheckRunLengthPicture. It has one sound picture, one with a four-digit width, then
 * one case for each rule the checker keeps. Each case is built from a header and repeated rows and
 * is judged only by whether a reason comes back.
 */
#include "platform/picture/seal_picture_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace picture {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Header(const std::string& tag, const std::string& width, const std::string& height, char kind = '3') {
  std::string h = tag + width + height + kind;
  return Bytes(h.begin(), h.end());
}

// Appends `rows` copies of the given codes, each followed by the 0x00 that ends the row.
Bytes Rows(Bytes picture, int rows, std::initializer_list<unsigned char> row) {
  for (int i = 0; i < rows; ++i) {
    picture.insert(picture.end(), row);
    picture.push_back(0);
  }
  return picture;
}

TEST(SealPictureCheck, AcceptsSoundPicturesAndNamesWhatIsWrong) {
  // The length argument keeps the zero byte that closes a three-digit size field.
  const std::string w3 = std::string("100\0", 4);
  const std::string w4 = "1000";
  struct Case {
    const char* name;
    Bytes picture;
    bool ok;
  };
  // 0xA3 0xE8 is a two-byte skip of 3 × 256 + 232 = 1000, exactly the four-digit width. The last
  // case has 1000 rows of 61 bytes behind its header, 61022 bytes in all, while every row stays 60
  // pixels wide, so only the field size is broken.
  const Case cases[] = {
      {"sample", [&] {
         Bytes p = Rows(Header("8888888888888", w3, w3), 20, {});
         // 0x34 is a skip of 20 and 0xC0 60 is a two-byte ink run of 60, so each of these 60 rows
         // reaches column 80 of 100.
         p = Rows(std::move(p), 60, {0x20 + 20, 0xC0, 60});
         return Rows(std::move(p), 20, {});
       }(), true},
      {"four-digit width", Rows(Header("8888888888888", w4, w3), 100, {0xA3, 0xE8}), true},
      {"too short", Bytes(10, '8'), false},
      {"header not letters or digits", Rows(Header("88888888888 8", w3, w3), 100, {}), false},
      {"width below 100", Rows(Header("8888888888888", std::string("99\0\0", 4), w3), 100, {}), false},
      {"width not digits", Rows(Header("8888888888888", "1x00", w3), 100, {}), false},
      {"kind byte not 3", Rows(Header("8888888888888", w3, w3, '2'), 100, {}), false},
      {"fewer rows than the height says", Rows(Header("8888888888888", w3, w3), 99, {}), false},
      {"more rows than the height says", Rows(Header("8888888888888", w3, w3), 101, {}), false},
      {"a row wider than the width", Rows(Header("8888888888888", w3, w3), 100, {0xC0, 101}), false},
      {"two-byte code cut off", [&] { Bytes p = Rows(Header("8888888888888", w3, w3), 99, {}); p.push_back(0xC0); return p; }(), false},
      {"unknown code", Rows(Header("8888888888888", w3, w3), 100, {0xE5}), false},
      {"larger than the record field", Rows(Header("8888888888888", w4, w4), 1000, std::initializer_list<unsigned char>(
          {0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41,
           0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41,
           0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41,
           0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41})), false},
  };
  for (const Case& c : cases) {
    std::string problem = CheckRunLengthPicture(c.picture);
    EXPECT_EQ(problem.empty(), c.ok) << c.name << ": " << problem;
  }
}

}  // namespace
}  // namespace picture
