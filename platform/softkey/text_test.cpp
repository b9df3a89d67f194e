/*
 * Checks Base64 decoding against valid, padded, line-wrapped and malformed inputs, and checks an
 * encode-decode round trip. It also checks that fixed fields are cut to capacity minus one byte
 * without splitting a double-byte character.
 */
#include "platform/softkey/text.h"

#include <gtest/gtest.h>

namespace softkey {
namespace {

TEST(Base64, DecodesStrictlyAndSkipsLineBreaks) {
  struct Case {
    const char* text;
    bool ok;
    const char* expected;
  };
  const Case cases[] = {
      {"", true, ""},          {"YQ==", true, "a"},      {"YWI=", true, "ab"},   {"YWJj", true, "abc"},
      {"YW\r\nJj", true, "abc"}, {"YWJ", false, ""},     {"Y===", false, ""},    {"YQ==YWJj", false, ""},
      {"YW-j", false, ""},     {"YWJj\x80", false, ""},  {"=YWJ", false, ""},
  };
  for (const Case& c : cases) {
    auto bytes = Base64Decode(c.text);
    EXPECT_EQ(bytes.has_value(), c.ok) << c.text;
    if (bytes && c.ok) {
      EXPECT_EQ(std::string(bytes->begin(), bytes->end()), c.expected) << c.text;
    }
  }
  const unsigned char all[] = {0, 1, 2, 250, 251, 252, 253, 254, 255};
  // Lengths 0 to 9 cover every remainder modulo 3, so each padding form gets a round trip.
  for (size_t n = 0; n <= sizeof all; ++n) {
    auto back = Base64Decode(Base64Encode(all, n));
    ASSERT_TRUE(back) << n;
    EXPECT_EQ(*back, Bytes(all, all + n)) << n;
  }
}

TEST(FixedField, CutTextsStayTerminatedAndKeepDoubleByteCharactersWhole) {
  char field[6];
  CopyToField(field, sizeof field, "abcdefgh");
  EXPECT_STREQ(field, "abcde");
  // "a" then two GBK characters (4 bytes): 5 bytes fit, but the fifth is a lead byte alone.
  CopyToField(field, sizeof field, "a\xd6\xd0\xce\xc4\xd7\xd6");
  EXPECT_STREQ(field, "a\xd6\xd0\xce\xc4");
  // Capacity 6 allows 5 bytes; the run of high-bit bytes before the cut is 3, which is odd, so n
  // drops to 4.
  CopyToField(field, sizeof field, "ab\xd6\xd0\xce\xc4");
  EXPECT_STREQ(field, "ab\xd6\xd0") << "a split character is dropped, not cut in half";
  // A capacity of 2 stops the scan at 2 bytes, even though no terminator comes before 'c'.
  EXPECT_EQ(FieldText("abc", 2), "ab") << "an unterminated field is read only to its end";
}

}  // namespace
}  // namespace softkey
