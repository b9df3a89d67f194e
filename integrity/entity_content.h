#pragma once
// GetEntityContent: how one protected entity is written into the content text.
//
// The writer is chosen by the entity's run-time class name, matched exactly: a class derived
// from a listed one under a name of its own (the concrete dimension kinds, attribute
// definitions, ...) writes nothing, and so does every class not in the table. The table and
// the order of values are fixed forever, because stored digests cover them;
// docs/content-text.md lists them.

#include "host/db/entity.h"
#include "integrity/content_stream.h"

namespace integrity {

// The two entity rules. They differ only for the lightweight polyline: kVertices writes every
// vertex with its bulge, the colour and the constant width (the rule of current seals);
// kEndpoints writes the start and end point and the colour (seals of version "v1.3").
enum class ContentRule { kVertices, kEndpoints };

// Written in place of the constant width of a lightweight polyline that stores none
// (its widths vary per segment or were never set). Fixed: signing and verification agree.
inline constexpr double kNoConstantWidth = 0.0;

// Appends the values of `entity` (open for read) to `out`.
void GetEntityContent(const AcDbEntity& entity, ContentStream& out, ContentRule rule);

}  // namespace integrity
