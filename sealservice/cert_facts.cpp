#include "sealservice/cert_facts.h"

#include <cstring>

#include "platform/os/codepage.h"
#include "support/helpers.h"

namespace sealservice {

CertParserPtr ParseCert(const std::u16string& text) { return CertParserPtr(DecodeCert(text.c_str())); }

std::u16string KeyIdentifier(CVEMO_CertParser& parser, int keyType) {
  if (keyType == 2) return u"gass";
  if (keyType == 3) return u"skf_kfx";
  char buffer[200] = {};
  uint32_t size = sizeof buffer;
  if (parser.GetExtension(kKeyIdExtensionOid, buffer, &size) == 0) return {};
  // The library cuts a long value to the buffer; the last byte stays zero so the text always
  // ends inside the buffer.
  buffer[sizeof buffer - 1] = 0;
  return platform::AnsiToWide(std::string(buffer + 2, ::strnlen(buffer + 2, sizeof buffer - 2)));
}

std::u16string CertTimeText(int64_t time) { return formatSlashTime(time, false); }

bool SameSerialNumber(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool CertValidAt(int64_t from, int64_t to, int64_t time) { return from <= time && time <= to; }

}  // namespace sealservice
