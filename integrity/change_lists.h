#pragma once
// Parsers of the two list texts a drawing may carry beside its seals.
//
// The modified-entity list ("ExtraDict") holds entries "low,high,text" separated by ":";
// the erased-entity list ("ExtraDie") holds entries "recordImageLow,currentImageLow"
// separated by ":". docs/content-text.md describes both. The parsers never fail: malformed
// entries are skipped and a field that is not a number reads as 0. Pure functions, safe on
// any thread.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "integrity/list_items.h"

namespace integrity {

// Splits `text` at every occurrence of `separator`. The text is treated as if the separator
// followed it, so "a::b" gives "a", "", "b" and an empty text gives one empty piece.
// An empty separator gives the whole text as the one piece.
std::vector<std::u16string> SplitText(std::u16string_view text, std::u16string_view separator);

// Reads a decimal number the way the list texts are read: leading white space and one sign
// are allowed, digits are taken as long as they last, anything else reads as 0. The value
// is taken modulo 2^32, so both "4294967295" and "-1" give 0xFFFFFFFF; a number too long
// for 64 bits saturates before that.
std::uint32_t ReadListNumber(std::u16string_view field);

// The modified-entity list: one item per entry of at least three fields, in text order.
// The handle is (second field << 32) | first field; the name is the third field.
std::vector<CModifylist> ParseModifiedList(std::u16string_view text);

// The erased-entity list: first field -> second field for every entry of at least two
// fields; a later entry with the same key replaces the earlier one.
std::map<std::uint32_t, std::uint32_t> ParseErasedMap(std::u16string_view text);

}  // namespace integrity
