/*
 * Warns on the host's command line only when the selection holds no entity.
 */
#include "workflows/coverage_warning.h"

#include "host/runtime/editor.h"

namespace workflows {

void WarnWhenNothingIsCovered(const AcDbObjectIdArray& entities) {
  if (entities.empty()) acutPrintf(kCoversNothingText);
}

}  // namespace workflows
