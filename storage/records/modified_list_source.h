#pragma once
// The modified-entity list reader that looks into the current drawing.
//
// The change rule (integrity/protected_content.h) takes its list text through a
// ModifiedListReader so that it can be given any source; this one reads the "ExtraDict"
// record of the working drawing. Main thread only.

#include "integrity/protected_content.h"

namespace storage {

// Answers the list text when the working drawing holds one, nothing otherwise.
integrity::ModifiedListReader DrawingModifiedListReader();

}  // namespace storage
