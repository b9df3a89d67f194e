#include "sealservice/seal_source.h"

#include <json/json.h>

#include "platform/os/codepage.h"
#include "sealservice/sign_interface.h"

namespace sealservice {
namespace {

// A member of the platform's reply as text: a text as it is, a number or a truth value as
// its decimal (or "true"/"false") spelling, anything else (absent, null, array, object) as
// no text. The platform sends some codes and the application list as numbers.
std::string JsonMemberText(const Json::Value& root, const char* member) {
  const Json::Value& value = root[member];
  if (value.isString() || value.isNumeric() || value.isBool()) return value.asString();
  return {};
}

// Replaces `text` with the member's text when the platform gives one.
void TakeMember(const Json::Value& root, const char* member, std::u16string& text) {
  std::u16string given = platform::AnsiToWide(JsonMemberText(root, member));
  if (!given.empty()) text = std::move(given);
}

}  // namespace

int SealSourceOfPlatformCode(std::string_view platformCode) {
  return platformCode.empty() || platformCode == "000000" ? kSealOnKey : kSealOnPlatform;
}

int EffectiveSealSource(int source, int keyType, bool saas) {
  return keyType == kKeySkfKfx && !saas ? kSealOnPlatform : source;
}

bool DeploymentServesSource(int source, bool saas) {
  return !((source == kSealOnPlatform && saas) || (source == kSealOnKey && !saas));
}

std::string ApplyPlatformReply(std::string_view reply, SealTexts& texts) {
  Json::Value root;
  Json::Reader reader;
  if (reply.empty() || !reader.parse(reply.data(), reply.data() + reply.size(), root) || !root.isObject()) return {};
  TakeMember(root, "SignName", texts.name);
  TakeMember(root, "SignType", texts.typeName);
  TakeMember(root, "SignCode", texts.code);
  TakeMember(root, "UnitName", texts.unit);
  TakeMember(root, "CreditCode", texts.credit);
  return JsonMemberText(root, "SignApp");
}

bool PermitsCadSigning(std::string_view signApp) { return signApp.find('4') != std::string_view::npos; }

}  // namespace sealservice
