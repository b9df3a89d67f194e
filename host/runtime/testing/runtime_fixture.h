// A test fixture for the host runtime's process-wide objects: installs a scripted frontend
// and a scratch folder, and leaves the process as it found it (no documents, no modules, no
// failed save remembered, no command of the given test groups).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/runtime/scripted_frontend.h"

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A path inside this test's scratch folder.
  std::string scratch(const std::string& name) const { return (folder_ / name).string(); }
  // The built test module of the given name (runtime_test_module, runtime_old_module).
  static std::string testModulePath(const std::string& name);

  ScriptedFrontend ui;

 private:
  std::filesystem::path folder_;
  HostFrontend* previous_ = nullptr;
};
