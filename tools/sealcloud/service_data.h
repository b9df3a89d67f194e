// The contents a sealcloud service serves: seals bound to certificates, and the notice
// replies. Loaded once at start from the data folder's "service.json" (format in
// docs/sealcloud.md); read-only afterwards, so the request threads share it without locks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sealcloud {

struct SealEntry {
  std::string certSN;   // the certificate serial the seal is bound to (exact match)
  std::string encCert;  // when set, seal queries must carry this encryption certificate
  std::string signName, signCompany, signCode, signTypeName, orgCode, creditCode, signApp;
  std::string validityBefore, validityAfter, createTime, secretKey;
  int32_t signType = 1, signStatus = 1, width = 40, height = 40, packType = 1, bindType = 1;
  std::vector<uint8_t> picture;  // run-length seal picture (clear text)
  int32_t expiryRet = 1;         // 1 none, 2 or 3 a warning, anything else a refusal
  std::string expiryMsg;
};

struct NoticeData {
  std::string upgradeVersion, upgradeFileUrl, upgradeDescription;
  int32_t popRet = 1, popEnable = 0, popId = 0, popWidth = 0, popHeight = 0;
  std::string popShowUrl, popJumpUrl;
  std::string pushTriggerType, pushTriggerValue;  // TimeTrigger + time, or EventTrigger + event
  std::string pushContentType, pushContentValue;  // TextContent + text, or WebContent + url
  std::string pushButtonName, pushActionType, pushActionPara, pushDate;
};

struct ServiceData {
  std::vector<SealEntry> seals;
  NoticeData notices;

  const SealEntry* FindByCert(const std::string& certSN) const;
};

// Loads <folder>/service.json and the picture files it names. On failure answers nothing
// and puts a message naming the file and the problem into *error.
std::optional<ServiceData> LoadServiceData(const std::string& folder, std::string* error);

// A plain seal picture in the run-length format: a ring with a dot, size x size pixels
// (100 to 999).
std::vector<uint8_t> DefaultSealPicture(int size);

}  // namespace sealcloud
