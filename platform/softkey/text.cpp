#include "platform/softkey/text.h"

#include <openssl/crypto.h>

#include <cstring>

#include "platform/os/base64.h"
#include "platform/os/codepage.h"

namespace softkey {

std::string Base64Encode(const unsigned char* data, size_t size) { return platform::Base64Encode(data, size); }

std::optional<Bytes> Base64Decode(std::string_view text) {
  // Certificates come wrapped in lines; white space anywhere is dropped first.
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    clean += c;
  }
  return platform::Base64Decode(clean);
}

std::string Utf8ToAnsi(std::string_view utf8) {
  return platform::WideToAnsi(platform::Utf8ToUtf16Lossy(utf8));
}

std::string AnsiToUtf8(std::string_view ansi) {
  return platform::Utf16ToUtf8Lossy(platform::AnsiToWide(ansi));
}

std::string CanonicalPinFromAnsi(std::string_view ansiPin) {
  const std::optional<std::u16string> wide = platform::DecodeCodePage(ansiPin, platform::AnsiCodePage());
  if (!wide) return std::string(ansiPin);
  const std::optional<std::string> utf8 = platform::Utf16ToUtf8(*wide);
  return utf8 ? *utf8 : std::string(ansiPin);
}

void CopyToField(char* field, size_t capacity, std::string_view text) {
  if (field == nullptr || capacity == 0) return;
  size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  if (n < text.size()) {
    // Do not leave the lead byte of a double-byte character alone at the end: count the run of
    // high-bit bytes before the cut; an odd run means the last byte is a lead byte.
    size_t run = 0;
    while (run < n && (static_cast<unsigned char>(text[n - 1 - run]) & 0x80)) ++run;
    if (run % 2 == 1) --n;
  }
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, capacity - n);
}

std::string FieldText(const char* field, size_t capacity) {
  if (field == nullptr) return {};
  size_t n = 0;
  while (n < capacity && field[n] != '\0') ++n;
  return std::string(field, n);
}

void WipeString(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

}  // namespace softkey
