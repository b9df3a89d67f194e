/*
 * Defines the process-wide workflow values declared in the header; each starts empty or null until
 * a signing session or the verify command fills it.
 */
#include "workflows/workflow_state.h"

namespace workflows {

sealservice::ISign* CurrentSign = nullptr;
std::vector<std::u16string> SignLayerList;
std::unique_ptr<CVEMO_Image> SealPictureObject;
std::u16string SealRecordString;
storage::SealRecord CurrentSealRecord;
std::map<std::u16string, VerifiedSeal> VerifiedSeals;
std::vector<std::u16string> LastVerifiedNames;
std::vector<std::u16string> LastOrphanExtensions;

}  // namespace workflows
