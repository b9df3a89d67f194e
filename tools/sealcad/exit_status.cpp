/*
 * Combines two exit statuses: each is first mapped to a known status, then ranked, and the higher
 * rank wins.
 */
#include "tools/sealcad/exit_status.h"

namespace {

// Any value outside the enum, such as 99 or -1, becomes kExitRefused.
int normalised(int status) {
  switch (status) {
    case kExitOk: case kExitRefused: case kExitNoSeal: case kExitUnreadable: case kExitUnwritable: case kExitUntrusted:
    case kExitUsage:
      return status;
    default:
      return kExitRefused;
  }
}

// Higher means more severe; kExitOk ranks 0.
int rank(int status) {
  switch (status) {
    case kExitUsage: return 6;
    case kExitUnwritable: return 5;
    case kExitUnreadable: return 4;
    case kExitRefused: return 3;
    case kExitUntrusted: return 2;
    case kExitNoSeal: return 1;
    default: return 0;
  }
}

}  // namespace

int moreSevere(int a, int b) {
  a = normalised(a);
  b = normalised(b);
  // On equal ranks `a` is returned. For example, (kExitUntrusted, kExitRefused) has ranks 2 and 3,
  // giving kExitRefused.
  return rank(a) >= rank(b) ? a : b;
}
