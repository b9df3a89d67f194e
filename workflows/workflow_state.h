// The process-wide values of the seal workflows, shared by every open drawing.
//
// They live from the module's load to the end of the process and are touched only on the
// host's main thread (every command, dialog notification and host message arrives there), so
// nothing locks. A signing session fills CurrentSign, SignLayerList, SealPictureObject and
// SealRecordString, and its signing fills CurrentSealRecord; each session first clears what the
// last one left in the last three. The verify
// command fills VerifiedSeals and the verification dialog's revoke action removes from it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/vemo_image.h"
#include "sealservice/sign_interface.h"
#include "storage/records/seal_record.h"
#include "workflows/verified_seal.h"

namespace workflows {

// The service chosen at the last successful PIN step; null before the first session. The
// registry (SignManager) owns it.
extern sealservice::ISign* CurrentSign;
// The protected layers of the last confirmed signing dialog.
extern std::vector<std::u16string> SignLayerList;
// The seal picture of the signing session; created on first use.
extern std::unique_ptr<CVEMO_Image> SealPictureObject;
// The "@"-joined seal information text of the signing session.
extern std::u16string SealRecordString;
// The record being built by the sign command; emptied when a signing session opens.
extern storage::SealRecord CurrentSealRecord;
// Seal name -> what the last verification of that name found. Entries of other drawings stay
// until a seal of the same name is verified again or revoked.
extern std::map<std::u16string, VerifiedSeal> VerifiedSeals;
// The seal names of the last verify command, in slot order (what `sealcad verify` reports).
extern std::vector<std::u16string> LastVerifiedNames;
// The content extensions of the last verify command whose seal has no record (ignored).
extern std::vector<std::u16string> LastOrphanExtensions;

}  // namespace workflows
