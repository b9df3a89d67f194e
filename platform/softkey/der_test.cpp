/*
 * Round-trips values through the DER writers and reader at the edges where encodings change:
 * integer sign boundaries, a leap day and times far from 1970, and a length that needs the long
 * form. It also feeds the reader truncated, indefinite, oversized and multi-byte-tag input and
 * expects a false return for each.
 */
#include "platform/softkey/der.h"

#include <gtest/gtest.h>

namespace softkey::der {
namespace {

TEST(Der, IntegersRoundTripAtTheirSignBoundaries) {
  // 128 and -129 need a second byte while 127 and -128 do not; INT64_MIN and INT64_MAX take all
  // eight.
  const int64_t values[] = {0, 1, 127, 128, 255, 256, -1, -128, -129, 4, 1LL << 40, INT64_MAX, INT64_MIN};
  for (int64_t v : values) {
    Bytes encoded = Integer(v);
    Reader r(encoded.data(), encoded.size());
    Element e;
    int64_t back = 0;
    ASSERT_TRUE(r.Next(e) && ReadInteger(e, back)) << v;
    EXPECT_EQ(back, v) << v;
    EXPECT_TRUE(r.AtEnd()) << v;
  }
  EXPECT_EQ(Integer(128), (Bytes{0x02, 0x02, 0x00, 0x80})) << "a leading zero keeps 128 positive";
  EXPECT_EQ(Integer(-128), (Bytes{0x02, 0x01, 0x80}));
}

TEST(Der, TimesRoundTripAndBadTimesAreRefused) {
  for (std::time_t t : {std::time_t{0}, std::time_t{951782400} /* 2000-02-29 */, std::time_t{4102444799}}) {
    Bytes encoded = GeneralizedTime(t);
    Reader r(encoded.data(), encoded.size());
    Element e;
    std::time_t back = -1;
    ASSERT_TRUE(r.Next(e) && ReadGeneralizedTime(e, back)) << t;
    EXPECT_EQ(back, t) << t;
  }
  // Each text breaks one rule: thirteen digits, month 13, day 00, hour 25, a letter among the
  // digits, and a plus sign in place of Z.
  const char* bad[] = {"2020131200000Z", "20201301000000Z", "20200100000000Z", "20200101250000Z", "2020010100000aZ",
                       "20200101000000+"};
  for (const char* text : bad) {
    Bytes encoded = Tlv(kGeneralizedTime, Bytes(text, text + std::char_traits<char>::length(text)));
    Reader r(encoded.data(), encoded.size());
    Element e;
    std::time_t back = 0;
    // The TLV itself is well formed, so Next succeeds and only the time reader refuses it.
    ASSERT_TRUE(r.Next(e)) << text;
    EXPECT_FALSE(ReadGeneralizedTime(e, back)) << text;
  }
}

TEST(Der, ReaderRefusesWhatItCannotReadSafely) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // 0x85 asks for five length bytes, one over the limit; 0x84 7F FF FF FF declares about 2 GiB
  // with one content byte present.
  const Case cases[] = {
      {"empty", {}},
      {"tag only", {0x30}},
      {"length past the end", {0x04, 0x05, 1, 2}},
      {"indefinite length", {0x30, 0x80, 0x00, 0x00}},
      {"five length bytes", {0x04, 0x85, 0, 0, 0, 0, 1, 0}},
      {"long length past the end", {0x04, 0x84, 0x7F, 0xFF, 0xFF, 0xFF, 0}},
      {"multi-byte tag", {0x1F, 0x81, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    Reader r(c.bytes.data(), c.bytes.size());
    Element e;
    EXPECT_FALSE(r.Next(e)) << c.name;
  }
  // 300 bytes need the long form 82 01 2C, so wholeSize is 304 against a size of 300.
  Bytes longForm = Tlv(kOctetString, Bytes(300, 7));
  Reader r(longForm.data(), longForm.size());
  Element e;
  ASSERT_TRUE(r.Next(e));
  EXPECT_EQ(e.size, 300u);
  EXPECT_EQ(e.wholeSize, longForm.size());
}

TEST(Der, BitStringsWithUnusedBitsAreRefused) {
  // The byte after the length declares three unused bits.
  Bytes withUnused = {0x03, 0x02, 0x03, 0xF8};
  Reader r(withUnused.data(), withUnused.size());
  Element e;
  Bytes out;
  ASSERT_TRUE(r.Next(e));
  EXPECT_FALSE(ReadBitString(e, out));
}

}  // namespace
}  // namespace softkey::der
