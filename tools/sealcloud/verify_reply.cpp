// Server verification: a client posts the signed data and the signature, and the service
// answers with its verdict, the signer certificate and the time stamp it found. The service
// checks the signature with the same verifiers the key library offers (CMS first, then the SM2
// electronic signature), so its verdict never differs from a local check.
#include "tools/sealcloud/verify_reply.h"

#include <json/json.h>

#include <memory>
#include <sstream>

#include "platform/os/codepage.h"
#include "platform/softkey/seal_verify.h"
#include "support/helpers.h"

namespace sealcloud {
namespace {

constexpr int kMaxJsonDepth = 16;

struct ResultReleaser {
  void operator()(IResultX* r) const {
    if (r != nullptr) r->Release(1);
  }
};
using ResultPtr = std::unique_ptr<IResultX, ResultReleaser>;

std::string Reply(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

std::string Refusal(const char* message) {
  Json::Value reply(Json::objectValue);
  reply["valid"] = false;
  reply["message"] = message;
  return Reply(reply);
}

}  // namespace

std::string VerifyReply(const std::string& body) {
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = kMaxJsonDepth;
  Json::Value request;
  std::string errors;
  std::istringstream in(body);
  if (!Json::parseFromStream(builder, in, &request, &errors) || !request.isObject() ||
      !request["data"].isString() || !request["signature"].isString()) {
    return Refusal("请求格式错误");
  }
  std::vector<uint8_t> data;
  std::vector<uint8_t> signature;
  if (base64Decode(request["data"].asString(), data) < 0 ||
      base64Decode(request["signature"].asString(), signature) < 0 || signature.empty()) {
    return Refusal("请求数据不是Base64");
  }

  IResultX* raw = nullptr;
  const char* text = reinterpret_cast<const char*>(data.data());
  const auto length = static_cast<uint32_t>(data.size());
  const auto sigLength = static_cast<uint32_t>(signature.size());
  int code = ICryptoX_VerifySignedData(text, length, signature.data(), sigLength, 1, &raw);
  ResultPtr result(raw);
  const char* failure = nullptr;
  if (code == 1) {  // not a CMS signature: try the SM2 electronic signature
    raw = nullptr;
    code = GetSMSignVerifyResult(text, length, signature.data(), sigLength, &raw);
    result.reset(raw);
    if (code != 0) failure = "电子签名验证失败";
  } else if (code != 0) {
    failure = code == 3 ? "时间戳无效" : "签名值错误";
  }
  if (failure != nullptr || !result) return Refusal(failure != nullptr ? failure : "验证失败");

  result->Prepare(0);
  Json::Value reply(Json::objectValue);
  reply["valid"] = true;
  reply["certificate"] = platform::Utf16ToUtf8Lossy(result->GetSignerCertificate());
  reply["timeStampText"] = platform::Utf16ToUtf8Lossy(result->GetTimeStampText());
  reply["timeStampTime"] = Json::Int64(result->GetTimeStampTime());
  reply["message"] = "验证通过";
  return Reply(reply);
}

}  // namespace sealcloud
