// The engine stand-in, driven through the test pack as a worksheet would
// drive a library, and by hand through its service table where that shows
// a fault more directly.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "hosts/engine/engine.h"

namespace {

using engine::CallResult;
using engine::Engine;
using engine::EvaluationError;
using engine::FunctionValue;
using engine::Matrix;
using engine::Value;

const std::string kPack = std::string(PARVANE_BIN_DIR) + "/testmods/testpack.so";

std::shared_ptr<FunctionValue> Fn(int32_t params, std::function<Value(const std::vector<Value>&)> body,
                                  std::string name = "f") {
  return engine::MakeFunction(params, std::move(body), std::move(name));
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    lib = e.Load(kPack, &err);
    ASSERT_NE(lib, nullptr) << err;
  }
  // Every call must leave the stack as it found it and hold no block.
  void ExpectClean() {
    EXPECT_EQ(e.StackSize(), 0u);
    EXPECT_EQ(e.StackBlocks(), 0u);
    EXPECT_EQ(e.LiveBlocks(), 0u);
    EXPECT_TRUE(e.Faults().empty());
  }
  const EfiCallbackTable& T() { return *e.Callbacks(); }
  Engine e;
  engine::Library* lib = nullptr;
};

// --- loading ---

TEST_F(EngineTest, LoadReadsTablesAndTexts) {
  EXPECT_FLOAT_EQ(lib->version, -7.0f);  // the pack echoes the engine version
  int32_t padsum = lib->Find("padsum");
  ASSERT_GE(padsum, 0);
  EXPECT_EQ(lib->Parameters(padsum), "M");
  EXPECT_EQ(lib->Description(padsum), "sum of the elements");
  EXPECT_EQ(lib->Parameters(-1), "");
  EXPECT_EQ(lib->Find("nonesuch"), -1);
  int32_t settings = lib->Find("settings");
  EXPECT_EQ(lib->functions[settings].uses_tolerance, 1);
  EXPECT_EQ(lib->functions[settings].uses_origin, 1);
  EXPECT_EQ(lib->functions[padsum].arg_count, 1);
  EXPECT_EQ(lib->functions[padsum].arg_types[0], EfiArgMatrix);
  ASSERT_EQ(lib->messages.size(), 15u);
  EXPECT_EQ(lib->messages[1], "blamed argument");
  // Loading the same file again gives the same library.
  EXPECT_EQ(e.Load(kPack), lib);
  EXPECT_EQ(e.Libraries().size(), 1u);
}

TEST(EngineLoad, RefusesWhatIsNoLibraryOfTheProtocol) {
  Engine e;
  std::string err;
  EXPECT_EQ(e.Load("/nonexistent/pack.so", &err), nullptr);
  EXPECT_NE(err.find("/nonexistent/pack.so"), std::string::npos);
  err.clear();
  EXPECT_EQ(e.Load("libm.so.6", &err), nullptr);  // loads, but speaks no protocol
  EXPECT_NE(err.find("efi_version"), std::string::npos) << err;
  EXPECT_TRUE(e.Libraries().empty());
}

TEST(EngineLoad, EngineVersionGoesToEfiVersion) {
  Engine e;
  e.SetEngineVersion(-5.5f);
  engine::Library* lib = e.Load(kPack);
  ASSERT_NE(lib, nullptr);
  EXPECT_FLOAT_EQ(lib->version, -5.5f);  // the pack answers with what it was given
}

TEST(EngineLoad, CallOfUnknownFunctionIsAProblemNotACrash) {
  Engine e;
  CallResult r = e.Call("padsum", {1.0});
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_NE(r.problems[0].find("padsum"), std::string::npos);
}

TEST(EngineCurrent, MostRecentLiveEngineServesTheCallbacks) {
  Engine a;
  EXPECT_EQ(Engine::Current(), &a);
  {
    Engine b;
    EXPECT_EQ(Engine::Current(), &b);
    b.Callbacks()->EfiPushReal(1);
    EXPECT_EQ(b.StackSize(), 1u);
    EXPECT_EQ(a.StackSize(), 0u);
  }
  EXPECT_EQ(Engine::Current(), &a);
  a.Callbacks()->EfiPushReal(1);
  EXPECT_EQ(a.StackSize(), 1u);
}

// --- allocator accounting ---

TEST_F(EngineTest, AccountingCatchesALeakedBlock) {
  uint64_t before = e.AllocationRequests();
  CallResult r = e.Call("leak", {4.0});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->real(), 4.0);
  EXPECT_EQ(e.AllocationRequests(), before + 1);
  EXPECT_EQ(e.LiveBlocks(), 1u);
  EXPECT_EQ(e.LiveBytes(), 64u);
  EXPECT_TRUE(e.Faults().empty());
}

TEST_F(EngineTest, AccountingCatchesAWronglySizedFreeAndFreesNothing) {
  CallResult r = e.Call("badfree", {4.0});
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(e.Faults().size(), 1u);
  EXPECT_EQ(e.Faults()[0].bytes, 16u);
  EXPECT_NE(e.Faults()[0].what.find("32"), std::string::npos) << e.Faults()[0].what;
  // The block was not freed: it is still the library's, with its real size.
  EXPECT_EQ(e.LiveBlocks(), 1u);
  EXPECT_EQ(e.LiveBytes(), 32u);
  // Given back properly it goes.
  e.Callbacks()->EfiFree(e.Faults()[0].block, 32);
  EXPECT_EQ(e.LiveBlocks(), 0u);
}

TEST_F(EngineTest, AllocateZeroFillsAndFreeRejectsUnknownAndDoubleFrees) {
  auto* p = static_cast<unsigned char*>(T().EfiAllocate(4096));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(p[i], 0) << i;
  T().EfiFree(p, 4096);
  EXPECT_TRUE(e.Faults().empty());
  T().EfiFree(p, 4096);  // twice
  double local = 0;
  T().EfiFree(&local, 8);  // never allocated
  ASSERT_EQ(e.Faults().size(), 2u);
  EXPECT_EQ(e.Faults()[0].block, p);
  EXPECT_EQ(e.Faults()[1].block, &local);
  EXPECT_EQ(e.LiveBlocks(), 0u);
  T().EfiFree(nullptr, 0);  // like free(NULL): nothing
  EXPECT_EQ(e.Faults().size(), 2u);
}

// alloc(3) takes three blocks; the k-th request from now is refused.
class AllocationFailure : public EngineTest, public ::testing::WithParamInterface<std::pair<uint64_t, bool>> {};

TEST_P(AllocationFailure, KthRequestIsRefused) {
  auto [k, refused] = GetParam();
  e.FailAllocationAt(k);
  CallResult r = e.Call("alloc", {3.0});
  if (refused) {
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->text, "out of memory");
  } else {
    EXPECT_TRUE(r.ok);
  }
  ExpectClean();
  // The failure is one-shot: the same call then succeeds.
  if (refused) {
    EXPECT_TRUE(e.Call("alloc", {3.0}).ok);
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, AllocationFailure,
                         ::testing::Values(std::pair<uint64_t, bool>{0, false}, std::pair<uint64_t, bool>{1, true},
                                           std::pair<uint64_t, bool>{3, true}, std::pair<uint64_t, bool>{4, false}));

// --- handing blocks over with EfiMakeArray ---

TEST_F(EngineTest, HandedOverBlocksBelongToTheValueAndGoWithIt) {
  e.SetSeed(3);
  CallResult r = e.Call("uniform", {5.0});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->matrix().rows, 5u);
  EXPECT_EQ(r.value->extra_flags, 0u);  // a plain value once off the stack
  // The library holds nothing (the engine took its blocks) and the result's
  // blocks were freed when Call popped it.
  ExpectClean();
}

struct Handover {
  int mode;
  std::vector<double> expect;  // the value, copied in place of the refused block
};

class BadHandover : public EngineTest, public ::testing::WithParamInterface<Handover> {};

TEST_P(BadHandover, IsAFaultAndTheValueCopies) {
  CallResult r = e.Call("badhandover", {static_cast<double>(GetParam().mode)});
  ASSERT_TRUE(r.ok);
  ASSERT_GE(e.Faults().size(), 1u);
  EXPECT_NE(e.Faults()[0].what.find("copied"), std::string::npos) << e.Faults()[0].what;
  const Matrix& m = r.value->matrix();
  ASSERT_EQ(m.rows, 2u);
  EXPECT_EQ(m.re, GetParam().expect);
  EXPECT_EQ(e.StackBlocks(), 0u);
  EXPECT_EQ(e.LiveBlocks(), 0u);  // mode 2 gave its refused block back itself
}

INSTANTIATE_TEST_SUITE_P(Modes, BadHandover,
                         ::testing::Values(Handover{1, {1, 2}},   // not the library's block
                                           Handover{2, {1, 0}},   // block of 8 bytes for 16
                                           Handover{3, {1, 2}})); // one block for both parts

TEST_F(EngineTest, HandoverOfAnImaginaryPartAlone) {
  auto* im = static_cast<double*>(T().EfiAllocate(16));
  im[0] = 3;
  im[1] = 4;
  T().EfiPushReal(0);
  T().EfiMakeArray(EfiFlagFreeable | EfiFlagArray | EfiFlagImag, nullptr, im, 16, 2, 1);
  EXPECT_EQ(e.LiveBlocks(), 0u);
  EXPECT_EQ(e.StackBlocks(), 1u);
  EXPECT_EQ(T().EfiRealDataAt(1), nullptr);
  EXPECT_EQ(T().EfiImagDataAt(1), im);
  Matrix m = e.Top().matrix();
  EXPECT_EQ(m.re, (std::vector<double>{0, 0}));
  EXPECT_EQ(m.im, (std::vector<double>{3, 4}));
  // The value is freeable, so the library may take the block back.
  T().EfiFree(im, 16);
  EXPECT_EQ(e.StackBlocks(), 0u);
  EXPECT_EQ(T().EfiImagDataAt(1), nullptr);
  e.PopValue();
  EXPECT_TRUE(e.Faults().empty());
}

TEST_F(EngineTest, LibraryMayFreeTheBlocksOfAFreeableArgumentOnly) {
  Value freeable = Matrix::Real(2, 2, {1, 2, 3, 4});
  freeable.extra_flags = EfiFlagFreeable;
  freeable.pad_rows = 1;
  CallResult r = e.Call("freearg", {freeable});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->real(), 10.0);
  ExpectClean();

  // Without the flag the same free is refused and the value keeps its data.
  e.Push(Matrix::Real(2, 1, {5, 6}));
  T().EfiFree(T().EfiRealDataAt(1), T().EfiByteSizeAt(1));
  ASSERT_EQ(e.Faults().size(), 1u);
  EXPECT_EQ(e.Top().matrix().re, (std::vector<double>{5, 6}));
  e.PopValue();
  EXPECT_EQ(e.StackBlocks(), 0u);
}

// --- arguments ---

struct PadCase {
  uint32_t rows, cols, pad;
  bool complex;
};

class PaddedArray : public EngineTest, public ::testing::WithParamInterface<PadCase> {};

TEST_P(PaddedArray, LibraryReadsColumnsAtTheStride) {
  auto [rows, cols, pad, complex] = GetParam();
  std::vector<double> re, im;
  std::complex<double> sum = 0;
  for (uint32_t k = 0; k < rows * cols; ++k) {
    re.push_back(k + 1);
    im.push_back(complex ? -0.5 * k : 0.0);
    sum += std::complex<double>(re.back(), im.back());
  }
  Value m = complex ? Value(Matrix::Complex(rows, cols, re, im)) : Value(Matrix::Real(rows, cols, re));
  m.pad_rows = pad;
  e.Push(m);
  EXPECT_EQ(T().EfiByteSizeAt(1), 8u * cols * (rows + pad));
  EXPECT_EQ(T().EfiTypeFlagsAt(1), complex ? 7u : 5u);
  EXPECT_EQ(e.Top().matrix().re, re);  // the engine itself reads past the padding
  EXPECT_EQ(e.Top().pad_rows, 0u);
  e.PopValue();
  uint64_t requests = e.AllocationRequests();
  // Padding holds NaN, so a library ignoring the stride would sum NaN.
  CallResult r = e.Call("padsum", {m});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->scalar(), sum);
  EXPECT_EQ(e.AllocationRequests(), requests);  // argument blocks are the engine's, not requests
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(Layouts, PaddedArray,
                         ::testing::Values(PadCase{3, 2, 0, false}, PadCase{3, 2, 1, false}, PadCase{1, 4, 3, true},
                                           PadCase{4, 1, 2, true}));

struct FlagCase {
  Value v;
  uint32_t flags;
};

class TypeFlags : public EngineTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(TypeFlags, AsTheLibrarySeesThem) {
  CallResult r = e.Call("flags", {GetParam().v});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->real(), GetParam().flags);
}

Value WithFlags(Value v, uint32_t extra) {
  v.extra_flags = extra;
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TypeFlags,
    ::testing::Values(FlagCase{2.0, 0x1}, FlagCase{std::complex<double>(3, 4), 0x3},
                      FlagCase{Matrix::Real(2, 1, {1, 2}), 0x5},
                      FlagCase{Matrix::Complex(1, 1, {1}, {2}), 0x7}, FlagCase{"name", 0x1000},
                      FlagCase{Fn(1, [](auto& a) { return a[0]; }), 0x200},
                      FlagCase{WithFlags(Matrix::Real(1, 1, {1}), EfiFlagMustCopy), 0x2005},
                      FlagCase{WithFlags(1.0, 0x100), 0x101}));

TEST_F(EngineTest, PushServicesGiveEachScalarItsFlags) {
  // cplx(z) = i z, pushed as real, imaginary or complex as the value needs.
  struct Case {
    std::complex<double> z, iz;
  };
  for (Case c : {Case{{0, 2}, {-2, 0}}, Case{{3, 0}, {0, 3}}, Case{{1, 2}, {-2, 1}}}) {
    CallResult r = e.Call("cplx", {c.z});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value->scalar(), c.iz) << c.z;
  }
  T().EfiPushImaginary(5);
  EXPECT_EQ(T().EfiTypeFlagsAt(1), EfiFlagImag);
  EXPECT_EQ(T().EfiRealAt(1), 0.0);
  EXPECT_EQ(T().EfiImagAt(1), 5.0);
  e.PopValue();
}

struct NameCase {
  std::string name;
  double size;
  double length;  // of the copy, -1 when it does not fit
};

class CopyName : public EngineTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(CopyName, BoundedWithDefaultExtension) {
  CallResult r = e.Call("copyname", {GetParam().name, GetParam().size});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->real(), GetParam().length);  // -1000 would mean a write past the buffer
}

INSTANTIATE_TEST_SUITE_P(Names, CopyName,
                         ::testing::Values(NameCase{"data", 100, 8},          // data.dat
                                           NameCase{"a.txt", 100, 5},         // has one
                                           NameCase{"dir.v/name", 100, 14},   // the folder's dot does not count
                                           NameCase{"", 100, 0},              // empty stays empty
                                           NameCase{"data", 9, 8},            // exactly fits with its NUL
                                           NameCase{"data", 8, -1},           // one byte short
                                           NameCase{"data", 0, -1}));

TEST_F(EngineTest, StringAtAnswersTextOrEmpty) {
  e.Push("hello");
  e.Push(1.0);
  EXPECT_STREQ(T().EfiStringAt(2), "hello");
  EXPECT_STREQ(T().EfiStringAt(1), "");  // never null
  // Pushing many values keeps earlier texts in place.
  const char* p = T().EfiStringAt(2);
  for (int i = 0; i < 1000; ++i) T().EfiPushReal(i);
  EXPECT_EQ(p, T().EfiStringAt(1002));
  EXPECT_STREQ(p, "hello");
}

// --- errors ---

TEST_F(EngineTest, ErrorReportNamesTextAndBlamedArgument) {
  CallResult r = e.Call("blame2", {1.0, Matrix::Real(1, 2, {1, 2})});
  EXPECT_FALSE(r.ok);
  ASSERT_TRUE(r.error.has_value());
  EXPECT_FALSE(r.error->engine_error);
  EXPECT_EQ(r.error->message, 1);
  EXPECT_EQ(r.error->text, "blamed argument");
  EXPECT_EQ(r.error->argument, 2);
  EXPECT_EQ(r.error->library_context, lib->module);
  EXPECT_EQ(r.stack_change, 2);  // the arguments stayed; Call took them off
  ExpectClean();
}

TEST_F(EngineTest, WholeCallIsBlamedThroughTheArgumentContext) {
  e.BreakAtPoll(1);
  CallResult r = e.Call("polls", {3.0});
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->argument, 0);
  EXPECT_EQ(r.error->text, "interrupted");
}

TEST_F(EngineTest, ReportsOutsideACallAreKeptForTheTest) {
  int here = 0;
  T().EfiReportError(nullptr, &here, 3, lib->module);
  auto errors = e.TakeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, "evaluation failed");
  EXPECT_EQ(errors[0].argument, -1);
  EXPECT_TRUE(e.TakeErrors().empty());
  T().EfiReportError(nullptr, nullptr, 99, lib->module);  // beyond the table
  EXPECT_EQ(e.TakeErrors()[0].text, "");
}

// --- function values and re-entrancy ---

TEST_F(EngineTest, FunctionValueReEntersTheLibrary) {
  // f(x) = padsum([x; x + 1]), evaluated by apply while apply's own call runs.
  auto f = Fn(1, [this](const std::vector<Value>& a) {
    double x = a[0].real();
    CallResult inner = e.Call("padsum", {Matrix::Column({x, x + 1})});
    if (!inner.ok) throw EvaluationError{7, "inner call failed"};
    return *inner.value;
  });
  CallResult r = e.Call("apply", {f, 2.0});
  ASSERT_TRUE(r.ok) << (r.error ? r.error->text : "");
  EXPECT_EQ(r.value->real(), 5.0);  // apply also checked its arguments survived
  EXPECT_TRUE(r.problems.empty());
  ExpectClean();
}

TEST_F(EngineTest, ReEntryNestsSeveralLevels) {
  // g(x) = ident(x) + 1; f(x) = apply(g, x) * 10; apply(f, 1) = 20.
  auto g = Fn(1, [this](const std::vector<Value>& a) {
    return Value(e.Call("ident", {a[0].real()}).value->real() + 1);
  });
  auto f = Fn(1, [this, g](const std::vector<Value>& a) {
    CallResult inner = e.Call("apply", {g, a[0]});
    if (!inner.ok) throw EvaluationError{0, ""};
    return Value(inner.value->real() * 10);
  });
  e.Push(99.0);  // a value below the call must survive it too
  CallResult r = e.Call("apply", {f, 1.0});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->real(), 20.0);
  ASSERT_EQ(e.StackSize(), 1u);
  EXPECT_EQ(e.Top().real(), 99.0);
  e.PopValue();
  ExpectClean();
}

TEST_F(EngineTest, FunctionValueGetsArraysAndMayReturnThem) {
  auto f = Fn(1, [](const std::vector<Value>& a) {
    Matrix m = a[0].matrix();
    for (double& v : m.re) v *= 2;
    return Value(m);
  });
  Value arg = Matrix::Real(2, 2, {1, 2, 3, 4});
  arg.pad_rows = 2;
  CallResult r = e.Call("apply", {f, arg});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->matrix().re, (std::vector<double>{2, 4, 6, 8}));
  ExpectClean();
}

TEST_F(EngineTest, ArrayResultOfAFunctionMustBeCopied) {
  // Libraries read a function's result and pop it at once; data they used
  // in place would be freed under them, so the flag tells them to copy.
  e.Push(Fn(0, [](auto&) { return Value(Matrix::Real(1, 2, {1, 2})); }));
  EfiFunctionRef rec{};
  T().EfiFunctionAt(1, &rec);
  T().EfiCallFunction(&rec);
  ASSERT_EQ(T().EfiCallStatus(0), -1);
  EXPECT_EQ(T().EfiTypeFlagsAt(1), EfiFlagMustCopy | EfiFlagArray | EfiFlagReal);
  T().EfiPop(1);
  e.Push(Fn(0, [](auto&) { return Value(2.0); }));
  T().EfiFunctionAt(1, &rec);
  T().EfiCallFunction(&rec);
  EXPECT_EQ(T().EfiTypeFlagsAt(1), EfiFlagReal);
  T().EfiPop(3);
  EXPECT_EQ(e.StackBlocks(), 0u);
}

TEST_F(EngineTest, FunctionValueEvaluatesWithoutTheLibrarysTraps) {
  // The pack unmasks division by zero under its guard; the worksheet's
  // 1/0 must still give inf rather than a fault unwinding the engine.
  auto reciprocal = Fn(1, [](const std::vector<Value>& a) { return Value(1.0 / a[0].real()); });
  CallResult r = e.Call("applyfp", {reciprocal, 0.0});
  ASSERT_TRUE(r.ok) << (r.error ? r.error->text : "");
  EXPECT_TRUE(std::isinf(r.value->real()));
  // The pack gets its traps back: its own 1 / f(x) with f(x) = 0 faults.
  auto same = Fn(1, [](const std::vector<Value>& a) { return a[0]; });
  EXPECT_TRUE(e.Call("applyfp", {same, 2.0}).ok);
  CallResult own = e.Call("applyfp", {same, 0.0});
  ASSERT_TRUE(own.error.has_value());
  EXPECT_EQ(own.error->text, "floating point error");
  EXPECT_EQ(e.StackSize(), 0u);
}

struct EvalFailure {
  std::function<Value(const std::vector<Value>&)> body;
  int32_t params;
  bool engine_error;
  int32_t message;
  std::string text;
};

class FunctionFailure : public EngineTest, public ::testing::WithParamInterface<EvalFailure> {};

TEST_P(FunctionFailure, IsReportedBlamingTheFunctionArgument) {
  const EvalFailure& c = GetParam();
  CallResult r = e.Call("apply", {Fn(c.params, c.body), 1.0});
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->engine_error, c.engine_error);
  EXPECT_EQ(r.error->message, c.message);
  EXPECT_EQ(r.error->text, c.text);
  EXPECT_EQ(r.error->argument, 1);
  ExpectClean();  // the parameter pushed for the failed evaluation was consumed
}

INSTANTIATE_TEST_SUITE_P(
    Ways, FunctionFailure,
    ::testing::Values(
        EvalFailure{[](auto&) -> Value { throw EvaluationError{5, "division by zero"}; }, 1, true, 5,
                    "division by zero"},
        EvalFailure{[](auto&) -> Value { throw EvaluationError{0, ""}; }, 1, false, 3, "evaluation failed"},
        EvalFailure{[](auto&) -> Value { throw std::runtime_error("boom"); }, 1, false, 3, "evaluation failed"}));

TEST_F(EngineTest, CallFunctionRefusesAnUnknownHandleOrAWrongCount) {
  int bogus = 0;
  EfiFunctionRef rec{&bogus, 0};
  T().EfiCallFunction(&rec);
  EXPECT_EQ(T().EfiCallStatus(0), 0);
  EXPECT_EQ(e.StackSize(), 0u);
  EXPECT_FALSE(e.TakeProblems().empty());

  int called = 0;
  e.Push(Fn(2, [&](auto&) {
    ++called;
    return Value(1.0);
  }));
  T().EfiFunctionAt(1, &rec);
  EXPECT_EQ(rec.param_count, 2);
  rec.param_count = 1;  // a library that pushed one parameter only
  T().EfiPushReal(5);
  T().EfiCallFunction(&rec);
  EXPECT_EQ(T().EfiCallStatus(0), 0);
  EXPECT_EQ(called, 0);
  EXPECT_EQ(e.StackSize(), 1u);  // its parameter was consumed, nothing pushed
  EXPECT_FALSE(e.TakeProblems().empty());

  rec.param_count = 2;
  T().EfiPushReal(5);
  T().EfiPushReal(6);
  T().EfiCallFunction(&rec);
  EXPECT_EQ(T().EfiCallStatus(0), -1);
  EXPECT_EQ(called, 1);
  EXPECT_EQ(e.StackSize(), 2u);
}

// --- stack discipline ---

TEST_F(EngineTest, PopsStopAtTheCallsOwnValues) {
  e.Push(42.0);
  CallResult r = e.Call("drop", {3.0});  // pops two for its one argument
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value->real(), 3.0);
  EXPECT_FALSE(r.problems.empty());
  ASSERT_EQ(e.StackSize(), 1u);
  EXPECT_EQ(e.Top().real(), 42.0);
}

TEST_F(EngineTest, NoResultIsAProblemNotACrash) {
  CallResult r = e.Call("noresult", {3.0});
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.value.has_value());
  EXPECT_FALSE(r.error.has_value());
  EXPECT_EQ(r.stack_change, 0);
  ASSERT_EQ(r.problems.size(), 1u);
  ExpectClean();
}

TEST_F(EngineTest, BadDepthsAndContextsAnswerNeutrally) {
  e.Push(Matrix::Real(1, 1, {1}));
  EXPECT_EQ(T().EfiTypeFlagsAt(2), 0u);
  EXPECT_EQ(T().EfiTypeFlagsAt(0), 0u);
  EXPECT_EQ(T().EfiRealDataAt(-1), nullptr);
  EXPECT_EQ(T().EfiRowsAt(5), 0u);
  EXPECT_EQ(T().EfiRealAt(1), 0.0);  // an array has no scalar value
  int ctx = 0;
  EXPECT_EQ(T().EfiArgumentAt(1, 1, &ctx), nullptr);
  T().EfiPop(-1);  // the marker: pops nothing
  EXPECT_EQ(e.StackSize(), 1u);
  T().EfiPop(5);
  EXPECT_EQ(e.StackSize(), 0u);
  EXPECT_EQ(e.StackBlocks(), 0u);
  EXPECT_GE(e.TakeProblems().size(), 5u);
  // A library stuck asking for a bad depth fills no unbounded list.
  for (int i = 0; i < 100000; ++i) T().EfiRealAt(7);
  EXPECT_LE(e.TakeProblems().size(), 101u);
}

TEST_F(EngineTest, MakeArrayWithoutFreeableFlagCopies) {
  double data[3] = {1, 2, 3};
  T().EfiPushReal(0);
  T().EfiMakeArray(EfiFlagArray | EfiFlagReal, data, nullptr, sizeof data, 3, 1);
  data[0] = 100;  // the library may reuse its memory at once
  EXPECT_EQ(e.Top().matrix().re, (std::vector<double>{1, 2, 3}));
  EXPECT_NE(T().EfiRealDataAt(1), data);
  // A byte size short of rows x cols reads only what it covers.
  T().EfiPushReal(0);
  T().EfiMakeArray(EfiFlagArray | EfiFlagReal, data, nullptr, 8, 3, 1);
  EXPECT_EQ(e.Top().matrix().re, (std::vector<double>{100, 0, 0}));
  EXPECT_FALSE(e.TakeProblems().empty());
  // A padded layout is read at its stride; the copy is compact.
  double padded[4] = {1, -1, 2, -1};
  T().EfiPushReal(0);
  T().EfiMakeArray(EfiFlagArray | EfiFlagReal, padded, nullptr, sizeof padded, 1, 2);
  EXPECT_EQ(e.Top().matrix().re, (std::vector<double>{1, 2}));
  EXPECT_EQ(T().EfiByteSizeAt(1), 16u);
  T().EfiPop(1);
  // Dimensions whose byte size overflows give an empty array.
  T().EfiPushReal(0);
  T().EfiMakeArray(EfiFlagArray | EfiFlagReal, data, nullptr, 24, 0xFFFFFFFFu, 0xFFFFFFFFu);
  EXPECT_EQ(T().EfiRowsAt(1), 0u);
  T().EfiPop(3);
  EXPECT_EQ(e.StackBlocks(), 0u);
  EXPECT_TRUE(e.Faults().empty());
}

// --- settings and services ---

TEST_F(EngineTest, ToleranceOriginAndForwardedService) {
  e.SetTolerance(1e-6);
  e.SetOrigin(1);
  CallResult r = e.Call("settings", {});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->matrix().re, (std::vector<double>{1e-6, 1, 0, 0}));  // index 99 is not read
  EXPECT_EQ(e.LastForwarded(), (std::pair<intptr_t, intptr_t>{7, 9}));
}

struct PollCase {
  uint64_t break_at;
  double polls;
  bool interrupted;
};

class UserBreak : public EngineTest, public ::testing::WithParamInterface<PollCase> {};

TEST_P(UserBreak, FiresOnceAtTheKthPoll) {
  e.BreakAtPoll(GetParam().break_at);
  CallResult r = e.Call("polls", {GetParam().polls});
  EXPECT_EQ(r.error.has_value(), GetParam().interrupted);
  if (GetParam().interrupted) {
    EXPECT_TRUE(e.Call("polls", {GetParam().polls}).ok);  // one break only
  } else if (GetParam().break_at) {
    EXPECT_FALSE(e.Call("polls", {GetParam().polls}).ok);  // still pending: polls count on across calls
  }
}

INSTANTIATE_TEST_SUITE_P(Polls, UserBreak,
                         ::testing::Values(PollCase{0, 5, false}, PollCase{1, 5, true}, PollCase{5, 5, true},
                                           PollCase{6, 5, false}));

// The user's break key: every poll reports it until it is cleared.
TEST_F(EngineTest, RequestedUserBreakStandsUntilCleared) {
  engine::Engine::RequestUserBreak();
  CallResult first = e.Call("polls", {3.0});
  CallResult second = e.Call("polls", {3.0});
  engine::Engine::ClearUserBreak();
  ASSERT_TRUE(first.error.has_value());
  EXPECT_EQ(first.error->text, "interrupted");
  EXPECT_FALSE(second.ok);
  EXPECT_TRUE(e.Call("polls", {3.0}).ok);
}

TEST_F(EngineTest, PollsAreCounted) {
  uint64_t before = e.Polls();
  e.Call("polls", {4.0});
  EXPECT_EQ(e.Polls(), before + 4);
}

TEST_F(EngineTest, UniformNumbersAreSeededAndInsideTheOpenInterval) {
  e.SetSeed(42);
  std::vector<double> a = e.Call("uniform", {2000.0}).value->matrix().re;
  e.SetSeed(42);
  std::vector<double> b = e.Call("uniform", {2000.0}).value->matrix().re;
  e.SetSeed(43);
  std::vector<double> c = e.Call("uniform", {2000.0}).value->matrix().re;
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  double mean = 0;
  for (double x : a) {
    ASSERT_GT(x, 0.0);
    ASSERT_LT(x, 1.0);
    mean += x / a.size();
  }
  EXPECT_NEAR(mean, 0.5, 0.03);  // 5 standard errors
}

TEST_F(EngineTest, TopToScalarAndMatrix) {
  CallResult s = e.Call("toscalar", {Matrix::Complex(1, 1, {2}, {-3})});
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.value->scalar(), std::complex<double>(2, -3));
  // Not 1 x 1: slot 44 still pushed one value, so the pack's pops stay balanced.
  CallResult bad = e.Call("toscalar", {Matrix::Real(2, 1, {1, 2})});
  ASSERT_TRUE(bad.error.has_value());
  EXPECT_EQ(bad.error->text, "not 1 by 1");
  EXPECT_EQ(bad.stack_change, 1);
  EXPECT_TRUE(bad.problems.empty());

  CallResult m = e.Call("tomatrix", {std::complex<double>(3, 4)});
  ASSERT_TRUE(m.ok);
  ASSERT_TRUE(m.value->is_matrix());
  EXPECT_EQ(m.value->matrix().cat(0, 0), std::complex<double>(3, 4));
  ExpectClean();
}

TEST_F(EngineTest, TopServicesOnOtherValues) {
  e.Push("text");
  EXPECT_EQ(T().EfiTopToMatrix(nullptr, nullptr), 0);  // a string is no scalar: a 1 x 1 zero all the same
  ASSERT_EQ(e.StackSize(), 2u);
  EXPECT_EQ(e.Top().matrix().cat(0, 0), std::complex<double>(0, 0));
  EXPECT_EQ(T().EfiTransformTop(nullptr, nullptr, 1, 0), 1);  // top is that 1 x 1 array
  EXPECT_EQ(e.StackSize(), 3u);
  EXPECT_EQ(T().EfiTopToScalar(nullptr, nullptr), 1);
  EXPECT_EQ(e.StackSize(), 4u);
  EXPECT_EQ(T().EfiTopToScalar(nullptr, nullptr), 0);  // a scalar on top: 0.0 pushed
  EXPECT_EQ(e.StackSize(), 5u);
  EXPECT_EQ(e.Top().scalar(), std::complex<double>(0, 0));
  EXPECT_EQ(T().EfiTransformTop(nullptr, nullptr, 1, 0), 0);  // no array: nothing pushed
  EXPECT_EQ(e.StackSize(), 5u);
  e.Push(Matrix::Real(2, 1, {1, 2}));
  EXPECT_EQ(T().EfiTransformTop(nullptr, nullptr, 2, 0), 0);  // no such direction
  EXPECT_EQ(e.StackSize(), 6u);
  T().EfiPop(6);
  EXPECT_EQ(e.StackBlocks(), 0u);
}

// --- transform, against numpy (tools/engine_fft_reference.py) ---

struct FftCase {
  std::string name;
  uint32_t rows = 0, cols = 0;
  int dir = 0;
  std::vector<double> in_re, in_im, out_re, out_im;
};

std::vector<FftCase> LoadFftCases() {
  std::vector<FftCase> cases;
  std::ifstream f(std::string(PARVANE_SOURCE_DIR) + "/hosts/engine/tests/data/fft_reference.txt");
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream in(line);
    FftCase c;
    std::string bar;
    in >> c.name >> c.rows >> c.cols >> c.dir;
    std::vector<double>* parts[] = {&c.in_re, &c.in_im, &c.out_re, &c.out_im};
    for (auto* p : parts) {
      in >> bar;
      for (size_t k = 0; k < size_t{c.rows} * c.cols; ++k) {
        double v;
        in >> v;
        p->push_back(v);
      }
    }
    cases.push_back(c);
  }
  return cases;
}

class Transform : public EngineTest, public ::testing::WithParamInterface<FftCase> {};

TEST_P(Transform, MatchesReference) {
  const FftCase& c = GetParam();
  bool real_input = std::all_of(c.in_im.begin(), c.in_im.end(), [](double v) { return v == 0; });
  Value m = real_input ? Value(Matrix::Real(c.rows, c.cols, c.in_re))
                       : Value(Matrix::Complex(c.rows, c.cols, c.in_re, c.in_im));
  m.pad_rows = c.rows % 3;
  CallResult r = e.Call("fft", {m, static_cast<double>(c.dir)});
  ASSERT_TRUE(r.ok) << (r.error ? r.error->text : "");
  const Matrix& out = r.value->matrix();
  ASSERT_EQ(out.rows, c.rows);
  ASSERT_EQ(out.cols, c.cols);
  ASSERT_TRUE(out.complex());
  for (size_t k = 0; k < c.out_re.size(); ++k) {
    EXPECT_NEAR(out.re[k], c.out_re[k], 1e-12 * c.rows) << k;
    EXPECT_NEAR(out.im[k], c.out_im[k], 1e-12 * c.rows) << k;
  }
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(Numpy, Transform, ::testing::ValuesIn(LoadFftCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(EngineTest, TransformThereAndBackIsIdentity) {
  std::vector<double> re, im;
  for (int k = 0; k < 30; ++k) {
    re.push_back(std::sin(k * 0.7));
    im.push_back(k % 4);
  }
  Value m = Matrix::Complex(10, 3, re, im);
  CallResult f = e.Call("fft", {m, 1.0});
  ASSERT_TRUE(f.ok);
  CallResult b = e.Call("fft", {*f.value, -1.0});
  ASSERT_TRUE(b.ok);
  for (size_t k = 0; k < re.size(); ++k) {
    EXPECT_NEAR(b.value->matrix().re[k], re[k], 1e-13);
    EXPECT_NEAR(b.value->matrix().im[k], im[k], 1e-13);
  }
}

TEST(EngineTeardown, LibraryMayGiveBlocksBackAfterTheStackIsGone) {
  // A leaked block and values left on the stack are reclaimed by the engine.
  auto e = std::make_unique<Engine>();
  ASSERT_NE(e->Load(kPack), nullptr);
  e->Call("leak", {1.0});
  e->Push(Matrix::Real(2, 2, {1, 2, 3, 4}));
  EXPECT_EQ(e->LiveBlocks(), 1u);
  EXPECT_EQ(e->StackBlocks(), 1u);
  e.reset();  // under the sanitizer, a block left behind would be reported
  EXPECT_EQ(Engine::Current(), nullptr);
}

}  // namespace
