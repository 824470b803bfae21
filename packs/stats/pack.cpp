// The pack object of vornp1 and its entry LoadDLL. Every worksheet function
// has its own class; functions whose computation is not part of this build
// yet are declared with their texts, types and messages (so that message
// numbers stay fixed) but have no callback and are not registered.
#include <new>

#include "packs/image/functions.h"
#include "packs/stats/descriptive/descriptive.h"
#include "packs/stats/distributions/distributions.h"
#include "packs/stats/distributions/worksheet.h"
#include "packs/stats/fitting/genfit.h"
#include "packs/stats/framework/function.h"
#include "packs/stats/loess/loess.h"
#include "packs/stats/pack.h"
#include "packs/stats/regression/regression.h"
#include "packs/stats/splines/interp.h"
#include "packs/stats/splines/splines.h"
#include "packs/stats/stacking/stacking.h"
#include "packs/stats/prediction/predict.h"
#include "packs/stats/smoothing/smoothing.h"
#include "packs/stats/wavelets/wavelets.h"

namespace vornp1 {

namespace {

template <typename F>
PackEntryPoint Entry(F* f) {
  return PackEntry(f);
}

// Short forms for the type lists below, where the order of the entries is the order of the
// worksheet arguments and the value after the list is the result type. They sit in an unnamed
// namespace so that names this short stay inside this translation unit.
constexpr int32_t A = PackAny, CS = PackComplexScalar, CM = PackComplexMatrix, CV = PackComplexVector,
                  RS = PackRealScalar, RM = PackRealMatrix, RV = PackRealVector, I = PackInteger,
                  IF = PackInFile, OF = PackOutFile, FN = PackFunction;

}  // namespace

// A function class: constructor without arguments, SetMessageBase into its
// class-wide variable.
#define VORN_FUNCTION(cls, base, fname, messages, resource, ...)                 \
  class cls final : public base {                                               \
   public:                                                                      \
    static int32_t message_base;                                                \
    cls() : base(fname, messages, resource) { __VA_ARGS__; }                    \
    void SetMessageBase(int32_t first) override { message_base = first; }       \
  };                                                                            \
  int32_t cls::message_base = 1;

// Intermediate classes of the spline and wavelet functions.
class cVORN_spline_fn : public cVORNDLLFunction {
 public:
  using cVORNDLLFunction::cVORNDLLFunction;
};
// Gives the functions derived from it one shared signature, a real vector in and a real vector
// out. It does not override SetMessageBase and so stays abstract; the final classes made by
// VORN_FUNCTION add that together with their own message_base.
class cVORN_wt1_fn : public cVORNDLLFunction {
 public:
  cVORN_wt1_fn(const char* fname, int32_t messages, uint32_t resource) : cVORNDLLFunction(fname, messages, resource) {
    // Since Define already runs here, the classes built on this one pass an empty last argument to
    // VORN_FUNCTION. They have no callback, so they count as not built and RegisterPack passes
    // over them.
    Define({RV}, RV, nullptr);
  }
};

VORN_FUNCTION(cVORN_stack_fn, cVORNDLLFunction, "stack", 1, 10,
              Define({CM, CM}, CM, Entry(+[](PackArray* r, const PackArray* a, const PackArray* b) {
                       return Stack(r, a, b, OwnMessages{message_base});
                     })))
VORN_FUNCTION(cVORN_submatrix_fn, cVORNDLLFunction, "submatrix", 1, 11,
              Define({CM, I, I, I, I}, CM,
                     Entry(+[](PackArray* r, const PackArray* m, const int32_t* nrl, const int32_t* nrh,
                               const int32_t* ncl, const int32_t* nch, int32_t origin) {
                       return Submatrix(r, m, nrl, nrh, ncl, nch, origin, OwnMessages{message_base});
                     }));
              uses_origin = 1)
VORN_FUNCTION(cVORN_proot_fn, cVORNDLLFunction, "polyroots", 2, 9,
              Define({CV}, CV, Entry(+[](PackVector* r, const PackVector* c) {
                       return PolynomialRoots(r, c, OwnMessages{message_base});
                     })))
VORN_FUNCTION(cVORN_covar_fn, cVORNDLLFunction, "cvar", 0, 4, Define({CM, CM}, CS, Entry(&Covariance));
              units = "R := A0 ; R += A1")
VORN_FUNCTION(cVORN_svdfit_fn, cVORNDLLFunction, "linfit", 3, 12,
              Define({RV, RV, FN}, RV, Entry(+[](RealVector* r, const RealVector* x, const RealVector* y, void* f) {
                       return LinearFit(r, x, y, f, OwnMessages{message_base});
                     }));
              DefinePrototype(2, {RS}, RV))
VORN_FUNCTION(cVORN_median_fn, cVORNDLLFunction, "median", 0, 6, Define({RM}, RS, Entry(&Median)); units = "R := A0")
VORN_FUNCTION(cVORN_mrqmin_fn, cVORNDLLFunction, "genfit", 4, 7,
              Define({RV, RV, RV, FN}, RV,
                     Entry(+[](RealVector* r, const RealVector* x, const RealVector* y, const RealVector* a0,
                               void* f, double tol) {
                       return GeneralFit(r, x, y, a0, f, tol, OwnMessages{message_base});
                     }));
              DefinePrototype(3, {RS, RV}, RV); uses_tolerance = 1)
VORN_FUNCTION(cVORN_predict_fn, cVORNDLLFunction, "predict", 3, 8,
              Define({RV, I, I}, RV, Entry(&PredictEntry<&cVORN_predict_fn::message_base>)))
VORN_FUNCTION(cVORN_wt1Daub4_fn, cVORN_wt1_fn, "wave", 1, 13,
              callback = Entry(&Daubechies4Transform<&cVORN_wt1Daub4_fn::message_base, +1>))
VORN_FUNCTION(cVORN_iwt1Daub4_fn, cVORN_wt1_fn, "iwave", 1, 14,
              callback = Entry(&Daubechies4Transform<&cVORN_iwt1Daub4_fn::message_base, -1>))
VORN_FUNCTION(cVORN_corr_fn, cVORNDLLFunction, "corr", 0, 15, Define({CM, CM}, CS, Entry(&Correlation)); units = "")
VORN_FUNCTION(cVORN_regress_fn, cVORNDLLFunction, "regress", 4, 16,
              Define({RM, RV, I}, RV,
                     Entry(+[](RealVector* r, const PackArray* mx, const RealVector* vy, const int32_t* n) {
                       return Regress(r, mx, vy, n, OwnMessages{message_base});
                     })))

// The distribution functions: r, p, q, d of each distribution.
#define VORN_DIST1(suffix, upper, code)                                                                   \
  VORN_FUNCTION(cVORN_r##suffix##_fn, cVORNDLLFunction, "r" #upper, 0, 0,                                \
                Define({I, RS}, RV, Entry(&RealRandom1<code>)))                                           \
  VORN_FUNCTION(cVORN_p##suffix##_fn, cVORNDLLFunction, "p" #upper, 0, 0,                                \
                Define({RS, RS}, RS, Entry(&Point1<kCdf, code>)))                                         \
  VORN_FUNCTION(cVORN_q##suffix##_fn, cVORNDLLFunction, "q" #upper, 0, 0,                                \
                Define({RS, RS}, RS, Entry(&Point1<kQuantile, code>)))                                    \
  VORN_FUNCTION(cVORN_d##suffix##_fn, cVORNDLLFunction, "d" #upper, 0, 0,                                \
                Define({RS, RS}, RS, Entry(&Point1<kDensity, code>)))
#define VORN_DIST2(suffix, upper, code)                                                                   \
  VORN_FUNCTION(cVORN_r##suffix##_fn, cVORNDLLFunction, "r" #upper, 0, 0,                                \
                Define({I, RS, RS}, RV, Entry(&RealRandom2<code>)))                                       \
  VORN_FUNCTION(cVORN_p##suffix##_fn, cVORNDLLFunction, "p" #upper, 0, 0,                                \
                Define({RS, RS, RS}, RS, Entry(&Point2<kCdf, code>)))                                     \
  VORN_FUNCTION(cVORN_q##suffix##_fn, cVORNDLLFunction, "q" #upper, 0, 0,                                \
                Define({RS, RS, RS}, RS, Entry(&Point2<kQuantile, code>)))                                \
  VORN_FUNCTION(cVORN_d##suffix##_fn, cVORNDLLFunction, "d" #upper, 0, 0,                                \
                Define({RS, RS, RS}, RS, Entry(&Point2<kDensity, code>)))
#define VORN_DIST_SIZE(suffix, upper, code)                                                               \
  VORN_FUNCTION(cVORN_r##suffix##_fn, cVORNDLLFunction, "r" #upper, 0, 0,                                \
                Define({I, I, RS}, RV, Entry(&SizeRandom<code>)))                                         \
  VORN_FUNCTION(cVORN_p##suffix##_fn, cVORNDLLFunction, "p" #upper, 0, 0,                                \
                Define({RS, I, RS}, RS, Entry(&SizePoint<kCdf, code>)))                                   \
  VORN_FUNCTION(cVORN_q##suffix##_fn, cVORNDLLFunction, "q" #upper, 0, 0,                                \
                Define({RS, I, RS}, RS, Entry(&SizePoint<kQuantile, code>)))                              \
  VORN_FUNCTION(cVORN_d##suffix##_fn, cVORNDLLFunction, "d" #upper, 0, 0,                                \
                Define({RS, I, RS}, RS, Entry(&SizePoint<kDensity, code>)))

VORN_DIST2(norm, norm, kNormal)
VORN_DIST2(beta, beta, kBeta)
VORN_DIST_SIZE(binom, binom, kBinomial)
VORN_DIST2(cauchy, cauchy, kCauchy)
VORN_DIST1(chisq, chisq, kChiSquared)
VORN_DIST1(exp, exp, kExponential)
VORN_DIST2(f, F, kF)
VORN_DIST1(gamma, gamma, kGamma)
VORN_DIST1(geom, geom, kGeometric)
VORN_DIST2(lnorm, lnorm, kLognormal)
VORN_DIST2(logis, logis, kLogistic)
VORN_DIST_SIZE(nbinom, nbinom, kNegativeBinomial)
VORN_DIST1(pois, pois, kPoisson)
VORN_DIST1(t, t, kStudentT)
VORN_DIST2(unif, unif, kUniform)
VORN_DIST1(weibull, weibull, kWeibull)

VORN_FUNCTION(cVORN_loess_fn, cVORNDLLFunction, "loess", 0, 0, Define({RM, RV, RS}, RV, Entry(&LoessCallback)))
VORN_FUNCTION(cVORN_supsmu_fn, cVORNDLLFunction, "supsmooth", 0, 0, Define({RV, RV}, RV, Entry(&SupSmoothEntry)))
VORN_FUNCTION(cVORN_lspline_fn, cVORN_spline_fn, "lspline", 0, 0,
              Define({RM, RM}, RV, Entry(&SplineEntry<kLinearEnds>)))
VORN_FUNCTION(cVORN_pspline_fn, cVORN_spline_fn, "pspline", 0, 0,
              Define({RM, RM}, RV, Entry(&SplineEntry<kParabolicEnds>)))
VORN_FUNCTION(cVORN_cspline_fn, cVORN_spline_fn, "cspline", 0, 0,
              Define({RM, RM}, RV, Entry(&SplineEntry<kCubicEnds>)))
VORN_FUNCTION(cVORN_interp_fn, cVORNDLLFunction, "interp", 0, 0,
              Define({RV, RM, RM, A}, RS,
                     Entry(+[](double* r, const RealVector* v, const PackArray* mx, const PackArray* my,
                               const PackAnyValue* x) {
                       return Interpolate({r, v, mx, my, x, OwnMessages{cVORN_regress_fn::message_base}});
                     })))
VORN_FUNCTION(cVORN_ksmooth_fn, cVORNDLLFunction, "ksmooth", 0, 0,
              Define({RV, RV, RS}, RV, Entry(&KernelSmoothEntry)))
VORN_FUNCTION(cVORN_read_bmp_fn, cVORNDLLFunction, "READBMP", 0, 38, Define({IF}, RM, Entry(&vornimage::ReadBmp)))
VORN_FUNCTION(cVORN_write_bmp_fn, cVORNDLLFunction, "WRITEBMP", 0, 18, Define({OF, RM}, CS, Entry(&vornimage::WriteBmp));
              default_extension = ".bmp"; output_value_type = RM)
VORN_FUNCTION(cVORN_read_rgb_bmp_fn, cVORNDLLFunction, "READRGB", 0, 19, Define({IF}, RM, Entry(&vornimage::ReadRgbImage));
              default_extension = ".bmp")
VORN_FUNCTION(cVORN_read_red_bmp_fn, cVORNDLLFunction, "READ_RED", 0, 21, Define({IF}, RM, Entry(&vornimage::ReadRed)))
VORN_FUNCTION(cVORN_read_green_bmp_fn, cVORNDLLFunction, "READ_GREEN", 0, 23, Define({IF}, RM, Entry(&vornimage::ReadGreen)))
VORN_FUNCTION(cVORN_read_blue_bmp_fn, cVORNDLLFunction, "READ_BLUE", 0, 22, Define({IF}, RM, Entry(&vornimage::ReadBlue)))
VORN_FUNCTION(cVORN_write_rgb_bmp_fn, cVORNDLLFunction, "WRITERGB", 0, 20, Define({OF, RM}, CS, Entry(&vornimage::WriteRgb));
              default_extension = ".bmp"; output_value_type = RM)
VORN_FUNCTION(cVORN_var_fn, cVORNDLLFunction, "var", 0, 0, Define({CM}, RS, Entry(&Variance));
              units = "R := A0 ; R += A0")
VORN_FUNCTION(cVORN_stdev_fn, cVORNDLLFunction, "stdev", 0, 0, Define({CM}, RS, Entry(&StandardDeviation));
              units = "R := A0")
VORN_FUNCTION(cVORN_medsmooth_fn, cVORNDLLFunction, "medsmooth", 1, 0,
              Define({RV, I}, RV, Entry(&MedianSmoothEntry<&cVORN_medsmooth_fn::message_base>)))
VORN_FUNCTION(cVORN_read_hls_bmp_fn, cVORNDLLFunction, "READ_HLS", 0, 24, Define({IF}, RM, Entry(&vornimage::ReadHlsImage)))
VORN_FUNCTION(cVORN_read_hue_bmp_fn, cVORNDLLFunction, "READ_HLS_HUE", 0, 25, Define({IF}, RM, Entry(&vornimage::ReadHlsHue)))
VORN_FUNCTION(cVORN_read_light_bmp_fn, cVORNDLLFunction, "READ_HLS_LIGHT", 0, 26, Define({IF}, RM, Entry(&vornimage::ReadHlsLight)))
VORN_FUNCTION(cVORN_read_sat_bmp_fn, cVORNDLLFunction, "READ_HLS_SAT", 0, 27, Define({IF}, RM, Entry(&vornimage::ReadHlsSat)))
VORN_FUNCTION(cVORN_read_hsv_bmp_fn, cVORNDLLFunction, "READ_HSV", 0, 28, Define({IF}, RM, Entry(&vornimage::ReadHsvImage)))
VORN_FUNCTION(cVORN_read_hue2_bmp_fn, cVORNDLLFunction, "READ_HSV_HUE", 0, 29, Define({IF}, RM, Entry(&vornimage::ReadHsvHue)))
VORN_FUNCTION(cVORN_read_value_bmp_fn, cVORNDLLFunction, "READ_HSV_VALUE", 0, 30, Define({IF}, RM, Entry(&vornimage::ReadHsvValue)))
VORN_FUNCTION(cVORN_read_sat2_bmp_fn, cVORNDLLFunction, "READ_HSV_SAT", 0, 31, Define({IF}, RM, Entry(&vornimage::ReadHsvSat)))
VORN_FUNCTION(cVORN_write_hls_bmp_fn, cVORNDLLFunction, "WRITE_HLS", 0, 32, Define({OF, RM}, CS, Entry(&vornimage::WriteHls));
              default_extension = ".bmp"; output_value_type = RM)
VORN_FUNCTION(cVORN_write_hsv_bmp_fn, cVORNDLLFunction, "WRITE_HSV", 0, 33, Define({OF, RM}, CS, Entry(&vornimage::WriteHsv));
              default_extension = ".bmp"; output_value_type = RM)
VORN_FUNCTION(cVORN_Var_fn, cVORNDLLFunction, "Var", 1, 37,
              Define({CV}, RS, Entry(+[](double* r, const PackVector* v) {
                       return SampleVariance(r, v, OwnMessages{message_base});
                     })))
VORN_FUNCTION(cVORN_Stdev_fn, cVORNDLLFunction, "Stdev", 1, 36,
              Define({CV}, RS, Entry(+[](double* r, const PackVector* v) {
                       return SampleStandardDeviation(r, v, OwnMessages{message_base});
                     })))
VORN_FUNCTION(cVORN_read_image_fn, cVORNDLLFunction, "READ_IMAGE", 0, 17, Define({IF}, RM, Entry(&vornimage::ReadImage)))

namespace {

using Factory = cVORNDLLFunction* (*)();
// One instance per function class, all with the same signature, which is what allows classes
// without a common constructor call to stand in a single table of factories.
template <typename T>
cVORNDLLFunction* Make() {
  // Because that operator new is noexcept, a refused request skips the constructor and yields
  // null. A request that fails inside the constructor still yields an object, and only its
  // Complete tells.
  return new T();  // the framework's operator new: null when refused
}

// Expands to four neighbouring slots in the order r, p, q, d, so the 16 uses in the table fill 64
// slots. The classes named here come from VORN_DIST1, VORN_DIST2 or VORN_DIST_SIZE and must be
// declared above with the same suffix.
#define VORN_DIST_SLOTS(s) &Make<cVORN_r##s##_fn>, &Make<cVORN_p##s##_fn>, &Make<cVORN_q##s##_fn>, &Make<cVORN_d##s##_fn>

// The order here fixes the message numbers, since the merge walks the slots from first to last.
// With all texts loaded, stack has number 55, submatrix 56, polyroots 57 and 58, and linfit starts
// at 59; inserting a function with messages ahead of these would move them. The entries add up as
// 12 + 64 + 30 = 106. kPackSlotCount must change along with the list: too many entries do not
// compile, but too few do, and the remainder would be null pointers that CreateFunctions calls.
const Factory kSlots[kPackSlotCount] = {
    &Make<cVORN_stack_fn>, &Make<cVORN_submatrix_fn>, &Make<cVORN_proot_fn>, &Make<cVORN_covar_fn>,
    &Make<cVORN_svdfit_fn>, &Make<cVORN_median_fn>, &Make<cVORN_mrqmin_fn>, &Make<cVORN_predict_fn>,
    &Make<cVORN_wt1Daub4_fn>, &Make<cVORN_iwt1Daub4_fn>, &Make<cVORN_corr_fn>, &Make<cVORN_regress_fn>,
    VORN_DIST_SLOTS(norm), VORN_DIST_SLOTS(beta), VORN_DIST_SLOTS(binom), VORN_DIST_SLOTS(cauchy),
    VORN_DIST_SLOTS(chisq), VORN_DIST_SLOTS(exp), VORN_DIST_SLOTS(f), VORN_DIST_SLOTS(gamma),
    VORN_DIST_SLOTS(geom), VORN_DIST_SLOTS(lnorm), VORN_DIST_SLOTS(logis), VORN_DIST_SLOTS(nbinom),
    VORN_DIST_SLOTS(pois), VORN_DIST_SLOTS(t), VORN_DIST_SLOTS(unif), VORN_DIST_SLOTS(weibull),
    &Make<cVORN_loess_fn>, &Make<cVORN_supsmu_fn>, &Make<cVORN_lspline_fn>, &Make<cVORN_pspline_fn>,
    &Make<cVORN_cspline_fn>, &Make<cVORN_interp_fn>, &Make<cVORN_ksmooth_fn>, &Make<cVORN_read_bmp_fn>,
    &Make<cVORN_write_bmp_fn>, &Make<cVORN_read_rgb_bmp_fn>, &Make<cVORN_read_red_bmp_fn>,
    &Make<cVORN_read_green_bmp_fn>, &Make<cVORN_read_blue_bmp_fn>, &Make<cVORN_write_rgb_bmp_fn>,
    &Make<cVORN_var_fn>, &Make<cVORN_stdev_fn>, &Make<cVORN_medsmooth_fn>, &Make<cVORN_read_hls_bmp_fn>,
    &Make<cVORN_read_hue_bmp_fn>, &Make<cVORN_read_light_bmp_fn>, &Make<cVORN_read_sat_bmp_fn>,
    &Make<cVORN_read_hsv_bmp_fn>, &Make<cVORN_read_hue2_bmp_fn>, &Make<cVORN_read_value_bmp_fn>,
    &Make<cVORN_read_sat2_bmp_fn>, &Make<cVORN_write_hls_bmp_fn>, &Make<cVORN_write_hsv_bmp_fn>,
    &Make<cVORN_Var_fn>, &Make<cVORN_Stdev_fn>, &Make<cVORN_read_image_fn>,
};

}  // namespace

// PopulatePack is called here and not in the base constructor because it calls the virtual
// CreateFunctions: while the base is under construction, the override below is not yet in effect
// and the call would meet a pure virtual function.
cVORN_KESTO_fp::cVORN_KESTO_fp() : cVORNFunctionPack(kPackVersion, kPackSlotCount) { PopulatePack(); }

void cVORN_KESTO_fp::CreateFunctions() {
  // Relies on slot_count being kPackSlotCount, the length of kSlots, and on slots being allocated,
  // which PopulatePack checks before it calls. A null from a factory is stored as it is; the merge
  // skips that slot and RegisterPack later refuses the pack.
  for (int32_t i = 0; i < slot_count; ++i) slots[i] = kSlots[i]();
}

// The one pack object of the library, owned by LoadPack and UnloadPack; null before the first
// load, after a failed one and after unloading.
cVORN_KESTO_fp* g_pack = nullptr;

OwnMessages RegressMessages() { return OwnMessages{cVORN_regress_fn::message_base}; }

int32_t LoadPack(HMODULE module, const BridgeTable* table) {
  // Returns before anything is touched, so a call without a table leaves an earlier pack and the
  // earlier bridge in place.
  if (!table) return 0;
  g_bridge = table;
  delete g_pack;  // a second load starts afresh
  // Cleared at once, so the pointer does not refer to the deleted pack while its successor is
  // being constructed.
  g_pack = nullptr;
  // Has to precede the construction below: the constructors of the pack and of its functions look
  // up their resources in g_module, and with the old handle they would read the texts of the wrong
  // module.
  g_module = module;
  // Construction creates the functions and merges the messages but registers nothing. Memory
  // failures inside it do not show in the pointer, only in the result of RegisterPack.
  g_pack = new cVORN_KESTO_fp();
  if (!g_pack) return 0;
  if (g_pack->RegisterPack()) return 1;
  // Deleting the pack also deletes its functions and message tables. g_bridge and g_module keep
  // the new values, and a later LoadPack can start again from here.
  delete g_pack;
  g_pack = nullptr;
  return 0;
}

// May be called repeatedly or without a loaded pack, as deleting null does nothing. It leaves
// g_bridge, g_module and the message_base variables of the function classes at their last values;
// the next LoadPack sets the first two again, and its merge renews the bases of functions that
// have messages.
void UnloadPack() {
  delete g_pack;
  g_pack = nullptr;
}

int32_t DllEntry(HMODULE, DWORD reason, void*) {
  if (reason == DLL_PROCESS_DETACH) UnloadPack();
  return 1;
}

}  // namespace vornp1
