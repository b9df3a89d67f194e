// Escaping and unescaping of element text for CXmlDoc.
#include "support/xml_doc.h"
#include "support/xml_entities.h"

namespace {

void AppendCodePoint(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

int DigitValue(char16_t c, int base) {
  int value = -1;
  if (c >= u'0' && c <= u'9') value = c - u'0';
  else if (c >= u'a' && c <= u'f') value = c - u'a' + 10;
  else if (c >= u'A' && c <= u'F') value = c - u'A' + 10;
  return value < base ? value : -1;
}

// The character of a numeric reference body ("#65", "#x41"), or 0 when it is not one that
// stands for a character (no digits, other characters, NUL, a surrogate, beyond U+10FFFF).
char32_t NumericReference(std::u16string_view body) {
  int base = 10;
  size_t i = 1;
  if (body.size() > 1 && (body[1] == u'x' || body[1] == u'X')) {
    base = 16;
    i = 2;
  }
  if (i >= body.size()) return 0;
  char32_t value = 0;
  for (; i < body.size(); ++i) {
    const int digit = DigitValue(body[i], base);
    if (digit < 0) return 0;
    value = value * base + static_cast<char32_t>(digit);
    if (value > 0x10FFFF) return 0;
  }
  if (value >= 0xD800 && value <= 0xDFFF) return 0;
  return value;
}

// The longest reference body we look at: long enough for every named entity ("thetasym") and
// for a numeric reference with leading zeros.
constexpr size_t kLongestReference = 32;

}  // namespace

std::u16string CXmlDoc::EscapeText(std::u16string_view text, bool quotes) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"':
        if (quotes) out += u"&quot;"; else out += c;
        break;
      case u'\'':
        if (quotes) out += u"&apos;"; else out += c;
        break;
      default: out += c;
    }
  }
  return out;
}

std::u16string CXmlDoc::UnescapeText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c != u'&') {
      out += c;
      ++i;
      continue;
    }
    const size_t semicolon = text.find(u';', i + 1);
    if (semicolon != std::u16string_view::npos && semicolon - i - 1 <= kLongestReference && semicolon > i + 1) {
      const std::u16string_view body = text.substr(i + 1, semicolon - i - 1);
      const char32_t cp = body[0] == u'#' ? NumericReference(body) : support_xml::LookUpNamedEntity(body);
      if (cp != 0) {
        AppendCodePoint(out, cp);
        i = semicolon + 1;
        continue;
      }
    }
    // Not a reference we know: the ampersand stays as it is.
    out += c;
    ++i;
  }
  return out;
}
