/*
 * Table-driven checks of both escaping functions, one row per kind of unit, with the label
 * streamed into each failure message.
 */
#include "host/runtime/text_escape.h"

#include <gtest/gtest.h>

namespace {

// The rows with NUL or a lone surrogate build the string explicitly, because a literal would stop
// at the NUL and a lone surrogate cannot be written in a u"" literal.
TEST(TextEscapeTest, SpellsOutUnitsThatCouldControlTheTerminal) {
  struct Case {
    const char* label;
    std::u16string in;
    std::string out;
  } cases[] = {
      {"plain ASCII", u"SIGN_DICT0", "SIGN_DICT0"},
      {"Chinese passes", u"电子签章", "电子签章"},
      {"line breaks and tab", u"a\nb\r\tc", "a\\nb\\r\\tc"},
      {"escape sequence", u"\x1b[2Jx", "\\x1B[2Jx"},
      {"NUL and DEL", std::u16string(u"a\0b\x7f", 4), "a\\x00b\\x7F"},
      {"backslash doubled", u"C:\\dir", "C:\\\\dir"},
      {"C1 control", u"\u0085x", "\\u0085x"},
      {"right-to-left override", u"abc\u202Etxt", "abc\\u202Etxt"},
      {"isolate", u"\u2066x\u2069", "\\u2066x\\u2069"},
      {"surrogate pair kept", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"lone high surrogate", std::u16string(1, char16_t(0xD800)) + u"x", "\\uD800x"},
      {"lone low surrogate", std::u16string(1, char16_t(0xDC01)), "\\uDC01"},
  };
  for (const Case& c : cases) EXPECT_EQ(escapeForDisplay(c.in), c.out) << c.label;
}

TEST(TextEscapeTest, Utf8InputIsCheckedBeforeItIsPrinted) {
  struct Case {
    const char* label;
    std::string in;
    std::string out;
  } cases[] = {
      {"valid text", "图纸 a.dxf", "图纸 a.dxf"},
      {"control characters", "a\x1b]0;x\x07", "a\\x1B]0;x\\x07"},
      {"stray continuation byte", "a\x80z", "a\\x80z"},
      {"truncated sequence at end", "a\xE5\x9B", "a\\xE5\\x9B"},
      {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"encoded surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"C1 control encoded", "\xC2\x9B", "\\u009B"},
      {"bidi override encoded", "\xE2\x80\xAE", "\\u202E"},
  };
  // ED A0 80 decodes to 0xD800 and is rejected; A0 and 80 are then bare continuation bytes, so all
  // three show as \xHH.
  for (const Case& c : cases) EXPECT_EQ(escapeForDisplayUtf8(c.in), c.out) << c.label;
}

}  // namespace
