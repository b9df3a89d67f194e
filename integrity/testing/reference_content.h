#pragma once
// The content text of one entity written the plain way, every value through its own typed
// query of the host: the reference for the writers of integrity/entity_content.h, which read
// each entity in one pass. Tests only.

#include "host/db/entity.h"
#include "integrity/content_stream.h"
#include "integrity/entity_content.h"

namespace integrity::testing {

// What GetEntityContent(entity, out, rule) must append.
void ReferenceEntityContent(const AcDbEntity& entity, ContentStream& out, ContentRule rule);

}  // namespace integrity::testing
