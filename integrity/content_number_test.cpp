#include "integrity/content_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <random>
#include <limits>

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
