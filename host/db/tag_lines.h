// TagLineWalker: reads text in the form the DXF writer gives (a group code line, a value
// line, each ending in a bare newline) one tag at a time, without making a tag list.
//
// For records read once from start to end, such as the chain of a seal record (tens of
// thousands of tags): the tags point into the walked text, which must outlive them. The
// tags are exactly those splitTagLines (host/db/tag.h), which walks with it, makes of the
// same text.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/db/tag.h"

namespace cadhost {

// A group code line in the writer's form, "  8\n", " 62\n" or "100\n" (codes 0 to 999 in
// three places, no leading zeros), read from the four bytes at `p`: the code, or -1 for any
// other line (the caller then reads it the general way).
inline int writerCodeLine(const char* p) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (p[3] != '\n') return -1;
  if (p[0] == ' ') {
    if (p[1] == ' ') return digit(p[2]) ? p[2] - '0' : -1;
    if (digit(p[1]) && p[1] != '0' && digit(p[2])) return (p[1] - '0') * 10 + (p[2] - '0');
    return -1;
  }
  if (digit(p[0]) && p[0] != '0' && digit(p[1]) && digit(p[2]))
    return (p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0');
  return -1;
}

// How many whole copies of p[0..unit) stand one after another at p, within p[0..size)
// (at least 1 when size >= unit). Compares eight bytes at a time, each byte with the one a
// unit before it: runs of thousands of equal lines are counted at the speed of memory.
inline std::size_t wholeCopies(const char* p, std::size_t size, std::size_t unit) {
  if (unit == 0 || size < unit) return 0;
  const char* a = p + unit;
  const std::size_t n = size - unit;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, p + i, 8);
    if (x != y) break;
  }
  while (i < n && a[i] == p[i]) ++i;
  return 1 + i / unit;
}

class TagLineWalker {
 public:
  explicit TagLineWalker(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // The next tag; false at the end of the text (a code line without a value line ends it).
  bool next(Tag& tag) {
    if (p_ >= end_) return false;
    last_ = p_;
    if (end_ - p_ > 4) {
      if (const int code = writerCodeLine(p_); code >= 0) {
        const char* value = p_ + 4;
        const char* valueEnd = lineEnd(value);
        tag = Tag(code, std::string_view(value, static_cast<std::size_t>(valueEnd - value)));
        p_ = valueEnd == end_ ? end_ : valueEnd + 1;
        return true;
      }
    }
    const char* q = p_;
    while (q < end_ && *q == ' ') ++q;
    int code = 0;
    // Digits stop at the line's end; what follows them on the line is ignored.
    q = std::from_chars(q, end_, code).ptr;
    const char* codeEnd = lineEnd(q);
    if (codeEnd == end_) {
      p_ = end_;
      return false;
    }
    const char* value = codeEnd + 1;
    const char* valueEnd = lineEnd(value);
    tag = Tag(code, std::string_view(value, static_cast<std::size_t>(valueEnd - value)));
    p_ = valueEnd == end_ ? end_ : valueEnd + 1;
    return true;
  }

  // Bytes of the text walked so far.
  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }

  // How many byte-for-byte copies of the tag just read follow it at once; the walker moves
  // past them, so the next tag is the first that differs. Copies of the same lines are the
  // same tag, and a seal record's chain is mostly runs of thousands of equal empty texts:
  // they are passed over at the speed of comparing memory. Only whole copies count (a
  // copy cut by the end of the text is left to next()). 0 before the first tag.
  std::size_t skipCopies() {
    if (!last_) return 0;
    const std::size_t unit = static_cast<std::size_t>(p_ - last_);
    // A tag that ends at the end of the text has no newline to close it: nothing can follow.
    if (unit == 0 || p_[-1] != '\n') return 0;
    const std::size_t copies = wholeCopies(last_, static_cast<std::size_t>(end_ - last_), unit) - 1;
    p_ = last_ + (copies + 1) * unit;
    return copies;
  }

 private:
  // Most lines are a few bytes long (seal records are mostly empty values): a plain loop
  // finds their end sooner than a library search, which takes over for long lines.
  const char* lineEnd(const char* from) const {
    const char* shortEnd = end_ - from > 16 ? from + 16 : end_;
    for (const char* c = from; c < shortEnd; ++c)
      if (*c == '\n') return c;
    if (shortEnd == end_) return end_;
    const void* nl = std::memchr(shortEnd, '\n', static_cast<std::size_t>(end_ - shortEnd));
    return nl ? static_cast<const char*>(nl) : end_;
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  const char* last_ = nullptr;
};

}  // namespace cadhost
