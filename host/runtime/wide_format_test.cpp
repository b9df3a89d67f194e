/*
 * Checks formatWide through a variadic wrapper, covering each conversion family and the stop at an
 * unknown conversion.
 */
#include "host/runtime/wide_format.h"

#include <gtest/gtest.h>

namespace {

// Packs its arguments into the va_list that formatWide reads, and ends that list before returning.
std::u16string format(const char16_t* f, ...) {
  va_list args;
  va_start(args, f);
  std::u16string out = formatWide(f, args);
  va_end(args);
  return out;
}

TEST(WideFormatTest, FormatsTheConversionsModulesUse) {
  const char16_t* wide = u"签章";
  EXPECT_EQ(format(u"无法加载%s\n", u"acISMobj19.dbx"), u"无法加载acISMobj19.dbx\n");
  EXPECT_EQ(format(u"err=%d", -5), u"err=-5");
  EXPECT_EQ(format(u"%ld.bmp", 1234567890123L), u"1234567890123.bmp");
  EXPECT_EQ(format(u"[%-4s|%4s]", wide, wide), u"[签章  |  签章]");
  EXPECT_EQ(format(u"%.1s", wide), u"签");
  EXPECT_EQ(format(u"%5.2f", 3.14159), u" 3.14");
  EXPECT_EQ(format(u"%g,%g", 10.0, 0.5), u"10,0.5");
  EXPECT_EQ(format(u"%x %X %05u", 255u, 255u, 42u), u"ff FF 00042");
  EXPECT_EQ(format(u"%c%%", int(u'签')), u"签%");
  EXPECT_EQ(format(u"%hs", "utf8 图"), u"utf8 图");
  EXPECT_EQ(format(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
  EXPECT_EQ(format(u"%*d", 4, 7), u"   7");
}

TEST(WideFormatTest, UnknownConversionStopsReadingArguments) {
  // The unknown %q copies the rest verbatim, so %s reads no argument. A trailing lone % has the
  // terminator as its conversion and is copied the same way.
  EXPECT_EQ(format(u"a %d %q %s", 1), u"a 1 %q %s");
  EXPECT_EQ(format(u"ends with %"), u"ends with %");
}

}  // namespace
