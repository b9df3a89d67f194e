// CXmlDoc: loading (the element index), navigation and element-text edits.
#include "support/xml_doc.h"

#include <cstdio>
#include <limits>

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

bool IsNameStart(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':' || c >= 0x80;
}

bool IsNameChar(char16_t c) { return IsNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.'; }

bool StartsWith(std::u16string_view text, size_t at, std::u16string_view prefix) {
  return text.size() - at >= prefix.size() && text.substr(at, prefix.size()) == prefix;
}

// Offsets are 32-bit; a longer text is not indexed.
constexpr size_t kLargestText = std::numeric_limits<uint32_t>::max() / 2;

}  // namespace

CXmlDoc::CXmlDoc() { elements_.emplace_back(); }

CXmlDoc::~CXmlDoc() = default;

void CXmlDoc::LoadText(const char16_t* text) { LoadText(text != nullptr ? std::u16string_view(text) : u""); }

void CXmlDoc::LoadText(std::u16string_view text) {
  text_.assign(text);
  result_.clear();
  Parse();
  ResetPosition();
}

void CXmlDoc::AddProblem(const char* name) {
  std::u16string wide;
  for (const char* p = name; *p != '\0'; ++p) wide.push_back(static_cast<char16_t>(*p));
  // Each kind of problem is listed once, so a long run of garbage gives a short result.
  size_t at = 0;
  while ((at = result_.find(wide, at)) != std::u16string::npos) {
    const size_t end = at + wide.size();
    if ((at == 0 || result_[at - 1] == u' ') && (end == result_.size() || result_[end] == u' ')) return;
    at = end;
  }
  if (!result_.empty()) result_ += u' ';
  result_ += wide;
}

// One pass over the text. Elements get records in the order of their start tags; comments,
// CDATA sections, processing instructions and DOCTYPE declarations are skipped (a DOCTYPE's
// internal subset is never interpreted, so no entity declared there is ever expanded).
// Problems are recorded and the scan goes on where it sensibly can: each markup reader
// answers whether it can, and moves `i` past what it read.
class CXmlDoc::Scanner {
 public:
  explicit Scanner(CXmlDoc& doc) : doc_(doc), text_(doc.text_), n_(text_.size()) { lastChild_.push_back(0); }

  void Run() {
    size_t i = 0;
    while (i < n_) {
      if (text_[i] != u'<') {
        OutsideMarkup(text_[i]);
        ++i;
      } else if (!Markup(i)) {
        break;
      }
    }
    while (!open_.empty()) {
      CloseUnended(open_.back(), n_);
      open_.pop_back();
    }
  }

 private:
  // Text before the root element (other than blanks and a byte order mark) is reported once.
  void OutsideMarkup(char16_t c) {
    if (open_.empty() && !IsBlank(c) && c != 0xFEFF && !textOutsideRootReported_) {
      doc_.AddProblem("first_tag_syntax");
      textOutsideRootReported_ = true;
    }
  }

  bool Markup(size_t& i) {
    if (StartsWith(text_, i, u"<!--")) return SkipPast(i, 4, u"-->", "comment_tag_syntax");
    if (StartsWith(text_, i, u"<![CDATA[")) return SkipPast(i, 9, u"]]>", "cdata_section_syntax");
    if (StartsWith(text_, i, u"<!DOCTYPE")) return SkipDoctype(i);
    if (StartsWith(text_, i, u"<!")) {
      doc_.AddProblem("exclamation_tag_syntax");
      return SkipPast(i, 2, u">", nullptr);
    }
    if (StartsWith(text_, i, u"<?")) return SkipPast(i, 2, u"?>", "unterminated_tag_syntax");
    if (StartsWith(text_, i, u"</")) return EndTag(i);
    return StartTag(i);
  }

  // Moves past the first `close` after the opening of `openLength` characters; false (with
  // `problem`, when given) when the text ends first.
  bool SkipPast(size_t& i, size_t openLength, std::u16string_view close, const char* problem) {
    const size_t end = text_.find(close, i + openLength);
    if (end == std::u16string_view::npos) {
      if (problem != nullptr) doc_.AddProblem(problem);
      return false;
    }
    i = end + close.size();
    return true;
  }

  // Moves to the '>' that closes the declaration, past a bracketed internal subset and quoted
  // literals, which may hold '>' of their own.
  bool SkipDoctype(size_t& i) {
    size_t j = i + 9;
    int depth = 0;
    char16_t quote = 0;
    for (; j < n_; ++j) {
      const char16_t c = text_[j];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == u'"' || c == u'\'') {
        quote = c;
      } else if (c == u'[') {
        ++depth;
      } else if (c == u']') {
        --depth;
      } else if (c == u'>' && depth <= 0) {
        break;
      }
    }
    if (j >= n_) {
      doc_.AddProblem("doctype_tag_syntax");
      return false;
    }
    i = j + 1;
    return true;
  }

  bool EndTag(size_t& i) {
    size_t j = i + 2;
    while (j < n_ && IsNameChar(text_[j])) ++j;
    const std::u16string_view name = text_.substr(i + 2, j - i - 2);
    while (j < n_ && IsBlank(text_[j])) ++j;
    if (j >= n_) {
      doc_.AddProblem("unterminated_tag_syntax");
      return false;
    }
    if (text_[j] != u'>' || name.empty()) {
      doc_.AddProblem("end_tag");
      return SkipPast(i, j - i, u">", nullptr);
    }
    CloseElement(name, i, j + 1);
    i = j + 1;
    return true;
  }

  // Closes the innermost open element named `name` with the end tag [tagStart, end); elements
  // opened inside it and never ended end where it ends.
  void CloseElement(std::u16string_view name, size_t tagStart, size_t end) {
    size_t depth = open_.size();
    while (depth > 0 && doc_.TagName(open_[depth - 1]) != name) --depth;
    if (depth == 0) {
      doc_.AddProblem("lone_end_tag");
      return;
    }
    while (open_.size() > depth) {
      CloseUnended(open_.back(), tagStart);
      open_.pop_back();
    }
    Element& e = doc_.elements_[open_.back()];
    e.length = static_cast<uint32_t>(end - e.start);
    e.endTagLength = static_cast<uint32_t>(end - tagStart);
    open_.pop_back();
  }

  // A start tag: name, then attributes with quoted values, then '>' or '/>'.
  bool StartTag(size_t& i) {
    size_t j = i + 1;
    if (j >= n_ || !IsNameStart(text_[j])) {
      doc_.AddProblem("start_tag");
      ++i;
      return true;
    }
    while (j < n_ && IsNameChar(text_[j])) ++j;
    bool wellFormed = true, empty = false;
    if (!ReadAttributes(j, wellFormed, empty)) {
      doc_.AddProblem("unterminated_tag_syntax");
      return false;
    }
    if (!wellFormed) doc_.AddProblem("start_tag");
    if (doc_.elements_.size() > std::numeric_limits<uint32_t>::max() - 1) return false;
    AddElement(i, j, empty);
    i = j;
    return true;
  }

  // Reads from after the tag name to past the closing '>' or '/>'; false when the text ends
  // first. `wellFormed` turns false for anything but quoted attribute values.
  bool ReadAttributes(size_t& j, bool& wellFormed, bool& empty) {
    while (j < n_) {
      const char16_t c = text_[j];
      if (IsBlank(c)) {
        ++j;
      } else if (c == u'>') {
        ++j;
        return true;
      } else if (c == u'/' && j + 1 < n_ && text_[j + 1] == u'>') {
        empty = true;
        j += 2;
        return true;
      } else if (IsNameStart(c)) {
        if (!ReadAttribute(j)) {
          if (j >= n_) return false;
          wellFormed = false;
        }
      } else {
        wellFormed = false;
        ++j;
      }
    }
    return false;
  }

  // One name="value" (or 'value'); false when it is not one (or its quote never closes, with
  // `j` at the end of the text).
  bool ReadAttribute(size_t& j) {
    while (j < n_ && IsNameChar(text_[j])) ++j;
    while (j < n_ && IsBlank(text_[j])) ++j;
    if (j >= n_ || text_[j] != u'=') return false;
    ++j;
    while (j < n_ && IsBlank(text_[j])) ++j;
    if (j >= n_ || (text_[j] != u'"' && text_[j] != u'\'')) return false;
    const size_t close = text_.find(text_[j], j + 1);
    if (close == std::u16string_view::npos) {
      j = n_;
      return false;
    }
    j = close + 1;
    return true;
  }

  void AddElement(size_t start, size_t tagEnd, bool empty) {
    const uint32_t index = static_cast<uint32_t>(doc_.elements_.size());
    Element e;
    e.start = static_cast<uint32_t>(start);
    e.startTagLength = static_cast<uint32_t>(tagEnd - start);
    e.emptyTag = empty;
    e.length = e.startTagLength;
    doc_.elements_.push_back(e);
    lastChild_.push_back(0);
    Link(index);
    if (!empty) open_.push_back(index);
  }

  // Links a new element under the innermost open element, after its last child so far.
  void Link(uint32_t index) {
    Element& e = doc_.elements_[index];
    e.parent = open_.empty() ? 0 : open_.back();
    const uint32_t previous = e.parent != 0 ? lastChild_[e.parent] : lastTopLevel_;
    e.previousSibling = previous;
    if (previous != 0) doc_.elements_[previous].nextSibling = index;
    if (e.parent != 0) {
      if (doc_.elements_[e.parent].firstChild == 0) doc_.elements_[e.parent].firstChild = index;
      lastChild_[e.parent] = index;
    } else {
      if (lastTopLevel_ != 0) doc_.AddProblem("root_has_sibling");
      lastTopLevel_ = index;
    }
  }

  void CloseUnended(uint32_t index, size_t end) {
    Element& e = doc_.elements_[index];
    e.length = static_cast<uint32_t>(end - e.start);
    e.endTagLength = 0;
    doc_.AddProblem("unended_start_tag");
  }

  CXmlDoc& doc_;
  const std::u16string_view text_;
  const size_t n_;
  std::vector<uint32_t> open_;       // indices of elements whose end tag is still to come
  std::vector<uint32_t> lastChild_;  // lastChild_[i]: last child linked under element i so far
  uint32_t lastTopLevel_ = 0;
  bool textOutsideRootReported_ = false;
};

void CXmlDoc::Parse() {
  elements_.assign(1, Element{});
  if (text_.size() > kLargestText) {
    AddProblem("no_root_element");
    return;
  }
  Scanner(*this).Run();
  if (elements_.size() == 1) AddProblem("no_root_element");
}

std::u16string_view CXmlDoc::TagName(uint32_t index) const {
  const Element& e = elements_[index];
  const std::u16string_view text = text_;
  size_t j = e.start + 1;
  while (j < text.size() && IsNameChar(text[j])) ++j;
  return text.substr(e.start + 1, j - e.start - 1);
}

bool CXmlDoc::FindChild(std::u16string_view name) {
  child_ = 0;
  if (main_ == 0) {
    if (elements_.size() < 2) return false;
    main_ = 1;  // the first element in document order is the root
  }
  for (uint32_t c = elements_[main_].firstChild; c != 0; c = elements_[c].nextSibling) {
    if (TagName(c) == name) {
      child_ = c;
      return true;
    }
  }
  return false;
}

bool CXmlDoc::EnterChild() {
  // Moving in needs somewhere to move to: without a current child the position stays.
  if (main_ == 0 || child_ == 0) return false;
  parent_ = main_;
  main_ = child_;
  child_ = 0;
  return true;
}

void CXmlDoc::ResetPosition() { parent_ = main_ = child_ = 0; }

bool CXmlDoc::SetChildText(std::u16string_view value) {
  if (child_ == 0) return false;
  Element& child = elements_[child_];
  if (child.firstChild != 0) return false;
  // An element whose end tag never came has no content we could safely replace.
  if (!child.emptyTag && child.endTagLength == 0) return false;

  const std::u16string escaped = EscapeText(value);
  size_t replaceAt = 0;
  size_t replaceLength = 0;
  std::u16string replacement;
  if (child.emptyTag) {
    if (escaped.empty()) return true;
    // "<a/>" becomes "<a>text</a>": drop the slash and add an end tag.
    const size_t slash = child.start + child.startTagLength - 2;
    replaceAt = slash;
    replaceLength = 2;
    replacement = u">" + escaped + u"</" + std::u16string(TagName(child_)) + u">";
  } else {
    replaceAt = child.start + child.startTagLength;
    replaceLength = child.length - child.startTagLength - child.endTagLength;
    replacement = escaped;
  }
  if (text_.size() - replaceLength + replacement.size() > kLargestText) return false;

  text_.replace(replaceAt, replaceLength, replacement);
  const int64_t delta = static_cast<int64_t>(replacement.size()) - static_cast<int64_t>(replaceLength);
  if (child.emptyTag) {
    child.startTagLength -= 1;  // "/>" became ">"
    child.endTagLength = static_cast<uint32_t>(TagName(child_).size() + 3);
    child.emptyTag = false;
  }
  child.length = static_cast<uint32_t>(child.length + delta);
  // The child has no children, so every later record starts after the edit; its ancestors
  // contain the edit and change length.
  for (size_t k = child_ + 1; k < elements_.size(); ++k) {
    elements_[k].start = static_cast<uint32_t>(elements_[k].start + delta);
  }
  for (uint32_t p = child.parent; p != 0; p = elements_[p].parent) {
    elements_[p].length = static_cast<uint32_t>(elements_[p].length + delta);
  }
  return true;
}

bool CXmlDoc::SetChildText(int32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  std::u16string text;
  for (const char* p = buffer; *p != '\0'; ++p) text.push_back(static_cast<char16_t>(*p));
  return SetChildText(std::u16string_view(text));
}

std::u16string CXmlDoc::GetChildText() const {
  if (child_ == 0) return {};
  const Element& child = elements_[child_];
  if (child.emptyTag || child.firstChild != 0 || child.endTagLength == 0) return {};
  const std::u16string_view content = std::u16string_view(text_).substr(
      child.start + child.startTagLength, child.length - child.startTagLength - child.endTagLength);
  if (content.find(u'<') == std::u16string_view::npos) return UnescapeText(content);

  // Mixed content: CDATA sections stand as they are, comments and processing instructions
  // are left out, and the text between them is unescaped.
  std::u16string out;
  size_t i = 0;
  while (i < content.size()) {
    const size_t lt = content.find(u'<', i);
    out += UnescapeText(content.substr(i, lt == std::u16string_view::npos ? std::u16string_view::npos : lt - i));
    if (lt == std::u16string_view::npos) break;
    if (StartsWith(content, lt, u"<![CDATA[")) {
      const size_t end = content.find(u"]]>", lt + 9);
      if (end == std::u16string_view::npos) break;
      out += content.substr(lt + 9, end - lt - 9);
      i = end + 3;
    } else if (StartsWith(content, lt, u"<!--")) {
      const size_t end = content.find(u"-->", lt + 4);
      if (end == std::u16string_view::npos) break;
      i = end + 3;
    } else if (StartsWith(content, lt, u"<?")) {
      const size_t end = content.find(u"?>", lt + 2);
      if (end == std::u16string_view::npos) break;
      i = end + 2;
    } else {
      out += u'<';
      i = lt + 1;
    }
  }
  return out;
}
