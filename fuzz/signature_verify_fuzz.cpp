// Signature verifiers: the SM2 electronic-signature verifier and the CMS signed-data verifier
// the seal service calls on the signature a drawing carries, and the RFC 3161 time-stamp token
// check under both. The signed data is a fixed text (the seed signatures are made over it),
// so inputs near the seeds reach the digest and signature checks. Every result object handed
// out is read whole and released.
//
// Differential: the CMS verifier's quick check (kept digest, certificates from the cache) must
// never accept what OpenSSL's CMS_verify refuses, by either of its routes, and the verifier's
// verdict on the signature must be CMS_verify's; the target aborts when they differ.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/softkey/cms_checks.h"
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
  result->IsSignerTrusted();
  result->GetTrustReason();
  result->GetTrustText();
  result->GetSignerChain();
  result->GetSignedTime();
  result->GetTimeSource();
  result->GetTimeStampAuthority();
  result->HasSeal();
  result->GetSealName();
  result->GetSealType();
  result->GetSealValidFrom();
  result->GetSealValidTo();
  result->Release(1);
}

[[noreturn]] void Disagree(const char* what) {
  std::fprintf(stderr, "signature_verify: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::uint32_t n = static_cast<std::uint32_t>(size);
  const std::uint32_t textLength = sizeof kSignedText - 1;
  IResultX* result = nullptr;
  GetSMSignVerifyResult(kSignedText, textLength, data, n, &result);
  ReadResult(result);
  int code = -1;
  for (const int flag : {0, 1}) {
    result = nullptr;
    code = ICryptoX_VerifySignedData(kSignedText, textLength, data, n, flag, &result);
    ReadResult(result);
  }

  const bool openssl = softkey::OpensslCmsCheck(data, size, kSignedText, textLength);
  if (softkey::QuickCmsCheck(data, size, kSignedText, textLength, softkey::QuickRoute::kWithoutCertificates) &&
      !openssl) {
    Disagree("the quick check without certificates accepts what CMS_verify refuses");
  }
  if (softkey::QuickCmsCheck(data, size, kSignedText, textLength, softkey::QuickRoute::kWhole) && !openssl) {
    Disagree("the quick check of the whole signature accepts what CMS_verify refuses");
  }
  // Codes 0, 3 and 4 say the signature itself verified; 2 that it did not; 1 (malformed) also
  // covers what the verifier does not take at all (several signers), which CMS_verify may accept.
  const bool verifierAccepts = code == 0 || code == 3 || code == 4;
  if (verifierAccepts && !openssl) Disagree("the verifier accepts what CMS_verify refuses");
  if (code == 2 && openssl) Disagree("the verifier refuses what CMS_verify accepts");

  std::time_t genTime = 0;
  softkey::CheckTimestampToken(softkey::Bytes(data, data + size),
                               softkey::Bytes(kSignedText, kSignedText + textLength), genTime);
  return 0;
}
