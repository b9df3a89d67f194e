// The result object of the verifiers (private to the key library).
#pragma once

#include <ctime>
#include <string>

#include "platform/softkey/ossl.h"
#include "platform/softkey/seal_verify.h"

namespace softkey {

struct VerifyFacts {
  Bytes signerCertDer;
  std::string algorithmOid;
  bool certValidAtSigning = false;
  Bytes timeStampToken;  // empty when none
  std::time_t timeStampTime = 0;
};

IResultX* NewVerifyResult(VerifyFacts facts);

}  // namespace softkey
