// The bytes a query value goes out as: peers decode exactly this form.
#include "cloud/url_text.h"

#include <gtest/gtest.h>

namespace cloud {
namespace {

TEST(PercentEncodeTest, OnlyLettersDigitsAndDashDotUnderscoreTildeGoAsThemselves) {
  const struct {
    std::string value;
    const char* sent;
  } cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b&c=1+2/3?#%", "a%20b%26c%3D1%2B2%2F3%3F%23%25"},
      {"\xD5\xC2", "%D5%C2"},  // a GBK character: the bytes as they are, upper-case digits
      {std::string("a\0b", 3), "a%00b"},
      {"\x7F\x80\xFF", "%7F%80%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentEncode(c.value), c.sent) << c.sent;
}

}  // namespace
}  // namespace cloud
