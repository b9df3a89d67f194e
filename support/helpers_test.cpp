/*
 * Tests the shared helpers against fixed expected results: MD5 digests, Base64 decoding with its
 * tolerated and rejected inputs, encode-decode round trips, the time texts under fixed TZ
 * settings, field splitting in both string widths, the module folder, the run-length picture
 * check, rounding at .7 and the seal kind names. The time tests hold TZ through a guard object,
 * because the formatting follows the local zone.
 */
#include "support/helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/os/codepage.h"

namespace {

std::string Narrow(const std::u16string& text) { return platform::Utf16ToUtf8Lossy(text); }

// Sets TZ for one test and restores the previous zone afterwards.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    // Records whether TZ was set at all, so the destructor can unset it instead of setting it to
    // an empty value.
    hadOld_ = old != nullptr;
    // The value is copied because the string getenv returns may change once setenv runs.
    if (hadOld_) old_ = old;
    setenv("TZ", zone, 1);
    // tzset makes the C library reread TZ before the next local-time conversion.
    tzset();
  }
  ~TimeZone() {
    if (hadOld_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool hadOld_ = false;
  std::string old_;
};

TEST(Md5, KnownDigests) {
  struct Case {
    const char* input;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    // strlen gives 0 for the empty input, so zero bytes are hashed.
    EXPECT_EQ(toHex16(md5(c.input, std::strlen(c.input))), c.hex) << '"' << c.input << '"';
  }
}

// In "trailing junk stops at three characters", dropping '\n' leaves "YQ=", whose three characters
// stop the trimming, and that length fails; leading trimming covers only blanks and tabs, so
// "\nYWJj" fails as well.
TEST(Base64, DecodesWithTheTolerancesOfTheService) {
  struct Case {
    const char* name;
    std::string text;
    int count;
    std::string bytes;
  } cases[] = {
      {"plain", "YWJj", 3, "abc"},
      {"one pad", "YWI=", 2, "ab"},
      {"two pads", "YQ==", 1, "a"},
      {"empty", "", 0, ""},
      {"leading blanks and tabs", " \t YWJj", 3, "abc"},
      {"trailing line break and dashes", "YWJj\r\n--", 3, "abc"},
      {"binary bytes", "AP8Q", 3, std::string("\x00\xff\x10", 3)},
      {"trailing junk stops at three characters", "YQ=\n", -1, ""},
      {"length not a multiple of four", "YWJjZ", -1, ""},
      {"character outside the alphabet", "YW*j", -1, ""},
      {"line break inside", "YW\nJj", -1, ""},
      {"url-safe alphabet is not accepted", "a-_b", -1, ""},
      {"pad in the middle", "YQ==YWJj", -1, ""},
      {"three pads", "Y===", -1, ""},
      {"leading line break is not skipped", "\nYWJj", -1, ""},
  };
  for (const auto& c : cases) {
    // out starts non-empty, so each successful case also shows that earlier contents are replaced.
    std::vector<uint8_t> out{9, 9};
    EXPECT_EQ(base64Decode(c.text, out), c.count) << c.name;
    if (c.count >= 0) {
      EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.name;
    }
  }
}

TEST(Base64, EncodeThenDecodeGivesTheBytesBack) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // These lengths cover each remainder modulo 3, so texts ending in two, one or no '=' are all
  // decoded back.
  for (size_t length : {0u, 1u, 2u, 3u, 4u, 255u, 256u}) {
    const std::string text = base64Encode(all.data(), length);
    EXPECT_EQ(text.size() % 4, 0u) << length;
    std::vector<uint8_t> out;
    ASSERT_EQ(base64Decode(text, out), static_cast<int>(length)) << length;
    EXPECT_EQ(std::string(out.begin(), out.end()), all.substr(0, length)) << length;
  }
  EXPECT_EQ(base64Encode("abc", 3), "YWJj");
  EXPECT_EQ(base64Encode("ab", 2), "YWI=");
}

TEST(TimeTexts, FormatsInLocalTime) {
  // In a POSIX TZ value a negative offset lies east of UTC, so CST-8 is eight hours ahead and
  // 02:20:30 UTC shows as 10:20:30.
  TimeZone zone("CST-8");
  const int64_t t = 1614824430;  // 2021-03-04 02:20:30 UTC
  EXPECT_EQ(Narrow(formatCompactTime(t)), "20210304102030");
  EXPECT_EQ(Narrow(formatDashTime(t)), "2021-03-04 10:20:30");
  EXPECT_EQ(Narrow(formatSlashTime(t, false)), "2021/03/04 10:20:30");
  EXPECT_EQ(Narrow(formatSlashTime(t, true)), "2021/03/04 10:20:30 +08'00'");
}

TEST(TimeTexts, ZoneSuffix) {
  struct Case {
    const char* tz;
    int64_t time;
    const char* text;
  } cases[] = {
      {"UTC0", 0, "1970/01/01 00:00:00 +00'00'"},
      {"EST5", 0, "1969/12/31 19:00:00 -05'00'"},
      // Half-hour zones drop the fraction.
      {"IST-5:30", 0, "1970/01/01 05:30:00 +05'00'"},
      // Summer time: the offset in force at that moment, matching the time shown.
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1625400000, "2021/07/04 14:00:00 +02'00'"},
  };
  for (const auto& c : cases) {
    // The guard lasts one iteration, so each case sets its own zone and then restores the previous
    // one.
    TimeZone zone(c.tz);
    EXPECT_EQ(Narrow(formatSlashTime(c.time, true)), c.text) << c.tz;
  }
}

TEST(TimeTexts, UnconvertibleTimeGivesEmptyText) {
  // A time this large is expected to be unconvertible, so each formatter takes its empty-text
  // path.
  const int64_t huge = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(formatCompactTime(huge), u"");
  EXPECT_EQ(formatDashTime(huge), u"");
  EXPECT_EQ(formatSlashTime(huge, true), u"");
}

// The cases cover empty fields between, before and after delimiters ("a@@c", "@x", "a@"), n past
// the last field, and n below 1.
TEST(GetField, SplitsAtTheDelimiter) {
  struct Case {
    const char* text;
    int n;
    const char* field;
  } cases[] = {
      {"a@b@c", 1, "a"}, {"a@b@c", 2, "b"},   {"a@b@c", 3, "c"}, {"a@b@c", 4, ""},
      {"a@b@c", 0, ""},  {"a@b@c", -1, ""},   {"abc", 1, "abc"}, {"abc", 2, ""},
      {"a@@c", 2, ""},   {"a@@c", 3, "c"},    {"a@", 2, ""},     {"", 1, ""},
      {"@x", 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(getField(std::string(c.text), '@', c.n), c.field) << c.text << " n=" << c.n;
    // The same cases run again through the UTF-16 overload.
    EXPECT_EQ(Narrow(getField(platform::Utf8ToUtf16Lossy(c.text), u'@', c.n)), c.field) << c.text << " n=" << c.n;
  }
  EXPECT_EQ(getField(std::u16string_view(u"单位@印章"), u'@', 2), u"印章");
}

TEST(ModuleFolder, IsTheFolderOfThisProgram) {
  const std::u16string folder = getModuleFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), u'/');
  // support_tests is expected to be this test program's file name, found in the folder returned.
  EXPECT_TRUE(std::filesystem::exists(Narrow(folder) + "support_tests"));
}

// The high byte case puts a byte above 0x7F in the thirteenth place, which shows that all 13 bytes
// are checked.
TEST(RunLengthPicture, RecognisesThirteenAlphanumericBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    bool expected;
  } cases[] = {
      {"thirteen letters and digits", "ABCdef0123456", true},
      {"longer text", "ABCdef0123456<binary>", true},
      {"twelve bytes only", "ABCdef012345", false},
      {"blank inside", "ABCdef 123456", false},
      {"png signature", "\x89PNG\r\n\x1a\nabcde", false},
      {"high byte", "ABCdef012345\xe9", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isRunLengthPicture(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.expected)
        << c.name;
  }
  EXPECT_FALSE(isRunLengthPicture(nullptr, 20));
}

// The cases pin the .7 threshold for both signs and the clamping of huge values and NaN.
TEST(RoundAt07, RoundsUpFromPointSeven) {
  struct Case {
    double x;
    int expected;
  } cases[] = {
      {2.69, 2}, {2.7, 3}, {-2.7, -3}, {-2.69, -2}, {0.0, 0}, {0.7, 1}, {-0.7, -1}, {400.0, 400},
      {1e300, std::numeric_limits<int>::max()}, {-1e300, std::numeric_limits<int>::min()},
      {std::nan(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(roundAt07(c.x), c.expected) << c.x;
}

// Any number other than 2, including 0 and 3, gives the same name as 1.
TEST(SealKindName, NamesByNumber) {
  EXPECT_EQ(sealKindName(1), u"单位印章");
  EXPECT_EQ(sealKindName(2), u"个人印章");
  EXPECT_EQ(sealKindName(0), u"单位印章");
  EXPECT_EQ(sealKindName(3), u"单位印章");
}

}  // namespace
