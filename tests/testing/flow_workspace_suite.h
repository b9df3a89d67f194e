// A test suite that shares one flow workspace (flow_workspace.h) among its tests: made once
// before the first test, since installing and making keys is slow, and removed after the last.
// A suite derives from FlowWorkspaceSuite<itself> and names its scratch folder in
// `static constexpr const char* kWorkspaceName`; every test fails at once, with the setup
// log, when the workspace could not be made.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/testing/flow_workspace.h"
#include "tests/testing/shell_helpers.h"

namespace sealtest {

template <class Suite>
class FlowWorkspaceSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new std::filesystem::path(makeFlowWorkspace(Suite::kWorkspaceName, &setupStatus_));
    ASSERT_FALSE(root_->empty());
  }
  static void TearDownTestSuite() {
    removeFlowWorkspace(*root_);
    delete root_;
    root_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(setupStatus_, 0) << slurp(*root_ / "setup.log"); }

  static inline std::filesystem::path* root_ = nullptr;
  static inline int setupStatus_ = -1;
};

}  // namespace sealtest
