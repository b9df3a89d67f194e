// Replies to the signed seal requests and to the notice requests.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "platform/os/codepage.h"
#include "support/helpers.h"
#include "support/xml_doc.h"
#include "tools/sealcloud/picture_cipher.h"
#include "tools/sealcloud/replies.h"

namespace sealcloud {
namespace {

// CXmlDoc escapes UTF-16 text, so the UTF-8 text is converted there and back with the lossy
// converters.
std::string Escape(const std::string& utf8) {
  return platform::Utf16ToUtf8Lossy(CXmlDoc::EscapeText(platform::Utf8ToUtf16Lossy(utf8)));
}

// Only the text is escaped; the element name goes in as given.
std::string Element(const char* name, const std::string& utf8) {
  return std::string("<") + name + ">" + Escape(utf8) + "</" + name + ">";
}

std::string Element(const char* name, int value) { return Element(name, std::to_string(value)); }

// The envelope of every signed reply. data is appended unescaped, so it must already be built from
// Element calls.
std::string Reply(int ret, const std::string& message, const std::string& data = {}) {
  return "<Sign>" + Element("Ret", ret) + Element("Msg", message) + data + "</Sign>";
}

// A signed request, read and checked: the element texts it carries, or the refusal to send.
struct SignedRequest {
  CXmlDoc doc;
  std::optional<std::string> refusal;

  // Each lookup starts again from the root, so fields can be read in any order. An absent element
  // and an empty one both give empty text, and Has tells them apart.
  std::string Field(std::u16string_view name) {
    doc.ResetPosition();
    return doc.FindChild(name) ? platform::Utf16ToUtf8Lossy(doc.GetChildText()) : std::string();
  }
  bool Has(std::u16string_view name) {
    doc.ResetPosition();
    return doc.FindChild(name);
  }
};

// The signature is MD5 over the request text, the time in decimal and the key. The time is
// the "Timestamp" element, which carries the low 32 bits of the client's time: read as an
// unsigned 32-bit number it is the time itself until the year 2106.
SignedRequest CheckSignedRequest(const ServiceKeys& keys, const std::string& body, const std::string& sign) {
  SignedRequest request;
  const std::optional<std::u16string> text = platform::Utf8ToUtf16(body);
  // Text that is not valid UTF-8 is refused before parsing.
  if (!text) {
    request.refusal = Reply(kRetBadRequest, "请求格式错误");
    return request;
  }
  request.doc.LoadText(*text);
  if (!request.doc.FindChild(u"Timestamp")) {
    request.refusal = Reply(kRetBadRequest, "请求格式错误");
    return request;
  }
  const std::string stamp = platform::Utf16ToUtf8Lossy(request.doc.GetChildText());
  char* end = nullptr;
  const long long value = std::strtoll(stamp.c_str(), &end, 10);
  // Refused unless the whole text is one number within the signed 32-bit range; strtoll leaves end
  // at the first character it did not use.
  if (stamp.empty() || *end != 0 || value < INT32_MIN || value > INT32_MAX) {
    request.refusal = Reply(kRetBadRequest, "请求格式错误");
    return request;
  }
  // Both readings of the 32 bits give one time. For example, "-1" becomes 4294967295, and that
  // number goes into the signed text.
  const int64_t time = static_cast<uint32_t>(static_cast<int32_t>(value));
  // The body's exact bytes are signed, so any change in spacing or order breaks the signature.
  const std::string input = body + std::to_string(time) + keys.requestKey;
  if (toHex16(md5(input.data(), input.size())) != sign) {
    request.refusal = Reply(kRetBadSignature, "请求签名错误");
  }
  return request;
}

}  // namespace

std::string SealReply(const SealSource& data, const ServiceKeys& keys, const std::string& body,
                      const std::string& sign) {
  SignedRequest request = CheckSignedRequest(keys, body, sign);
  if (request.refusal) return *request.refusal;
  SealEntry found;
  // FindSeal returns below 0 when the store cannot be read and 0 when the serial has no seal. A
  // missing CertSN looks up the empty serial.
  const int lookup = data.FindSeal(request.Field(u"CertSN"), &found);
  if (lookup < 0) return Reply(kRetStoreUnreadable, "服务数据读取失败");
  if (lookup == 0) return Reply(kRetNoSeal, "未找到印章信息");
  const SealEntry* seal = &found;
  // Only a seal that carries an encryption certificate asks for one. The request's EnCert must
  // then equal it as text.
  if (!seal->encCert.empty()) {
    if (!request.Has(u"EnCert")) return Reply(kRetNeedEncCert, "该印章需要加密证书");
    if (request.Field(u"EnCert") != seal->encCert) return Reply(kRetEncCertMismatch, "加密证书不匹配");
  }
  // No result means the picture cannot be encrypted, which the reply reports as a missing picture
  // key.
  const std::optional<std::string> picture = EncryptPicture(seal->picture, keys.pictureKey);
  if (!picture) return Reply(kRetNoPictureKey, "服务未配置印章图片密钥");
  const std::string fields =
      Element("SignName", seal->signName) + Element("SignCompany", seal->signCompany) +
      Element("SignCode", seal->signCode) + Element("SignType", seal->signType) +
      Element("SignStatus", seal->signStatus) + Element("ValidityBefore", seal->validityBefore) +
      Element("ValidityAfter", seal->validityAfter) + Element("CreateTime", seal->createTime) +
      Element("SignImage", *picture) + Element("SecretKey", seal->secretKey) + Element("Width", seal->width) +
      Element("Height", seal->height) + Element("PackType", seal->packType) + Element("OrgCode", seal->orgCode) +
      Element("BindType", seal->bindType);
  // Ret 1 is success, and the seal's fields go inside Data.
  return Reply(1, "成功", "<Data>" + fields + "</Data>");
}

std::string ExpiryReply(const SealSource& data, const ServiceKeys& keys, const std::string& body,
                        const std::string& sign) {
  SignedRequest request = CheckSignedRequest(keys, body, sign);
  if (request.refusal) return *request.refusal;
  SealEntry seal;
  const int lookup = data.FindSeal(request.Field(u"CertSN"), &seal);
  if (lookup < 0) return Reply(kRetStoreUnreadable, "服务数据读取失败");
  if (lookup == 0) return Reply(kRetNoSeal, "未找到印章信息");
  // For Ret 1, an empty message is replaced by a default text. Any other code is sent with the
  // stored message, even an empty one.
  if (seal.expiryRet == 1) return Reply(1, seal.expiryMsg.empty() ? "无续期提醒" : seal.expiryMsg);
  return Reply(seal.expiryRet, seal.expiryMsg);
}

// With no version configured, the client's own version counts as the latest, so Upgrade is 0.
// Otherwise any difference gives 1, not only a newer version: client "2.0" and configured "1.9"
// give 1.
std::string UpgradeReply(const SealSource& data, const std::string& version) {
  NoticeData n;
  if (data.ReadNotices(&n) < 0) return Reply(kRetStoreUnreadable, "服务数据读取失败");
  const std::string latest = n.upgradeVersion.empty() ? version : n.upgradeVersion;
  const int upgrade = latest != version ? 1 : 0;
  const std::string fields = Element("FileUrl", n.upgradeFileUrl) +
                             Element("UpgradeDescription", n.upgradeDescription) + Element("Version", latest) +
                             Element("Upgrade", upgrade);
  return Reply(1, upgrade ? "有新版本" : "已是最新版本", "<Data>" + fields + "</Data>");
}

std::string PopWebReply(const SealSource& data) {
  NoticeData n;
  // On a read failure only the Ret element is sent.
  if (data.ReadNotices(&n) < 0) return "<PopWeb>" + Element("Ret", kRetStoreUnreadable) + "</PopWeb>";
  return "<PopWeb>" + Element("Ret", n.popRet) + Element("Enable", n.popEnable) + Element("Id", n.popId) +
         Element("Width", n.popWidth) + Element("Height", n.popHeight) + Element("ShowUrl", n.popShowUrl) +
         Element("JumpUrl", n.popJumpUrl) + "</PopWeb>";
}

std::string PushReply(const SealSource& data) {
  NoticeData n;
  // A read failure gives an empty Push, the same as having nothing to push.
  if (data.ReadNotices(&n) < 0) return "<Push></Push>";
  std::string out = "<Push>";
  // The trigger and the content are each left out when their type is empty.
  if (!n.pushTriggerType.empty()) {
    // TimeTrigger carries its value in Time; any other type carries it in Type.
    const char* valueName = n.pushTriggerType == "TimeTrigger" ? "Time" : "Type";
    out += "<Trigger>" + Element("Type", n.pushTriggerType) + "<Data>" + Element(valueName, n.pushTriggerValue) +
           "</Data></Trigger>";
  }
  if (!n.pushContentType.empty()) {
    // WebContent carries a Url; any other content carries a Text.
    const char* valueName = n.pushContentType == "WebContent" ? "Url" : "Text";
    // The button sits inside "Data": the client looks for it after moving into "Data".
    out += "<Content>" + Element("Type", n.pushContentType) + "<Data>" + Element(valueName, n.pushContentValue) +
           "<Button>" + Element("Name", n.pushButtonName) + Element("ActionType", n.pushActionType) +
           Element("ActionPara", n.pushActionPara) + "</Button></Data></Content>";
  }
  if (!n.pushDate.empty()) out += Element("Date", n.pushDate);
  return out + "</Push>";
}

// Finds the result code in any reply: first the XML Ret, then a JSON code, then the verification
// verdict. atoi reads the digits right after the tag, which is 5 characters for "<Ret>" and 7 for
// "\"code\":", so "<Ret>-3</Ret>" gives -3.
std::optional<int> ReplyResultCode(const std::string& reply) {
  const size_t ret = reply.find("<Ret>");
  if (ret != std::string::npos) return std::atoi(reply.c_str() + ret + 5);
  const size_t code = reply.find("\"code\":");
  if (code != std::string::npos) return std::atoi(reply.c_str() + code + 7);
  // The server verification answers whether the signature holds: 1 it does, 0 it does not.
  if (reply.find("\"valid\":true") != std::string::npos) return 1;
  if (reply.find("\"valid\":false") != std::string::npos) return 0;
  return std::nullopt;
}

}  // namespace sealcloud
