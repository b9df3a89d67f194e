// The client object behind the flat surface of cloud/stamp_client.h, and the pieces its
// requests share. Private to cloud/.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/client_environment.h"
#include "cloud/http_transport.h"
#include "cloud/stamp_client.h"

namespace cloud {

class CStampClient {
 public:
  explicit CStampClient(std::unique_ptr<ClientEnvironment> environment)
      : environment_(std::move(environment)) {}
  virtual ~CStampClient() = default;
  CStampClient(const CStampClient&) = delete;
  CStampClient& operator=(const CStampClient&) = delete;

  void SetError(std::u16string text) { lastError_ = std::move(text); }
  const char16_t* LastError() const { return lastError_ ? lastError_->c_str() : nullptr; }

  ClientEnvironment& environment() { return *environment_; }
  // The network check before every request, over the client's current addresses.
  bool NetworkAlive() const;
  ProxySetting& proxy() { return proxy_; }

  // The base address of the XML, notice and (key type 3) merge requests; the log address of
  // the signing log and the other merge requests. Empty until SetServerUrls.
  std::u16string baseUrl;
  std::u16string logUrl;

 private:
  CurlLibraryUse library_;  // first member to live, last to go
  std::optional<std::u16string> lastError_;
  ProxySetting proxy_;
  std::unique_ptr<ClientEnvironment> environment_;
};

// Fixed texts of the client (last-error texts).
inline constexpr char16_t kConnectFailed1[] = u"服务器连接失败！（1）";
inline constexpr char16_t kConnectFailed2[] = u"服务器连接失败！（2）";
inline constexpr char16_t kConnectFailed3[] = u"服务器连接失败！（3）";
inline constexpr char16_t kKeyTypeError[] = u"KEY类型参数错误";
inline constexpr char16_t kUrlTooLong[] = u"请求地址过长";
inline constexpr char16_t kNoKeyIdentifier[] = u"证书没有密钥标识，无法查询云平台印章";
inline constexpr char16_t kNoCertSerial[] = u"证书没有序列号，无法查询云平台印章";

// "查找XML节点(NAME)失败!"
std::u16string MissingElementText(std::u16string_view name);
// "XML节点(NAME)内容过长": an element text too long for the caller's fixed array.
std::u16string TooLongText(std::u16string_view name);

// Decimal reading of a leading integer: blanks, an optional sign, then digits; no digits
// give 0 and values beyond 32 bits saturate.
int32_t ReadLeadingInt(std::u16string_view text);

// The reply bytes up to the first zero byte (at most length bytes), decoded as UTF-8;
// invalid sequences become U+FFFD.
std::u16string DecodeReply(const char* buffer, uint32_t length);

// Copies text with its terminator into a fixed array; false (array untouched) when it does
// not fit.
bool CopyToArray(std::u16string_view text, char16_t* array, size_t capacity);

}  // namespace cloud
