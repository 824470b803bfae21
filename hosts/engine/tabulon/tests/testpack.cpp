// A small external-function library for tabulon's tests. It speaks the
// engine's protocol the way the packs do: arguments read by stack depth,
// released after a successful call, the result pushed on top, errors
// reported with the blamed argument's handle.
#include <cstring>
#include <string>

#include "efi/efi.h"
#include "platform/base/types.h"

namespace {

// Set by InitDLL and used for every engine call below, so InitDLL must run before ExecuteEFI.
const EfiCallbackTable* g_cb = nullptr;
void* g_module = nullptr;

// A message is reported by its position here, and the numbers are written out at the Report calls.
// Reordering the texts means changing those calls too.
const char* const kMessages[] = {
    "value rejected",       // 0
    "callback failed",      // 1
    "must be file name",    // 2
    "whole call rejected",  // 3
    "must be scalar",       // 4
    "must be array",        // 5
};

struct Entry {
  EfiFunctionInfo info;
  const char* params;
  const char* description;
};

// The list of types must fit into arg_types; slots it does not fill stay zero from the
// value-initialization. count is stored as given and may differ from the list's length, as in
// tp_save, which has two types and a count of 1.
EfiFunctionInfo Info(const char* name, uint8_t count, std::initializer_list<uint8_t> types, uint8_t tol = 0,
                     uint8_t origin = 0) {
  EfiFunctionInfo f{};
  f.name = name;
  f.kind = 13;
  f.uses_tolerance = tol;
  f.uses_origin = origin;
  f.arg_count = count;
  size_t k = 0;
  for (uint8_t t : types) f.arg_types[k++] = t;
  return f;
}

// A row's position is the function index the engine passes back to GetParameters, GetDescription
// and ExecuteEFI. ExecuteEFI picks its branch by the name, so a new row also needs a branch with
// exactly that name; without one the call would push no result and report no error.
Entry g_entries[] = {
    {Info("tp_add", 2, {EfiArgRealScalar, EfiArgRealScalar}), "a,b", "The sum a+b."},
    {Info("tp_sum", 1, {EfiArgMatrix}), "M", "The sum of the real parts of M's elements."},
    {Info("tp_apply", 2, {EfiArgFunction, EfiArgRealScalar}), "f,x", "f(x), evaluated by the engine."},
    {Info("tp_fail", 1, {EfiArgRealScalar}), "x", "Rejects x."},
    {Info("tp_origin", 0, {}, 0, 1), "", "The array origin."},
    {Info("tp_tol", 0, {}, 1, 0), "", "The worksheet tolerance."},
    // A leading output file is not counted in the argument count.
    {Info("tp_save", 1, {EfiArgOutFile, EfiArgRealScalar}), "file,x", "Twice x, after checking the file name."},
    {Info("tp_grid", 2, {EfiArgInteger, EfiArgInteger}), "m,n", "An m x n matrix with element (r, c) = r + 10c.\r\nFrom 0."},
    {Info("tp_conj", 1, {EfiArgComplexScalar}), "z", "The conjugate of z."},
    {Info("tp_rand", 0, {}), "", "A uniform random number."},
    {Info("tp_cvec", 1, {EfiArgInteger}), "n", "The complex vector k - ki, k = 1..n."},
    {Info("tp_whole", 0, {}), "", "Always fails, blaming the whole call."},
    // Like tp_apply, but a failed evaluation is reported with its own message.
    {Info("tp_try", 2, {EfiArgFunction, EfiArgRealScalar}), "f,x", "f(x), or -1 when its evaluation fails."},
    {Info("tp_slip", 0, {}), "", "1, after popping values it does not own."},
    {Info("tp_ask", 2, {EfiArgFunction, EfiArgRealScalar}), "f,x", "f(x), or its own message."},
};
constexpr int32_t kCount = sizeof g_entries / sizeof g_entries[0];
// The infos copied out of g_entries into one plain array, since the engine receives a pointer to
// consecutive EfiFunctionInfo records and the entries have text between them.
EfiFunctionInfo g_infos[kCount];

void Report(void* call, void* blamed, int32_t message) { g_cb->EfiReportError(call, blamed, message, g_module); }

// Drops the n arguments as the packs do after a successful call.
void Release(int32_t n) {
  // Works from the top of the stack down: each turn handles the top value and pops it, which
  // brings the next argument up. Everything needed from the arguments must have been read before
  // this runs.
  for (int32_t i = 0; i < n; ++i) {
    g_cb->EfiMakeArray(0x804, nullptr, nullptr, 0, 0, 0);
    g_cb->EfiPop(1);
  }
}

// Tests only for the absence of two flags, so a complex scalar counts as a number too; tp_conj
// relies on that.
bool IsNumber(int32_t depth) {
  uint32_t f = g_cb->EfiTypeFlagsAt(depth);
  return !(f & (EfiFlagArray | EfiFlagNotANumber));
}

// Pushes a placeholder scalar and then turns that stack slot into the array. The buffers come from
// EfiAllocate and are flagged freeable, so the caller must not use them afterwards. The byte size
// covers one part only: 3 x 2 gives 48, with or without an imaginary part. A null im makes a real
// matrix.
void PushMatrix(uint32_t rows, uint32_t cols, double* re, double* im) {
  g_cb->EfiPushReal(0.0);
  uint32_t flags = EfiFlagFreeable | EfiFlagArray | EfiFlagReal | (im ? uint32_t{EfiFlagImag} : 0u);
  g_cb->EfiMakeArray(flags, re, im, static_cast<size_t>(rows) * cols * sizeof(double), rows, cols);
}

}  // namespace

PARVANE_EXPORT void efi_version(float* out_version, float engine_version) {
  (void)engine_version;
  *out_version = -7.0f;
}

// Stores the callback table and fills g_infos before handing out pointers. Everything handed out
// is static storage of this library, so it stays valid after the return and is not the engine's to
// free.
PARVANE_EXPORT void InitDLL(EfiFunctionInfo** out_functions, int32_t* out_count, const EfiCallbackTable* callbacks,
                            EfiMessageTable* out_messages, int32_t* out_message_count, void* own_module) {
  g_cb = callbacks;
  g_module = own_module;
  for (int32_t i = 0; i < kCount; ++i) g_infos[i] = g_entries[i].info;
  *out_functions = g_infos;
  *out_count = kCount;
  *out_messages = kMessages;
  *out_message_count = static_cast<int32_t>(sizeof kMessages / sizeof kMessages[0]);
}

PARVANE_EXPORT void GetParameters(int32_t index, const char** out_text) {
  *out_text = index >= 0 && index < kCount ? g_entries[index].params : nullptr;
}

PARVANE_EXPORT void GetDescription(int32_t index, const char** out_text) {
  *out_text = index >= 0 && index < kCount ? g_entries[index].description : nullptr;
}

PARVANE_EXPORT void GetTranslationTable(void** out_table) { *out_table = nullptr; }

// A successful branch reads its arguments, releases them and pushes exactly one result. A failing
// branch reports and returns at once, leaving the arguments on the stack. An index outside the
// table does nothing at all.
PARVANE_EXPORT void ExecuteEFI(void* call, void* args, int32_t index, int32_t) {
  if (index < 0 || index >= kCount) return;
  const EfiFunctionInfo& info = g_infos[index];
  // The number of values really on the stack. For tp_save the counted 1 plus the output file gives
  // 2.
  int32_t n = info.arg_count + (info.arg_types[0] == EfiArgOutFile ? 1 : 0);
  // Handles count from 1 at the first argument, while depths count from 1 at the top of the stack,
  // where the last argument lies. With n = 2, argument 0 has handle position 1 and depth 2.
  auto blame = [&](int32_t i) { return g_cb->EfiArgumentAt(i + 1, n, args); };
  auto depth = [&](int32_t i) { return n - i; };
  std::string name = info.name;

  if (name == "tp_add") {
    for (int32_t i = 0; i < 2; ++i)
      if (!IsNumber(depth(i))) return Report(call, blame(i), 4);
    double r = g_cb->EfiRealAt(depth(0)) + g_cb->EfiRealAt(depth(1));
    Release(n);
    g_cb->EfiPushReal(r);
  } else if (name == "tp_sum") {
    uint32_t flags = g_cb->EfiTypeFlagsAt(1);
    double s = 0;
    if (flags & EfiFlagArray) {
      uint32_t rows = g_cb->EfiRowsAt(1), cols = g_cb->EfiColsAt(1);
      // Doubles from one column to the next, taken from the byte size because a column may occupy
      // more room than its rows need. For 96 bytes and 3 columns it is 96 / 24 = 4, even if there
      // are only 3 rows. The test on cols avoids a division by zero.
      size_t stride = cols ? g_cb->EfiByteSizeAt(1) / (8 * cols) : 0;
      const double* re = g_cb->EfiRealDataAt(1);
      for (uint32_t c = 0; c < cols; ++c)
        for (uint32_t r = 0; r < rows; ++r) s += re ? re[r + c * stride] : 0.0;
    } else if (IsNumber(1)) {
      s = g_cb->EfiRealAt(1);
    } else {
      return Report(call, blame(0), 5);
    }
    Release(n);
    g_cb->EfiPushReal(s);
  } else if (name == "tp_apply" || name == "tp_ask") {
    if (!(g_cb->EfiTypeFlagsAt(depth(0)) & EfiFlagFunction)) return Report(call, blame(0), 1);
    EfiFunctionRef f{};
    g_cb->EfiFunctionAt(depth(0), &f);
    // x is read before anything is pushed, because each push moves the arguments one deeper and
    // depth() does not follow.
    double x = g_cb->EfiRealAt(depth(1));
    g_cb->EfiPushReal(x);
    g_cb->EfiCallFunction(&f);
    // A status of -1 means the evaluation succeeded. For a positive status tp_apply passes the
    // engine's own error on, while tp_ask answers with message 1.
    int32_t status = g_cb->EfiCallStatus(0);
    if (status != -1) {
      if (status > 0 && name == "tp_apply") return g_cb->EfiReportEngineError(call, blame(0), status, g_module);
      return Report(call, blame(0), 1);
    }
    // The function's result now lies above the two arguments. It has to be popped before Release,
    // which would otherwise drop it as if it were an argument and leave f behind.
    double y = g_cb->EfiRealAt(1);
    g_cb->EfiPop(1);
    Release(n);
    g_cb->EfiPushReal(y);
  } else if (name == "tp_fail") {
    Report(call, blame(0), 0);
  } else if (name == "tp_origin") {
    double o = -99;
    // Sets -99 again on failure, so that the answer does not depend on what the callback may have
    // written to o.
    if (!g_cb->EfiSystemValue(call, args, EfiSystemArrayOrigin, &o)) o = -99;
    g_cb->EfiPushReal(o);
  } else if (name == "tp_tol") {
    g_cb->EfiPushReal(g_cb->EfiTolerance(call, args));
  } else if (name == "tp_save") {
    if (!(g_cb->EfiTypeFlagsAt(depth(0)) & EfiFlagString)) return Report(call, blame(0), 2);
    const char* file = g_cb->EfiStringAt(depth(0));
    if (!file || !*file) return Report(call, blame(0), 2);
    if (!IsNumber(depth(1))) return Report(call, blame(1), 4);
    double r = 2 * g_cb->EfiRealAt(depth(1));
    Release(n);
    g_cb->EfiPushReal(r);
  } else if (name == "tp_grid") {
    double m = g_cb->EfiRealAt(depth(0)), k = g_cb->EfiRealAt(depth(1));
    // Written as a negated range so that NaN, which fails every comparison, is rejected too. A
    // fraction passes and is cut off below: 2.7 gives 2 rows.
    if (!(m >= 1 && m <= 1000)) return Report(call, blame(0), 0);
    if (!(k >= 1 && k <= 1000)) return Report(call, blame(1), 0);
    uint32_t rows = static_cast<uint32_t>(m), cols = static_cast<uint32_t>(k);
    auto* re = static_cast<double*>(g_cb->EfiAllocate(sizeof(double) * rows * cols));
    // Blames args itself, which stands for the call as a whole, since no single argument is at
    // fault.
    if (!re) return Report(call, args, 3);
    // Elements are stored column by column. With 3 rows, element (1, 2) goes to re[1 + 2 * 3] =
    // re[7] and is 21.
    for (uint32_t c = 0; c < cols; ++c)
      for (uint32_t r = 0; r < rows; ++r) re[r + c * rows] = r + 10.0 * c;
    Release(n);
    PushMatrix(rows, cols, re, nullptr);
  } else if (name == "tp_conj") {
    if (!IsNumber(1)) return Report(call, blame(0), 4);
    double x = g_cb->EfiRealAt(1);
    // The imaginary part is read only if the flag says there is one; a real argument counts as
    // having 0.
    double y = (g_cb->EfiTypeFlagsAt(1) & EfiFlagImag) ? g_cb->EfiImagAt(1) : 0.0;
    Release(n);
    g_cb->EfiPushComplex(x, -y);
  } else if (name == "tp_rand") {
    g_cb->EfiPushReal(static_cast<double>(g_cb->EfiUniformRandom()));
  } else if (name == "tp_cvec") {
    double m = g_cb->EfiRealAt(1);
    if (!(m >= 1 && m <= 1000)) return Report(call, blame(0), 0);
    uint32_t rows = static_cast<uint32_t>(m);
    auto* re = static_cast<double*>(g_cb->EfiAllocate(sizeof(double) * rows));
    auto* im = static_cast<double*>(g_cb->EfiAllocate(sizeof(double) * rows));
    if (!re || !im) return Report(call, args, 3);
    for (uint32_t r = 0; r < rows; ++r) re[r] = r + 1.0, im[r] = -(r + 1.0);
    Release(n);
    PushMatrix(rows, 1, re, im);
  } else if (name == "tp_try") {
    EfiFunctionRef f{};
    g_cb->EfiFunctionAt(depth(0), &f);
    // The argument is read before the push happens, so depth(1) is still right here.
    g_cb->EfiPushReal(g_cb->EfiRealAt(depth(1)));
    g_cb->EfiCallFunction(&f);
    double y = -1;
    // Only a successful evaluation has a result to pop. Otherwise y stays -1 and the call itself
    // still succeeds.
    if (g_cb->EfiCallStatus(0) == -1) {
      y = g_cb->EfiRealAt(1);
      g_cb->EfiPop(1);
    }
    Release(n);
    g_cb->EfiPushReal(y);
  } else if (name == "tp_slip") {
    // n is 0 here, so none of these three values is an argument of this call.
    g_cb->EfiPop(3);
    g_cb->EfiPushReal(1);
  } else if (name == "tp_whole") {
    Report(call, args, 3);
  }
}
