/*
 * Splits DXF text into lines and pairs them into tags: readLine hands back each line without its
 * line ending, and nextGeneral reads a code line and a value line, checks the code, and notes in
 * canonical_ whether the pair is exactly as Writer::tag would write it.
 */
#include "host/dxf/tag_reader.h"

#include <algorithm>
#include <charconv>

namespace cadhost::dxf {

bool TagReader::readLine(std::string_view& line) {
  if (pos_ >= text_.size()) return false;
  // Most lines of a drawing are a few bytes long: a plain loop finds their end sooner than
  // a library search, which is kept for the long ones.
  std::size_t end = pos_;
  const std::size_t shortEnd = std::min(text_.size(), pos_ + 16);
  while (end < shortEnd && text_[end] != '\n') ++end;
  if (end == shortEnd && end < text_.size()) {
    end = text_.find('\n', end);
    if (end == std::string_view::npos) end = text_.size();
  }
  if (end - pos_ > kMaxLine) {
    error_ = "line longer than " + std::to_string(kMaxLine) + " bytes";
    return false;
  }
  line = text_.substr(pos_, end - pos_);
  // cr_ marks a line that did not end in a plain LF: one ending in CR LF, or the last line of the
  // text with no newline at all.
  cr_ = end == text_.size();
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
    cr_ = true;
  }
  pos_ = end < text_.size() ? end + 1 : end;
  ++line_;
  return true;
}

bool TagReader::nextGeneral(Tag& tag) {
  std::string_view codeLine, value;
  canonical_ = false;
  if (!readLine(codeLine)) return false;
  const bool codeCr = cr_;
  std::string_view c = codeLine;
  while (!c.empty() && (c.front() == ' ' || c.front() == '\t')) c.remove_prefix(1);
  while (!c.empty() && (c.back() == ' ' || c.back() == '\t')) c.remove_suffix(1);
  int code = 0;
  auto r = std::from_chars(c.data(), c.data() + c.size(), code);
  // After trimming blanks and tabs the code must be an integer from -5 to 1071 with nothing after
  // it; the error quotes at most 40 bytes, with control and non-ASCII bytes shown as '?'.
  if (c.empty() || r.ec != std::errc() || r.ptr != c.data() + c.size() || code < -5 || code > 1071) {
    std::string shown(codeLine.substr(0, 40));
    for (char& ch : shown)
      if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7F) ch = '?';
    error_ = "group code expected, found \"" + shown + "\"";
    return false;
  }
  if (!readLine(value)) {
    // An error set by readLine, such as an overlong line, is kept rather than replaced.
    if (error_.empty()) error_ = "file ends after group code " + std::to_string(code);
    return false;
  }
  tag = Tag(code, value);
  if (!codeCr && !cr_) {
    // The writer's form: blanks, then the digits to_chars gives, three places at least.
    char digits[8];
    auto d = std::to_chars(digits, digits + sizeof digits, code);
    const std::size_t n = static_cast<std::size_t>(d.ptr - digits);
    const std::size_t width = n < 3 ? 3 : n;
    bool same = codeLine.size() == width;
    // Code 8 must be exactly "  8" and 1071 exactly "1071"; " 8", "008" or trailing blanks make
    // the tag non-canonical.
    for (std::size_t i = 0; same && i < width; ++i) same = codeLine[i] == (i < width - n ? ' ' : digits[i - (width - n)]);
    canonical_ = same;
  }
  return true;
}

}  // namespace cadhost::dxf
