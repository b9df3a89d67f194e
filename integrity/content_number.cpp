#include "integrity/content_number.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace integrity {
namespace {

// Lays out mantissa digits and a decimal exponent in the "%g" form with three-digit exponents:
// fixed form when -4 <= exponent < 6, else one digit, the point, the rest, "e", sign, digits.
// `digits` holds no trailing zeros. Writes into `p` (at most 32 characters) and returns the end.
char* LayOutGeneral(char* p, bool negative, const char* digits, int count, int exponent) {
  if (negative) *p++ = '-';
  if (exponent < -4 || exponent >= 6) {
    *p++ = digits[0];
    if (count > 1) {
      *p++ = '.';
      std::memcpy(p, digits + 1, static_cast<size_t>(count - 1));
      p += count - 1;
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
    std::memcpy(p, digits, static_cast<size_t>(count));
    return p + count;
  }
  const int integerDigits = exponent + 1;
  if (count <= integerDigits) {
    std::memcpy(p, digits, static_cast<size_t>(count));
    p += count;
    for (int k = integerDigits - count; k > 0; --k) *p++ = '0';
    return p;
  }
  std::memcpy(p, digits, static_cast<size_t>(integerDigits));
  p += integerDigits;
  *p++ = '.';
  std::memcpy(p, digits + integerDigits, static_cast<size_t>(count - integerDigits));
  return p + (count - integerDigits);
}

// The exact "%.6g" path: std::to_chars with a precision follows the printf rules; only the
// exponent needs widening from two to three digits.
void AppendRounded(std::string& out, double value) {
  char buf[48];
  auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  const char* end = result.ptr;
  const char* e = static_cast<const char*>(std::memchr(buf, 'e', static_cast<size_t>(end - buf)));
  if (e == nullptr) {
    out.append(buf, static_cast<size_t>(end - buf));
    return;
  }
  out.append(buf, static_cast<size_t>(e + 2 - buf));  // mantissa, 'e' and the sign
  const char* digits = e + 2;
  for (std::ptrdiff_t n = end - digits; n < 3; ++n) out += '0';
  out.append(digits, static_cast<size_t>(end - digits));
}

// The common case, without text conversion: a value whose six-digit rounding has a decimal
// exponent E in [-4, 5] is written in fixed form. With k = 5 - E, the product |X| * 10^k lies
// in [10^5, 10^6) and is computed with an error below 2^-34 (one rounding; 10^k is exact), so
// when its fraction is clearly away from one half, the nearest integer m is the six-digit
// rounding of the exact value X, and the text is m with the point put in. Values near a tie,
// and those whose rounding leaves [10^5, 10^6) (E guessed one off at a power of ten, or
// 999999.5 carrying into a seventh digit), answer false and take the general path.
bool AppendFixed(std::string& out, double value) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  // kStarts[i]: where exponent i - 3 begins (10^(i-3) as the nearest double).
  static constexpr double kStarts[] = {1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5};
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-4 && magnitude < 1e6)) return false;
  int e = -4;
  while (e < 5 && magnitude >= kStarts[e + 4]) ++e;
  const double scaled = magnitude * kPow10[5 - e];
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;
  constexpr double kMargin = 1.0 / (1u << 30);
  if (std::fabs(fraction - 0.5) <= kMargin) return false;
  const auto m = static_cast<std::uint32_t>(whole) + (fraction > 0.5 ? 1u : 0u);
  if (m < 100000 || m > 999999) return false;
  char digits[6];
  std::uint32_t rest = m;
  for (int i = 5; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  int count = 6;
  while (digits[count - 1] == '0') --count;
  char text[24];
  char* end = LayOutGeneral(text, std::signbit(value), digits, count, e);
  out.append(text, static_cast<size_t>(end - text));
  return true;
}

}  // namespace

void AppendContentDouble(std::string& out, double value) {
  if (AppendFixed(out, value)) return;
  if (std::isinf(value)) {
    out += value < 0 ? "-1.#INF" : "1.#INF";
    return;
  }
  if (std::isnan(value)) {
    out += std::signbit(value) ? "-1.#IND" : "1.#QNAN";
    return;
  }
  // Subnormal numbers have so few bits that their shortest text can lie far from the exact
  // value; they take the exact path.
  const int kind = std::fpclassify(value);
  if (kind != FP_NORMAL && kind != FP_ZERO) {
    AppendRounded(out, value);
    return;
  }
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
    if (count == 7 && digits[6] == '5') {
      AppendRounded(out, value);
      return;
    }
    // Round half up on the seventh digit: it is not a tie (see above), so up means above half.
    const bool up = digits[6] >= '5';
    count = 6;
    if (up) {
      int k = 5;
      while (k >= 0 && digits[k] == '9') digits[k--] = '0';
      if (k >= 0) {
        ++digits[k];
      } else {  // 999999.5 becomes 1000000: one digit more, the exponent grows
        digits[0] = '1';
        ++exponent;
      }
    }
  }
  while (count > 1 && digits[count - 1] == '0') --count;
  if (count == 1 && digits[0] == '0') exponent = 0;  // zero, with its sign
  char text[40];
  char* end = LayOutGeneral(text, negative, digits, count, exponent);
  out.append(text, static_cast<size_t>(end - text));
}

void AppendContentInteger(std::string& out, std::int64_t value) {
  char buf[24];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, static_cast<size_t>(result.ptr - buf));
}

}  // namespace integrity
