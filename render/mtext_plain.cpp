/*
 * Scans the contents once, copying characters and interpreting each backslash together with the
 * character after it.
 */
#include "render/mtext_plain.h"

namespace render {

std::u16string MTextPlain(const std::u16string& contents) {
  std::u16string out;
  out.reserve(contents.size());
  const std::size_t n = contents.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = contents[i];
    // Unescaped braces only group formatting, so they are dropped.
    if (c == u'{' || c == u'}') continue;
    // A backslash at the very end has no code and is kept as it is.
    if (c != u'\\' || i + 1 == n) {
      out += c;
      continue;
    }
    const char16_t code = contents[++i];
    switch (code) {
      case u'P': case u'X': out += u'\n'; break;
      case u'~': out += u' '; break;
      case u'\\': case u'{': case u'}': out += code; break;
      case u'L': case u'l': case u'O': case u'o': case u'K': case u'k': break;
      // The stack's text up to ';' is copied with '^' and '#' turned into '/', so "\S1^2;" gives
      // "1/2". Setting i to the ';' lets the loop's ++i step past it; with no ';' the rest of the
      // text is the stack.
      case u'S': {  // \Sa^b; \Sa/b; \Sa#b;
        std::size_t end = contents.find(u';', i + 1);
        if (end == std::u16string::npos) end = n;
        for (std::size_t k = i + 1; k < end; ++k) {
          const char16_t s = contents[k];
          out += (s == u'^' || s == u'#') ? u'/' : s;
        }
        i = end;
        break;
      }
      case u'f': case u'F': case u'H': case u'W': case u'C': case u'c': case u'A': case u'T': case u'Q':
      // With no ';' the value runs to the end, so everything after the code is dropped.
      case u'p': {  // a value up to the next ';'
        std::size_t end = contents.find(u';', i + 1);
        i = end == std::u16string::npos ? n : end;
        break;
      }
      // Unknown codes are kept with their backslash.
      default: out += u'\\'; out += code; break;
    }
  }
  return out;
}

}  // namespace render
