// The main test pack: 54 messages and functions for every argument and
// result type, errors, flags, file names, services and function arguments.
#include <cmath>
#include <cstdio>
#include <string>

#include "packs/pack_common.h"

namespace {

// LoadDLL keeps the bridge's table in g_table, creates the pack, hands over the message texts and
// then registers the functions, whose bodies call the bridge through that same table. Each
// function writes its result through its first parameter and returns 0 or an error code. Memory
// taken here with TabulonAllocate is not freed by the pack, whether it holds a result or is left
// behind on purpose.
constexpr int kMessages = 54;
// Owns the characters that g_messages points to. Both are static, so the pointers outlive LoadDLL;
// changing a string later could leave its pointer dangling.
std::string g_text[kMessages];
const char* g_messages[kMessages];

// --- identities: each copies its argument into a fresh result ----------

void CopyArray(PackArray* r, const PackArray* a, bool complex) {
  // With complex false, the && stops before a->imag is read. A complex argument without an
  // imaginary part gives a result without one.
  AllocArray(r, a->rows, a->cols, a->real != nullptr, complex && a->imag != nullptr);
  for (uint32_t c = 0; c < a->cols; ++c)
    for (uint32_t k = 0; k < a->rows; ++k) {
      // Testing r instead of a covers both an absent part and a failed allocation, since
      // AllocArray leaves the pointer null in either case.
      if (r->real) r->real[c][k] = a->real[c][k];
      if (r->imag) r->imag[c][k] = a->imag[c][k];
    }
}

void CopyVector(PackVector* r, const PackVector* a, bool complex) {
  r->length = a->length;
  r->real = a->real ? static_cast<double*>(g_table->TabulonAllocate(8 * a->length)) : nullptr;
  // As in CopyArray, a->imag is looked at only for the complex kind; 8 is the size of a double.
  r->imag = complex && a->imag ? static_cast<double*>(g_table->TabulonAllocate(8 * a->length)) : nullptr;
  for (uint32_t k = 0; k < a->length; ++k) {
    if (r->real) r->real[k] = a->real[k];
    if (r->imag) r->imag[k] = a->imag[k];
  }
}

PackErrorCode IdCS(double* r, double* z) { r[0] = z[0]; r[1] = z[1]; return 0; }
PackErrorCode IdRS(double* r, double* x) { *r = *x; return 0; }
PackErrorCode IdInt(int32_t* r, int32_t* v) { *r = *v; return 0; }
PackErrorCode IdCM(PackArray* r, PackArray* a) { CopyArray(r, a, true); return 0; }
PackErrorCode IdRM(PackArray* r, PackArray* a) { CopyArray(r, a, false); return 0; }
PackErrorCode IdCV(PackVector* r, PackVector* a) { CopyVector(r, a, true); return 0; }
PackErrorCode IdRV(PackVector* r, PackVector* a) { CopyVector(r, a, false); return 0; }

// The argument itself as result: its columns point into the engine's value.
PackErrorCode PassRM(PackArray* r, PackArray* a) { std::memcpy(r, a, kPackRealArrayBytes); return 0; }
// Columns made one by one, not one block.
PackErrorCode Scattered(PackArray* r, double* x) {
  r->rows = 2;
  r->cols = 3;
  r->real = static_cast<double**>(g_table->TabulonAllocate(sizeof(double*) * 3));
  for (int c = 0; c < 3; ++c) {
    // Each column is its own allocation, so real[1] need not equal real[0] + 2 and a reader has to
    // follow the column pointers. For x = 10 the columns are 10, 10.5, then 11, 11.5, then 12,
    // 12.5.
    r->real[c] = static_cast<double*>(g_table->TabulonAllocate(sizeof(double) * 2));
    r->real[c][0] = *x + c;
    r->real[c][1] = *x + c + 0.5;
  }
  return 0;
}

// Column stride of a real matrix argument, in doubles (0 for one column).
PackErrorCode Stride(double* r, PackArray* a) {
  *r = a->cols > 1 ? static_cast<double>(a->real[1] - a->real[0]) : 0.0;
  return 0;
}
// 1 when the imaginary part is present, for a complex matrix argument.
PackErrorCode HasImag(double* r, PackArray* a) { *r = a->imag ? 1.0 : 0.0; return 0; }

// Type held by an any-value argument * 100 + its length or rows.
PackErrorCode Any(double* r, PackAnyValue* v) {
  // Stays 0 for a type that none of the tests below match, leaving just type * 100 as the result.
  double n = 0;
  // A matrix of 2 rows and 3 columns gives 23; the two digits stay distinct only while cols is
  // below 10.
  if (v->type == PackComplexMatrix || v->type == PackRealMatrix) n = v->value.array.rows * 10 + v->value.array.cols;
  if (v->type == PackComplexVector || v->type == PackRealVector) n = v->value.vector.length;
  if (v->type == PackRealScalar) n = v->value.real;
  *r = v->type * 100 + n;
  return 0;
}

// Returns its first argument as the PackErrorCode.
PackErrorCode Err(double* r, double* code, double*) {
  *r = 0;
  // The cast drops any fraction, so 3.7 returns code 3.
  return static_cast<PackErrorCode>(*code);
}

PackErrorCode Tol(double* r, double*, double tol) { *r = tol; return 0; }
PackErrorCode Org(double* r, double*, int32_t origin) { *r = origin; return 0; }
// The tolerance comes before the origin when both are passed. A tolerance of 0.5 with origin 1
// gives 501.
PackErrorCode TolOrg(double* r, double*, double tol, int32_t origin) { *r = tol * 1000 + origin; return 0; }

PackErrorCode InFile(double* r, char* name) { *r = static_cast<double>(std::strlen(name)); return 0; }
// A name of 8 characters with x = 1 and y = 2 gives 8003, so one number shows all three arguments.
PackErrorCode OutFile(double* r, char* name, double* x, double* y) {
  *r = std::strlen(name) * 1000.0 + *x + *y;
  return 0;
}

// The variadic signature lets one body be registered under different argument lists; a result of
// 99 would show that it had run.
PackErrorCode NotCalled(double* r, ...) { *r = 99; return 0; }

PackErrorCode ImagOnly(PackArray* r, double* x) {
  // Only the imaginary part is requested, so r->real stays null.
  AllocArray(r, 1, 1, false, true);
  r->imag[0][0] = *x;
  return 0;
}

// Leaves three blocks of its own behind.
PackErrorCode Leak(double* r, double* x) {
  // The returned pointers are dropped, so this function cannot free the blocks itself.
  for (int k = 0; k < 3; ++k) g_table->TabulonAllocate(64);
  *r = *x;
  return 0;
}
PackErrorCode LeakThenFail(double* r, double* x) {
  g_table->TabulonAllocate(64);
  *r = *x;
  // The error is returned after the result has been written and while the block is still held.
  return PackError(0, 3);
}

// Services.
PackErrorCode ShapePlus(PackArray* r, PackArray* a) {
  // The service takes the source first and the result second, the reverse of the pack functions'
  // own order; a zero answer becomes an error.
  return g_table->ShapeServicePlus(a, r, PackRealMatrix) ? 0 : PackError(1, 4);
}
PackErrorCode ShapeMinusV(PackVector* r, PackVector* a) {
  return g_table->ShapeServiceMinus(a, r, PackRealVector) ? 0 : PackError(1, 4);
}
PackErrorCode ShapeBadCode(double* r, double* x) {
  PackArray out{};
  *r = g_table->ShapeServicePlus(x, &out, PackRealScalar);
  // The service's answer is itself the result, so a refusal shows as 0 and not as an error.
  return 0;
}
PackErrorCode MatToScalar(double* r, PackArray* a) {
  return g_table->ComplexMatrixToScalarService(a, r) ? 0 : PackError(1, 4);
}
PackErrorCode ScalarToMat(PackArray* r, double* x) {
  return g_table->ScalarToComplexMatrixService(x, r) ? 0 : PackError(1, 4);
}
PackErrorCode Uniform(double* r, double*) { *r = static_cast<double>(g_table->EngineUniformRandom()); return 0; }
PackErrorCode Forward(double* r, double* a, double* b) {
  *r = static_cast<double>(g_table->EngineSlot46Service(static_cast<intptr_t>(*a), static_cast<intptr_t>(*b)));
  return 0;
}
// Polls until interrupted, at most x times; the number of polls.
PackErrorCode Poll(double* r, double* x) {
  int n = 0;
  // The limit is a double: 2.5 allows three polls, while 0, a negative number or NaN allows none.
  while (n < *x) {
    // Counted before asking, so the poll that reports the interrupt is included; an interrupt seen
    // at once gives 1.
    ++n;
    if (g_table->IsUserInterrupted()) break;
  }
  *r = n;
  return 0;
}

}  // namespace

PACK_EXPORT int32_t LoadDLL(HMODULE m, const BridgeTable* t) {
  // Has to come first, because Register and the function bodies go through g_table.
  g_table = t;
  if (!t->CreateVORNFunctionPack(m, -7.0f)) return 0;
  for (int k = 0; k < kMessages; ++k) {
    g_text[k] = "main message " + std::to_string(k + 1);
    g_messages[k] = g_text[k].c_str();
  }
  t->CreateVORNErrorMessageTable(m, kMessages, g_messages);

  // Static, so the type lists remain valid after LoadDLL returns.
  static const int32_t cs[] = {1}, cm[] = {2}, cv[] = {3}, rs[] = {4}, rm[] = {5}, rv[] = {6}, in[] = {7};
  static const int32_t any[] = {0}, two[] = {4, 4}, infile[] = {13}, outfile[] = {14, 4, 4};
  static const int32_t twelve[] = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, bad[] = {9};
  Register(m, "id_cs", PackEntry(IdCS), 1, 1, cs);
  Register(m, "id_cm", PackEntry(IdCM), 2, 1, cm);
  Register(m, "id_cv", PackEntry(IdCV), 3, 1, cv);
  Register(m, "id_rs", PackEntry(IdRS), 4, 1, rs);
  Register(m, "id_rm", PackEntry(IdRM), 5, 1, rm);
  Register(m, "id_rv", PackEntry(IdRV), 6, 1, rv);
  Register(m, "id_int", PackEntry(IdInt), 7, 1, in);
  Register(m, "pass_rm", PackEntry(PassRM), 5, 1, rm);
  Register(m, "scattered", PackEntry(Scattered), 5, 1, rs);
  Register(m, "stride", PackEntry(Stride), 4, 1, rm);
  Register(m, "has_imag", PackEntry(HasImag), 4, 1, cm);
  Register(m, "any", PackEntry(Any), 4, 1, any);
  Register(m, "err", PackEntry(Err), 4, 2, two);
  Register(m, "tol", PackEntry(Tol), 4, 1, rs, 1, 0);
  Register(m, "org", PackEntry(Org), 4, 1, rs, 0, 1);
  // The last two values are the tolerance and origin flags. The count stays 1 although TolOrg
  // takes two more parameters, as it covers only the declared arguments.
  Register(m, "tolorg", PackEntry(TolOrg), 4, 1, rs, 1, 1);
  Register(m, "infile", PackEntry(InFile), 4, 1, infile);
  // Registered directly because Register has no parameter for the ".dat" extension.
  t->CreateVORNFunctionWithForeignNameEx(m, "infile_ext", "INFILE_EXT", 13, 0, "f", "d", PackEntry(InFile), 4, 1,
                                         infile, 0, 0, ".dat", 0, reinterpret_cast<intptr_t>("R := A0"));
  Register(m, "outfile", PackEntry(OutFile), 4, 3, outfile);
  Register(m, "twelve", PackEntry(NotCalled), 4, 12, twelve);
  // Shares the twelve-entry list, with a count that covers only its first eleven.
  Register(m, "eleven", PackEntry(NotCalled), 4, 11, twelve);
  Register(m, "bad_arg", PackEntry(NotCalled), 4, 1, bad);
  Register(m, "bad_result", PackEntry(NotCalled), 8, 1, rs);
  Register(m, "no_result", PackEntry(NotCalled), 0, 1, rs);
  Register(m, "no_entry", nullptr, 4, 1, rs);
  Register(m, "imag_only", PackEntry(ImagOnly), 2, 1, rs);
  Register(m, "leak", PackEntry(Leak), 4, 1, rs);
  Register(m, "leak_fail", PackEntry(LeakThenFail), 4, 1, rs);
  // The argument is a real matrix (5) but the result is declared as a complex one (2).
  Register(m, "shape_plus", PackEntry(ShapePlus), 2, 1, rm);
  Register(m, "shape_minus_v", PackEntry(ShapeMinusV), 3, 1, rv);
  Register(m, "shape_bad_code", PackEntry(ShapeBadCode), 4, 1, rs);
  Register(m, "mat_to_scalar", PackEntry(MatToScalar), 4, 1, cm);
  Register(m, "scalar_to_mat", PackEntry(ScalarToMat), 2, 1, rs);
  Register(m, "uniform", PackEntry(Uniform), 4, 1, rs);
  Register(m, "forward", PackEntry(Forward), 4, 2, two);
  Register(m, "poll", PackEntry(Poll), 4, 1, rs);
  return 1;
}
