#include "platform/softkey/verify_result.h"

#include "platform/os/codepage.h"
#include "platform/softkey/text.h"

namespace softkey {

namespace {

class VerifyResult final : public IResultX {
 public:
  explicit VerifyResult(VerifyFacts facts) : facts_(std::move(facts)) {}

  void Release(int) override { delete this; }
  int GetDetail() override { return facts_.certValidAtSigning ? 1 : 0; }
  std::string GetAlgorithmOid() override { return facts_.algorithmOid; }
  int Prepare(int) override { return 0; }
  std::u16string GetSignerCertificate() override {
    return platform::Utf8ToUtf16Lossy(Base64Encode(facts_.signerCertDer));
  }
  bool HasTimeStamp() override { return !facts_.timeStampToken.empty(); }
  int64_t GetTimeStampTime() override { return facts_.timeStampToken.empty() ? 0 : facts_.timeStampTime; }
  std::u16string GetTimeStampText() override {
    return platform::Utf8ToUtf16Lossy(Base64Encode(facts_.timeStampToken));
  }

 private:
  ~VerifyResult() override = default;
  VerifyFacts facts_;
};

}  // namespace

IResultX* NewVerifyResult(VerifyFacts facts) { return new VerifyResult(std::move(facts)); }

}  // namespace softkey
