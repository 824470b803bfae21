// The worksheet engine's external-function protocol: the records a library
// hands the engine and the engine's table of services. Laid out for 64-bit:
// pointers are pointer-sized, every other field keeps its width, packed
// records stay packed.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

// Type byte of an argument as the engine sees it.
enum EfiArgType : uint8_t {
  EfiArgAny = 0,
  EfiArgComplexScalar = 1,
  EfiArgInteger = 2,
  EfiArgRealScalar = 3,
  EfiArgComplexVector = 6,
  EfiArgRealVector = 7,
  EfiArgMatrix = 9,
  EfiArgFunction = 10,
  EfiArgInFile = 11,
  EfiArgOutFile = 12,
};

// One record per function that a library hands the engine.
#pragma pack(push, 1)
struct EfiFunctionInfo {
  const char* name;        // NUL-terminated, owned by the library
  int32_t kind;            // every registration of this system passes 13
  uint8_t uses_tolerance;  // 0 or 1
  uint8_t uses_origin;     // 0 or 1
  uint8_t arg_count;       // as the engine counts: a leading output file is not counted
  uint8_t arg_types[13];   // EfiArgType per argument, at most 10 used; the rest 0
};
#pragma pack(pop)
static_assert(sizeof(EfiFunctionInfo) == 28);
static_assert(offsetof(EfiFunctionInfo, kind) == 8);
static_assert(offsetof(EfiFunctionInfo, uses_tolerance) == 12);
static_assert(offsetof(EfiFunctionInfo, uses_origin) == 13);
static_assert(offsetof(EfiFunctionInfo, arg_count) == 14);
static_assert(offsetof(EfiFunctionInfo, arg_types) == 15);

// The message table is an array of text pointers; its length travels beside
// it (the out message count of InitDLL). A message index is a position in it.
using EfiMessageTable = const char* const*;

// Flags of a value on the engine's stack (EfiTypeFlagsAt).
enum : uint32_t {
  EfiFlagReal = 0x1,
  EfiFlagImag = 0x2,
  EfiFlagArray = 0x4,
  EfiFlagOther100 = 0x100,   // an engine value kind that is no plain number
  EfiFlagFunction = 0x200,
  EfiFlagOther400 = 0x400,   // another engine value kind that is no number
  EfiFlagFreeable = 0x800,   // the library may free the value's blocks
  EfiFlagString = 0x1000,
  EfiFlagMustCopy = 0x2000,  // the value's data must be copied, not used in place
  EfiFlagNotANumber = 0x1700,  // a scalar with any of these bits is no number
};

// What EfiFunctionAt writes for a function value.
struct EfiFunctionRef {
  void* handle;
  int32_t param_count;
};

// Index of EfiSystemValue that reads the array origin.
constexpr int32_t EfiSystemArrayOrigin = 3;

// The engine's table of services, slots numbered from 0. Depth d is the value
// d places below the stack top (1 = top); argument i (from 0) of n is at
// depth n - i. Unused slots are null.
struct EfiCallbackTable {
  uint32_t (*EfiTypeFlagsAt)(int32_t depth);                                      // 0
  void (*EfiPushReal)(double x);                                                  // 1
  void (*EfiCallFunction)(EfiFunctionRef* record);                                // 2
  void (*EfiFunctionAt)(int32_t depth, EfiFunctionRef* record);                   // 3
  int32_t (*EfiCallStatus)(int32_t zero);                                         // 4
  void (*EfiPushImaginary)(double y);                                             // 5
  void* reserved6;                                                                // 6
  void (*EfiPop)(int32_t n);                                                      // 7
  void (*EfiPushComplex)(double x, double y);                                     // 8
  double (*EfiRealAt)(int32_t depth);                                             // 9
  double (*EfiImagAt)(int32_t depth);                                             // 10
  void* (*EfiAllocate)(size_t bytes);                                             // 11
  void (*EfiFree)(void* block, size_t bytes);                                     // 12
  void (*EfiReportError)(void* call_context, void* blamed, int32_t message, void* library_context);        // 13
  void (*EfiReportEngineError)(void* call_context, void* blamed, int32_t code, void* library_context);     // 14
  void* reserved15;                                                               // 15
  uint32_t (*EfiRowsAt)(int32_t depth);                                           // 16
  uint32_t (*EfiColsAt)(int32_t depth);                                           // 17
  double* (*EfiRealDataAt)(int32_t depth);                                        // 18
  double* (*EfiImagDataAt)(int32_t depth);                                        // 19
  void (*EfiMakeArray)(uint32_t flags, double* real, double* imag, size_t bytes, uint32_t rows, uint32_t cols);  // 20
  size_t (*EfiByteSizeAt)(int32_t depth);                                         // 21
  void* reserved22_31[10];                                                        // 22-31
  void* (*EfiArgumentAt)(int32_t index_from_1, int32_t count, void* argument_context);  // 32
  long double (*EfiUniformRandom)();                                              // 33
  int32_t (*EfiTransformTop)(void* call_context, void* argument_context, int32_t direction, int32_t zero);  // 34
  void* reserved35_36[2];                                                         // 35-36
  int32_t (*EfiPollUserBreak)(int32_t one);                                       // 37
  void* reserved38_39[2];                                                         // 38-39
  double (*EfiTolerance)(void* call_context, void* argument_context);             // 40
  const char* (*EfiStringAt)(int32_t depth);                                      // 41
  // Copies a string value into a buffer of `size` bytes, adding the default
  // extension when the name has none; the copy is always NUL-terminated.
  // Returns 0 when the name does not fit.
  int32_t (*EfiCopyString)(char* buffer, size_t size, const char* value, const char* default_extension);  // 42
  int32_t (*EfiSystemValue)(void* call_context, void* argument_context, int32_t index, double* out);       // 43
  intptr_t (*EfiTopToScalar)(void* call_context, void* argument_context);        // 44
  intptr_t (*EfiTopToMatrix)(void* call_context, void* argument_context);        // 45
  intptr_t (*EfiForwardedService)(intptr_t a, intptr_t b);                        // 46
};
static_assert(offsetof(EfiCallbackTable, EfiPushReal) == 1 * sizeof(void*));
static_assert(offsetof(EfiCallbackTable, EfiPop) == 7 * sizeof(void*));
static_assert(offsetof(EfiCallbackTable, EfiMakeArray) == 20 * sizeof(void*));
static_assert(offsetof(EfiCallbackTable, EfiByteSizeAt) == 21 * sizeof(void*));
static_assert(offsetof(EfiCallbackTable, EfiArgumentAt) == 32 * sizeof(void*));
static_assert(offsetof(EfiCallbackTable, EfiPollUserBreak) == 37 * sizeof(void*));
static_assert(offsetof(EfiCallbackTable, EfiTolerance) == 40 * sizeof(void*));
static_assert(offsetof(EfiCallbackTable, EfiForwardedService) == 46 * sizeof(void*));
static_assert(sizeof(EfiCallbackTable) == 47 * sizeof(void*));

// The exports of an external-function library, as the engine finds them.
using EfiVersionFn = void (*)(float* out_version, float engine_version);
using EfiInitDLLFn = void (*)(EfiFunctionInfo** out_functions, int32_t* out_count,
                              const EfiCallbackTable* callbacks, EfiMessageTable* out_messages,
                              int32_t* out_message_count, void* own_module);
using EfiGetTextFn = void (*)(int32_t index, const char** out_text);
using EfiGetTranslationTableFn = void (*)(void** out_table);
using EfiExecuteFn = void (*)(void* call_context, void* argument_context, int32_t index, int32_t ignored);

}  // extern "C"
