/*
 * Supports RuntimeTest. SetUp makes a fresh scratch folder, installs the fixture's scripted
 * frontend while keeping the one it replaces, and forces English texts. TearDown closes documents,
 * unloads modules, clears the flags the tests may set, removes the "RUNTIME_TEST" command group,
 * restores the previous frontend and deletes the folder.
 */
#include "host/runtime/testing/runtime_fixture.h"

#include <cstdlib>

#include "host/runtime/command_processor.h"
#include "host/runtime/command_stack.h"
#include "host/runtime/document_manager.h"
#include "host/runtime/dynamic_linker.h"
#include "host/runtime/host_language.h"

void RuntimeTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "runtime-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so pattern then holds the created folder's path; on
  // failure ASSERT ends SetUp early.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  folder_ = pattern;
  previous_ = setHostFrontend(&ui);
  // The host's texts the tests look for are the English ones, whatever the locale.
  setHostLanguage(HostLanguage::kEnglish);
}

void RuntimeTest::TearDown() {
  acDocManagerPtr()->closeAll();
  acrxDynamicLinker()->unloadAll();
  acrxDynamicLinker()->setImageModuleFails(false);
  // The image module is unloaded by name as well, after its failure flag is reset.
  acrxDynamicLinker()->unloadModule(u"acISMobj19.dbx", false);
  acDocManagerPtr()->clearSaveFailed();
  acedRegCmds()->removeGroup(u"RUNTIME_TEST");
  setHostFrontend(previous_);
  // The error_code overload keeps a failed removal from throwing during teardown.
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

// SEALCAD_BUILD_DIR, or the current folder if it is unset, is the base: "runtime_test_module"
// becomes "./test-bin/modules/runtime_test_module.arx".
std::string RuntimeTest::testModulePath(const std::string& name) {
  const char* build = std::getenv("SEALCAD_BUILD_DIR");
  return std::string(build ? build : ".") + "/test-bin/modules/" + name + ".arx";
}
