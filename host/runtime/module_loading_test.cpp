/*
 * Tests that load a real module file through the dynamic linker under the RuntimeTest fixture. The
 * module reports each message it receives as a "[module] " line on the scripted command line, and
 * journal() collects those lines so that their order can be compared. The tests cover the messages
 * a module gets as drawings open and close, the commands and menu it registers, what happens when
 * the image module fails to load, the refusal of unsuitable files, and unloading.
 */
#include <gtest/gtest.h>

#include "host/runtime/automation.h"
#include "host/runtime/command_processor.h"
#include "host/runtime/command_stack.h"
#include "host/runtime/document_manager.h"
#include "host/runtime/dynamic_linker.h"
#include "host/runtime/testing/runtime_fixture.h"
#include "platform/os/codepage.h"

namespace {

class ModuleLoadingTest : public RuntimeTest {
 protected:
  // The "[module] ..." lines the test module printed, in order.
  std::vector<std::u16string> journal() const {
    // Worked example: "[module] init\n" yields "init", since 9 is the length of the prefix; if a
    // prefix has no newline after it, end is npos and substr takes the rest, and the next find
    // from npos ends the loop.
    std::vector<std::u16string> lines;
    const std::u16string& text = ui.commandLineText();
    std::size_t pos = 0;
    while ((pos = text.find(u"[module] ", pos)) != std::u16string::npos) {
      const std::size_t end = text.find(u'\n', pos);
      lines.push_back(text.substr(pos + 9, end - pos - 9));
      pos = end;
    }
    return lines;
  }
  bool load(const std::string& name) {
    // loadModule takes a UTF-16 path, so the UTF-8 path from the fixture is converted first.
    return acrxDynamicLinker()->loadModule(platform::Utf8ToUtf16Lossy(testModulePath(name)).c_str(), false);
  }
};

// Returns the first menu on the host menu bar whose name matches exactly, or nullptr when none
// does.
IAcadPopupMenu* menuNamed(const std::u16string& name) {
  for (IAcadPopupMenu* m : hostMenuBar().menus) {
    std::u16string n;
    m->get_Name(&n);
    if (n == name) return m;
  }
  return nullptr;
}

TEST_F(ModuleLoadingTest, SendsMessagesInOrderAndRegistersCommandsAndMenu) {
  AcApDocument* first = acDocManagerPtr()->newDocument();
  first->database()->setFileName("first.dxf");
  ASSERT_TRUE(load("runtime_test_module")) << acrxDynamicLinker()->lastError();
  EXPECT_TRUE(acrxDynamicLinker()->imageModuleLoaded());
  EXPECT_TRUE(acdbRasterModuleLoaded());

  // A drawing opened while the module is loaded: the module hears of it as it opens.
  AcApDocument* made = acDocManagerPtr()->newDocument();
  // Saving, closing and reopening the second drawing makes the module see it destroyed, unloaded
  // and then loaded under its file name, as the journal below expects.
  ASSERT_EQ(made->database()->saveAs(scratch("second.dxf")), Acad::eOk);
  acDocManagerPtr()->closeDocument(made);
  AcApDocument* second = nullptr;
  std::string error;
  ASSERT_EQ(acDocManagerPtr()->openDocument(scratch("second.dxf"), false, &second, &error), Acad::eOk) << error;
  EXPECT_TRUE(hostCommandProcessor().runCommand(u"local_hello"));
  acDocManagerPtr()->closeDocument(second);

  // The menu the module built: five entries would be the system's; the test module has three.
  IAcadPopupMenu* menu = menuNamed(u"Test电子签章(&A)");
  ASSERT_NE(menu, nullptr);
  // Counting from the end: size()-3 is the slot just before the last two menus.
  EXPECT_EQ(hostMenuBar().menus[hostMenuBar().menus.size() - 3], menu) << "inserted before the last two menus";
  ASSERT_EQ(menu->items().size(), 3u);
  EXPECT_EQ(menu->items()[0]->macro, u"GLOBAL_HELLO ");
  EXPECT_TRUE(menu->items()[1]->isSeparator);
  EXPECT_EQ(menu->items()[2]->helpString, u"Help");

  ASSERT_TRUE(acrxDynamicLinker()->unloadModule(u"runtime_test_module.arx", false));
  const std::u16string secondName = platform::Utf8ToUtf16Lossy(scratch("second.dxf"));
  // The document open before loading is reported right after the image module, and unloading the
  // module reports first.dxf, still open, as unloaded before the final "unload".
  EXPECT_EQ(journal(), (std::vector<std::u16string>{
                           u"init", u"image module loaded", u"drawing loaded first.dxf",
                           u"drawing loaded (unnamed)", u"about to destroy " + secondName,
                           u"drawing unloaded " + secondName, u"drawing loaded " + secondName, u"hello",
                           u"about to destroy " + secondName, u"drawing unloaded " + secondName,
                           u"drawing unloaded first.dxf", u"unload"}));
  EXPECT_FALSE(acedRegCmds()->hasGroup(u"TEST_GROUP1"));
  // GLOBAL_FORGOTTEN is expected to be gone after unload although it is looked up directly rather
  // than through its group.
  EXPECT_FALSE(acedRegCmds()->lookup(u"GLOBAL_FORGOTTEN").has_value()) << "a forgotten command goes with its module";
  EXPECT_FALSE(acrxDynamicLinker()->imageModuleLoaded());
  EXPECT_NE(menuNamed(u"Test电子签章(&A)"), nullptr) << "the menu stays after unload";
}

// The fixture's TearDown turns this failure flag off again, so it does not leak into later tests.
TEST_F(ModuleLoadingTest, FailingImageModuleIsReportedAndTheModuleStillRegisters) {
  acrxDynamicLinker()->setImageModuleFails(true);
  ASSERT_TRUE(load("runtime_test_module"));
  // The failure is printed on the command line, yet loading goes on and the module's commands are
  // still registered.
  EXPECT_NE(ui.commandLineText().find(u"无法加载acISMobj19.dbx\n"), std::u16string::npos);
  EXPECT_FALSE(acdbRasterModuleLoaded());
  EXPECT_TRUE(acedRegCmds()->lookup(u"GLOBAL_BYE").has_value());
}

// Each refused load leaves its reason in lastError, and afterwards no module remains loaded and no
// command group was registered.
TEST_F(ModuleLoadingTest, RefusesModulesThatAreNotForThisHost) {
  struct Case {
    const char* label;
    std::string path;
    std::string reason;
  } cases[] = {
      {"older interface version", testModulePath("runtime_old_module"), "version 18"},
      {"missing file", scratch("none.arx"), "cannot load module"},
      {"a library without entry points", "libm.so.6", "does not export acrxEntryPoint"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(acrxDynamicLinker()->loadModule(platform::Utf8ToUtf16Lossy(c.path).c_str(), false)) << c.label;
    EXPECT_NE(acrxDynamicLinker()->lastError().find(c.reason), std::string::npos)
        << c.label << ": " << acrxDynamicLinker()->lastError();
  }
  EXPECT_TRUE(acrxDynamicLinker()->loadedModules().empty());
  EXPECT_FALSE(acedRegCmds()->hasGroup(u"TEST_GROUP1")) << "a refused module never ran";
}

TEST_F(ModuleLoadingTest, UnloadingWhatIsNotLoadedFails) {
  EXPECT_FALSE(acrxDynamicLinker()->unloadModule(u"not_loaded.arx", false));
  // The image module's name is refused too while nothing has loaded it.
  EXPECT_FALSE(acrxDynamicLinker()->unloadModule(u"acISMobj19.dbx", false));
  ASSERT_TRUE(load("runtime_test_module"));
  EXPECT_TRUE(load("runtime_test_module")) << "loading again is harmless";
  // The second load adds no entry, so the count stays at two.
  EXPECT_EQ(acrxDynamicLinker()->loadedModules().size(), 2u) << "the module and the image module";
}

}  // namespace
