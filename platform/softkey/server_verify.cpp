/*
 * Sends data and a signature to a verification server as a compact JSON object with both fields
 * Base64-encoded, posts it over HTTP, and copies the reply's verdict, certificate, time-stamp
 * text, time and message into a fixed-size result block. Any reply that is not a JSON object with
 * a boolean "valid" counts as a server failure.
 */
#include "platform/softkey/server_verify.h"

#include <json/json.h>

#include <cstring>
#include <memory>

#include "platform/softkey/http_post.h"
#include "platform/softkey/status.h"
#include "platform/softkey/text.h"

namespace softkey {

int VerifyWithServer(const char* url, const char* data, uint32_t length, const unsigned char* signature,
                     uint32_t signatureLength, ServerVerifyResult* result) {
  if (result == nullptr) return kBadArgument;
  // Zeroed before the argument checks so that flag is 0 on every failure path, including the early
  // returns.
  std::memset(result, 0, sizeof *result);
  if (url == nullptr || *url == '\0' || (data == nullptr && length > 0) || (signature == nullptr && signatureLength > 0)) {
    return kBadArgument;
  }
  Json::Value request(Json::objectValue);
  // Null data with length 0 is encoded as an empty string rather than being refused.
  request["data"] = Base64Encode(reinterpret_cast<const unsigned char*>(data != nullptr ? data : ""), length);
  request["signature"] = Base64Encode(signature, signatureLength);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  std::string body = Json::writeString(writer, request);

  HttpRequest http;
  http.url = url;
  http.contentType = "application/json";
  http.body.assign(body.begin(), body.end());
  auto reply = HttpPost(http);
  if (!reply) return kServerFailed;

  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  const char* begin = reinterpret_cast<const char*>(reply->data());
  if (!reader->parse(begin, begin + reply->size(), &root, &errors) || !root.isObject() || !root["valid"].isBool()) {
    return kServerFailed;
  }
  // A missing or non-string key yields an empty text, so its field stays empty.
  auto text = [&](const char* key) {
    const Json::Value& v = root[key];
    return v.isString() ? v.asString() : std::string();
  };
  CopyToField(result->certificate, sizeof result->certificate, text("certificate"));
  CopyToField(result->timeStampText, sizeof result->timeStampText, text("timeStampText"));
  // Only the message is converted to the ANSI code page; the certificate and time-stamp text are
  // Base64 and are copied as given, cut to fit their fields.
  CopyToField(result->message, sizeof result->message, Utf8ToAnsi(text("message")));
  const Json::Value& t = root["timeStampTime"];
  // A time that is absent or not an integer leaves 0.
  result->timeStampTime = t.isInt64() ? t.asInt64() : 0;
  result->flag = root["valid"].asBool() ? 1 : 0;
  return kOk;
}

}  // namespace softkey
