/*
 * Checks HexText's digit case and separator on bytes that cover zero, a low nibble alone, mixed
 * nibbles and all ones, plus empty and single-byte input.
 */
#include "platform/os/hex.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

TEST(HexTextTest, DigitsCaseAndSeparator) {
  const std::vector<std::uint8_t> bytes{0x00, 0x0f, 0xa5, 0xff};
  struct Case {
    HexCase letters;
    char separator;
    const char* text;
  };
  const Case cases[] = {
      {HexCase::kLower, '\0', "000fa5ff"},
      {HexCase::kUpper, '\0', "000FA5FF"},
      {HexCase::kUpper, ':', "00:0F:A5:FF"},
  };
  for (const Case& c : cases) EXPECT_EQ(HexText(bytes, c.letters, c.separator), c.text);
  EXPECT_EQ(HexText({}, HexCase::kUpper, ':'), "");
  // A single byte must come out with no separator at all.
  EXPECT_EQ(HexText(std::span(bytes).first(1), HexCase::kUpper, ':'), "00") << "no separator after the last byte";
}

}  // namespace
}  // namespace platform
