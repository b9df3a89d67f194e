// The result object of the verifiers (private to the key library).
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/softkey/ossl.h"
#include "platform/softkey/seal_verify.h"

namespace softkey {

struct VerifyFacts {
  Bytes signerCertDer;
  std::string algorithmOid;
  bool certValidAtSigning = false;
  Bytes timeStampToken;  // empty when none
  std::time_t timeStampTime = 0;

  // The signer's trust (cert_trust.h) and the time it was judged at.
  bool signerTrusted = false;
  std::string trustReason;
  std::string trustText;            // UTF-8
  std::vector<Bytes> signerChain;   // DER, signer first
  std::time_t signedTime = 0;
  int timeSource = 0;               // 0 none, 1 signed by the signer, 2 a trusted time stamp
  std::string timeStampAuthority;   // UTF-8

  // The electronic seal bound into an SM2 signature.
  bool sealPresent = false;
  std::string sealName, sealType;   // UTF-8
  std::time_t sealValidFrom = 0, sealValidTo = 0;
};

IResultX* NewVerifyResult(VerifyFacts facts);

}  // namespace softkey
