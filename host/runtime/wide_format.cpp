/*
 * Formats a UTF-16 printf-style text unit by unit, parsing each directive's flags, width,
 * precision and length. Number conversions are rebuilt as a narrow printf directive, formatted by
 * std::snprintf and widened. Pointers, characters and texts are padded by pad in UTF-16 units. The
 * va_list is read once per conversion, in format order.
 */
#include "host/runtime/wide_format.h"

#include <cstdio>
#include <cstring>

#include "platform/os/codepage.h"

namespace {

std::u16string widenAscii(const char* text) {
  std::u16string out;
  for (const char* p = text; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

// Width counts UTF-16 units, so "签章" at width 4 gets two spaces. A piece already that wide or
// wider is kept whole, and width -1 (none given) pads nothing.
void pad(std::u16string& out, std::u16string piece, int width, bool left) {
  const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
  if (piece.size() < w) {
    if (left) piece.append(w - piece.size(), u' ');
    else piece.insert(0, w - piece.size(), u' ');
  }
  out += piece;
}

}  // namespace

std::u16string formatWide(const char16_t* format, std::va_list args) {
  std::u16string out;
  if (!format) return out;
  for (const char16_t* p = format; *p; ++p) {
    if (*p != u'%') {
      out.push_back(*p);
      continue;
    }
    const char16_t* start = p++;
    std::string flags;
    while (*p && std::strchr("-+ #0", static_cast<int>(*p < 128 ? *p : 1))) flags.push_back(static_cast<char>(*p++));
    int width = -1, precision = -1;
    if (*p == u'*') {
      width = va_arg(args, int);
      // A negative '*' width means left alignment with the positive width, as in printf.
      if (width < 0) {
        flags.push_back('-');
        width = -width;
      }
      ++p;
    } else {
      while (*p >= u'0' && *p <= u'9' && width < 100000) width = (width < 0 ? 0 : width) * 10 + (*p++ - u'0');
    }
    if (*p == u'.') {
      ++p;
      precision = 0;
      if (*p == u'*') {
        precision = va_arg(args, int);
        ++p;
      } else {
        while (*p >= u'0' && *p <= u'9' && precision < 100000) precision = precision * 10 + (*p++ - u'0');
      }
    }
    std::string length;
    while (*p && std::strchr("hlzjtL", static_cast<int>(*p < 128 ? *p : 1))) length.push_back(static_cast<char>(*p++));
    const char16_t conv = *p;
    const bool left = flags.find('-') != std::string::npos;
    // The directive is rebuilt from its parsed parts so that the length modifier can be replaced
    // by one matching the type actually read from args.
    std::string directive = "%" + flags;
    if (width >= 0) directive += std::to_string(width);
    if (precision >= 0) directive += "." + std::to_string(precision);
    char buffer[512];
    switch (conv) {
      case u'%':
        out.push_back(u'%');
        break;
      case u'd': case u'i': case u'u': case u'o': case u'x': case u'X': {
        const std::string c(1, static_cast<char>(conv));
        // ll and j read long long, and l, z and t read long. h and hh are passed on with an int,
        // the type every shorter integer is promoted to in a variadic call.
        if (length == "ll" || length == "j") std::snprintf(buffer, sizeof buffer, (directive + "ll" + c).c_str(), va_arg(args, long long));
        else if (length == "l" || length == "z" || length == "t") std::snprintf(buffer, sizeof buffer, (directive + "l" + c).c_str(), va_arg(args, long));
        else std::snprintf(buffer, sizeof buffer, (directive + (length == "h" || length == "hh" ? length : "") + c).c_str(), va_arg(args, int));
        out += widenAscii(buffer);
        break;
      }
      case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': {
        const std::string c(1, static_cast<char>(conv));
        if (length == "L") std::snprintf(buffer, sizeof buffer, (directive + "L" + c).c_str(), va_arg(args, long double));
        else std::snprintf(buffer, sizeof buffer, (directive + c).c_str(), va_arg(args, double));
        out += widenAscii(buffer);
        break;
      }
      case u'p':
        std::snprintf(buffer, sizeof buffer, "%p", va_arg(args, void*));
        // %p gets neither flags nor precision; only its width is applied, by pad.
        pad(out, widenAscii(buffer), width, left);
        break;
      case u'c':
        pad(out, std::u16string(1, static_cast<char16_t>(va_arg(args, int))), width, left);
        break;
      case u's': case u'S': {
        std::u16string text;
        if (length == "h") {
          const char* s = va_arg(args, const char*);
          // %hs takes UTF-8, while %s, %S and %ls take UTF-16. A precision then cuts the text to
          // that many units.
          text = s ? platform::Utf8ToUtf16Lossy(s) : u"(null)";
        } else {
          const char16_t* s = va_arg(args, const char16_t*);
          text = s ? std::u16string(s) : u"(null)";
        }
        if (precision >= 0 && text.size() > static_cast<std::size_t>(precision)) text.resize(static_cast<std::size_t>(precision));
        pad(out, std::move(text), width, left);
        break;
      }
      default:
        // Unknown or truncated conversion: copy the rest verbatim and stop reading arguments.
        out.append(start);
        return out;
    }
    if (!*p) break;
  }
  return out;
}
