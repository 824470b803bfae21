// vornuser through the engine: user libraries registered in engine-driven
// start-up, their messages at their bases, the array helpers, and a user
// function run by tabulon.
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <fstream>
#include <sstream>

#include "bridge/src/globals.h"
#include "pack/pack.h"
#include "pack/user.h"
#include "scenario.h"

namespace bridge_test {
namespace {

using engine::Value;

fs::path UserLib(const std::string& name) { return BinDir() / "testmods" / "bridge_user" / ("bridge_" + name + ".so"); }
fs::path ExampleLib() { return BinDir() / "user" / "userfuncs.so"; }

class UserTest : public BridgeTest {
 protected:
  // Starts the engine the driven way with the given packs and user libraries, in the order listed.
  // That order matters to callers: each library's message base is the sum of the message counts
  // committed before it. It returns void because a fatal gtest assertion needs that.
  void Driven(const std::vector<fs::path>& users, const std::vector<std::string>& packs = {}) {
    scenario_ = std::make_unique<Scenario>(packs, true);
    std::vector<std::string> pack_paths, user_paths;
    for (size_t k = 0; k < packs.size(); ++k) pack_paths.push_back(scenario_->Efi(static_cast<int>(k), packs[k]));
    for (const auto& u : users) user_paths.push_back(scenario_->AddUser(u));
    user_paths_ = user_paths;
    engine_ = std::make_unique<engine::Engine>();
    std::string error;
    lib_ = engine_->LoadDriven(scenario_->Bridge(), scenario_->UserInterface(), pack_paths, user_paths, &error);
    ASSERT_NE(lib_, nullptr) << error;
  }
  // An export of the loaded vornuser.
  template <class F>
  F Export(const char* name) {
    // Loading by path takes a second reference just to get a handle for the lookup. The returned
    // pointer stays usable only while engine_ keeps the library loaded, so call this after Driven
    // and before the engine goes away.
    HMODULE m = LoadLibrary(scenario_->UserInterface().c_str());
    F f = reinterpret_cast<F>(GetProcAddress(m, name));
    FreeLibrary(m);  // the engine still holds it
    return f;
  }
  // The paths AddUser returned, in load order. These, not the build paths passed to Driven, are
  // what vornuser names in its load error.
  std::vector<std::string> user_paths_;
};

// Bases count from the end of the built-in messages. The example library commits 3 messages at
// base 0, so usertwo's 2 start at base 3, which is index 23 + 3 = 26 in the engine's table.
TEST_F(UserTest, TwoLibrariesGetMessageBasesZeroAndThree) {
  Driven({ExampleLib(), UserLib("usertwo")});
  ASSERT_EQ(lib_->messages.size(), 23u + 5u);
  EXPECT_EQ(lib_->messages[23], "lower bound above upper bound");
  EXPECT_EQ(lib_->messages[25], "scale must be finite");
  EXPECT_EQ(lib_->messages[26], "two: first");
  EXPECT_EQ(lib_->messages[27], "");  // a null text becomes the empty one

  auto r = Call("clamp", {Value(1.0), Value(3.0), Value(0.0)});
  // Clamp returns (2 << 16) | 1. Message 1 at base 0 is the first entry after the built-in ones,
  // and the upper half blames argument 2, the lower bound.
  EXPECT_EQ(Error(r), std::make_pair(vorn::kBuiltinMessages + 0, 2));
  EXPECT_EQ(r.error->text, "lower bound above upper bound");
  // The second library's message 1 sits at its base 3.
  r = Call("two_fail", {Value(1.0)});
  EXPECT_EQ(Error(r), std::make_pair(vorn::kBuiltinMessages + 3, 0));
  EXPECT_EQ(r.error->text, "two: first");
  r = Call("clamp", {Value(5.0), Value(0.0), Value(3.0)});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->real(), 3.0);
}

// A NaN in any position of clamp gives NaN rather than a trapped
// comparison; bounds in the wrong order are still refused.
TEST_F(UserTest, ClampOfANaNIsNaN) {
  Driven({ExampleLib()});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // k walks x, lo and hi in turn. With a NaN bound, std::isgreater is false, so Clamp goes on to
  // its NaN test instead of reporting the bounds.
  for (int k = 0; k < 3; ++k) {
    std::vector<Value> args{Value(0.5), Value(0.0), Value(1.0)};
    args[k] = Value(nan);
    auto r = Call("clamp", args);
    ASSERT_TRUE(r.ok) << k << (r.error ? ": " + r.error->text : "");
    EXPECT_TRUE(std::isnan(r.value->real())) << k;
  }
  // The bounds are compared before the NaN test, so 3 > 0 is reported even though x is NaN.
  EXPECT_EQ(Error(Call("clamp", {Value(nan), Value(3.0), Value(0.0)})), std::make_pair(vorn::kBuiltinMessages + 0, 2));
}

// Message numbers are checked against the library's own messages: the
// first library's number 3 is not the second library's first message.
TEST_F(UserTest, MessageBeyondTheLibrarysOwnTableIsUnrecognized) {
  // The reverse order of the first test: usertwo now has base 0 with 2 messages, and the example
  // library starts at base 2.
  Driven({UserLib("usertwo"), ExampleLib()});
  auto r = Call("two_fail", {Value(3.0)});
  // The merged table has 5 entries, so number 3 would find clamp's text if it were checked against
  // the total. Register points each function at its own library's count, here 2, which makes 3 out
  // of range.
  EXPECT_EQ(Error(r), Reported(vorn::kMsgUnrecognized, 0));
  // two_fail casts its argument back to an error code, so one double carries both halves: argument
  // 1 and message 2, which lands at base 0 + 2 - 1 = 1.
  r = Call("two_fail", {Value(static_cast<double>(PackError(1, 2)))});
  EXPECT_EQ(Error(r), std::make_pair(vorn::kBuiltinMessages + 1, 1));
  r = Call("clamp", {Value(1.0), Value(3.0), Value(0.0)});
  EXPECT_EQ(Error(r), std::make_pair(vorn::kBuiltinMessages + 2, 2));
}

TEST_F(UserTest, WhatEachFunctionRecordHolds) {
  Driven({UserLib("usertwo")});
  // Five of the six descriptions name a function; the one without a name is
  // not registered.
  EXPECT_EQ(lib_->functions.size(), 5u);
  // The description passed null for the parameter names, and the record stores that as empty text.
  EXPECT_EQ(lib_->Parameters(lib_->Find("two_fail")), "");
  EXPECT_EQ(lib_->Parameters(lib_->Find("two_twice")), "x");
  // Eleven or a negative number of arguments: registered without
  // arguments and result, and refused when called.
  for (const char* fn : {"two_eleven", "two_negative"}) {
    // Find gives -1 for an unknown name, so this has to stop the test before the result is used as
    // an index.
    ASSERT_GE(lib_->Find(fn), 0) << fn;
    EXPECT_EQ(lib_->functions[lib_->Find(fn)].arg_count, 0) << fn;
    EXPECT_EQ(Error(Call(fn, {})), Reported(vorn::kMsgInvalidFunction, 0)) << fn;
  }
  // A function-valued argument with its prototype.
  auto id = Value(Fn(1, [](const std::vector<Value>& a) { return a[0]; }));
  // Apply ignores the function it receives and returns x. The 4 therefore shows that the argument
  // was accepted under its prototype, not that id was called.
  auto r = Call("two_apply", {id, Value(4.0)});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->real(), 4.0);
  EXPECT_EQ(Call("two_twice", {Value(4.0)}).value->real(), 8.0);
}

// usernone loads but describes nothing, so its record is empty at commit. The commit then shows
// the error and deletes that record alone; the libraries already committed stay.
TEST_F(UserTest, LibraryWithoutFunctionsIsReportedAndDropped) {
  // The process id keeps test processes running at the same time from sharing a log.
  fs::path log = fs::temp_directory_path() / ("vornuser-msgbox-" + std::to_string(getpid()) + ".log");
  fs::remove(log);
  // The message is shown during the load, so the variable must be set before Driven. It is cleared
  // straight afterwards to keep later tests from writing to this log.
  setenv("PARVANE_MSGBOX_LOG", log.c_str(), 1);
  Driven({ExampleLib(), UserLib("usernone")});
  unsetenv("PARVANE_MSGBOX_LOG");
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  fs::remove(log);
  EXPECT_NE(text.str().find("No functions loaded from " + user_paths_[1]), std::string::npos) << text.str();
  EXPECT_EQ(lib_->functions.size(), 4u);
  EXPECT_EQ(Call("hypot3", {Value(3.0), Value(4.0), Value(12.0)}).value->real(), 13.0);
}

// noproto_apply commits normally. The missing prototype is noticed only when Register walks all
// the records, and its failure makes the epilog destroy the whole collector, so clamp goes too.
TEST_F(UserTest, MissingPrototypeDropsEveryUserFunctionButNotThePacks) {
  Driven({ExampleLib(), UserLib("usernoproto")}, {"pack5"});
  EXPECT_EQ(lib_->Find("clamp"), -1);
  EXPECT_EQ(lib_->Find("noproto_apply"), -1);
  EXPECT_GE(lib_->Find("five_fail"), 0);
  // The same count as pack5 loaded without user functions: none of the example library's 3
  // messages remain.
  EXPECT_EQ(lib_->messages.size(), 28u);
}

TEST_F(UserTest, PacksHandedInWithUserLibraries) {
  Driven({ExampleLib()}, {"mainpack"});
  // The pack comes first: its 54 messages, then the user library's 3.
  ASSERT_EQ(lib_->messages.size(), 23u + 54u + 3u);
  EXPECT_EQ(lib_->messages[77], "lower bound above upper bound");
  // User messages now start at 23 + 54 = 77. Message 1 of clamp is 77, and message 3 of scale
  // below is 77 + 3 - 1 = 79.
  EXPECT_EQ(Error(Call("clamp", {Value(1.0), Value(3.0), Value(0.0)})), std::make_pair(77, 2));
  auto r = Call("scale", {Real(2, 2, {1, 2, 3, 4}, 1), Value(2.0)});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->matrix().re, (std::vector<double>{2, 4, 6, 8}));
  EXPECT_EQ(Error(Call("scale", {Real(1, 1, {1}), Value(std::numeric_limits<double>::infinity())})),
            std::make_pair(79, 2));
  r = Call("cumsum", {Real(3, 1, {1, 2, 3})});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->matrix().re, (std::vector<double>{1, 3, 6}));
}

// Each part of an array takes two blocks: the column pointers and one contiguous run of elements.
// The live block count shows whether both are returned, on release and on failure.
TEST_F(UserTest, ArrayHelpersBalanceInTheEngine) {
  Driven({ExampleLib()});
  auto alloc = Export<int32_t (*)(PackArray*, uint32_t, uint32_t, int32_t, int32_t)>("TabulonArrayAllocate");
  auto release = Export<void (*)(PackArray*)>("TabulonArrayFree");
  ASSERT_NE(alloc, nullptr);
  ASSERT_NE(release, nullptr);

  PackArray a{};
  ASSERT_EQ(alloc(&a, 3, 2, 1, 0), 1);
  EXPECT_EQ(a.rows, 3u);
  EXPECT_EQ(a.cols, 2u);
  ASSERT_NE(a.real, nullptr);
  EXPECT_EQ(a.imag, nullptr);
  // Columns lie end to end, so column 1 starts one column height, 3 elements, after column 0.
  EXPECT_EQ(a.real[1], a.real[0] + 3);
  EXPECT_EQ(engine_->LiveBlocks(), 2u);
  release(&a);
  EXPECT_EQ(a.rows, 0u);
  EXPECT_EQ(a.real, nullptr);
  EXPECT_EQ(engine_->LiveBlocks(), 0u);

  ASSERT_EQ(alloc(&a, 3, 2, 0, 0), 1);
  // Asking for neither part succeeds with a 0 by 0 array and allocates nothing, so there is
  // nothing to release.
  EXPECT_EQ(a.rows, 0u);
  EXPECT_EQ(a.cols, 0u);
  // 4000 * 2001 is 8,004,000 elements. The product is formed in 64 bits and checked against the
  // limit before any allocation.
  EXPECT_EQ(alloc(&a, 4000, 2001, 1, 0), 0);
  EXPECT_EQ(alloc(nullptr, 1, 1, 1, 0), 0);
  // The imaginary part's block fails: what the call took goes back.
  engine_->FailAllocationAt(4);
  // The real part takes allocations 1 and 2 and the imaginary column pointers take 3, so the
  // fourth is the imaginary elements. All three earlier blocks must be freed.
  EXPECT_EQ(alloc(&a, 2, 2, 1, 1), 0);
  EXPECT_EQ(engine_->LiveBlocks(), 0u);
  release(nullptr);
}

// With no table and no collector set, every export has to return its failure value instead of
// reaching through a null pointer.
TEST_F(UserTest, ExportsWithoutABridgeFail) {
  // A vornuser that no bridge has bound.
  scenario_ = std::make_unique<Scenario>(std::vector<std::string>{}, true);
  HMODULE m = LoadLibrary(scenario_->UserInterface().c_str());
  ASSERT_NE(m, nullptr);
  auto alloc = reinterpret_cast<void* (*)(size_t)>(GetProcAddress(m, "TabulonAllocate"));
  auto interrupted = reinterpret_cast<int32_t (*)()>(GetProcAddress(m, "isUserInterrupted"));
  auto array = reinterpret_cast<int32_t (*)(PackArray*, uint32_t, uint32_t, int32_t, int32_t)>(
      GetProcAddress(m, "TabulonArrayAllocate"));
  auto create = reinterpret_cast<void* (*)(HMODULE, const UserFunctionInfo*)>(GetProcAddress(m, "CreateUserFunction"));
  auto commit = reinterpret_cast<int32_t (*)(HMODULE)>(GetProcAddress(m, "CommitUserFunctionPack"));
  auto epilog = reinterpret_cast<int32_t (*)()>(GetProcAddress(m, "LoadUserFunctionPackEpilog"));
  auto prolog = reinterpret_cast<int32_t (*)(HMODULE, const BridgeTable*)>(GetProcAddress(m, "LoadUserFunctionPackProlog"));
  EXPECT_EQ(alloc(16), nullptr);
  EXPECT_EQ(interrupted(), 0);
  PackArray a{};
  EXPECT_EQ(array(&a, 2, 2, 1, 0), 0);
  UserFunctionInfo info{"f", "", "", nullptr, PackRealScalar, 0, {}};
  // Refused for want of a collector; info has a name, so the name check is not what rejects it.
  EXPECT_EQ(create(m, &info), nullptr);
  EXPECT_EQ(commit(m), 0);
  EXPECT_EQ(epilog(), 0);
  // A null table is turned down before any state changes, so the library stays unbound.
  EXPECT_EQ(prolog(m, nullptr), 0);
  FreeLibrary(m);
}

// On this path LoadUserDLLs makes a fresh collector and registers it at once. With no records in
// it, Register returns 0, and what remains is pack5's 2 functions and the 28 messages.
TEST_F(UserTest, StartUpByInitDLLDropsTheUserInterface) {
  scenario_ = std::make_unique<Scenario>(std::vector<std::string>{"pack5"}, true);
  engine_ = std::make_unique<engine::Engine>();
  lib_ = engine_->Load(scenario_->Bridge());
  ASSERT_NE(lib_, nullptr);
  EXPECT_FALSE(IsLoaded(scenario_->UserInterface()));
  EXPECT_EQ(lib_->functions.size(), 2u);
  EXPECT_EQ(lib_->messages.size(), 28u);
}

// --- through tabulon ------------------------------------------------------

struct RunResult {
  int status;
  std::string out;
};

RunResult Tabulon(const std::vector<std::string>& args) {
  engine_testing::TabulonResult r = engine_testing::RunTabulon(args);
  return {r.status, r.out};
}

// Runs the separate tabulon program on the scenario's directory, so no Engine is created here.
TEST(UserTabulonTest, UserFunctionEndToEnd) {
  if (!fs::exists(BinDir() / "tabulon")) GTEST_SKIP() << "tabulon is not built";
  Scenario s({}, true);
  s.AddUser(ExampleLib());
  RunResult ok = Tabulon({"--dir", s.dir().string(), "--json", "hypot3(3, 4, 12)", "cumsum([1; 2; 3])"});
  EXPECT_EQ(ok.status, 0) << ok.out;
  // One line per expression: sqrt(9 + 16 + 144) = 13, then the running sums 1, 3, 6 as a column
  // with one element per row.
  EXPECT_EQ(ok.out, "13\n[[1], [3], [6]]\n");
  RunResult bad = Tabulon({"--dir", s.dir().string(), "--json", "clamp(1, 3, 0)"});
  EXPECT_EQ(bad.status, 1);
  // The output carries the message text and the blamed argument, not the message's index in the
  // table.
  EXPECT_EQ(bad.out, "{\"error\": \"lower bound above upper bound\", \"argument\": 2}\n");
}

}  // namespace
}  // namespace bridge_test
