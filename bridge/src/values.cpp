#include "bridge/src/values.h"


#include <cmath>
#include <cstring>
#include <new>

#include "bridge/src/globals.h"
#include "bridge/src/memory.h"
#include "platform/base/fpenv.h"

namespace vorn {

namespace {

// Dereferences the table unchecked, so the value classes may be used only while `g.callbacks` is
// set.
const EfiCallbackTable& Cb() { return *g.callbacks; }

// A scalar with any of these bits is no number; a scalar with any of the
// kNoScalar bits is refused as a scalar argument.
constexpr uint32_t kNotANumber = EfiFlagNotANumber;
constexpr uint32_t kNoScalar = EfiFlagString | EfiFlagOther400 | EfiFlagFunction | EfiFlagArray;
static_assert(kNoScalar == 0x1604);
// An array the bridge may free itself: freeable, and not to be copied.
constexpr uint32_t kFreeableArrayBits = EfiFlagMustCopy | EfiFlagFreeable | EfiFlagArray;
constexpr uint32_t kFreeableArray = EfiFlagFreeable | EfiFlagArray;

}  // namespace

// The first failure wins: once a code or a blamed handle is recorded, later ones are dropped. A
// null handle puts the blame on the default.
void cVORNStackType::Record(int32_t code, void* handle) {
  if (code == 0 || error_ != 0 || blame_ != nullptr) return;
  error_ = code;
  blame_ = handle ? handle : default_blame_;
}

// Turns the zero-based argument `i` of `n` into its handle and stack depth. The last argument lies
// on top: with n = 3, argument 0 is at depth 3 and argument 2 at depth 1. Without arguments the
// context itself serves as the handle.
ValuePlace ValuePlace::Of(void* context, int32_t i, int32_t n) {
  if (n == 0) return {context, 1};
  void* h = (context && g.callbacks->EfiArgumentAt) ? g.callbacks->EfiArgumentAt(i + 1, n, context) : nullptr;
  return {h, n - i};
}

void ReleaseEngineValue(int32_t depth) {
  if (depth != 1) return;
  const auto& cb = Cb();
  uint32_t flags = cb.EfiTypeFlagsAt(1);
  if ((flags & kFreeableArrayBits) != kFreeableArray) return;
  size_t bytes = cb.EfiByteSizeAt(1);
  double* re = (flags & EfiFlagReal) ? cb.EfiRealDataAt(1) : nullptr;
  double* im = (flags & EfiFlagImag) ? cb.EfiImagDataAt(1) : nullptr;
  if (re) cb.EfiFree(re, bytes);
  if (im && im != re) cb.EfiFree(im, bytes);
  cb.EfiPop(1);
  cb.EfiPushReal(0.0);
}

// ---------------------------------------------------------------------------
// Arrays: complex and real matrices and vectors share one implementation.
// A vector's part is viewed as a one-column set whose column pointer is the
// PackVector's own pointer field.

namespace {

// For a vector, `re` and `im` point at the pointer fields inside the object itself, so the view is
// valid only as long as that object and follows changes to its fields.
struct Parts {
  uint32_t rows = 0, cols = 0;
  double** re = nullptr;  // column pointers, null when the part is absent
  double** im = nullptr;
};

// Reads an engine array's geometry; false when it is malformed (a column
// stride shorter than a column).
bool EngineStride(int32_t depth, uint32_t rows, uint32_t cols, uint64_t* stride) {
  // Without columns the division below would be by zero.
  if (cols == 0) {
    *stride = 0;
    return true;
  }
  // The stride counts doubles, not bytes. Two columns of 3 rows in 64 bytes give 64 / 16 = 4, a
  // column with one double of padding; 40 bytes give 2, which is less than 3 and refused.
  uint64_t bytes = Cb().EfiByteSizeAt(depth);
  *stride = bytes / (8ull * cols);
  return *stride >= rows;
}

bool ColumnsPresent(double* const* part, uint32_t cols) {
  for (uint32_t k = 0; k < cols; ++k)
    if (!part[k]) return false;
  return true;
}

}  // namespace

// `complex_` and `vector_` choose among four kinds, and `vector_` decides whether `vec_` or `arr_`
// is in use. The shared code works on the view made by View, so a vector is handled as a matrix of
// one column.
class cVORNArray : public cVORNDataType {
 public:
  cVORNArray(cVORNStackType* owner, ValuePlace p, bool complex, bool vector)
      : cVORNDataType(owner, p.handle, p.depth), complex_(complex), vector_(vector) {}

  void* ArgumentData() override { return vector_ ? static_cast<void*>(&vec_) : static_cast<void*>(&arr_); }
  void* ResultData() override { return ArgumentData(); }

  // Flag 1 copies the data and then releases the engine value. With another flag the parts point
  // into the engine's memory, unless the engine marks the value as one that must be copied. A
  // plain number is taken as a 1 by 1 array.
  int32_t Fetch(int32_t flag) override {
    // A value already held is not overwritten; Reset must come before a second fetch.
    if (Holds()) {
      Fail(complex_ ? kMsgGeneralProtection : kMsgNullPointer);
      if (flag == 1) ReleaseEngineValue(depth_);
      return 0;
    }
    uint32_t flags = Cb().EfiTypeFlagsAt(depth_);
    if (!(flags & EfiFlagArray)) return FetchScalar(flags);
    int32_t ok = FetchArray(flags, flag == 1 || (flags & EfiFlagMustCopy));
    // Must follow the copy, since the release frees the blocks that were read.
    if (flag == 1) ReleaseEngineValue(depth_);
    return ok;
  }

  // Writes the engine's value into storage the caller provided, whose pointers and dimensions
  // CopyIn took over before. Nothing is allocated, so the shape must match exactly.
  int32_t FetchInto() override {
    Parts s = View();
    // Only first columns are tested here; FetchArrayInto looks at the others before it writes.
    bool missing = s.rows == 0 || s.cols == 0 || (!s.re && !s.im) || (s.re && !s.re[0]) || (s.im && !s.im[0]);
    uint32_t flags = Cb().EfiTypeFlagsAt(depth_);
    if (missing) {
      Fail(kMsgNullPointer);
      if (flags & EfiFlagArray) ReleaseEngineValue(depth_);
      return 0;
    }
    if (!(flags & EfiFlagArray)) {
      if (flags & kNotANumber) return Fail(kMsgMustBeArray);
      if (s.rows != 1 || s.cols != 1) return Fail(kMsgIncompatibleDims);
      double x = Cb().EfiRealAt(depth_), y = Cb().EfiImagAt(depth_);
      // A part equal to zero may lack storage, any other may not: 3+0i fits storage with a real
      // part only, 3+2i does not, and 0+2i fits storage with an imaginary part only.
      if (y != 0.0 && !s.im) return Fail(kMsgMustBeReal);
      if (x != 0.0 && !s.re) return Fail(kMsgMustBeImaginary);
      if (s.re) s.re[0][0] = x;
      if (s.im) s.im[0][0] = y;
      return 1;
    }
    int32_t ok = FetchArrayInto(flags, s);
    ReleaseEngineValue(depth_);
    return ok;
  }

  // Does everything that can fail, checks and allocations, before anything is pushed, so a refusal
  // leaves the engine's stack as it was. Flag 1 asks for blocks whose ownership can pass to the
  // engine.
  int32_t PrepareStore(int32_t flag) override {
    prepared_ = false;
    Parts s = View();
    // A part whose first column is null counts as absent, and the other part may still be stored
    // alone.
    bool re = s.re && s.re[0], im = s.im && s.im[0];
    if (!re && !im) return Fail(kMsgNullPointer);
    if (s.rows == 0 || s.cols == 0) return Fail(kMsgNoReturnArray);
    // The engine is told the byte size of a part: it must fit a size_t.
    if (static_cast<uint64_t>(s.rows) * s.cols > SIZE_MAX / sizeof(double)) return Fail(kMsgNoMemory);
    if ((re && !ColumnsPresent(s.re, s.cols)) || (im && !ColumnsPresent(s.im, s.cols)))
      return Fail(kMsgNullPointer);
    bool own = flag == 1;
    push_re_ = re ? Contiguous(s.re, s.rows, s.cols, own, nullptr) : nullptr;
    if (re && !push_re_) return Fail(kMsgNoMemory);
    // The real block is passed along so that a block shared by both parts is not handed over
    // twice; the imaginary part then gets a copy.
    push_im_ = im ? Contiguous(s.im, s.rows, s.cols, own, push_re_) : nullptr;
    if (im && !push_im_) return Fail(kMsgNoMemory);
    push_rows_ = s.rows;
    push_cols_ = s.cols;
    push_own_ = own;
    prepared_ = true;
    return 1;
  }

  int32_t Store(int32_t flag) override {
    // An earlier PrepareStore is reused only if it was made for the same ownership; otherwise the
    // blocks might not be fit to hand over.
    if (!prepared_ || push_own_ != (flag == 1))
      if (!PrepareStore(flag)) return 0;
    // A preparation serves one push: after an owning store the blocks belong to the engine, so the
    // next Store has to prepare again.
    prepared_ = false;
    uint32_t flags = EfiFlagArray | (push_re_ ? EfiFlagReal : 0u) | (push_im_ ? EfiFlagImag : 0u);
    if (push_own_) flags |= EfiFlagFreeable;
    size_t bytes = static_cast<size_t>(push_rows_) * push_cols_ * sizeof(double);
    // However large the array, a store adds one stack value; Call relies on this when it pops the
    // parameters already pushed.
    Cb().EfiPushReal(0.0);
    Cb().EfiMakeArray(flags, push_re_, push_im_, bytes, push_rows_, push_cols_);
    if (push_own_) {
      // The engine owns the data blocks now; the column-pointer arrays stay
      // temporary memory of the call.
      g_temp.Detach(push_re_);
      g_temp.Detach(push_im_);
    }
    return 1;
  }

  // Takes over the dimensions and pointers, not the data: the caller's blocks must stay valid
  // until Store or FetchInto has used them. On refusal the object is left empty.
  int32_t CopyIn(const void* value) override {
    Reset();
    if (!value) return Fail(kMsgNullPointer);
    Parts in;
    if (vector_) {
      const auto* v = static_cast<const PackVector*>(value);
      vec_.length = v->length;
      vec_.real = v->real;
      vec_.imag = complex_ ? v->imag : nullptr;  // a real vector is only its leading part
      in = View();
    } else {
      const auto* a = static_cast<const PackArray*>(value);
      arr_.rows = a->rows;
      arr_.cols = a->cols;
      arr_.real = a->real;
      arr_.imag = complex_ ? a->imag : nullptr;  // a real matrix is only its leading part
      in = View();
    }
    if (in.rows == 0 || in.cols == 0 || (!in.re && !in.im)) {
      Reset();
      return Fail(kMsgNoReturnArray);
    }
    // A null first column is refused here only when the other part is absent. With both parts
    // given, PrepareStore leaves such a part out and FetchInto refuses it.
    if ((in.re && !in.re[0] && !in.im) || (in.im && !in.im[0] && !in.re)) {
      Reset();
      return Fail(kMsgNullPointer);
    }
    return 1;
  }

  // Forgets the pointers without freeing anything; blocks made by a copying fetch stay in the
  // temporary memory.
  void Reset() override {
    arr_ = PackArray{};
    vec_ = PackVector{};
    prepared_ = false;
  }

  int32_t IsRealVector() override { return !complex_ && vector_; }
  int32_t IsRealMatrix() override { return !complex_ && !vector_; }
  int32_t IsComplexVector() override { return complex_ && vector_; }
  int32_t IsComplexMatrix() override { return complex_ && !vector_; }

 private:
  // Looks at the pointers, not the dimensions, so a fetched empty array counts as nothing held and
  // may be fetched over.
  bool Holds() const { return vector_ ? (vec_.real || vec_.imag) : (arr_.real || arr_.imag); }

  Parts View() {
    Parts p;
    if (vector_) {
      p.rows = vec_.length;
      p.cols = 1;
      p.re = vec_.real ? &vec_.real : nullptr;
      p.im = vec_.imag ? &vec_.imag : nullptr;
    } else {
      p.rows = arr_.rows;
      p.cols = arr_.cols;
      p.re = arr_.real;
      p.im = arr_.imag;
    }
    return p;
  }

  // One part of a fetched value: `data` with column stride `stride` (0 for a
  // scalar part given in `scalar`), in place or copied.
  bool TakePart(const double* data, uint64_t stride, uint32_t rows, uint32_t cols, bool copy,
                double*** cols_out, double** vec_out) {
    if (vector_) {
      // In place, the vector is just the engine's pointer; the stride does not matter, as there is
      // only one column.
      if (!copy) {
        *vec_out = const_cast<double*>(data);
        return true;
      }
      double* b = g_temp.AllocateDoubles(rows);
      if (!b) return false;
      std::memcpy(b, data, sizeof(double) * rows);
      *vec_out = b;
      return true;
    }
    if (!copy) {
      // Only the array of column pointers is allocated. With a stride of 4, column 2 starts at
      // data + 8, whatever the row count.
      double** set = g_temp.AllocatePointers(cols);
      if (!set) return false;
      for (uint32_t k = 0; k < cols; ++k) set[k] = const_cast<double*>(data) + k * stride;
      *cols_out = set;
      return true;
    }
    double** set = g_temp.AllocateColumnSet(cols, rows);
    if (!set) return false;
    // Each column is copied by its row count, which leaves out the padding that a stride longer
    // than a column brings.
    for (uint32_t k = 0; k < cols; ++k) std::memcpy(set[k], data + k * stride, sizeof(double) * rows);
    *cols_out = set;
    return true;
  }

  // Undoes TakePart and needs the same `copy` as that call. A vector viewed in place has nothing
  // to give back, because its data are the engine's.
  void DropPart(double** set, double* vec, bool copy) {
    if (vector_) {
      if (copy) g_temp.Free(vec);
    } else if (copy) {
      g_temp.FreeColumnSet(set);
    } else {
      g_temp.Free(set);
    }
  }

  // Checks type, shape and stride before it allocates, and sets the fields only at the end, so a
  // failed fetch leaves the object without a value.
  int32_t FetchArray(uint32_t flags, bool copy) {
    const auto& cb = Cb();
    double* re = (flags & EfiFlagReal) ? cb.EfiRealDataAt(depth_) : nullptr;
    double* im = (flags & EfiFlagImag) ? cb.EfiImagDataAt(depth_) : nullptr;
    if (complex_) {
      if (!re && !im) return Fail(kMsgNullPointer);
    } else {
      // A real value: an imaginary flag without imaginary data is accepted.
      if (cb.EfiImagDataAt(depth_) || !re) return Fail(kMsgMustBeReal);
      im = nullptr;
    }
    uint32_t rows = cb.EfiRowsAt(depth_), cols = cb.EfiColsAt(depth_);
    // Only a column passes as a vector; a single row of several elements is refused.
    if (vector_ && cols != 1) return Fail(kMsgMustBeVector);
    uint64_t stride = 0;
    if (!EngineStride(depth_, rows, cols, &stride)) return Fail(kMsgNullPointer);
    if (rows == 0 || cols == 0) {
      // An empty array: its dimensions and no parts.
      SetFetched(rows, cols, nullptr, nullptr, nullptr, nullptr);
      return 1;
    }
    double** rs = nullptr; double** is = nullptr;
    double* rv = nullptr; double* iv = nullptr;
    if (re && !TakePart(re, stride, rows, cols, copy, &rs, &rv)) return Fail(kMsgNoMemory);
    if (im && !TakePart(im, stride, rows, cols, copy, &is, &iv)) {
      // The real part was already taken and is not yet stored in the object, so it has to be given
      // back here.
      if (re) DropPart(rs, rv, copy);
      return Fail(kMsgNoMemory);
    }
    SetFetched(rows, cols, rs, is, rv, iv);
    return 1;
  }

  int32_t FetchScalar(uint32_t flags) {
    if (flags & kNotANumber) return Fail(kMsgMustBeArray);
    double x = Cb().EfiRealAt(depth_), y = Cb().EfiImagAt(depth_);
    if (!complex_ && y != 0.0) return Fail(kMsgMustBeReal);
    // The imaginary part is made only when nonzero: 3+0i reaches the pack with a null imaginary
    // pointer, as a real value would.
    bool with_im = complex_ && y != 0.0;
    double** rs = nullptr; double** is = nullptr;
    double* rv = nullptr; double* iv = nullptr;
    // Copied whatever the fetch flag says, since `x` and `y` are locals that end with this method.
    if (!TakePart(&x, 1, 1, 1, true, &rs, &rv)) return Fail(kMsgNoMemory);
    if (with_im && !TakePart(&y, 1, 1, 1, true, &is, &iv)) {
      DropPart(rs, rv, true);
      return Fail(kMsgNoMemory);
    }
    SetFetched(1, 1, rs, is, rv, iv);
    return 1;
  }

  // A vector keeps the row count as its length and drops the column count, which FetchArray has
  // checked to be 1.
  void SetFetched(uint32_t rows, uint32_t cols, double** rs, double** is, double* rv, double* iv) {
    if (vector_) {
      vec_.length = rows;
      vec_.real = rv;
      vec_.imag = iv;
    } else {
      arr_.rows = rows;
      arr_.cols = cols;
      arr_.real = rs;
      arr_.imag = is;
    }
  }

  // All refusals come before the first write, so storage that does not fit is left unchanged.
  int32_t FetchArrayInto(uint32_t flags, const Parts& s) {
    const auto& cb = Cb();
    double* re = (flags & EfiFlagReal) ? cb.EfiRealDataAt(depth_) : nullptr;
    double* im = (flags & EfiFlagImag) ? cb.EfiImagDataAt(depth_) : nullptr;
    if (!re && !im) return Fail(kMsgNullPointer);
    uint32_t rows = cb.EfiRowsAt(depth_), cols = cb.EfiColsAt(depth_);
    if (vector_ && cols != 1) return Fail(kMsgMustBeVector);
    if (rows != s.rows || cols != s.cols) return Fail(kMsgIncompatibleDims);
    uint64_t stride = 0;
    if (!EngineStride(depth_, rows, cols, &stride)) return Fail(kMsgNullPointer);
    // Tests whichever part is there, then the imaginary one when both are. FetchInto has made sure
    // that at least one exists.
    if (!ColumnsPresent(s.re ? s.re : s.im, s.cols) || (s.re && s.im && !ColumnsPresent(s.im, s.cols)))
      return Fail(kMsgNullPointer);
    // The presence of a part decides here, not its values: an imaginary part full of zeros is
    // still refused when the storage has none.
    if (im && !s.im) return Fail(kMsgMustBeReal);
    if (re && !s.re) return Fail(complex_ ? kMsgMustBeImaginary : kMsgMustBeReal);
    for (uint32_t k = 0; k < cols; ++k) {
      // A part the storage has but the engine value lacks is filled with zeros, so no old numbers
      // remain in it.
      if (s.im) {
        if (im) std::memcpy(s.im[k], im + k * stride, sizeof(double) * rows);
        else std::memset(s.im[k], 0, sizeof(double) * rows);
      }
      if (s.re) {
        if (re) std::memcpy(s.re[k], re + k * stride, sizeof(double) * rows);
        else std::memset(s.re[k], 0, sizeof(double) * rows);
      }
    }
    return 1;
  }

  // The part as one run of rows x cols doubles. With `own` it must also be a
  // whole block of temporary memory that can be handed over (and not the
  // block of the other part); otherwise it is gathered into a new one.
  double* Contiguous(double* const* part, uint32_t rows, uint32_t cols, bool own, const double* other) {
    // Widened before multiplying, as the product of two 32-bit counts can exceed 32 bits.
    uint64_t n = static_cast<uint64_t>(rows) * cols;
    double* first = part[0];
    bool contiguous = true;
    // Every column must start where the one before ends: with 3 rows, column 1 at first + 3 and
    // column 2 at first + 6. A single column passes without a test.
    for (uint32_t k = 1; k < cols && contiguous; ++k) contiguous = part[k] == first + static_cast<uint64_t>(k) * rows;
    // When the engine takes no ownership, any contiguous run is used where it lies, including
    // memory that did not come from `g_temp`.
    if (contiguous && (!own || (first != other && g_temp.SizeOf(first) >= n * sizeof(double)))) return first;
    double* b = g_temp.AllocateDoubles(n);
    if (!b) return nullptr;
    for (uint32_t k = 0; k < cols; ++k) std::memcpy(b + static_cast<uint64_t>(k) * rows, part[k], sizeof(double) * rows);
    return b;
  }

  bool complex_, vector_;
  PackArray arr_{};
  PackVector vec_{};
  // True between PrepareStore and the Store that uses it; the `push_` fields below mean something
  // only during that time.
  bool prepared_ = false;
  bool push_own_ = false;
  double* push_re_ = nullptr;
  double* push_im_ = nullptr;
  uint32_t push_rows_ = 0, push_cols_ = 0;
};

// The four array kinds of the family: each is the shared array object fixed
// to its parts and shape, so each kind answers its own predicate.
class cVORNComplexMatrix final : public cVORNArray {
 public:
  cVORNComplexMatrix(cVORNStackType* owner, ValuePlace p) : cVORNArray(owner, p, true, false) {}
};
class cVORNComplexVector final : public cVORNArray {
 public:
  cVORNComplexVector(cVORNStackType* owner, ValuePlace p) : cVORNArray(owner, p, true, true) {}
};
class cVORNRealMatrix final : public cVORNArray {
 public:
  cVORNRealMatrix(cVORNStackType* owner, ValuePlace p) : cVORNArray(owner, p, false, false) {}
};
class cVORNRealVector final : public cVORNArray {
 public:
  cVORNRealVector(cVORNStackType* owner, ValuePlace p) : cVORNArray(owner, p, false, true) {}
};

// ---------------------------------------------------------------------------
// Scalars.

namespace {

// The rules every scalar argument shares; 0 when refused.
int32_t ScalarFlagsRefused(uint32_t flags, int32_t fetch_flag) {
  // This flag is refused only when fetching with flag 1; with other flags such a value goes on to
  // the general test.
  if (fetch_flag == 1 && (flags & EfiFlagOther100)) return kMsgMustBeScalar;
  if (flags & kNoScalar) return kMsgMustBeScalar;
  // Zero lets the value through; the callers fail with any other return as the message.
  return 0;
}

}  // namespace

// One field serves both directions: Fetch or CopyIn fills it, a pack can write it through
// ResultData, and Store pushes it. The store flag is ignored, since a number is pushed by value
// and has no block to hand over.
class cVORNRealScalar : public cVORNDataType {
 public:
  using cVORNDataType::cVORNDataType;
  void* ArgumentData() override { return &x_; }
  void* ResultData() override { return &x_; }
  int32_t Fetch(int32_t flag) override {
    uint32_t flags = Cb().EfiTypeFlagsAt(depth_);
    if (int32_t m = ScalarFlagsRefused(flags, flag)) return Fail(m);
    // The comparison is exact, and a NaN imaginary part is unequal to zero too, so it is refused
    // as well.
    if (Cb().EfiImagAt(depth_) != 0.0) return Fail(kMsgMustBeReal);
    x_ = Cb().EfiRealAt(depth_);
    return 1;
  }
  int32_t Store(int32_t) override {
    Cb().EfiPushReal(x_);
    return 1;
  }
  int32_t CopyIn(const void* value) override {
    if (!value) return Fail(kMsgNullPointer);
    std::memcpy(&x_, value, sizeof x_);
    return 1;
  }
  int32_t IsRealScalar() override { return 1; }

 private:
  double x_ = 0.0;
};

// The two doubles lie side by side, real part first, and CopyIn expects the same layout from the
// caller.
class cVORNComplexScalar : public cVORNDataType {
 public:
  using cVORNDataType::cVORNDataType;
  void* ArgumentData() override { return z_; }
  void* ResultData() override { return z_; }
  int32_t Fetch(int32_t flag) override {
    uint32_t flags = Cb().EfiTypeFlagsAt(depth_);
    if (int32_t m = ScalarFlagsRefused(flags, flag)) return Fail(m);
    z_[0] = Cb().EfiRealAt(depth_);
    z_[1] = Cb().EfiImagAt(depth_);
    return 1;
  }
  int32_t Store(int32_t) override {
    // Pushes the simplest kind that holds the value: (3, 0) as a real, (0, 2) as an imaginary, (3,
    // 2) as a complex number. Zero in both parts becomes a real 0.
    if (z_[1] == 0.0) Cb().EfiPushReal(z_[0]);
    else if (z_[0] == 0.0) Cb().EfiPushImaginary(z_[1]);
    else Cb().EfiPushComplex(z_[0], z_[1]);
    return 1;
  }
  int32_t CopyIn(const void* value) override {
    if (!value) return Fail(kMsgNullPointer);
    std::memcpy(z_, value, sizeof z_);
    return 1;
  }
  int32_t IsComplexScalar() override { return 1; }

 private:
  double z_[2] = {0.0, 0.0};
};

// The engine holds numbers as doubles, so Fetch has to decide which of them count as a 32-bit
// integer; the way back is exact.
class cVORNSignedInteger : public cVORNDataType {
 public:
  using cVORNDataType::cVORNDataType;
  void* ArgumentData() override { return &v_; }
  void* ResultData() override { return &v_; }
  int32_t Fetch(int32_t flag) override {
    uint32_t flags = Cb().EfiTypeFlagsAt(depth_);
    if (int32_t m = ScalarFlagsRefused(flags, flag)) return Fail(m);
    if (Cb().EfiImagAt(depth_) != 0.0) return Fail(kMsgMustBeReal);
    double x = Cb().EfiRealAt(depth_);
    // NaN is no integer; infinities are out of range. Decided before any
    // arithmetic: inf - inf would raise the invalid-operation exception.
    if (std::isnan(x)) return Fail(kMsgMustBeInteger);
    // The sign picks the message here, because the range tests further down are not reached with
    // an infinity.
    if (std::isinf(x)) return Fail(x > 0 ? kMsgIntegerTooLarge : kMsgIntegerTooSmall);
    double r = std::floor(x + 0.5);
    // The tolerance is relative: 2.5 rounds to 3, and the difference of 0.5 far exceeds 2.5e-14,
    // so it is refused. Around zero there is no slack: 0 passes, 1e-20 does not. A fraction beyond
    // the range, such as 3000000000.5, is reported as no integer.
    if (std::fabs(r - x) > std::fabs(x) * 1e-14) return Fail(kMsgMustBeInteger);
    // Both limits are themselves refused. A value just inside that rounds onto a limit, such as
    // 2147483646.99999, still fits the cast below.
    if (x >= 2147483647.0) return Fail(kMsgIntegerTooLarge);
    if (x <= -2147483648.0) return Fail(kMsgIntegerTooSmall);
    v_ = static_cast<int32_t>(r);
    return 1;
  }
  int32_t Store(int32_t) override {
    Cb().EfiPushReal(static_cast<double>(v_));
    return 1;
  }
  int32_t CopyIn(const void* value) override {
    if (!value) return Fail(kMsgNullPointer);
    std::memcpy(&v_, value, sizeof v_);
    return 1;
  }
  int32_t IsSignedInteger() override { return 1; }

 private:
  int32_t v_ = 0;
};

// ---------------------------------------------------------------------------
// File names.

class cVORNFileName : public cVORNDataType {
 public:
  // The extension is kept as a pointer, not copied, so the string must live until the fetch; null
  // counts as no extension.
  cVORNFileName(cVORNStackType* owner, ValuePlace p, bool output, const char* ext)
      : cVORNDataType(owner, p.handle, p.depth), output_(output), ext_(ext ? ext : "") {
    std::memset(buffer_, 0, sizeof buffer_);
  }
  void* ArgumentData() override { return buffer_; }
  void* ResultData() override { return buffer_; }
  int32_t Fetch(int32_t) override {
    uint32_t flags = Cb().EfiTypeFlagsAt(depth_);
    if (!(flags & EfiFlagString)) return Fail(kMsgFileName);
    const char* s = Cb().EfiStringAt ? Cb().EfiStringAt(depth_) : nullptr;
    if (!s) return Fail(kMsgFileName);
    // A name that does not fit the buffer is refused rather than cut short.
    if (!Cb().EfiCopyString || !Cb().EfiCopyString(buffer_, Size(), s, ext_)) {
      // Nothing of a name that could not be copied whole is left behind.
      buffer_[0] = 0;
      return Fail(kMsgFileName);
    }
    // An empty output name, by contrast, is accepted.
    if (!output_ && buffer_[0] == 0) return 0;  // an empty input name fails without a message
    return 1;
  }
  // A file name is an argument only: it cannot be pushed, and the failure carries no message.
  int32_t Store(int32_t) override { return 0; }
  int32_t CopyIn(const void* value) override {
    if (!value || output_) return value ? 0 : Fail(kMsgNullPointer);
    const char* s = static_cast<const char*>(value);
    // The length is bounded, so a string without a terminator is not read beyond the limit. With
    // 1032 bytes, a name of 1031 characters fits with its terminator and one of 1032 is refused.
    size_t n = strnlen(s, Size());
    if (n >= Size()) return Fail(kMsgFileName);
    std::memcpy(buffer_, s, n + 1);
    return 1;
  }
  int32_t IsInFile() override { return !output_; }
  int32_t IsOutFile() override { return output_; }

 private:
  size_t Size() const { return output_ ? 1036 : 1032; }
  bool output_;
  const char* ext_;
  char buffer_[1036];
};

// Input and output file names: one name object each, the output one also
// accepting an empty name.
class cVORNInFile final : public cVORNFileName {
 public:
  cVORNInFile(cVORNStackType* owner, ValuePlace p, const char* ext) : cVORNFileName(owner, p, false, ext) {}
};
class cVORNOutFile final : public cVORNFileName {
 public:
  cVORNOutFile(cVORNStackType* owner, ValuePlace p, const char* ext) : cVORNFileName(owner, p, true, ext) {}
};

// ---------------------------------------------------------------------------
// Any value: the kind is chosen by what the engine holds.

class cVORNAnyVal : public cVORNDataType {
 public:
  cVORNAnyVal(cVORNStackType* owner, ValuePlace p) : cVORNDataType(owner, p.handle, p.depth), place_(p) {
    value_.type = PackNone;
  }
  ~cVORNAnyVal() override { delete inner_; }

  void* ArgumentData() override {
    if (!inner_) return nullptr;
    // Fetch never chooses the integer type, which can come only from a caller through CopyIn.
    if (held_ == PackInteger) {
      Fail(kMsgNullPointer);
      return nullptr;
    }
    PackAnyValue v{};
    v.type = held_;
    // Only the bytes of the held type are copied, since the inner object's own storage may be no
    // longer than that.
    std::memcpy(&v.value, inner_->ArgumentData(), ValueBytes(held_));
    value_ = v;
    return &value_;
  }
  void* ResultData() override { return &value_; }

  int32_t Fetch(int32_t flag) override {
    Drop();
    uint32_t flags = Cb().EfiTypeFlagsAt(depth_);
    int32_t code;
    if (flags & EfiFlagArray) {
      bool cplx = flags & EfiFlagImag;
      // One column makes a vector, so a 1 by 1 array is handed out as a vector of length 1, not as
      // a scalar.
      if (Cb().EfiColsAt(depth_) == 1) code = cplx ? PackComplexVector : PackRealVector;
      else code = cplx ? PackComplexMatrix : PackRealMatrix;
    } else {
      if (flags & kNoScalar) return Fail(kMsgMustBeArray);
      code = (flags & EfiFlagImag) ? PackComplexScalar : PackRealScalar;
    }
    // The inner object gets the same handle and depth, so it reads the very value whose flags were
    // just examined.
    if (!MakeInner(code)) return Fail(kMsgNoMemory);
    held_ = code;
    return inner_->Fetch(flag);
  }

  // The value held, as the caller's storage: its layout follows the type the
  // caller declared, so only array types can receive a value.
  int32_t FetchInto() override {
    // Saved first, because Drop clears the type. `value_` survives Drop and still describes the
    // caller's storage.
    int32_t code = held_;
    Drop();
    if (code != PackComplexMatrix && code != PackComplexVector && code != PackRealMatrix && code != PackRealVector)
      return Fail(kMsgNullPointer);
    uint32_t flags = Cb().EfiTypeFlagsAt(depth_);
    if (!(flags & EfiFlagArray) && (flags & kNoScalar)) return Fail(kMsgMustBeArray);
    if (!MakeInner(code)) return Fail(kMsgNoMemory);
    held_ = code;
    // CopyIn gives the inner object the caller's pointers, and FetchInto then writes the result
    // through them.
    if (inner_->CopyIn(&value_.value) && inner_->FetchInto()) return 1;
    Drop();
    return 0;
  }

  int32_t Store(int32_t flag) override {
    // After CopyIn there is a value but no inner object; it is made here and filled directly, so
    // the checks on array parts are left to its own Store.
    if (!inner_) {
      if (held_ < PackComplexScalar || held_ > PackRealVector) return Fail(kMsgNullPointer);
      if (!MakeInner(held_)) return Fail(kMsgNoMemory);
      std::memcpy(inner_->ResultData(), &value_.value, ValueBytes(held_));
    }
    return inner_->Store(flag);
  }

  int32_t CopyIn(const void* value) override {
    Drop();
    if (!value) return Fail(kMsgNullPointer);
    PackAnyValue in{};
    const auto* src = static_cast<const PackAnyValue*>(value);
    in.type = src->type;
    if (in.type == PackNone) return Fail(kMsgNoReturnArray);
    if (in.type < PackComplexScalar || in.type > PackInteger) return Fail(kMsgNullPointer);
    // Reads only as many bytes as the declared type has; the caller's storage need not reach
    // further.
    std::memcpy(&in.value, &src->value, ValueBytes(in.type));
    if (in.type == PackComplexMatrix || in.type == PackRealMatrix) {
      const PackArray& a = in.value.array;
      // `a` refers to the same structure, so the tests below already see the cleared pointer, and
      // a real matrix with only an imaginary part is refused.
      if (in.type == PackRealMatrix) in.value.array.imag = nullptr;
      if (a.rows == 0 || a.cols == 0 || (!a.real && !a.imag)) return 0;
      if ((a.real && !a.real[0] && !a.imag) || (a.imag && !a.imag[0] && !a.real)) return 0;
    } else if (in.type == PackComplexVector || in.type == PackRealVector) {
      const PackVector& v = in.value.vector;
      if (in.type == PackRealVector) in.value.vector.imag = nullptr;
      if (v.length == 0 || (!v.real && !v.imag)) return 0;
    }
    // Set only after every check, so a refused value leaves the type at none.
    value_ = in;
    held_ = in.type;
    return 1;
  }

  void Reset() override { Drop(); }

  int32_t IsRealVector() override { return held_ == PackRealVector; }
  int32_t IsRealMatrix() override { return held_ == PackRealMatrix; }
  int32_t IsRealScalar() override { return held_ == PackRealScalar; }
  int32_t IsSignedInteger() override { return held_ == PackInteger; }
  int32_t IsComplexVector() override { return held_ == PackComplexVector; }
  int32_t IsComplexMatrix() override { return held_ == PackComplexMatrix; }
  int32_t IsComplexScalar() override { return held_ == PackComplexScalar; }

  // Bytes of the value part for each type held, in the forms packs see.
  static size_t ValueBytes(int32_t type) {
    switch (type) {
      case PackComplexScalar: return 2 * sizeof(double);
      case PackComplexMatrix: return sizeof(PackArray);
      case PackComplexVector: return sizeof(PackVector);
      case PackRealScalar: return sizeof(double);
      case PackRealMatrix: return kPackRealArrayBytes;
      case PackRealVector: return kPackRealVectorBytes;
      case PackInteger: return sizeof(int32_t);
      default: return 0;
    }
  }

 private:
  bool MakeInner(int32_t code) {
    int32_t message = 0;
    // The message is not passed on; callers report a lack of memory instead. No prototype is
    // given, as only value types are asked for here.
    inner_ = MakeValue(code, owner_, place_, nullptr, nullptr, nullptr, &message);
    return inner_ != nullptr;
  }
  // Leaves `value_` untouched, which FetchInto depends on.
  void Drop() {
    delete inner_;
    inner_ = nullptr;
    held_ = PackNone;
  }

  ValuePlace place_;
  int32_t held_ = PackNone;
  cVORNDataType* inner_ = nullptr;
  PackAnyValue value_{};
};

// ---------------------------------------------------------------------------
// Function-valued arguments.

class cVORNArgumentFunction : public cVORNDataType {
 public:
  cVORNArgumentFunction(cVORNStackType* owner, ValuePlace p) : cVORNDataType(owner, p.handle, p.depth) {
    // Joins the list of live objects at its head, so that Find can recognise the handle.
    next_ = g_live;
    if (g_live) g_live->prev_ = this;
    g_live = this;
  }
  ~cVORNArgumentFunction() override {
    // Build may have stopped half way; slots it did not reach are null, and deleting null does
    // nothing.
    if (params_)
      for (int32_t k = 0; k < count_; ++k) delete params_[k];
    delete[] params_;
    delete result_;
    if (prev_) prev_->next_ = next_;
    else g_live = next_;
    if (next_) next_->prev_ = prev_;
  }

  // Makes the parameter and result objects; the message of a failure.
  int32_t Build(const PackPrototype* proto, void* argument_context) {
    if (!proto || proto->arg_count == 0 || !proto->arg_types || proto->result_type == 0) return kMsgInvalidPrototype;
    count_ = proto->arg_count;
    // The trailing parentheses set every slot to null, which the destructor needs after a partial
    // Build.
    params_ = new (std::nothrow) cVORNDataType*[count_]();
    if (!params_) {
      count_ = 0;
      return kMsgNoMemory;
    }
    for (int32_t k = 0; k < count_; ++k) {
      int32_t code = proto->arg_types[k];
      if (code < 0 || code > PackInteger) return kMsgInvalidPrototype;
      int32_t message = 0;
      params_[k] = MakeValue(code, owner_, ValuePlace{argument_context, 1}, nullptr, nullptr, nullptr, &message);
      if (!params_[k]) return message;
    }
    if (proto->result_type < 0 || proto->result_type > PackInteger) return kMsgInvalidPrototype;
    int32_t message = 0;
    // Depth 1, because the function's value lies on top of the stack once the call has returned.
    result_ = MakeValue(proto->result_type, owner_, ValuePlace{handle_, 1}, nullptr, nullptr, nullptr, &message);
    return result_ ? 0 : message;
  }

  void* ArgumentData() override { return this; }
  int32_t Fetch(int32_t) override {
    uint32_t flags = Cb().EfiTypeFlagsAt(depth_);
    if (!(flags & EfiFlagFunction)) return Fail(kMsgMustBeFunction);
    Cb().EfiFunctionAt(depth_, &record_);
    // The pack declared its parameters beforehand; a function with another count cannot be called
    // with them.
    if (record_.param_count != count_) return Fail(kMsgIllegalContext);
    return 1;
  }
  int32_t Store(int32_t) override {
    Cb().EfiCallFunction(&record_);
    return 1;
  }
  int32_t IsArgumentFunction() override { return 1; }

  // Pushes the parameters and calls the function; true when its value lies
  // on top of the stack.
  bool Call(void* const* args) {
    for (int32_t k = 0; k < count_; ++k)
      if (!params_[k]->CopyIn(args[k])) return false;
    for (int32_t k = 0; k < count_; ++k) {
      if (!params_[k]->Store(0)) {
        if (k > 0) Cb().EfiPop(k);
        return false;
      }
    }
    // The worksheet function's own arithmetic is the engine's affair: it
    // runs with the exceptions masked that the call's guard unmasked.
    int32_t status = parvane::fp::CallMasked([&] {
      Cb().EfiCallFunction(&record_);
      return Cb().EfiCallStatus(0);
    });
    if (status != -1) {
      if (status >= 1) Fail(-status);  // an engine error, reported as such
      return false;
    }
    return true;
  }

  void* Evaluate(void* const* args) {
    if (!Call(args)) return nullptr;
    // Copied, so that the data outlive the engine value popped below; a
    // repeated evaluation replaces the value, earlier data stay valid until
    // the running call ends.
    result_->Reset();
    int32_t ok = result_->Fetch(1);
    // Needed whether or not the fetch succeeded. If the fetch released the engine value, a 0.0
    // took its place, so there is still one value to remove.
    Cb().EfiPop(1);
    return ok ? result_->ArgumentData() : nullptr;
  }

  int32_t EvaluateInto(void* storage, void* const* args) {
    // Comes before the call, so storage that is refused does not cause the function to run at all.
    if (!result_->CopyIn(storage)) return 0;
    if (!Call(args)) return 0;
    int32_t ok = result_->FetchInto();
    Cb().EfiPop(1);
    return ok;
  }

  int32_t count() const { return count_; }
  // Compares addresses and never follows the handle, so a pointer that belongs to no live object
  // simply gives null.
  static cVORNArgumentFunction* Find(void* handle) {
    for (cVORNArgumentFunction* f = g_live; f; f = f->next_)
      if (f == handle) return f;
    return nullptr;
  }

 private:
  static inline cVORNArgumentFunction* g_live = nullptr;
  cVORNArgumentFunction* prev_ = nullptr;
  cVORNArgumentFunction* next_ = nullptr;
  // Filled by Fetch and reused for each call.
  EfiFunctionRef record_{};
  int32_t count_ = 0;
  cVORNDataType** params_ = nullptr;
  cVORNDataType* result_ = nullptr;
};

// These wrappers let other code work with the class through a bare pointer. Apart from Find they
// follow the pointer unchecked, so it must come from a successful lookup.
cVORNArgumentFunction* FindArgumentFunction(void* handle) { return cVORNArgumentFunction::Find(handle); }
void* EvaluateFunction(cVORNArgumentFunction* f, void* const* args) { return f->Evaluate(args); }
int32_t EvaluateFunctionInto(cVORNArgumentFunction* f, void* storage, void* const* args) {
  return f->EvaluateInto(storage, args);
}
int32_t ParameterCount(const cVORNArgumentFunction* f) { return f->count(); }

// ---------------------------------------------------------------------------

cVORNDataType* MakeValue(int32_t code, cVORNStackType* owner, ValuePlace place, const char* default_extension,
                         const PackPrototype* prototype, void* argument_context, int32_t* message) {
  *message = kMsgNoMemory;
  cVORNDataType* v = nullptr;
  switch (code) {
    case PackAny: v = new (std::nothrow) cVORNAnyVal(owner, place); break;
    case PackComplexScalar: v = new (std::nothrow) cVORNComplexScalar(owner, place.handle, place.depth); break;
    case PackComplexMatrix: v = new (std::nothrow) cVORNComplexMatrix(owner, place); break;
    case PackComplexVector: v = new (std::nothrow) cVORNComplexVector(owner, place); break;
    case PackRealScalar: v = new (std::nothrow) cVORNRealScalar(owner, place.handle, place.depth); break;
    case PackRealMatrix: v = new (std::nothrow) cVORNRealMatrix(owner, place); break;
    case PackRealVector: v = new (std::nothrow) cVORNRealVector(owner, place); break;
    case PackInteger: v = new (std::nothrow) cVORNSignedInteger(owner, place.handle, place.depth); break;
    case PackInFile: v = new (std::nothrow) cVORNInFile(owner, place, default_extension); break;
    case PackOutFile: v = new (std::nothrow) cVORNOutFile(owner, place, default_extension); break;
    case PackFunction: {
      auto* f = new (std::nothrow) cVORNArgumentFunction(owner, place);
      if (!f) return nullptr;
      if (int32_t m = f->Build(prototype, argument_context)) {
        delete f;
        *message = m;
        return nullptr;
      }
      return f;
    }
    default: *message = kMsgInvalidPrototype; return nullptr;
  }
  return v;
}

}  // namespace vorn
