// The seal commands the module registers with the host (app/command_table.cpp points at them).
//
// Each runs on the host's main thread as a modal command, with the current document locked
// by the host; it reports every outcome to the user itself (alerts, message boxes, the command
// line) and returns nothing.
#pragma once

// "GLOBAL_SIGNATURE": places a seal on the current drawing.
void SignCommand();
// "GLOBAL_SIGNCHECK": verifies the seals of the current drawing.
void VerifyCommand();
