// A stand-in for the verify command, used only while workflows/ does not define
// VerifyCommand (see sign_command_stub.cpp).
#include "host/runtime/editor.h"
#include "workflows/commands.h"

void VerifyCommand() { acutPrintf(u"\nGLOBAL_SIGNCHECK is not available yet.\n"); }
