// Internals of the engine stand-in, shared by its source files.
#pragma once
#include <complex>
#include <deque>
#include <unordered_map>
#include <vector>

#include "hosts/engine/engine.h"

namespace engine {

// One value on the engine's stack. Arrays keep their data in blocks of the
// engine's block table; `real`/`imag` are null for an absent part.
struct Slot {
  uint32_t flags = 0;
  double re = 0, im = 0;           // scalars
  uint32_t rows = 0, cols = 0;     // arrays
  size_t bytes = 0;                // byte size of one part (8 x cols x stride)
  double* real = nullptr;
  double* imag = nullptr;
  std::string text;                // strings
  std::shared_ptr<FunctionValue> fn;
};

// Who holds a block of the engine's block table.
enum class Owner : uint8_t {
  Library,  // handed out by EfiAllocate and not yet given back or handed over
  Stack,    // the data of a value on the stack; freed when the value goes
};

struct Block {
  size_t bytes;
  Owner owner;
};

struct Frame;

// Call and argument contexts are the addresses of these tags inside a frame,
// so that a pointer a library hands back can be checked before use.
struct ContextTag {
  Frame* frame;
};

// An argument handle; its address is what EfiArgumentAt hands out.
struct ArgHandle {
  Frame* frame;
  int32_t index;  // from 0
};

// The engine's record of one running Call.
struct Frame {
  ContextTag call{this};
  ContextTag args{this};
  std::vector<ArgHandle> handles;
  Library* lib = nullptr;
  size_t floor = 0;  // stack size before the arguments were pushed
  std::vector<ErrorReport> reports;
  std::vector<std::string> problems;
  // Messages of EvaluationErrors thrown by function values during this call,
  // by engine code, so that a report of that code reads the function's text.
  std::vector<std::pair<int32_t, std::string>> evaluation_messages;

  void Reset(Library* l, size_t fl, size_t nargs) {
    lib = l;
    floor = fl;
    handles.resize(nargs);
    for (size_t i = 0; i < nargs; ++i) handles[i] = {this, static_cast<int32_t>(i)};
    reports.clear();
    problems.clear();
    evaluation_messages.clear();
  }
};

struct Engine::Impl {
  static Impl* Of(Engine* e) { return e ? e->impl_.get() : nullptr; }

  // --- settings ---
  float engine_version = -7.0f;
  double tolerance = 0.001;
  int32_t origin = 0;
  std::mt19937_64 rng{1};
  uint64_t requests = 0, fail_at = 0;
  uint64_t polls = 0, break_at = 0;

  // --- state ---
  std::deque<Slot> stack;  // deque: pushing and popping keeps other slots (and their texts) in place
  std::unordered_map<void*, Block> blocks;
  size_t live_blocks = 0, live_bytes = 0, stack_blocks = 0;
  std::vector<AllocatorFault> faults;
  std::vector<std::unique_ptr<Library>> libraries;
  std::vector<std::unique_ptr<Frame>> frames;  // pool; the first `depth` are running
  size_t depth = 0;
  std::vector<ErrorReport> loose_errors;      // reports outside any Call
  std::vector<std::string> loose_problems;    // protocol problems outside any Call
  std::unordered_map<const void*, std::shared_ptr<FunctionValue>> function_handles;
  int32_t function_calls_running = 0;
  int32_t call_status = 0;
  std::pair<intptr_t, intptr_t> forwarded{0, 0};

  // --- helpers (engine.cpp) ---
  Frame* Innermost() { return depth ? frames[depth - 1].get() : nullptr; }
  Frame* FrameOfCall(const void* call_context);
  Frame* FrameOfArgs(const void* argument_context);
  void Problem(std::string what);
  void Fault(std::string what, void* block, size_t bytes);
  size_t Floor() { Frame* f = Innermost(); return f ? f->floor : 0; }
  Slot* At(int32_t depth_from_top, const char* service);

  double* EngineBlock(size_t bytes);  // zero-filled, owned by the stack
  void ReleaseBlock(double*& p);      // frees a block the stack owns
  void FreeSlot(Slot& s);
  void PopSlots(size_t n);
  void PushSlot(Slot s) { stack.push_back(std::move(s)); }
  void PushValue(const Value& v);
  Value ToValue(const Slot& s) const;
  // Builds an array slot from data the engine copies, read with the stride
  // of `bytes`; the copy is compact unless `keep_stride`.
  Slot CopyArray(uint32_t flags, const double* real, const double* imag, size_t bytes,
                 uint32_t rows, uint32_t cols, bool keep_stride);
  Slot ComplexArray(uint32_t rows, uint32_t cols, const std::vector<std::complex<double>>& z);
  Slot* OwnerOf(const void* block);
};

// Fills `z` (n values) with its discrete Fourier transform: direction +1
// forward (exp(-2 pi i jk/n)), -1 inverse scaled by 1/n.
void DiscreteFourier(std::vector<std::complex<double>>& z, int direction);

extern const EfiCallbackTable kCallbacks;
Engine::Impl* CurrentImpl();

}  // namespace engine
