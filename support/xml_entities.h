// Internal to support/: the named character references known when unescaping XML text.
#pragma once

#include <cstddef>
#include <string_view>

namespace support_xml {

// The character a named reference ("amp", "eacute", "hearts", ...) stands for; 0 when the
// name is unknown. Names are case-sensitive.
char32_t LookUpNamedEntity(std::u16string_view name);
size_t NamedEntityCount();

}  // namespace support_xml
