// Two libraries loaded by one engine share the process's one platform: the
// clock the program injected, a registry change of either, the message-box
// script and log.
#include <stdlib.h>

#include "hosts/engine/testing/testing.h"
#include "platform/base/clock.h"
#include "platform/base/msgbox.h"

namespace {

using engine::CallResult;

class OnePlatform : public engine_testing::EngineTest {
 protected:
  void SetUp() override {
    setenv("PARVANE_HOME", home_.str().c_str(), 1);
    // Two files, so that the loader makes two modules of them.
    a_ = Load(dir_.Copy(engine_testing::TestPack(), "a.so"));
    b_ = Load(dir_.Copy(engine_testing::TestPack(), "b.so"));
    ASSERT_TRUE(a_ && b_);
  }
  void TearDown() override {
    parvane::SetClock(nullptr);
    parvane::ScriptMessageBoxAnswers({});
    EngineTest::TearDown();
  }
  double Run(engine::Library* lib, const std::string& name, const std::vector<engine::Value>& args = {}) {
    CallResult r = engine_->Call(*lib, lib->Find(name), args);
    EXPECT_TRUE(r.ok && r.value) << name;
    return r.ok && r.value ? r.value->real() : -99;
  }
  engine_testing::TempDir dir_{"one-platform"}, home_{"one-platform-home"};
  engine::Library* a_ = nullptr;
  engine::Library* b_ = nullptr;
};

TEST_F(OnePlatform, BothLibrariesReadTheInjectedClock) {
  parvane::ManualClock clock(7000);
  parvane::SetClock(&clock);
  EXPECT_EQ(Run(a_, "ticks"), 7000);
  clock.Advance(5);
  EXPECT_EQ(Run(b_, "ticks"), 7005);
}

TEST_F(OnePlatform, ARegistryChangeOfOneIsSeenByTheOther) {
  EXPECT_EQ(Run(a_, "regget"), -1);
  EXPECT_EQ(Run(a_, "regput", {42.0}), 42);
  EXPECT_EQ(Run(b_, "regget"), 42);
}

TEST_F(OnePlatform, OneMessageBoxScriptServesBoth) {
  parvane::ClearMessageBoxLog();
  parvane::ScriptMessageBoxAnswers({IDNO, IDYES});
  EXPECT_EQ(Run(a_, "ask"), IDNO);
  EXPECT_EQ(Run(b_, "ask"), IDYES);
  EXPECT_EQ(parvane::MessageBoxLog().size(), 2u);
}

}  // namespace
