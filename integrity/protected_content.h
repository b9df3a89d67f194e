#pragma once
// The three content rules and the content digest of a seal.
//
// A seal's content text is written from the entities collected by CDwgDatabaseUtil
// (integrity/entity_ids.h) and the handle section of the change tracker's origin list. The
// version text of a seal record picks the rule: "v1.3.1" GetProtectedContent (used for every
// new seal), "v1.3" GetProtectedContentEndpoints, anything else GetChangeContent. Each answers
// false when it wrote no handle; the caller then writes "empty". docs/content-text.md describes
// the text for someone checking a seal without this code. Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/database.h"
#include "integrity/content_stream.h"

namespace integrity {

// The version texts of the two entity rules, compared exactly.
inline constexpr std::u16string_view kCurrentContentVersion = u"v1.3.1";
inline constexpr std::u16string_view kEndpointsContentVersion = u"v1.3";

// Gives the drawing's modified-entity list text ("ExtraDict"), or nothing when the drawing
// has none. The storage layer supplies the reader that looks into the drawing.
using ModifiedListReader = std::function<std::optional<std::u16string>()>;

}  // namespace integrity

// Each entity of `ids` that opens for read, then the low 32 bits of every origin handle as a
// signed number; a zero byte ends the text when a handle was written.
bool GetProtectedContent(const AcDbObjectIdArray& ids, integrity::ContentStream& out);
// The same with lightweight polylines written by their end points.
bool GetProtectedContentEndpoints(const AcDbObjectIdArray& ids, integrity::ContentStream& out);
// The origin handles, then every entry of the modified-entity list as its handle's low 32
// bits followed by "M".
bool GetChangeContent(integrity::ContentStream& out, const integrity::ModifiedListReader& readModifiedList);

namespace integrity {

using ContentDigest = std::array<std::uint8_t, 20>;

// SHA-1 of the content text's bytes.
ContentDigest DigestContent(std::string_view contentText);

// The whole road from a drawing to a content text: clears the origin list, collects the
// entities of `layers` (noting their handles), writes them by the rule `version` selects,
// and gives "empty" when no handle was written. At signing `version` is
// kCurrentContentVersion; at verification it is the record's version text.
std::string BuildContentText(AcDbDatabase* db, const std::vector<std::u16string>& layers,
                             std::u16string_view version, const ModifiedListReader& readModifiedList);

}  // namespace integrity
