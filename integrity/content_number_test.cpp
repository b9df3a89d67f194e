#include "integrity/content_number.h"

#include <gtest/gtest.h>

#include <cmath>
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
