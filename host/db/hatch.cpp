#include "host/db/hatch.h"

#include <numbers>

#include "host/db/tag_index.h"

namespace {

// Reads the boundary data of a hatch sequentially. Counts in the data are checked against
// the tags really present, so a damaged count cannot make the reader run past its end.
class LoopReader {
 public:
  LoopReader(const cadhost::TagList& t, std::size_t b, std::size_t e) : t_(t), i_(b), e_(e) {}

  std::vector<AcDbHatch::Loop> read() {
    std::vector<AcDbHatch::Loop> loops;
    while (i_ < e_ && t_[i_].code != 91) ++i_;
    if (i_ >= e_) return loops;
    long long n = num(91);
    for (long long k = 0; k < n && i_ < e_; ++k) {
      if (t_[i_].code != 92) break;
      AcDbHatch::Loop loop;
      loop.type = static_cast<int>(num(92));
      if (loop.type & AcDbHatch::kPolyline) {
        skipPolyline();
      } else {
        long long edges = num(93);
        for (long long j = 0; j < edges && i_ < e_ && t_[i_].code == 72; ++j) loop.edges.push_back(edge());
      }
      // Source boundary objects.
      if (i_ < e_ && t_[i_].code == 97) {
        long long s = num(97);
        for (long long j = 0; j < s && i_ < e_ && t_[i_].code == 330; ++j) ++i_;
      }
      loops.push_back(std::move(loop));
    }
    return loops;
  }

 private:
  double real(int code) {
    if (i_ < e_ && t_[i_].code == code) return cadhost::parseDouble(t_[i_++].value()).value_or(0);
    return 0;
  }
  long long num(int code) {
    if (i_ < e_ && t_[i_].code == code) return cadhost::parseInt(t_[i_++].value()).value_or(0);
    return 0;
  }
  AcGePoint2d pt(int code) {
    AcGePoint2d p;
    p.x = real(code);
    p.y = real(code + 10);
    return p;
  }
  void skipPolyline() {
    num(72);
    num(73);
    long long n = num(93);
    for (long long j = 0; j < n && i_ < e_ && t_[i_].code == 10; ++j) {
      pt(10);
      real(42);
    }
  }
  AcDbHatch::Edge edge() {
    constexpr double kDeg = std::numbers::pi / 180.0;
    AcDbHatch::Edge ed;
    ed.type = static_cast<AcDbHatch::EdgeType>(num(72));
    switch (ed.type) {
      case AcDbHatch::kLine:
        ed.start = pt(10);
        ed.end = pt(11);
        break;
      case AcDbHatch::kCirArc:
        ed.center = pt(10);
        ed.radius = real(40);
        ed.startAngle = real(50) * kDeg;
        ed.endAngle = real(51) * kDeg;
        num(73);
        break;
      case AcDbHatch::kEllArc:
        ed.center = pt(10);
        ed.majorAxis = pt(11);
        ed.ratio = real(40);
        ed.startAngle = real(50) * kDeg;
        ed.endAngle = real(51) * kDeg;
        num(73);
        break;
      default:
        // Splines and unknown kinds: skip to the next edge, loop or the end of the loops.
        while (i_ < e_ && t_[i_].code != 72 && t_[i_].code != 92 && t_[i_].code != 97 &&
               t_[i_].code != 75)
          ++i_;
        break;
    }
    return ed;
  }

  const cadhost::TagList& t_;
  std::size_t i_, e_;
};

}  // namespace

namespace {

struct LoopCache final : cadhost::TagIndex::Extra {
  std::vector<AcDbHatch::Loop> loops;
};

// The loops as kept with the tag index, read once per open: walking every loop by index
// stays linear in the size of the hatch. Valid until the tags change or the open ends.
const std::vector<AcDbHatch::Loop>& cachedLoops(const AcDbHatch& hatch) {
  cadhost::TagIndex& index = hatch.tagIndex();
  if (auto* cache = dynamic_cast<LoopCache*>(index.extra.get())) return cache->loops;
  auto cache = std::make_unique<LoopCache>();
  auto [b, e] = hatch.indexedView().subclassRange("AcDbHatch");
  cache->loops = LoopReader(hatch.tags(), b, e).read();
  const auto& loops = cache->loops;
  index.extra = std::move(cache);
  return loops;
}

}  // namespace

std::vector<AcDbHatch::Loop> AcDbHatch::loops() const { return cachedLoops(*this); }

double AcDbHatch::patternAngle() const { return realOr("AcDbHatch", 52, 0) * std::numbers::pi / 180.0; }
double AcDbHatch::patternScale() const { return realOr("AcDbHatch", 41, 1); }
AcGeVector3d AcDbHatch::normal() const { return normalIn("AcDbHatch"); }
int AcDbHatch::numLoops() const { return static_cast<int>(cachedLoops(*this).size()); }

int AcDbHatch::loopTypeAt(int index) const {
  const auto& l = cachedLoops(*this);
  return index >= 0 && static_cast<std::size_t>(index) < l.size() ? l[static_cast<std::size_t>(index)].type : 0;
}

Acad::ErrorStatus AcDbHatch::getLoopAt(int index, int& loopType, std::vector<Edge>& edges) const {
  const auto& l = cachedLoops(*this);
  if (index < 0 || static_cast<std::size_t>(index) >= l.size()) return Acad::eInvalidIndex;
  loopType = l[static_cast<std::size_t>(index)].type;
  if (loopType & kPolyline) return Acad::eNotApplicable;
  edges = l[static_cast<std::size_t>(index)].edges;
  return Acad::eOk;
}
