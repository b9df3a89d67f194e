/*
 * Each case pairs contents with the plain text expected, covering paragraph breaks, value codes,
 * stacks, escapes and the two unterminated forms: a trailing backslash is kept, and an
 * unterminated value code takes the rest.
 */
#include "render/mtext_plain.h"

#include <gtest/gtest.h>

namespace render {
namespace {

TEST(MTextPlain, FormattingCodesGoParagraphsBecomeLines) {
  struct Case {
    std::u16string contents, plain;
  };
  const Case cases[] = {
      {u"plain", u"plain"},
      {u"first\\Psecond", u"first\nsecond"},
      {u"{\\fSimSun|b0|i0;宋体}文字", u"宋体文字"},
      {u"\\H2.5x;big\\W0.8;narrow", u"bignarrow"},
      {u"\\C1;red \\Lunder\\l line", u"red under line"},
      {u"1\\S1^2; inch", u"11/2 inch"},
      {u"a\\~b", u"a b"},
      {u"back\\\\slash \\{brace\\}", u"back\\slash {brace}"},
      {u"\\pxqc;centred", u"centred"},
      {u"unknown \\Zcode", u"unknown \\Zcode"},
      {u"ends in \\", u"ends in \\"},
      {u"\\Hunterminated", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(MTextPlain(c.contents), c.plain);
}

}  // namespace
}  // namespace render
