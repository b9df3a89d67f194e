// The rules that decide where the current certificate's seal lives and what the platform's
// reply changes about it. They are kept apart from the service so that each can be checked
// on its own.
#pragma once

#include <string>
#include <string_view>

namespace sealservice {

// The seal texts handed to the sign command, as the key holds them and as the platform
// may replace them.
struct SealTexts {
  std::u16string name, typeName, code, unit, credit;
};

// Where a seal read from an SM2 key lives: a platform code that is empty or "000000" means a
// seal issued on the key itself, any other code one registered on the platform.
int SealSourceOfPlatformCode(std::string_view platformCode);

// Keys of kind "skf_kfx" are always registered on the platform outside the SaaS deployment,
// whatever the key holds.
int EffectiveSealSource(int source, int keyType, bool saas);

// False where the deployment cannot serve the seal: platform seals in SaaS, key seals
// outside it.
bool DeploymentServesSource(int source, bool saas);

// Takes the platform's reply (a JSON object; anything else changes nothing): its non-empty
// "SignName", "SignType", "SignCode", "UnitName" and "CreditCode" replace the texts, and the
// answer is its "SignApp" (numbers and truth values read as their spelling; empty when
// absent).
std::string ApplyPlatformReply(std::string_view reply, SealTexts& texts);

// True when the seal's permitted applications include this one ("4").
bool PermitsCadSigning(std::string_view signApp);

}  // namespace sealservice
