// TagReader: splits DXF text into tags (group code line + value line) without copying.
//
// The reader points into the caller's text, which must outlive every tag it hands out.
// Group codes must be integers; value lines may end in "\r\n" or "\n". Lines longer than
// kMaxLine bytes are refused, so a file without line breaks cannot grow one huge value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/db/tag.h"
#include "host/db/tag_lines.h"

namespace cadhost::dxf {

class TagReader {
 public:
  static constexpr std::size_t kMaxLine = 16u << 20;

  explicit TagReader(std::string_view text) : text_(text) {}
  // Reads the next tag; false at the end of the text or on error (see error()).
  bool next(Tag& tag) {
    lastPos_ = pos_;
    lastLine_ = line_;
    tagLine_ = line_ + 1;
    return nextCanonical(tag) || nextGeneral(tag);
  }
  // Passes over a run of text tags of group 1 in the writer's form ("  1", a value line,
  // bare newlines) without handing them out, and answers how many it passed. It stops before
  // anything else, including a value the general path must judge (a carriage return, an
  // overlong line, a last line without its newline), so every error is still reported by
  // next() at its place. Seal records are runs of tens of thousands of such tags.
  std::size_t skipWriterTexts() {
    const std::size_t size = text_.size();
    const char* const data = text_.data();
    std::size_t n = 0;
    while (size - pos_ > 4 && data[pos_] == ' ' && data[pos_ + 1] == ' ' && data[pos_ + 2] == '1' &&
           data[pos_ + 3] == '\n') {
      const std::size_t value = pos_ + 4;
      if (data[value] == '\n') {
        // Empty texts come in runs of thousands in seal records: count the run at once.
        const std::size_t copies = wholeCopies(data + pos_, size - pos_, 5);
        pos_ += 5 * copies;
        line_ += 2 * copies;
        n += copies;
        continue;
      }
      const std::size_t end = text_.find('\n', value);
      if (end == std::string_view::npos || end - value > kMaxLine || data[end - 1] == '\r') break;
      pos_ = end + 1;
      line_ += 2;
      ++n;
    }
    return n;
  }
  // Where the reader stands, to read a stretch again from there.
  struct Mark {
    std::size_t pos, line;
  };
  Mark mark() const { return {pos_, line_}; }
  void reset(Mark m) {
    pos_ = m.pos;
    line_ = m.line;
  }
  // Puts the last tag back (one level).
  void unread() { pos_ = lastPos_; line_ = lastLine_; }
  bool atEnd() const { return pos_ >= text_.size(); }
  const std::string& error() const { return error_; }
  // Byte offset of the next line to read.
  std::size_t offset() const { return pos_; }
  // True when the last tag read is written exactly as the DXF writer writes tags: the group
  // code right-aligned in three places ("  8", "100", "1001") and both lines ending in a
  // bare newline. A record made only of such tags can be copied out unchanged.
  bool lastWasCanonical() const { return canonical_; }
  // 1-based line number of the line the reader stopped at (the group code line of the
  // last tag read).
  std::size_t line() const { return tagLine_; }

 private:
  bool readLine(std::string_view& line);
  // Reads a tag in the writer's form (see lastWasCanonical) with a code below 1000 quickly;
  // false, having read nothing, for anything else. Inline: drawings are millions of tags.
  bool nextCanonical(Tag& tag) {
    const std::size_t size = text_.size();
    if (size - pos_ < 5) return false;
    const int code = writerCodeLine(text_.data() + pos_);
    if (code < 0) return false;
    const std::size_t value = pos_ + 4;
    std::size_t end = value;
    const std::size_t shortEnd = value + 16 < size ? value + 16 : size;
    while (end < shortEnd && text_[end] != '\n') ++end;
    if (end == shortEnd) {
      end = text_.find('\n', end);
      // The last line of the text, a carriage return or an overlong line: the general path
      // decides what they are.
      if (end == std::string_view::npos || end - value > kMaxLine) return false;
    }
    if (end > value && text_[end - 1] == '\r') return false;
    tag = Tag(code, text_.substr(value, end - value));
    pos_ = end + 1;
    line_ += 2;
    canonical_ = true;
    return true;
  }
  // Any other tag, and the errors.
  bool nextGeneral(Tag& tag);
  bool cr_ = false;  // the line just read ended in "\r\n" or at the end of the text
  bool canonical_ = false;
  std::string_view text_;
  std::size_t pos_ = 0, lastPos_ = 0;
  std::size_t line_ = 0, lastLine_ = 0, tagLine_ = 0;
  std::string error_;
};

}  // namespace cadhost::dxf
