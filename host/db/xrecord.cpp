#include "host/db/xrecord.h"

#include "host/db/database_impl.h"
#include "host/db/tag_lines.h"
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

// The chain is every tag after the record's flag (280) in the AcDbXrecord subclass, up to
// the next marker or extended data (1001); a record with subclass markers but not this one
// has no chain, and one without markers has all its tags up to extended data.
static std::pair<std::size_t, std::size_t> chainRange(const AcDbXrecord& x) {
  const cadhost::TagList& t = x.tags();
  const std::size_t data = x.view().xdataBegin();
  bool anyMarker = false;
  std::size_t b = data;
  for (std::size_t i = 0; i < data; ++i) {
    if (t[i].code != 100) continue;
    anyMarker = true;
    if (t[i].value() == "AcDbXrecord") {
      b = i + 1;
      break;
    }
  }
  if (!anyMarker) b = 0;
  std::size_t e = b;
  while (e < data && !(anyMarker && t[e].code == 100)) ++e;
  if (b < e && t[b].code == 280) ++b;
  return {b, e};
}

namespace {

// Fills `rb`, which holds no value yet, with the chain item of a tag; points take the tags
// of their other coordinates from `more`, which answers the next tag's value when its code
// is the one asked for.
template <class NextIf>
void fillChainItem(AcResBuf& rb, int code, std::string_view value, bool utf8, const std::string& cp, NextIf&& more) {
  rb.restype = code;
  if (AcDbXrecord::isPointCode(code)) {
    rb.point.x = cadhost::parseDouble(value).value_or(0);
    if (auto y = more(code + 10)) rb.point.y = cadhost::parseDouble(*y).value_or(0);
    if (auto z = more(code + 20)) rb.point.z = cadhost::parseDouble(*z).value_or(0);
    return;
  }
  switch (cadhost::tagTypeOf(code)) {
    case cadhost::TagType::kReal: rb.real = cadhost::parseDouble(value).value_or(0); break;
    case cadhost::TagType::kInt:
    case cadhost::TagType::kBool: rb.integer = cadhost::parseInt(value).value_or(0); break;
    case cadhost::TagType::kText:
      if (!value.empty()) rb.text = cadhost::decodeXrecordText(value, utf8, cp);
      break;
    default: rb.text = std::u16string(value.begin(), value.end()); break;
  }
}

// An empty text: the most common item by far (seal records are mostly zero units).
bool isEmptyText(int code, std::string_view value) { return value.empty() && code >= 1 && code <= 9; }

// Calls onTag(code, value, more) for the first tag of every chain item of a record's text as
// loaded (see AcDbObject::unsplitFileText), with the same range rules as chainRange, so that
// reading a seal record of tens of thousands of items neither makes nor keeps a tag list.
template <class OnTag>
void walkChainText(std::string_view text, OnTag&& onTag) {
  cadhost::TagLineWalker walk(text);
  cadhost::Tag t;
  // Find where the chain starts: after the AcDbXrecord marker, or at the first tag when the
  // record has no subclass markers at all. Extended data (1001) ends the search.
  std::size_t start = 0;
  bool found = false, anyMarker = false;
  while (walk.next(t)) {
    if (t.code == 1001) break;
    if (t.code != 100) continue;
    anyMarker = true;
    if (t.value() == "AcDbXrecord") {
      found = true;
      start = walk.offset();
      break;
    }
  }
  if (!found && anyMarker) return;
  walk = cadhost::TagLineWalker(text.substr(start));
  bool first = true;
  // The tag read past a point's coordinates, handed to the loop as its next tag.
  bool held = false;
  for (;;) {
    if (!held && !walk.next(t)) break;
    held = false;
    if (t.code == 1001 || (found && t.code == 100)) break;
    if (first && t.code == 280) {
      first = false;
      continue;
    }
    first = false;
    const std::size_t copies = isEmptyText(t.code, t.value()) ? walk.skipCopies() : 0;
    onTag(t.code, t.value(), 1 + copies, [&](int want) -> std::optional<std::string_view> {
      if (held || !walk.next(t)) return std::nullopt;
      if (t.code == want) return t.value();
      held = true;
      return std::nullopt;
    });
  }
}

// The same over the record's tag list, once it has one.
template <class OnTag>
void walkChainTags(const AcDbXrecord& x, OnTag&& onTag) {
  // Plain names, not a structured binding: the lambda below captures the end.
  const std::pair<std::size_t, std::size_t> range = chainRange(x);
  const std::size_t b = range.first, e = range.second;
  const auto& t = x.tags();
  for (std::size_t i = b; i < e; ++i) {
    std::size_t count = 1;
    if (isEmptyText(t[i].code, t[i].value()))
      while (i + 1 < e && t[i + 1].code == t[i].code && t[i + 1].value().empty()) ++i, ++count;
    onTag(t[i].code, t[i].value(), count, [&](int want) -> std::optional<std::string_view> {
      if (i + 1 < e && t[i + 1].code == want) return t[++i].value();
      return std::nullopt;
    });
  }
}

template <class OnTag>
void walkChain(const AcDbXrecord& x, OnTag&& onTag) {
  if (std::string_view text = x.unsplitFileText(); !text.empty()) walkChainText(text, onTag);
  else walkChainTags(x, onTag);
}

}  // namespace

Acad::ErrorStatus AcDbXrecord::rbChain(AcResBufChain& chain) const {
  chain.clear();
  auto* slot = objectId().slot();
  const bool utf8 = !slot || !slot->db || slot->db->isUtf8();
  const std::string cp = slot && slot->db ? slot->db->codePageName() : std::string();
  if (unsplitFileText().empty()) {
    auto [b, e] = chainRange(*this);
    chain.reserve(e - b);  // one allocation for a chain of tens of thousands of items
  }
  walkChain(*this, [&](int code, std::string_view value, std::size_t count, auto&& more) {
    if (isEmptyText(code, value)) {
      AcResBuf empty;
      empty.restype = code;
      chain.insert(chain.end(), count, empty);
      return;
    }
    // Made in place: seal records are tens of thousands of items.
    fillChainItem(chain.emplace_back(), code, value, utf8, cp, more);
  });
  return Acad::eOk;
}

Acad::ErrorStatus AcDbXrecord::visitRbChain(const std::function<void(const AcResBuf&, std::size_t)>& visit) const {
  auto* slot = objectId().slot();
  const bool utf8 = !slot || !slot->db || slot->db->isUtf8();
  const std::string cp = slot && slot->db ? slot->db->codePageName() : std::string();
  AcResBuf rb;
  walkChain(*this, [&](int code, std::string_view value, std::size_t count, auto&& more) {
    rb.text.clear();
    rb.point = {};
    rb.real = 0;
    rb.integer = 0;
    if (isEmptyText(code, value)) rb.restype = code;
    else fillChainItem(rb, code, value, utf8, cp, more);
    visit(rb, count);
  });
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
