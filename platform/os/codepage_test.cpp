/*
 * Checks the exact and lossy UTF-8 and UTF-16 conversions on round trips and malformed input, then
 * the ANSI code-page setting and the named code-page conversions done by iconv. Tests that change
 * the process-wide ANSI code page hold an AnsiCodePageGuard. The guard saves the setting when it
 * is made and restores it when it is destroyed, so later tests still see the default GBK.
 */
#include "platform/os/codepage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform {
namespace {

// Restores the ANSI code page a test changed, so tests stay independent.
class AnsiCodePageGuard {
 public:
  AnsiCodePageGuard() : saved_(AnsiCodePage()) {}
  // Restoring works because the saved name was already accepted once, and SetAnsiCodePage ignores
  // only names that iconv does not know.
  ~AnsiCodePageGuard() { SetAnsiCodePage(saved_); }

 private:
  std::string saved_;
};

TEST(Utf8Utf16, RoundTripsEveryPlane) {
  struct Case {
    const char* name;
    std::u16string wide;
    // The cases cover one- to four-byte UTF-8. The embedded-nul case builds its strings with
    // explicit lengths so the nul is kept.
    std::string utf8;
  } cases[] = {
      {"empty", u"", ""},
      {"ascii", u"abc", "abc"},
      {"two-byte", u"\u00e9", "\xc3\xa9"},
      {"chinese", u"\u5355\u4f4d\u5370\u7ae0", "\xe5\x8d\x95\xe4\xbd\x8d\xe5\x8d\xb0\xe7\xab\xa0"},
      {"astral pair", u"\U0001F600", "\xf0\x9f\x98\x80"},
      {"embedded nul", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      {"last BMP char", u"\uffff", "\xef\xbf\xbf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(c.wide), std::optional<std::string>(c.utf8)) << c.name;
    EXPECT_EQ(Utf8ToUtf16(c.utf8), std::optional<std::u16string>(c.wide)) << c.name;
  }
}

// Each case fails a different check: "\xc0\xaf" decodes to 0x2F, below the two-byte minimum 0x80,
// and "\xf4\x90\x80\x80" decodes to 0x110000, past U+10FFFF.
TEST(Utf8Utf16, RejectsMalformedInput) {
  struct Case {
    const char* name;
    std::string bytes;
  } utf8Cases[] = {
      {"lone continuation", "\x80"},
      {"truncated two-byte", "a\xc3"},
      {"truncated three-byte", "\xe5\x8d"},
      {"overlong slash", "\xc0\xaf"},
      {"overlong three-byte", "\xe0\x80\xaf"},
      {"encoded surrogate", "\xed\xa0\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80"},
      {"invalid lead byte", "\xff"},
      {"bad continuation", "\xe5\x41\x41"},
  };
  for (const auto& c : utf8Cases) {
    EXPECT_EQ(Utf8ToUtf16(c.bytes), std::nullopt) << c.name;
    EXPECT_FALSE(IsValidUtf8(c.bytes)) << c.name;
  }
  struct WideCase {
    const char* name;
    std::u16string text;
  } wideCases[] = {
      {"lone high surrogate", std::u16string(1, char16_t(0xD800))},
      {"lone low surrogate", std::u16string(1, char16_t(0xDC00))},
      {"high then ascii", std::u16string{char16_t(0xD83D), u'a'}},
      {"reversed pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}},
  };
  // A high surrogate must be followed directly by a low one, so the reversed pair fails on its
  // first unit.
  for (const auto& c : wideCases) EXPECT_EQ(Utf16ToUtf8(c.text), std::nullopt) << c.name;
}

TEST(Utf8Utf16, LossyFormsReplaceOnlyTheBadParts) {
  // The literal is split so that b is not read as part of the hex escape. The truncated "\xe5\x8d"
  // gives two U+FFFD, because each failed byte advances only one byte and 0x8D alone is a stray
  // continuation.
  EXPECT_EQ(Utf8ToUtf16Lossy("a\xff" "b\xe5\x8d"), u"a\ufffdb\ufffd\ufffd");
  EXPECT_EQ(Utf16ToUtf8Lossy(std::u16string{u'a', char16_t(0xD800), u'b'}), "a\xef\xbf\xbd" "b");
}

TEST(AnsiCodePage, DefaultsToGbk) {
  // The test environment does not set SEALCAD_ANSI_CODEPAGE.
  EXPECT_EQ(AnsiCodePage(), "GBK");
  EXPECT_EQ(WideToAnsi(u"\u5355\u4f4d"), "\xb5\xa5\xce\xbb");
  EXPECT_EQ(AnsiToWide("\xb5\xa5\xce\xbb"), u"\u5355\u4f4d");
}

TEST(AnsiCodePage, SubstitutesWhatTheCodePageCannotCarry) {
  AnsiCodePageGuard guard;
  struct Case {
    const char* name;
    const char* codePage;
    std::u16string wide;
    std::string ansi;
  } cases[] = {
      {"gbk: emoji has no GBK form", "GBK", u"a\U0001F600b", "a?b"},
      {"gbk: lone surrogate", "GBK", std::u16string{u'x', char16_t(0xDC00), u'y'}, "x?y"},
      {"cp1252: chinese has no form", "CP1252", u"\u5370a\u00e9", "?a\xe9"},
      {"cp1252: euro sign", "CP1252", u"\u20ac", "\x80"},
  };
  for (const auto& c : cases) {
    // Each case sets its own code page, so the outcome does not depend on the order of the cases.
    SetAnsiCodePage(c.codePage);
    EXPECT_EQ(WideToAnsi(c.wide), c.ansi) << c.name;
  }
}

TEST(AnsiCodePage, InvalidBytesDecodeToReplacementCharacter) {
  AnsiCodePageGuard guard;
  SetAnsiCodePage("GBK");
  // 0xFF is never a GBK lead byte; 0xB5 at the very end is a lead byte without its trail.
  EXPECT_EQ(AnsiToWide("a\xff" "b"), u"a\ufffdb");
  // A lead byte cut off at the end stops decoding with one U+FFFD rather than failing the text.
  EXPECT_EQ(AnsiToWide("a\xb5"), u"a\ufffd");
}

TEST(AnsiCodePage, UnknownNameLeavesSettingUnchanged) {
  AnsiCodePageGuard guard;
  SetAnsiCodePage("CP1252");
  SetAnsiCodePage("NO-SUCH-CODEPAGE");
  EXPECT_EQ(AnsiCodePage(), "CP1252");
  // An empty name is refused just like an unknown one.
  SetAnsiCodePage("");
  EXPECT_EQ(AnsiCodePage(), "CP1252");
}

TEST(CodePages, ExactConversionsFailInsteadOfSubstituting) {
  EXPECT_EQ(EncodeCodePage(u"\u5370", "CP1252"), std::nullopt);
  EXPECT_EQ(EncodeCodePage(u"\u5370", "BIG5"), std::optional<std::string>("\xa6\x4c"));
  EXPECT_EQ(DecodeCodePage("\x82\xa0", "SHIFT_JIS"), std::optional<std::u16string>(u"\u3042"));
  EXPECT_EQ(DecodeCodePage("a\xff", "GBK"), std::nullopt);
  EXPECT_EQ(DecodeCodePage("abc", "NO-SUCH-CODEPAGE"), std::nullopt);
  EXPECT_EQ(EncodeCodePage(u"abc", "NO-SUCH-CODEPAGE"), std::nullopt);
  EXPECT_EQ(DecodeCodePage("", "GBK"), std::optional<std::u16string>(u""));
}

TEST(CodePages, LongTextCrossesConverterBufferBoundaries) {
  std::u16string wide;
  // Each repetition encodes to three GBK bytes (two for the character, one for x), giving 15000
  // bytes. That is far more than the converter's 1024-byte buffer, so conversion has to continue
  // past full buffers.
  for (int i = 0; i < 5000; ++i) wide += u"\u5370x";
  const auto encoded = EncodeCodePage(wide, "GBK");
  ASSERT_TRUE(encoded.has_value());
  EXPECT_EQ(encoded->size(), 15000u);
  EXPECT_EQ(DecodeCodePage(*encoded, "GBK"), std::optional<std::u16string>(wide));
}

}  // namespace
}  // namespace platform
