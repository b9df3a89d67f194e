/*
 * Parses skin XML text into a SkinElement tree or a single "line N: what" error. ParseSkinXml
 * first refuses text that is too large or contains a zero byte. It then hands the rest to a
 * recursive-descent Reader that walks a single position forward through the text. Elements recurse
 * through Element, attribute values decode their references through Reference, and comments,
 * declarations and CDATA are skipped over. The first failure is kept, and on any failure the
 * returned root is reset to empty, so callers never see a partly built tree.
 */
#include "platform/dui/skin_xml.h"

#include <cstdint>

#include "platform/os/codepage.h"

namespace dui {

// Linear search in document order, so a repeated name would return the first value. The parser
// itself refuses duplicates.
const std::string* SkinElement::Attribute(std::string_view name) const {
  for (const auto& [key, value] : attributes) {
    if (key == name) return &value;
  }
  return nullptr;
}

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Bytes from 0x80 up are all accepted, so multi-byte UTF-8 names pass through without being
  // decoded or checked.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == ':' || u >= 0x80;
}

// A recursive-descent reader over the whole text. Every failure records the first error and
// makes the remaining calls return false, so the caller only checks the final result.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool Document(SkinElement& root) {
    // A leading UTF-8 byte order mark is skipped, so a declaration right after it is still read.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    if (!Misc()) return false;
    if (AtEnd() || text_[pos_] != '<') return Fail("the skin has no root element");
    if (!Element(root, 1)) return false;
    if (!Misc()) return false;
    if (!AtEnd()) return Fail("text after the root element");
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  bool StartsWith(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }

  bool Fail(const std::string& what) {
    // Only the first failure is recorded. Messages from calls that unwind after it cannot replace
    // it.
    if (error_.empty()) error_ = "line " + std::to_string(Line()) + ": " + what;
    return false;
  }

  // Line of the current position. The position only moves forward, so the count continues
  // from the last call and the whole parse stays linear in the text size.
  int Line() {
    // The position can be just past the text, for example after a missing end tag, so it is
    // clamped before counting.
    const size_t end = pos_ < text_.size() ? pos_ : text_.size();
    for (; counted_ < end; ++counted_) line_ += text_[counted_] == '\n';
    return line_;
  }

  void SkipSpace() {
    while (!AtEnd() && IsSpace(text_[pos_])) ++pos_;
  }

  bool SkipPast(std::string_view end, const char* what) {
    // On success the position moves just past the terminator. For "<!-- x -->" it ends after
    // "-->".
    const size_t at = text_.find(end, pos_);
    if (at == std::string_view::npos) return Fail(std::string("unterminated ") + what);
    pos_ = at + end.size();
    return true;
  }

  // Whitespace, comments and processing instructions between the top-level parts.
  bool Misc() {
    // Loops because comments and declarations may follow one another with whitespace between them.
    // It returns true at the first other character, or at the end of the text.
    for (;;) {
      SkipSpace();
      if (StartsWith("<!--")) {
        if (!SkipPast("-->", "comment")) return false;
      } else if (StartsWith("<?")) {
        if (!SkipPast("?>", "declaration")) return false;
      } else if (StartsWith("<!")) {
        return Fail("document type declarations are not allowed in skins");
      } else {
        return true;
      }
    }
  }

  bool Name(std::string& out) {
    const size_t start = pos_;
    while (!AtEnd() && IsNameChar(text_[pos_])) ++pos_;
    if (pos_ == start) return Fail("a name was expected");
    // Copies the name into out only on success; on failure out is left unchanged.
    out.assign(text_.substr(start, pos_ - start));
    return true;
  }

  // Decodes one reference after '&' into |out|.
  bool Reference(std::string& out) {
    const size_t semi = text_.find(';', pos_);
    // The semicolon must be at most 10 characters away, which caps the work for a missing
    // terminator. "&amp'/>" has no semicolon and fails here.
    if (semi == std::string_view::npos || semi - pos_ > 10) return Fail("bad entity reference");
    const std::string_view ref = text_.substr(pos_, semi - pos_);
    pos_ = semi + 1;
    if (ref == "amp") out += '&';
    else if (ref == "lt") out += '<';
    else if (ref == "gt") out += '>';
    else if (ref == "quot") out += '"';
    else if (ref == "apos") out += '\'';
    else if (ref.size() > 1 && ref[0] == '#') {
      // "&#x" gives hexadecimal digits and "&#" decimal ones; "&#;" and "&#x;" leave no digits and
      // fail.
      const bool hex = ref[1] == 'x' || ref[1] == 'X';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      if (digits.empty()) return Fail("bad character reference");
      uint32_t cp = 0;
      for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return Fail("bad character reference");
        cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
        // Checked after each digit, so the value never grows past 0x10FFFF times 16 plus 15 and
        // cannot overflow uint32_t. In "&#99999999;" the seventh digit already exceeds the limit.
        if (cp > 0x10FFFF) return Fail("character reference out of range");
      }
      // NUL and UTF-16 surrogate code points have no valid UTF-8 form, so they are refused.
      if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return Fail("character reference out of range");
      platform::AppendUtf8(out, static_cast<char32_t>(cp));
    } else {
      return Fail("unknown entity '" + std::string(ref) + "'");
    }
    return true;
  }

  bool AttributeValue(std::string& out) {
    if (AtEnd() || (text_[pos_] != '"' && text_[pos_] != '\'')) return Fail("attribute value must be quoted");
    const char quote = text_[pos_++];
    for (;;) {
      if (AtEnd()) return Fail("unterminated attribute value");
      const char c = text_[pos_];
      if (c == quote) { ++pos_; return true; }
      // A raw '<' is refused, so a value cannot hide a tag.
      if (c == '<') return Fail("'<' inside an attribute value");
      ++pos_;
      if (c == '&') {
        if (!Reference(out)) return false;
      } else {
        out += c;
      }
    }
  }

  bool Element(SkinElement& element, int depth) {
    if (depth > kMaxSkinDepth) return Fail("elements nested too deeply");
    // The line of the '<' is recorded before any of the tag is consumed.
    element.line = Line();
    ++pos_;  // '<'
    if (!Name(element.tag)) return false;
    for (;;) {
      // Lets the loop see whether any whitespace was skipped. An attribute name that follows
      // another attribute with no space, as in a='1'b='2', fails here.
      const size_t before = pos_;
      SkipSpace();
      if (AtEnd()) return Fail("unterminated tag <" + element.tag + ">");
      if (StartsWith("/>")) { pos_ += 2; return true; }
      if (text_[pos_] == '>') { ++pos_; break; }
      if (pos_ == before) return Fail("space expected between attributes");
      std::string key, value;
      if (!Name(key)) return false;
      SkipSpace();
      if (AtEnd() || text_[pos_] != '=') return Fail("'=' expected after attribute " + key);
      ++pos_;
      SkipSpace();
      if (!AttributeValue(value)) return false;
      // The duplicate check runs after the value is parsed, so an error inside a repeated
      // attribute's value is reported first.
      if (element.Attribute(key)) return Fail("attribute " + key + " given twice");
      element.attributes.emplace_back(std::move(key), std::move(value));
    }
    // Content: child elements, comments and ignored text, up to the matching end tag.
    for (;;) {
      // Text between child elements is skipped by jumping to the next '<'; entity references in it
      // are not checked.
      const size_t lt = text_.find('<', pos_);
      // Moving to the end first makes the error report the last line of the text.
      if (lt == std::string_view::npos) { pos_ = text_.size(); return Fail("missing </" + element.tag + ">"); }
      pos_ = lt;
      if (StartsWith("</")) {
        pos_ += 2;
        std::string closing;
        if (!Name(closing)) return false;
        if (closing != element.tag) return Fail("</" + closing + "> closes <" + element.tag + ">");
        SkipSpace();
        if (AtEnd() || text_[pos_] != '>') return Fail("'>' expected");
        ++pos_;
        return true;
      }
      if (StartsWith("<!--")) {
        if (!SkipPast("-->", "comment")) return false;
      } else if (StartsWith("<![CDATA[")) {
        if (!SkipPast("]]>", "CDATA section")) return false;
      } else if (StartsWith("<?")) {
        if (!SkipPast("?>", "processing instruction")) return false;
      } else if (StartsWith("<!")) {
        return Fail("declarations are not allowed inside elements");
      } else {
        // The child is added first and filled in place. On failure it stays partly built, which
        // does not matter because ParseSkinXml resets the whole root.
        element.children.emplace_back();
        if (!Element(element.children.back(), depth + 1)) return false;
      }
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
  size_t counted_ = 0;
  int line_ = 1;
  std::string error_;
};

}  // namespace

SkinParseResult ParseSkinXml(std::string_view text) {
  SkinParseResult result;
  // Checked before scanning for zero bytes, so oversized text is refused without being read.
  if (text.size() > kMaxSkinBytes) {
    result.error = "skin text larger than " + std::to_string(kMaxSkinBytes) + " bytes";
    return result;
  }
  // A zero byte is refused up front, because element content is skipped without looking at
  // individual characters.
  if (text.find('\0') != std::string_view::npos) {
    result.error = "skin text contains a zero byte";
    return result;
  }
  Reader reader(text);
  result.ok = reader.Document(result.root);
  if (!result.ok) {
    result.error = reader.error();
    // Any failure clears the partial tree, so callers may rely on an empty root tag when ok is
    // false.
    result.root = SkinElement{};
  }
  return result;
}

}  // namespace dui
