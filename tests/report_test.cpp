// sealcad report as a person meets it: the installed sealcad writes the report of a signed
// and of an edited drawing, headless Chromium shows the HTML page and pdftoppm the PDF, and
// the pictures are looked at - the seal's picture inside the frame that marks its place, the
// changed entities in their marker colours. The workspace is tests/data/flow_workspace.sh's.
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "render/painter.h"
#include "tests/testing/flow_workspace_suite.h"
#include "tests/testing/shell_helpers.h"

namespace {

namespace fs = std::filesystem;
using sealtest::Outcome;
using sealtest::shellQuoted;
using sealtest::slurp;

// The seal picture of the workspace's keys (seal ink at 70 % over white), and the frames the
// report draws around a valid and a broken seal.
constexpr render::Rgb kSealInk{255, 75, 75};
constexpr render::Rgb kValidFrame{0, 150, 60};
constexpr render::Rgb kBrokenFrame{200, 0, 0};

struct Picture {
  cairo_surface_t* surface = nullptr;
  explicit Picture(const fs::path& png) : surface(cairo_image_surface_create_from_png(png.c_str())) {}
  ~Picture() { cairo_surface_destroy(surface); }
  bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface); }
  int height() const { return cairo_image_surface_get_height(surface); }
  bool near(int x, int y, render::Rgb c, int tolerance) const {
    const unsigned char* p = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4;
    return std::abs(p[2] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance && std::abs(p[0] - c.b) <= tolerance;
  }
  // The box of the pixels of this colour; empty when there is none.
  render::Box boxOf(render::Rgb c, int tolerance) const {
    render::Box box;
    for (int y = 0; y < height(); ++y)
      for (int x = 0; x < width(); ++x)
        if (near(x, y, c, tolerance)) box.add(render::Point2{double(x), double(y)});
    return box;
  }
  int count(render::Rgb c, int tolerance, const render::Box& in) const {
    int n = 0;
    for (int y = std::max(0, int(in.minY)); y <= std::min(height() - 1, int(in.maxY)); ++y)
      for (int x = std::max(0, int(in.minX)); x <= std::min(width() - 1, int(in.maxX)); ++x) n += near(x, y, c, tolerance);
    return n;
  }
  int count(render::Rgb c, int tolerance) const { return count(c, tolerance, render::Box{0, 0, 1e9, 1e9}); }
};

class ReportTest : public sealtest::FlowWorkspaceSuite<ReportTest> {
 public:
  static constexpr const char* kWorkspaceName = "report";

 protected:
  static void SetUpTestSuite() {
    FlowWorkspaceSuite<ReportTest>::SetUpTestSuite();
    if (setupStatus_ != 0) return;
    // A signed floor plan, and a copy with one wall moved and a line added on the walls' layer.
    const Outcome signedOutcome = run(
        "sign floor_plan.dxf -o signed.dxf --cert 0 --pin-file pin --layers WALLS:DOORS --at 9000,-2500 "
        "--corner 11000,-500");
    if (signedOutcome.status != 0) {
      setupStatus_ = 100;
      return;
    }
    setupStatus_ = sealtest::shell("cd " + shellQuoted(root_->string()) +
                                   " && /usr/bin/python3 edit.py signed.dxf moved.dxf move WALLS"
                                   " && /usr/bin/python3 edit.py moved.dxf edited.dxf add WALLS");
  }
  static Outcome run(const std::string& args) {
    return sealtest::runIn(*root_, "XDG_DATA_HOME=" + shellQuoted((*root_ / "appdata").string()) +
                                       " timeout 120 prefix/bin/sealcad --ukey ukey " + args);
  }
  // Chromium's picture of the page at 1600 x 1000.
  static fs::path screenshot(const std::string& html) {
    const fs::path png = *root_ / (html + ".png");
    fs::remove(png);
    sealtest::shell("cd " + shellQuoted(root_->string()) +
                    " && timeout 120 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars"
                    " --user-data-dir=chromium-profile --screenshot=" + shellQuoted(png.string()) +
                    " --window-size=1600,1000 " + shellQuoted("file://" + (*root_ / html).string()) +
                    " >chromium.log 2>&1");
    return png;
  }
};

TEST_F(ReportTest, HtmlShowsTheSealWhereItSitsAndMarksWhatChanged) {
  struct Case {
    const char* drawing;
    int status;  // verify's
    render::Rgb frame;
    bool modified, added;
  };
  const Case cases[] = {
      {"signed.dxf", 0, kValidFrame, false, false},
      {"edited.dxf", 1, kBrokenFrame, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drawing);
    const std::string html = fs::path(c.drawing).stem().string() + ".html";
    const Outcome o = run(std::string("report ") + c.drawing + " -o " + html);
    ASSERT_EQ(o.status, c.status) << o.err;
    EXPECT_EQ(o.out, html + "\n");
    const std::string page = slurp(*root_ / html);
    // One file that needs nothing else: the drawing inline, no fetched resource.
    EXPECT_NE(page.find("<svg"), std::string::npos);
    EXPECT_EQ(page.find("src=\"http"), std::string::npos);
    EXPECT_EQ(page.find("href=\"http"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("id=\"panel-SIGN_DICT0\""), std::string::npos);
    EXPECT_NE(page.find("href=\"#place-SIGN_DICT0\""), std::string::npos);
    EXPECT_LT(fs::file_size(*root_ / html), 3 * fs::file_size(*root_ / c.drawing));

    const fs::path png = screenshot(html);
    const Picture shot(png);
    ASSERT_TRUE(shot.ok()) << slurp(*root_ / "chromium.log");
    // Kept in the build tree: docs/report.md shows the edited drawing's page.
    std::error_code ec;
    fs::copy_file(png, fs::path(sealtest::env("SEALCAD_BUILD_DIR", ".")) / ("report-" + png.filename().string()),
                  fs::copy_options::overwrite_existing, ec);
    const render::Box frame = shot.boxOf(c.frame, 6);
    ASSERT_FALSE(frame.empty()) << "no seal frame on the page";
    const int inside = shot.count(kSealInk, 14, frame);
    EXPECT_GT(inside, 500) << "the seal picture's colours are not inside its frame";
    EXPECT_GT(inside, shot.count(kSealInk, 14) * 9 / 10) << "seal ink outside the seal's place";
    // The seal was placed right of and below the floor plan's centre.
    EXPECT_GT((frame.minX + frame.maxX) / 2, 300);
    // Below the page's header, whose legend shows every marker colour.
    const render::Box drawing{0, 150, 1e9, 1e9};
    EXPECT_EQ(shot.count(render::kModifiedColor, 6, drawing) > 30, c.modified);
    EXPECT_EQ(shot.count(render::kAddedColor, 6, drawing) > 30, c.added);
  }
}

TEST_F(ReportTest, PdfHasTheDrawingThenThePanels) {
  const Outcome o = run("report edited.dxf -o edited.pdf");
  ASSERT_EQ(o.status, 1) << o.err;
  ASSERT_EQ(sealtest::shell("cd " + shellQuoted(root_->string()) + " && pdftoppm -r 60 -png edited.pdf edited-page"), 0);
  const Picture drawing(*root_ / "edited-page-1.png");
  ASSERT_TRUE(drawing.ok());
  const render::Box frame = drawing.boxOf(kBrokenFrame, 8);
  ASSERT_FALSE(frame.empty());
  EXPECT_GT(drawing.count(kSealInk, 20, frame), 100);
  EXPECT_GT(drawing.count(render::kModifiedColor, 10), 10);
  EXPECT_TRUE(fs::exists(*root_ / "edited-page-2.png")) << "no page with the seal's panel";
}

TEST_F(ReportTest, RefusesWhatItCannotDo) {
  struct Case {
    const char* args;
    int status;
    const char* message;
    const char* leftAlone;  // a report that must not appear
  };
  const Case cases[] = {
      {"report signed.dxf", 64, "-o REPORT is required", nullptr},
      {"report signed.dxf -o report.txt", 64, "must end in .html or .pdf", "report.txt"},
      {"report signed.dxf edited.dxf -o two.html", 64, "", "two.html"},
      {"report missing.dxf -o missing.html", 3, "missing.dxf", "missing.html"},
      {"report signed.dxf -o no-such-folder/r.html", 4, "cannot write the report", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome o = run(c.args);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    if (c.leftAlone != nullptr) {
      EXPECT_FALSE(fs::exists(*root_ / c.leftAlone));
    }
  }
}

}  // namespace
