// The host main frame window, remembered at initialisation: the owner of every dialog and
// message box the module shows. Process-wide; written once on the host's main thread during
// the initialise message and read there afterwards. Null until then, or when the host has no
// main frame.
#pragma once

#include "host/runtime/editor.h"

extern HostWindowHandle HostMainWindow;
