// CStampClient: the client of the cloud seal service, behind a flat calling surface of
// functions on an opaque client handle.
//
// The seal-and-key service owns one client (CreateStampClient ... DestroyStampClient) and
// calls it from the host's command thread; nothing here locks. Every operation blocks for at
// most the transport time-out and answers a 32-bit result code (below). The reason of the
// last failure, or the service's last message, stays readable through GetLastErrorText until
// the next operation replaces it; the text is owned by the client.
//
// Records handed to the seal callback live only during the callback. Texts and records that
// an operation allocates for the caller (the expiry warning, the push-message parts) belong
// to the caller and are released with FreeClientText / FreePushMessage.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cloud/client_environment.h"

namespace cloud {

class CStampClient;

// Result codes shared by all operations.
inline constexpr int32_t kStampOk = 0;
inline constexpr int32_t kStampBadArgument = static_cast<int32_t>(0x80010001u);
inline constexpr int32_t kStampNoConnection = static_cast<int32_t>(0x80010003u);
inline constexpr int32_t kStampBadProxy = static_cast<int32_t>(0x80010006u);
inline constexpr int32_t kStampMissingElement = static_cast<int32_t>(0x8003FFFFu);
// A refusal by the service carries its "Ret" value r as kStampRefused | r.
inline constexpr int32_t kStampRefused = static_cast<int32_t>(0x80030000u);
inline constexpr int32_t kStampJsonFailed = -1;

// One seal as the service holds it; handed to the seal callback and freed after it.
struct SealQueryRecord {
  std::u16string SignName;
  std::u16string SignCompany;
  std::u16string SignCode;
  int32_t SignType = 0;
  std::u16string ValidityBefore;
  std::u16string ValidityAfter;
  int32_t SignStatus = 0;
  std::u16string OrgCode;
  std::u16string ImageDigest;  // MD5 of the picture text, 32 lower-case hex digits
  std::u16string CreateTime;
  std::u16string SecretKey;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t PackType = 0;
  int32_t BindType = 0;
};

// Called once per successful seal query with the record and the picture text (Base64 in the
// ANSI code page, NUL-terminated). Both live only during the call. The result is ignored.
using SealCallback = int32_t (*)(void* context, CStampClient* client, const SealQueryRecord* record,
                                 const char* picture);

struct UpgradeInfo {
  char16_t description[512];
  char16_t version[512];
  char16_t fileUrl[512];
  int32_t upgrade;
};

struct PopWebInfo {
  uint8_t enable;
  int32_t width;
  int32_t height;
  int32_t id;
  char16_t showUrl[260];
  char16_t jumpUrl[1024];
};

struct PushTextContent {
  char16_t text[1024];
  char16_t buttonName[260];
  char16_t actionPara[260];
  int32_t actionType;  // 0 = "JumpWebPage", otherwise -1
};

struct PushWebContent {
  char16_t url[260];
  char16_t buttonName[260];
  char16_t actionPara[260];
  int32_t actionType;
};

struct PushMessage {
  int32_t triggerKind;  // 0 time trigger, 1 event trigger, 255 unknown
  int32_t contentKind;  // 0 text content (PushTextContent), 1 web content (PushWebContent), 255 unknown
  int32_t* trigger;     // allocated by the client: the time, or 0 "OnClickSign" / 1 "AfterSign"; -1 absent
  void* content;        // allocated by the client, see contentKind
  char16_t date[64];
};

// Client lifetime. The environment gives the network probe, the clock and the settings; the
// default one reads the platform's probe, the system clock and the module profile.
CStampClient* CreateStampClient();
CStampClient* CreateStampClient(std::unique_ptr<ClientEnvironment> environment);
void DestroyStampClient(CStampClient* client);

int32_t SetServerUrls(CStampClient* client, const char16_t* baseUrl, const char16_t* logUrl);
const char16_t* GetLastErrorText(const CStampClient* client);
int32_t SetProxy(CStampClient* client, const char16_t* address, const char16_t* port, const char16_t* user,
                 const char16_t* password);
int32_t EnableProxy(CStampClient* client, int32_t flag);

// Signed XML requests.
int32_t QuerySeal(CStampClient* client, int32_t idType, const char16_t* id, const char16_t* oid,
                  const char16_t* certSn, int32_t clientType, SealCallback callback, void* context);
int32_t QuerySealWithEncCert(CStampClient* client, int32_t idType, const char16_t* id, const char16_t* oid,
                             const char16_t* certSn, const char16_t* encCert, int32_t clientType,
                             SealCallback callback, void* context);
int32_t QueryExpiryWarning(CStampClient* client, int32_t idType, const char16_t* id, const char16_t* oid,
                           const char16_t* certSn, char16_t** warning);
void FreeClientText(char16_t** slot);

// Notices.
int32_t QueryUpgrade(CStampClient* client, const char16_t* version, UpgradeInfo* info);
int32_t QueryPushMessage(CStampClient* client, PushMessage* message);
void FreePushMessage(PushMessage* message);  // frees trigger and content, clears both
int32_t QueryPopWeb(CStampClient* client, PopWebInfo* info);

// JSON requests. On entry *length is the buffer's capacity; on return the size of the
// "data" text, also when it did not fit.
int32_t QuerySealMerge(CStampClient* client, int32_t keyType, const char16_t* sealName, const char16_t* sealCode,
                       const char16_t* keyId, const char16_t* certSn, char* buffer, uint32_t* length);
int32_t UploadSignLog(CStampClient* client, const char16_t* json);

}  // namespace cloud
