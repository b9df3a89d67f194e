// ISign: the seal-and-key service as the commands and dialogs see it, with the records that
// pass through it (VerifyRecord, SignLogRecord) and its result codes.
//
// The one implementation is CSignVEMO (sealservice/sign_vemo.h); SignManager
// (sealservice/sign_manager.h) owns it for the life of the module. Every operation runs on the
// host's main thread. An operation that returns -1 has already shown its message box, owned by
// the window given as "Main_HWND"; callers must not show a second one.
//
// The operations are declared in the order of the service's slot table, unnamed slots
// included, so that a caller holding an older slot map still finds each operation where it
// expects it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cloud/stamp_client.h"

class CVEMO_Image;

namespace sealservice {

// Result codes of the service.
inline constexpr int kSignOk = 0;
inline constexpr int kSignFailed = -1;  // the service has shown a message already
inline constexpr int kCertUnparsable = 2012;
inline constexpr int kCertSerialEmpty = 2013;
inline constexpr int kNoCertOnKey = 2014;
inline constexpr int kCertNotOnKey = 65535;
inline constexpr int kTimestampServerFailed = 8888;

// The signature algorithm of SM2/SM3 certificates.
inline constexpr char16_t kSm2Oid[] = u"1.2.156.10197.1.501";

// KeyType values.
inline constexpr int kKeyStandard = 1;
inline constexpr int kKeyGass = 2;
inline constexpr int kKeySkfKfx = 3;

// SealSource values.
inline constexpr int kSealFromCloudByCert = 1;  // no seal on the key; the picture comes from the cloud
inline constexpr int kSealOnKey = 2;
inline constexpr int kSealOnPlatform = 3;

// What VerifyData reads and fills for one stored signature. The verify command owns it.
struct VerifyRecord {
  int32_t valid = 0;                  // out: 1 valid, 0 not
  int32_t detail = 0;                 // out: first detail value of the verifier
  std::u16string signerCertificate;   // out: Base64 DER
  std::u16string timeStampText;       // out: empty without a time stamp
  std::u16string timeText;            // out: "签章时间：...\r\n" or "未使用时间戳！\r\n"
  std::u16string errorText;           // out: why the signature is not valid
  std::u16string algorithmOid;        // in: algorithm of the certificate stored with the seal
  int32_t keyType = kKeyStandard;     // in: KeyType stored with the seal (2 = server verification)

  // What the signature proves about its signer and its time. Filled whenever the signature
  // could be parsed, also when VerifyData refuses it (an expired signer, say), so that a
  // report can still name the signer, marked as not proven.
  int32_t signerTrusted = 0;          // out: 1 when the signer's certificate chains to a trust
                                      //      anchor and was fit for signing at signedTime
  std::string trustReason;            // out: empty when trusted, else a stable code: "no-anchors",
                                      //      "unknown-issuer", "self-signed", "expired",
                                      //      "not-yet-valid", "wrong-key-usage", "chain-invalid",
                                      //      "seal-invalid", "no-signing-time", "not-checked"
  std::u16string trustText;           // out: a readable detail of trustReason (may be empty)
  std::vector<std::u16string> signerChain;  // out: Base64 DER, signer first, then the issuers
                                            //      that were found up to the anchor
  int64_t signedTime = 0;             // out: seconds since 1970 (UTC) used for the checks; 0 none
  int32_t timeSource = 0;             // out: 0 no signed time (the record's text is only a
                                      //      claim), 1 signed by the signer (CMS signingTime,
                                      //      the SM2 signature's own time), 2 a verified time stamp
  std::u16string timeStampAuthority;  // out: the time-stamp authority's name when timeSource == 2

  // GB/T 38540 seals only: the seal bound into the signature, for comparing with the record's
  // texts. sealPresent is 0 for CMS signatures.
  int32_t sealPresent = 0;
  std::u16string sealName, sealType;  // out: as the seal states them
  int64_t sealValidFrom = 0, sealValidTo = 0;  // out: seconds since 1970 (UTC); 0 when absent
};

// The signing-log record the sign and revoke commands fill; BuildSignLog turns it into the
// JSON body. The texts are the record's own copies.
struct SignLogRecord {
  std::u16string guid;       // signing time as 14 digits
  int32_t sealSource = 0;    // not sent
  std::u16string oid;        // the key identifier
  std::u16string esealCode;
  std::u16string keySn;
  int32_t operateType = 0;   // 1 signing, 2 revocation
  int32_t signType = 0;
  int32_t signMode = 0;      // sent plus one
  std::u16string signetDocument;
  std::u16string signetDocumentSize;
  std::u16string abstractAfter;
  std::u16string abstractBefore;
  std::u16string signTime;   // "YYYY-MM-DD HH:MM:SS"
  int32_t clientAppType = 0;
  std::u16string clientAppVersion;
  std::u16string clientDocEnv;
  int32_t flag = 0;          // not sent
  std::u16string resultText; // not sent
};

class ISign {
 public:
  virtual ~ISign() = default;

  virtual int GetEntryKind() = 0;                                             // 0: always 1
  virtual bool Open() = 0;                                                    // 1
  virtual void Close() = 0;                                                   // 2
  virtual void SetProperty(void* handle, std::u16string name) = 0;            // 3: "Main_HWND" only
  virtual int GetCertCount() = 0;                                             // 4
  virtual int GetCertDisplayName(int index, std::u16string& name) = 0;        // 5: 0 or -1
  virtual int SelectCert(int index) = 0;                                      // 6: 0 or -1
  virtual bool GetEntryFlag() = 0;                                            // 7: always true
  virtual int VerifyPin(std::u16string pin) = 0;                              // 8: 0 or -1
  virtual int LoadSealInfo() = 0;                                             // 9: 0, -1 or 2012
  virtual int LoadSealPicture(CVEMO_Image& image) = 0;                        // 10
  virtual int GetSealRecord(std::u16string& out, bool handwritten) = 0;       // 11: always 0
  virtual int GetRenewInfo(std::u16string& out) = 0;                          // 12: always 0
  virtual void Unused13(std::u16string& out) = 0;                             // 13: empties out
  virtual std::vector<std::u16string> GetItemNames() = 0;                     // 14
  // 15: data is the narrow text to sign; out1 the caller's signature buffer, *out2 its
  // capacity on entry and the signature's length on return.
  virtual int SignData(int reserved, const char* data, uint32_t length, unsigned char* out1, uint32_t* out2,
                       int reserved2) = 0;
  // 16: 0 when the signature over data is valid; the verdict and reason are in record.
  virtual int VerifyData(VerifyRecord& record, int ignored, const char* data, uint32_t dataLength,
                         const unsigned char* signature, uint32_t signatureLength, int flag) = 0;
  virtual int Unused17() = 0;                                                 // 17: 0
  virtual int Unused18() = 0;                                                 // 18: 0
  virtual int FindCert(std::u16string certificate, int& index) = 0;           // 19
  virtual bool Unused20(int value) = 0;                                       // 20: true
  virtual int ApplyProxy() = 0;                                               // 21
  virtual int GetSealSource() = 0;                                            // 22
  virtual int GetReservedNumber() = 0;                                        // 23: 0
  virtual std::u16string GetReservedText() = 0;                               // 24: empty
  virtual std::u16string GetKeyId() = 0;                                      // 25
  virtual std::u16string GetSealCode() = 0;                                   // 26
  virtual std::u16string GetCertSerial() = 0;                                 // 27
  virtual std::u16string GetCertAlgorithmOid() = 0;                           // 28
  virtual int GetCurrentIndex() = 0;                                          // 29
  virtual int CheckUpgrade(std::u16string version, cloud::UpgradeInfo* out) = 0;  // 30
  virtual int GetPushMessage(cloud::PushMessage* out) = 0;                    // 31
  virtual int GetPopWeb(cloud::PopWebInfo* out) = 0;                          // 32
  virtual int GetKeyType() = 0;                                               // 33: 1, 2 or 3
  virtual int BuildSignLog(const SignLogRecord& record, std::u16string& out) = 0;  // 34: 0
  virtual int SendSignLog(const std::u16string& json) = 0;                    // 35
  virtual std::u16string GetCertificate() = 0;                                // 36
  virtual int IsGassKey() = 0;                                                // 37: 1 or 2
};

}  // namespace sealservice
