// Signature verifiers: the SM2 electronic-signature verifier and the CMS signed-data verifier
// the seal service calls on the signature a drawing carries, and the RFC 3161 time-stamp token
// check under both. The signed data is a fixed text (the seed signatures are made over it),
// so inputs near the seeds reach the digest and signature checks. Every result object handed
// out is read whole and released.
#include <cstdint>
#include <ctime>
#include <string>

#include "platform/softkey/seal_verify.h"
#include "platform/softkey/timestamp.h"

namespace {

// The text the seed signatures sign (fuzz/make_seeds.cpp signs the same).
constexpr char kSignedText[] = "sealcad fuzz content text";

void ReadResult(IResultX* result) {
  if (result == nullptr) return;
  result->GetDetail();
  result->GetAlgorithmOid();
  result->Prepare(0);
  result->GetSignerCertificate();
  result->HasTimeStamp();
  result->GetTimeStampTime();
  result->GetTimeStampText();
  result->Release(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::uint32_t n = static_cast<std::uint32_t>(size);
  const std::uint32_t textLength = sizeof kSignedText - 1;
  IResultX* result = nullptr;
  if (GetSMSignVerifyResult(kSignedText, textLength, data, n, &result) == 0) ReadResult(result);
  result = nullptr;
  for (const int flag : {0, 1}) {
    if (ICryptoX_VerifySignedData(kSignedText, textLength, data, n, flag, &result) == 0) ReadResult(result);
    result = nullptr;
  }
  std::time_t genTime = 0;
  softkey::CheckTimestampToken(softkey::Bytes(data, data + size),
                               softkey::Bytes(kSignedText, kSignedText + textLength), genTime);
  return 0;
}
