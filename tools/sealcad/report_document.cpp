/*
 * Turns a DrawingVerification and a scene drawn from the drawing into an HTML page or a PDF
 * document. ReportMarks converts each seal's JSON verdict into layer colours, frame colours and a
 * change kind per entity handle. render::Paint draws the scene with those marks into a Cairo SVG
 * or PDF surface, whose bytes AppendBytes streams into a std::string, and it returns the box where
 * each seal's picture was placed. Each box becomes a link to that seal's panel, with ids "place-…"
 * and "panel-…" built by IdPart, and each panel holds SealText, the verify command's text cut down
 * to one seal. Both formats share StatusSentence, SealHeading, FrameColor and RemovedEntities.
 */
#include "tools/sealcad/report_document.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <sstream>

#include "host/db/ids.h"
#include "host/runtime/text_escape.h"
#include "tools/sealcad/exit_status.h"

namespace {

// The drawing's largest size in an HTML report (SVG units) and on an A3 landscape page (PDF
// points).
constexpr double kSvgMaxWidth = 1600, kSvgMaxHeight = 1100;
// A3 landscape in points: 420 × 297 mm at 72 points per 25.4 mm gives 1190.55 × 841.89. The
// 36-point margin is half an inch.
constexpr double kPdfWidth = 1190.55, kPdfHeight = 841.89, kPdfMargin = 36;

constexpr char kTruncatedNote[] = "The drawing's blocks hold more than a page can show; part of it is not drawn.";
constexpr render::Rgb kValidFrame{0, 150, 60};
constexpr render::Rgb kUntrustedFrame{190, 150, 0};
constexpr render::Rgb kBrokenFrame{200, 0, 0};

// A seal counts as intact when its integrity check says so and its extension status is missing,
// "intact" or "absent". Any other extension status makes it not intact.
bool Intact(const Json::Value& seal) {
  const std::string extension = seal["extension"]["status"].asString();
  return seal["integrity"]["intact"].asBool() && (extension.empty() || extension == "intact" || extension == "absent");
}

// Picks one of three colours. A valid seal is green, one that is not valid but intact is orange,
// and anything else is red. For example, valid false, integrity.intact true and extension status
// "modified" gives red.
render::Rgb FrameColor(const Json::Value& seal) {
  if (seal["valid"].asBool()) return kValidFrame;
  return Intact(seal) ? kUntrustedFrame : kBrokenFrame;
}

// Each channel is printed as two hex digits, so {0, 150, 60} becomes "#00963c". That is seven
// characters plus the terminator, which fills text[8].
std::string Hex(render::Rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

// Escapes &, <, > and the double quote. That is enough for element text and for double-quoted
// attribute values; a single quote passes through unchanged.
std::string Html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Seal names are "SIGN_DICTn"; anything else is kept out of element ids.
std::string IdPart(const std::string& name) {
  // Keeps only letters, digits and underscores, so "SIGN_DICT3" passes unchanged while other
  // characters are dropped.
  std::string id;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') id += c;
  return id;
}

// Any status not listed here, including error codes other than unreadable, reads "a seal is
// broken".
const char* StatusSentence(int status) {
  switch (status) {
    case kExitOk: return "every seal is valid";
    case kExitUntrusted: return "every seal is intact, but a signer is not trusted";
    case kExitNoSeal: return "the drawing has no seal";
    case kExitUnreadable: return "the drawing cannot be read";
    default: return "a seal is broken";
  }
}

// An invalid seal whose reasonCode is "X" gives "SIGN_DICT1: INVALID (X)".
std::string SealHeading(const Json::Value& seal) {
  std::string text = seal["name"].asString() + ": ";
  if (seal["valid"].asBool()) return text + "valid";
  return text + "INVALID (" + seal["reasonCode"].asString() + ")";
}

// The entities a seal names as removed: they have no place in the drawing any more.
std::vector<std::string> RemovedEntities(const Json::Value& seal) {
  // Handles are kept as the JSON text gives them and are never parsed, since nothing in the scene
  // is left to mark.
  std::vector<std::string> removed;
  for (const Json::Value& e : seal["extension"]["entities"])
    if (e["change"].asString() == "removed") removed.push_back(e["handle"].asString());
  return removed;
}

// Cairo's write callback. The closure is the std::string given at surface creation, each chunk is
// appended in order, and it never reports an error.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// n counts seals in order, so a seal's layer colour depends on its position in result.seals. A
// handle that any seal names as added stays added; "modified" only fills handles not yet marked.
// Handles that fail to parse as hex are skipped.
render::Marks ReportMarks(const DrawingVerification& result) {
  render::Marks marks;
  std::size_t n = 0;
  for (const Json::Value& seal : result.seals) {
    render::SealMarks s;
    s.name = seal["name"].asString();
    s.layerColor = render::SealLayerColor(n++);
    s.frameColor = FrameColor(seal);
    for (const Json::Value& layer : seal["layers"]) s.layers.push_back(layer.asString());
    marks.seals.push_back(std::move(s));
    for (const Json::Value& e : seal["extension"]["entities"]) {
      AcDbHandle handle;
      if (!handle.fromHex(e["handle"].asString())) continue;
      const std::string change = e["change"].asString();
      if (change == "added") marks.changed[handle.value()] = render::ChangeKind::kAdded;
      else if (change == "modified" && !marks.changed.count(handle.value()))
        marks.changed[handle.value()] = render::ChangeKind::kModified;
    }
  }
  return marks;
}

std::string SealText(const DrawingVerification& result, unsigned index) {
  // Copies the result but keeps only seal number index and no orphan extensions, so
  // PrintTextReport prints that one seal's lines.
  DrawingVerification one = result;
  one.seals = Json::Value(Json::arrayValue);
  one.seals.append(result.seals[index]);
  one.orphanExtensions = Json::Value(Json::arrayValue);
  std::ostringstream text;
  PrintTextReport(one, text);
  // Between the drawing's line and the counts.
  std::istringstream lines(text.str());
  std::string line, out;
  // Drops the first line, which is the drawing's line. The loop then stops at the "  seals: "
  // counts line and strips a two-space indent, so "    signer: …" becomes "  signer: …".
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    if (line.rfind("  seals: ", 0) == 0) break;
    out += line.substr(line.size() >= 2 ? 2 : 0) + "\n";
  }
  return out;
}

std::string ReportHtml(const DrawingVerification& result, const render::Scene& scene) {
  const render::Marks marks = ReportMarks(result);
  const render::View view = render::FitView(scene.extents, kSvgMaxWidth, kSvgMaxHeight, 24);
  std::string svg;
  render::Placed placed;
  {
    cairo_surface_t* surface = cairo_svg_surface_create_for_stream(AppendBytes, &svg, view.width, view.height);
    cairo_svg_surface_restrict_to_version(surface, CAIRO_SVG_VERSION_1_1);
    cairo_t* cr = cairo_create(surface);
    placed = render::Paint(cr, scene, view, marks);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
  }
  // Removes the XML declaration line so the SVG can sit inline inside the HTML body.
  if (svg.rfind("<?xml", 0) == 0) svg.erase(0, svg.find('\n') + 1);

  const std::string drawing = escapeForDisplayUtf8(result.drawing);
  std::string html;
  html.reserve(svg.size() + 16384);
  html +=
      "<!DOCTYPE html>\n<html lang=\"zh\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Verification report: " + Html(drawing) + "</title>\n<style>\n"
      "body{font-family:sans-serif;margin:0;background:#f4f4f4;color:#222}\n"
      "header{padding:8px 16px;background:#fff;border-bottom:1px solid #ccc}\n"
      "h1{font-size:20px;margin:4px 0}\n"
      ".legend span{display:inline-block;margin-right:14px;font-size:13px}\n"
      ".swatch{display:inline-block;width:14px;height:10px;margin-right:4px;vertical-align:middle}\n"
      "main{display:flex;flex-wrap:wrap;align-items:flex-start;gap:12px;padding:12px}\n"
      ".drawing{position:relative;flex:1 1 900px;max-width:1600px;background:#fff;border:1px solid #bbb}\n"
      ".drawing svg{display:block;width:100%;height:auto}\n"
      ".place{position:absolute;display:block;outline:2px solid transparent}\n"
      ".place:hover,.place:target{outline-color:#0060df}\n"
      ".place span{position:absolute;left:0;top:-18px;font-size:12px;background:#fff;padding:0 3px;"
      "border:1px solid #888;white-space:nowrap;color:#000;text-decoration:none}\n"
      ".panels{flex:0 1 560px;min-width:320px}\n"
      ".panel{background:#fff;border:1px solid #bbb;border-left-width:8px;margin-bottom:12px;padding:6px 12px}\n"
      ".panel:target{box-shadow:0 0 0 3px #0060df}\n"
      ".panel h2{font-size:16px;margin:6px 0}\n"
      ".panel pre{font-size:12px;white-space:pre-wrap;word-break:break-all;margin:6px 0}\n"
      ".note{font-size:13px;color:#444}\n"
      "</style>\n</head>\n<body>\n<header>\n<h1>Verification report</h1>\n";
  html += "<p>Drawing: <b>" + Html(drawing) + "</b> &mdash; " + StatusSentence(result.status) + " (seals: " +
          std::to_string(result.seals.size()) + ")</p>\n<p class=\"legend\">";
  for (const render::SealMarks& seal : marks.seals)
    html += "<span><i class=\"swatch\" style=\"background:" + Hex(seal.layerColor) + "\"></i>layers protected by " +
            Html(seal.name) + "</span>";
  html += "<span><i class=\"swatch\" style=\"background:" + Hex(render::kModifiedColor) +
          "\"></i>modified since signing</span><span><i class=\"swatch\" style=\"background:" +
          Hex(render::kAddedColor) + "\"></i>added since signing</span>";
  html += "<span><i class=\"swatch\" style=\"background:" + Hex(kValidFrame) + "\"></i>valid seal</span>";
  html += "<span><i class=\"swatch\" style=\"background:" + Hex(kUntrustedFrame) + "\"></i>intact, signer not trusted</span>";
  html += "<span><i class=\"swatch\" style=\"background:" + Hex(kBrokenFrame) + "\"></i>broken seal</span></p>\n</header>\n";
  html += "<main>\n<div class=\"drawing\">\n";
  html += svg;
  // Each placed box becomes an absolutely positioned link laid over the SVG. It is sized in
  // percentages of the view, so it stays aligned while the SVG scales to 100% width. For example,
  // box.minX 100 with pad 4 in a 1600-wide view gives left 96/1600 = 6%.
  for (const auto& [name, box] : placed.seals) {
    auto pct = [](double v, double of) { return std::to_string(v / of * 100) + "%"; };
    const double pad = 4;
    html += "<a class=\"place\" id=\"place-" + IdPart(name) + "\" href=\"#panel-" + IdPart(name) + "\" style=\"left:" +
            pct(box.minX - pad, view.width) + ";top:" + pct(box.minY - pad, view.height) +
            ";width:" + pct(box.maxX - box.minX + 2 * pad, view.width) +
            ";height:" + pct(box.maxY - box.minY + 2 * pad, view.height) + "\"><span>" + Html(name) + "</span></a>\n";
  }
  html += "</div>\n<div class=\"panels\">\n";
  if (!result.error.empty()) html += "<p class=\"note\">" + Html(result.error) + "</p>\n";
  if (scene.truncated) html += "<p class=\"note\">" + std::string(kTruncatedNote) + "</p>\n";
  for (unsigned i = 0; i < result.seals.size(); ++i) {
    const Json::Value& seal = result.seals[i];
    const std::string name = seal["name"].asString();
    html += "<section class=\"panel\" id=\"panel-" + IdPart(name) + "\" style=\"border-left-color:" +
            Hex(FrameColor(seal)) + "\">\n<h2>" + Html(escapeForDisplayUtf8(SealHeading(seal))) + "</h2>\n";
    // placed.seals is keyed by seal name. A seal whose picture Paint did not place gets a note
    // instead of a link to the drawing.
    if (placed.seals.count(name))
      html += "<p><a href=\"#place-" + IdPart(name) + "\">Show the seal in the drawing</a></p>\n";
    else
      html += "<p class=\"note\">The seal's picture is not in the drawing.</p>\n";
    const std::vector<std::string> removed = RemovedEntities(seal);
    if (!removed.empty()) {
      html += "<p class=\"note\">Removed since signing, with no place left in the drawing to mark:";
      for (const std::string& handle : removed) html += " " + Html(handle);
      html += "</p>\n";
    }
    html += "<pre>" + Html(SealText(result, i)) + "</pre>\n</section>\n";
  }
  html += "</div>\n</main>\n</body>\n</html>\n";
  return html;
}

// Page 1 holds the title and the drawing; the panels follow on later pages.
std::string ReportPdf(const DrawingVerification& result, const render::Scene& scene, std::string* error) {
  const render::Marks marks = ReportMarks(result);
  std::string pdf;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(AppendBytes, &pdf, kPdfWidth, kPdfHeight);
  cairo_t* cr = cairo_create(surface);

  // Page 1: the drawing below a title line.
  const double top = kPdfMargin + 24;
  // The area left for the drawing is 1190.55 − 72 = 1118.55 wide and 841.89 − 60 − 36 = 745.89
  // high.
  render::View view = render::FitView(scene.extents, kPdfWidth - 2 * kPdfMargin, kPdfHeight - top - kPdfMargin, 8);
  // One PangoLayout is reused for every piece of text. The lambda sets the font and text each time
  // and draws the layout with its top-left corner at (x, y).
  PangoLayout* layout = pango_cairo_create_layout(cr);
  auto text = [&](double x, double y, const std::string& font, const std::string& line) {
    PangoFontDescription* desc = pango_font_description_from_string(font.c_str());
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout, line.data(), static_cast<int>(line.size()));
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
  };
  // The drawing is painted in a translated frame so it sits below the title, and the boxes Paint
  // returns are relative to that frame. That is why kPdfMargin and top are added back below.
  cairo_save(cr);
  cairo_translate(cr, kPdfMargin, top);
  const render::Placed placed = render::Paint(cr, scene, view, marks);
  cairo_restore(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  text(kPdfMargin, kPdfMargin - 8, "Sans Bold 12",
       "Verification report: " + escapeForDisplayUtf8(result.drawing) + " - " + StatusSentence(result.status));
  if (scene.truncated) text(kPdfMargin, kPdfMargin + 8, "Sans 8", kTruncatedNote);
  for (const auto& [name, box] : placed.seals) {
    // The link area in page coordinates is x, y, width and height. The dest matches the "panel-…"
    // destinations created for the panels further down.
    const std::string link = "dest='panel-" + IdPart(name) + "' rect=[" + std::to_string(kPdfMargin + box.minX) + " " +
                             std::to_string(top + box.minY) + " " + std::to_string(box.maxX - box.minX) + " " +
                             std::to_string(box.maxY - box.minY) + "]";
    // Nothing is drawn between begin and end: the rect attribute alone gives the clickable area.
    cairo_tag_begin(cr, CAIRO_TAG_LINK, link.c_str());
    cairo_tag_end(cr, CAIRO_TAG_LINK);
    cairo_set_source_rgb(cr, 0, 0, 0);
    text(kPdfMargin + box.minX, top + box.minY - 16, "Sans 8", name);
  }

  // The panels, one line at a time, a new page when the page is full.
  const double lineHeight = 11;
  // y starts at the page height, so the first newPageIfFull call always ends page 1 and the panels
  // start on a fresh page.
  double y = kPdfHeight;
  auto newPageIfFull = [&](double needed) {
    if (y + needed <= kPdfHeight - kPdfMargin) return;
    cairo_show_page(cr);
    y = kPdfMargin;
  };
  for (unsigned i = 0; i < result.seals.size(); ++i) {
    const Json::Value& seal = result.seals[i];
    const std::string name = seal["name"].asString();
    // Sixty points are reserved so a heading and its first lines are not split across a page
    // break.
    newPageIfFull(60);
    const render::Rgb frame = FrameColor(seal);
    cairo_set_source_rgb(cr, frame.r / 255.0, frame.g / 255.0, frame.b / 255.0);
    // A 5 × 18 bar in the frame colour sits just left of the text margin, like the HTML panel's
    // coloured border.
    cairo_rectangle(cr, kPdfMargin - 10, y, 5, 18);
    cairo_fill(cr);
    const std::string dest = "name='panel-" + IdPart(name) + "'";
    // The destination tag wraps the heading, so links from the drawing page land on it.
    cairo_tag_begin(cr, CAIRO_TAG_DEST, dest.c_str());
    cairo_set_source_rgb(cr, 0, 0, 0);
    text(kPdfMargin, y, "Sans Bold 11", escapeForDisplayUtf8(SealHeading(seal)));
    cairo_tag_end(cr, CAIRO_TAG_DEST);
    y += 20;
    const std::vector<std::string> removed = RemovedEntities(seal);
    if (!removed.empty()) {
      std::string note = "Removed since signing, with no place left in the drawing to mark:";
      for (const std::string& handle : removed) note += " " + handle;
      text(kPdfMargin, y, "Sans 8", note);
      y += lineHeight + 2;
    }
    std::istringstream lines(SealText(result, i));
    std::string line;
    while (std::getline(lines, line)) {
      newPageIfFull(lineHeight);
      text(kPdfMargin, y, "Monospace 7.5", line);
      y += lineHeight;
    }
    y += 14;
  }
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  // The status is read after finish, so failures while writing the stream are caught too. On
  // failure an empty string is returned, as the header promises.
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = cairo_status_to_string(status);
    return {};
  }
  return pdf;
}
