// Entity texts in the content text: the bytes are those of the ANSI code page converter for
// every text, also where ASCII texts skip the converter.
#include "integrity/content_stream.h"

#include <gtest/gtest.h>

#include "platform/os/codepage.h"

namespace integrity {
namespace {

class ContentStreamTextTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetAnsiCodePage(saved_); }
  std::string saved_ = platform::AnsiCodePage();
};

TEST_F(ContentStreamTextTest, TextsAreWrittenAsTheAnsiConverterWritesThem) {
  const char* const pages[] = {"GBK", "CP1252", "SHIFT_JIS", "UTF-16LE"};
  const std::u16string texts[] = {u"", u"Room 7", u"a\\b~", u"办公室 A", u"\u00e9t\u00e9", std::u16string(u"x\0y", 3),
                                  std::u16string(1, u'\x7f')};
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
  }
}

}  // namespace
}  // namespace integrity
