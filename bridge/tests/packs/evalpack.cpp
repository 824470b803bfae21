// A pack whose functions evaluate their function-valued arguments.
#include "packs/pack_common.h"

namespace {

const char* g_messages[3] = {"evaluation failed", "evaluation into storage failed", "outer block lost"};

// F(x) + 1.
PackErrorCode EvalF(double* r, void* f, double* x) {
  auto* y = static_cast<double*>(g_table->TabulonEvaluate(f, x));
  if (!y) return PackError(1, 1);
  *r = *y + 1;
  return 0;
}

// F(x) + G(x): two prototypes.
PackErrorCode Eval2(double* r, void* f, void* g, double* x) {
  auto* a = static_cast<double*>(g_table->TabulonEvaluate(f, x));
  if (!a) return PackError(1, 1);
  double fa = *a;
  auto* b = static_cast<double*>(g_table->TabulonEvaluate(g, x));
  if (!b) return PackError(2, 1);
  *r = fa + *b;
  return 0;
}

// F(x) as a vector; the result is the evaluation's own data.
PackErrorCode EvalVector(PackVector* r, void* f, double* x) {
  auto* v = static_cast<PackVector*>(g_table->TabulonEvaluate(f, x));
  if (!v) return PackError(1, 1);
  std::memcpy(r, v, kPackRealVectorBytes);
  return 0;
}

// Sum of F(x) and F(x + 1), both vectors; the first result's data must
// survive the second evaluation.
PackErrorCode EvalTwice(double* r, void* f, double* x) {
  auto* v = static_cast<PackVector*>(g_table->TabulonEvaluate(f, x));
  if (!v) return PackError(1, 1);
  PackVector first = *v;
  double x1 = *x + 1;
  auto* w = static_cast<PackVector*>(g_table->TabulonEvaluate(f, &x1));
  if (!w) return PackError(1, 1);
  double s = 0;
  for (uint32_t k = 0; k < first.length; ++k) s += first.real[k];
  for (uint32_t k = 0; k < w->length; ++k) s += w->real[k];
  *r = s;
  return 0;
}

// F(x) into a vector of n elements of its own.
PackErrorCode EvalInto(PackVector* r, void* f, int32_t* n, double* x) {
  r->length = static_cast<uint32_t>(*n);
  r->real = static_cast<double*>(g_table->TabulonAllocate(sizeof(double) * *n));
  if (!g_table->TabulonEvaluatePrealloc(f, r, x)) return PackError(1, 2);
  return 0;
}

// F(x) into a matrix of n x 2 with both parts.
PackErrorCode EvalIntoComplex(PackArray* r, void* f, int32_t* n, double* x) {
  AllocArray(r, static_cast<uint32_t>(*n), 2, true, true);
  if (!g_table->TabulonEvaluatePrealloc(f, r, x)) return PackError(1, 2);
  return 0;
}

// Evaluation into storage with a scalar result: refused.
PackErrorCode EvalIntoScalar(double* r, void* f, double* x) {
  double out = 0;
  if (!g_table->TabulonEvaluatePrealloc(f, &out, x)) return PackError(1, 2);
  *r = out;
  return 0;
}

// F with an any-value parameter, given a real scalar and then a vector.
PackErrorCode EvalAny(double* r, void* f, double* x) {
  PackAnyValue in{};
  in.type = PackRealScalar;
  in.value.real = *x;
  auto* a = static_cast<double*>(g_table->TabulonEvaluate(f, &in));
  if (!a) return PackError(1, 1);
  double first = *a;
  double data[2] = {*x, *x};
  in = PackAnyValue{};
  in.type = PackRealVector;
  in.value.vector.length = 2;
  in.value.vector.real = data;
  auto* b = static_cast<double*>(g_table->TabulonEvaluate(f, &in));
  if (!b) return PackError(1, 1);
  *r = first * 1000 + *b;
  return 0;
}

// F given a real matrix parameter: its sum of elements as F sees it.
PackErrorCode EvalMatrixParam(double* r, void* f, PackArray* m) {
  auto* y = static_cast<double*>(g_table->TabulonEvaluate(f, m));
  if (!y) return PackError(1, 1);
  *r = *y;
  return 0;
}

// Takes a block, evaluates F (which may call the bridge again) and checks
// that the block survived the nested call.
PackErrorCode EvalNested(double* r, void* f, double* x) {
  auto* block = static_cast<double*>(g_table->TabulonAllocate(sizeof(double) * 16));
  for (int k = 0; k < 16; ++k) block[k] = k + 0.25;
  auto* y = static_cast<double*>(g_table->TabulonEvaluate(f, x));
  if (!y) return PackError(1, 1);
  for (int k = 0; k < 16; ++k)
    if (block[k] != k + 0.25) return PackError(0, 3);
  g_table->TabulonFree(block);
  *r = *y;
  return 0;
}

// F(x) as an integer result, fetched inside the call's guard.
PackErrorCode EvalInt(double* r, void* f, double* x) {
  auto* v = static_cast<int32_t*>(g_table->TabulonEvaluate(f, x));
  if (!v) return PackError(1, 1);
  *r = *v;
  return 0;
}

// A handle that is no function argument.
PackErrorCode EvalBogus(double* r, double* x) {
  *r = g_table->TabulonEvaluate(x, x) == nullptr ? 1 : 0;
  return 0;
}

}  // namespace

PACK_EXPORT int32_t LoadDLL(HMODULE m, const BridgeTable* t) {
  g_table = t;
  if (!t->CreateVORNFunctionPack(m, -7.0f)) return 0;
  t->CreateVORNErrorMessageTable(m, 3, g_messages);
  static const int32_t fx[] = {15, 4}, fgx[] = {15, 15, 4}, fnx[] = {15, 7, 4}, fm[] = {15, 5}, rs[] = {4};
  static const int32_t p_rs[] = {4}, p_any[] = {0}, p_rm[] = {5};
  PackFunctionRecord* r;
  r = Register(m, "evalf", PackEntry(EvalF), 4, 2, fx);
  t->CreateVORNArgumentFunctionEx(m, r, 0, 4, 1, p_rs);
  r = Register(m, "eval2", PackEntry(Eval2), 4, 3, fgx);
  t->CreateVORNArgumentFunctionEx(m, r, 0, 4, 1, p_rs);
  t->CreateVORNArgumentFunctionEx(m, r, 1, 4, 1, p_rs);
  r = Register(m, "evalv", PackEntry(EvalVector), 6, 2, fx);
  t->CreateVORNArgumentFunctionEx(m, r, 0, 6, 1, p_rs);
  r = Register(m, "eval_twice", PackEntry(EvalTwice), 4, 2, fx);
  t->CreateVORNArgumentFunctionEx(m, r, 0, 6, 1, p_rs);
  r = Register(m, "eval_into", PackEntry(EvalInto), 6, 3, fnx);
  t->CreateVORNArgumentFunctionEx(m, r, 0, 6, 1, p_rs);
  r = Register(m, "eval_into_cm", PackEntry(EvalIntoComplex), 2, 3, fnx);
  t->CreateVORNArgumentFunctionEx(m, r, 0, 2, 1, p_rs);
  r = Register(m, "eval_into_scalar", PackEntry(EvalIntoScalar), 4, 2, fx);
  t->CreateVORNArgumentFunctionEx(m, r, 0, 4, 1, p_rs);
  r = Register(m, "eval_any", PackEntry(EvalAny), 4, 2, fx);
  t->CreateVORNArgumentFunctionEx(m, r, 0, 4, 1, p_any);
  r = Register(m, "eval_mparam", PackEntry(EvalMatrixParam), 4, 2, fm);
  t->CreateVORNArgumentFunctionEx(m, r, 0, 4, 1, p_rm);
  r = Register(m, "eval_nested", PackEntry(EvalNested), 4, 2, fx);
  t->CreateVORNArgumentFunctionEx(m, r, 0, 4, 1, p_rs);
  r = Register(m, "eval_int", PackEntry(EvalInt), 4, 2, fx);
  t->CreateVORNArgumentFunctionEx(m, r, 0, 7, 1, p_rs);
  // No prototype: its calls are refused.
  Register(m, "eval_noproto", PackEntry(EvalF), 4, 2, fx);
  Register(m, "eval_bogus", PackEntry(EvalBogus), 4, 1, rs);
  return 1;
}
