// AcDbXrecord and result-buffer chains: an XRecord holds a list of typed values, each with
// its DXF group code. Texts are UTF-16 and may hold any 16-bit units (seal records are
// binary data carried as texts); the DXF writer escapes what a file line cannot carry.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/db/geometry.h"
#include "host/db/object.h"

// One value of a chain. Which member is meaningful follows from the group code:
// texts (1-9, 100-102, 300-309, 410-419, 430-439, 470-479, 999, 1000-1003) in `text`,
// points (10-18, 1010-1013) in `point`, other reals in `real`, integers and booleans in
// `integer`, handles (320-369, 390-399, 480-481, 1005) and binary chunks (310-319, 1004)
// as their hexadecimal text in `text`.
struct AcResBuf {
  int restype = 0;
  std::u16string text;
  AcGePoint3d point;
  double real = 0;
  long long integer = 0;

  static AcResBuf makeText(int code, std::u16string value) {
    AcResBuf rb;
    rb.restype = code;
    rb.text = std::move(value);
    return rb;
  }
  static AcResBuf makeInt(int code, long long value) {
    AcResBuf rb;
    rb.restype = code;
    rb.integer = value;
    return rb;
  }
  static AcResBuf makeReal(int code, double value) {
    AcResBuf rb;
    rb.restype = code;
    rb.real = value;
    return rb;
  }
  friend bool operator==(const AcResBuf&, const AcResBuf&) = default;
};
using AcResBufChain = std::vector<AcResBuf>;

class AcDbXrecord : public AcDbObject {
 public:
  AcDbXrecord();
  // The chain, decoded from the record's tags.
  Acad::ErrorStatus rbChain(AcResBufChain& chain) const;
  // The same items, handed to `visit` in order without making the chain (the item is valid
  // only during the call): for long chains read once, such as seal records. The second
  // argument says how many times the item stands there in a row: equal empty texts that
  // follow each other come as one call (seal records are mostly runs of thousands of them);
  // every other item comes with 1.
  Acad::ErrorStatus visitRbChain(const std::function<void(const AcResBuf&, std::size_t)>& visit) const;
  // Replaces the chain. Requires a write open (or a new object).
  Acad::ErrorStatus setFromRbChain(const AcResBufChain& chain);
  // True for group codes whose values are texts in a chain.
  static bool isTextCode(int code);
  static bool isPointCode(int code);
};
