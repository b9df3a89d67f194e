// Tags: the group-code/value pairs that DXF drawings are made of, and the form in which the
// database keeps every object's data.
//
// A Tag does not own its text: it points into the file buffer the database read, or into a
// TextBlock that the owning object keeps. Keeping tags as slices (16 bytes each, no heap
// object per tag) is what lets a drawing with millions of tags load quickly and in little
// memory; an object that is not changed is written back from exactly these bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/geometry.h"

namespace cadhost {

struct Tag {
  const char* data = nullptr;
  std::uint32_t size = 0;
  std::int32_t code = 0;

  Tag() = default;
  Tag(int c, std::string_view v)
      : data(v.data()), size(static_cast<std::uint32_t>(v.size())), code(c) {}
  std::string_view value() const { return {data, size}; }
};
using TagList = std::vector<Tag>;

// Text storage for tags an object creates or changes. The texts never move once added, so
// tags may point at them for as long as the TextStore lives.
class TextStore {
 public:
  // Copies `text` and returns a view of the stored copy.
  std::string_view keep(std::string_view text);
  // Builds a whole tag list at once: values are collected in one buffer, so a long chain
  // costs one allocation rather than one per value.
  class Builder {
   public:
    void add(int code, std::string_view value);
    void addDouble(int code, double value);
    void addInt(int code, long long value);
    void addPoint(int firstCode, const AcGePoint3d& p, bool withZ = true);
    // Moves the collected tags into `store` and returns them.
    TagList finish(TextStore& store);
    bool empty() const { return codes_.empty(); }

   private:
    std::string text_;
    std::vector<std::pair<int, std::pair<std::size_t, std::size_t>>> codes_;
  };
  void clear() { blocks_.clear(); }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
};

// Splits text in the form the DXF writer gives ("%3d" group code line, value line, each
// ending in a bare newline) into tags that point into `text`. The loader checked the text;
// a last line without its newline still counts.
TagList splitTagLines(std::string_view text);

// The value TagView(splitTagLines(text)).text(marker, code) gives, read straight from the
// text without making the tag list: for a question asked once of many objects.
std::optional<std::string_view> findTagInText(std::string_view text, std::string_view marker, int code);

// Shortest text that reads back as the same double (std::to_chars).
std::string formatDouble(double value);

// Numbers in tag values: surrounding blanks are ignored; std::nullopt for non-numbers.
std::optional<double> parseDouble(std::string_view text);
std::optional<long long> parseInt(std::string_view text);
std::optional<std::uint64_t> parseHex(std::string_view text);

// True for group codes whose values are texts, integers, reals, handles (in DXF terms).
enum class TagType { kText, kInt, kReal, kHandle, kBinary, kBool };
TagType tagTypeOf(int code);

class TagIndex;

// A real number as an object stores it: the text of its tag, read only when the value is
// wanted, and the value that stands when there is no such tag or its text is no number.
// A caller that writes the number as text again can take the digits from `text` rather than
// read and format the value. `text` points into the object's tags: it is valid while the
// object stays open and unchanged.
struct TagReal {
  std::string_view text;
  bool present = false;  // the object has the tag
  double fallback = 0;
  double value() const {
    if (present)
      if (std::optional<double> v = parseDouble(text)) return *v;
    return fallback;
  }
};

// A point as an object stores it, one TagReal per coordinate. When the object has the point's
// first tag, a coordinate whose tag is missing or holds no number is 0; when it has not, the
// three coordinates are the point's default.
struct TagPoint {
  TagReal x, y, z;
  AcGePoint3d value() const { return {x.value(), y.value(), z.value()}; }
};

// A list of group codes known at compile time, for TagView::findFirst2Inline.
template <int... Codes>
struct TagCodes {
  static_assert(sizeof...(Codes) > 0, "a code list names at least one code");
  static constexpr std::size_t size = sizeof...(Codes);
  static constexpr int values[size] = {Codes...};
  // The codes below 64 as a bit mask, and whether any code lies outside that range.
  static constexpr std::uint64_t low = (((Codes >= 0 && Codes < 64) ? (std::uint64_t{1} << (Codes & 63)) : 0) | ...);
  static constexpr bool high = ((Codes < 0 || Codes >= 64) || ...);
};

// True for the group codes that end an object's data part: extended data (1001) and an
// embedded object (101, such as the column data of a multiline text, whose groups repeat
// codes of the object's own).
inline bool endsDataPart(int code) { return code == 1001 || code == 101; }

// Where a tag stands for the look-ups by subclass. Every walk over an object's tags that
// answers by subclass goes through placeInSubclass, so that they all agree on which tags a
// subclass holds.
enum class TagPlace : std::uint8_t {
  kData,          // a value of the current subclass (or of the data part before any marker)
  kInGroup,       // inside an application group: belongs to no subclass
  kGroupBracket,  // a 102 tag opening or closing an application group
  kMarker,        // a subclass marker (100): ends the subclass before it and any open group
  kEnd,           // the data part ends here (endsDataPart); nothing after it is looked at
};

// The rule itself. A 102 tag whose value starts with "{" opens an application group and any
// other 102 closes it; a group left open runs to the next marker. `inGroup` carries the
// state from one tag to the next and starts false. Codes below 100 (nearly every tag) are
// settled with one comparison, since the walks that use this are the hot paths of signing.
inline TagPlace placeInSubclass(int code, const char* data, std::size_t size, bool& inGroup) {
  if (static_cast<unsigned>(code) < 100u) return inGroup ? TagPlace::kInGroup : TagPlace::kData;
  if (code == 100) {
    inGroup = false;
    return TagPlace::kMarker;
  }
  if (code == 102) {
    inGroup = size > 0 && data[0] == '{';
    return TagPlace::kGroupBracket;
  }
  if (endsDataPart(code)) return TagPlace::kEnd;
  return inGroup ? TagPlace::kInGroup : TagPlace::kData;
}
inline TagPlace placeInSubclass(const Tag& t, bool& inGroup) { return placeInSubclass(t.code, t.data, t.size, inGroup); }
// True for the tags a look-up over a range may answer with: the values of the range, and the
// markers inside it, which belong to the data part of an object whose subclass is missing.
inline bool isSubclassValue(TagPlace place) { return place == TagPlace::kData || place == TagPlace::kMarker; }

// A view of one object's tags with look-ups by subclass and group code.
// Tags in application groups ("102 {NAME" ... "102 }"), embedded objects (from the first
// 101) and extended data (from the first 1001) are not part of any subclass and are never
// matched.
class TagView {
 public:
  explicit TagView(const TagList& tags) : tags_(tags) {}
  // A view that takes subclass ranges and the start of extended data from `index`, which
  // must describe `tags` (host/db/tag_index.h) for as long as the view is used. The answers
  // are the same as without the index.
  TagView(const TagList& tags, const TagIndex* index) : tags_(tags), index_(index) {}
  // Index of the tag with `code` inside the subclass `marker` ("AcDbCircle"), or in the
  // whole data part when marker is empty or the object lacks that subclass marker (R12
  // drawings, and entities that other programs write without markers). A value given twice
  // reads as the last one, as other DXF readers read it; values that legitimately repeat
  // (vertices, edges, text pieces) are read by the classes that own them.
  std::optional<std::size_t> find(std::string_view marker, int code) const;
  std::optional<double> real(std::string_view marker, int code) const;
  std::optional<long long> integer(std::string_view marker, int code) const;
  std::optional<std::string_view> text(std::string_view marker, int code) const;
  // A point stored as code, code+10, code+20.
  std::optional<AcGePoint3d> point(std::string_view marker, int code) const;
  // For a typed class that reads several values of one subclass: in one pass over the
  // subclass, at[k] becomes the index that find(marker, codes[k]) gives, or npos when it
  // gives nothing. `at` has as many elements as `codes`.
  void findFirst(std::string_view marker, std::span<const int> codes, std::span<std::size_t> at) const;
  // findFirst for two subclasses at once ("AcDbEntity" and the class's own), in one pass
  // over the object's tags that needs no index: the answers are those of findFirst(markerA,
  // codesA, atA) and findFirst(markerB, codesB, atB). The markers must differ and not be
  // empty.
  void findFirst2(std::string_view markerA, std::span<const int> codesA, std::span<std::size_t> atA,
                  std::string_view markerB, std::span<const int> codesB, std::span<std::size_t> atB) const;
  // findFirst2 for code lists fixed at compile time (TagCodes<10, 40>), expanded inline so
  // that the lists fold into the walk (defined in host/db/tag_index.h; the same answers as
  // findFirst2 with the same codes).
  template <class CodesA, class CodesB>
  void findFirst2Inline(std::string_view markerA, std::size_t (&atA)[CodesA::size], std::string_view markerB,
                        std::size_t (&atB)[CodesB::size]) const;
  // The value at index `at` (from findFirst; npos for none) as real(marker, code) answers it,
  // with `fallback` where real() answers nothing.
  TagReal realAt(std::size_t at, double fallback) const;
  // The point whose first tag (group `code`) is at index `at`, as point(marker, code) reads
  // it, with `fallback` where point() answers nothing.
  TagPoint pointAt(std::size_t at, int code, const AcGePoint3d& fallback) const;
  // Index of the owner link: the first 330 outside application groups before the first
  // subclass marker (in the whole data part of an object without markers). Later 330 groups
  // are links of the object's own data (a layout's block record, a hatch's boundaries).
  std::optional<std::size_t> ownerAt() const;
  // [begin, end) of the data tags of a subclass (after its first marker of that name); the
  // whole data part when the object has no such marker.
  std::pair<std::size_t, std::size_t> subclassRange(std::string_view marker) const;
  // Index of the first extended-data tag (1001), or tags.size().
  std::size_t xdataBegin() const;
  // The end of the data part the look-ups read: the first embedded-object or extended-data
  // tag (endsDataPart), or tags.size().
  std::size_t dataEnd() const;
  const TagList& tags() const { return tags_; }

 private:
  const TagList& tags_;
  const TagIndex* index_ = nullptr;
};

}  // namespace cadhost
