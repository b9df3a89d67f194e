#include "integrity/content_number.h"

#include "integrity/content_decimal.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace integrity {
namespace {

using content_decimal::Copy;
using content_decimal::PlainFixedEnd;

char* Copy(char* out, const char* text) {
  while (*text != 0) *out++ = *text++;
  return out;
}

// Lays out mantissa digits and a decimal exponent in the "%g" form with three-digit exponents:
// fixed form when -4 <= exponent < 6, else one digit, the point, the rest, "e", sign, digits.
// `digits` holds no trailing zeros. Writes into `p` (at most 32 characters) and returns the end.
char* LayOutGeneral(char* p, bool negative, const char* digits, int count, int exponent) {
  if (negative) *p++ = '-';
  if (exponent < -4 || exponent >= 6) {
    *p++ = digits[0];
    if (count > 1) {
      *p++ = '.';
      p = Copy(p, digits + 1, digits + count);
    }
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    int magnitude = exponent < 0 ? -exponent : exponent;  // at most 324
    *p++ = static_cast<char>('0' + magnitude / 100);
    *p++ = static_cast<char>('0' + magnitude / 10 % 10);
    *p++ = static_cast<char>('0' + magnitude % 10);
    return p;
  }
  if (exponent < 0) {
    *p++ = '0';
    *p++ = '.';
    for (int k = -exponent - 1; k > 0; --k) *p++ = '0';
    return Copy(p, digits, digits + count);
  }
  const int integerDigits = exponent + 1;
  if (count <= integerDigits) {
    p = Copy(p, digits, digits + count);
    for (int k = integerDigits - count; k > 0; --k) *p++ = '0';
    return p;
  }
  p = Copy(p, digits, digits + integerDigits);
  *p++ = '.';
  return Copy(p, digits + integerDigits, digits + count);
}

// The exact "%.6g" path: std::to_chars with a precision follows the printf rules; only the
// exponent needs widening from two to three digits.
char* WriteRounded(char* out, double value) {
  char buf[48];
  auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  const char* end = result.ptr;
  const char* e = static_cast<const char*>(std::memchr(buf, 'e', static_cast<size_t>(end - buf)));
  if (e == nullptr) return Copy(out, buf, end);
  out = Copy(out, buf, e + 2);  // mantissa, 'e' and the sign
  const char* digits = e + 2;
  for (std::ptrdiff_t n = end - digits; n < 3; ++n) *out++ = '0';
  return Copy(out, digits, end);
}

// The common case, without text conversion: a value whose six-digit rounding has a decimal
// exponent E in [-4, 5] is written in fixed form. With k = 5 - E, the product |X| * 10^k lies
// in [10^5, 10^6) and is computed with an error below 2^-34 (one rounding; 10^k is exact), so
// when its fraction is clearly away from one half, the nearest integer m is the six-digit
// rounding of the exact value X, and the text is m with the point put in. Values near a tie,
// and those whose rounding leaves [10^5, 10^6) (E guessed one off at a power of ten, or
// 999999.5 carrying into a seventh digit), answer false and take the general path.
char* WriteFixed(char* out, double value) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-4 && magnitude < 1e6)) return nullptr;
  // The exponent, in at most four comparisons with the nearest doubles of the powers of ten
  // (10^-3 ... 10^5): -4 below 10^-3, up to 5 from 10^5 on.
  int e;
  if (magnitude >= 1e0) {
    if (magnitude >= 1e2) e = magnitude >= 1e4 ? (magnitude >= 1e5 ? 5 : 4) : (magnitude >= 1e3 ? 3 : 2);
    else e = magnitude >= 1e1 ? 1 : 0;
  } else {
    e = magnitude >= 1e-2 ? (magnitude >= 1e-1 ? -1 : -2) : (magnitude >= 1e-3 ? -3 : -4);
  }
  const double scaled = magnitude * kPow10[5 - e];
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;
  constexpr double kMargin = 1.0 / (1u << 30);
  if (std::fabs(fraction - 0.5) <= kMargin) return nullptr;
  const auto m = static_cast<std::uint32_t>(whole) + (fraction > 0.5 ? 1u : 0u);
  if (m < 100000 || m > 999999) return nullptr;
  // The six digits, two at a time, and zeros after them so that eight bytes can be copied.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char digits[16] = {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'};
  std::memcpy(digits, kPairs + 2 * (m / 10000), 2);
  std::memcpy(digits + 2, kPairs + 2 * (m / 100 % 100), 2);
  std::memcpy(digits + 4, kPairs + 2 * (m % 100), 2);
  int count = 6;
  while (digits[count - 1] == '0') --count;
  if (std::signbit(value)) *out++ = '-';
  if (e >= 0) {
    // The integer digits, then the point and the rest when there is any: the digits are
    // copied whole, the part after the point again one place further on.
    const int integerDigits = e + 1;
    std::memcpy(out, digits, 8);
    if (count <= integerDigits) return out + integerDigits;
    std::memcpy(out + integerDigits + 1, digits + integerDigits, 8);
    out[integerDigits] = '.';
    return out + count + 1;
  }
  // "0.", the zeros after the point (none for 10^-1 up to three for 10^-4), the digits.
  std::memcpy(out, "0.000000", 8);
  char* const first = out + 1 - e;
  std::memcpy(first, digits, 8);
  return first + count;
}

// Rounds more than six significant digits to six, half up on the seventh, for callers that
// have ruled out a tie (so up means above half); 999999.5 and the like carry into a seventh
// digit, written as "1" and a larger exponent.
void RoundToSixDigits(char* digits, int& count, int& exponent) {
  const bool up = digits[6] >= '5';
  count = 6;
  if (!up) return;
  int k = 5;
  while (k >= 0 && digits[k] == '9') digits[k--] = '0';
  if (k >= 0) {
    ++digits[k];
  } else {
    digits[0] = '1';
    ++exponent;
  }
}

}  // namespace

char* WriteContentDouble(char* out, double value) {
  // Whole numbers below a million have six digits or fewer: their text is the integer
  // itself, "-0" for negative zero.
  if (std::fabs(value) < 1e6 && value == std::trunc(value)) {
    if (value == 0) return Copy(out, std::signbit(value) ? "-0" : "0");
    return WriteContentInteger(out, static_cast<std::int64_t>(value));
  }
  if (char* end = WriteFixed(out, value)) return end;
  if (std::isinf(value)) return Copy(out, value < 0 ? "-1.#INF" : "1.#INF");
  if (std::isnan(value)) return Copy(out, std::signbit(value) ? "-1.#IND" : "1.#QNAN");
  // Subnormal numbers have so few bits that their shortest text can lie far from the exact
  // value; they take the exact path.
  const int kind = std::fpclassify(value);
  if (kind != FP_NORMAL && kind != FP_ZERO) return WriteRounded(out, value);
  // Fast path from the shortest text S that reads back as the value X (std::to_chars, within
  // half a unit in the last place of X). Rounding S to six significant digits gives the same
  // digits as rounding X, unless a rounding boundary B (six digits followed by a 5) lies
  // between X and S or on S. B has seven significant digits, so if B lay inside the interval
  // of texts that read back as X, the shortest text would have seven digits or fewer, and S,
  // being the closest such text to X, would be B itself or lie beyond B from X. Hence:
  // S with at most six digits needs only a new layout; S with eight or more digits is
  // rounded directly; S with seven digits is rounded directly unless its seventh digit is a
  // 5 (S may be B; then whether X lies above, below or on B decides, and the exact path runs).
  char buf[40];
  auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const char* p = buf;
  const bool negative = *p == '-';
  if (negative) ++p;
  const char* e = static_cast<const char*>(std::memchr(p, 'e', static_cast<size_t>(result.ptr - p)));
  char digits[24];
  int count = 0;
  for (const char* q = p; q < e; ++q) {
    if (*q != '.') digits[count++] = *q;
  }
  int exponent = 0;
  std::from_chars(e + (e[1] == '+' ? 2 : 1), result.ptr, exponent);
  if (count > 6) {
    if (count == 7 && digits[6] == '5') return WriteRounded(out, value);
    RoundToSixDigits(digits, count, exponent);  // not a tie (see above)
  }
  while (count > 1 && digits[count - 1] == '0') --count;
  if (count == 1 && digits[0] == '0') exponent = 0;  // zero, with its sign
  return LayOutGeneral(out, negative, digits, count, exponent);
}

char* WriteContentDecimal(char* out, std::string_view text) {
  // Why the digits suffice. The number X read from a plain decimal D is the double nearest
  // to D, so |X - D| <= 2^-53 |D| < 1.2e-15 * 10^E, where E is the exponent of D's first
  // significant digit. Rounding to six digits goes by the boundaries B (six digits and a 5 in
  // the seventh place). With at most 15 significant digits, D and B are both multiples of
  // 10^(E-14): either D is B (a tie; the exact value of X decides, so we answer false) or
  // |D - B| >= 10^(E-14), far more than |X - D|, and X rounds the way D does. D with six
  // digits or fewer is its own rounding. At most 40 characters keep X a normal double.
  const char* p = text.data();
  const char* end = p + text.size();
  if (p == end) return nullptr;
  // Blanks and signs are rare: the common decimal starts and ends with a digit.
  if (!(*p >= '0' && *p <= '9') || !(end[-1] >= '0' && end[-1] <= '9')) {
    while (p != end && (*p == ' ' || *p == '\t')) ++p;
    while (end != p && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) --end;
    if (p != end && *p == '+') ++p;
  }
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  if (p == end || end - p > 40) return nullptr;
  if (const char* last = PlainFixedEnd(p, end)) {
    return Copy(out, negative ? p - 1 : p, last);
  }
  char digits[48];
  int count = 0;
  int integerDigits = 0;  // significant digits before the point
  int leadingZeros = 0;   // zeros after the point before the first significant digit
  const char* const integerStart = p;
  for (; p != end && *p >= '0' && *p <= '9'; ++p) {
    if (count == 0 && *p == '0') continue;
    digits[count++] = *p;
    ++integerDigits;
  }
  if (p == integerStart) return nullptr;
  if (p != end) {
    if (*p != '.') return nullptr;
    const char* const fractionStart = ++p;
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
      if (count == 0 && *p == '0') {
        ++leadingZeros;
        continue;
      }
      digits[count++] = *p;
    }
    if (p != end || p == fractionStart) return nullptr;
  }
  while (count > 0 && digits[count - 1] == '0') --count;
  if (count == 0) return Copy(out, negative ? "-0" : "0");
  if (count > 15) return nullptr;
  int exponent = integerDigits > 0 ? integerDigits - 1 : -(leadingZeros + 1);
  if (count > 6) {
    if (count == 7 && digits[6] == '5') return nullptr;  // a tie
    RoundToSixDigits(digits, count, exponent);
    while (count > 1 && digits[count - 1] == '0') --count;
  }
  return LayOutGeneral(out, negative, digits, count, exponent);
}

char* WriteContentInteger(char* out, std::int64_t value) {
  return std::to_chars(out, out + kContentNumberRoom, value).ptr;
}

void AppendContentDouble(std::string& out, double value) {
  char buf[kContentNumberRoom];
  out.append(buf, static_cast<size_t>(WriteContentDouble(buf, value) - buf));
}

bool AppendContentDecimal(std::string& out, std::string_view text) {
  char buf[kContentNumberRoom];
  const char* end = WriteContentDecimal(buf, text);
  if (end == nullptr) return false;
  out.append(buf, static_cast<size_t>(end - buf));
  return true;
}

void AppendContentInteger(std::string& out, std::int64_t value) {
  char buf[kContentNumberRoom];
  out.append(buf, static_cast<size_t>(WriteContentInteger(buf, value) - buf));
}

}  // namespace integrity
