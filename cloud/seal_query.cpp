// The three signed seal requests: the seal of a certificate (with or without its encryption
// certificate) and the expiry warning.
#include <cstring>
#include <vector>

#include "cloud/signed_request.h"
#include "cloud/stamp_client_impl.h"
#include "platform/os/codepage.h"
#include "support/helpers.h"

namespace cloud {
namespace {

// Request templates whose empty elements BuildSignedRequest fills in order; Timestamp is last in
// each because PostSignedRequest appends it after the caller's fields.
constexpr char16_t kSealTemplate[] =
    u"<Sign><IdType></IdType><Oid></Oid><CertSN></CertSN><Id></Id><ClientType></ClientType>"
    u"<Timestamp></Timestamp></Sign>";
constexpr char16_t kSealEncCertTemplate[] =
    u"<Sign><IdType></IdType><CertSN></CertSN><EnCert></EnCert><Id></Id><ClientType></ClientType>"
    u"<Timestamp></Timestamp></Sign>";
constexpr char16_t kExpiryTemplate[] =
    u"<Sign><IdType></IdType><CertSN></CertSN><Id></Id><Oid></Oid><Timestamp></Timestamp></Sign>";

// The seal reply carries the SignImage text, so its buffer is twenty times the expiry reply's.
constexpr uint32_t kSealReplySize = 102400;
constexpr uint32_t kExpiryReplySize = 5120;

// Used for required arguments, where a null pointer and an empty text are refused alike.
bool IsEmpty(const char16_t* text) { return text == nullptr || text[0] == 0; }

// Reads the seal of a reply whose common checks passed and hands it to the callback. Every
// element is read before the callback sees anything.
int32_t DeliverSeal(CStampClient& client, CXmlDoc& reply, SealCallback callback, void* context) {
  std::u16string data;
  if (!ReadChild(client, reply, u"Data", &data) || !reply.EnterChild()) {
    client.SetError(MissingElementText(u"Data"));
    return kStampMissingElement;
  }
  struct Text {
    const char16_t* name;
    std::u16string value;
  };
  // Read in this order and used by index below; texts[8] (SignImage) goes to the callback as the
  // picture instead of into the record.
  Text texts[] = {{u"SignName", {}},       {u"SignCompany", {}}, {u"SignCode", {}},     {u"SignType", {}},
                  {u"SignStatus", {}},     {u"ValidityBefore", {}}, {u"ValidityAfter", {}}, {u"CreateTime", {}},
                  {u"SignImage", {}},      {u"SecretKey", {}},   {u"Width", {}},        {u"Height", {}},
                  {u"PackType", {}},       {u"OrgCode", {}},     {u"BindType", {}}};
  // Any missing element stops here with its name recorded by ReadChild, before the callback is
  // called.
  for (Text& text : texts) {
    if (!ReadChild(client, reply, text.name, &text.value)) return kStampMissingElement;
  }
  SealQueryRecord record;
  record.SignName = texts[0].value;
  record.SignCompany = texts[1].value;
  record.SignCode = texts[2].value;
  record.SignType = ReadLeadingInt(texts[3].value);
  record.SignStatus = ReadLeadingInt(texts[4].value);
  record.ValidityBefore = texts[5].value;
  record.ValidityAfter = texts[6].value;
  record.CreateTime = texts[7].value;
  record.SecretKey = texts[9].value;
  record.Width = ReadLeadingInt(texts[10].value);
  record.Height = ReadLeadingInt(texts[11].value);
  record.PackType = ReadLeadingInt(texts[12].value);
  record.OrgCode = texts[13].value;
  record.BindType = ReadLeadingInt(texts[14].value);
  // ImageDigest is the hex MD5 of the same ANSI bytes the callback receives, so the caller can
  // compare it with the picture it gets.
  const std::string picture = platform::WideToAnsi(texts[8].value);
  const std::string digest = toHex16(md5(picture.data(), picture.size()));
  record.ImageDigest.assign(digest.begin(), digest.end());
  // record and picture are locals, so the callback must copy anything it keeps; a null callback
  // still yields kStampOk.
  if (callback != nullptr) callback(context, &client, &record, picture.c_str());
  return kStampOk;
}

// Envelope, common checks and the seal of one seal request; results before any OR.
int32_t RunSealRequest(CStampClient& client, std::u16string_view templateText,
                       const std::vector<RequestField>& fields, SealCallback callback, void* context,
                       bool* transportFailure) {
  CXmlDoc reply;
  const int32_t sent = PostSignedRequest(client, "/eseal/get", templateText, fields, kSealReplySize, reply);
  if (sent != kStampOk) {
    *transportFailure = true;
    return sent;
  }
  int32_t ret = 0;
  const int32_t checked = CheckReply(client, reply, &ret);
  if (checked != kStampOk) return checked;
  // A refusal is returned already ORed with kStampRefused; reply failures return the plain result
  // from CheckReply or DeliverSeal.
  if (ret != 1) return kStampRefused | ret;
  return DeliverSeal(client, reply, callback, context);
}

}  // namespace

int32_t QuerySeal(CStampClient* client, int32_t idType, const char16_t* id, const char16_t* oid,
                  const char16_t* certSn, int32_t clientType, SealCallback callback, void* context) {
  if (client == nullptr) return kStampBadArgument;
  // The caller shows the last error: an empty one would leave the user with a bare caption.
  if (IsEmpty(oid)) {
    client->SetError(kNoKeyIdentifier);
    return kStampBadArgument;
  }
  if (IsEmpty(certSn)) {
    client->SetError(kNoCertSerial);
    return kStampBadArgument;
  }
  if (!client->NetworkAlive()) {
    client->SetError(kConnectFailed1);
    return kStampNoConnection;
  }
  // Only identifier types 1 and 2 are sent; the network is checked first, so a bad type with no
  // network reports no connection.
  if (idType != 1 && idType != 2) {
    client->SetError(kKeyTypeError);
    return kStampBadArgument;
  }
  // Id is sent as "null" when absent or empty, while an empty Oid or CertSN was refused above.
  const std::vector<RequestField> fields = {
      {u"IdType", idType},      {u"Oid", std::u16string(oid)}, {u"CertSN", std::u16string(certSn)},
      {u"Id", NullIfEmpty(id)}, {u"ClientType", clientType}};
  bool transportFailure = false;
  const int32_t result = RunSealRequest(*client, kSealTemplate, fields, callback, context, &transportFailure);
  // Failures of the reply are all reported in the service's range, so that a reply without
  // "Msg" reads as 0x80030003 here; transport and argument failures keep their own values.
  if (result == kStampOk || transportFailure) return result;
  // ORing is idempotent, so a refusal already holding kStampRefused | ret comes back the same.
  return kStampRefused | result;
}

// Unlike QuerySeal, the identifier type is not checked and results come back without the extra OR;
// oid is ignored, since this template has no Oid.
int32_t QuerySealWithEncCert(CStampClient* client, int32_t idType, const char16_t* id, const char16_t* /*oid*/,
                             const char16_t* certSn, const char16_t* encCert, int32_t clientType,
                             SealCallback callback, void* context) {
  // An empty identifier is accepted and sent as "null": the seal service retries with one.
  if (client == nullptr || IsEmpty(certSn) || IsEmpty(encCert) || callback == nullptr) return kStampBadArgument;
  if (!client->NetworkAlive()) {
    client->SetError(kConnectFailed1);
    return kStampNoConnection;
  }
  const std::vector<RequestField> fields = {
      {u"IdType", idType},      {u"CertSN", std::u16string(certSn)}, {u"EnCert", std::u16string(encCert)},
      {u"Id", NullIfEmpty(id)}, {u"ClientType", clientType}};
  bool transportFailure = false;
  // transportFailure is not read here, because no result is remapped.
  return RunSealRequest(*client, kSealEncCertTemplate, fields, callback, context, &transportFailure);
}

int32_t QueryExpiryWarning(CStampClient* client, int32_t idType, const char16_t* id, const char16_t* oid,
                           const char16_t* certSn, char16_t** warning) {
  // Pointers must be non-null but may be empty; an empty id goes out as "null", while an empty oid
  // or certSn is sent as it is.
  if (client == nullptr || id == nullptr || oid == nullptr || certSn == nullptr || warning == nullptr) {
    return kStampBadArgument;
  }
  if (!client->NetworkAlive()) {
    client->SetError(kConnectFailed1);
    return kStampNoConnection;
  }
  const std::vector<RequestField> fields = {{u"IdType", idType},
                                            {u"CertSN", std::u16string(certSn)},
                                            {u"Id", NullIfEmpty(id)},
                                            {u"Oid", std::u16string(oid)}};
  CXmlDoc reply;
  const int32_t sent =
      PostSignedRequest(*client, "/eseal/getExpirewarning", kExpiryTemplate, fields, kExpiryReplySize, reply);
  if (sent != kStampOk) return sent;
  int32_t ret = 0;
  const int32_t checked = CheckReply(*client, reply, &ret);
  if (checked != kStampOk) return checked;
  // Ret 1 means no warning and leaves *warning untouched; 2 and 3 carry a warning text in Msg, and
  // other values are refusals.
  if (ret == 1) return kStampOk;
  if (ret != 2 && ret != 3) return kStampRefused | ret;
  std::u16string message;
  if (!ReadChild(*client, reply, u"Msg", &message)) return kStampMissingElement;
  // The caller owns this array, allocated with new[], and must release it with delete[]; the copy
  // includes the terminator.
  auto* copy = new char16_t[message.size() + 1];
  std::memcpy(copy, message.c_str(), (message.size() + 1) * sizeof(char16_t));
  *warning = copy;
  return kStampOk;
}

}  // namespace cloud
