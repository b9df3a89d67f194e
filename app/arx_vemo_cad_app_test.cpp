/*
 * Runs a CArxVemoCadApp through initialise and unload against the host runtime. Each test gets a
 * fresh temporary folder that the two environment variables point into, and a scripted frontend
 * that collects command-line text. TearDown resets the seal service singleton, the image-module
 * failure switch and the frontend.
 */
#include "app/arx_vemo_cad_app.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "host/runtime/command_stack.h"
#include "host/runtime/dynamic_linker.h"
#include "host/runtime/scripted_frontend.h"
#include "sealservice/sign_manager.h"
#include "ui/remembered_values.h"

namespace {

namespace fs = std::filesystem;

// The application object outside the module: this test program is its module, so the key
// library is not beside it and the preload fails, which is one of the paths under test.
class ArxVemoCadAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "arx-app-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern then names the created folder.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    setenv("SEALCAD_UKEY", (home_ / "no-key").c_str(), 1);
    // The previous frontend is kept so TearDown can put it back.
    previous_ = setHostFrontend(&ui);
  }
  void TearDown() override {
    // Needed because the service outlives unload, as the first test asserts, and would otherwise
    // carry into the next test.
    sealservice::SignManager::Instance().Reset();
    acrxDynamicLinker()->setImageModuleFails(false);
    setHostFrontend(previous_);
    // The error_code overload keeps a failed cleanup from throwing.
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  ScriptedFrontend ui;
  fs::path home_;
  HostFrontend* previous_ = nullptr;
};

bool registered(const char16_t* group, const char16_t* name) {
  const auto entry = acedRegCmds()->lookup(name);
  // True only when the name is registered and its entry's group matches.
  return entry && entry->group == group;
}

TEST_F(ArxVemoCadAppTest, FailuresAtStartStillLeaveCommandsAndServiceInPlace) {
  acrxDynamicLinker()->setImageModuleFails(true);
  CArxVemoCadApp app;
  int appId = 0;
  // Captured because the key library preload reports its outcome on standard error.
  testing::internal::CaptureStderr();
  EXPECT_EQ(app.Dispatch(AcRx::kInitAppMsg, &appId), AcRx::kRetOK);
  const std::string errors = testing::internal::GetCapturedStderr();

  EXPECT_NE(ui.commandLineText().find(u"无法加载acISMobj19.dbx\n"), std::u16string::npos);
  // rfind at position 0 is a starts-with test.
  EXPECT_EQ(errors.rfind("err=", 0), 0u) << "the key library is not beside this program: " << errors;
  for (auto [group, name] : {std::pair{u"CMD_GROUP1", u"GLOBAL_SIGNATURE"}, std::pair{u"CMD_GROUP2", u"GLOBAL_SIGNCHECK"},
                             std::pair{u"CMD_GROUP3", u"GLOBAL_ABOUTOUR"}, std::pair{u"MyGroup", u"MyPickFirst"}})
    EXPECT_TRUE(registered(group, name)) << std::string(name, name + std::char_traits<char16_t>::length(name));
  EXPECT_NE(sealservice::SignManager::Instance().Get(1), nullptr) << "the service was created and opened";

  EXPECT_EQ(app.Dispatch(AcRx::kUnloadAppMsg, &appId), AcRx::kRetOK);
  EXPECT_FALSE(acedRegCmds()->lookup(u"GLOBAL_SIGNATURE").has_value());
  EXPECT_FALSE(acedRegCmds()->hasGroup(u"MyGroup"));
  EXPECT_NE(sealservice::SignManager::Instance().Get(1), nullptr) << "the service outlives the unload";
}

TEST_F(ArxVemoCadAppTest, UnloadWipesTheRememberedPinAndDialogValues) {
  CArxVemoCadApp app;
  int appId = 0;
  testing::internal::CaptureStderr();
  ASSERT_EQ(app.Dispatch(AcRx::kInitAppMsg, &appId), AcRx::kRetOK);
  // The capture must be ended; its text is not checked here.
  testing::internal::GetCapturedStderr();
  // A reference to the process-wide record, so the same object is checked after unload.
  ui::RememberedValues& values = ui::Remembered();
  values.RememberPin = true;
  values.SavedPin = u"135790";
  values.PinDevice = u"certificate";
  values.LastKeyName = u"李工";
  values.ProtectedLayers = {u"WALLS"};

  EXPECT_EQ(app.Dispatch(AcRx::kUnloadAppMsg, &appId), AcRx::kRetOK);
  EXPECT_FALSE(values.RememberPin);
  EXPECT_TRUE(values.SavedPin.empty());
  EXPECT_TRUE(values.PinDevice.empty());
  EXPECT_TRUE(values.LastKeyName.empty());
  EXPECT_TRUE(values.ProtectedLayers.empty());
}

}  // namespace
