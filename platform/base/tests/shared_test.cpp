// Two modules loaded into one process share one platform: one clock, one
// registry cache, one message-box script and log.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/base/clock.h"
#include "platform/base/modules.h"
#include "platform/base/msgbox.h"
#include "platform/base/registry.h"

namespace {

struct View {
  HMODULE module = nullptr;
  uint32_t (*ticks)() = nullptr;
  LONG (*put)(const char*, const char*) = nullptr;
  bool (*get)(const char*, char*, size_t) = nullptr;
  int (*ask)(const char*) = nullptr;

  void Load(const char* path) {
    module = LoadLibrary(path);
    ASSERT_NE(module, nullptr) << LastLoadError();
    ticks = reinterpret_cast<decltype(ticks)>(GetProcAddress(module, "testmod_ticks"));
    put = reinterpret_cast<decltype(put)>(GetProcAddress(module, "testmod_reg_put"));
    get = reinterpret_cast<decltype(get)>(GetProcAddress(module, "testmod_reg_get"));
    ask = reinterpret_cast<decltype(ask)>(GetProcAddress(module, "testmod_ask"));
    ASSERT_TRUE(ticks && put && get && ask);
  }
  std::string Get(const char* path) {
    char buf[64];
    return get(path, buf, sizeof buf) ? std::string(buf) : std::string("<none>");
  }
};

class OnePlatform : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/parvane-shared-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    setenv("PARVANE_HOME", home_.c_str(), 1);
    a_.Load(BASE_TESTMOD_PATH);
    b_.Load(BASE_TESTMOD2_PATH);
    ASSERT_NE(a_.module, b_.module);
  }
  void TearDown() override {
    parvane::SetClock(nullptr);
    parvane::ScriptMessageBoxAnswers({});
    if (a_.module) FreeLibrary(a_.module);
    if (b_.module) FreeLibrary(b_.module);
    std::string cmd = "rm -rf '" + home_ + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  std::string home_;
  View a_, b_;
};

TEST_F(OnePlatform, BothModulesSeeTheClockTheProgramInjected) {
  parvane::ManualClock clock(5000);
  parvane::SetClock(&clock);
  EXPECT_EQ(a_.ticks(), 5000u);
  EXPECT_EQ(b_.ticks(), 5000u);
  clock.Advance(250);
  EXPECT_EQ(a_.ticks(), 5250u);
  EXPECT_EQ(b_.ticks(), 5250u);
}

TEST_F(OnePlatform, ARegistryChangeOfOneModuleIsSeenByTheOther) {
  ASSERT_EQ(a_.put("Software\\Shared\\Probe", "from a"), ERROR_SUCCESS);
  EXPECT_EQ(b_.Get("Software\\Shared\\Probe"), "from a");
  EXPECT_EQ(parvane::RegGetString(HKEY_CURRENT_USER, "Software\\Shared\\Probe").value_or(""), "from a");
  ASSERT_EQ(b_.put("Software\\Shared\\Probe", "from b"), ERROR_SUCCESS);
  EXPECT_EQ(a_.Get("Software\\Shared\\Probe"), "from b");
}

TEST_F(OnePlatform, OneMessageBoxScriptAndLogServeBothModules) {
  parvane::ClearMessageBoxLog();
  parvane::ScriptMessageBoxAnswers({IDNO, IDYES});
  EXPECT_EQ(a_.ask("first"), IDNO);
  EXPECT_EQ(b_.ask("second"), IDYES);
  const auto& log = parvane::MessageBoxLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].text, "first");
  EXPECT_EQ(log[1].text, "second");
}

}  // namespace
