// The two JSON requests: the seal merge query and the signing-log upload.
#include <json/json.h>

#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "cloud/stamp_client_impl.h"
#include "cloud/url_text.h"
#include "platform/os/codepage.h"

namespace cloud {
namespace {

constexpr uint32_t kJsonReplySize = 5120;
constexpr size_t kMaxMergeUrlLength = 8191;
constexpr size_t kMaxLogUrlLength = 1023;
// Nesting the replies never need; deeper input is refused instead of recursing on.
constexpr int kJsonDepthLimit = 64;

constexpr char16_t kMergeNoNetwork[] = u"服务器连接失败！（Merge-1）";
constexpr char16_t kMergeTransport[] = u"服务器连接失败！（Merge-2）";
constexpr char16_t kMergeParse[] = u"json数据解析失败！（Merge）";
constexpr char16_t kMergeNoRoom[] = u"分配空间不足！（Merge）";
constexpr char16_t kLogNoNetwork[] = u"服务器连接失败！（Log-1）";
constexpr char16_t kLogTransport[] = u"服务器连接失败！（Log-2）";
constexpr char16_t kLogParse[] = u"json数据解析失败！（Log）";

// A reply object with its "code" read. Anything that is not a JSON object, or whose code
// is not a 32-bit integer, is no reply at all: JsonCpp would throw on reading it.
struct JsonReply {
  Json::Value root;
  int32_t code = 0;
};

std::optional<JsonReply> ParseReply(const char* buffer, uint32_t length) {
  const std::string text = platform::Utf16ToUtf8Lossy(DecodeReply(buffer, length));
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  builder["stackLimit"] = kJsonDepthLimit;
  JsonReply reply;
  try {
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &reply.root, &errors)) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;  // nesting beyond the limit
  }
  if (!reply.root.isObject()) return std::nullopt;
  const Json::Value& code = reply.root["code"];
  if (code.isNull()) {
    reply.code = 0;  // an absent code counts as success
  } else if (code.isInt() || code.isBool()) {
    reply.code = code.asInt();
  } else {
    return std::nullopt;
  }
  return reply;
}

// The service's "msg" as the last error; a value that is not text gives an empty text.
void SetServiceMessage(CStampClient& client, const Json::Value& root) {
  const Json::Value& message = root["msg"];
  client.SetError(message.isString() ? platform::Utf8ToUtf16Lossy(message.asString()) : std::u16string());
}

// Compact JSON, members in ascending name order, one line feed at the end.
std::string CompactText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value) + "\n";
}

bool IsMissing(const char16_t* text) { return text == nullptr; }

}  // namespace

int32_t QuerySealMerge(CStampClient* client, int32_t keyType, const char16_t* sealName, const char16_t* sealCode,
                       const char16_t* keyId, const char16_t* certSn, char* buffer, uint32_t* length) {
  if (client == nullptr || IsMissing(sealName) || IsMissing(sealCode) || IsMissing(keyId) || IsMissing(certSn) ||
      buffer == nullptr || length == nullptr) {
    return kStampBadArgument;
  }
  if (!client->NetworkAlive()) {
    client->SetError(kMergeNoNetwork);
    return kStampJsonFailed;
  }
  const std::u16string& base = keyType == 3 ? client->baseUrl : client->logUrl;
  const std::string url = platform::WideToAnsi(base) + "/eseal/getEsealInfoByCodeAndNameNewTag/1/10?esealCode=" +
                          PercentEncode(platform::WideToAnsi(sealCode)) +
                          "&signSn=" + PercentEncode(platform::WideToAnsi(certSn)) +
                          "&keyType=" + std::to_string(keyType) + "&oid=" + PercentEncode(platform::WideToAnsi(keyId));
  if (url.size() > kMaxMergeUrlLength) {
    client->SetError(kUrlTooLong);
    return kStampBadArgument;
  }
  std::vector<char> reply(kJsonReplySize);
  uint32_t replyLength = kJsonReplySize;
  const int32_t status =
      HttpGet(url.c_str(), client->proxy(), reply.data(), &replyLength, client->environment().Settings().transport);
  if (status != kHttpOk) {
    client->SetError(kMergeTransport);
    return status;
  }
  const std::optional<JsonReply> parsed = ParseReply(reply.data(), replyLength);
  if (!parsed) {
    client->SetError(kMergeParse);
    return kStampJsonFailed;
  }
  if (parsed->code != 0) {
    SetServiceMessage(*client, parsed->root);
    return parsed->code;
  }
  // The caller reads the data text in the ANSI code page.
  const std::string data = platform::WideToAnsi(platform::Utf8ToUtf16Lossy(CompactText(parsed->root["data"])));
  const uint32_t capacity = *length;
  *length = static_cast<uint32_t>(data.size());
  if (capacity <= data.size()) {
    client->SetError(kMergeNoRoom);
    return 1;
  }
  std::memcpy(buffer, data.data(), data.size());
  return kStampOk;
}

int32_t UploadSignLog(CStampClient* client, const char16_t* json) {
  if (client == nullptr || json == nullptr) return kStampBadArgument;
  if (!client->NetworkAlive()) {
    client->SetError(kLogNoNetwork);
    return kStampJsonFailed;
  }
  const std::string url = platform::WideToAnsi(client->logUrl) + "/comm/signetLog/add";
  if (url.size() > kMaxLogUrlLength) {
    client->SetError(kUrlTooLong);
    return kStampBadArgument;
  }
  const std::string body = platform::Utf16ToUtf8Lossy(json);
  std::vector<char> reply(kJsonReplySize);
  uint32_t replyLength = kJsonReplySize;
  const int32_t status = HttpPost(url.c_str(), client->proxy(), body.data(), static_cast<uint32_t>(body.size()),
                                  reply.data(), &replyLength, client->environment().Settings().transport);
  if (status != kHttpOk) {
    client->SetError(kLogTransport);
    return kStampJsonFailed;
  }
  const std::optional<JsonReply> parsed = ParseReply(reply.data(), replyLength);
  if (!parsed) {
    client->SetError(kLogParse);
    return kStampJsonFailed;
  }
  if (parsed->code != 0) {
    SetServiceMessage(*client, parsed->root);
    return parsed->code;
  }
  return kStampOk;
}

}  // namespace cloud
