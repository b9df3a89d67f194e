/*
 * Holds the text that tags point into, splits and searches tag lines, reads and writes numbers in
 * tag values, sorts group codes into value types, and answers look-ups by subclass over an
 * object's tags. TextStore::keep copies text into blocks that never move. Builder gathers values
 * into one string and, in finish, stores that string once and slices the tags out of the copy.
 * TagView look-ups first take a range from subclassRange, which uses the index when it covers the
 * tags and scans otherwise, then walk that range through placeInSubclass. findTagInText gives the
 * same answer in one pass over the raw text.
 */
#include "host/db/tag.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "host/db/tag_index.h"
#include "host/db/tag_lines.h"

namespace cadhost {

std::string_view TextStore::keep(std::string_view text) {
  // The extra byte means even an empty text gets its own allocation; make_unique<char[]>
  // value-initialises it to zero.
  auto block = std::make_unique<char[]>(text.size() + 1);
  // The copy is skipped for an empty text, whose data() may be null.
  if (!text.empty()) std::memcpy(block.get(), text.data(), text.size());
  std::string_view view(block.get(), text.size());
  // Moving the unique_ptr moves only the pointer, so `view` stays valid when blocks_ grows.
  blocks_.push_back(std::move(block));
  return view;
}

void TextStore::Builder::add(int code, std::string_view value) {
  // The range is kept as an offset and length rather than a pointer, because text_ may reallocate
  // as it grows; finish turns the ranges into views.
  codes_.push_back({code, {text_.size(), value.size()}});
  text_.append(value);
}

void TextStore::Builder::addDouble(int code, double value) { add(code, formatDouble(value)); }

void TextStore::Builder::addInt(int code, long long value) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  // Any long long fits in 20 characters, so the 32-byte buffer always suffices and r.ptr marks the
  // end of the digits.
  add(code, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// With firstCode 10 the coordinates go to codes 10, 20 and 30, the layout that TagView::point
// reads back.
void TextStore::Builder::addPoint(int firstCode, const AcGePoint3d& p, bool withZ) {
  addDouble(firstCode, p.x);
  addDouble(firstCode + 10, p.y);
  if (withZ) addDouble(firstCode + 20, p.z);
}

TagList TextStore::Builder::finish(TextStore& store) {
  // Only the final text is copied. For example, add(8, "0") then add(40, "2.5") gives text_ "02.5"
  // and ranges {0,1} and {1,3}, which become "0" and "2.5" inside the stored copy.
  std::string_view all = store.keep(text_);
  TagList tags;
  tags.reserve(codes_.size());
  for (const auto& [code, range] : codes_) tags.emplace_back(code, all.substr(range.first, range.second));
  // Clearing both lists lets the same Builder start a new tag list.
  codes_.clear();
  text_.clear();
  return tags;
}

TagList splitTagLines(std::string_view text) {
  TagList tags;
  // Each tag takes two lines. For example, "8\n0\n" has 2 newlines, and (2 + 1) / 2 reserves 1
  // tag; a last line without its newline is still counted.
  tags.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n') + 1) / 2);
  TagLineWalker walk(text);
  Tag t;
  while (walk.next(t)) tags.push_back(t);
  return tags;
}

std::optional<std::string_view> findTagInText(std::string_view text, std::string_view marker, int code) {
  // One pass with the answers of TagView::find: the range is the first subclass named
  // `marker`, or the whole data part when `marker` is empty or the object has no subclass of
  // that name; the last tag of the code in the range answers.
  bool inTarget = false, seenTarget = false, inGroup = false;
  // inRange is the last match inside the first subclass named `marker`; anywhere is the last match
  // in the whole data part, the answer used when that marker never appears.
  std::optional<std::string_view> inRange, anywhere;
  TagLineWalker walk(text);
  Tag t;
  while (walk.next(t)) {
    const TagPlace place = placeInSubclass(t, inGroup);
    // Tags after the first 101 or 1001 are never read.
    if (place == TagPlace::kEnd) break;
    const std::string_view value = t.value();
    // With an empty marker, markers are not handled here: they fall through and count as data-part
    // tags, as in find's whole-range walk.
    if (place == TagPlace::kMarker && !marker.empty()) {
      // Only the first subclass of that name counts, so once it closes the answer is settled.
      if (inTarget) return inRange;  // the subclass ended: nothing later changes the answer
      if (code == 100) anywhere = value;  // a marker is a tag of the data part too
      // A second marker with the same name does not reopen the range, because seenTarget is
      // already set.
      inTarget = !seenTarget && value == marker;
      seenTarget = seenTarget || inTarget;
      continue;
    }
    if (!isSubclassValue(place) || t.code != code) continue;
    anywhere = value;
    if (inTarget) inRange = value;
  }
  // Once the marker has been seen, the answer is inRange even when it is empty; the answer does
  // not fall back to the whole data part.
  return seenTarget ? inRange : anywhere;
}

std::string formatDouble(double value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  // std::to_chars without a format gives the shortest text that reads back as the same double, for
  // example "3" or "1e+20".
  std::string s(buf, r.ptr);
  // DXF readers expect a decimal point in reals; "1e+20" reads fine, "3" is written "3.0".
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

// Trailing '\r' is removed as well, so values from CRLF lines read the same as those from bare
// newlines.
static std::string_view trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
  return t;
}

// Plain decimals ("-12.375000", "3") whose digits, read as one integer, stay within 2^53
// and that have at most 22 digits after the point: the integer and the power of ten are
// then both exact doubles, so one division gives the correctly rounded value, the same bits
// std::from_chars gives. Anything else (exponents, long digit strings, "inf", ".5") is
// left to from_chars.
static bool parsePlainDecimal(std::string_view text, double& out) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* p = text.data();
  const char* const end = p + text.size();
  // A sign with no digits, such as "-", fails at the integer-digit check below.
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  std::uint64_t mantissa = 0;
  int digits = 0, fraction = 0;
  const char* const intStart = p;
  for (; p != end && *p >= '0' && *p <= '9'; ++p, ++digits)
    mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
  // An integer part is required, so ".5" goes to from_chars.
  if (p == intStart) return false;
  if (p != end && *p == '.') {
    const char* const fracStart = ++p;
    for (; p != end && *p >= '0' && *p <= '9'; ++p, ++digits, ++fraction)
      mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    // A point with no digits after it, such as "3.", also goes to from_chars.
    if (p == fracStart) return false;
  }
  // Nineteen digits cannot overflow 64 bits; the checks after that keep the result exact.
  if (p != end || digits > 19 || fraction > 22 || mantissa > (std::uint64_t{1} << 53)) return false;
  double v = static_cast<double>(mantissa);
  // For example, "-12.375000" gives mantissa 12375000 and fraction 6, so v = 12375000 / 1e6 =
  // 12.375, which is then negated.
  if (fraction > 0) v /= kPow10[fraction];
  out = negative ? -v : v;
  return true;
}

std::optional<double> parseDouble(std::string_view text) {
  text = trim(text);
  // The leading '+' is removed because std::from_chars does not accept one.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0;
  if (parsePlainDecimal(text, v)) return v;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // Trailing characters reject the text, so "1x" gives nullopt rather than 1.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

std::optional<long long> parseInt(std::string_view text) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

std::optional<std::uint64_t> parseHex(std::string_view text) {
  text = trim(text);
  std::uint64_t v = 0;
  // In base 16, from_chars takes no "0x" prefix and no sign, so "0x1F" stops at 'x' and is
  // rejected.
  auto r = std::from_chars(text.data(), text.data() + text.size(), v, 16);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

// The ranges do not overlap, so the order of the checks changes no answer. Codes outside every
// range, such as 100, 102, 300–309 and 1000, fall through to text.
TagType tagTypeOf(int code) {
  if (code >= 0 && code <= 9) return TagType::kText;
  if (code == 105 || (code >= 320 && code <= 369) || (code >= 390 && code <= 399) ||
      code == 480 || code == 481 || code == 1005)
    return TagType::kHandle;
  if ((code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239) ||
      (code >= 460 && code <= 469) || (code >= 1010 && code <= 1059))
    return TagType::kReal;
  if ((code >= 60 && code <= 99) || (code >= 160 && code <= 179) || (code >= 270 && code <= 289) ||
      (code >= 370 && code <= 389) || (code >= 400 && code <= 409) || (code >= 420 && code <= 429) ||
      (code >= 440 && code <= 459) || (code >= 1060 && code <= 1071))
    return TagType::kInt;
  if (code >= 290 && code <= 299) return TagType::kBool;
  if ((code >= 310 && code <= 319) || code == 1004) return TagType::kBinary;
  return TagType::kText;
}

std::size_t TagView::xdataBegin() const {
  // The index is used only when it covers these tags; the scan below gives the same answer without
  // it.
  if (index_ && index_->covers(tags_)) return index_->xdataBegin();
  for (std::size_t i = 0; i < tags_.size(); ++i)
    if (tags_[i].code == 1001) return i;
  return tags_.size();
}

std::size_t TagView::dataEnd() const {
  if (index_ && index_->covers(tags_)) return index_->dataEnd();
  for (std::size_t i = 0; i < tags_.size(); ++i)
    if (endsDataPart(tags_[i].code)) return i;
  return tags_.size();
}

std::pair<std::size_t, std::size_t> TagView::subclassRange(std::string_view marker) const {
  // When the index has no answer for this marker, the scan below decides.
  if (index_ && index_->covers(tags_))
    if (auto range = index_->subclassRange(tags_, marker)) return *range;
  const std::size_t end = dataEnd();
  if (marker.empty()) return {0, end};
  for (std::size_t i = 0; i < end; ++i) {
    if (tags_[i].code != 100) continue;
    if (sameShortText(tags_[i].value(), marker)) {
      // The range starts after the first matching marker and runs to the next marker of any name,
      // or to the end of the data part.
      std::size_t j = i + 1;
      while (j < end && tags_[j].code != 100) ++j;
      return {i + 1, j};
    }
  }
  // Without its marker (R12 drawings, and entities other programs write without markers)
  // a subclass's values may stand anywhere in the data part.
  return {0, end};
}

std::optional<std::size_t> TagView::find(std::string_view marker, int code) const {
  auto [b, e] = subclassRange(marker);
  // inGroup starts false at b, because b is either 0 or just after a marker, and a marker closes
  // any open group.
  bool inGroup = false;
  std::optional<std::size_t> found;
  for (std::size_t i = b; i < e; ++i)
    if (isSubclassValue(placeInSubclass(tags_[i], inGroup)) && tags_[i].code == code) found = i;
  return found;
}

std::optional<std::size_t> TagView::ownerAt() const {
  const std::size_t end = dataEnd();
  bool inGroup = false;
  for (std::size_t i = 0; i < end; ++i) {
    const TagPlace place = placeInSubclass(tags_[i], inGroup);
    // The owner link must come before the first marker; a 330 inside an application group is
    // kInGroup and is skipped.
    if (place == TagPlace::kMarker) return std::nullopt;
    if (place == TagPlace::kData && tags_[i].code == 330) return i;
  }
  return std::nullopt;
}

void TagView::findFirst(std::string_view marker, std::span<const int> codes, std::span<std::size_t> at) const {
  // npos stands for "not found"; realAt and pointAt treat any index at or past size() as none.
  for (std::size_t& a : at) a = std::string_view::npos;
  auto [b, e] = subclassRange(marker);
  bool inGroup = false;
  for (std::size_t i = b; i < e; ++i) {
    const Tag& t = tags_[i];
    if (!isSubclassValue(placeInSubclass(t, inGroup))) continue;
    for (std::size_t k = 0; k < codes.size(); ++k)
      if (codes[k] == t.code) at[k] = i;
  }
}

namespace {

// The last tag of each wanted code, for findFirst2. Codes below 64 are looked up in a bit
// mask first: most tags of a subclass are not asked for (the y and z of points).
struct CodeSet {
  std::span<const int> codes;
  std::span<std::size_t> at;
  // Bit n is set when code n (0 to 63) is asked for.
  std::uint64_t low = 0;
  // Set when any code lies outside 0–63; such codes always go through the loop in offer.
  bool high = false;
  explicit CodeSet(std::span<const int> c, std::span<std::size_t> a) : codes(c), at(a) {
    for (int code : codes) {
      if (code >= 0 && code < 64) low |= std::uint64_t{1} << code;
      else high = true;
    }
    forget();
  }
  void forget() {
    for (std::size_t& i : at) i = std::string_view::npos;
  }
  void offer(int code, std::size_t i) {
    // For the codes {10, 40, 39, 210}, code 20 is rejected by the mask alone; because 210 sets
    // `high`, every code of 64 or more still reaches the loop.
    if (code >= 0 && code < 64 ? ((low >> code) & 1) == 0 : !high) return;
    for (std::size_t k = 0; k < codes.size(); ++k)
      if (codes[k] == code) at[k] = i;
  }
};

}  // namespace

void TagView::findFirst2(std::string_view markerA, std::span<const int> codesA, std::span<std::size_t> atA,
                         std::string_view markerB, std::span<const int> codesB, std::span<std::size_t> atB) const {
  // Building the two CodeSets also resets atA and atB to npos, so codes that are never offered
  // read as none.
  CodeSet a(codesA, atA), b(codesB, atB);
  tag_find::walkTwoSubclasses(tags_, markerA, a, markerB, b);
}

TagReal TagView::realAt(std::size_t at, double fallback) const {
  // npos from findFirst ends up here; with present false, value() returns the fallback.
  if (at >= tags_.size()) return TagReal{{}, false, fallback};
  return TagReal{tags_[at].value(), true, fallback};
}

TagPoint TagView::pointAt(std::size_t at, int code, const AcGePoint3d& fallback) const {
  if (at >= tags_.size())
    return TagPoint{{{}, false, fallback.x}, {{}, false, fallback.y}, {{}, false, fallback.z}};
  // The same neighbours point() reads: y and z only when they follow x directly.
  TagPoint p{{tags_[at].value(), true, 0}, {}, {}};
  if (at + 1 < tags_.size() && tags_[at + 1].code == code + 10) p.y = {tags_[at + 1].value(), true, 0};
  if (at + 2 < tags_.size() && tags_[at + 2].code == code + 20) p.z = {tags_[at + 2].value(), true, 0};
  return p;
}

std::optional<double> TagView::real(std::string_view marker, int code) const {
  auto i = find(marker, code);
  if (!i) return std::nullopt;
  // No tag and a tag whose text is not a number both give nullopt.
  return parseDouble(tags_[*i].value());
}

std::optional<long long> TagView::integer(std::string_view marker, int code) const {
  auto i = find(marker, code);
  if (!i) return std::nullopt;
  return parseInt(tags_[*i].value());
}

std::optional<std::string_view> TagView::text(std::string_view marker, int code) const {
  auto i = find(marker, code);
  if (!i) return std::nullopt;
  return tags_[*i].value();
}

std::optional<AcGePoint3d> TagView::point(std::string_view marker, int code) const {
  auto i = find(marker, code);
  if (!i) return std::nullopt;
  AcGePoint3d p;
  // Unlike real(), a coordinate whose text is not a number reads as 0.
  p.x = parseDouble(tags_[*i].value()).value_or(0);
  if (*i + 1 < tags_.size() && tags_[*i + 1].code == code + 10)
    p.y = parseDouble(tags_[*i + 1].value()).value_or(0);
  if (*i + 2 < tags_.size() && tags_[*i + 2].code == code + 20)
    p.z = parseDouble(tags_[*i + 2].value()).value_or(0);
  return p;
}

}  // namespace cadhost
