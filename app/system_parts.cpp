#include "app/system_parts.h"

// The change-tracking entity class, the seal-and-key service and the reload handler are
// being written in integrity/, sealservice/ and storage/reload/; each call below is filled in
// as its part lands, and until then does nothing.

std::span<const AppClassEntry> ModuleClassTable() { return {}; }

bool StartSealService() { return false; }

void ReloadSealPictures(AcApDocument*) {}
