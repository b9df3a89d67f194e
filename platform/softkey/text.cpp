#include "platform/softkey/text.h"

#include <openssl/crypto.h>

#include <cstring>

#include "platform/os/codepage.h"

namespace softkey {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string Base64Encode(const unsigned char* data, size_t size) {
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8) | data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (size - i == 1) {
    unsigned v = unsigned(data[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (size - i == 2) {
    unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::optional<Bytes> Base64Decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    clean += c;
  }
  if (clean.size() % 4 != 0) return std::nullopt;
  Bytes out;
  out.reserve(clean.size() / 4 * 3);
  for (size_t i = 0; i < clean.size(); i += 4) {
    int s[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      unsigned char c = static_cast<unsigned char>(clean[i + k]);
      if (c == '=') {
        // Padding only at the very end, at most two characters.
        if (i + 4 != clean.size() || k < 2) return std::nullopt;
        s[k] = 0;
        ++pad;
      } else {
        if (pad > 0) return std::nullopt;
        s[k] = Sextet(c);
        if (s[k] < 0) return std::nullopt;
      }
    }
    unsigned v = (unsigned(s[0]) << 18) | (unsigned(s[1]) << 12) | (unsigned(s[2]) << 6) | unsigned(s[3]);
    out.push_back(static_cast<unsigned char>(v >> 16));
    if (pad < 2) out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<unsigned char>(v & 0xFF));
  }
  return out;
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
