// Rebuilding seal pictures when a drawing has been opened.
//
// A seal's image refers to a PNG file in the signing user's seal picture folder
// (SealPictureFolder). On another machine, or once that file is gone, the image would show
// nothing; the record carries the encoded picture, so the handler writes the missing PNG into
// this user's picture folder, decoding it row by row, and re-creates the image entity. The new entity has a new handle while the record keeps the old one, so the
// erased-entity map ("ExtraDie") records old -> new for the image removal to follow.
//
// The handler runs on the host's main thread after every drawing load, on the working
// database of the current document. A read-only document is left alone entirely. The seal
// records themselves are never changed; only picture files, image entities and the map change,
// and the drawing is saved only when one of those changed in it. A rebuild that fails part-way
// puts the seal layer's lock and the current layer back as they were.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace storage {

// The reload handler.
void ReloadSealPictures();

// The erased-entity text: "key,value" entries joined by ":" in ascending key order.
std::u16string BuildErasedMapText(const std::map<std::uint32_t, std::uint32_t>& map);

}  // namespace storage
