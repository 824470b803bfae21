// Every way a call can fail part way: a user break at each poll, and the
// engine's allocator refusing each request in turn. Each must end with its
// message, the whole call blamed, and leave the engine's memory balanced.
#include "hosts/engine/testing/testing.h"
#include "packs/matrix/messages.h"
#include "packs/matrix/tests/pack_fixture.h"

namespace vornp2_test {
namespace {

// The label is separate from the function because one function can appear on several routes, as
// eigenvals does with kA, kG and kC.
struct PathCase {
  const char* label;
  const char* function;
  // Called again for each run, so every call in a sweep starts from newly built arguments.
  std::function<std::vector<Value>()> args;
};

class ErrorPathTest : public PackTest, public ::testing::WithParamInterface<PathCase> {
 protected:
  // Both sweeps repeat this same call, so their runs differ only in the fault that the sweep
  // injects.
  CallResult Run() { return e.Call(GetParam().function, GetParam().args()); }
  // Each failed run: this message, the whole call blamed, one report, the
  // stack and the allocator balanced.
  void ExpectFailure(const CallResult& r, int32_t message) {
    // Fatal, because the next lines dereference r.error. It leaves this helper only, not the test
    // that called it.
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->message, message) << r.error->text;
    // Argument 0 stands for the call as a whole; a positive number would blame one argument.
    EXPECT_EQ(r.error->argument, 0);
    EXPECT_EQ(r.reports.size(), 1u);
    ExpectClean(r);
  }
};

// The sweep makes the runs and hands their results to the second lambda, which ignores the
// accompanying number and applies the same checks to each.
TEST_P(ErrorPathTest, InterruptAtEveryPoll) {
  engine_testing::Sweep<engine_testing::UserBreak>(
      e, [&] { return Run(); }, [&](const CallResult& r, uint64_t) { ExpectFailure(r, vornp2::kMsgInterrupted); });
}

TEST_P(ErrorPathTest, AllocationFailureAtEveryRequest) {
  engine_testing::Sweep<engine_testing::AllocationFailure>(
      e, [&] { return Run(); }, [&](const CallResult& r, uint64_t) { ExpectFailure(r, vornp2::kMsgNoMemory); });
  // And the library is ready for the next call.
  Ok(GetParam().function, GetParam().args());
}

// Returns a new two-argument function value at each use, giving 10 times the first argument plus
// the second: 3 and 1 give 31. The matrix case needs it as its callback.
auto F2 = [] { return Fn(2, [](const std::vector<Value>& a) { return Value(a[0].real() * 10 + a[1].real()); }); };
// Symmetric and positive definite, as cholesky needs: the leading minors are 4, 19, 70 and 442.75.
// It also serves as the nonsingular matrix for lsolve, lu and the condition numbers, so an edit
// must keep these properties.
const Matrix kA = Rows(4, 4, {4, 1, 2, 0.5, 1, 5, 3, 1, 2, 3, 6, 2, 0.5, 1, 2, 7});
// More rows than columns, with full column rank: the first three rows have determinant -3. The
// rank case transposes it and so covers a wide input.
const Matrix kW = Rows(4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 10, 1, 0, 1});
// Not symmetric, with a complex pair; and a singular matrix.
const Matrix kG = Rows(4, 4, {1, 2, 0, 1, -2, 1, 1, 0, 0, 1, 3, 2, 1, 0, -1, 2});
// The third row and column are zero and the rest is independent, so the rank is 3. Passed as B
// beside the nonsingular kA, it gives the exchanged problem B·v = μ·A·v, in which μ = 0 stands for
// an infinite eigenvalue.
const Matrix kS = Rows(4, 4, {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1});
// The complex diagonal makes it non-Hermitian. Its determinant is 70 + 20i, so lsolve has a
// solution and a failure in a sweep comes from the injected fault.
const Matrix kC = ComplexRows(3, 3, {{4, 1}, 1, 2, {1, -1}, 5, {3, 2}, 2, 3, {6, 1}});

// Arguments must be valid for their function, since the allocation test ends with a plain call
// that has to succeed. A new route needs a case of its own here to be swept.
INSTANTIATE_TEST_SUITE_P(
    Calls, ErrorPathTest,
    ::testing::Values(
        PathCase{"lsolve", "lsolve", [] { return std::vector<Value>{kA, Matrix::Column({1, 2, 3, 4})}; }},
        PathCase{"lsolve_complex", "lsolve", [] { return std::vector<Value>{kC, Matrix::Column({1, 2, 3})}; }},
        PathCase{"lu", "lu", [] { return std::vector<Value>{kA}; }},
        PathCase{"lu_complex", "lu", [] { return std::vector<Value>{kC}; }},
        PathCase{"cholesky", "cholesky", [] { return std::vector<Value>{kA}; }},
        PathCase{"qr", "qr", [] { return std::vector<Value>{kW}; }},
        PathCase{"svds", "svds", [] { return std::vector<Value>{kW}; }},
        PathCase{"svd", "svd", [] { return std::vector<Value>{kW}; }},
        PathCase{"rank", "rank", [] { return std::vector<Value>{Transpose(kW)}; }},
        PathCase{"geninv", "geninv", [] { return std::vector<Value>{kW}; }},
        PathCase{"rref", "rref", [] { return std::vector<Value>{kW}; }},
        PathCase{"norm2_complex", "norm2", [] { return std::vector<Value>{kC}; }},
        PathCase{"cond1", "cond1", [] { return std::vector<Value>{kA}; }},
        PathCase{"condi_complex", "condi", [] { return std::vector<Value>{kC}; }},
        PathCase{"cond2", "cond2", [] { return std::vector<Value>{kA}; }},
        PathCase{"eigenvals_symmetric", "eigenvals", [] { return std::vector<Value>{kA}; }},
        PathCase{"eigenvecs_symmetric", "eigenvecs", [] { return std::vector<Value>{kA}; }},
        PathCase{"eigenvals_general", "eigenvals", [] { return std::vector<Value>{kG}; }},
        PathCase{"eigenvecs_general", "eigenvecs", [] { return std::vector<Value>{kG}; }},
        PathCase{"eigenvals_complex", "eigenvals", [] { return std::vector<Value>{kC}; }},
        PathCase{"eigenvecs_complex", "eigenvecs", [] { return std::vector<Value>{kC}; }},
        PathCase{"genvals", "genvals", [] { return std::vector<Value>{kG, kA}; }},
        PathCase{"genvecs", "genvecs", [] { return std::vector<Value>{kG, kA}; }},
        PathCase{"genvecs_exchanged", "genvecs", [] { return std::vector<Value>{kA, kS}; }},
        PathCase{"diag", "diag", [] { return std::vector<Value>{Matrix::Column({1, 2, 3, 4, 5, 6, 7})}; }},
        PathCase{"matrix", "matrix", [] { return std::vector<Value>{Value(12.0), Value(2.0), Value(F2())}; }}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vornp2_test
