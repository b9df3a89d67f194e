// Internal: where an object's subclasses and extended data start, worked out once so that
// the typed queries of one open do not each rescan the whole tag list.
//
// An AcDbObject owns at most one TagIndex and builds it on the first typed query
// (AcDbObject::tagIndex()). The index remembers which tag list it describes (the list's
// buffer, length and the object's change count) and is rebuilt when any of them differ,
// so a change made through the object's setters or mutableTags() is never answered from
// stale positions. The index is small and of fixed size (about 120 bytes), so it is kept
// between opens; a write open drops it when it ends.
//
// Typed classes may hang data derived from the tags on the index (the vertices of a
// lightweight polyline, the loops of a hatch) as an Extra. Such data can be as large as the
// tags, so it is dropped when the object's last open ends, and whenever the index is rebuilt.
// Not thread-safe, like the database it belongs to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "host/db/tag.h"

namespace cadhost {

// Equality of two short texts. Subclass markers are 8 to 16 characters long ("AcDbLine",
// "AcDbEntity") and mostly share their first four: two overlapping 8-byte compares settle
// them without a library call.
inline bool sameShortText(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  if (n >= 8 && n <= 16) {
    std::uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a.data(), 8);
    std::memcpy(&b0, b.data(), 8);
    std::memcpy(&a1, a.data() + n - 8, 8);
    std::memcpy(&b1, b.data() + n - 8, 8);
    return a0 == b0 && a1 == b1;
  }
  return a == b;
}

class TagIndex {
 public:
  // Data a typed class derives from the tags and keeps for the life of the index.
  struct Extra {
    virtual ~Extra() = default;
  };

  // True when the index describes exactly this tag list at this change count.
  bool describes(const TagList& tags, std::uint32_t changeCount) const {
    return built_ && tags.data() == data_ && tags.size() == size_ && changeCount == changeCount_;
  }
  // True when the index was built for this very list (same buffer and length); a cheap
  // guard for views, which do not know the change count.
  bool covers(const TagList& tags) const { return built_ && tags.data() == data_ && tags.size() == size_; }
  // Indexes `tags` (and forgets any Extra).
  void build(const TagList& tags, std::uint32_t changeCount);

  // Index of the first extended-data tag (1001), or the number of tags.
  std::size_t xdataBegin() const { return xdata_; }
  // TagView::dataEnd: the first 101 or 1001, or the number of tags.
  std::size_t dataEnd() const { return dataEnd_; }
  // [begin, end) of the data tags of the subclass `marker`, with the same answer as a scan
  // of the tags (see TagView::subclassRange); nothing when the object has more subclass
  // markers than the index keeps, and the caller must scan.
  std::optional<std::pair<std::size_t, std::size_t>> subclassRange(const TagList& tags,
                                                                    std::string_view marker) const;

  std::unique_ptr<Extra> extra;

 private:
  // Entities have two to four subclass markers; eight covers every built-in class.
  static constexpr std::size_t kMaxMarkers = 8;
  struct Marker {
    std::uint32_t at;   // index of the 100 tag
    std::uint32_t end;  // index of the next 100 tag, or the end of the data part
  };
  // The marker found last; typed queries ask about one subclass many times in a row, so it
  // is compared first.
  mutable std::uint32_t lastFound_ = 0;
  const Tag* data_ = nullptr;
  std::size_t size_ = 0;
  std::uint32_t changeCount_ = 0;
  std::size_t xdata_ = 0;
  std::size_t dataEnd_ = 0;
  std::uint32_t markerCount_ = 0;
  bool built_ = false;
  bool overflow_ = false;
  Marker markers_[kMaxMarkers] = {};
};

// ---- TagView::findFirst2 and findFirst2Inline ----
// The one walk over an object's tags that both share. findFirst2Inline takes code lists fixed
// at compile time (TagCodes): every entity written into a content text goes through it once,
// so the lists fold into the walk rather than being looked at per tag
// (host/db/tag_find_test.cpp holds it to findFirst2's and the single look-ups' answers).
namespace tag_find {

// The last tag of each code of the list; codes below 64 are looked up in a bit mask first.
template <class Codes>
struct FixedCodeSet {
  static constexpr std::size_t N = Codes::size;
  static constexpr std::uint64_t low = Codes::low;
  static constexpr bool high = Codes::high;
  std::size_t (&at)[N];
  explicit FixedCodeSet(std::size_t (&a)[N]) : at(a) { forget(); }
  void forget() {
    for (std::size_t k = 0; k < N; ++k) at[k] = std::string_view::npos;
  }
  static constexpr bool wants(int code) {
    return code >= 0 && code < 64 ? ((Codes::low >> code) & 1) != 0 : Codes::high;
  }
  void offer(int code, std::size_t i) {
    if (!wants(code)) return;
    for (std::size_t k = 0; k < N; ++k)
      if (Codes::values[k] == code) at[k] = i;
  }
};

// Offers every data tag outside application groups to `set`: the range of a subclass whose
// marker the object lacks.
template <class Set>
void walkDataPart(const TagList& tags, Set& set) {
  set.forget();
  bool inGroup = false;
  const std::size_t n = tags.size();
  for (std::size_t i = 0; i < n; ++i) {
    const TagPlace place = placeInSubclass(tags[i], inGroup);
    if (place == TagPlace::kEnd) break;
    if (place == TagPlace::kData) set.offer(tags[i].code, i);
  }
}

// The rules of subclassRange and find in one walk over `tags`, offering every tag of the two
// subclasses to its set (FixedCodeSet here, or findFirst2's set of codes given at run time;
// a set has low, high, forget() and offer(), and keeps the last tag offered for each code):
// a subclass is the range after the first marker of its name up to the next marker (or the
// end of the data part, endsDataPart); a subclass whose marker the object lacks has all the data tags, which a
// second walk offers in the rare case; application groups are skipped, and each range
// starts outside any group.
template <class SetA, class SetB>
void walkTwoSubclasses(const TagList& tags, std::string_view markerA, SetA& a, std::string_view markerB, SetB& b) {
  // Most tags are not asked for (the y and z of points): codes below 64 that neither set
  // wants are passed over first, before the markers, groups and ranges are looked at.
  const std::uint64_t wantedLow = a.low | b.low;
  const bool wantedHigh = a.high || b.high;
  bool seenA = false, seenB = false;
  int current = 0;  // 1: inside A's range, 2: inside B's range, 0: elsewhere
  bool inGroup = false;
  const Tag* const data = tags.data();
  const std::size_t n = tags.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Tag& t = data[i];
    const int code = t.code;
    if (code >= 0 && code < 64 && ((wantedLow >> code) & 1) == 0) continue;
    const TagPlace place = placeInSubclass(t, inGroup);
    if (place == TagPlace::kEnd) break;
    if (place == TagPlace::kMarker) {
      current = 0;
      const std::string_view value = t.value();
      if (!seenA && sameShortText(value, markerA)) {
        seenA = true;
        current = 1;
      } else if (!seenB && sameShortText(value, markerB)) {
        seenB = true;
        current = 2;
      }
      continue;
    }
    if (place != TagPlace::kData || (static_cast<unsigned>(code) >= 64u && !wantedHigh)) continue;
    if (current == 1) {
      a.offer(code, i);
    } else if (current == 2) {
      b.offer(code, i);
    }
  }
  if (!seenA) walkDataPart(tags, a);
  if (!seenB) walkDataPart(tags, b);
}

}  // namespace tag_find

template <class CodesA, class CodesB>
void TagView::findFirst2Inline(std::string_view markerA, std::size_t (&atA)[CodesA::size], std::string_view markerB,
                               std::size_t (&atB)[CodesB::size]) const {
  tag_find::FixedCodeSet<CodesA> a(atA);
  tag_find::FixedCodeSet<CodesB> b(atB);
  tag_find::walkTwoSubclasses(tags_, markerA, a, markerB, b);
}

}  // namespace cadhost
