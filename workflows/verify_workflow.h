// The verify command: every seal of the current drawing is checked (its protected layers must
// all be there, its protected content must still give the stored digest, the stored signature
// must verify over that content and come from the certificate the record names, and that
// signer must be trusted) and the results are shown in the verification dialog, whose buttons
// show a seal's certificate and revoke a seal.
//
// Main thread only. The command only reads the drawing; it fills VerifiedSeals
// (workflows/workflow_state.h) and replaces the change tracker's origin list.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "storage/records/seal_record.h"
#include "workflows/verified_seal.h"

namespace workflows {

inline constexpr char16_t kNoSealText[] = u"您未签章!";
inline constexpr char16_t kNoCertificateText[] = u"您未签章成功，证书未关联！";

// Verifies each named seal in order and stores what it found in `seals` (replacing entries of
// the same name). Returns the number of valid seals.
int VerifyAllSeals(const std::vector<std::u16string>& names, std::map<std::u16string, VerifiedSeal>& seals);

// Verifies one seal: true when it is valid (intact and its signer trusted). `record` receives
// the stored record as read (current layout), also when the seal is not valid; `facts` the
// separate verdicts (verified_seal.h).
bool VerifyOneSeal(std::u16string_view name, storage::SealRecord& record, VerifyFacts& facts);

// Shows the certificate stored with seal `name` in the host's certificate window.
void ViewSealCertificate(std::u16string_view name);

}  // namespace workflows
