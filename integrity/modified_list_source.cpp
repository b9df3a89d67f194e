/*
 * Gives a reader that, each time it is called, reads the "ExtraDict" list text through the storage
 * layer, and gives nothing when that read fails.
 */
#include "integrity/modified_list_source.h"

#include "storage/records/seal_dictionary.h"

namespace integrity {

ModifiedListReader DrawingModifiedListReader() {
  return []() -> std::optional<std::u16string> {
    std::u16string text;
    if (storage::ReadListText(u"ExtraDict", text) != Acad::eOk) return std::nullopt;
    return text;
  };
}

}  // namespace integrity
