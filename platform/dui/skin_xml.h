// The skin reader: a small XML parser for the dialog toolkit's skin files.
//
// Skins are our own files, but they arrive inside an archive that a user can replace, so the
// reader treats them as untrusted text: it checks every step, limits nesting depth and size,
// refuses document type declarations (no entity expansion tricks) and reports what went wrong
// and on which line instead of crashing. Only what skins use is understood: elements,
// attributes, comments, the XML declaration, character and the five predefined entity
// references. Element text is ignored; skins carry all their data in attributes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dui {

// One element of a skin: its tag, its attributes in document order (values already
// unescaped, UTF-8) and its child elements. The tree owns its children.
struct SkinElement {
  std::string tag;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<SkinElement> children;
  int line = 0;

  // The value of the first attribute called |name|, or nullptr when there is none.
  const std::string* Attribute(std::string_view name) const;
};

struct SkinParseResult {
  bool ok = false;
  SkinElement root;
  std::string error;  // "line N: what" when !ok
};

// Deepest element nesting a skin may use; deeper input is refused rather than recursed into.
inline constexpr int kMaxSkinDepth = 64;
// Largest skin text accepted (skins are a few kilobytes).
inline constexpr size_t kMaxSkinBytes = 1 << 20;

SkinParseResult ParseSkinXml(std::string_view text);

}  // namespace dui
