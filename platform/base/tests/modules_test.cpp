#include "platform/base/modules.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/base/guard.h"

namespace {

using HandleFn = HMODULE (*)();
using CountFn = int (*)();
using OnUnloadFn = void (*)(void (*)());
using GuardedFn = uint32_t (*)(int, void (*)(void*), void*);

std::atomic<int> g_unloads{0};
void CountUnload() { ++g_unloads; }

// An empty result means the path could not be resolved; the caller asserts on that before
// comparing.
std::string RealPath(const char* p) {
  char buf[PATH_MAX];
  return realpath(p, buf) ? std::string(buf) : std::string();
}

class Modules : public testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibrary(BASE_TESTMOD_PATH);
    // A fatal failure here makes the framework skip the test body but still run TearDown, which is
    // why TearDown tests for null.
    ASSERT_NE(module_, nullptr) << LastLoadError();
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  // F must match the export's real signature, as the cast checks nothing. A missing name comes
  // back as a null F.
  template <class F>
  F Proc(const char* name) {
    return reinterpret_cast<F>(GetProcAddress(module_, name));
  }
  HMODULE module_ = nullptr;
};

TEST_F(Modules, HandleIsTheLoadBaseTheModuleSawInItsConstructors) {
  auto at_start = Proc<HandleFn>("testmod_handle_at_start");
  auto this_module = Proc<HandleFn>("testmod_this_module");
  ASSERT_TRUE(at_start && this_module);
  EXPECT_EQ(at_start(), module_);
  EXPECT_EQ(this_module(), module_);
  EXPECT_EQ(ModuleFromAddress(reinterpret_cast<const void*>(at_start)), module_);
  EXPECT_NE(ThisModule(), module_);  // the test program is a module of its own
}

TEST_F(Modules, ExportsOnlyWhatItMarks) {
  EXPECT_NE(GetProcAddress(module_, "testmod_count_call"), nullptr);
  EXPECT_EQ(GetProcAddress(module_, "no_such_export"), nullptr);
  EXPECT_EQ(GetProcAddress(module_, nullptr), nullptr);
  // The platform library the module links is not one of its exports.
  EXPECT_EQ(GetProcAddress(module_, "_ZN7parvane10RunGuardedEiPFvPvES0_PS0_"), nullptr);
}

TEST_F(Modules, LoadingTwiceCountsAndFreeingUnloadsAtTheLast) {
  auto count = Proc<CountFn>("testmod_count_call");
  auto guarded = Proc<GuardedFn>("testmod_guarded");
  Proc<OnUnloadFn>("testmod_on_unload")(&CountUnload);
  ASSERT_TRUE(count && guarded);
  // The count lives in the module's globals, so the run 1, 2, 3 shows that one and the same
  // instance stays loaded.
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(count(), 2);
  // A guard the module opened must not keep it loaded.
  EXPECT_EQ(guarded(0, [](void*) { parvane::RaiseFault(parvane::kAccessViolation); }, nullptr),
            parvane::kAccessViolation);

  HMODULE again = LoadLibrary(BASE_TESTMOD_PATH);
  EXPECT_EQ(again, module_);
  // Zeroed here so that the two frees below are measured alone: the first must leave it at 0, the
  // second bring it to 1.
  g_unloads = 0;
  EXPECT_EQ(FreeLibrary(again), TRUE);
  EXPECT_EQ(g_unloads.load(), 0);
  EXPECT_EQ(count(), 3);  // still loaded, globals kept

  EXPECT_EQ(FreeLibrary(module_), TRUE);
  EXPECT_EQ(g_unloads.load(), 1);  // its destructors ran
  EXPECT_EQ(FreeLibrary(module_), FALSE);  // a stale handle is refused
  EXPECT_TRUE(ModuleFileName(module_).empty());

  // Loading again also leaves TearDown a live handle to free.
  module_ = LoadLibrary(BASE_TESTMOD_PATH);
  ASSERT_NE(module_, nullptr);
  EXPECT_EQ(Proc<CountFn>("testmod_count_call")(), 1);  // globals start afresh
  EXPECT_EQ(Proc<HandleFn>("testmod_handle_at_start")(), module_);
}

TEST_F(Modules, FileNameIsTheFullPath) {
  std::string want = RealPath(BASE_TESTMOD_PATH);
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(ModuleFileName(module_), want);
  char buf[PATH_MAX];
  // The returned length leaves out the NUL.
  EXPECT_EQ(GetModuleFileName(module_, buf, sizeof buf), want.size());
  EXPECT_EQ(std::string(buf), want);
  // Exactly enough room for the name and its NUL, then one byte less.
  EXPECT_EQ(GetModuleFileName(module_, buf, static_cast<DWORD>(want.size() + 1)), want.size());
  // A name of 20 characters needs 21 bytes. With 20 the call fails and empties the buffer instead
  // of cutting the name.
  EXPECT_EQ(GetModuleFileName(module_, buf, static_cast<DWORD>(want.size())), 0u);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(GetModuleFileName(module_, nullptr, 100), 0u);
  // A null module is the program itself.
  std::string exe = ModuleFileName(nullptr);
  EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "base_tests");
  EXPECT_EQ(ModuleFileName(ThisModule()), exe);
}

struct BadLoad {
  const char* name;
  const char* path;
  const char* says;  // part of LastLoadError
};

class ModulesBadLoad : public testing::TestWithParam<BadLoad> {};

TEST_P(ModulesBadLoad, GivesNullAndSaysWhy) {
  const BadLoad& c = GetParam();
  EXPECT_EQ(LoadLibrary(c.path), nullptr);
  std::string why = LastLoadError();
  EXPECT_NE(why.find(c.says), std::string::npos) << why;
}

// The names become parts of test names, so they must be unique and hold just letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModulesBadLoad,
    testing::Values(BadLoad{"Missing", "/nonexistent/dir/missing.so", "/nonexistent/dir/missing.so"},
                    BadLoad{"NotAModule", BASE_TESTMOD_DIR "/strings.txt", "strings.txt"},
                    BadLoad{"Empty", "", "no file name"},
                    BadLoad{"Null", nullptr, "no file name"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModulesErrors, LastLoadErrorIsPerThread) {
  LoadLibrary("/nonexistent/first.so");
  // Joining at once ensures the second failure has happened before this thread reads its own
  // error.
  std::thread([] { LoadLibrary("/nonexistent/second.so"); }).join();
  EXPECT_NE(LastLoadError().find("first.so"), std::string::npos);
}

TEST(ModulesErrors, HandlesThatAreNoModule) {
  // The address of a local is non-null yet no module handle, so it gets past a plain null check.
  int local = 0;
  EXPECT_EQ(FreeLibrary(nullptr), FALSE);
  EXPECT_EQ(FreeLibrary(&local), FALSE);
  EXPECT_EQ(GetProcAddress(&local, "testmod_count_call"), nullptr);
  char buf[16] = "x";
  EXPECT_EQ(GetModuleFileName(&local, buf, sizeof buf), 0u);
  EXPECT_EQ(ModuleFromAddress(nullptr), nullptr);
}

}  // namespace
