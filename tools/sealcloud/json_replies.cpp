// Replies to the seal merge query and to the signing-log upload.
#include <json/json.h>

#include <memory>

#include "platform/os/codepage.h"
#include "tools/sealcloud/replies.h"

namespace sealcloud {
namespace {

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

std::string Answer(int code, const std::string& message) {
  Json::Value reply(Json::objectValue);
  reply["code"] = code;
  reply["msg"] = message;
  return Compact(reply);
}

}  // namespace

std::string MergeReply(const SealSource& data, const std::string& sealCode, const std::string& certSN) {
  // The client sends its texts in its ANSI code page; the service's data are UTF-8.
  const std::string code = platform::Utf16ToUtf8Lossy(platform::AnsiToWide(sealCode));
  const std::string serial = platform::Utf16ToUtf8Lossy(platform::AnsiToWide(certSN));
  SealEntry found;
  const int lookup = data.FindSeal(serial, &found);
  if (lookup < 0) return Answer(kRetStoreUnreadable, "服务数据读取失败");
  const SealEntry* seal = &found;
  if (lookup == 0 || (!code.empty() && !seal->signCode.empty() && code != seal->signCode)) {
    return Answer(kRetNoSeal, "未找到印章信息");
  }
  Json::Value reply(Json::objectValue);
  reply["code"] = 0;
  reply["msg"] = "成功";
  Json::Value& d = reply["data"];
  d["SignName"] = seal->signName;
  d["SignType"] = seal->signTypeName;
  d["SignCode"] = seal->signCode;
  d["UnitName"] = seal->signCompany;
  d["CreditCode"] = seal->creditCode;
  d["SignApp"] = seal->signApp;
  return Compact(reply);
}

std::string SignLogReply(const std::string& body, std::string* line) {
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 64;
  builder["failIfExtra"] = true;
  Json::Value log;
  try {
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string problems;
    if (!platform::IsValidUtf8(body) || !reader->parse(body.data(), body.data() + body.size(), &log, &problems) ||
        !log.isObject()) {
      return Answer(kRetBadRequest, "日志格式错误");
    }
  } catch (const std::exception&) {
    return Answer(kRetBadRequest, "日志格式错误");
  }
  *line = Compact(log);
  return Answer(0, "成功");
}

}  // namespace sealcloud
