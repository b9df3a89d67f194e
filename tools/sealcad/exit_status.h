// Exit statuses of sealcad and how several outcomes combine into one.
#pragma once

enum ExitStatus : int {
  kExitOk = 0,           // success (verify: at least one seal, all valid)
  kExitRefused = 1,      // a seal is invalid, or the command ended with an alert, refusal or cancel
  kExitNoSeal = 2,       // verify found no seal
  kExitUnreadable = 3,   // a drawing cannot be read (missing, malformed, unsupported)
  kExitUnwritable = 4,   // a drawing cannot be written (the file on disk is unchanged)
  kExitUntrusted = 5,    // verify: every seal is intact, but some signer is not trusted
  kExitUsage = 64,       // the command line is wrong
};

// The more severe of two statuses, in the order 64, 4, 3, 1, 5, 2, 0. An unknown status
// counts as a refusal, so it is never lost behind a success.
int moreSevere(int a, int b);
