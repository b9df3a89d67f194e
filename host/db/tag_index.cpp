/*
 * Fills a TagIndex in one walk over a tag list and answers subclass ranges from the marker
 * positions it kept. build must run first: it records the list's buffer, length and change count,
 * where each marker starts and ends, the end of the data part and the first extended-data tag, so
 * subclassRange only compares marker texts.
 */
#include "host/db/tag_index.h"

#include <cstring>

namespace cadhost {

void TagIndex::build(const TagList& tags, std::uint32_t changeCount) {
  extra.reset();
  lastFound_ = 0;
  data_ = tags.data();
  size_ = tags.size();
  changeCount_ = changeCount;
  markerCount_ = 0;
  overflow_ = false;
  std::size_t i = 0;
  bool inGroup = false;
  for (; i < tags.size(); ++i) {
    const TagPlace place = placeInSubclass(tags[i], inGroup);
    if (place == TagPlace::kEnd) break;
    if (place != TagPlace::kMarker) continue;
    // A new marker closes the previous one's range: for {100 AcDbEntity, 8, 100 AcDbCircle, 40}
    // the first marker gets end 2, and the second is closed after the loop with end 4, so
    // subclassRange("AcDbCircle") gives [3, 4).
    if (markerCount_ > 0) markers_[markerCount_ - 1].end = static_cast<std::uint32_t>(i);
    // Marker positions are kept in 32 bits; a list longer than that is scanned instead.
    if (markerCount_ == kMaxMarkers || i >= UINT32_MAX) {
      overflow_ = true;
      continue;
    }
    markers_[markerCount_++] = Marker{static_cast<std::uint32_t>(i), 0};
  }
  dataEnd_ = i;
  if (i >= UINT32_MAX) overflow_ = true;
  if (markerCount_ > 0 && !overflow_) markers_[markerCount_ - 1].end = static_cast<std::uint32_t>(i);
  while (i < tags.size() && tags[i].code != 1001) ++i;
  xdata_ = i;
  built_ = true;
}

std::optional<std::pair<std::size_t, std::size_t>> TagIndex::subclassRange(
    const TagList& tags, std::string_view marker) const {
  if (marker.empty()) return std::pair<std::size_t, std::size_t>{0, dataEnd_};
  if (overflow_) return std::nullopt;
  if (lastFound_ < markerCount_ && sameShortText(tags[markers_[lastFound_].at].value(), marker))
    return std::pair<std::size_t, std::size_t>{markers_[lastFound_].at + 1, markers_[lastFound_].end};
  // The first marker of a name wins, as in a scan.
  for (std::uint32_t k = 0; k < markerCount_; ++k)
    if (sameShortText(tags[markers_[k].at].value(), marker)) {
      lastFound_ = k;
      return std::pair<std::size_t, std::size_t>{markers_[k].at + 1, markers_[k].end};
    }
  // A subclass without its marker (R12 drawings, entities written without markers) has the
  // whole data part.
  return std::pair<std::size_t, std::size_t>{0, dataEnd_};
}

}  // namespace cadhost
