/*
 * Tests the about dialog and the skin archive the build produces. The first test creates a fresh
 * about dialog per case in a scripted frontend, with a temporary skin folder, applies one click or
 * key press and checks whether the dialog closed. The second finds the build folder through
 * SEALCAD_BUILD_DIR, and is skipped without it. It creates the about, signature and single-page
 * signing dialogs from the packed Skin.zip, and reads the images they name from the same archive.
 */
#include "ui/dlg_aboutour.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/dui/skin_archive.h"
#include "platform/os/paths.h"
#include "ui/dlg_signature.h"
#include "ui/dlg_single_page_sign.h"
#include "ui/testing/ui_fixture.h"

namespace ui {
namespace {

using dui::DialogAction;

TEST(AboutDialog, ClosesOnItsButtonsAndKeysOnly) {
  testing::SkinFolder skins;
  struct Case {
    const char* name;
    DialogAction action;
    bool closes;
  };
  const Case cases[] = {
      {"btnOk", DialogAction::Click(u"btnOk"), true},
      {"btnClose", DialogAction::Click(u"btnClose"), true},
      {"enter", DialogAction::PressKey(dui::kVkReturn), true},
      {"escape", DialogAction::PressKey(dui::kVkEscape), true},
      {"another key", DialogAction::PressKey('X'), false},
  };
  for (const Case& c : cases) {
    // A fresh dialog for each case, so a close from one case cannot carry over into the next.
    CDlgAboutour about(u"电子签章-关于我们");
    dui::ScriptedFrontend frontend;
    about.SetFrontend(&frontend);
    about.UseSkinFolder(skins.path());
    ASSERT_TRUE(about.Create(nullptr, u"关于我们", dui::kDialogStyle)) << about.LastError();
    EXPECT_EQ(about.GetWindowClassName(), "Signature");
    // An empty string means the action was applied; anything else is the reason it could not be.
    ASSERT_EQ(dui::ApplyAction(about, c.action), "") << c.name;
    EXPECT_EQ(about.IsClosed(), c.closes) << c.name;
  }
}

// The archive the build packs beside the module holds every skin the dialogs load.
TEST(BuiltSkinArchive, EveryDialogLoadsFromIt) {
  const char* build = std::getenv("SEALCAD_BUILD_DIR");
  if (build == nullptr) GTEST_SKIP() << "SEALCAD_BUILD_DIR is not set";
  const std::filesystem::path res = std::filesystem::path(build) / "lib" / "sealcad" / "Res";
  ASSERT_TRUE(std::filesystem::exists(res / "Skin.zip")) << res;
  // Converted to the UTF-16 form UseSkinFolder takes.
  const std::u16string folder = platform::FromNativePath(res.string());
  testing::FakeSealActions actions;
  CDlgAboutour about(u"a");
  CDlgSignature verify(u"v", actions);
  CDlgSinglePageSign sign(u"s");
  for (CSealDialog* dialog : std::initializer_list<CSealDialog*>{&about, &verify, &sign}) {
    dui::ScriptedFrontend frontend;
    dialog->SetFrontend(&frontend);
    dialog->UseSkinFolder(folder);
    EXPECT_TRUE(dialog->Create(nullptr, u"", dui::kDialogStyle)) << dialog->GetSkinFile() << ": " << dialog->LastError();
    // The frontend is local to this iteration, so the dialog is detached from it before it is
    // destroyed.
    dialog->SetFrontend(nullptr);
  }
  // Images named by the dialogs are in the archive too.
  for (const char* image : {"Image/valid.png", "Image/unvalid.png", "Image/check.png", "Image/uncheck.png"}) {
    // Read from inside Skin.zip in the resource folder, as a dialog would load them.
    EXPECT_TRUE(dui::ReadSkinResource(folder, dui::kResourceZip, "Skin.zip", image).ok) << image;
  }
}

}  // namespace
}  // namespace ui
