// The parts of the system the application object starts and stops, each behind one call so
// the frame does not depend on how they are built: the module's custom object classes, the
// seal-and-key service, and the handler that rebuilds seal pictures after a drawing loads.
// All are called on the host's main thread from the entry point's messages.
#pragma once

#include <span>

#include "app/app_frame.h"

class AcApDocument;

// The module's custom object classes (the change-tracking entity), for the frame's class
// table. Static; lives as long as the module's image.
std::span<const AppClassEntry> ModuleClassTable();

// Has the service registry create the one seal-and-key service and open it. The result of
// opening is not acted on: every command checks the service before it uses it. True when the
// service exists afterwards.
bool StartSealService();

// Rebuilds the missing seal pictures of a drawing that has just been loaded. The document
// need not be the current one: the host also announces every drawing already open when the
// module loads.
void ReloadSealPicturesOf(AcApDocument* doc);
