/*
 * Converts UTF-16 or UTF-8 text to printable UTF-8 one code point at a time. Each reader decodes a
 * code point and hands it to appendEscaped, which writes a named escape, a hex escape or the plain
 * UTF-8.
 */
#include "host/runtime/text_escape.h"

#include <cstdio>

#include "platform/os/codepage.h"

namespace {

bool isDirectionControl(char32_t c) {
  return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void appendHex(std::string& out, const char* format, unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, format, value);
  out += buffer;
}

// Appends one code point (or an unpaired surrogate, which is always escaped).
void appendEscaped(std::string& out, char32_t c) {
  // Named escapes are chosen first, since \n, \r and \t are below 0x20 and would otherwise get the
  // \xHH form.
  switch (c) {
    case U'\n': out += "\\n"; return;
    case U'\r': out += "\\r"; return;
    case U'\t': out += "\\t"; return;
    case U'\\': out += "\\\\"; return;
    default: break;
  }
  if (c < 0x20 || c == 0x7F) appendHex(out, "\\x%02X", static_cast<unsigned>(c));
  else if ((c >= 0x80 && c <= 0x9F) || isDirectionControl(c) || (c >= 0xD800 && c <= 0xDFFF))
    appendHex(out, "\\u%04X", static_cast<unsigned>(c));
  else platform::AppendUtf8(out, c);
}

}  // namespace

std::string escapeForDisplay(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // For D83D DE00 this gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i then skips the
      // low unit.
      appendEscaped(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      appendEscaped(out, unit);
    }
  }
  return out;
}

std::string escapeForDisplayUtf8(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    // Lead bytes 0xxxxxxx, 110xxxxx, 1110xxxx and 11110xxx give lengths 1 to 4; continuation bytes
    // and 0xF8 to 0xFF give 0, which is never valid.
    std::size_t length = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    char32_t c = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) valid = false;
      c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
    static constexpr char32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (valid && (c < kMinimum[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)) valid = false;
    // Only the lead byte is consumed, so decoding resumes at the next byte: a truncated E5 9B
    // prints as \xE5 and then \x9B.
    if (!valid) {
      appendHex(out, "\\x%02X", b0);
      ++i;
      continue;
    }
    appendEscaped(out, c);
    i += length;
  }
  return out;
}
