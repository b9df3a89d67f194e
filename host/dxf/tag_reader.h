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

namespace cadhost::dxf {

class TagReader {
 public:
  static constexpr std::size_t kMaxLine = 16u << 20;

  explicit TagReader(std::string_view text) : text_(text) {}
  // Reads the next tag; false at the end of the text or on error (see error()).
  bool next(Tag& tag);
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
  // false, having read nothing, for anything else.
  bool nextCanonical(Tag& tag);
  bool cr_ = false;  // the line just read ended in "\r\n" or at the end of the text
  bool canonical_ = false;
  std::string_view text_;
  std::size_t pos_ = 0, lastPos_ = 0;
  std::size_t line_ = 0, lastLine_ = 0, tagLine_ = 0;
  std::string error_;
};

}  // namespace cadhost::dxf
