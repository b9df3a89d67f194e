/*
 * Encodes DER elements into byte vectors and decodes them back through a pointer-walking Reader
 * and typed content readers. Writers build each value's content and wrap it with Tlv, which adds
 * the tag and a short- or long-form length; Sequence nests by concatenating finished TLVs.
 * Reader::Next hands out Elements that point into the caller's buffer, so each typed reader checks
 * the tag and the size before touching the content. OIDs go through OpenSSL's object functions in
 * both directions, and times are read and written as UTC with no local zone.
 */
#include "platform/softkey/der.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>

#include <algorithm>
#include <cstdio>

namespace softkey::der {

namespace {

// Short form for lengths below 128, else 0x80 plus the count of big-endian length bytes: 300
// becomes 0x82 0x01 0x2C. The bytes are collected least significant first in buf, then pushed in
// reverse.
void AppendLength(Bytes& out, size_t len) {
  if (len < 0x80) {
    out.push_back(static_cast<unsigned char>(len));
    return;
  }
  unsigned char buf[8];
  int n = 0;
  while (len > 0) {
    buf[n++] = static_cast<unsigned char>(len & 0xFF);
    len >>= 8;
  }
  out.push_back(static_cast<unsigned char>(0x80 | n));
  while (n > 0) out.push_back(buf[--n]);
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian), without the local zone.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so the leap day ends the year, and 146097 is the day count of 400
  // Gregorian years. For 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4 *
  // 146097 + 135080 = 719468, so the result is 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

Bytes Tlv(unsigned char tag, const Bytes& content) {
  Bytes out;
  // Room for the tag and a short length header; a longer header only makes the vector grow.
  out.reserve(content.size() + 6);
  out.push_back(tag);
  AppendLength(out, content.size());
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Sequence(std::initializer_list<Bytes> parts) { return Tlv(kSequence, Concat(parts)); }

Bytes Integer(int64_t value) {
  Bytes content;
  // Two's complement, minimal length.
  for (int shift = 56; shift >= 0; shift -= 8) content.push_back(static_cast<unsigned char>((value >> shift) & 0xFF));
  // Drops a leading byte while it only repeats the sign of the next one: 128 is 00..00 80 and
  // stops at 00 80 to stay positive, while -128 is FF..FF 80 and shrinks to 80. At least one byte
  // always remains.
  size_t start = 0;
  while (start + 1 < content.size() &&
         ((content[start] == 0x00 && (content[start + 1] & 0x80) == 0) ||
          (content[start] == 0xFF && (content[start + 1] & 0x80) != 0))) {
    ++start;
  }
  return Tlv(kInteger, Bytes(content.begin() + static_cast<long>(start), content.end()));
}

Bytes Boolean(bool value) { return Tlv(kBoolean, Bytes{static_cast<unsigned char>(value ? 0xFF : 0x00)}); }
Bytes Ia5(std::string_view text) { return Tlv(kIa5String, Bytes(text.begin(), text.end())); }
Bytes Utf8(std::string_view text) { return Tlv(kUtf8String, Bytes(text.begin(), text.end())); }
Bytes Octets(const Bytes& data) { return Tlv(kOctetString, data); }

Bytes BitString(const Bytes& data) {
  Bytes content(data.size() + 1, 0);  // the first byte counts unused bits: none
  std::copy(data.begin(), data.end(), content.begin() + 1);
  return Tlv(kBitString, content);
}

Bytes Oid(std::string_view dotted) {
  std::string text(dotted);
  // The second argument 1 makes OBJ_txt2obj accept only numeric dotted text, not object names.
  ASN1_OBJECT* obj = OBJ_txt2obj(text.c_str(), 1);
  if (obj == nullptr) return {};
  // The first call with a null output only measures; the second writes the full TLV, tag and
  // length included, into out.
  int len = i2d_ASN1_OBJECT(obj, nullptr);
  Bytes out;
  if (len > 0) {
    out.resize(static_cast<size_t>(len));
    unsigned char* p = out.data();
    i2d_ASN1_OBJECT(obj, &p);
  }
  ASN1_OBJECT_free(obj);
  return out;
}

Bytes GeneralizedTime(std::time_t when) {
  std::tm tm{};
  // gmtime_r gives UTC, so the trailing Z holds whatever the local zone is.
  gmtime_r(&when, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return Tlv(kGeneralizedTime, Bytes(buf, buf + 15));
}

bool Reader::Next(Element& out) {
  // start marks the tag byte so whole and wholeSize cover the header as well as the content. On a
  // false return p_ may already have moved past the header; Expect restores it.
  const unsigned char* start = p_;
  if (end_ - p_ < 2) return false;
  unsigned char tag = *p_++;
  if ((tag & 0x1F) == 0x1F) return false;  // multi-byte tags are never used here
  unsigned char first = *p_++;
  size_t len = 0;
  if (first < 0x80) {
    len = first;
  } else {
    int n = first & 0x7F;
    // n counts the length bytes, and 0 would be the indefinite form. Four bytes cap a length at
    // 0xFFFFFFFF.
    if (n == 0 || n > 4 || end_ - p_ < n) return false;  // no indefinite lengths, at most 4 GiB
    for (int i = 0; i < n; ++i) len = (len << 8) | *p_++;
  }
  // Checked after the header so a declared length beyond the span, such as 04 05 with two content
  // bytes left, is refused before any pointer goes past the end.
  if (static_cast<size_t>(end_ - p_) < len) return false;
  out.tag = tag;
  out.content = p_;
  out.size = len;
  out.whole = start;
  out.wholeSize = static_cast<size_t>(p_ + len - start);
  p_ += len;
  return true;
}

bool Reader::Expect(unsigned char tag, Element& out) {
  // Saving p_ first means a failed or mismatched read consumes nothing, so a caller can try an
  // optional field and go on.
  const unsigned char* saved = p_;
  if (!Next(out) || out.tag != tag) {
    p_ = saved;
    return false;
  }
  return true;
}

// Looks at the tag byte only; the element may still fail Next.
bool Reader::Peek(unsigned char tag) const { return p_ < end_ && *p_ == tag; }

bool ReadInteger(const Element& e, int64_t& out) {
  if (e.tag != kInteger || e.size == 0 || e.size > 8) return false;
  // Starting from -1 sign-extends a negative first byte: content 80 gives (-1 << 8) | 0x80 = -128.
  // Up to eight bytes fit int64_t.
  int64_t v = (e.content[0] & 0x80) ? -1 : 0;
  for (size_t i = 0; i < e.size; ++i) v = static_cast<int64_t>((static_cast<uint64_t>(v) << 8) | e.content[i]);
  out = v;
  return true;
}

bool ReadText(const Element& e, std::string& out) {
  if (e.tag != kIa5String && e.tag != kUtf8String) return false;
  out.assign(reinterpret_cast<const char*>(e.content), e.size);
  return true;
}

bool ReadOid(const Element& e, std::string& dotted) {
  if (e.tag != kOid || e.size == 0 || e.size > 128) return false;
  const unsigned char* p = e.whole;
  // d2i_ASN1_OBJECT parses the whole TLV, hence the pointer to whole rather than content.
  ASN1_OBJECT* obj = d2i_ASN1_OBJECT(nullptr, &p, static_cast<long>(e.wholeSize));
  if (obj == nullptr) return false;
  char buf[256];
  int n = OBJ_obj2txt(buf, sizeof buf, obj, 1);
  ASN1_OBJECT_free(obj);
  // OBJ_obj2txt returns the full text length even when buf is too small, so n of 256 or more means
  // the text was cut off and is refused.
  if (n <= 0 || n >= static_cast<int>(sizeof buf)) return false;
  dotted.assign(buf, static_cast<size_t>(n));
  return true;
}

bool ReadGeneralizedTime(const Element& e, std::time_t& out) {
  // Only the exact form YYYYMMDDHHMMSSZ is read: no fractions and no zone offsets.
  if (e.tag != kGeneralizedTime || e.size != 15 || e.content[14] != 'Z') return false;
  int v[6];
  const int widths[6] = {4, 2, 2, 2, 2, 2};
  size_t pos = 0;
  for (int i = 0; i < 6; ++i) {
    v[i] = 0;
    for (int k = 0; k < widths[i]; ++k, ++pos) {
      unsigned char c = e.content[pos];
      if (c < '0' || c > '9') return false;
      v[i] = v[i] * 10 + (c - '0');
    }
  }
  // Seconds up to 60 allow a leap second. For 20000229000000Z the day count is 11016, and 11016 *
  // 86400 = 951782400.
  if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 60) return false;
  int64_t days = DaysFromCivil(v[0], static_cast<unsigned>(v[1]), static_cast<unsigned>(v[2]));
  out = static_cast<std::time_t>(days * 86400 + v[3] * 3600 + v[4] * 60 + v[5]);
  return true;
}

bool ReadBitString(const Element& e, Bytes& out) {
  // The first content byte counts unused bits in the last byte; only 0 is accepted, so out holds
  // whole bytes.
  if (e.tag != kBitString || e.size < 1 || e.content[0] != 0) return false;
  out.assign(e.content + 1, e.content + e.size);
  return true;
}

}  // namespace softkey::der
