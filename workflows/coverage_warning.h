// The warning the sign command gives before it signs a selection of layers that holds no
// entity: such a seal protects nothing, and its record would verify in any drawing with the
// same (empty or missing) layers.
#pragma once

#include "host/db/ids.h"

namespace workflows {

inline constexpr char16_t kCoversNothingText[] =
    u"\n警告：所选的受保护图层上没有任何图元，此签章不保护图纸的任何内容。\n";

// Prints kCoversNothingText on the host's command line when `entities` is empty.
void WarnWhenNothingIsCovered(const AcDbObjectIdArray& entities);

}  // namespace workflows
