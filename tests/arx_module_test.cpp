// The built ArxVemoCad.arx loaded into the host runtime the way sealcad loads it: the commands
// and the menu it registers, what unload removes and what it leaves, the messages it ignores,
// a missing raster-image module, and the about command with the skins beside the module.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/runtime/automation.h"
#include "host/runtime/command_processor.h"
#include "host/runtime/command_stack.h"
#include "host/runtime/document_manager.h"
#include "host/runtime/dynamic_linker.h"
#include "host/runtime/editor.h"
#include "host/runtime/scripted_frontend.h"
#include "platform/dui/frontend.h"
#include "platform/dui/skin_window.h"
#include "platform/os/codepage.h"

namespace {

namespace fs = std::filesystem;

// Builds the module's path from SEALCAD_BUILD_DIR, or from the current folder when the variable is
// unset. Both load() and the dlopen in entryPoint() use it, so they name the same file.
std::string modulePath() {
  const char* dir = std::getenv("SEALCAD_BUILD_DIR");
  return std::string(dir ? dir : ".") + "/lib/sealcad/ArxVemoCad.arx";
}

// The caption the module gives its popup menu. The tests find the module's menu only by this exact
// name, so the two must match.
const std::u16string kCaption = u"Omdel电子签章(&A)";

// Collects, in bar order, each menu on the host bar whose name equals name. More than one can
// match, because unloading leaves the menu on the bar (see the unload test).
std::vector<IAcadPopupMenu*> menusNamed(const std::u16string& name) {
  std::vector<IAcadPopupMenu*> found;
  for (IAcadPopupMenu* m : hostMenuBar().menus) {
    std::u16string n;
    m->get_Name(&n);
    if (n == name) found.push_back(m);
  }
  return found;
}

// Returns the global names of the registered commands in group, in the order the command stack
// lists them. An empty vector means the group has no commands left.
std::vector<std::u16string> commandsOf(std::u16string_view group) {
  std::vector<std::u16string> names;
  for (const AcEdCommandEntry& c : acedRegCmds()->commands())
    if (c.group == group) names.push_back(c.globalName);
  return names;
}

// Loads the module for one test and unloads it at the end. The user's folders point into a
// scratch folder, so the module's start-up never touches the real home folder.
class ArxModuleTest : public ::testing::Test {
 protected:
  // Creates one scratch folder for the whole suite. mkdtemp replaces the XXXXXX in place, which is
  // why it gets pattern.data(). Both variables point inside that folder before any test loads the
  // module, and this code never creates the key path.
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "arx-module-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Kept as a static heap pointer so TearDownTestSuite can remove the folder after every test of
    // the suite has run.
    home_ = new fs::path(pattern);
    setenv("XDG_DATA_HOME", (*home_ / "data").c_str(), 1);
    setenv("SEALCAD_UKEY", (*home_ / "no-key").c_str(), 1);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    // The error_code overload reports a failed removal in ec instead of throwing from the suite
    // teardown.
    fs::remove_all(*home_, ec);
    delete home_;
    home_ = nullptr;
  }

  // Anything the module prints goes to ui from here on. The previous frontend is kept so TearDown
  // can put it back.
  void SetUp() override {
    previous_ = setHostFrontend(&ui);
    // Some tests hold drawings open; start from none.
    acDocManagerPtr()->closeAll();
  }
  // Unload comes first so the module's commands are removed before drawings are closed. The
  // failure switch is reset so a later test sees a linker that loads the image module. The
  // frontend is restored last, after every step that could still use ui.
  void TearDown() override {
    unload();
    acDocManagerPtr()->closeAll();
    acrxDynamicLinker()->setImageModuleFails(false);
    setHostFrontend(previous_);
  }

  // Loads the module through the host linker as the host does, and captures standard error during
  // the load for the tests to read. loaded_ is only ever raised here, so a failed second load does
  // not stop TearDown from unloading a module that an earlier call did load.
  bool load() {
    testing::internal::CaptureStderr();
    const bool loaded = acrxDynamicLinker()->loadModule(platform::Utf8ToUtf16Lossy(modulePath()).c_str(), false);
    stderrText_ = testing::internal::GetCapturedStderr();
    loaded_ = loaded_ || loaded;
    return loaded;
  }
  // Unloads by file name, and only after a successful load, so TearDown does nothing after a test
  // whose load failed. Clearing loaded_ makes a second call a no-op.
  void unload() {
    if (loaded_) acrxDynamicLinker()->unloadModule(u"ArxVemoCad.arx", false);
    loaded_ = false;
  }
  // The module's entry point, to send it messages the host would not send on its own.
  AcrxEntryPointFn entryPoint() {
    // RTLD_NOLOAD returns a handle only if the library is already mapped; it never loads it. When
    // the module is not loaded this gives null, and so does entryPoint().
    void* handle = dlopen(modulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    auto entry = reinterpret_cast<AcrxEntryPointFn>(dlsym(handle, "acrxEntryPoint"));
    dlclose(handle);  // the linker still holds the module
    // The pointer stays usable after dlclose only while the host linker's own reference keeps the
    // library mapped, which means only until the module is unloaded.
    return entry;
  }

  // Scripted frontend that gathers what is printed on the command line; tests read it through
  // commandLineText().
  ScriptedFrontend ui;
  std::string stderrText_;
  // The suite's scratch folder, shared by every test in the suite.
  static fs::path* home_;

 private:
  HostFrontend* previous_ = nullptr;
  // True once a load() in the current test has succeeded; unload() acts only when it is set.
  bool loaded_ = false;
};
fs::path* ArxModuleTest::home_ = nullptr;

TEST_F(ArxModuleTest, InitialisationRegistersCommandsInOrderAndBuildsTheMenu) {
  // Counts are taken before loading so the checks below still hold when earlier tests have left
  // the module's menu on the bar.
  const long menusBefore = static_cast<long>(hostMenuBar().menus.size());
  const std::size_t captionedBefore = menusNamed(kCaption).size();
  ASSERT_TRUE(load()) << acrxDynamicLinker()->lastError();

  struct Expected {
    std::u16string group, global, local;
    std::int32_t flags;
  };
  const std::vector<Expected> expected = {
      {u"MyGroup", u"MyCommand", u"MyCommandLocal", 0},
      {u"MyGroup", u"MyPickFirst", u"MyPickFirstLocal", ACRX_CMD_USEPICKSET},
      {u"MyGroup", u"MySessionCmd", u"MySessionCmdLocal", ACRX_CMD_SESSION},
      {u"CMD_GROUP1", u"GLOBAL_SIGNATURE", u"LOCAL_SIGNATURE", 0},
      {u"CMD_GROUP2", u"GLOBAL_SIGNCHECK", u"LOCAL_SIGNCHECK", 0},
      {u"CMD_GROUP3", u"GLOBAL_ABOUTOUR", u"LOCAL_ABOUTOUR", 0},
  };
  // Filters the command stack to the module's groups while keeping the stack's order. Comparing
  // row by row therefore checks the registration order as well as the entries; commands of other
  // groups are ignored.
  std::vector<AcEdCommandEntry> registered;
  for (const AcEdCommandEntry& c : acedRegCmds()->commands())
    if (c.group == u"MyGroup" || c.group.starts_with(u"CMD_GROUP")) registered.push_back(c);
  ASSERT_EQ(registered.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string row = "command " + std::to_string(i) + " " + platform::Utf16ToUtf8Lossy(expected[i].global);
    EXPECT_EQ(registered[i].group, expected[i].group) << row;
    EXPECT_EQ(registered[i].globalName, expected[i].global) << row;
    EXPECT_EQ(registered[i].localName, expected[i].local) << row;
    EXPECT_EQ(registered[i].flags, expected[i].flags) << row;
    EXPECT_EQ(registered[i].functionCode, -1) << row;
  }

  // One new menu with the build's caption, two places before the end of the bar as it was.
  const auto captioned = menusNamed(kCaption);
  ASSERT_EQ(captioned.size(), captionedBefore + 1);
  IAcadPopupMenu* menu = captioned.back();
  const auto& bar = hostMenuBar().menus;
  // Index of the new menu on the bar. Worked example: with 10 menus before loading, it must sit at
  // index 8, ahead of what were the last two menus.
  const auto at = std::find(bar.begin(), bar.end(), menu) - bar.begin();
  EXPECT_EQ(at, menusBefore - 2);

  struct Entry {
    bool separator;
    std::u16string label, macro, help;
  };
  // Separator rows carry only their flag; the loop skips their label, macro and help. Each macro
  // is the command's global name followed by a space, and it is compared exactly.
  const std::vector<Entry> entries = {
      {false, u"电子签章", u"GLOBAL_SIGNATURE ", u""},
      {true, u"", u"", u""},
      {false, u"签章验证", u"GLOBAL_SIGNCHECK ", u""},
      {true, u"", u"", u""},
      {false, u"关于我们", u"GLOBAL_ABOUTOUR ", u"Help"},
  };
  ASSERT_EQ(menu->items().size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const IAcadPopupMenuItem& item = *menu->items()[i];
    const std::string row = "menu entry " + std::to_string(i);
    EXPECT_EQ(item.isSeparator, entries[i].separator) << row;
    if (entries[i].separator) continue;
    EXPECT_EQ(item.label, entries[i].label) << row;
    EXPECT_EQ(item.macro, entries[i].macro) << row;
    EXPECT_EQ(item.helpString, entries[i].help) << row;
  }

  // The module's start-up is expected to load the image module, and the linker reports that it
  // did.
  EXPECT_TRUE(acrxDynamicLinker()->imageModuleLoaded());
  // The key library beside the module was preloaded; its outcome is on standard error only.
  EXPECT_NE(stderrText_.find("OK\n"), std::string::npos) << stderrText_;
  // The command line must not contain the load-failure text that the missing-module test expects.
  EXPECT_EQ(ui.commandLineText().find(u"无法加载"), std::u16string::npos);
}

// The unload message is sent straight to the entry point. This isolates the module's own cleanup
// from whatever the host's unloadModule removes afterwards.
TEST_F(ArxModuleTest, UnloadRemovesCommandsAndImageModuleButLeavesTheMenu) {
  ASSERT_TRUE(load()) << acrxDynamicLinker()->lastError();
  IAcadPopupMenu* menu = menusNamed(kCaption).back();
  AcrxEntryPointFn entry = entryPoint();
  ASSERT_NE(entry, nullptr);

  // The module's own unload, before the host would sweep up anything it left behind.
  EXPECT_EQ(entry(AcRx::kUnloadAppMsg, nullptr), AcRx::kRetOK);
  for (const char16_t* group : {u"MyGroup", u"CMD_GROUP1", u"CMD_GROUP2", u"CMD_GROUP3"})
    EXPECT_TRUE(commandsOf(group).empty()) << platform::Utf16ToUtf8Lossy(group);
  EXPECT_FALSE(acrxDynamicLinker()->imageModuleLoaded());

  // After the host unload the menu remains on the bar with all five entries. Running its command
  // name fails, because no command of that name is registered any more.
  unload();
  const auto& bar = hostMenuBar().menus;
  EXPECT_NE(std::find(bar.begin(), bar.end(), menu), bar.end()) << "the menu stays on the bar";
  EXPECT_EQ(menu->items().size(), 5u);
  EXPECT_FALSE(hostCommandProcessor().runCommand(u"GLOBAL_ABOUTOUR")) << "its commands are gone";
}

TEST_F(ArxModuleTest, MissingImageModuleStillRegistersTheCommands) {
  // Makes the linker refuse the image module for this test only; TearDown switches it back. The
  // module must print the failure and still register each command and build the menu.
  acrxDynamicLinker()->setImageModuleFails(true);
  ASSERT_TRUE(load()) << acrxDynamicLinker()->lastError();
  EXPECT_NE(ui.commandLineText().find(u"无法加载acISMobj19.dbx\n"), std::u16string::npos);
  EXPECT_FALSE(acrxDynamicLinker()->imageModuleLoaded());
  EXPECT_EQ(commandsOf(u"CMD_GROUP1"), std::vector<std::u16string>{u"GLOBAL_SIGNATURE"});
  EXPECT_EQ(commandsOf(u"CMD_GROUP2"), std::vector<std::u16string>{u"GLOBAL_SIGNCHECK"});
  EXPECT_EQ(commandsOf(u"CMD_GROUP3"), std::vector<std::u16string>{u"GLOBAL_ABOUTOUR"});
  EXPECT_EQ(menusNamed(kCaption).back()->items().size(), 5u);
}

TEST_F(ArxModuleTest, MessagesWithoutAHandlerChangeNothing) {
  ASSERT_TRUE(load()) << acrxDynamicLinker()->lastError();
  // A real drawing, so the packets below point at a document wherever one would be expected.
  AcApDocument* doc = acDocManagerPtr()->newDocument();
  AcrxEntryPointFn entry = entryPoint();
  ASSERT_NE(entry, nullptr);
  // The snapshots are taken after loading and after opening the drawing, so only the effect of the
  // messages themselves is measured.
  const std::size_t commandsBefore = acedRegCmds()->commands().size();
  const std::size_t menusBefore = hostMenuBar().menus.size();
  const std::u16string printedBefore = ui.commandLineText();

  struct Case {
    int code;
    void* packet;
    const char* name;
  } cases[] = {
      {AcRx::kNullMsg, nullptr, "null message"},
      {AcRx::kUnloadDwgMsg, doc, "drawing unloaded"},
      {AcRx::kSaveMsg, doc, "save"},
      {AcRx::kEndDialogMsg, nullptr, "last code"},
      {16, nullptr, "first code past the last"},
      {99, doc, "far past the last"},
      {-1, nullptr, "negative code"},
  };
  for (const Case& c : cases) {
    // The cast yields values outside the named enumerators for 16, 99 and -1; the module must
    // answer kRetOK for those as well.
    EXPECT_EQ(entry(static_cast<AcRx::AppMsgCode>(c.code), c.packet), AcRx::kRetOK) << c.name;
    EXPECT_EQ(acedRegCmds()->commands().size(), commandsBefore) << c.name;
    EXPECT_EQ(hostMenuBar().menus.size(), menusBefore) << c.name;
    EXPECT_EQ(ui.commandLineText(), printedBefore) << c.name;
  }
  // Because SetUp closed every drawing, the only open drawing is the one created above. None of
  // the messages closed it.
  EXPECT_EQ(acDocManagerPtr()->documentCount(), 1) << "the drawing is still open";
}

// Records how the about dialog was created and closes it with its OK button.
class DialogRecorder : public dui::Frontend {
 public:
  // Records the window's class, text, style, owner and centring at the moment it is shown, then
  // clicks btnOk. If that click did not close the window, it is closed with -1 so RunModal returns
  // and the command can finish. The result returned is the OK button's result, or -1.
  int RunModal(dui::SkinWindow& window) override {
    classes.push_back(window.GetWindowClassName());
    texts.push_back(window.GetWindowText());
    styles.push_back(window.style());
    owners.push_back(window.owner());
    centred.push_back(window.IsCentred());
    window.Click(window.FindControl(u"btnOk"));
    if (!window.IsClosed()) window.Close(-1);
    return window.result();
  }
  // Answers OK to every message box without showing it, so a box raised by the command never
  // blocks the test.
  int MessageBox(const dui::SkinWindow*, std::u16string_view, std::u16string_view, unsigned) override {
    return dui::kIdOk;
  }
  // Errors reported by the dui layer are kept. The about test expects none, which shows that the
  // skin files were found.
  void ReportError(std::u16string_view text) override { errors.emplace_back(text); }

  // Parallel vectors with one element per RunModal call; index 0 is the first dialog shown.
  std::vector<std::string> classes;
  std::vector<std::u16string> texts;
  std::vector<std::uint32_t> styles;
  std::vector<dui::WindowHandle> owners;
  std::vector<bool> centred;
  std::vector<std::u16string> errors;
};

TEST_F(ArxModuleTest, AboutCommandShowsTheAboutDialogOwnedByTheMainWindow) {
  ASSERT_TRUE(load()) << acrxDynamicLinker()->lastError();
  DialogRecorder dialogs;
  // The recorder is installed only around runCommand and cleared before any ASSERT can return
  // early. This way the default frontend is never left pointing at this local object.
  dui::SetDefaultFrontend(&dialogs);
  // The command is run by its local name, which the host resolves to the command registered by the
  // module.
  const bool ran = hostCommandProcessor().runCommand(u"LOCAL_ABOUTOUR");
  dui::SetDefaultFrontend(nullptr);
  ASSERT_TRUE(ran);

  EXPECT_TRUE(dialogs.errors.empty()) << "the skins beside the module were found";
  ASSERT_EQ(dialogs.classes.size(), 1u);
  EXPECT_EQ(dialogs.classes[0], "Signature");
  EXPECT_EQ(dialogs.texts[0], u"关于我们");
  EXPECT_EQ(dialogs.styles[0], 0x96C80000u);
  // The dialog's owner must be the host's main frame window.
  EXPECT_EQ(dialogs.owners[0], acedGetAcadFrame());
  EXPECT_TRUE(dialogs.centred[0]);
}

}  // namespace
