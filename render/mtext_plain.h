// The plain text of a multiline text's contents: paragraph breaks as line breaks, formatting
// codes (fonts, heights, colours, underlines, ...) and grouping braces removed, stacked
// fractions as "a/b".
#pragma once

#include <string>

namespace render {

std::u16string MTextPlain(const std::u16string& contents);

}  // namespace render
