// A small DER writer and a bounds-checked DER reader for the electronic seal and electronic
// signature structures this library builds and parses by hand.
//
// Only definite lengths and single-byte tags are supported, which is all these structures use.
// The reader never reads outside the span it was given; every malformed input is a false return.
// Reader objects borrow the bytes they read: the caller keeps them alive while reading.
#pragma once

#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace softkey::der {

using Bytes = std::vector<unsigned char>;

enum Tag : unsigned char {
  kBoolean = 0x01,
  kInteger = 0x02,
  kBitString = 0x03,
  kOctetString = 0x04,
  kOid = 0x06,
  kUtf8String = 0x0C,
  kIa5String = 0x16,
  kGeneralizedTime = 0x18,
  kSequence = 0x30,
  kContext0 = 0xA0,       // [0] constructed
  kContext0Prim = 0x80,   // [0] primitive (IMPLICIT over a primitive type)
};

// Writers: each returns one complete TLV.
Bytes Tlv(unsigned char tag, const Bytes& content);
Bytes Sequence(std::initializer_list<Bytes> parts);
Bytes Concat(std::initializer_list<Bytes> parts);
Bytes Integer(int64_t value);
Bytes Boolean(bool value);
Bytes Ia5(std::string_view text);
Bytes Utf8(std::string_view text);
Bytes Octets(const Bytes& data);
// A BIT STRING with no unused bits.
Bytes BitString(const Bytes& data);
// Dotted OID text such as "1.2.156.10197.1.501"; empty result for a malformed text.
Bytes Oid(std::string_view dotted);
// UTC time as "YYYYMMDDHHMMSSZ".
Bytes GeneralizedTime(std::time_t when);

// One element read from DER: its tag, its content bytes, and the whole TLV.
struct Element {
  unsigned char tag = 0;
  const unsigned char* content = nullptr;
  size_t size = 0;
  const unsigned char* whole = nullptr;
  size_t wholeSize = 0;

  Bytes ContentBytes() const { return Bytes(content, content + size); }
  Bytes WholeBytes() const { return Bytes(whole, whole + wholeSize); }
};

class Reader {
 public:
  Reader(const unsigned char* data, size_t size) : p_(data), end_(data + size) {}
  explicit Reader(const Element& constructed) : Reader(constructed.content, constructed.size) {}

  bool AtEnd() const { return p_ == end_; }
  // Reads the next element; false on malformed or truncated input.
  bool Next(Element& out);
  // Reads the next element and requires its tag.
  bool Expect(unsigned char tag, Element& out);
  // True (and nothing consumed) when the next element has this tag.
  bool Peek(unsigned char tag) const;

 private:
  const unsigned char* p_;
  const unsigned char* end_;
};

// Typed readers of one element's content; false on a wrong tag or a bad value.
bool ReadInteger(const Element& e, int64_t& out);
bool ReadText(const Element& e, std::string& out);  // IA5String or UTF8String
bool ReadOid(const Element& e, std::string& dotted);
bool ReadGeneralizedTime(const Element& e, std::time_t& out);
bool ReadBitString(const Element& e, Bytes& out);  // requires 0 unused bits

}  // namespace softkey::der
