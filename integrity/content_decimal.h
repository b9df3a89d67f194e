#pragma once
// Internal to integrity/: the common case of AppendContentDecimal, inline so that the
// content stream writes most stored numbers without a call (content_number.cpp has the
// whole rule and the reasoning behind it).

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace integrity::content_decimal {

// Short copies of a few bytes, without a library call per number: whole words, the last
// one overlapping the one before; only bytes inside [from, end) are read.
inline char* Copy(char* out, const char* from, const char* end) {
  const std::size_t n = static_cast<std::size_t>(end - from);
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) std::memcpy(out + i, from + i, 8);
    std::memcpy(out + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, from, 4);
    std::memcpy(out + n - 4, from + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) out[i] = from[i];
  }
  return out + n;
}
// WriteContentInteger for the integers most entities have (colours, handle halves): not
// negative and below 2^32, written inline. `out` has room for ten characters.
inline char* WriteSmallInteger(char* out, std::uint32_t value) { return std::to_chars(out, out + 10, value).ptr; }

// The common decimal of a drawing ("1234.500000", "0.35", "-0.000120", "7"): at most six
// significant digits, written in fixed form (first digit between 10^-4 and 10^5), no
// leading zero before a non-zero integer digit. Its text is the decimal itself up to its last
// non-zero digit (without the point when the fraction is all zeros), so the answer is where
// that text ends in [p, end), which holds the digits without the sign; or null for others.
inline const char* PlainFixedEndByChar(const char* p, const char* end) {
  const char* q = p;
  while (q != end && static_cast<unsigned char>(*q - '0') <= 9) ++q;
  const long integerLength = q - p;
  if (integerLength == 0 || integerLength > 6 || (integerLength > 1 && *p == '0')) return nullptr;
  const bool zeroInteger = *p == '0';
  const char* last = q;  // end of the text written
  if (q != end) {
    if (*q != '.') return nullptr;
    const char* const fraction = ++q;
    // Scanned from the end: the trailing zeros are dropped, the rest must be digits.
    const char* digitsEnd = end;
    while (digitsEnd != fraction && digitsEnd[-1] == '0') --digitsEnd;
    const char* firstNonZero = nullptr;
    for (; q != digitsEnd; ++q) {
      if (static_cast<unsigned char>(*q - '0') > 9) return nullptr;
      if (firstNonZero == nullptr && *q != '0') firstNonZero = q;
    }
    if (end == fraction) return nullptr;
    if (digitsEnd != fraction) last = digitsEnd;
    if (firstNonZero != nullptr) {
      // Significant digits: from the first non-zero integer digit, or from the first
      // non-zero fraction digit (at most three zeros after the point keep the fixed form).
      const long significant = zeroInteger ? last - firstNonZero : integerLength + (last - fraction);
      if (significant > 6 || (zeroInteger && firstNonZero - fraction > 3)) return nullptr;
    }
  }
  return last;
}

#if defined(__SSE2__)
// Where each of the bytes [p, p + n) (4 <= n <= 16) is a digit and where it is '0', as bit
// masks (bit i for byte i). Two loads of four or eight bytes, the second overlapping the first,
// so that no byte outside the text is read.
inline void ClassifyBytes(const char* p, std::size_t n, std::uint32_t& digits, std::uint32_t& zeros) {
  const std::size_t w = n >= 8 ? 8 : 4;
  __m128i lo, hi;
  if (w == 8) {
    lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + n - 8));
  } else {
    std::int32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    lo = _mm_cvtsi32_si128(a);
    hi = _mm_cvtsi32_si128(b);
  }
  const __m128i v = _mm_unpacklo_epi64(lo, hi);
  // Bytes above 0x7F compare as negative: not digits.
  const __m128i isDigit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
  const auto d = static_cast<std::uint32_t>(_mm_movemask_epi8(isDigit));
  const auto z = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('0'))));
  const std::uint32_t part = (1u << w) - 1;
  const auto shift = static_cast<unsigned>(n - w);
  digits = (d & part) | (((d >> 8) & part) << shift);
  zeros = (z & part) | (((z >> 8) & part) << shift);
}
#endif

// PlainFixedEndByChar with the same answers, deciding texts of 4 to 16 bytes from bit masks
// of their digits and zeros rather than byte by byte.
inline const char* PlainFixedEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  const auto n = static_cast<std::size_t>(end - p);
  if (n >= 4 && n <= 16) {
    std::uint32_t digits, zeros;
    ClassifyBytes(p, n, digits, zeros);
    const std::uint32_t all = (1u << n) - 1;
    const std::uint32_t others = ~digits & all;
    // The integer digits run up to the first byte that is no digit.
    const auto integerLength = static_cast<unsigned>(__builtin_ctz(others | (1u << n)));
    if (integerLength == 0 || integerLength > 6 || (integerLength > 1 && *p == '0')) return nullptr;
    if (integerLength == n) return end;
    if (p[integerLength] != '.') return nullptr;
    const unsigned fraction = integerLength + 1;
    if (fraction == n || (others >> fraction) != 0) return nullptr;
    const std::uint32_t nonZero = digits & ~zeros & all & ~((1u << fraction) - 1);
    // A fraction of zeros only: the text is the integer part.
    if (nonZero == 0) return p + integerLength;
    const auto last = static_cast<unsigned>(32 - __builtin_clz(nonZero));  // after the last non-zero digit
    const auto firstNonZero = static_cast<unsigned>(__builtin_ctz(nonZero));
    const bool zeroInteger = *p == '0';
    const unsigned significant = zeroInteger ? last - firstNonZero : integerLength + (last - fraction);
    if (significant > 6 || (zeroInteger && firstNonZero - fraction > 3)) return nullptr;
    return p + last;
  }
#endif
  return PlainFixedEndByChar(p, end);
}

// WriteContentDecimal for a decimal without blanks or '+' that PlainFixedEnd accepts (with
// or without a leading '-'); null for every other text, which the caller then gives to
// WriteContentDecimal. `out` has room for 48 characters.
inline char* WriteCommonDecimal(char* out, std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  if (text.empty() || text.size() > 40) return nullptr;
  const char* const first = p;
  if (*p == '-') ++p;
  if (p == end || static_cast<unsigned char>(*p - '0') > 9 || static_cast<unsigned char>(end[-1] - '0') > 9)
    return nullptr;
  const char* last = PlainFixedEnd(p, end);
  return last == nullptr ? nullptr : Copy(out, first, last);
}

}  // namespace integrity::content_decimal
