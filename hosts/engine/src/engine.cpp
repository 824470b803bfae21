// The engine stand-in: value stack, block table, libraries and calls.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "hosts/engine/src/engine_impl.h"
#include "platform/base/modules.h"

namespace engine {

namespace {

// Live engines, most recent last; the callbacks serve the last one.
std::vector<Engine*>& LiveEngines() {
  // A function-local static is built on first use, so an Engine constructed during static
  // initialization still finds the list ready.
  static std::vector<Engine*> engines;
  return engines;
}
// Impl of the last entry in LiveEngines, or null when no engine lives. The Engine constructor and
// destructor keep the two in step.
Engine::Impl* g_current = nullptr;

// rows x cols x stride with overflow checks; false when it does not fit.
bool ArrayBytes(uint64_t stride, uint64_t cols, size_t* out) {
  // Computes stride x cols x 8 in 64 bits. A 3 x 2 array gives 48. With both factors at 4294967295
  // the first product still fits and the multiplication by 8 overflows, which is why both steps
  // are checked.
  uint64_t b;
  if (__builtin_mul_overflow(stride, cols, &b) || __builtin_mul_overflow(b, uint64_t{8}, &b)) return false;
  // Matters where size_t is narrower than 64 bits: the cast below would drop the high bits.
  if (b > std::numeric_limits<size_t>::max()) return false;
  *out = static_cast<size_t>(b);
  return true;
}

// Column stride of an array slot, in doubles.
uint64_t StrideOf(const Slot& s) {
  // Without columns there is nothing to divide by, so the row count stands in.
  if (s.cols == 0) return s.rows;
  // 64 bytes over 2 columns give a stride of 4, even when the slot has 3 rows; the fourth row is
  // padding.
  uint64_t st = s.bytes / (8ull * s.cols);
  return st < s.rows ? s.rows : st;
}

}  // namespace

Engine::Impl* CurrentImpl() { return g_current; }

// --- Matrix ---

Matrix Matrix::Real(uint32_t rows, uint32_t cols, std::vector<double> column_major) {
  // One factor is widened before multiplying. In 32 bits, 65536 x 65536 would wrap to 0 and an
  // empty vector would pass the check.
  if (column_major.size() != static_cast<uint64_t>(rows) * cols)
    throw std::invalid_argument("Matrix::Real: data size is not rows x cols");
  Matrix m;
  m.rows = rows;
  m.cols = cols;
  m.re = std::move(column_major);
  return m;
}

Matrix Matrix::Complex(uint32_t rows, uint32_t cols, std::vector<double> re, std::vector<double> im) {
  // Both parts must have the full element count, because they share one pair of dimensions.
  uint64_t n = static_cast<uint64_t>(rows) * cols;
  if (re.size() != n || im.size() != n)
    throw std::invalid_argument("Matrix::Complex: data size is not rows x cols");
  Matrix m;
  m.rows = rows;
  m.cols = cols;
  m.re = std::move(re);
  m.im = std::move(im);
  return m;
}

Matrix Matrix::Column(std::vector<double> v) {
  // Rows are stored in 32 bits, so a longer vector would lose part of its count in the cast below.
  if (v.size() > std::numeric_limits<uint32_t>::max())
    throw std::invalid_argument("Matrix::Column: too many elements");
  Matrix m;
  m.rows = static_cast<uint32_t>(v.size());
  m.cols = 1;
  m.re = std::move(v);
  return m;
}

// --- Library ---

std::string Library::Parameters(int32_t index) const {
  // Stays null when the library lacks the export or leaves the pointer unset; the caller then gets
  // an empty string. Otherwise the text is copied into the returned string.
  const char* text = nullptr;
  if (get_parameters) get_parameters(index, &text);
  return text ? text : "";
}

std::string Library::Description(int32_t index) const {
  const char* text = nullptr;
  if (get_description) get_description(index, &text);
  return text ? text : "";
}

// Matches the exact name, skips entries without one and returns the first hit. The result is the
// index that Engine::Call hands to the library's execute function.
int32_t Library::Find(const std::string& name) const {
  for (size_t i = 0; i < functions.size(); ++i)
    if (functions[i].name && name == functions[i].name) return static_cast<int32_t>(i);
  return -1;
}

// --- Impl helpers ---

Frame* Engine::Impl::FrameOfCall(const void* call_context) {
  // Searches the running frames from the innermost outwards and compares addresses without
  // dereferencing the pointer, so an unknown context gives null.
  for (size_t i = depth; i-- > 0;)
    if (&frames[i]->call == call_context) return frames[i].get();
  return nullptr;
}

// Works like FrameOfCall but on the `args` tag. The two tags of a frame have different addresses,
// so a call context is not accepted here.
Frame* Engine::Impl::FrameOfArgs(const void* argument_context) {
  for (size_t i = depth; i-- > 0;)
    if (&frames[i]->args == argument_context) return frames[i].get();
  return nullptr;
}

// A library stuck in a loop of bad requests must not grow these lists
// without bound: each keeps its first entries and then one last word.
constexpr size_t kMaxProblems = 100;
constexpr size_t kMaxFaults = 10000;

// Records under the innermost running call, whose list Call moves into its result. Outside any
// call the text goes to loose_problems, which TakeProblems empties.
void Engine::Impl::Problem(std::string what) {
  Frame* f = Innermost();
  std::vector<std::string>& list = f ? f->problems : loose_problems;
  // Entries 1 to 100 are kept and entry 101 is the closing note. From then on the size is 101 and
  // neither branch applies.
  if (list.size() < kMaxProblems)
    list.push_back(std::move(what));
  else if (list.size() == kMaxProblems)
    list.push_back("further problems are not recorded");
}

// Faults belong to the engine, not to a frame, so they outlast the call that caused them until
// ClearFaults is called.
void Engine::Impl::Fault(std::string what, void* block, size_t bytes) {
  if (faults.size() < kMaxFaults)
    faults.push_back({std::move(what), block, bytes});
  else if (faults.size() == kMaxFaults)
    faults.push_back({"further allocator faults are not recorded", nullptr, 0});
}

// Depth counts from the top, starting at 1: with 5 values, depth 2 is index 3. The bound is the
// whole stack, not the frame's floor. A bad depth is recorded under the service's name and gives
// null.
Slot* Engine::Impl::At(int32_t d, const char* service) {
  if (d < 1 || static_cast<size_t>(d) > stack.size()) {
    Problem(std::string(service) + ": no value at depth " + std::to_string(d) + " (stack holds " +
            std::to_string(stack.size()) + ")");
    return nullptr;
  }
  return &stack[stack.size() - static_cast<size_t>(d)];
}

double* Engine::Impl::EngineBlock(size_t bytes) {
  // Null also means out of memory, so a caller that must tell the two apart handles empty arrays
  // before asking for a block.
  if (bytes == 0) return nullptr;
  void* p = std::calloc(1, bytes);
  if (!p) return nullptr;
  // The entry keeps the size that CopyArray later uses to limit reads, and the owner that allows
  // ReleaseBlock to free the block.
  blocks.emplace(p, Block{bytes, Owner::Stack});
  ++stack_blocks;
  return static_cast<double*>(p);
}

// Takes the pointer by reference so that the slot's own field is cleared and a second release does
// nothing.
void Engine::Impl::ReleaseBlock(double*& p) {
  if (!p) return;
  auto it = blocks.find(p);
  // Blocks that a library owns, or that the table does not know, are not freed here; the slot
  // merely lets go of them.
  if (it != blocks.end() && it->second.owner == Owner::Stack) {
    blocks.erase(it);
    --stack_blocks;
    std::free(p);
  }
  p = nullptr;
}

void Engine::Impl::FreeSlot(Slot& s) {
  if (s.real == s.imag) s.imag = nullptr;  // never free one block twice
  ReleaseBlock(s.real);
  ReleaseBlock(s.imag);
}

void Engine::Impl::PopSlots(size_t n) {
  // Asking for more values than the stack holds empties it instead of failing.
  n = std::min(n, stack.size());
  for (size_t i = 0; i < n; ++i) {
    // Slots hold raw pointers and have no destructor that frees them, so the blocks must be
    // released before the slot is dropped.
    FreeSlot(stack.back());
    stack.pop_back();
  }
}

// Finds the topmost slot that uses the block as either part. `block` must not be null: absent
// parts are null too and would match.
Slot* Engine::Impl::OwnerOf(const void* block) {
  for (size_t i = stack.size(); i-- > 0;) {
    Slot& s = stack[i];
    if (s.real == block || s.imag == block) return &s;
  }
  return nullptr;
}

Slot Engine::Impl::CopyArray(uint32_t flags, const double* real, const double* imag, size_t bytes,
                             uint32_t rows, uint32_t cols, bool keep_stride) {
  Slot s;
  s.flags = flags;
  s.rows = rows;
  s.cols = cols;
  size_t required;
  if (!ArrayBytes(rows, cols, &required)) {
    Problem("EfiMakeArray: " + std::to_string(rows) + " x " + std::to_string(cols) +
            " does not fit in memory; an empty array is pushed");
    // The flags stay set, so the value is still an array, now 0 x 0 and without data.
    s.rows = s.cols = 0;
    return s;
  }
  // The library's column stride, when its byte size has one.
  uint64_t src_stride = rows;
  // For 3 rows and 2 columns, 48 bytes are required. 64 bytes give a stride of 4; 56 bytes do not
  // divide evenly by 16, so the stride stays 3.
  if (cols && bytes >= required && bytes % (8ull * cols) == 0) src_stride = bytes / (8ull * cols);
  if (bytes < required && (real || imag))
    Problem("EfiMakeArray: byte size " + std::to_string(bytes) + " does not cover " + std::to_string(rows) +
            " x " + std::to_string(cols) + " doubles; the rest reads as 0");
  // A copy is compact unless a part handed over beside it fixes the stride.
  const uint64_t dst_stride = keep_stride ? src_stride : rows;
  s.bytes = keep_stride ? bytes : required;
  const double* parts[2] = {real, imag};
  double** outs[2] = {&s.real, &s.imag};
  for (int k = 0; k < 2; ++k) {
    // An absent part or an empty array leaves the slot's pointer null.
    if (!parts[k] || s.bytes == 0) continue;
    double* dst = EngineBlock(s.bytes);
    if (!dst) {
      Problem("EfiMakeArray: out of memory copying an array");
      // The other part is still copied. The missing one stays null, and ToValue reads a missing
      // real part as 0.
      continue;
    }
    // Read no further than the byte size given, nor past a block we know.
    size_t avail = bytes;
    // The cast only matches the table's key type; nothing is written through the pointer.
    auto it = blocks.find(const_cast<double*>(parts[k]));
    if (it != blocks.end()) avail = std::min(avail, it->second.bytes);
    // Rounds down, so a trailing fragment of fewer than 8 bytes is never read as a double.
    const uint64_t avail_elems = avail / 8;
    for (uint64_t c = 0; c < cols; ++c)
      for (uint64_t r = 0; r < rows; ++r) {
        // With 2 x 2 elements and 24 bytes, three doubles are available; the last element has
        // source index 3 and becomes 0.
        uint64_t src = r + c * src_stride;
        dst[r + c * dst_stride] = src < avail_elems ? parts[k][src] : 0.0;
      }
    *outs[k] = dst;
  }
  return s;
}

Slot Engine::Impl::ComplexArray(uint32_t rows, uint32_t cols, const std::vector<std::complex<double>>& z) {
  Slot s;
  s.flags = EfiFlagArray | EfiFlagReal | EfiFlagImag;
  s.rows = rows;
  s.cols = cols;
  // Size of one part. `z` is expected to hold rows x cols values in column order.
  s.bytes = z.size() * 8;
  if (z.empty()) return s;
  s.real = EngineBlock(s.bytes);
  s.imag = EngineBlock(s.bytes);
  // Both parts or none: if one allocation fails, the other block is given back and the array
  // becomes 0 x 0.
  if (!s.real || !s.imag) {
    ReleaseBlock(s.real);
    ReleaseBlock(s.imag);
    s.rows = s.cols = 0;
    s.bytes = 0;
    Problem("out of memory for a complex array");
    return s;
  }
  for (size_t i = 0; i < z.size(); ++i) {
    s.real[i] = z[i].real();
    s.imag[i] = z[i].imag();
  }
  return s;
}

// Turns a Value into a slot with its own copy of any array data, so the caller's Value need not
// outlive the call. One slot is pushed in every case, even when memory runs out, which keeps the
// argument count right.
void Engine::Impl::PushValue(const Value& v) {
  Slot s;
  if (v.is_scalar()) {
    std::complex<double> z = v.scalar();
    // An imaginary part of 0 or -0.0 makes the scalar real. NaN compares unequal to 0 and so keeps
    // the imaginary flag.
    s.flags = z.imag() != 0 ? (EfiFlagReal | EfiFlagImag) : EfiFlagReal;
    s.re = z.real();
    s.im = z.imag();
  } else if (v.is_matrix()) {
    const Matrix& m = v.matrix();
    s.flags = EfiFlagArray | EfiFlagReal | (m.complex() ? EfiFlagImag : 0u);
    s.rows = m.rows;
    s.cols = m.cols;
    uint64_t n = static_cast<uint64_t>(m.rows) * m.cols;
    // 3 rows with pad_rows 1 give a stride of 4. For 2 columns that is 64 bytes, from which
    // StrideOf gets the 4 back.
    uint64_t stride = static_cast<uint64_t>(m.rows) + v.pad_rows;
    size_t bytes = 0;
    // Empty arrays keep their shape, such as 0 x 5, and get no blocks.
    if (n == 0) {
      s.rows = m.rows;
      s.cols = m.cols;
    } else if (!ArrayBytes(stride, m.cols, &bytes)) {
      Problem("a " + std::to_string(m.rows) + " x " + std::to_string(m.cols) +
              " argument does not fit in memory; an empty array is pushed");
      s.rows = s.cols = 0;
    } else {
      if (m.re.size() != n || (m.complex() && m.im.size() != n))
        Problem("a matrix value's data does not match its dimensions; missing elements read as 0");
      s.bytes = bytes;
      s.real = EngineBlock(bytes);
      if (m.complex()) s.imag = EngineBlock(bytes);
      // A null pointer can only mean failure here, since empty arrays were handled above.
      if (!s.real || (m.complex() && !s.imag)) {
        ReleaseBlock(s.real);
        ReleaseBlock(s.imag);
        Problem("out of memory pushing a matrix; an empty array is pushed");
        s.rows = s.cols = 0;
        s.bytes = 0;
      } else {
        // Padding rows hold NaN so that a library reading them shows it.
        const double pad = std::numeric_limits<double>::quiet_NaN();
        for (uint32_t c = 0; c < m.cols; ++c) {
          for (uint64_t r = 0; r < stride; ++r) {
            // Meaningful for r < rows only; padding rows leave the loop body before using it.
            uint64_t src = r + static_cast<uint64_t>(c) * m.rows;
            uint64_t dst = r + c * stride;
            if (r >= m.rows) {
              s.real[dst] = pad;
              if (s.imag) s.imag[dst] = pad;
              continue;
            }
            s.real[dst] = src < m.re.size() ? m.re[src] : 0.0;
            if (s.imag) s.imag[dst] = src < m.im.size() ? m.im[src] : 0.0;
          }
        }
      }
    }
  } else if (v.is_string()) {
    s.flags = EfiFlagString;
    s.text = v.string();
  } else {
    // The remaining kind is a function. The slot shares its ownership, so the function lives at
    // least as long as the slot.
    s.fn = std::get<std::shared_ptr<FunctionValue>>(v.v);
    if (!s.fn) {
      Problem("a null function value is pushed as 0");
      s.flags = EfiFlagReal;
    } else {
      s.flags = EfiFlagFunction;
    }
  }
  // Added last, so extra bits join the kind bits chosen above and do not replace them.
  s.flags |= v.extra_flags;
  stack.push_back(std::move(s));
}

// Copies a slot into a plain Value without changing the stack. Arrays come out compact, whatever
// stride the slot has.
Value Engine::Impl::ToValue(const Slot& s) const {
  Value v;
  constexpr uint32_t kKindBits = EfiFlagReal | EfiFlagImag | EfiFlagArray | EfiFlagFunction | EfiFlagString;
  // Tested first because array slots carry the Real and Imag bits too and would otherwise be taken
  // for scalars.
  if (s.flags & EfiFlagArray) {
    Matrix m;
    m.rows = s.rows;
    m.cols = s.cols;
    size_t n = static_cast<size_t>(s.rows) * s.cols;
    uint64_t stride = StrideOf(s);
    // A part counts only when its flag is set and its pointer is present.
    const double* re = (s.flags & EfiFlagReal) ? s.real : nullptr;
    const double* im = (s.flags & EfiFlagImag) ? s.imag : nullptr;
    // The real part always gets n elements, zeros if absent. The imaginary part stays empty unless
    // there is data for it.
    m.re.assign(n, 0.0);
    if (im) m.im.assign(n, 0.0);
    for (uint32_t c = 0; c < s.cols; ++c)
      for (uint32_t r = 0; r < s.rows; ++r) {
        size_t k = r + static_cast<size_t>(c) * s.rows;
        uint64_t src = r + c * stride;
        if (re) m.re[k] = re[src];
        if (im) m.im[k] = im[src];
      }
    v = Value(std::move(m));
  } else if (s.flags & EfiFlagString) {
    v = Value(s.text);
  } else if ((s.flags & EfiFlagFunction) && s.fn) {
    v = Value(s.fn);
  } else {
    // A function slot without a function also ends here and reads as a number.
    v = Value(std::complex<double>((s.flags & EfiFlagReal) ? s.re : 0.0, (s.flags & EfiFlagImag) ? s.im : 0.0));
  }
  // A value taken off the stack is a plain value: its storage flags
  // (freeable, must-copy) and padding stay behind, so passing it on as an
  // argument does not hand its next library those rights. Other raw bits
  // (0x100, 0x400) mark what kind of value it is and go with it.
  v.extra_flags = s.flags & ~(kKindBits | EfiFlagFreeable | EfiFlagMustCopy);
  return v;
}

// --- Engine ---

Engine::Engine() : impl_(std::make_unique<Impl>()) {
  // The newest engine takes over the callbacks until it is destroyed or another one is
  // constructed.
  LiveEngines().push_back(this);
  g_current = impl_.get();
}

Engine::~Engine() {
  // Libraries go first, while this engine still serves the callbacks: a
  // library may give its blocks back as it unloads.
  for (size_t i = impl_->libraries.size(); i-- > 0;) {
    if (impl_->libraries[i]->module) FreeLibrary(impl_->libraries[i]->module);
    // Extra modules are unloaded after their library's main module, last one first.
    auto& extra = impl_->libraries[i]->extra_modules;
    for (size_t k = extra.size(); k-- > 0;) FreeLibrary(extra[k]);
  }
  impl_->libraries.clear();
  // Must run before the table is cleared, because ReleaseBlock looks each block up there.
  impl_->PopSlots(impl_->stack.size());
  // What remains was handed to libraries and not given back.
  for (auto& [p, b] : impl_->blocks) std::free(p);
  impl_->blocks.clear();
  auto& live = LiveEngines();
  // Engines may be destroyed in any order, so this one is removed wherever it stands, and the last
  // one left serves the callbacks.
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  g_current = live.empty() ? nullptr : Impl::Of(live.back());
}

Engine* Engine::Current() {
  auto& live = LiveEngines();
  return live.empty() ? nullptr : live.back();
}

const EfiCallbackTable* Engine::Callbacks() const { return &kCallbacks; }

// Load passes this value to efi_version, so a change affects only libraries loaded afterwards.
void Engine::SetEngineVersion(float v) { impl_->engine_version = v; }
void Engine::SetTolerance(double tol) { impl_->tolerance = tol; }
void Engine::SetOrigin(int32_t origin) { impl_->origin = origin; }
void Engine::SetSeed(uint64_t seed) { impl_->rng.seed(seed); }
// `k` counts from now: after 5 requests, k = 2 stores 7. Zero switches it off.
void Engine::FailAllocationAt(uint64_t k) { impl_->fail_at = k ? impl_->requests + k : 0; }
void Engine::BreakAtPoll(uint64_t k) { impl_->break_at = k ? impl_->polls + k : 0; }
uint64_t Engine::AllocationRequests() const { return impl_->requests; }
uint64_t Engine::Polls() const { return impl_->polls; }

namespace {
// Lock-free, so that a signal handler may set it.
std::atomic<bool> g_user_break{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

// The flag is shared by the whole process, not kept per engine. Relaxed order is enough because no
// other data is published through it.
void Engine::RequestUserBreak() { g_user_break.store(true, std::memory_order_relaxed); }
bool Engine::UserBreakRequested() { return g_user_break.load(std::memory_order_relaxed); }
void Engine::ClearUserBreak() { g_user_break.store(false, std::memory_order_relaxed); }

Library* Engine::Load(const std::string& path, std::string* error) {
  auto fail = [&](std::string why) -> Library* {
    if (error) *error = std::move(why);
    return nullptr;
  };
  HMODULE module = LoadLibrary(path.c_str());
  if (!module) return fail("cannot load " + path + ": " + LastLoadError());
  // A library already present is recognized by its module handle, not its path, so InitDLL does
  // not run again for it.
  for (auto& lib : impl_->libraries)
    if (lib->module == module) {
      FreeLibrary(module);  // drop the extra load; the library is already here
      return lib.get();
    }
  auto version = reinterpret_cast<EfiVersionFn>(GetProcAddress(module, "efi_version"));
  auto init = reinterpret_cast<EfiInitDLLFn>(GetProcAddress(module, "InitDLL"));
  auto execute = reinterpret_cast<EfiExecuteFn>(GetProcAddress(module, "ExecuteEFI"));
  // Names the first missing export in this order. These three are required; the two text exports
  // below may be null.
  const char* missing = !version ? "efi_version" : !init ? "InitDLL" : !execute ? "ExecuteEFI" : nullptr;
  if (missing) {
    FreeLibrary(module);
    return fail(path + " is no external-function library: it lacks the export " + missing);
  }
  auto lib = std::make_unique<Library>();
  lib->module = module;
  lib->path = path;
  lib->execute = execute;
  lib->get_parameters = reinterpret_cast<EfiGetTextFn>(GetProcAddress(module, "GetParameters"));
  lib->get_description = reinterpret_cast<EfiGetTextFn>(GetProcAddress(module, "GetDescription"));
  // The version exchange comes before InitDLL, with the version this engine claims.
  version(&lib->version, impl_->engine_version);

  // Preset to nothing, so a library that leaves an output untouched is read as having no entries.
  EfiFunctionInfo* infos = nullptr;
  int32_t count = 0;
  EfiMessageTable messages = nullptr;
  int32_t message_count = 0;
  // The library can already use the callbacks here, before it appears in Libraries().
  init(&infos, &count, &kCallbacks, &messages, &message_count, module);
  // Counts far beyond any real library mean garbage; take nothing then.
  constexpr int32_t kSane = 1 << 20;
  if (count < 0 || count > kSane || (count > 0 && !infos)) {
    impl_->Problem(path + ": InitDLL answered " + std::to_string(count) + " functions at " +
                   (infos ? "a table" : "no table") + "; no function is taken");
    count = 0;
  }
  if (message_count < 0 || message_count > kSane || (message_count > 0 && !messages)) {
    impl_->Problem(path + ": InitDLL answered " + std::to_string(message_count) + " messages; none is taken");
    message_count = 0;
  }
  // The entries are copied but their name pointers are not, so they need the module to stay
  // loaded.
  lib->functions.assign(infos, infos + count);
  lib->messages.reserve(static_cast<size_t>(message_count));
  // A null message becomes an empty text so that later messages keep their index.
  for (int32_t i = 0; i < message_count; ++i) lib->messages.emplace_back(messages[i] ? messages[i] : "");
  // The list holds pointers, so a Library* returned earlier stays valid when the list grows.
  impl_->libraries.push_back(std::move(lib));
  return impl_->libraries.back().get();
}

const std::vector<std::unique_ptr<Library>>& Engine::Libraries() const { return impl_->libraries; }

// Searches in load order; when two libraries share a function name, the one loaded first wins.
std::pair<Library*, int32_t> Engine::Find(const std::string& name) const {
  for (auto& lib : impl_->libraries) {
    int32_t i = lib->Find(name);
    if (i >= 0) return {lib.get(), i};
  }
  return {nullptr, -1};
}

CallResult Engine::Call(const std::string& name, const std::vector<Value>& args) {
  auto [lib, index] = Find(name);
  if (!lib) {
    CallResult r;
    r.problems.push_back("no loaded library has a function named " + name);
    return r;
  }
  return Call(*lib, index, args);
}

// Runs one function: takes a frame, pushes the arguments, lets the library work on the stack,
// reads the result and restores the stack to its former height. Functions may call back into Call,
// each nesting level using its own frame.
CallResult Engine::Call(Library& lib, int32_t index, const std::vector<Value>& args) {
  Impl& e = *impl_;
  CallResult r;
  if (index < 0 || static_cast<size_t>(index) >= lib.functions.size() || !lib.execute) {
    r.problems.push_back(lib.path + " has no function " + std::to_string(index));
    return r;
  }
  // Frames are reused by depth. They are held by pointer, so contexts already handed out keep
  // their addresses when a nested call grows the pool.
  if (e.depth == e.frames.size()) e.frames.push_back(std::make_unique<Frame>());
  Frame* f = e.frames[e.depth].get();
  const size_t base = e.stack.size();
  f->Reset(&lib, base, args.size());
  // Raised before the arguments are pushed, so problems found while pushing them are recorded in
  // this call's frame.
  ++e.depth;
  for (const Value& a : args) e.PushValue(a);

  lib.execute(&f->call, &f->args, index, 0);

  const size_t after = e.stack.size();  // never below `base`: pops stop at the frame's floor
  r.stack_change = static_cast<int32_t>(after - base);
  // A reported error takes precedence, even if the library also left a result on the stack.
  if (!f->reports.empty()) {
    r.error = f->reports.front();
  } else if (after == base + 1) {
    r.ok = true;
    r.value = e.ToValue(e.stack.back());
  } else {
    // Accepted protocol: the library pops its arguments and pushes one
    // result. Anything else is kept as a problem, with the top (if any
    // value above the arguments' base remains) as the value.
    f->problems.push_back(lib.path + ": function " + std::to_string(index) + " left " +
                          std::to_string(after - base) + " values on the stack for " +
                          std::to_string(args.size()) + " arguments and reported no error");
    if (after > base) r.value = e.ToValue(e.stack.back());
  }
  e.PopSlots(e.stack.size() - base);
  // Moved out before the depth drops, since the next call at this depth resets the frame.
  r.reports = std::move(f->reports);
  r.problems = std::move(f->problems);
  --e.depth;
  // Handles are kept while any call or function value is still running, because an outer library
  // may still use them.
  if (e.depth == 0 && e.function_calls_running == 0) e.function_handles.clear();
  return r;
}

void Engine::Push(const Value& v) { impl_->PushValue(v); }
size_t Engine::StackSize() const { return impl_->stack.size(); }
// An empty stack gives a default Value.
Value Engine::Top() const { return impl_->stack.empty() ? Value() : impl_->ToValue(impl_->stack.back()); }
void Engine::PopValue() { impl_->PopSlots(1); }

std::vector<ErrorReport> Engine::TakeErrors() {
  std::vector<ErrorReport> out;
  out.swap(impl_->loose_errors);
  return out;
}

std::vector<std::string> Engine::TakeProblems() {
  std::vector<std::string> out;
  // Emptying the list also lets Problem record again once its limit was reached.
  out.swap(impl_->loose_problems);
  return out;
}

size_t Engine::LiveBlocks() const { return impl_->live_blocks; }
size_t Engine::LiveBytes() const { return impl_->live_bytes; }
size_t Engine::StackBlocks() const { return impl_->stack_blocks; }
// Returns a reference to the live list, which changes as faults are recorded or cleared.
const std::vector<AllocatorFault>& Engine::Faults() const { return impl_->faults; }
void Engine::ClearFaults() { impl_->faults.clear(); }
std::pair<intptr_t, intptr_t> Engine::LastForwarded() const { return impl_->forwarded; }

}  // namespace engine
