#include "workflows/workflow_state.h"

namespace workflows {

sealservice::ISign* CurrentSign = nullptr;
std::vector<std::u16string> SignLayerList;
std::unique_ptr<CVEMO_Image> SealPictureObject;
std::u16string SealRecordString;
storage::SealRecord CurrentSealRecord;
std::map<std::u16string, VerifiedSeal> VerifiedSeals;
std::vector<std::u16string> LastVerifiedNames;

std::u16string FailureText(const VerifyFacts& facts) {
  switch (facts.reason) {
    case FailureReason::kNone:
      return {};
    case FailureReason::kRecordUnreadable:
      return u"record unreadable";
    case FailureReason::kContentChanged:
      return u"content changed";
    case FailureReason::kSignatureRefused:
      return facts.verifierText.empty() ? u"signature refused" : u"signature refused: " + facts.verifierText;
    case FailureReason::kSignerMismatch:
      return u"signer differs from the record's certificate";
  }
  return {};
}

}  // namespace workflows
