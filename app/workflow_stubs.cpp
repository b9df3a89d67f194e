// Stand-ins for the seal commands until workflows/ provides them; that code replaces this
// file. They tell the user instead of doing nothing silently.
#include "host/runtime/editor.h"
#include "workflows/commands.h"

void SignCommand() { acutPrintf(u"\nGLOBAL_SIGNATURE is not available yet.\n"); }

void VerifyCommand() { acutPrintf(u"\nGLOBAL_SIGNCHECK is not available yet.\n"); }
