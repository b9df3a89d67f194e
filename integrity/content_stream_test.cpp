// Entity texts in the content text: the bytes are those of the ANSI code page converter for
// every text, also where ASCII texts skip the converter.
#include "integrity/content_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/os/codepage.h"

namespace integrity {
namespace {

class ContentStreamTextTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetAnsiCodePage(saved_); }
  std::string saved_ = platform::AnsiCodePage();
};

TEST_F(ContentStreamTextTest, TextsAreWrittenAsTheAnsiConverterWritesThem) {
  const char* const pages[] = {"GBK", "CP1252", "SHIFT_JIS", "UTF-16LE", "GB18030", "BIG5", "CP1251", "UTF-8"};
  // Many different characters, some sharing the place where a stream keeps a converted
  // character (the same low bits), the first of them again at the end.
  std::u16string many;
  for (char16_t unit = 0x4E00; unit < 0x4E00 + 700; unit += 3) many += unit;
  many += u"\u4E00\u4F60\u5060\u4F60";
  const std::u16string texts[] = {u"",
                                  u"Room 7",
                                  u"a\\b~",
                                  u"办公室 A",
                                  u"\u00e9t\u00e9",
                                  std::u16string(u"x\0y", 3),
                                  std::u16string(u"\u529E\0\u516C", 3),
                                  std::u16string(1, u'\x7f'),
                                  u"\u0E01\u0E02 Thai, \u0416 Cyrillic, \u20AC euro",  // not in every code page
                                  u"smile \U0001F600 pair",
                                  std::u16string(u"lone \xD800 high") + u"\xDC00 low",
                                  many};
  for (const char* page : pages) {
    platform::SetAnsiCodePage(page);
    if (platform::AnsiCodePage() != page) continue;  // a code page this iconv lacks
    for (const std::u16string& text : texts) {
      ContentStream out;  // made after the setting changed, as every signing makes its own
      out.Text(text);
      std::u16string withoutZero;
      for (char16_t unit : text)
        if (unit != 0) withoutZero += unit;
      EXPECT_EQ(out.Bytes(), platform::WideToAnsi(withoutZero))
          << page << ", text of " << text.size() << " units starting " << (text.empty() ? 0 : int(text[0]));
    }
    // All texts into one stream, which keeps converted characters between texts.
    ContentStream all;
    std::string expected;
    for (int round = 0; round < 2; ++round)
      for (const std::u16string& text : texts) {
        all.Text(text);
        std::u16string withoutZero;
        for (char16_t unit : text)
          if (unit != 0) withoutZero += unit;
        expected += platform::WideToAnsi(withoutZero);
      }
    EXPECT_EQ(all.Bytes(), expected) << page << ", all texts in one stream";
  }
}

// Integers and the defaults of values an entity does not store have short paths in the
// stream; they write what the number texts write.
TEST(ContentStreamNumberTest, ShortPathsWriteTheNumberTexts) {
  const std::int64_t integers[] = {0, 1, 9, 10, 99, 100, 256, 4096, 65535, 99999, 100000, 999999999, 1000000000,
                                   2147483647, 4294967295LL, -1, -10, -2147483648LL, INT64_MAX, INT64_MIN};
  for (std::int64_t value : integers) {
    ContentStream out;
    out.Integer(value);
    std::string expected;
    AppendContentInteger(expected, value);
    EXPECT_EQ(out.Bytes(), expected) << "integer " << value;
  }
  const double defaults[] = {0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 1e-300, 1234567.0};
  for (double fallback : defaults) {
    ContentStream out;
    out.Real(cadhost::TagReal{{}, false, fallback});
    std::string expected;
    AppendContentDouble(expected, fallback);
    EXPECT_EQ(out.Bytes(), expected) << "default " << expected;
  }
  // Many numbers in a row, past the stream's staging buffer.
  ContentStream out;
  std::string expected;
  for (std::int64_t i = 0; i < 3000; ++i) {
    out.Integer(i * 7919);
    out.Real(cadhost::TagReal{{}, false, static_cast<double>(i % 2)});
    AppendContentInteger(expected, i * 7919);
    AppendContentDouble(expected, static_cast<double>(i % 2));
  }
  EXPECT_EQ(out.Bytes(), expected);
}

}  // namespace
}  // namespace integrity
