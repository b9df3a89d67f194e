#include "integrity/content_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <limits>
#include <memory>

#include "integrity/content_decimal.h"

namespace {

struct DoubleCase {
  double value;
  const char* text;
};

TEST(ContentNumber, DoublesUseSixSignificantDigitsAndThreeDigitExponents) {
  const double inf = std::numeric_limits<double>::infinity();
  const DoubleCase cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {3.0, "3"},
      {-2.5, "-2.5"},
      {0.5, "0.5"},
      {15.707963267948966, "15.708"},
      {1234567.0, "1.23457e+006"},
      {123456.0, "123456"},
      {999999.0, "999999"},
      {999999.5, "1e+006"},   // rounding carries into a new digit and switches to exponent form
      {9999995.0, "1e+007"},
      {100000.5, "100000"},        // an exact tie goes to the even digit
      {1234565.0, "1.23456e+006"},  // likewise
      {0.1234565, "0.123456"},      // not a tie: the binary value lies below the half-way point
      {0.0001, "0.0001"},
      {0.00001, "1e-005"},
      {0.000123456789, "0.000123457"},
      {1e-300, "1e-300"},
      {1.5e300, "1.5e+300"},
      {-1e100, "-1e+100"},
      {5e-324, "4.94066e-324"},
      {std::numeric_limits<double>::max(), "1.79769e+308"},
      {inf, "1.#INF"},
      {-inf, "-1.#INF"},
      {std::nan(""), "1.#QNAN"},
      {-std::nan(""), "-1.#IND"},
  };
  for (const auto& c : cases) {
    std::string out;
    integrity::AppendContentDouble(out, c.value);
    EXPECT_EQ(out, c.text) << "value " << c.text;
  }
}

TEST(ContentNumber, ValuesAgreeingInSixDigitsWriteTheSameText) {
  std::string a, b;
  integrity::AppendContentDouble(a, 1234567.0);
  integrity::AppendContentDouble(b, 1234571.0);
  EXPECT_EQ(a, b);
}

TEST(ContentNumber, IntegersAreDecimalWithSign) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0"}, {7, "7"}, {-1, "-1"}, {2147483647, "2147483647"}, {-2147483648LL, "-2147483648"}};
  for (const auto& [value, text] : cases) {
    std::string out;
    integrity::AppendContentInteger(out, value);
    EXPECT_EQ(out, text);
  }
}

TEST(ContentNumber, AppendsWithoutSeparators) {
  std::string out;
  integrity::AppendContentDouble(out, 0);
  integrity::AppendContentDouble(out, 0);
  integrity::AppendContentDouble(out, 10);
  integrity::AppendContentDouble(out, 5);
  integrity::AppendContentInteger(out, 7);
  integrity::AppendContentInteger(out, 42);
  EXPECT_EQ(out, "00105742");
}

}  // namespace

namespace {

// The C library's "%.6g" with the exponent widened to three digits: an independent oracle.
std::string PrintfReference(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", value);
  std::string text(buf);
  const auto e = text.find('e');
  if (e != std::string::npos && text.size() - (e + 2) < 3) text.insert(e + 2, 3 - (text.size() - (e + 2)), '0');
  return text;
}

TEST(ContentNumber, AgreesWithPrintfOnManyValues) {
  std::mt19937_64 random(20261212);
  std::uniform_int_distribution<int> digits(0, 999999);
  std::uniform_int_distribution<int> exponent(-12, 12);
  std::uniform_real_distribution<double> plain(-1e4, 1e4);
  // Seven- and eight-digit decimals: their shortest texts are rounded to six digits, and a
  // seventh digit 5 sits exactly on a rounding boundary, where only the exact value decides.
  std::uniform_int_distribution<int> seven(0, 9999999);
  std::uniform_int_distribution<int> eight(0, 99999999);
  for (int i = 0; i < 420000; ++i) {
    double value;
    switch (i % 7) {
      case 0: value = std::bit_cast<double>(random() >> (i % 3 == 0 ? 12 : 0)); break;  // any bits, subnormals
      case 1: value = plain(random); break;                               // long fractions
      case 2: value = digits(random) * std::pow(10.0, exponent(random)); break;  // short decimals
      case 3: value = seven(random) * std::pow(10.0, exponent(random)); break;
      case 4: value = (seven(random) / 10 * 10 + 5) / std::pow(10.0, i % 9); break;  // ties
      case 5: value = eight(random) * std::pow(10.0, exponent(random)); break;
      default: value = (digits(random) - 500000) / 8.0; break;            // exact binary fractions
    }
    if (!std::isfinite(value)) continue;
    std::string out;
    integrity::AppendContentDouble(out, value);
    ASSERT_EQ(out, PrintfReference(value)) << "bits " << std::bit_cast<std::uint64_t>(value);
  }
}

}  // namespace

namespace {

struct DecimalCase {
  const char* text;
  const char* written;  // null: the digits are not enough, the caller reads the number
};

TEST(ContentNumber, DecimalTextsAreWrittenFromTheirDigitsOnlyWhenThatIsExact) {
  const DecimalCase cases[] = {
      {"0", "0"},
      {"-0", "-0"},
      {"-0.000", "-0"},
      {"+0", "0"},
      {"7", "7"},
      {"1234.500000", "1234.5"},
      {"  +12.250\r", "12.25"},
      {"\t-3", "-3"},
      {"+-5", "-5"},                // the number reader takes a '+' and then the '-'
      {"0.000120", "0.00012"},
      {"0.0000120", "1.2e-005"},
      {"999999", "999999"},
      {"1000000", "1e+006"},
      {"1234567.0", "1.23457e+006"},
      {"999999.51", "1e+006"},      // the carry makes a seventh digit
      {"99999.949", "99999.9"},
      {"00012.5", "12.5"},
      {"0.1234565", nullptr},       // seventh digit 5 and nothing after: the binary value decides
      {"999999.5", nullptr},
      {"1234567890123456", nullptr},  // sixteen significant digits
      {"1e5", nullptr},
      {".5", nullptr},
      {"5.", nullptr},
      {"abc", nullptr},
      {"", nullptr},
      {"12345678901234567890123456789012345678901", nullptr},  // longer than 40 characters
  };
  for (const auto& c : cases) {
    std::string out = "x";
    const bool written = integrity::AppendContentDecimal(out, c.text);
    EXPECT_EQ(written, c.written != nullptr) << "text \"" << c.text << "\"";
    EXPECT_EQ(out, std::string("x") + (c.written ? c.written : "")) << "text \"" << c.text << "\"";
  }
}

// Random decimals of one to seventeen digits with the point anywhere: whenever the digits
// are used, they give the text of the number the decimal reads as.
TEST(ContentNumber, DecimalTextsAgreeWithPrintfOfTheirNumber) {
  std::mt19937_64 random(4242);
  std::uniform_int_distribution<int> length(1, 17), digit(0, 9), coin(0, 3);
  int used = 0;
  for (int i = 0; i < 300000; ++i) {
    std::string text = coin(random) == 0 ? "-" : "";
    const int n = length(random);
    std::uniform_int_distribution<int> point(0, n);
    const int at = point(random);
    for (int k = 0; k < n; ++k) {
      if (k == at && k > 0) text += '.';
      // Runs of zeros and nines find the carries and the ties.
      const int kind = coin(random);
      text += static_cast<char>('0' + (kind == 0 ? 0 : kind == 1 ? 9 : kind == 2 ? 5 : digit(random)));
    }
    // The inline common case, where it answers, agrees too.
    char common[integrity::kContentNumberRoom];
    if (const char* end = integrity::content_decimal::WriteCommonDecimal(common, text)) {
      ASSERT_EQ(std::string(common, static_cast<std::size_t>(end - common)),
                PrintfReference(std::strtod(text.c_str(), nullptr)))
          << "text " << text << " (common case)";
    }
    std::string out;
    if (!integrity::AppendContentDecimal(out, text)) continue;
    ++used;
    ASSERT_EQ(out, PrintfReference(std::strtod(text.c_str(), nullptr))) << "text " << text;
  }
  EXPECT_GT(used, 100000) << "the digits were hardly ever used";
}

}  // namespace

namespace {

// The common-decimal check decides texts of 4 to 16 bytes from bit masks; it must answer as
// the byte-by-byte check does for every text, and read nothing outside it (each text lies in
// a buffer of exactly its size, so the address sanitizer sees any byte read beyond it).
TEST(ContentNumber, CommonDecimalCheckAnswersAsTheByteByByteCheck) {
  const char alphabet[] = {'0', '0', '0', '1', '5', '9', '.', '.', '-', '+', 'e', ' ', '\x80', '\xB0', '\0', '/', ':'};
  std::mt19937_64 random(77);
  std::uniform_int_distribution<std::size_t> length(0, 20), pick(0, sizeof alphabet - 1), coin(0, 2);
  std::uniform_int_distribution<int> digit(0, 9);
  int accepted = 0;
  for (int i = 0; i < 400000; ++i) {
    const std::size_t n = length(random);
    std::unique_ptr<char[]> text(new char[n == 0 ? 1 : n]);
    for (std::size_t k = 0; k < n; ++k)
      text[k] = coin(random) == 0 ? alphabet[pick(random)] : static_cast<char>('0' + digit(random));
    const char* const begin = text.get();
    const char* const end = begin + n;
    const char* fast = integrity::content_decimal::PlainFixedEnd(begin, end);
    const char* plain = integrity::content_decimal::PlainFixedEndByChar(begin, end);
    ASSERT_EQ(fast, plain) << "text \"" << std::string(begin, n) << "\"";
    accepted += plain != nullptr && n >= 4 ? 1 : 0;
  }
  EXPECT_GT(accepted, 10000) << "too few texts of the bit-mask lengths were common decimals";
}

}  // namespace
