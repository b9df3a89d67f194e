/*
 * Parses the list texts by splitting them twice, at ':' into entries and at ',' into fields, and
 * reads each numeric field with ReadListNumber.
 */
#include "integrity/change_lists.h"

#include <limits>

namespace integrity {
namespace {

// Space and the C0 units from tab through carriage return.
bool IsListSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

std::vector<std::u16string> SplitText(std::u16string_view text, std::u16string_view separator) {
  std::vector<std::u16string> pieces;
  // Without this check, find with an empty separator would match at start every time and the loop
  // would never advance.
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    if (at == std::u16string_view::npos) {
      // The implied separator after the text closes the last piece.
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

std::uint32_t ReadListNumber(std::u16string_view field) {
  std::size_t i = 0;
  while (i < field.size() && IsListSpace(field[i])) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == u'+' || field[i] == u'-')) {
    negative = field[i] == u'-';
    ++i;
  }
  std::uint64_t magnitude = 0;
  constexpr std::uint64_t kLimit = std::numeric_limits<std::uint64_t>::max() / 10;
  for (; i < field.size() && field[i] >= u'0' && field[i] <= u'9'; ++i) {
    // Above max/10 another digit would overflow, so the magnitude sticks at 2^64-1 while the
    // remaining digits are still consumed.
    if (magnitude > kLimit) {
      magnitude = std::numeric_limits<std::uint64_t>::max();
      continue;
    }
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(field[i] - u'0');
  }
  // The negation wraps modulo 2^64, so "-1" gives 2^64-1, whose low 32 bits are 0xFFFFFFFF.
  std::uint64_t value = negative ? 0 - magnitude : magnitude;
  return static_cast<std::uint32_t>(value);
}

std::vector<CModifylist> ParseModifiedList(std::u16string_view text) {
  std::vector<CModifylist> items;
  for (const std::u16string& entry : SplitText(text, u":")) {
    std::vector<std::u16string> fields = SplitText(entry, u",");
    if (fields.size() < 3) continue;
    CModifylist item;
    // Both halves are held as 64 bits so that the shift by 32 is defined; any fields after the
    // third are ignored.
    std::uint64_t low = ReadListNumber(fields[0]);
    std::uint64_t high = ReadListNumber(fields[1]);
    item.SetHandle((high << 32) | low);
    item.SetName(fields[2]);
    items.push_back(item);
  }
  return items;
}

std::map<std::uint32_t, std::uint32_t> ParseErasedMap(std::u16string_view text) {
  std::map<std::uint32_t, std::uint32_t> map;
  for (const std::u16string& entry : SplitText(text, u":")) {
    std::vector<std::u16string> fields = SplitText(entry, u",");
    if (fields.size() < 2) continue;
    // operator[] overwrites, so a later entry with the same key wins.
    map[ReadListNumber(fields[0])] = ReadListNumber(fields[1]);
  }
  return map;
}

}  // namespace integrity
