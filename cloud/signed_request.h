// The signed XML request of the cloud client: a template whose empty elements are filled in
// order, a signature over the filled text, the time and the request key, and the POST that
// carries it. Private to cloud/; the pieces are separate so that they can be checked alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/xml_doc.h"

namespace cloud {

class CStampClient;

struct RequestField {
  std::u16string_view name;
  std::variant<int32_t, std::u16string> value;  // integers are written with "%d"
};

struct SignedRequest {
  std::u16string text;     // the filled template exactly as it is sent
  std::string signature;   // 32 lower-case hex digits
  std::string body;        // text in UTF-8
};

// The value of an identifier element: the text, or "null" when it is absent or empty.
std::u16string NullIfEmpty(const char16_t* text);
// The "Timestamp" value: the low 32 bits of the time.
int32_t LowTimestamp(int64_t now);

// Fills the template's elements (in the order given) and signs the result with the time and
// the key: MD5 over UTF-8 of text + decimal time + key. Empty when the template lacks one
// of the elements or the text cannot be written as UTF-8.
std::optional<SignedRequest> BuildSignedRequest(std::u16string_view templateText,
                                                const std::vector<RequestField>& fields, int64_t now,
                                                std::u16string_view key);

// Sends a signed request to base URL + path + "?sign=" + signature and loads the reply into
// reply. The clock is read once: that one value fills the template's last element
// "Timestamp" (after the given fields) and goes into the signature, so the service checks
// the signature against the very time the request carries. Answers 0, or the result of the operation after recording its reason as the
// client's last error. The network check is the caller's.
int32_t PostSignedRequest(CStampClient& client, std::string_view path, std::u16string_view templateText,
                          const std::vector<RequestField>& fields, uint32_t replyCapacity, CXmlDoc& reply);

// The checks every XML reply passes: "Msg" present (its text becomes the last error), "Ret"
// present. Answers 0 with *ret set, or the failure result with the last error recorded.
int32_t CheckReply(CStampClient& client, CXmlDoc& reply, int32_t* ret);

// Looks up the child `name` of the current element and reads its text; a missing child
// records "查找XML节点(NAME)失败!" and answers false.
bool ReadChild(CStampClient& client, CXmlDoc& doc, std::u16string_view name, std::u16string* text);

}  // namespace cloud
