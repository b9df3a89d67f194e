#include "app/doc_data.h"

namespace {
// Constructed with the module's other static objects, before the entry point's first call,
// so the reactor is in place when the first drawing message arrives.
AcApDataManager<CDocData> g_docDataManager;
}  // namespace

AcApDataManager<CDocData>& DocDataManager() { return g_docDataManager; }
