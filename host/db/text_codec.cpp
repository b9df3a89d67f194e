/*
 * Converts DXF value bytes to UTF-16 and back. Decoding widens the bytes by UTF-8 or the code
 * page, then resolves "\U+XXXX" escapes. Both encoders walk UTF-16 units, join surrogate pairs,
 * and escape the units their output cannot carry, so decoding gives those units back.
 * iconvNameForDwgCodePage maps drawing code page names to converter names.
 */
#include "host/db/text_codec.h"

#include "platform/os/codepage.h"

namespace cadhost {

namespace {

int hexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Resolves "\U+XXXX" escapes in place.
std::u16string resolveEscapes(std::u16string s) {
  if (s.find(u'\\') == std::u16string::npos) return s;
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // An escape takes seven units, i to i + 6. For example, u"a\\U+00E9b" gives a, U+00E9, b,
    // while a bad digit, as in \U+00G1, leaves the backslash and what follows as plain text.
    if (s[i] == u'\\' && i + 6 < s.size() && (s[i + 1] == u'U' || s[i + 1] == u'u') &&
        s[i + 2] == u'+') {
      int v = 0;
      bool ok = true;
      for (int k = 0; k < 4; ++k) {
        int h = hexValue(s[i + 3 + static_cast<std::size_t>(k)]);
        if (h < 0) { ok = false; break; }
        v = v * 16 + h;
      }
      if (ok) {
        out.push_back(static_cast<char16_t>(v));
        // Six here plus the loop's step pass the whole escape.
        i += 6;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// Always four uppercase digits: a carriage return becomes \U+000D.
void appendEscape(std::string& out, char16_t u) {
  static const char* hex = "0123456789ABCDEF";
  out += "\\U+";
  out += hex[(u >> 12) & 15];
  out += hex[(u >> 8) & 15];
  out += hex[(u >> 4) & 15];
  out += hex[u & 15];
}

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// One character (BMP unit) in the code page, or an escape when the code page lacks it.
void appendCodePage(std::string& out, char16_t u, const std::string& codePage) {
  // ASCII passes through unchanged; an empty or failed encoding falls back to an escape.
  if (u < 0x80) {
    out += static_cast<char>(u);
    return;
  }
  auto enc = platform::EncodeCodePage(std::u16string_view(&u, 1), codePage);
  if (enc && !enc->empty()) out += *enc;
  else appendEscape(out, u);
}

std::u16string widen(std::string_view raw, bool utf8, const std::string& codePage) {
  bool ascii = true;
  for (char c : raw)
    if (static_cast<unsigned char>(c) >= 0x80) { ascii = false; break; }
  // Pure ASCII is widened byte for byte without calling a converter.
  if (ascii) return std::u16string(raw.begin(), raw.end());
  if (utf8) return platform::Utf8ToUtf16Lossy(raw);
  return platform::DecodeCodePageLossy(raw, codePage);
}

}  // namespace

std::u16string decodeFileText(std::string_view raw, bool utf8, const std::string& codePage) {
  return resolveEscapes(widen(raw, utf8, codePage));
}

std::string encodeFileText(std::u16string_view text, bool utf8, const std::string& codePage) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t u = text[i];
    // A pair becomes one code point in UTF-8: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. For a code page, each half is escaped.
    if (isHigh(u) && i + 1 < text.size() && isLow(text[i + 1])) {
      if (utf8) platform::AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      else { appendEscape(out, u); appendEscape(out, text[i + 1]); }
      ++i;
    } else if (isHigh(u) || isLow(u) || u == u'\r' || u == u'\n') {
      appendEscape(out, u);
    } else if (utf8) {
      platform::AppendUtf8(out, u);
    } else {
      appendCodePage(out, u, codePage);
    }
  }
  return out;
}

std::u16string decodeXrecordText(std::string_view raw, bool utf8, const std::string& codePage) {
  return decodeFileText(raw, utf8, codePage);
}

void encodeXrecordText(std::u16string_view text, bool utf8, const std::string& codePage, std::string& out) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    char16_t u = text[i];
    // A space or tab at either end is written as an escape: " a" becomes \U+0020a.
    const bool edgeBlank = (u == u' ' || u == u'\t') && (i == 0 || i + 1 == n);
    // A literal backslash before U is escaped so it is not read back as an escape: the text
    // \U+0041 is written \U+005CU+0041 and decodes to itself.
    const bool escapeBackslash = u == u'\\' && i + 1 < n && (text[i + 1] == u'U' || text[i + 1] == u'u');
    if (u < 0x20 || u == 0x7F || u == 0xFFFE || u == 0xFFFF || edgeBlank || escapeBackslash) {
      appendEscape(out, u);
    } else if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (isHigh(u) && i + 1 < n && isLow(text[i + 1])) {
      if (utf8) platform::AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      else { appendEscape(out, u); appendEscape(out, text[i + 1]); }
      ++i;
    } else if (isHigh(u) || isLow(u)) {
      appendEscape(out, u);
    } else if (utf8) {
      platform::AppendUtf8(out, u);
    } else {
      appendCodePage(out, u, codePage);
    }
  }
}

std::string iconvNameForDwgCodePage(std::string_view cp) {
  std::string up;
  // Names are compared in upper case: "ansi_1251" gives "CP1251", while "ANSI_" alone, an empty
  // name or any other name gives "CP1252".
  for (char c : cp) up += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (up == "UTF-8" || up == "UTF8") return "UTF-8";
  if (up.rfind("ANSI_", 0) == 0 && up.size() > 5) {
    std::string num = up.substr(5);
    if (num == "936") return "CP936";
    if (num == "950") return "CP950";
    if (num == "932") return "CP932";
    if (num == "949") return "CP949";
    return "CP" + num;
  }
  if (up == "DOS932") return "CP932";
  return "CP1252";
}

}  // namespace cadhost
