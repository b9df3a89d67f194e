#include "cloud/http_transport.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "ukey/my_byte_array.h"

namespace cloud {
namespace {

// One process-wide error buffer and library counter; the client is used from one thread.
char g_errorText[CURL_ERROR_SIZE] = {};
int g_libraryUsers = 0;

constexpr char kNoHandleText[] = "Http\xd7\xe9\xbc\xfe\xb4\xb4\xbd\xa8\xca\xa7\xb0\xdc\xa3\xa1";  // "Http组件创建失败！" in GBK

// Collects the reply into the byte array and stops the transfer as soon as the reply would
// pass the caller's capacity, so an oversized reply never costs more memory than the buffer.
struct ReplySink {
  MyByteArray bytes{0};
  uint32_t capacity = 0;
  bool tooLarge = false;
  bool failed = false;
};

size_t WriteReply(char* data, size_t size, size_t count, void* context) {
  auto* sink = static_cast<ReplySink*>(context);
  const size_t n = size * count;
  try {
    const uint64_t held = sink->bytes.getSize();
    if (held + n > sink->capacity) {
      sink->tooLarge = true;
      return 0;  // libcurl ends the transfer with a write error
    }
    sink->bytes.append(reinterpret_cast<const unsigned char*>(data), static_cast<uint32_t>(n));
  } catch (const std::exception&) {
    // The byte array could not grow; exceptions must not cross libcurl's C frames.
    sink->failed = true;
    return 0;
  }
  return n;
}

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

HeaderList MakeXmlHeaders() {
  static constexpr const char* kLines[] = {
      "Content-type: application/xml", "Character-Encoding: binary", "Connection: Keep-Alive",
      "Cache-Control: no-cache", "User-Agent: VEMO-SEAL"};
  curl_slist* list = nullptr;
  for (const char* line : kLines) {
    curl_slist* grown = curl_slist_append(list, line);
    if (grown == nullptr) {
      curl_slist_free_all(list);
      return nullptr;
    }
    list = grown;
  }
  return HeaderList(list);
}

// Options shared by POST and GET: address, time-out, TLS checks, proxy, error buffer and
// the reply sink. Redirects are not followed and only http and https are spoken.
void SetCommonOptions(CURL* curl, const char* url, const ProxyChoice& proxy,
                      const TransportOptions& options, ReplySink* sink) {
  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, options.timeoutSeconds > 0 ? options.timeoutSeconds : kHttpTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, options.verbose ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
  // Without a proxy of the client's own, libcurl's environment handling stays on: http_proxy,
  // https_proxy, all_proxy and no_proxy decide as they do for other programs.
  if (proxy.useProxy) {
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.host.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYPORT, proxy.port);
  }
  if (proxy.useCredentials) {
    // Name and password are handed over separately, so neither is cut and a ":" in the
    // name cannot shift the split.
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, g_errorText);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteReply);
}

int32_t Transfer(const char* url, const ProxySetting& proxySetting, bool post, const void* body,
                 uint32_t bodyLength, char* buffer, uint32_t* length, const TransportOptions& options) {
  if (url == nullptr || buffer == nullptr || length == nullptr || *length == 0) return kHttpBadArgument;
  const uint32_t capacity = *length;
  std::memset(buffer, 0, capacity);

  EasyHandle curl(curl_easy_init());
  if (!curl) {
    std::snprintf(g_errorText, sizeof g_errorText, "%s", kNoHandleText);
    return kHttpNoHandle;
  }
  const ProxyChoice proxy = ChooseProxy(proxySetting);
  ReplySink sink;
  sink.capacity = capacity;
  SetCommonOptions(curl.get(), url, proxy, options, &sink);
  HeaderList headers;
  if (post) {
    headers = MakeXmlHeaders();
    if (!headers) return kHttpFailed;
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body != nullptr ? body : "");
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body != nullptr ? bodyLength : 0));
  }
  const CURLcode code = curl_easy_perform(curl.get());
  if (sink.tooLarge) return kHttpTooLarge;
  if (code != CURLE_OK || sink.failed) return kHttpFailed;
  // A redirect is not followed, and its body (a "moved" page, or anything a hostile hop
  // chooses) must not be read as the service's reply.
  long httpCode = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &httpCode);
  if (httpCode >= 300 && httpCode < 400) {
    std::snprintf(g_errorText, sizeof g_errorText, "redirect %ld not followed", httpCode);
    return kHttpFailed;
  }

  try {
    const uint32_t size = sink.bytes.getSize();
    if (size > capacity) return kHttpTooLarge;
    if (size > 0) std::memcpy(buffer, sink.bytes.getData(), size);
    *length = size;
  } catch (const std::exception&) {
    std::memset(buffer, 0, capacity);
    return kHttpFailed;
  }
  return kHttpOk;
}

}  // namespace

ProxyChoice ChooseProxy(const ProxySetting& proxy) {
  ProxyChoice choice;
  if (proxy.enabled == 0) return choice;
  const std::string host(proxy.host, strnlen(proxy.host, sizeof proxy.host));
  const std::string user(proxy.user, strnlen(proxy.user, sizeof proxy.user));
  const std::string password(proxy.password, strnlen(proxy.password, sizeof proxy.password));
  if (!host.empty() && proxy.port != 0) {
    choice.useProxy = true;
    choice.host = host;
    choice.port = proxy.port;
  }
  if (!user.empty() && !password.empty()) {
    choice.useCredentials = true;
    choice.user = user;
    choice.password = password;
  }
  return choice;
}

int32_t HttpPost(const char* url, const ProxySetting& proxy, const void* body, uint32_t bodyLength,
                 char* buffer, uint32_t* length, const TransportOptions& options) {
  return Transfer(url, proxy, true, body, bodyLength, buffer, length, options);
}

int32_t HttpGet(const char* url, const ProxySetting& proxy, char* buffer, uint32_t* length,
                const TransportOptions& options) {
  return Transfer(url, proxy, false, nullptr, 0, buffer, length, options);
}

const char* HttpErrorText() { return g_errorText; }

CurlLibraryUse::CurlLibraryUse() {
  if (g_libraryUsers == 0) curl_global_init(CURL_GLOBAL_DEFAULT);
  ++g_libraryUsers;
}

CurlLibraryUse::~CurlLibraryUse() {
  if (--g_libraryUsers == 0) curl_global_cleanup();
}

}  // namespace cloud
