// Lifetime, addresses, last error and proxy of the client.
#include <cstring>
#include <new>
#include <vector>

#include "cloud/stamp_client_impl.h"
#include "platform/os/codepage.h"

namespace cloud {
namespace {

// Null and zero-length texts are treated alike, as an absent argument.
bool IsEmpty(const char16_t* text) { return text == nullptr || text[0] == 0; }

// Copies an ANSI text with its terminator into a 256-byte proxy field; false when it does
// not fit.
bool FitsField(const std::string& text, size_t fieldSize) { return text.size() < fieldSize; }

}  // namespace

// Only the addresses that are set are converted to the ANSI code page and probed; with neither set
// the environment gets an empty list and decides alone.
bool CStampClient::NetworkAlive() const {
  std::vector<std::string> urls;
  for (const std::u16string* url : {&baseUrl, &logUrl}) {
    if (!url->empty()) urls.push_back(platform::WideToAnsi(*url));
  }
  return environment_->NetworkAlive(urls);
}

CStampClient* CreateStampClient() { return CreateStampClient(MakeSystemEnvironment()); }

// A null environment gives no client, and nothrow new turns an allocation failure into a null
// result as well.
CStampClient* CreateStampClient(std::unique_ptr<ClientEnvironment> environment) {
  if (!environment) return nullptr;
  return new (std::nothrow) CStampClient(std::move(environment));
}

// Deleting null does nothing, so a failed create may be passed here.
void DestroyStampClient(CStampClient* client) { delete client; }

// The base address is required. A null log address keeps the previous one, while an empty but
// non-null one clears it.
int32_t SetServerUrls(CStampClient* client, const char16_t* baseUrl, const char16_t* logUrl) {
  if (client == nullptr || IsEmpty(baseUrl)) return kStampBadArgument;
  client->baseUrl = baseUrl;
  if (logUrl != nullptr) client->logUrl = logUrl;
  return kStampOk;
}

const char16_t* GetLastErrorText(const CStampClient* client) {
  return client == nullptr ? nullptr : client->LastError();
}

int32_t SetProxy(CStampClient* client, const char16_t* address, const char16_t* port, const char16_t* user,
                 const char16_t* password) {
  if (client == nullptr) return kStampBadArgument;
  if (IsEmpty(address) || IsEmpty(port)) return kStampBadProxy;
  const std::string host = platform::WideToAnsi(u"http://" + std::u16string(address));
  const std::string userText = platform::WideToAnsi(user != nullptr ? user : u"");
  const std::string passwordText = platform::WideToAnsi(password != nullptr ? password : u"");
  ProxySetting& proxy = client->proxy();
  // A text that does not fit its field is refused as a whole rather than cut: a cut host or
  // password would silently send the traffic or the credentials somewhere else.
  if (!FitsField(host, sizeof proxy.host) || !FitsField(userText, sizeof proxy.user) ||
      !FitsField(passwordText, sizeof proxy.password)) {
    return kStampBadProxy;
  }
  // Clearing each field before the copy leaves it NUL-padded, and the size check above guarantees
  // at least one terminating zero byte.
  std::memset(proxy.host, 0, sizeof proxy.host);
  std::memset(proxy.user, 0, sizeof proxy.user);
  std::memset(proxy.password, 0, sizeof proxy.password);
  std::memcpy(proxy.host, host.data(), host.size());
  std::memcpy(proxy.user, userText.data(), userText.size());
  std::memcpy(proxy.password, passwordText.data(), passwordText.size());
  // Only the leading number of the port text counts: "3128abc" gives 3128 and "x8080" gives 0. The
  // enabled switch is left as it was.
  proxy.port = ReadLeadingInt(port);
  return kStampOk;
}

int32_t EnableProxy(CStampClient* client, int32_t flag) {
  if (client == nullptr) return kStampBadArgument;
  // Any nonzero flag is stored as 1.
  client->proxy().enabled = flag != 0 ? 1 : 0;
  return kStampOk;
}

// Frees a text allocated with new[] and nulls the caller's pointer, so a second call is harmless;
// a null slot is ignored.
void FreeClientText(char16_t** slot) {
  if (slot == nullptr) return;
  delete[] *slot;
  *slot = nullptr;
}

std::u16string MissingElementText(std::u16string_view name) {
  return u"查找XML节点(" + std::u16string(name) + u")失败!";
}

std::u16string TooLongText(std::u16string_view name) {
  return u"XML节点(" + std::u16string(name) + u")内容过长";
}

// The running value is capped at 2^31 inside the loop, so it cannot overflow int64_t however many
// digits follow. After the sign, "-2147483648" lands exactly on INT32_MIN, while "99999999999"
// saturates to INT32_MAX.
int32_t ReadLeadingInt(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > INT32_MAX + int64_t{1}) value = INT32_MAX + int64_t{1};
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

std::u16string DecodeReply(const char* buffer, uint32_t length) {
  // strnlen stops at the first zero byte or at length, whichever comes first, so a reply without a
  // terminator is still read only within the buffer.
  const size_t size = strnlen(buffer, length);
  return platform::Utf8ToUtf16Lossy(std::string_view(buffer, size));
}

bool CopyToArray(std::u16string_view text, char16_t* array, size_t capacity) {
  // There must be room for the terminator: a text of capacity-1 units fits, one of capacity units
  // does not, and a zero capacity refuses every text.
  if (text.size() >= capacity) return false;
  std::memcpy(array, text.data(), text.size() * sizeof(char16_t));
  array[text.size()] = 0;
  return true;
}

}  // namespace cloud
