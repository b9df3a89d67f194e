// Where a seal's content extension lives in a drawing: the named-object dictionary entry
// "SEAL_CONTENT_EXT", a dictionary holding one XRecord per seal under the seal's slot name
// ("SIGN_DICT0"). The XRecord's chain is: group 1 "SEAL_CONTENT_EXT", group 90 the byte count
// of the signed extension, group 310 chunks of it (127 bytes each), group 91 the byte count of
// the signature, group 310 chunks of the signature (docs/seal-extension-format.md). Programs
// that do not know the entry leave it alone; nothing of the seal records changes.
//
// The functions work on the database given and do not save it. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/database.h"

namespace storage {

inline constexpr char16_t kExtensionDictName[] = u"SEAL_CONTENT_EXT";

// Stores (or replaces) the extension of seal `slot`. The host's status.
Acad::ErrorStatus WriteSealExtension(AcDbDatabase* db, std::u16string_view slot,
                                     std::span<const std::uint8_t> extension, std::span<const std::uint8_t> signature);

// eKeyNotFound when the seal has no extension; eInvalidInput when the XRecord is not of the
// form above (counts that do not match the chunks, chunks that are not hexadecimal).
Acad::ErrorStatus ReadSealExtension(AcDbDatabase* db, std::u16string_view slot, std::vector<std::uint8_t>& extension,
                                    std::vector<std::uint8_t>& signature);

// Removes and erases the extension of seal `slot`; eKeyNotFound when there is none.
Acad::ErrorStatus RemoveSealExtension(AcDbDatabase* db, std::u16string_view slot);

// The slot names that have an extension, in the dictionary's order.
std::vector<std::u16string> ListSealExtensions(AcDbDatabase* db);

}  // namespace storage
