/*
 * Fills and signs the XML request templates, posts them, and checks the XML replies for the seal
 * and notice requests. PostSignedRequest takes the settings and one clock reading from the
 * client's environment, appends Timestamp to the caller's fields and hands them to
 * BuildSignedRequest; the signature goes into the URL and the UTF-8 body into the POST. After the
 * reply is loaded, callers run CheckReply and then ReadChild on the same document, and each
 * failure leaves its reason as the client's last error.
 */
#include "cloud/signed_request.h"

#include <vector>

#include "cloud/stamp_client_impl.h"
#include "platform/os/codepage.h"
#include "support/helpers.h"

namespace cloud {
namespace {

// The longest URL a request may have (a 1024-byte buffer with its terminator).
constexpr size_t kMaxUrlLength = 1023;

}  // namespace

std::u16string NullIfEmpty(const char16_t* text) {
  if (text == nullptr || text[0] == 0) return u"null";
  return text;
}

// Keeps the low 32 bits as a signed value: now = 5 gives 5, now = 4294967295 gives -1, and now =
// 4294967301 gives 5 again.
int32_t LowTimestamp(int64_t now) { return static_cast<int32_t>(static_cast<uint32_t>(now & 0xFFFFFFFF)); }

std::optional<SignedRequest> BuildSignedRequest(std::u16string_view templateText,
                                                const std::vector<RequestField>& fields, int64_t now,
                                                std::u16string_view key) {
  CXmlDoc doc;
  doc.LoadText(templateText);
  for (const RequestField& field : fields) {
    // Fields are looked up in the order given, which matches the element order of each template in
    // seal_query.cpp; a name the template lacks drops the whole request.
    if (!doc.FindChild(field.name)) return std::nullopt;
    const bool set = std::holds_alternative<int32_t>(field.value)
                         ? doc.SetChildText(std::get<int32_t>(field.value))
                         : doc.SetChildText(std::get<std::u16string>(field.value));
    if (!set) return std::nullopt;
  }
  SignedRequest request;
  request.text = doc.GetText();
  // Signature input is the filled text, then the decimal time, then the key; with now = 42 the
  // text is followed by "42" and then the key before hashing.
  const std::string time = std::to_string(now);
  std::u16string input = request.text;
  input.append(time.begin(), time.end());
  input.append(key);
  const std::optional<std::string> inputUtf8 = platform::Utf16ToUtf8(input);
  const std::optional<std::string> body = platform::Utf16ToUtf8(request.text);
  if (!inputUtf8 || !body) return std::nullopt;
  request.signature = toHex16(md5(inputUtf8->data(), inputUtf8->size()));
  request.body = *body;
  return request;
}

int32_t PostSignedRequest(CStampClient& client, std::string_view path, std::u16string_view templateText,
                          const std::vector<RequestField>& fields, uint32_t replyCapacity, CXmlDoc& reply) {
  const ClientSettings settings = client.environment().Settings();
  // One reading of the clock: the same time in "Timestamp" and in the signature.
  const int64_t now = client.environment().Now();
  const RequestField timestamp{u"Timestamp", LowTimestamp(now)};
  std::vector<RequestField> stamped = fields;
  stamped.push_back(timestamp);
  const std::optional<SignedRequest> request = BuildSignedRequest(templateText, stamped, now, settings.requestKey);
  if (!request) {
    // Only an argument that is not valid UTF-16 (an unpaired surrogate) gets here.
    client.SetError(kConnectFailed2);
    return kStampBadArgument;
  }
  std::string url = platform::WideToAnsi(client.baseUrl);
  url.append(path).append("?sign=").append(request->signature);
  if (url.size() > kMaxUrlLength) {
    client.SetError(kUrlTooLong);
    return kStampBadArgument;
  }
  std::vector<char> buffer(replyCapacity);
  uint32_t length = replyCapacity;
  const int32_t status = HttpPost(url.c_str(), client.proxy(), request->body.data(),
                                  static_cast<uint32_t>(request->body.size()), buffer.data(), &length,
                                  settings.transport);
  if (status != kHttpOk) {
    client.SetError(kConnectFailed2);
    return status;
  }
  reply.LoadText(DecodeReply(buffer.data(), length));
  return kStampOk;
}

int32_t CheckReply(CStampClient& client, CXmlDoc& reply, int32_t* ret) {
  // A reply without Msg is reported as no connection, the same result as a failed network check.
  if (!reply.FindChild(u"Msg")) {
    client.SetError(kConnectFailed3);
    return kStampNoConnection;
  }
  // The Msg text is stored as the last error even when the reply later succeeds, so callers can
  // show the service's message with any result.
  client.SetError(reply.GetChildText());
  if (!reply.FindChild(u"Ret")) {
    client.SetError(MissingElementText(u"Ret"));
    return kStampMissingElement;
  }
  *ret = ReadLeadingInt(reply.GetChildText());
  return kStampOk;
}

bool ReadChild(CStampClient& client, CXmlDoc& doc, std::u16string_view name, std::u16string* text) {
  if (!doc.FindChild(name)) {
    client.SetError(MissingElementText(name));
    return false;
  }
  *text = doc.GetChildText();
  return true;
}

}  // namespace cloud
