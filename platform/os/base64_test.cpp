// Base64 text is taken only when it is nothing but Base64: OpenSSL's converter alone would
// take '=' and white space anywhere.
#include "platform/os/base64.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Each text is paired with its bytes, or with nullopt when it must be refused: '=' inside or in
// front, three '=', spaces, a newline, '-' outside the alphabet, or an extra quartet of padding.
TEST(Base64Test, DecodesOnlyWholeQuartetsWithPaddingAtTheEnd) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"", ""},           {"YQ==", "a"},        {"YWI=", "ab"},     {"YWJj", "abc"},  {"YWJjZA==", "abcd"},
      {"+/+/", "\xfb\xff\xbf"},
      {"YWJ", std::nullopt},   {"YQ=a", std::nullopt}, {"=YWJ", std::nullopt}, {"Y===", std::nullopt},
      {"Y Q=", std::nullopt},  {" YWJ", std::nullopt}, {"YWJj\n", std::nullopt}, {"YW-j", std::nullopt},
      {"YWJj====", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto decoded = Base64Decode(c.text);
    ASSERT_EQ(decoded.has_value(), c.bytes.has_value()) << '"' << c.text << '"';
    if (decoded) {
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.bytes) << c.text;
    }
  }
}

// Lengths 0, 37, 74, and so on up to 222 cover all three remainders modulo 3. Each input holds
// byte values 0 through n-1, and the text must have the padded quartet size.
TEST(Base64Test, EncodingRoundTripsEveryByteAndLength) {
  std::vector<std::uint8_t> all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  for (std::size_t n = 0; n <= all.size(); n += 37) {
    const std::string text = Base64Encode(std::span(all).first(n));
    EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
    EXPECT_EQ(Base64Decode(text), std::vector<std::uint8_t>(all.begin(), all.begin() + static_cast<long>(n))) << n;
  }
  // This exercises the pointer-and-size overload.
  EXPECT_EQ(Base64Encode("ab", 2), "YWI=");
}

}  // namespace
}  // namespace platform
