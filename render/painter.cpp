/*
 * Paints a Scene onto a cairo context on a white page, in four passes in this order. First come
 * translucent bands under the entities of each seal's protected layers, then the drawing in scene
 * order. Next the changed entities are redrawn and boxed in their marker colours, and last frames
 * go round the seal pictures, whose page boxes are returned in Placed. FitView chooses the
 * world-to-page transform that every pass uses. Underlay rasterises protected geometry into a
 * coarse grid so each seal's band is one fill, and TextPainter keeps one Pango layout for every
 * text of a call.
 */
#include "render/painter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_set>

namespace render {

namespace {

constexpr double kLineWidth = 0.75;
// Arcs whose radii are below this on the page are drawn through three of their points.
constexpr double kTinyArc = 1.0;
// The underlay of protected layers is laid on a grid of cells of this size (page units): its
// cost then follows the page's size, not the number of entities.
constexpr double kUnderlayCell = 4;
// Texts are laid out at this font size and scaled to their height: Pango's metrics are made
// for sizes of ordinary fonts, not for the fractions of a unit a text height can be.
constexpr double kFontPixels = 100;
constexpr double kCapHeightPixels = 72;  // the cap height of a kFontPixels font

// Field order as cairo_matrix_t expects it: xx, yx, xy, yy, x0, y0.
cairo_matrix_t ToCairo(const Affine& a) { return {a.xx, a.yx, a.xy, a.yy, a.x0, a.y0}; }

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void SetColor(cairo_t* cr, Rgb c, double alpha = 1) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

// A drawing's colour on white paper: very light colours (yellow, light grey) darkened so that
// they still show, the others as they are.
Rgb OnPaper(Rgb c) {
  // Rec. 709 luminance: yellow 255,255,0 gives about 0.93 and becomes 153,153,0; grey 192 gives
  // about 0.75 and stays as it is.
  const double luminance = (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255;
  if (luminance <= 0.8) return c;
  const double k = 0.6;
  return {static_cast<std::uint8_t>(c.r * k), static_cast<std::uint8_t>(c.g * k), static_cast<std::uint8_t>(c.b * k)};
}

// Appends a shape's pieces to the current path, in page coordinates.
void AddPieces(cairo_t* cr, const Scene& scene, const Shape& s, const Affine& toPage) {
  // s.first and s.count index the scene's shared list of pieces.
  const PathPiece* pieces = scene.pieces.data() + s.first;
  for (std::uint32_t i = 0; i < s.count; ++i) {
    const PathPiece& p = pieces[i];
    if (p.kind == PathPiece::kArc) {
      // An arc is the ellipse c + u cos t + v sin t for t from t0 to t1, so one piece can stand
      // for circles, ellipses and their images under toPage.
      const Point2 c = toPage.apply(p.center), u = toPage.applyVector(p.u), v = toPage.applyVector(p.v);
      if (std::hypot(u.x, u.y) < kTinyArc && std::hypot(v.x, v.y) < kTinyArc) {
        // Smaller than a pixel: its end points and the middle of its sweep look the same.
        const double tm = (p.t0 + p.t1) / 2;
        for (double t : {p.t0, tm, p.t1})
          cairo_line_to(cr, c.x + u.x * std::cos(t) + v.x * std::sin(t), c.y + u.y * std::cos(t) + v.y * std::sin(t));
        continue;
      }
      cairo_save(cr);
      const cairo_matrix_t m{u.x, u.y, v.x, v.y, c.x, c.y};
      // Parallel or zero axes make a singular matrix, which cairo_transform would reject by
      // putting the context into an error state; such arcs are left out.
      if (std::fabs(u.x * v.y - u.y * v.x) < 1e-12) {
        cairo_restore(cr);
        continue;
      }
      // The path is kept in device coordinates, so restoring after cairo_arc keeps the arc while
      // dropping the transform that shaped it.
      cairo_transform(cr, &m);
      cairo_arc(cr, 0, 0, 1, p.t0, p.t1);
      cairo_restore(cr);
    } else {
      const Point2 q = toPage.apply(p.to);
      if (p.kind == PathPiece::kMove)
        cairo_move_to(cr, q.x, q.y);
      else
        cairo_line_to(cr, q.x, q.y);
    }
  }
}

// The four corners are transformed because toPage flips y, and the box is rebuilt from their
// images; an empty world box stays empty.
Box PageBox(const Box& world, const Affine& toPage) {
  Box box;
  if (world.empty()) return box;
  for (Point2 p : {Point2{world.minX, world.minY}, Point2{world.maxX, world.minY}, Point2{world.minX, world.maxY},
                   Point2{world.maxX, world.maxY}})
    box.add(toPage.apply(p));
  return box;
}

// One Pango layout at kFontPixels with hinting off, so metrics scale linearly when the layout is
// shrunk to a text's height; it is reused for every text of one Paint.
class TextPainter {
 public:
  explicit TextPainter(cairo_t* cr) : cr_(cr) {
    layout_ = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans");
    pango_font_description_set_absolute_size(font, kFontPixels * PANGO_SCALE);
    pango_layout_set_font_description(layout_, font);
    pango_font_description_free(font);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout_), options);
    cairo_font_options_destroy(options);
  }
  ~TextPainter() { g_object_unref(layout_); }
  TextPainter(const TextPainter&) = delete;
  TextPainter& operator=(const TextPainter&) = delete;

  void paint(const Shape& s, const Affine& toPage) {
    // m maps the text's frame to the page. The cairo scale below makes one unit of the frame's y
    // axis the cap height, so hypot(m.xy, m.yy) is the cap height on the page.
    const Affine m = toPage.after(s.frame);
    // Too small to read on the page: left out.
    if (std::hypot(m.xy, m.yy) < 1.0) return;
    std::string utf8;
    utf8.reserve(s.text.size());
    const char16_t* t = s.text.data();
    for (std::size_t i = 0; i < s.text.size(); ++i) {
      // UTF-16 to UTF-8 by hand: a high surrogate followed by a low one makes one code point, a
      // lone surrogate becomes U+FFFD, and control characters other than newline become spaces.
      char32_t c = t[i];
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.text.size() && t[i + 1] >= 0xDC00 && t[i + 1] < 0xE000)
        c = 0x10000 + ((c - 0xD800) << 10) + (t[++i] - 0xDC00);
      else if (c >= 0xD800 && c < 0xE000)
        c = 0xFFFD;
      if (c < 0x20 && c != '\n') c = ' ';
      if (c < 0x80) {
        utf8 += static_cast<char>(c);
      } else if (c < 0x800) {
        utf8 += static_cast<char>(0xC0 | (c >> 6));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        utf8 += static_cast<char>(0xE0 | (c >> 12));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        utf8 += static_cast<char>(0xF0 | (c >> 18));
        utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    // Text of only spaces and newlines would draw nothing.
    if (utf8.find_first_not_of(" \n") == std::string::npos) return;
    cairo_save(cr_);
    const cairo_matrix_t frame = ToCairo(m);
    cairo_transform(cr_, &frame);
    const double k = 1.0 / kCapHeightPixels;
    // Divides by the cap height in pixels and flips y, since the frame's y axis points up and
    // Pango lays out downwards.
    cairo_scale(cr_, k, -k);
    // The layout must be told of the transform just set, or its font metrics would belong to the
    // old one.
    pango_cairo_update_layout(cr_, layout_);
    pango_layout_set_text(layout_, utf8.data(), static_cast<int>(utf8.size()));
    // A positive boxWidth, in cap heights, wraps the text at that width and aligns lines within
    // it; otherwise lines are not wrapped and the width is the text's own.
    const double boxPixels = s.boxWidth * kCapHeightPixels;
    if (boxPixels > 0) {
      pango_layout_set_width(layout_, static_cast<int>(boxPixels * PANGO_SCALE));
      pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
      pango_layout_set_alignment(layout_, s.alignX == 0   ? PANGO_ALIGN_LEFT
                                          : s.alignX == 1 ? PANGO_ALIGN_CENTER
                                                          : PANGO_ALIGN_RIGHT);
    } else {
      pango_layout_set_width(layout_, -1);
      pango_layout_set_alignment(layout_, PANGO_ALIGN_LEFT);
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout_, nullptr, &logical);
    const double width = boxPixels > 0 ? boxPixels : logical.width / double(PANGO_SCALE);
    const double height = logical.height / double(PANGO_SCALE);
    const double baseline = pango_layout_get_baseline(layout_) / double(PANGO_SCALE);
    const double x = s.alignX == 0 ? 0 : s.alignX == 1 ? -width / 2 : -width;
    // In layout pixels: alignX 0 puts the left edge, 1 the centre and any other value the right
    // edge at the anchor; alignY 0 puts the first baseline there, 1 the bottom, 2 the middle and
    // any other value the top.
    const double y = s.alignY == 0 ? -baseline : s.alignY == 1 ? -height : s.alignY == 2 ? -height / 2 : 0;
    SetColor(cr_, OnPaper(s.color));
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout_);
    cairo_restore(cr_);
  }

 private:
  cairo_t* cr_;
  PangoLayout* layout_ = nullptr;
};

void PaintImage(cairo_t* cr, const Shape& s, const Affine& toPage) {
  const Picture& pic = *s.picture;
  if (pic.width <= 0 || pic.height <= 0) return;
  // The extra matrix maps pixel (0,0) to the frame's (0,1) and (width,height) to (1,0), fitting
  // the picture into the frame's unit square with its rows running down.
  const Affine m = toPage.after(s.frame).after(Affine{1.0 / pic.width, 0, 0, -1.0 / pic.height, 0, 1});
  // A singular matrix would put cairo into an error state.
  if (std::fabs(m.xx * m.yy - m.xy * m.yx) < 1e-12) return;
  cairo_save(cr);
  const cairo_matrix_t cm = ToCairo(m);
  cairo_transform(cr, &cm);
  cairo_set_source_surface(cr, pic.surface, 0, 0);
  cairo_rectangle(cr, 0, 0, pic.width, pic.height);
  cairo_fill(cr);
  cairo_restore(cr);
}

// Cells of the page that protected entities pass through.
class Underlay {
 public:
  // One cell more in each direction than the page holds whole cells, so points on the far edges
  // still fall in the grid.
  Underlay(double width, double height)
      : columns_(static_cast<int>(width / kUnderlayCell) + 1), rows_(static_cast<int>(height / kUnderlayCell) + 1),
        cells_(static_cast<std::size_t>(columns_) * rows_, 0) {}

  void mark(Point2 p) {
    const int x = static_cast<int>(p.x / kUnderlayCell), y = static_cast<int>(p.y / kUnderlayCell);
    // Points off the page are ignored.
    if (x >= 0 && y >= 0 && x < columns_ && y < rows_) cells_[static_cast<std::size_t>(y) * columns_ + x] = 1;
  }
  // Every cell along the segment a-b.
  void markSegment(Point2 a, Point2 b) {
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    // Samples every half cell so no cell the segment crosses is missed: a 10-unit segment takes 6
    // steps, 7 points. The cap bounds the work on huge segments.
    const int steps = static_cast<int>(std::min(length / (kUnderlayCell / 2), 100000.0)) + 1;
    for (int i = 0; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps;
      mark({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    }
  }
  void markPieces(const PathPiece* pieces, std::uint32_t count, const Affine& toPage) {
    Point2 at;
    for (std::uint32_t i = 0; i < count; ++i) {
      const PathPiece& p = pieces[i];
      if (p.kind == PathPiece::kArc) {
        const Point2 c = toPage.apply(p.center), u = toPage.applyVector(p.u), v = toPage.applyVector(p.v);
        const double radius = std::max(std::hypot(u.x, u.y), std::hypot(v.x, v.y));
        const int steps = std::clamp(static_cast<int>((p.t1 - p.t0) * radius / (kUnderlayCell / 2)), 1, 100000);
        for (int k = 0; k <= steps; ++k) {
          const double t = p.t0 + (p.t1 - p.t0) * k / steps;
          const Point2 q{c.x + u.x * std::cos(t) + v.x * std::sin(t), c.y + u.y * std::cos(t) + v.y * std::sin(t)};
          // Joins the previous end to the arc's start, as cairo_arc draws a line there when a
          // current point exists.
          if (k == 0 && i > 0) markSegment(at, q);
          mark(q);
          at = q;
        }
      } else {
        const Point2 q = toPage.apply(p.to);
        // A move marks only its point; a line also marks the cells from the previous point.
        if (p.kind == PathPiece::kLine) markSegment(at, q);
        else mark(q);
        at = q;
      }
    }
  }
  void markBox(const Box& b) {
    if (b.empty()) return;
    // Steps a cell at a time, clamping the last row and column to the box's edge so that edge is
    // marked even when the box is not a whole number of cells.
    for (double y = b.minY; y <= b.maxY + kUnderlayCell; y += kUnderlayCell)
      for (double x = b.minX; x <= b.maxX + kUnderlayCell; x += kUnderlayCell) mark({std::min(x, b.maxX), std::min(y, b.maxY)});
  }
  // Adds the marked cells to the path as rectangles, one per run of marked cells in a row
  // (grown by one cell all round); false when none is marked.
  bool addRectangles(cairo_t* cr) const {
    bool any = false;
    for (int y = 0; y < rows_; ++y) {
      const std::uint8_t* row = cells_.data() + static_cast<std::size_t>(y) * columns_;
      for (int x = 0; x < columns_;) {
        if (!row[x]) {
          ++x;
          continue;
        }
        // Cells 3..5 of row 2 become the rectangle x 10..26, y 6..14. The cells span 12..24 and
        // 8..12, so the rectangle reaches half a cell beyond them on every side.
        const int start = x;
        while (x < columns_ && row[x]) ++x;
        cairo_rectangle(cr, (start - 0.5) * kUnderlayCell, (y - 0.5) * kUnderlayCell, (x - start + 1) * kUnderlayCell,
                        2 * kUnderlayCell);
        any = true;
      }
    }
    return any;
  }

 private:
  int columns_, rows_;
  std::vector<std::uint8_t> cells_;
};

}  // namespace

// Scales the extents uniformly to fit the maximum size less the margin on each side, with y
// flipped so the top of the drawing is at the top of the page. Extents 0..100 by 0..50 in 400 by
// 400 with margin 10 give scale 3.8 and a page of 400 by 210, and world (0,50) lands at (10,10).
View FitView(const Box& extents, double maxWidth, double maxHeight, double margin) {
  View view;
  Box box = extents;
  // An empty drawing is given a unit box, and a zero width or height borrows the other, so the
  // scale stays finite.
  if (box.empty()) box = Box{0, 0, 1, 1};
  double w = box.maxX - box.minX, h = box.maxY - box.minY;
  if (w <= 0) w = h > 0 ? h : 1;
  if (h <= 0) h = w;
  const double scale = std::min((maxWidth - 2 * margin) / w, (maxHeight - 2 * margin) / h);
  // The small subtraction keeps a size that is an integer up to rounding from being rounded up by
  // one.
  view.width = std::ceil(w * scale + 2 * margin - 1e-6);
  view.height = std::ceil(h * scale + 2 * margin - 1e-6);
  view.toPage = Affine{scale, 0, 0, -scale, margin - box.minX * scale, margin + box.maxY * scale};
  return view;
}

Rgb SealLayerColor(std::size_t n) {
  static constexpr Rgb kColors[] = {{255, 200, 40}, {60, 170, 255}, {255, 120, 60}, {120, 220, 120}, {190, 130, 255}};
  // Colours repeat after five seals.
  return kColors[n % std::size(kColors)];
}

Placed Paint(cairo_t* cr, const Scene& scene, const View& view, const Marks& marks) {
  Placed placed;
  const Affine& toPage = view.toPage;
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);

  // Protected layers: a light band in each seal's colour under what they hold.
  for (const SealMarks& seal : marks.seals) {
    std::unordered_set<std::string> layers;
    // Layer names are compared in upper case.
    for (const std::string& layer : seal.layers) layers.insert(Upper(layer));
    // One grid per seal makes each seal's band a single fill, so overlapping rectangles do not
    // darken the translucent colour.
    Underlay grid(view.width, view.height);
    for (const Shape& s : scene.shapes) {
      const SceneEntity& e = scene.entities[s.entity];
      if (layers.find(Upper(e.layer)) == layers.end()) continue;
      // Paths and fills are marked along their geometry; texts, points and images by their
      // entity's box.
      if (s.kind == Shape::kPath || s.kind == Shape::kFill)
        grid.markPieces(scene.pieces.data() + s.first, s.count, toPage);
      else
        grid.markBox(PageBox(e.box, toPage));
    }
    // Painted before the drawing so the entities stay on top of their bands.
    if (grid.addRectangles(cr)) {
      SetColor(cr, seal.layerColor, 0.45);
      cairo_fill(cr);
    }
  }

  // The drawing: strokes of one colour in a row go out as one path.
  TextPainter texts(cr);
  cairo_set_line_width(cr, kLineWidth);
  // Consecutive path shapes of one colour share one stroke. Any other shape first strokes what is
  // pending, which keeps the painting order and leaves the path empty for fills, texts and points.
  bool pending = false;
  Rgb pendingColor;
  auto flush = [&] {
    if (!pending) return;
    SetColor(cr, OnPaper(pendingColor));
    cairo_stroke(cr);
    pending = false;
  };
  for (const Shape& s : scene.shapes) {
    switch (s.kind) {
      case Shape::kPath:
        if (pending && !(pendingColor == s.color)) flush();
        AddPieces(cr, scene, s, toPage);
        pending = true;
        pendingColor = s.color;
        break;
      case Shape::kFill:
        flush();
        AddPieces(cr, scene, s, toPage);
        SetColor(cr, OnPaper(s.color));
        cairo_fill(cr);
        break;
      case Shape::kText:
        flush();
        texts.paint(s, toPage);
        break;
      case Shape::kPoint: {
        flush();
        const Point2 p = toPage.apply(s.at);
        // A point is a dot of radius 1.5 page units.
        cairo_arc(cr, p.x, p.y, 1.5, 0, 2 * M_PI);
        SetColor(cr, OnPaper(s.color));
        cairo_fill(cr);
        break;
      }
      case Shape::kImage:
        flush();
        PaintImage(cr, s, toPage);
        break;
    }
  }
  flush();

  // Changed entities: drawn again in the marker colour, in a box of that colour.
  for (ChangeKind kind : {ChangeKind::kModified, ChangeKind::kAdded}) {
    const Rgb color = kind == ChangeKind::kAdded ? kAddedColor : kModifiedColor;
    std::vector<std::uint32_t> entities;
    for (const auto& [handle, change] : marks.changed) {
      if (change != kind) continue;
      const std::uint32_t i = scene.indexOf(handle);
      // Handles not in the scene, or whose entity has an empty box, are skipped.
      if (i < scene.entities.size() && !scene.entities[i].box.empty()) entities.push_back(i);
    }
    if (entities.empty()) continue;
    // Sorted for the binary search below.
    std::sort(entities.begin(), entities.end());
    // Only paths and fills are redrawn, all in one stroke of width 2.
    for (const Shape& s : scene.shapes)
      if ((s.kind == Shape::kPath || s.kind == Shape::kFill) && std::binary_search(entities.begin(), entities.end(), s.entity))
        AddPieces(cr, scene, s, toPage);
    SetColor(cr, color);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    for (std::uint32_t i : entities) {
      const Box b = PageBox(scene.entities[i].box, toPage);
      cairo_rectangle(cr, b.minX - 5, b.minY - 5, b.maxX - b.minX + 10, b.maxY - b.minY + 10);
    }
    // The boxes lie 5 units outside the entity boxes and go out dashed, 6 on and 3 off; the dash
    // is reset afterwards so later strokes are solid.
    const double dash[] = {6, 3};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
  }

  // Seal pictures: a frame in the seal's frame colour.
  for (const SealMarks& seal : marks.seals) {
    // A seal without a picture in the scene gets no frame and no entry in Placed.
    auto it = scene.sealImages.find(seal.name);
    if (it == scene.sealImages.end()) continue;
    const Box b = PageBox(scene.entities[it->second].box, toPage);
    if (b.empty()) continue;
    // The returned box is the picture's own, without the 4-unit margin of the frame.
    placed.seals[seal.name] = b;
    cairo_rectangle(cr, b.minX - 4, b.minY - 4, b.maxX - b.minX + 8, b.maxY - b.minY + 8);
    SetColor(cr, seal.frameColor);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  }
  return placed;
}

}  // namespace render
