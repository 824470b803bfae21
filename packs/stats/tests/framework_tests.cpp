// The pack framework and LoadDLL through a recording BridgeTable: the
// registration sequence, texts found by case-insensitive resource names, the
// flags, the merged message table and every failure path leaving nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_bridge.h"
#include "packs/stats/pack.h"

namespace {

using namespace vornp1;

// The registration test walks this array with the prefixes r, p, q and d in an inner loop, so the
// order is part of the expectation: registration 4 is rbeta and registration 63 is dweibull.
const char* const kDistributionOrder[] = {"norm", "beta", "binom", "cauchy", "chisq", "exp", "F", "gamma",
                                          "geom", "lnorm", "logis", "nbinom", "pois", "t", "unif", "weibull"};

class PackLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pack is a global that outlives a test, so any leftover is unloaded before the fake state
    // is replaced and before the baseline is taken. Later checks compare with that baseline
    // instead of zero, so blocks that were already alive do not count as leaks.
    UnloadPack();
    fake::Reset();
    baseline_ = FrameworkLiveBlocks();
  }
  void TearDown() override {
    UnloadPack();
    // A test that stops at a failed assertion may leave an injected failure armed; clearing it
    // here keeps it out of the next test.
    FailFrameworkAllocationAt(0);
  }
  uint64_t baseline_ = 0;
};

TEST_F(PackLoad, RegistersTheDistributionFunctionsInSlotOrderThenTheMessages) {
  ASSERT_EQ(LoadPack(ThisModule(), fake::Table()), 1);
  const fake::State& s = fake::S();
  EXPECT_EQ(s.version, -7.0f);
  // Functions are registered in slot order, only those that are built; the
  // 64 distributions stand together from rnorm on.
  ASSERT_GE(s.functions.size(), 64u);
  size_t i = 0;
  while (i < s.functions.size() && s.functions[i].name != "rnorm") ++i;
  ASSERT_LE(i + 64, s.functions.size());
  for (const char* d : kDistributionOrder)
    for (const char* k : {"r", "p", "q", "d"}) {
      const fake::Registration& r = s.functions[i++];
      EXPECT_EQ(r.name, std::string(k) + d);
      EXPECT_EQ(r.foreign_name, r.name);  // text 1 of the description resource
      EXPECT_EQ(r.kind, 13);
      EXPECT_EQ(r.reserved, 0);
      EXPECT_EQ(r.uses_tolerance, 0);
      EXPECT_EQ(r.uses_origin, 0);
      EXPECT_EQ(r.default_extension, "");
      EXPECT_EQ(r.output_value_type, 0);
      EXPECT_EQ(r.final_word, 0) << r.name;  // no units formula
      EXPECT_NE(r.entry, nullptr);
      const bool sized = std::string(d) == "binom" || std::string(d) == "nbinom";
      const bool two = sized || r.parameters.find(',') != r.parameters.rfind(',');
      const size_t argc = two ? 3 : 2;
      ASSERT_EQ(r.arg_types.size(), argc) << r.name;
      EXPECT_EQ(r.arg_types[0], std::string(k) == "r" ? PackInteger : PackRealScalar) << r.name;
      if (sized) {
        EXPECT_EQ(r.arg_types[1], PackInteger) << r.name;
      }
      EXPECT_EQ(r.result_type, std::string(k) == "r" ? PackRealVector : PackRealScalar) << r.name;
    }
  // One pack call first, one per built function and one per function-valued
  // argument, the message table last.
  int32_t function_arguments = 0;
  for (const fake::Registration& r : s.functions)
    for (int32_t t : r.arg_types) function_arguments += t == PackFunction;
  ASSERT_EQ(s.calls.size(), s.functions.size() + size_t(function_arguments) + 2);
  EXPECT_EQ(s.calls.front(), "pack");
  EXPECT_EQ(s.calls.back(), "messages");
  EXPECT_EQ(s.argument_functions, function_arguments);
  ASSERT_EQ(s.message_count, 77);
  EXPECT_EQ(s.messages[0], "truncated image");
  EXPECT_EQ(s.messages[6], "not enough memory");
  EXPECT_EQ(s.messages[25], "interrupted");
  EXPECT_EQ(s.messages[53], "invalid format");
  EXPECT_EQ(s.messages[54], "array size mismatch");
  EXPECT_EQ(s.messages[57], "too many iterations");
  EXPECT_EQ(s.messages[64], "not converging");
  EXPECT_EQ(s.messages[74], "must be less than number of data points");
  EXPECT_EQ(s.messages[76], "too few elements");
}

TEST_F(PackLoad, TextsComeFromResourcesFoundByNameWithoutRegardToCase) {
  ASSERT_EQ(LoadPack(ThisModule(), fake::Table()), 1);
  const auto& f = fake::S().functions;
  // The lambda returns a copy. For an unknown name it records a failure and returns an empty
  // registration, so the comparisons that follow fail normally instead of reading a missing entry.
  auto find = [&](const std::string& n) {
    for (const auto& r : f)
      if (r.name == n) return r;
    ADD_FAILURE() << n;
    return fake::Registration{};
  };
  EXPECT_EQ(find("rnorm").parameters, "n,m,sd");
  EXPECT_EQ(find("rnorm").description,
            "n independent random numbers from a normal distribution with mean m and standard deviation sd.");
  EXPECT_EQ(find("pexp").description,
            "The probability that a value from an exponential distribution with rate of decay r will be less than q.");
  EXPECT_EQ(find("qt").description,
            "The value q such that there is a probability p that a sample from Student's t distribution with df "
            "degrees of freedom will be less than q.");
  EXPECT_EQ(find("rF").parameters, "n,df1,df2");
  // The texts are compared character by character, so the two spaces after "from" belong to the
  // expected value.
  EXPECT_EQ(find("dcauchy").description,
            "The probability of selecting a value x from  the Cauchy distribution with location l and scale s.");
}

// Every function object exists, with the message bases and flags of its
// table row, including those whose computation is not registered yet.
TEST_F(PackLoad, ObjectsCarryMessageBasesFlagsAndPrototypes) {
  ASSERT_EQ(LoadPack(ThisModule(), fake::Table()), 1);
  ASSERT_NE(g_pack, nullptr);
  // The pack holds 106 objects although only 64 functions are registered, so this test reads the
  // slots directly instead of the recorded registrations.
  ASSERT_EQ(g_pack->slot_count, 106);
  struct Expected {
    int slot;
    const char* name;
    // Message numbers count from 1 while the recorded table counts from 0: stack starts at 55, and
    // its text "array size mismatch" is messages[54] in the registration test.
    int32_t first;
  } const bases[] = {{0, "stack", 55},   {1, "submatrix", 56}, {2, "polyroots", 57}, {4, "linfit", 59},
                     {6, "genfit", 62},  {7, "predict", 66},   {8, "wave", 69},      {9, "iwave", 70},
                     {11, "regress", 71}, {92, "medsmooth", 75}, {103, "Var", 76},   {104, "Stdev", 77}};
  int with_messages = 0;
  for (int i = 0; i < 106; ++i) {
    cVORNDLLFunction* f = g_pack->slots[i];
    ASSERT_NE(f, nullptr) << i;
    if (f->own_message_count > 0) ++with_messages;
    EXPECT_EQ(f->uses_origin, i == 1 ? 1 : 0) << f->name;
    EXPECT_EQ(f->uses_tolerance, i == 6 ? 1 : 0) << f->name;
    EXPECT_NE(f->description, nullptr) << f->name;
  }
  // This equals the number of rows in bases, so a further object with messages of its own needs a
  // row there and a higher count here.
  EXPECT_EQ(with_messages, 12);
  for (const Expected& e : bases) {
    cVORNDLLFunction* f = g_pack->slots[e.slot];
    EXPECT_STREQ(f->name, e.name);
    EXPECT_EQ(f->first_message, e.first) << e.name;
  }
  const cVORNDLLFunction* linfit = g_pack->slots[4];
  ASSERT_NE(linfit->prototypes, nullptr);
  // This prototype describes a function argument that takes one real scalar and returns a real
  // vector.
  EXPECT_EQ(linfit->prototypes[2].arg_count, 1);
  EXPECT_EQ(linfit->prototypes[2].arg_types[0], PackRealScalar);
  EXPECT_EQ(linfit->prototypes[2].result_type, PackRealVector);
  const cVORNDLLFunction* genfit = g_pack->slots[6];
  EXPECT_EQ(genfit->prototypes[3].arg_count, 2);
  EXPECT_EQ(genfit->prototypes[3].arg_types[1], PackRealVector);
  EXPECT_STREQ(g_pack->slots[84]->default_extension, ".bmp");
  EXPECT_EQ(g_pack->slots[84]->output_value_type, PackRealMatrix);
  EXPECT_STREQ(g_pack->slots[3]->units, "R := A0 ; R += A1");
  // EXPECT_STREQ tells an empty string from a null pointer, so slot 10 must have a units text that
  // is empty, while slot 12 must have none.
  EXPECT_STREQ(g_pack->slots[10]->units, "");
  EXPECT_EQ(g_pack->slots[12]->units, nullptr);
}

TEST_F(PackLoad, NullTableCreatesNothing) {
  EXPECT_EQ(LoadPack(ThisModule(), nullptr), 0);
  EXPECT_EQ(g_pack, nullptr);
  // The return value alone would not show this: no bridge function may have been called before the
  // null table was noticed.
  EXPECT_TRUE(fake::S().calls.empty());
  EXPECT_EQ(FrameworkLiveBlocks(), baseline_);
}

// Each refusal by the bridge: LoadDLL answers 0, the pack object is gone
// and no framework block survives.
struct Refusal {
  const char* what;
  int32_t accept_pack;
  int64_t refuse_function_at;
  int32_t accept_messages;
  // The expected number of bridge calls includes the refused one, because the fake records a call
  // before it answers. Refusing function 64 gives 1 pack call plus 64 function calls, 65 in all;
  // any further call after a refusal would raise the count.
  size_t calls;
};

constexpr int64_t kLast = -1;
constexpr size_t kLastCalls = size_t(-1);
constexpr size_t kAll = size_t(-2);

class PackRefusal : public PackLoad, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PackRefusal, LeavesNothingBehind) {
  const Refusal& r = GetParam();
  // The registrations of a successful load, against which "last" counts.
  ASSERT_EQ(LoadPack(ThisModule(), fake::Table()), 1);
  const int64_t built = int64_t(fake::S().functions.size());
  const size_t all_calls = fake::S().calls.size();
  UnloadPack();
  fake::Reset();
  fake::S().accept_pack = r.accept_pack;
  fake::S().refuse_function_at = r.refuse_function_at == kLast ? built : r.refuse_function_at;
  fake::S().accept_messages = r.accept_messages;
  EXPECT_EQ(LoadPack(ThisModule(), fake::Table()), 0);
  EXPECT_EQ(g_pack, nullptr);
  EXPECT_EQ(FrameworkLiveBlocks(), baseline_);
  // kLast: every call up to the last function's (argument registrations
  // of earlier functions included); kAll: every call of a full load.
  const size_t expected = r.calls == kAll ? all_calls : r.calls == kLastCalls ? all_calls - 1 : r.calls;
  EXPECT_EQ(fake::S().calls.size(), expected);
}

INSTANTIATE_TEST_SUITE_P(Bridge, PackRefusal,
                         ::testing::Values(Refusal{"pack", 0, 0, 1, 1}, Refusal{"firstFunction", 1, 1, 1, 2},
                                           Refusal{"lastFunction", 1, kLast, 1, kLastCalls},
                                           Refusal{"messages", 1, 0, 0, kAll}),
                         [](const auto& info) { return std::string(info.param.what); });

// The library's entry point keeps the pack through attach and thread
// notifications and deletes it on process detach; each answers 1.
TEST_F(PackLoad, OnlyProcessDetachDeletesThePack) {
  ASSERT_EQ(LoadPack(ThisModule(), fake::Table()), 1);
  for (DWORD reason : {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DWORD(7)}) {
    EXPECT_EQ(DllEntry(ThisModule(), reason, nullptr), 1) << reason;
    EXPECT_NE(g_pack, nullptr) << reason;
  }
  EXPECT_EQ(DllEntry(ThisModule(), DLL_PROCESS_DETACH, nullptr), 1);
  EXPECT_EQ(g_pack, nullptr);
  EXPECT_EQ(FrameworkLiveBlocks(), baseline_);
  EXPECT_EQ(DllEntry(ThisModule(), DLL_PROCESS_DETACH, nullptr), 1);  // no pack: nothing to delete
}

// Out of memory at every framework request in turn: never a crash, never
// a partial registration, nothing kept.
TEST_F(PackLoad, AllocationFailureAtEachRequest) {
  // A complete load and unload must first return to the baseline; otherwise a leak on the
  // successful path would look like one caused by an injected failure.
  ASSERT_EQ(LoadPack(ThisModule(), fake::Table()), 1);
  UnloadPack();
  ASSERT_EQ(FrameworkLiveBlocks(), baseline_);
  int failures = 0;
  // The loop has no fixed end. It stops at the first k beyond the number of requests a load makes:
  // if a load made 3 requests, k = 1 to 3 would fail, k = 4 would succeed and failures would be 3.
  for (uint64_t k = 1;; ++k) {
    // A fresh state sets message_count back to -1, so the check for 77 below speaks only about
    // this round.
    fake::Reset();
    FailFrameworkAllocationAt(k);
    const int32_t ok = LoadPack(ThisModule(), fake::Table());
    // The injection is switched off before the results are examined, so a position not yet reached
    // cannot affect the unload.
    FailFrameworkAllocationAt(0);
    if (ok) {
      EXPECT_EQ(fake::S().message_count, 77);
      UnloadPack();
      EXPECT_EQ(FrameworkLiveBlocks(), baseline_);
      break;
    }
    ++failures;
    EXPECT_EQ(g_pack, nullptr) << k;
    EXPECT_EQ(FrameworkLiveBlocks(), baseline_) << k;
    EXPECT_NE(fake::S().message_count, 77) << "a partial pack registered its messages at " << k;
    // This bound ends the test if loading never succeeds, which would otherwise loop forever.
    ASSERT_LT(k, 100000u);
  }
  EXPECT_GT(failures, 300);  // every object, name, type array and prototype array
}

// A function declaring more own messages than its resource holds gets
// empty texts for the missing ones instead of reading past the resource.
class Overdeclared final : public cVORNDLLFunction {
 public:
  // It asks for 4 messages from the resource of stack, which holds one.
  Overdeclared() : cVORNDLLFunction("stack", 4, 10) {}
  void SetMessageBase(int32_t) override {}
};

TEST_F(PackLoad, OwnMessagesStopAtTheEndOfTheResource) {
  Overdeclared f;
  // The declared count is kept even though texts are missing, so every index below it must still
  // give a readable string.
  ASSERT_EQ(f.own_message_count, 4);
  EXPECT_STREQ(f.own_messages[0], "array size mismatch");
  for (int k = 1; k < 4; ++k) EXPECT_STREQ(f.own_messages[k], "") << k;
}

TEST_F(PackLoad, MissingResourceGivesNullTextsAndNoMessages) {
  class Missing final : public cVORNDLLFunction {
   public:
    Missing() : cVORNDLLFunction("nosuchfunction", 2, 0) {}
    void SetMessageBase(int32_t) override {}
  } f;
  // The name comes from the constructor argument and survives without a resource, while the texts
  // that would come from the resource stay null.
  EXPECT_STREQ(f.name, "nosuchfunction");
  EXPECT_EQ(f.foreign_name, nullptr);
  EXPECT_EQ(f.description, nullptr);
  // The declared count of 2 drops to 0 when there is no resource at all, unlike the short resource
  // above, where the count stays as declared.
  EXPECT_EQ(f.own_message_count, 0);
}

}  // namespace
