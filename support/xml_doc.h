// CXmlDoc: an in-memory XML document kept as one UTF-16 text with an index of element
// positions, navigated by a current position (no node objects).
//
// The cloud client loads a request template or a reply with LoadText, moves with FindChild /
// EnterChild / ResetPosition, reads and replaces element texts, and takes the text back with
// GetText. Edits change only the edited element's content: everything else in the text stays
// byte for byte as loaded (the client signs exactly this text). Text that is not XML loads
// with no elements and a non-empty parse result; nothing here throws or reads out of bounds.
// DOCTYPE declarations are skipped, never expanded.
//
// A document owns its text and index; it is used by one thread for one request or reply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CXmlDoc {
 public:
  CXmlDoc();
  ~CXmlDoc();
  CXmlDoc(const CXmlDoc&) = default;
  CXmlDoc& operator=(const CXmlDoc&) = default;

  // Replaces the whole document and rebuilds the index; all positions go back to the top.
  // A null text empties the document.
  void LoadText(const char16_t* text);
  void LoadText(std::u16string_view text);

  // Finds the first child named `name` (exact, case-sensitive) of the main element; with no
  // main element, the root becomes the main element first. Every search starts again at the
  // first child.
  bool FindChild(std::u16string_view name);
  // Moves into the current child: parent := main, main := child, child := none.
  bool EnterChild();
  // Back to the top of the document.
  void ResetPosition();

  // Replaces the content of the current child (escaping &, < and >). Fails when there is no
  // current child or the child has child elements of its own.
  bool SetChildText(std::u16string_view text);
  bool SetChildText(int32_t value);
  // The unescaped content of the current child; empty for none, for an empty-element tag and
  // for a child with child elements of its own.
  std::u16string GetChildText() const;

  const std::u16string& GetText() const { return text_; }
  // The well-formedness problems found by the last load, by their names ("lone_end_tag", ...),
  // separated by blanks; empty when the text was well-formed.
  const std::u16string& GetResult() const { return result_; }

  // Text escaping and unescaping as used for element contents. With `quotes`, " and ' are
  // escaped too. Unescaping knows decimal and hex character references and the HTML 4.01
  // named entities; anything else passes through unchanged.
  static std::u16string EscapeText(std::u16string_view text, bool quotes = false);
  static std::u16string UnescapeText(std::u16string_view text);

 private:
  struct Element {
    uint32_t start = 0;        // offset of '<' of the start tag
    uint32_t length = 0;       // whole element, end tag included
    uint32_t startTagLength = 0;
    uint32_t endTagLength = 0;  // 0 for an empty-element tag or an unended element
    uint32_t parent = 0;
    uint32_t firstChild = 0;
    uint32_t nextSibling = 0;
    uint32_t previousSibling = 0;
    bool emptyTag = false;
  };

  class Scanner;
  void Parse();
  std::u16string_view TagName(uint32_t index) const;
  void AddProblem(const char* name);

  std::u16string text_;
  std::vector<Element> elements_;  // slot 0 is unused: index 0 means none
  uint32_t parent_ = 0;
  uint32_t main_ = 0;
  uint32_t child_ = 0;
  std::u16string result_;
};
