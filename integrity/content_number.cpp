#include "integrity/content_number.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace integrity {

void AppendContentDouble(std::string& out, double value) {
  if (std::isinf(value)) {
    out += value < 0 ? "-1.#INF" : "1.#INF";
    return;
  }
  if (std::isnan(value)) {
    out += std::signbit(value) ? "-1.#IND" : "1.#QNAN";
    return;
  }
  // std::to_chars in general format with precision 6 follows the "%g" rules exactly; only the
  // exponent needs widening from two to three digits.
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

void AppendContentInteger(std::string& out, std::int64_t value) {
  char buf[24];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, static_cast<size_t>(result.ptr - buf));
}

}  // namespace integrity
