#include "app/host_main_window.h"

// Definition of the shared handle; it starts null until initialisation assigns it.
HostWindowHandle HostMainWindow = nullptr;
