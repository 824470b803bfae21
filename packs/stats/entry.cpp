// Exports of vornp1.
#include "packs/stats/loess/loess.h"
#include "packs/stats/pack.h"
#include "packs/stats/regression/regression.h"
#include "packs/stats/splines/splines.h"

PARVANE_EXPORT int32_t LoadDLL(HMODULE module, const BridgeTable* table) {
  return vornp1::LoadPack(module, table);
}

// A one-factor polynomial fit and a natural spline, each evaluated on an
// even grid into a block from the caller's allocator. Their working memory
// comes through the BridgeTable, so both answer 7 before LoadDLL.
PARVANE_EXPORT int32_t PolynomialRegression(const double* x, const double* y, int32_t n, double** out, int32_t g,
                                            int32_t degree, void* (*allocate)(size_t),
                                            void (*free)(void*, size_t)) {
  return vornp1::PolynomialRegressionOnGrid(x, y, n, out, g, degree, allocate, free, vornp1::RegressMessages());
}

PARVANE_EXPORT int32_t SplineInterpolation(const double* x, const double* y, int32_t n, double** out, int32_t g,
                                           void* (*allocate)(size_t), void (*free)(void*, size_t)) {
  return vornp1::SplineInterpolationOnGrid(x, y, n, out, g, allocate, free);
}

// Local regression of y on x (span 0.75) on an even grid, the same contract.
PARVANE_EXPORT uint32_t LocalRegression(const double* x, const double* y, uint32_t n, double** out, uint32_t g,
                                        void* (*allocate)(size_t), void (*free)(void*, size_t)) {
  return vornp1::LocalRegressionGrid(x, y, n, out, g, allocate, free);
}

// The loader's unload of the library is its process detach.
__attribute__((destructor)) static void ProcessDetach() { vornp1::DllEntry(ThisModule(), DLL_PROCESS_DETACH, nullptr); }
