#include "tools/sealcad/exit_status.h"

namespace {

int normalised(int status) {
  switch (status) {
    case kExitOk: case kExitRefused: case kExitNoSeal: case kExitUnreadable: case kExitUnwritable: case kExitUsage:
      return status;
    default:
      return kExitRefused;
  }
}

int rank(int status) {
  switch (status) {
    case kExitUsage: return 5;
    case kExitUnwritable: return 4;
    case kExitUnreadable: return 3;
    case kExitRefused: return 2;
    case kExitNoSeal: return 1;
    default: return 0;
  }
}

}  // namespace

int moreSevere(int a, int b) {
  a = normalised(a);
  b = normalised(b);
  return rank(a) >= rank(b) ? a : b;
}
