// CSignVEMO: the seal-and-key service in front of the key library, the seal verifiers and the
// cloud client.
//
// The service owns the key operator and the cloud client between Open and Close (both are
// null before Open and after Close), and its environment for its whole life. The seal fields
// describe the certificate and seal of the current key session: SelectCert or FindCert choose
// the certificate, VerifyPin logs in, LoadSealInfo and LoadSealPicture fill the seal facts,
// GetSealRecord and BuildSignLog read them back. Nothing is remembered between sessions except
// the current index. Host main thread only; no locks.
//
// The operations live in several files by concern: key_session.cpp (session, PIN, key type,
// forwarding), seal_info.cpp, seal_picture_load.cpp, sign_verify.cpp, find_cert.cpp and
// sign_log.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cloud/stamp_client.h"
#include "platform/softkey/key_operator.h"
#include "sealservice/service_environment.h"
#include "sealservice/sign_interface.h"

namespace sealservice {

struct SealTexts;

class CSignVEMO final : public ISign {
 public:
  // Without an environment the system's own is used.
  explicit CSignVEMO(std::unique_ptr<ServiceEnvironment> environment = nullptr);
  ~CSignVEMO() override;
  CSignVEMO(const CSignVEMO&) = delete;
  CSignVEMO& operator=(const CSignVEMO&) = delete;

  int GetEntryKind() override { return 1; }
  bool Open() override;
  void Close() override;
  void SetProperty(void* handle, std::u16string name) override;
  int GetCertCount() override;
  int GetCertDisplayName(int index, std::u16string& name) override;
  int SelectCert(int index) override;
  bool GetEntryFlag() override { return true; }
  int VerifyPin(std::u16string pin) override;
  int LoadSealInfo() override;
  int LoadSealPicture(CVEMO_Image& image) override;
  int GetSealRecord(std::u16string& out, bool handwritten) override;
  int GetRenewInfo(std::u16string& out) override;
  void Unused13(std::u16string& out) override { out.clear(); }
  std::vector<std::u16string> GetItemNames() override;
  int SignData(int reserved, const char* data, uint32_t length, unsigned char* out1, uint32_t* out2,
               int reserved2) override;
  int VerifyData(VerifyRecord& record, int ignored, const char* data, uint32_t dataLength,
                 const unsigned char* signature, uint32_t signatureLength, int flag) override;
  int Unused17() override { return 0; }
  int Unused18() override { return 0; }
  int FindCert(std::u16string certificate, int& index) override;
  bool Unused20(int) override { return true; }
  int ApplyProxy() override;
  int GetSealSource() override { return sealSource_; }
  int GetReservedNumber() override { return reservedNumber_; }
  std::u16string GetReservedText() override { return reservedText_; }
  std::u16string GetKeyId() override { return keyId_; }
  std::u16string GetSealCode() override { return sealCode_; }
  std::u16string GetCertSerial() override { return certSerial_; }
  std::u16string GetCertAlgorithmOid() override { return certAlgorithmOid_; }
  int GetCurrentIndex() override { return currentIndex_; }
  int CheckUpgrade(std::u16string version, cloud::UpgradeInfo* out) override;
  int GetPushMessage(cloud::PushMessage* out) override;
  int GetPopWeb(cloud::PopWebInfo* out) override;
  int GetKeyType() override;
  int BuildSignLog(const SignLogRecord& record, std::u16string& out) override;
  int SendSignLog(const std::u16string& json) override;
  std::u16string GetCertificate() override;
  int IsGassKey() override;

  // Read access for the owner of the service and for tests.
  void* ownerWindow() const { return ownerWindow_; }
  IKeyOperator* keyOperator() const { return keyOperator_.get(); }
  cloud::CStampClient* cloudClient() const { return cloudClient_.get(); }
  int sealTypeCode() const { return sealTypeCode_; }
  const std::u16string& sealName() const { return sealName_; }
  const std::u16string& sealTypeName() const { return sealTypeName_; }
  const std::u16string& unitName() const { return unitName_; }
  const std::u16string& creditCode() const { return creditCode_; }
  const std::u16string& certHolder() const { return certHolder_; }
  const std::u16string& certValidFrom() const { return certValidFrom_; }
  const std::u16string& certValidTo() const { return certValidTo_; }
  const std::u16string& pictureType() const { return pictureType_; }
  int pictureState() const { return pictureState_; }
  int keyType() const { return keyType_; }

 private:
  struct OperatorRelease {
    void operator()(IKeyOperator* op) const { ReleaseKeyOpertor(op); }
  };
  struct ClientDestroy {
    void operator()(cloud::CStampClient* client) const { cloud::DestroyStampClient(client); }
  };

  // A message box owned by ownerWindow_; answers HOST_IDOK or HOST_IDCANCEL.
  int ShowMessage(const std::u16string& text, const std::u16string& caption, unsigned type = 0);
  // The cloud client's last error text (empty without a client or an error).
  std::u16string LastCloudError() const;
  bool ClientTypeIsSaas();
  // The key information JSON's "keytype" of the current certificate; empty when unreadable.
  std::string ReadKeyTypeText();
  // The seal DER of the current slot (SM2 keys): 0, or the key library's code (kNoSealData when the slot
  // has no seal, kSlotCorrupt when it is damaged).
  int ReadSealData(std::vector<unsigned char>& data);
  // Tells the user that the current key slot is damaged; answers kSignFailed.
  int ReportDamagedSlot();
  // The current certificate's facts into the session (key identity, serial, holder, validity
  // texts, algorithm); false when the certificate cannot be parsed.
  bool ReadCertificateFacts(int64_t& validFrom, int64_t& validTo);
  // Where the seal lives and its texts as the key holds them (kSealFromCloudByCert and no
  // texts without one). kSignOk, or kSignFailed after telling the user the slot is damaged.
  int ReadSealOnKey(int& source, SealTexts& texts);
  void UsePlatformAddresses();
  // Asks the platform about the session's seal and takes its texts; `signApp` receives the
  // seal's permitted applications. 0, or the cloud client's status.
  int MergePlatformView(std::string& signApp);
  int LoadSm2Picture(CVEMO_Image& image);
  int LoadKeyOrCloudPicture(CVEMO_Image& image);
  int LoadCloudPicture(CVEMO_Image& image);
  // Gives the key library the module profile's trust anchors ([TRUST] AnchorPath, relative to
  // the module's folder), read afresh like every setting.
  void HandTrustAnchorsToKeyLibrary();

  std::unique_ptr<ServiceEnvironment> environment_;

  // The fields of the service, in the order its slot table documents them.
  std::unique_ptr<IKeyOperator, OperatorRelease> keyOperator_;
  std::unique_ptr<cloud::CStampClient, ClientDestroy> cloudClient_;
  void* ownerWindow_ = nullptr;
  int32_t sealSource_ = 0;
  int32_t keyType_ = 0;
  int32_t reservedNumber_ = 0;
  std::u16string reservedText_;
  std::u16string keyId_;
  std::u16string certSerial_;
  std::u16string certHolder_;
  std::u16string certAlgorithmOid_;
  int32_t currentIndex_ = -1;
  std::u16string spareText_;  // never written
  std::u16string sealName_;
  std::u16string sealTypeName_;
  int32_t sealTypeCode_ = 0;
  std::u16string sealCode_;
  std::u16string unitName_;
  std::u16string creditCode_;
  std::u16string certValidFrom_;
  std::u16string certValidTo_;
  std::u16string pictureType_;
  int32_t pictureState_ = 0;
};

}  // namespace sealservice
