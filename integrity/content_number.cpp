#include "integrity/content_number.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace integrity {
namespace {

// Writes mantissa digits and a decimal exponent in the "%g" layout with three-digit exponents:
// fixed form when -4 <= exponent < 6, else one digit, the point, the rest, "e", sign, digits.
// `digits` holds no trailing zeros.
void AppendGeneral(std::string& out, bool negative, const char* digits, int count, int exponent) {
  if (negative) out += '-';
  if (exponent < -4 || exponent >= 6) {
    out += digits[0];
    if (count > 1) {
      out += '.';
      out.append(digits + 1, static_cast<size_t>(count - 1));
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    char exp[8];
    auto r = std::to_chars(exp, exp + sizeof exp, exponent < 0 ? -exponent : exponent);
    for (std::ptrdiff_t n = r.ptr - exp; n < 3; ++n) out += '0';
    out.append(exp, static_cast<size_t>(r.ptr - exp));
    return;
  }
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out.append(digits, static_cast<size_t>(count));
    return;
  }
  const int integerDigits = exponent + 1;
  if (count <= integerDigits) {
    out.append(digits, static_cast<size_t>(count));
    out.append(static_cast<size_t>(integerDigits - count), '0');
    return;
  }
  out.append(digits, static_cast<size_t>(integerDigits));
  out += '.';
  out.append(digits + integerDigits, static_cast<size_t>(count - integerDigits));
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

}  // namespace

void AppendContentDouble(std::string& out, double value) {
  if (std::isinf(value)) {
    out += value < 0 ? "-1.#INF" : "1.#INF";
    return;
  }
  if (std::isnan(value)) {
    out += std::signbit(value) ? "-1.#IND" : "1.#QNAN";
    return;
  }
  // Fast path: the shortest text that reads back as the value. When it has at most six
  // significant digits, rounding the exact value to six digits gives those same digits (for a
  // normal number the shortest text lies within 2^-53 of the value, far closer than half a
  // unit of the sixth digit), so only the layout differs. Longer texts, and subnormal numbers
  // whose few bits leave the shortest text far from the exact value, take the exact path.
  const int kind = std::fpclassify(value);
  if (kind != FP_NORMAL && kind != FP_ZERO) {
    AppendRounded(out, value);
    return;
  }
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
  while (count > 1 && digits[count - 1] == '0') --count;
  if (count > 6) {
    AppendRounded(out, value);
    return;
  }
  int exponent = 0;
  std::from_chars(e + (e[1] == '+' ? 2 : 1), result.ptr, exponent);
  if (count == 1 && digits[0] == '0') exponent = 0;  // zero, with its sign
  AppendGeneral(out, negative, digits, count, exponent);
}

void AppendContentInteger(std::string& out, std::int64_t value) {
  char buf[24];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, static_cast<size_t>(result.ptr - buf));
}

}  // namespace integrity
