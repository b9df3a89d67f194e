#include "host/db/xrecord.h"

#include "host/db/database_impl.h"
#include "host/db/text_codec.h"

AcDbXrecord::AcDbXrecord() {
  setDxfRecordName("XRECORD");
  setRxClass(acrxFindClass("AcDbXrecord"));
  cadhost::TextStore::Builder b;
  b.add(100, "AcDbXrecord");
  b.add(280, "1");
  mutableTags() = b.finish(textStore());
}

bool AcDbXrecord::isTextCode(int code) {
  return cadhost::tagTypeOf(code) == cadhost::TagType::kText;
}

bool AcDbXrecord::isPointCode(int code) {
  return (code >= 10 && code <= 18) || (code >= 1010 && code <= 1013);
}

// The chain is every tag after the record's flag (280) in the AcDbXrecord subclass.
static std::pair<std::size_t, std::size_t> chainRange(const AcDbXrecord& x) {
  auto [b, e] = x.view().subclassRange("AcDbXrecord");
  if (b < e && x.tags()[b].code == 280) ++b;
  return {b, e};
}

Acad::ErrorStatus AcDbXrecord::rbChain(AcResBufChain& chain) const {
  chain.clear();
  auto [b, e] = chainRange(*this);
  const auto& t = tags();
  auto* slot = objectId().slot();
  const bool utf8 = !slot || !slot->db || slot->db->isUtf8();
  const std::string cp = slot && slot->db ? slot->db->codePageName() : std::string();
  // Seal records are chains of tens of thousands of items: one allocation for all of them.
  chain.reserve(e - b);
  for (std::size_t i = b; i < e; ++i) {
    AcResBuf rb;
    rb.restype = t[i].code;
    if (isPointCode(rb.restype)) {
      rb.point.x = cadhost::parseDouble(t[i].value()).value_or(0);
      if (i + 1 < e && t[i + 1].code == rb.restype + 10) rb.point.y = cadhost::parseDouble(t[++i].value()).value_or(0);
      if (i + 1 < e && t[i + 1].code == rb.restype + 20) rb.point.z = cadhost::parseDouble(t[++i].value()).value_or(0);
    } else {
      switch (cadhost::tagTypeOf(rb.restype)) {
        case cadhost::TagType::kReal: rb.real = cadhost::parseDouble(t[i].value()).value_or(0); break;
        case cadhost::TagType::kInt:
        case cadhost::TagType::kBool: rb.integer = cadhost::parseInt(t[i].value()).value_or(0); break;
        case cadhost::TagType::kText:
          if (!t[i].value().empty()) rb.text = cadhost::decodeXrecordText(t[i].value(), utf8, cp);
          break;
        default: rb.text = std::u16string(t[i].value().begin(), t[i].value().end()); break;
      }
    }
    chain.push_back(std::move(rb));
  }
  return Acad::eOk;
}

Acad::ErrorStatus AcDbXrecord::setFromRbChain(const AcResBufChain& chain) {
  if (!objectId().isNull())
    if (auto es = assertWriteEnabled(); es != Acad::eOk) return es;
  auto* slot = objectId().slot();
  const bool utf8 = !slot || !slot->db || slot->db->isUtf8();
  const std::string cp = slot && slot->db ? slot->db->codePageName() : std::string();
  auto [b, e] = chainRange(*this);
  cadhost::TextStore::Builder bl;
  std::string buf;
  for (const auto& rb : chain) {
    if (isPointCode(rb.restype)) {
      bl.addPoint(rb.restype, rb.point);
      continue;
    }
    switch (cadhost::tagTypeOf(rb.restype)) {
      case cadhost::TagType::kReal: bl.addDouble(rb.restype, rb.real); break;
      case cadhost::TagType::kInt:
      case cadhost::TagType::kBool: bl.addInt(rb.restype, rb.integer); break;
      case cadhost::TagType::kText:
        buf.clear();
        cadhost::encodeXrecordText(rb.text, utf8, cp, buf);
        bl.add(rb.restype, buf);
        break;
      default: bl.add(rb.restype, std::string(rb.text.begin(), rb.text.end())); break;
    }
  }
  // Rebuild with a fresh store, so texts of earlier chains are released.
  cadhost::TextStore fresh;
  auto chainTags = bl.finish(fresh);
  auto& t = mutableTags();
  cadhost::TagList out(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(b));
  out.insert(out.end(), chainTags.begin(), chainTags.end());
  out.insert(out.end(), t.begin() + static_cast<std::ptrdiff_t>(e), t.end());
  // The kept head and tail may point into the old store: copy them into the new one.
  cadhost::TextStore::Builder all;
  for (const auto& tag : out) all.add(tag.code, tag.value());
  cadhost::TextStore store;
  auto rebuilt = all.finish(store);
  textStore() = std::move(store);
  t = std::move(rebuilt);
  setModifiedSinceLoad(true);
  return Acad::eOk;
}
