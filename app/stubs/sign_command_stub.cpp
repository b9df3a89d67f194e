// A stand-in for the sign command, used only while workflows/ does not define SignCommand:
// this object sits in a library linked after the workflows, so the linker takes it only
// for a command nothing else provides. It tells the user rather than doing nothing.
#include "host/runtime/editor.h"
#include "workflows/commands.h"

void SignCommand() { acutPrintf(u"\nGLOBAL_SIGNATURE is not available yet.\n"); }
