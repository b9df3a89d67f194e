/*
 * Wraps the facts gathered by a verifier in an IResultX object whose getters only read them,
 * converting as they go: byte strings become Base64, every text becomes UTF-16 and flags become 1
 * or 0. NewVerifyResult makes the object on the heap, and it ends only through Release, which
 * deletes it; the private destructor keeps it from being destroyed any other way.
 */
#include "platform/softkey/verify_result.h"

#include "platform/os/codepage.h"
#include "platform/softkey/text.h"

namespace softkey {

namespace {

class VerifyResult final : public IResultX {
 public:
  explicit VerifyResult(VerifyFacts facts) : facts_(std::move(facts)) {}

  // The argument is not used; after this call the pointer must not be touched.
  void Release(int) override { delete this; }
  int GetDetail() override { return facts_.certValidAtSigning ? 1 : 0; }
  std::string GetAlgorithmOid() override { return facts_.algorithmOid; }
  // Nothing to prepare, since the facts are complete when the object is made, so this always
  // reports 0.
  int Prepare(int) override { return 0; }
  std::u16string GetSignerCertificate() override {
    return platform::Utf8ToUtf16Lossy(Base64Encode(facts_.signerCertDer));
  }
  bool HasTimeStamp() override { return !facts_.timeStampToken.empty(); }
  // 0 when there is no time stamp token, whatever timeStampTime holds.
  int64_t GetTimeStampTime() override { return facts_.timeStampToken.empty() ? 0 : facts_.timeStampTime; }
  std::u16string GetTimeStampText() override {
    return platform::Utf8ToUtf16Lossy(Base64Encode(facts_.timeStampToken));
  }
  int IsSignerTrusted() override { return facts_.signerTrusted ? 1 : 0; }
  std::string GetTrustReason() override { return facts_.trustReason; }
  std::u16string GetTrustText() override { return platform::Utf8ToUtf16Lossy(facts_.trustText); }
  // Each certificate of the chain, signer first, as Base64 of its DER in UTF-16.
  std::vector<std::u16string> GetSignerChain() override {
    std::vector<std::u16string> chain;
    for (const Bytes& der : facts_.signerChain) chain.push_back(platform::Utf8ToUtf16Lossy(Base64Encode(der)));
    return chain;
  }
  int64_t GetSignedTime() override { return facts_.signedTime; }
  int GetTimeSource() override { return facts_.timeSource; }
  std::u16string GetTimeStampAuthority() override { return platform::Utf8ToUtf16Lossy(facts_.timeStampAuthority); }
  int HasSeal() override { return facts_.sealPresent ? 1 : 0; }
  std::u16string GetSealName() override { return platform::Utf8ToUtf16Lossy(facts_.sealName); }
  std::u16string GetSealType() override { return platform::Utf8ToUtf16Lossy(facts_.sealType); }
  int64_t GetSealValidFrom() override { return facts_.sealValidFrom; }
  int64_t GetSealValidTo() override { return facts_.sealValidTo; }

 private:
  ~VerifyResult() override = default;
  VerifyFacts facts_;
};

}  // namespace

// The caller owns the result and gives it back through Release.
IResultX* NewVerifyResult(VerifyFacts facts) { return new VerifyResult(std::move(facts)); }

}  // namespace softkey
