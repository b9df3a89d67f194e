// The contents a sealcloud service serves: seals bound to certificates, and the notice
// replies. The running program keeps them in its registry (seal_store.h); a ServiceData holds
// them in memory, read from a "service.json" (format in docs/sealcloud.md) or built by tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Json {
class Value;
}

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

// Where the replies find seals and notices. Implementations are safe to call from several
// request threads at once.
class SealSource {
 public:
  virtual ~SealSource() = default;
  // The seal bound to the certificate serial (exact match): 1 found (*seal filled), 0 none,
  // negative when the seals cannot be read.
  virtual int FindSeal(const std::string& certSN, SealEntry* seal) const = 0;
  // The notice replies' contents: 0, or negative when they cannot be read.
  virtual int ReadNotices(NoticeData* notices) const = 0;
};

// Seals and notices held in memory.
struct ServiceData {
  std::vector<SealEntry> seals;
  NoticeData notices;

  const SealEntry* FindByCert(const std::string& certSN) const;
};

// A ServiceData served as it is: read-only while served, so shared by the request threads
// without locks.
class MemorySealSource : public SealSource {
 public:
  explicit MemorySealSource(ServiceData data) : data_(std::move(data)) {}
  int FindSeal(const std::string& certSN, SealEntry* seal) const override;
  int ReadNotices(NoticeData* notices) const override;

 private:
  ServiceData data_;
};

// Loads <folder>/service.json and the picture files it names. Members are checked strictly:
// an unknown member or one of the wrong type is an error naming it. On failure answers nothing
// and puts a message naming the file and the problem into *error.
std::optional<ServiceData> LoadServiceData(const std::string& folder, std::string* error);

// The notices of a service.json-shaped object (its "upgrade", "popWeb" and "push" members;
// other members are left to the caller), checked as strictly. False and *error on a problem.
bool ReadNoticeMembers(const Json::Value& root, NoticeData* notices, std::string* error);
// The notices as that object, for storing them.
std::string NoticesJson(const NoticeData& notices);

// A plain seal picture in the run-length format: a ring with a dot, size x size pixels
// (100 to 999).
std::vector<uint8_t> DefaultSealPicture(int size);

}  // namespace sealcloud
