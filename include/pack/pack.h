// The bridge <-> function pack protocol: type codes, the records pack
// functions receive, the bridge's function record and its table of services.
// Laid out for 64-bit: pointers are pointer-sized, other fields keep widths.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"

extern "C" {

// Pack-side type code of an argument or a result.
enum PackTypeCode : int32_t {
  PackAny = 0,
  PackComplexScalar = 1,
  PackComplexMatrix = 2,
  PackComplexVector = 3,
  PackRealScalar = 4,
  PackRealMatrix = 5,
  PackRealVector = 6,
  PackInteger = 7,
  PackInFile = 13,
  PackOutFile = 14,
  PackFunction = 15,
  PackNone = 16,  // "no value held" in PackAnyValue
};

// A matrix: element (r, c) from 0 is real[c][r]. Either part may be null.
struct PackArray {
  uint32_t rows;
  uint32_t cols;
  double** real;
  double** imag;
};
static_assert(sizeof(PackArray) == 24);
static_assert(offsetof(PackArray, cols) == 4);
static_assert(offsetof(PackArray, real) == 8);
static_assert(offsetof(PackArray, imag) == 16);
// A real matrix is passed as the leading part only.
constexpr size_t kPackRealArrayBytes = offsetof(PackArray, imag);

// A vector: length, then the parts (imaginary null when real).
struct PackVector {
  uint32_t length;
  double* real;
  double* imag;
};
static_assert(sizeof(PackVector) == 24);
static_assert(offsetof(PackVector, real) == 8);
static_assert(offsetof(PackVector, imag) == 16);
constexpr size_t kPackRealVectorBytes = offsetof(PackVector, imag);

// An argument of code 0: the code of the value held (PackNone when none),
// a reserved word, then the value in the form of its code.
struct PackAnyValue {
  int32_t type;
  int32_t reserved;
  union {
    double real;
    double complex_value[2];
    PackArray array;
    PackVector vector;
  } value;
};
static_assert(offsetof(PackAnyValue, value) == 8);
static_assert(sizeof(PackAnyValue) == 32);

// What a pack entry point returns: 0, or (argument << 16) | message, the
// message counted from 1 in the pack's own table, argument from 1 (0 blames
// the whole call).
using PackErrorCode = uint32_t;
constexpr PackErrorCode PackError(uint32_t argument, uint32_t message) {
  return (argument << 16) | (message & 0xFFFFu);
}
constexpr uint32_t PackErrorMessage(PackErrorCode code) { return code & 0xFFFFu; }
constexpr uint32_t PackErrorArgument(PackErrorCode code) { return code >> 16; }

// Entry point of a pack function. It is called with its exact prototype:
// (result pointer, one pointer per argument, [double tolerance when it uses
// the tolerance], [int32_t origin when it uses the origin]); this type is only
// how it is stored.
using PackEntryPoint = PackErrorCode (*)(void* result, ...);

// Largest array that the bridge's services and the packs' helpers allocate.
constexpr uint64_t kPackMaxElements = 8000000;

struct PackPrototype {
  uint8_t arg_count;
  const int32_t* arg_types;
  int32_t result_type;
};

// The bridge's record of one registered function.
struct PackFunctionRecord {
  uint8_t arg_count;
  const int32_t* arg_types;       // the pack's array, kept by pointer
  int32_t result_type;
  const char* parameters;         // parameter text
  const char* description;
  PackEntryPoint entry;
  int32_t error_base;             // merged index of the pack's message 1
  const int32_t* pack_message_count;  // followed in the pack object by its table
  const char* default_extension;  // "" unless given
  int32_t output_value_type;      // kept, not used
  PackPrototype** prototypes;     // null, or one entry per argument
  const char* name;
  const char* foreign_name;
  int32_t kind;
  int32_t reserved;
  uint8_t uses_tolerance;
  uint8_t uses_origin;
  intptr_t final_word;            // pointer-sized: a pack may pass a text (the units formula)
  PackFunctionRecord* previous;
  PackFunctionRecord* next;
};
static_assert(offsetof(PackFunctionRecord, arg_types) == 8);
static_assert(offsetof(PackFunctionRecord, output_value_type) == 72);
static_assert(offsetof(PackFunctionRecord, kind) == 104);
static_assert(offsetof(PackFunctionRecord, uses_tolerance) == 112);
static_assert(offsetof(PackFunctionRecord, final_word) == 120);
static_assert(offsetof(PackFunctionRecord, next) == 136);
static_assert(sizeof(PackFunctionRecord) == 144);

// The bridge's table of services for packs: 19 cdecl entries.
struct BridgeTable {
  int32_t (*CreateVORNFunctionPack)(HMODULE module, float version);                       // 0
  int32_t (*CreateVORNErrorMessageTable)(HMODULE module, int32_t count, const char* const* texts);  // 1
  PackFunctionRecord* (*CreateVORNFunctionEx)(HMODULE module, const char* name, int32_t kind,
                                              const char* parameters, const char* description,
                                              PackEntryPoint entry, int32_t result_type, uint8_t arg_count,
                                              const int32_t* arg_types, uint8_t uses_tolerance,
                                              uint8_t uses_origin);                              // 2
  PackFunctionRecord* (*CreateVORNFunctionWithForeignNameEx)(
      HMODULE module, const char* name, const char* foreign_name, int32_t kind, int32_t reserved,
      const char* parameters, const char* description, PackEntryPoint entry, int32_t result_type,
      uint8_t arg_count, const int32_t* arg_types, uint8_t uses_tolerance, uint8_t uses_origin,
      const char* default_extension, int32_t output_value_type, intptr_t final_word);             // 3
  PackFunctionRecord* (*CreateVORNUserFuncEx)(
      HMODULE module, const char* name, const char* foreign_name, int32_t kind, int32_t reserved,
      const char* parameters, const char* description, PackEntryPoint entry, int32_t result_type,
      uint8_t arg_count, const int32_t* arg_types, uint8_t uses_tolerance, uint8_t uses_origin,
      int32_t message_offset);                                                                   // 4
  int32_t (*CreateVORNArgumentFunctionEx)(HMODULE module, PackFunctionRecord* record, int32_t arg_index,
                                          int32_t result_type, uint8_t arg_count,
                                          const int32_t* arg_types);                             // 5
  int32_t (*IsUserInterrupted)();                                                                // 6
  void* (*TabulonAllocate)(size_t bytes);                                                        // 7
  void (*TabulonFree)(void* block);                                                              // 8
  int32_t (*TabulonEvaluatePrealloc)(void* function, void* result, ...);                         // 9
  void* (*TabulonEvaluate)(void* function, ...);                                                 // 10
  int32_t (*ShapeServiceMinus)(void* source, void* result, int32_t code);                        // 11
  int32_t (*ShapeServicePlus)(void* source, void* result, int32_t code);                         // 12
  long double (*EngineUniformRandom)();                                                          // 13
  int32_t (*ComplexMatrixToScalarService)(PackArray* source, double* out);                       // 14
  int32_t (*ScalarToComplexMatrixService)(double* in, PackArray* result);                        // 15
  intptr_t (*EngineSlot46Service)(intptr_t a, intptr_t b);                                       // 16
  intptr_t (*ContextService44)(void* call_context, void* argument_context);                      // 17
  intptr_t (*ContextService45)(void* call_context, void* argument_context);                      // 18
};
static_assert(sizeof(BridgeTable) == 19 * sizeof(void*));
static_assert(offsetof(BridgeTable, IsUserInterrupted) == 6 * sizeof(void*));
static_assert(offsetof(BridgeTable, TabulonEvaluate) == 10 * sizeof(void*));
static_assert(offsetof(BridgeTable, ContextService45) == 18 * sizeof(void*));

// Entries a pack library exports for the bridge.
using PackLoadDLLFn = int32_t (*)(HMODULE module, const BridgeTable* table);

}  // extern "C"

// A pack function of any prototype as the entry point a record stores (the
// bridge calls it back with its exact prototype).
template <class F>
PackEntryPoint PackEntry(F* f) {
  return reinterpret_cast<PackEntryPoint>(reinterpret_cast<void (*)()>(f));
}
