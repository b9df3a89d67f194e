/*
 * Supplies the change rule's modified-entity list from the working drawing's "ExtraDict" record.
 */
#include "storage/records/modified_list_source.h"

#include "storage/records/seal_dictionary.h"

namespace storage {

integrity::ModifiedListReader DrawingModifiedListReader() {
  return []() -> std::optional<std::u16string> {
    std::u16string text;
    // Any failing read status, a missing record included, means no list.
    if (ReadListText(u"ExtraDict", text) != Acad::eOk) return std::nullopt;
    return text;
  };
}

}  // namespace storage
