// A test fixture for the seal storage: a scratch folder that is also the local
// application-data folder (XDG_DATA_HOME), a scripted frontend that records alerts, message
// boxes and the command line, the host's raster-image module, and one new drawing with a file
// name in the scratch folder as the current document. Everything is undone afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "host/db/database.h"
#include "host/runtime/document_manager.h"
#include "host/runtime/scripted_frontend.h"
#include "platform/gdi/bitmap.h"
#include "storage/records/seal_record.h"

namespace storage::testing {

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path scratch(const std::string& name) const { return folder_ / name; }
  // The local application-data folder of this test (inside the scratch folder).
  std::filesystem::path appData() const { return folder_ / "appdata"; }
  AcApDocument* doc() const { return acDocManagerPtr()->curDocument(); }
  AcDbDatabase* db() const { return doc()->database(); }
  // Saves the current drawing, closes it and opens the file again as the current document.
  void ReopenDrawing(bool readOnly = false);
  // Every file name in the application-data folder, sorted.
  std::vector<std::string> appDataFiles() const;
  // The seal picture folder inside it, and every file name there, sorted (none while the
  // folder does not exist).
  std::filesystem::path pictures() const { return appData() / "VEMOData" / "SealPictures"; }
  std::vector<std::string> pictureFiles() const;

  // Stores a seal the way the sign command does: a 200 x 100 test picture placed between
  // (10, 10) and (70, 70), a signature of `signatureSize` bytes.
  int WriteTestSeal(std::u16string_view name, SealRecord& record, std::size_t signatureSize = 64,
                    std::u16string_view info = u"CODE1@1@x@x@42@Seal name@x@Company@Credit@2020-01-01@2030-01-01");
  // Stores raw seal data under `name` / `name` + "_XREC" in the split-string encoding, as a
  // drawing from elsewhere might carry it.
  void StoreRawSeal(std::u16string_view name, std::span<const std::uint8_t> data);

  ScriptedFrontend ui;

 private:
  std::filesystem::path folder_;
  std::optional<std::string> oldDataHome_;
  HostFrontend* previous_ = nullptr;
};

// A 24-bit seal picture of the given size: white with a red frame and a red bar, so that both
// ink and background appear in every row and column band.
platform::gdi::Bitmap TestSealPicture(int width, int height);

}  // namespace storage::testing
