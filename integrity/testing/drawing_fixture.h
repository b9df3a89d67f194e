#pragma once
// Test drawings made from DXF entity records written out in the test, so each test shows
// exactly what the drawing holds (handles, layers, values).

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/db/database.h"
#include "host/db/testing/temp_dir.h"

namespace integrity::testing {

// One DXF entity record: "0 <type>", handle, owner model space, then the AcDbEntity group with
// layer and (when not 256) colour, then the tags given, in order.
std::string Entity(const char* type, const char* handle, const char* layer, int colour,
                   std::initializer_list<std::pair<int, std::string>> tags);

class TestDrawing {
 public:
  // An empty drawing with `entities` (DXF records) in model space and the named layers
  // added to its layer table. Fails the calling test when the drawing does not load.
  TestDrawing(const std::string& entities, const std::vector<std::u16string>& layers);
  // The same for a drawing of an older release ("AC1018") whose texts are stored in the code
  // page `dwgCodePage` ("ANSI_936") rather than in UTF-8.
  TestDrawing(const std::string& entities, const std::vector<std::u16string>& layers, const std::string& release,
              const std::string& dwgCodePage);
  AcDbDatabase* db() { return db_.get(); }
  bool loaded() const { return loaded_; }
  const std::string& error() const { return error_; }

 private:
  void Load(const std::string& entities, const std::vector<std::u16string>& layers, const std::string& release,
            const std::string& dwgCodePage);
  cadhost::testing::TempDir dir_;
  std::unique_ptr<AcDbDatabase> db_;
  bool loaded_ = false;
  std::string error_;
};

}  // namespace integrity::testing
