// Round trips through the independent reader: drawings written by ezdxf are loaded and saved
// by us, and ezdxf must see the same drawing (tests/data/dxf/compare.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/raster_image.h"
#include "host/db/symbol_tables.h"
#include "host/db/testing/file_contents.h"
#include "host/db/testing/temp_dir.h"
#include "host/db/xrecord.h"

namespace {

using cadhost::testing::slurp;
using cadhost::testing::TempDir;
namespace fs = std::filesystem;

// SEALCAD_SOURCE_DIR locates the source tree; when it is unset, paths resolve against the working
// directory the tests run in.
std::string sourceDir() {
  const char* s = std::getenv("SEALCAD_SOURCE_DIR");
  return s ? s : ".";
}
std::string corpusDir() { return sourceDir() + "/tests/data/dxf"; }

// Runs the comparison script; returns its output, `ok` tells whether it passed.
std::string runPython(const std::string& args, bool& ok) {
  // Standard error is folded into the captured output, so the returned report shows the script's
  // errors as well as its findings.
  std::string cmd = "/usr/bin/python3 " + corpusDir() + "/compare.py " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  // If popen fails, out stays empty and rc is -1, so ok is false; otherwise ok is true only for an
  // exit status of 0.
  int rc = p ? pclose(p) : -1;
  ok = rc == 0;
  return out;
}

// The file with the value of $HANDSEED taken out: a save may move the seed on.
std::string withoutSeed(std::string text) {
  // The pattern is 14 characters (the name, a newline, code 5 padded to three places and a
  // newline), so start lands on the seed value. Only that value is erased and its newline kept:
  // "$HANDSEED\n  5\n2A0\n" becomes "$HANDSEED\n  5\n\n".
  auto at = text.find("$HANDSEED\n  5\n");
  if (at == std::string::npos) return text;
  auto start = at + 14;
  // If no newline follows, find returns npos and erase simply removes everything up to the end.
  return text.erase(start, text.find('\n', start) - start);
}

std::vector<std::string> corpus() {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(corpusDir()))
    if (e.path().extension() == ".dxf") files.push_back(e.path().string());
  // directory_iterator gives no fixed order; sorting makes every run visit the files, and report
  // failures, in the same order.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(DxfRoundTripTest, UnchangedDrawingsComeBackByteForByte) {
  TempDir dir;
  auto files = corpus();
  ASSERT_FALSE(files.empty());
  for (const auto& f : files) {
    AcDbDatabase db;
    ASSERT_EQ(db.readDxfFile(f), Acad::eOk) << f << ": " << db.lastError();
    std::string out = dir.file(fs::path(f).filename().string());
    ASSERT_EQ(db.saveAs(out), Acad::eOk) << f << ": " << db.lastError();
    // EXPECT_TRUE on == keeps a failure message to the file name instead of printing both whole
    // drawings.
    EXPECT_TRUE(withoutSeed(slurp(out)) == withoutSeed(slurp(f))) << f;
  }
}

TEST(DxfRoundTripTest, IndependentReaderSeesTheSameDrawingAfterLoadAndSave) {
  TempDir dir;
  for (const auto& f : corpus()) {
    AcDbDatabase db;
    ASSERT_EQ(db.readDxfFile(f), Acad::eOk) << f << ": " << db.lastError();
    std::string out = dir.file(fs::path(f).filename().string());
    ASSERT_EQ(db.saveAs(out), Acad::eOk);
    bool ok = false;
    // The script gets the original file first and the saved copy second.
    std::string report = runPython(f + " " + out, ok);
    EXPECT_TRUE(ok) << f << "\n" << report;
  }
}

// A drawing changed the way the seal system changes drawings: dictionaries and XRecords of
// random units, a new locked layer, a raster image with its definition.
TEST(DxfRoundTripTest, ChangedDrawingPassesTheIndependentAudit) {
  TempDir dir;
  // The image is loaded from a copy in the temporary directory, so the saved definition points at
  // that path, which the audit report is searched for further down.
  fs::copy_file(corpusDir() + "/seal.png", dir.file("seal2.png"));
  // Creating the image dictionary and appending an image fail while the raster module is marked
  // unloaded; the flag is process-wide and is cleared again after the loop.
  acdbSetRasterModuleLoaded(true);
  // A fixed seed makes the 3000 units the same on every run.
  std::mt19937 rng(42);
  for (const auto& f : corpus()) {
    AcDbDatabase db;
    ASSERT_EQ(db.readDxfFile(f), Acad::eOk) << db.lastError();
    AcResBufChain chain;
    std::u16string units;
    // Masking to 16 bits lets any value appear, including zero, control values and unpaired
    // surrogates; the read-back at the end demands every unit unchanged.
    for (int i = 0; i < 3000; ++i) units.push_back(static_cast<char16_t>(rng() & 0xFFFF));
    chain.push_back(AcResBuf::makeText(1, units));
    {
      AcDbDictionary* nod = nullptr;
      ASSERT_EQ(acdbOpenObject(nod, db.namedObjectsDictionaryId(), AcDb::kForWrite), Acad::eOk);
      auto* slot = new AcDbDictionary();
      AcDbObjectId slotId, xId;
      ASSERT_EQ(nod->setAt(u"SIGN_DICT5", slot, slotId), Acad::eOk);
      auto* x = new AcDbXrecord();
      ASSERT_EQ(slot->setAt(u"SIGN_DICT5_XREC", x, xId), Acad::eOk);
      ASSERT_EQ(x->setFromRbChain(chain), Acad::eOk);
      x->close();
      slot->close();
      nod->close();
    }
    AcDbObjectId layerId;
    {
      AcDbLayerTable* lt = nullptr;
      ASSERT_EQ(acdbOpenObject(lt, db.layerTableId(), AcDb::kForWrite), Acad::eOk);
      auto* rec = new AcDbLayerTableRecord();
      rec->setName(u"SignImgLayer");
      rec->setIsLocked(true);
      ASSERT_EQ(lt->add(layerId, rec), Acad::eOk);
      rec->close();
      lt->close();
      // The locked layer also becomes the current layer, so the header's current layer changes
      // too.
      ASSERT_EQ(db.setClayer(layerId), Acad::eOk);
    }
    {
      AcDbObjectId dictId;
      ASSERT_EQ(AcDbRasterImageDef::createImageDictionary(&db, dictId), Acad::eOk);
      AcDbDictionary* dict = nullptr;
      ASSERT_EQ(acdbOpenObject(dict, dictId, AcDb::kForWrite), Acad::eOk);
      auto* def = new AcDbRasterImageDef();
      AcDbObjectId defId;
      ASSERT_EQ(dict->setAt(u"SIGN_DICT5_XRECImgKey", def, defId), Acad::eOk);
      const std::string png = dir.file("seal2.png");
      def->setSourceFileName(std::u16string(png.begin(), png.end()));
      ASSERT_EQ(def->load(), Acad::eOk);
      def->close();
      dict->close();
      auto* image = new AcDbRasterImage();
      image->setImageDefId(defId);
      // Origin (10,10,0) with a 60-unit u vector along x and a 30-unit v vector along y.
      image->setOrientation({10, 10, 0}, {60, 0, 0}, {0, 30, 0});
      image->setDisplayOpt(AcDbRasterImage::kTransparent, true);
      image->setImageTransparency(true);
      AcDbBlockTableRecord* ms = nullptr;
      ASSERT_EQ(acdbOpenObject(ms, db.modelSpaceId(), AcDb::kForWrite), Acad::eOk);
      AcDbObjectId imageId;
      ASSERT_EQ(ms->appendAcDbEntity(imageId, image), Acad::eOk);
      image->close();
      ms->close();
    }
    std::string out = dir.file("changed_" + fs::path(f).filename().string());
    ASSERT_EQ(db.saveAs(out), Acad::eOk) << db.lastError();
    bool ok = false;
    // --audit takes the changed file first and the original second, the reverse of the plain
    // comparison above.
    std::string report = runPython("--audit " + out + " " + f, ok);
    EXPECT_TRUE(ok) << f << "\n" << report;
    EXPECT_NE(report.find("IMAGEDEF " + dir.file("seal2.png")), std::string::npos) << f << "\n" << report;
    // LibreCAD runs only where it is installed and only for corpus files whose name contains
    // r2013.
    if (fs::exists("/usr/bin/librecad") && f.find("r2013") != std::string::npos) {
      // LibreCAD, headless, must open the file and print it.
      std::string cmd = "cd " + dir.path() + " && QT_QPA_PLATFORM=offscreen timeout 120 /usr/bin/librecad dxf2pdf " + out +
                        " >/dev/null 2>&1";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << f;
      // The expected PDF name drops the four characters of ".dxf": changed_a.dxf gives
      // changed_a.pdf in the same directory.
      std::string pdf = out.substr(0, out.size() - 4) + ".pdf";
      EXPECT_TRUE(fs::exists(pdf) && fs::file_size(pdf) > 0) << pdf;
    }

    // A fresh database reads the saved file back to check that the XRecord's text survived the
    // save unchanged.
    AcDbDatabase back;
    ASSERT_EQ(back.readDxfFile(out), Acad::eOk) << back.lastError();
    AcDbDictionary* nod = nullptr;
    ASSERT_EQ(acdbOpenObject(nod, back.namedObjectsDictionaryId(), AcDb::kForRead), Acad::eOk);
    AcDbObject* slotObj = nullptr;
    ASSERT_EQ(nod->getAt(u"SIGN_DICT5", slotObj, AcDb::kForRead), Acad::eOk);
    nod->close();
    AcDbObject* xo = nullptr;
    ASSERT_EQ(AcDbObjectCast<AcDbDictionary>(slotObj)->getAt(u"SIGN_DICT5_XREC", xo, AcDb::kForRead), Acad::eOk);
    slotObj->close();
    AcResBufChain got;
    AcDbObjectCast<AcDbXrecord>(xo)->rbChain(got);
    xo->close();
    // The chain was saved with one text entry, so exactly one must come back.
    ASSERT_EQ(got.size(), 1u) << f;
    EXPECT_TRUE(got[0].text == units) << f;
  }
  acdbSetRasterModuleLoaded(false);
}

}  // namespace
