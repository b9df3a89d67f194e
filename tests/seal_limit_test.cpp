// A drawing holds at most 100 seals (SIGN_DICT0 to SIGN_DICT99). The slots are filled here by
// copying one real seal into the other 99 slots in this process, rather than by 99 sign runs;
// sealcad sign must then refuse once the PIN has been accepted, leave the input drawing as it was, and
// sign again into a slot that a revocation freed.
#include <gtest/gtest.h>

#include "storage/records/seal_dictionary.h"
#include "storage/records/seal_record.h"
#include "storage/records/seal_status.h"
#include "tests/sealed_drawing_workspace.h"

namespace sealtest {
namespace {

constexpr char kLimitText[] = "您已达到文档最大签章上限!";

class SealLimitTest : public SealedDrawingTest {};

TEST_F(SealLimitTest, SignIsRefusedAfterThePinOnceAHundredSlotsAreTakenAndAFreedSlotIsReused) {
  ASSERT_EQ(ws().Sign("floor_plan.dxf", "limit_one.dxf", 1, "WALLS").status, 0);
  OpenDrawing("limit_one.dxf", "limit.dxf");
  ASSERT_NO_FATAL_FAILURE(CopySealIntoSlots(1, 99));
  SaveDrawing();
  std::vector<std::u16string> names;
  storage::ListSealDictNames(names);
  ASSERT_EQ(names.size(), 100u);
  acDocManagerPtr()->closeAll();
  WriteFile(ws().path("wrong_pin"), "000000\n");

  const std::string before = slurp(ws().path("limit.dxf"));
  struct Case {
    const char* name;
    const char* pinFile;
    const char* expected;  // in standard error
    bool limitShown;
  };
  const Case cases[] = {
      // The limit is checked after the key session, so a wrong PIN is reported as such.
      {"wrong PIN", "wrong_pin", "密码错误", false},
      {"right PIN", "pin", kLimitText, true},
  };
  for (const Case& c : cases) {
    const Outcome o = ws().Sealcad(std::string("sign limit.dxf -o limit_more.dxf --cert 1 --pin-file ") + c.pinFile +
                                   " --layers WALLS --at 100,100 --corner 2000,2000");
    EXPECT_NE(o.status, 0) << c.name;
    EXPECT_EQ(o.err.find(kLimitText) != std::string::npos, c.limitShown) << c.name << ": " << o.err;
    EXPECT_NE(o.err.find(c.expected), std::string::npos) << c.name << ": " << o.err;
    EXPECT_EQ(slurp(ws().path("limit.dxf")), before) << c.name;
  }

  // Revoking one seal (the one with its picture in the drawing) frees its slot; the next seal
  // takes exactly that slot.
  const Outcome revoked = ws().Sealcad("revoke limit.dxf SIGN_DICT0 --pin-file pin");
  ASSERT_EQ(revoked.status, 0) << revoked.err;
  const Outcome again = ws().Sign("limit.dxf", "limit.dxf", 1, "DOORS");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "SIGN_DICT0\n");
  const Outcome full = ws().Sign("limit.dxf", "limit.dxf", 1, "DOORS");
  EXPECT_NE(full.err.find(kLimitText), std::string::npos) << full.err;
}

}  // namespace
}  // namespace sealtest
