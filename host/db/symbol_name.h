// Names of symbols and dictionary entries (layers, linetypes, styles, dictionary keys) are the
// same when they differ at most in ASCII case: the host's tables look them up that way.
#pragma once

#include <string>
#include <string_view>

inline char16_t upperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

inline bool sameSymbolName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}

// `name` with ASCII letters in upper case: one key for every spelling of the same name.
inline std::u16string upperAsciiName(std::u16string name) {
  for (char16_t& c : name) c = upperAscii(c);
  return name;
}
