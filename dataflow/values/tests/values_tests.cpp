/*
 * Exercises the real and complex matrix values through their COM interfaces: creation by ProgID,
 * shape, access flags, cloning, the stream format and the unload count of their library. The
 * suites share one registry and home directory, set up before the first value is created; the
 * values themselves belong to single tests. A typical test creates an empty value, gives it a
 * shape with Resize, fills it between AccessData and UnaccessData, then clones it or saves it and
 * compares bytes or elements. Resize must come before element access, and it is refused while a
 * part is held. Tables of cases run the same checks over classes, shapes, fixtures and damaged
 * streams.
 */
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/base/modules.h"
#include "test_support.h"

namespace {

using namespace values_test;

// A file that cannot be opened records a failure and gives an empty vector; ASSERT_* cannot be
// used here because it needs a function that returns void.
std::vector<unsigned char> Fixture(const char* name) {
  std::ifstream in(std::string(VALUES_DATA_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  // The stream-buffer iterator takes raw bytes without skipping whitespace, and the
  // default-constructed second iterator marks the end of the file.
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

std::vector<unsigned char> Saved(IQVDataType* v) {
  ComPtr<IStream> s;
  // A null handle lets the stream allocate its own memory, and TRUE frees that memory with the
  // stream, so the bytes are copied out before s goes away.
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, s.Out()), S_OK);
  auto ps = ComPtr<IQVDataType>(v).As<IPersistStream>();
  EXPECT_EQ(ps->Save(s.get(), TRUE), S_OK);
  std::vector<unsigned char> bytes;
  EXPECT_EQ(parvane::com::MemoryStreamBytes(s.get(), &bytes), S_OK);
  return bytes;
}

// Seeking by zero from the current place reports the position without moving it. CountingStream
// refuses Seek, so its test reads pos_ instead.
uint64_t Position(IStream* s) {
  LARGE_INTEGER zero{};
  ULARGE_INTEGER pos{};
  s->Seek(zero, STREAM_SEEK_CUR, &pos);
  return pos.QuadPart;
}

class ValuesTest : public ::testing::Test {
 protected:
  // gtest calls this once for each suite, but RegisterLibraries returns at once when g_home is
  // already set, so regsvr runs only for the first suite in a process.
  static void SetUpTestSuite() { RegisterLibraries(); }
};

// One table row per class: what differs between the real and the complex value.
struct ClassCase {
  const char* progid;
  CLSID clsid;
  // What GetType reports once the value has a shape; an empty value of either class reports 0.
  LONG type;
  // Also decides whether a query for IQVComplexData must succeed.
  bool complex;
};
class EachClass : public ValuesTest, public ::testing::WithParamInterface<ClassCase> {};

INSTANTIATE_TEST_SUITE_P(Classes, EachClass,
                         ::testing::Values(ClassCase{kProgIdRealMatrix, CLSID_RealMatrix, kQVTypeReal, false},
                                           ClassCase{kProgIdComplexMatrix, CLSID_ComplexMatrix,
                                                     kQVTypeComplex, true}),
                         [](const auto& info) { return info.param.complex ? "Complex" : "Real"; });

TEST_P(EachClass, CreatedByProgIdThroughTheRegistry) {
  CLSID clsid{};
  std::u16string progid = parvane::com::Utf16(GetParam().progid);
  ASSERT_EQ(CLSIDFromProgID(progid.c_str(), &clsid), S_OK);
  EXPECT_EQ(clsid, GetParam().clsid);
  LPOLESTR back = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(clsid, &back), S_OK);
  EXPECT_EQ(parvane::com::Utf8(back), GetParam().progid);
  // ProgIDFromCLSID allocates the string with the COM task allocator and leaves it to the caller
  // to free; the comparison above has to be done first.
  CoTaskMemFree(back);
  auto v = NewValue(GetParam().progid);
  ASSERT_TRUE(v);
  CLSID own{};
  EXPECT_EQ(v.As<IPersistStream>()->GetClassID(&own), S_OK);
  EXPECT_EQ(own, GetParam().clsid);
  // As gives an empty pointer when the object lacks the interface, so this checks both that the
  // complex class offers it and that the real class does not.
  EXPECT_EQ(static_cast<bool>(v.As<IQVComplexData>()), GetParam().complex);
  // Every interface leads back to the one object.
  EXPECT_EQ(v.As<IUnknown>().get(), v.As<IQVDataAlloc>().As<IUnknown>().get());
  EXPECT_EQ(v.As<IUnknown>().get(), v.As<IPersist>().As<IUnknown>().get());
}

TEST_P(EachClass, ANewValueIsEmpty) {
  auto v = NewValue(GetParam().progid);
  LONG type = -1, dims = -1, elem = -1;
  EXPECT_EQ(v->GetType(&type), S_OK);
  EXPECT_EQ(v->GetDims(&dims), S_OK);
  EXPECT_EQ(v->GetElementSize(&elem), S_OK);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(dims, 0);
  EXPECT_EQ(elem, 0);
  // The odd starting values make an unwanted write visible: with 0 dimensions GetBounds must
  // succeed and leave the array alone.
  QVBound b[2] = {{-7, -7}, {-7, -7}};
  EXPECT_EQ(v->GetBounds(b), S_OK);
  EXPECT_EQ(b[0].lower, -7);  // no pair written
  // IsDirty tells here whether the value holds valid content, not whether it has unsaved changes:
  // S_OK on a new value or after a failed load, S_FALSE after Resize or a successful load.
  EXPECT_EQ(v.As<IPersistStream>()->IsDirty(), S_OK);
  // Starts as a non-null pointer that is never dereferenced, so the null check below proves that
  // AccessData wrote its result.
  double* d = reinterpret_cast<double*>(1);
  EXPECT_EQ(v->AccessData(&d), S_OK);
  EXPECT_EQ(d, nullptr);
  // Access to an empty value succeeds with a null block and still takes the flag, so it has to be
  // given back like any other.
  EXPECT_EQ(v->UnaccessData(), S_OK);
  EXPECT_EQ(v.As<IQVDataAlloc>()->Reserved(), S_FALSE);
  ULARGE_INTEGER size{};
  EXPECT_EQ(v.As<IPersistStream>()->GetSizeMax(&size), E_NOTIMPL);
}

TEST_P(EachClass, NullOutPointersAreRefused) {
  auto v = NewValue(GetParam().progid);
  auto alloc = v.As<IQVDataAlloc>();
  auto ps = v.As<IPersistStream>();
  EXPECT_EQ(v->GetType(nullptr), E_POINTER);
  EXPECT_EQ(v->GetDims(nullptr), E_POINTER);
  // The pointer is checked even though an empty value has no bounds to write.
  EXPECT_EQ(v->GetBounds(nullptr), E_POINTER);
  EXPECT_EQ(v->GetElementSize(nullptr), E_POINTER);
  EXPECT_EQ(v->AccessData(nullptr), E_POINTER);
  EXPECT_EQ(v->Clone(nullptr), E_POINTER);
  EXPECT_EQ(alloc->CreateNew(nullptr), E_POINTER);
  EXPECT_EQ(ps->GetClassID(nullptr), E_POINTER);
  EXPECT_EQ(ps->Load(nullptr), E_POINTER);
  EXPECT_EQ(ps->Save(nullptr, FALSE), E_POINTER);
  EXPECT_EQ(v->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  if (auto c = v.As<IQVComplexData>()) {
    EXPECT_EQ(c->AccessImagData(nullptr), E_POINTER);
  }
  // Nothing was taken: the part is still free.
  double* d = nullptr;
  // Had AccessData(nullptr) set the busy flag before it refused the pointer, this call would
  // return E_ACCESSDENIED.
  EXPECT_EQ(v->AccessData(&d), S_OK);
}

struct ResizeCase {
  const char* label;
  LONG rows, cols;
  HRESULT hr;
  // 1 for a single element and 2 for any other accepted shape, rows and columns of length 1
  // included.
  LONG dims;  // expected when hr is S_OK
};
class Resize : public ValuesTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(Resize, SetsTheShapeOrRefusesIt) {
  const ResizeCase& c = GetParam();
  for (const char* progid : {kProgIdRealMatrix, kProgIdComplexMatrix}) {
    SCOPED_TRACE(progid);
    auto v = NewValue(progid);
    auto alloc = v.As<IQVDataAlloc>();
    // Starting from a filled 4 x 4 value serves both outcomes: a refusal must keep its bounds and
    // the 9, and a success must not let the 9 show through in the new block.
    ASSERT_EQ(alloc->Resize(4, 4), S_OK);
    double* d = nullptr;
    ASSERT_EQ(v->AccessData(&d), S_OK);
    d[0] = 9;
    ASSERT_EQ(v->UnaccessData(), S_OK);
    EXPECT_EQ(alloc->Resize(c.rows, c.cols), c.hr);
    LONG dims = 0;
    v->GetDims(&dims);
    QVBound b[2] = {};
    v->GetBounds(b);
    if (c.hr != S_OK) {
      // Refused: the old value is untouched.
      EXPECT_EQ(dims, 2);
      EXPECT_EQ(b[0].upper, 3);
      EXPECT_EQ(Element(v.get(), 0), 9);
      continue;
    }
    EXPECT_EQ(dims, c.dims);
    EXPECT_EQ(b[0].lower, 0);
    // The first pair bounds the columns and the second the rows: 3 rows by 2 columns gives
    // b[0].upper = 1 and b[1].upper = 2. A single element has just the first pair, with upper 0.
    EXPECT_EQ(b[0].upper, c.dims == 1 ? 0 : c.cols - 1);
    if (c.dims == 2) {
      EXPECT_EQ(b[1].lower, 0);
      EXPECT_EQ(b[1].upper, c.rows - 1);
    }
    ASSERT_EQ(v->AccessData(&d), S_OK);
    // The product cannot overflow here, as the oversized shapes have already left through the
    // refusal branch.
    for (LONG i = 0; i < c.rows * c.cols; ++i) EXPECT_EQ(d[i], 0.0) << i;  // zero-filled
    v->UnaccessData();
    EXPECT_EQ(v.As<IPersistStream>()->IsDirty(), S_FALSE);
  }
}

// Negative sizes give E_INVALIDARG, while zero or too many elements give E_OUTOFMEMORY. Signs must
// be tested before multiplying, since -2 * -3 is a plausible 6. The product needs more than 32
// bits: 65536 * 65536 is 2^32, which would wrap to 0.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Resize,
    ::testing::Values(ResizeCase{"one_by_one", 1, 1, S_OK, 1}, ResizeCase{"three_by_two", 3, 2, S_OK, 2},
                      ResizeCase{"row", 1, 5, S_OK, 2}, ResizeCase{"column", 5, 1, S_OK, 2},
                      ResizeCase{"zero_rows", 0, 5, E_OUTOFMEMORY, 0},
                      ResizeCase{"zero_columns", 5, 0, E_OUTOFMEMORY, 0},
                      ResizeCase{"negative_rows", -1, 3, E_INVALIDARG, 0},
                      ResizeCase{"negative_both", -2, -3, E_INVALIDARG, 0},
                      ResizeCase{"count_overflows_32_bits", 65536, 65536, E_OUTOFMEMORY, 0},
                      ResizeCase{"extreme", 0x7FFFFFFF, 0x7FFFFFFF, E_OUTOFMEMORY, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ValuesTest, StorageIsColumnByColumn) {
  auto v = NewValue(kProgIdRealMatrix);
  ASSERT_EQ(v.As<IQVDataAlloc>()->Resize(3, 2), S_OK);
  QVBound b[2] = {};
  v->GetBounds(b);
  // The row count is the distance between columns in the block. With b[1].upper = 2 it is 3, so
  // row 2 of column 1 lies at 2 + 1 * 3 = 5, the index read back below.
  const LONG rows = b[1].upper + 1;
  double* d = nullptr;
  ASSERT_EQ(v->AccessData(&d), S_OK);
  d[2 + 1 * rows] = 42;  // row 2, column 1
  v->UnaccessData();
  EXPECT_EQ(Element(v.get(), 5), 42);
}

TEST_P(EachClass, BusyFlagsBelongToTheClientThatHoldsThem) {
  auto v = NewValue(GetParam().progid);
  auto alloc = v.As<IQVDataAlloc>();
  ASSERT_EQ(alloc->Resize(2, 2), S_OK);
  // Releasing needs a matching AccessData: without one, or a second time, it is refused rather
  // than ignored.
  EXPECT_EQ(v->UnaccessData(), E_ACCESSDENIED);  // nothing held
  double* d = nullptr;
  ASSERT_EQ(v->AccessData(&d), S_OK);
  d[3] = 7;
  double* again = nullptr;
  EXPECT_EQ(v->AccessData(&again), E_ACCESSDENIED);
  // Neither a resize nor a clone may take the part from under its holder.
  EXPECT_EQ(alloc->Resize(3, 3), E_ACCESSDENIED);
  ComPtr<IQVDataType> copy;
  // The thread that holds the part may clone it, and sees what it has written so far. The clone
  // must not clear the flag on its way out, which the next AccessData checks.
  EXPECT_EQ(v->Clone(copy.Out()), S_OK);
  EXPECT_EQ(Element(copy.get(), 3), 7);
  EXPECT_EQ(v->AccessData(&again), E_ACCESSDENIED);  // still held
  EXPECT_EQ(d[3], 7);                                // and its block still there
  EXPECT_EQ(v->UnaccessData(), S_OK);
  EXPECT_EQ(v->UnaccessData(), E_ACCESSDENIED);
  if (auto c = v.As<IQVComplexData>()) {
    // The imaginary part has a flag of its own.
    double* im = nullptr;
    ASSERT_EQ(v->AccessData(&d), S_OK);
    EXPECT_EQ(c->AccessImagData(&im), S_OK);
    EXPECT_NE(im, nullptr);
    EXPECT_NE(im, d);
    EXPECT_EQ(c->AccessImagData(&im), E_ACCESSDENIED);
    // Resize replaces both blocks, so either flag alone is enough to refuse it. The real part is
    // released first to show that the imaginary flag still counts on its own.
    EXPECT_EQ(alloc->Resize(1, 1), E_ACCESSDENIED);
    EXPECT_EQ(v->UnaccessData(), S_OK);
    EXPECT_EQ(alloc->Resize(1, 1), E_ACCESSDENIED);  // imaginary part still held
    EXPECT_EQ(c->UnaccessImagData(), S_OK);
    EXPECT_EQ(c->UnaccessImagData(), E_ACCESSDENIED);
    EXPECT_EQ(alloc->Resize(1, 1), S_OK);
  }
}

// A part held by one thread may be in the middle of a write: another
// thread's copy is refused, the holder's own copy is not.
TEST_P(EachClass, AnotherThreadCannotCopyAPartInUse) {
  auto v = NewValue(GetParam().progid);
  ASSERT_EQ(v.As<IQVDataAlloc>()->Resize(2, 2), S_OK);
  double* d = nullptr;
  auto cx = v.As<IQVComplexData>();
  if (cx) {
    // Leaves the real part free, so a copy that tested just the first part would wrongly go
    // through.
    ASSERT_EQ(cx->AccessImagData(&d), S_OK);  // the last part, for the complex class
  } else {
    ASSERT_EQ(v->AccessData(&d), S_OK);
  }
  // Written by the other thread and read after join, which orders the accesses without a lock.
  HRESULT clone = S_OK, save = S_OK;
  std::thread([&] {
    ComPtr<IQVDataType> copy;
    clone = v->Clone(copy.Out());
    ComPtr<IStream> s;
    CreateStreamOnHGlobal(nullptr, TRUE, s.Out());
    save = v.As<IPersistStream>()->Save(s.get(), TRUE);
  }).join();
  EXPECT_EQ(clone, E_ACCESSDENIED);
  // The same conflict is reported differently: Clone passes on E_ACCESSDENIED, while Save gives
  // the general E_FAIL.
  EXPECT_EQ(save, E_FAIL);
  ComPtr<IQVDataType> mine;
  EXPECT_EQ(v->Clone(mine.Out()), S_OK);
  if (cx) {
    EXPECT_EQ(cx->UnaccessImagData(), S_OK);
  } else {
    EXPECT_EQ(v->UnaccessData(), S_OK);
  }
  // The same call from another thread now succeeds, so the earlier refusal came from the held part
  // and not from the thread itself. A new thread is used because the test's own thread could clone
  // all along.
  std::thread([&] {
    ComPtr<IQVDataType> copy;
    clone = v->Clone(copy.Out());
  }).join();
  EXPECT_EQ(clone, S_OK);
}

TEST_P(EachClass, CloneIsADeepCopyOfTheSameClass) {
  auto v = NewValue(GetParam().progid);
  ASSERT_EQ(v.As<IQVDataAlloc>()->Resize(2, 3), S_OK);
  double *re = nullptr, *im = nullptr;
  auto cx = v.As<IQVComplexData>();
  v->AccessData(&re);
  if (cx) cx->AccessImagData(&im);
  for (int i = 0; i < 6; ++i) {
    re[i] = i + 0.5;
    if (im) im[i] = -i;
  }
  v->UnaccessData();
  if (cx) cx->UnaccessImagData();

  ComPtr<IQVDataType> copy;
  ASSERT_EQ(v->Clone(copy.Out()), S_OK);
  ASSERT_TRUE(copy);
  // A different object is not enough to prove a deep copy; the block addresses are compared below,
  // and then the copy is changed and the source read again.
  EXPECT_NE(copy.get(), v.get());
  LONG type = 0, dims = 0;
  copy->GetType(&type);
  copy->GetDims(&dims);
  EXPECT_EQ(type, GetParam().type);
  EXPECT_EQ(dims, 2);
  QVBound b[2] = {};
  copy->GetBounds(b);
  // Two rows by three columns: the column bound comes first, so the uppers are 2 and 1.
  EXPECT_EQ(b[0].upper, 2);
  EXPECT_EQ(b[1].upper, 1);
  auto ccx = copy.As<IQVComplexData>();
  EXPECT_EQ(static_cast<bool>(ccx), GetParam().complex);
  double *cre = nullptr, *cim = nullptr;
  ASSERT_EQ(copy->AccessData(&cre), S_OK);
  if (ccx) {
    ASSERT_EQ(ccx->AccessImagData(&cim), S_OK);
  }
  EXPECT_NE(cre, re);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(cre[i], i + 0.5);
    if (cim) {
      EXPECT_EQ(cim[i], -i);
    }
  }
  cre[0] = 100;
  if (cim) cim[0] = 100;
  copy->UnaccessData();
  if (ccx) ccx->UnaccessImagData();
  EXPECT_EQ(Element(v.get(), 0), 0.5);  // the source did not change
  if (cx) {
    cx->AccessImagData(&im);
    EXPECT_EQ(im[0], 0);
    cx->UnaccessImagData();
  }
  // The source's flags are free again after the copy.
  EXPECT_EQ(v->AccessData(&re), S_OK);
  v->UnaccessData();
}

TEST_P(EachClass, CloneAndCreateNewOfAnEmptyValue) {
  auto v = NewValue(GetParam().progid);
  ComPtr<IQVDataType> copy;
  ASSERT_EQ(v->Clone(copy.Out()), S_OK);
  LONG type = -1;
  copy->GetType(&type);
  EXPECT_EQ(type, 0);
  // GetType is 0 for an empty value of either class, so the class of the copy shows only in the
  // interfaces it offers.
  EXPECT_EQ(static_cast<bool>(copy.As<IQVComplexData>()), GetParam().complex);
  // CreateNew gives an empty value of the same class and, unlike Clone, hands it out as
  // IQVDataAlloc, ready for Resize.
  ComPtr<IQVDataAlloc> fresh;
  ASSERT_EQ(v.As<IQVDataAlloc>()->CreateNew(fresh.Out()), S_OK);
  CLSID clsid{};
  fresh.As<IPersistStream>()->GetClassID(&clsid);
  EXPECT_EQ(clsid, GetParam().clsid);
  EXPECT_EQ(fresh.As<IPersistStream>()->IsDirty(), S_OK);
}

// ---- stream format -------------------------------------------------------

struct StreamCase {
  const char* fixture;
  const char* progid;
  LONG rows, cols;  // 0: an empty value
  // A 36-byte header plus 8 bytes per element; a complex stream adds 8 bytes and its imaginary
  // elements. For 2 x 3 that is 36 + 48 = 84 and 84 + 8 + 48 = 140, and for empty values 36 and
  // 44.
  size_t bytes;
};
class StreamFormat : public ValuesTest, public ::testing::WithParamInterface<StreamCase> {};

// Values as the fixture script builds them.
ComPtr<IQVDataType> FixtureValue(const StreamCase& c) {
  auto v = NewValue(c.progid);
  // An empty value is left as created, because Resize refuses zero rows or columns.
  if (!c.rows) return v;
  EXPECT_EQ(v.As<IQVDataAlloc>()->Resize(c.rows, c.cols), S_OK);
  double *re = nullptr, *im = nullptr;
  v->AccessData(&re);
  auto cx = v.As<IQVComplexData>();
  if (cx) cx->AccessImagData(&im);
  for (LONG col = 0; col < c.cols; ++col)
    for (LONG r = 0; r < c.rows; ++r) {
      // Each element encodes its own place, so swapped rows and columns would show. With 2 rows,
      // row 1 of column 2 goes to index 1 + 2 * 2 = 5 and holds 21.5, with -21.25 as its imaginary
      // part.
      re[r + col * c.rows] = r + 10 * col + 0.5;
      if (im) im[r + col * c.rows] = -(r + 10 * col) - 0.25;
    }
  v->UnaccessData();
  if (cx) cx->UnaccessImagData();
  return v;
}

TEST_P(StreamFormat, SaveWritesTheFixtureBytes) {
  auto expected = Fixture(GetParam().fixture);
  // Stops at once when the fixture is missing or has another size, before any bytes are compared.
  ASSERT_EQ(expected.size(), GetParam().bytes);
  auto v = FixtureValue(GetParam());
  EXPECT_EQ(Saved(v.get()), expected);
}

TEST_P(StreamFormat, LoadReadsExactlyTheValueAndSavesItBack) {
  auto bytes = Fixture(GetParam().fixture);
  // Trailing bytes that belong to whatever follows the value in the stream.
  auto padded = bytes;
  for (unsigned char x : {0xAA, 0xBB, 0xCC}) padded.push_back(x);
  ComPtr<IStream> s;
  ASSERT_EQ(parvane::com::CreateMemoryStream(padded.data(), padded.size(), s.Out()), S_OK);
  auto v = NewValue(GetParam().progid);
  ASSERT_EQ(v.As<IPersistStream>()->Load(s.get()), S_OK);
  // Load must stop at the value's last byte, leaving the three added ones for the next reader; one
  // that read to the end of the stream would break values stored one after another.
  EXPECT_EQ(Position(s.get()), bytes.size());
  EXPECT_EQ(v.As<IPersistStream>()->IsDirty(), S_FALSE);  // valid, also when empty
  EXPECT_EQ(Saved(v.get()), bytes);
  if (GetParam().rows) {
    // Index 3 is row 1 of column 1 because both filled fixtures have 2 rows: 1 + 1 * 2 = 3,
    // holding 11.5.
    EXPECT_EQ(Element(v.get(), 3), 1 + 10 * 1 + 0.5);  // row 1, column 1
    QVBound b[2] = {};
    v->GetBounds(b);
    EXPECT_EQ(b[0].upper, GetParam().cols - 1);
    EXPECT_EQ(b[1].upper, GetParam().rows - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, StreamFormat,
    ::testing::Values(StreamCase{"real_2x3.bin", kProgIdRealMatrix, 2, 3, 84},
                      StreamCase{"complex_2x3.bin", kProgIdComplexMatrix, 2, 3, 140},
                      StreamCase{"real_empty.bin", kProgIdRealMatrix, 0, 0, 36},
                      StreamCase{"complex_empty.bin", kProgIdComplexMatrix, 0, 0, 44}),
    [](const auto& info) {
      std::string n = info.param.fixture;
      return n.substr(0, n.find('.'));
    });

TEST_F(ValuesTest, SaveAndLoadThroughAFile) {
  std::string path = g_home + "/value.bin";
  // 40 * 30 gives 1200 elements counting up from 1.25, so the last one, index 1199, must read back
  // as 1200.25.
  auto v = RealValue(40, 30, 1.25);
  {
    // The block ends the life of the writing stream before the file is opened again for reading.
    ComPtr<IStream> f;
    ASSERT_EQ(parvane::com::CreateFileStream(path, STGM_CREATE | STGM_WRITE, f.Out()), S_OK);
    ASSERT_EQ(v.As<IPersistStream>()->Save(f.get(), TRUE), S_OK);
  }
  ComPtr<IStream> f;
  ASSERT_EQ(parvane::com::CreateFileStream(path, STGM_READ, f.Out()), S_OK);
  auto back = NewValue(kProgIdRealMatrix);
  ASSERT_EQ(back.As<IPersistStream>()->Load(f.get()), S_OK);
  EXPECT_EQ(Element(back.get(), 1199), 1.25 + 1199);
}

TEST_F(ValuesTest, SaveIntoAStreamThatRefusesWritesFails) {
  std::string path = g_home + "/readonly.bin";
  { std::ofstream(path) << "x"; }
  ComPtr<IStream> f;
  ASSERT_EQ(parvane::com::CreateFileStream(path, STGM_READ, f.Out()), S_OK);
  for (const char* progid : {kProgIdRealMatrix, kProgIdComplexMatrix}) {
    auto v = NewValue(progid);
    v.As<IQVDataAlloc>()->Resize(2, 2);
    // The value reports E_FAIL whatever error the stream itself gave.
    EXPECT_EQ(v.As<IPersistStream>()->Save(f.get(), TRUE), E_FAIL) << progid;
    double* d = nullptr;
    EXPECT_EQ(v->AccessData(&d), S_OK);  // the failed save let go of the value
  }
}

// A bad stream: the fixture with one 32-bit field replaced, or cut short.
struct BadStreamCase {
  const char* label;
  const char* fixture;
  const char* progid;
  size_t offset;  // field to overwrite, or SIZE_MAX
  // Ignored when offset is SIZE_MAX.
  int32_t value;
  size_t keep;  // bytes kept, 0: all
};
class BadStream : public ValuesTest, public ::testing::WithParamInterface<BadStreamCase> {};

TEST_P(BadStream, IsRefusedAndLeavesTheValueEmpty) {
  const BadStreamCase& c = GetParam();
  auto bytes = Fixture(c.fixture);
  // The change is made before the cut, while the vector still has its full length for the four
  // bytes.
  if (c.offset != SIZE_MAX) std::memcpy(bytes.data() + c.offset, &c.value, 4);
  if (c.keep) bytes.resize(c.keep);
  ComPtr<IStream> s;
  ASSERT_EQ(parvane::com::CreateMemoryStream(bytes.data(), bytes.size(), s.Out()), S_OK);
  auto v = NewValue(c.progid);
  EXPECT_EQ(v.As<IPersistStream>()->Load(s.get()), E_FAIL);
  // Load rewinds a seekable stream on failure, so the caller can try something else from the same
  // place.
  EXPECT_EQ(Position(s.get()), 0u);  // the stream is back where it was
  LONG type = -1, dims = -1;
  v->GetType(&type);
  v->GetDims(&dims);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(dims, 0);
  EXPECT_EQ(v.As<IPersistStream>()->IsDirty(), S_OK);
  double* d = reinterpret_cast<double*>(1);
  EXPECT_EQ(v->AccessData(&d), S_OK);
  EXPECT_EQ(d, nullptr);
}

// Stands for no replaced field: such a case is either cut short or an intact stream loaded into
// the other class.
constexpr size_t kWhole = SIZE_MAX;
// Offsets into the header: 4 type, 8 element size, 12 dimensions, 16 a lower bound, 24 the upper
// column bound, 28 the upper row bound, 32 the element count, which must be 6 for 2 x 3, so 5 and
// 7 are both refused. In the complex fixture the real elements end at 84, the imaginary count is
// at 88 and its elements start at 92; keeping 86 bytes therefore cuts between the two parts.
INSTANTIATE_TEST_SUITE_P(
    Streams, BadStream,
    ::testing::Values(
        BadStreamCase{"one_byte_stream", "real_2x3.bin", kProgIdRealMatrix, kWhole, 0, 1},
        BadStreamCase{"header_cut", "real_2x3.bin", kProgIdRealMatrix, kWhole, 0, 20},
        BadStreamCase{"data_cut", "real_2x3.bin", kProgIdRealMatrix, kWhole, 0, 83},
        BadStreamCase{"imaginary_cut", "complex_2x3.bin", kProgIdComplexMatrix, kWhole, 0, 139},
        BadStreamCase{"imaginary_count_cut", "complex_2x3.bin", kProgIdComplexMatrix, kWhole, 0, 86},
        BadStreamCase{"count_above_bounds", "real_2x3.bin", kProgIdRealMatrix, 32, 7, 0},
        BadStreamCase{"count_below_bounds", "real_2x3.bin", kProgIdRealMatrix, 32, 5, 0},
        BadStreamCase{"negative_count", "real_2x3.bin", kProgIdRealMatrix, 32, -6, 0},
        BadStreamCase{"huge_bounds", "real_2x3.bin", kProgIdRealMatrix, 24, 0x7FFFFFFF, 0},
        BadStreamCase{"negative_upper_bound", "real_2x3.bin", kProgIdRealMatrix, 28, -5, 0},
        BadStreamCase{"nonzero_lower_bound", "real_2x3.bin", kProgIdRealMatrix, 16, 1, 0},
        BadStreamCase{"element_size", "real_2x3.bin", kProgIdRealMatrix, 8, 4, 0},
        BadStreamCase{"dims", "real_2x3.bin", kProgIdRealMatrix, 12, 1, 0},
        BadStreamCase{"complex_stream_into_real", "complex_2x3.bin", kProgIdRealMatrix, kWhole, 0, 0},
        BadStreamCase{"real_stream_into_complex", "real_2x3.bin", kProgIdComplexMatrix, kWhole, 0, 0},
        BadStreamCase{"unknown_type", "real_2x3.bin", kProgIdRealMatrix, 4, 2, 0},
        BadStreamCase{"imaginary_count", "complex_2x3.bin", kProgIdComplexMatrix, 88, 5, 0},
        BadStreamCase{"empty_with_count", "real_empty.bin", kProgIdRealMatrix, 32, 1, 0},
        BadStreamCase{"empty_with_dims", "real_empty.bin", kProgIdRealMatrix, 12, 2, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// A stream that cannot seek and counts what is read from it: a count that
// the stream does not hold must neither be allocated at once nor make the
// value read beyond the stream's data.
class CountingStream final : public IStream {
 public:
  // Called with a named vector it works on a copy, so the test can go on using its own bytes.
  explicit CountingStream(std::vector<unsigned char> b) : bytes_(std::move(b)) {}
  STDMETHODIMP QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts, because the stream lives on the test's stack and must never delete itself.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override {
    // pos_ never passes the end, so the subtraction cannot wrap. A request for more than is left
    // copies the rest and returns S_FALSE with the true count in read.
    size_t n = std::min<size_t>(size, bytes_.size() - pos_);
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    if (read) *read = static_cast<ULONG>(n);
    return n == size ? S_OK : S_FALSE;
  }
  STDMETHODIMP Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
  // Without Seek, Load can neither find out how many bytes remain nor go back after a failure.
  STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }
  // Public so that the test can see how much was consumed.
  size_t pos_ = 0;

 private:
  std::vector<unsigned char> bytes_;
};

TEST_F(ValuesTest, AnUnseekableStreamWithALyingCountIsRefused) {
  auto bytes = Fixture("real_2x3.bin");
  // 46340 is the largest number whose square fits a signed 32-bit count: 2147395600, while 46341
  // squared is above 2147483647. Bounds and count thus agree, and only the missing data can give
  // the claim away.
  const int32_t cols_minus_1 = 46339, rows_minus_1 = 46339;  // 46340^2 elements: 16 GiB claimed
  const int32_t n = 46340 * 46340;
  std::memcpy(bytes.data() + 24, &cols_minus_1, 4);
  std::memcpy(bytes.data() + 28, &rows_minus_1, 4);
  std::memcpy(bytes.data() + 32, &n, 4);
  CountingStream s(bytes);
  auto v = NewValue(kProgIdRealMatrix);
  EXPECT_EQ(v.As<IPersistStream>()->Load(&s), E_FAIL);
  // Load took the 48 element bytes that were there and then failed. The position stays at the end,
  // since this stream cannot be rewound.
  EXPECT_EQ(s.pos_, bytes.size());
  LONG type = -1;
  v->GetType(&type);
  EXPECT_EQ(type, 0);
  // The same header in a stream that can seek is refused before any
  // element is read.
  ComPtr<IStream> seekable;
  ASSERT_EQ(parvane::com::CreateMemoryStream(bytes.data(), bytes.size(), seekable.Out()), S_OK);
  // The same value is used again, so this also shows that a failed load leaves it able to take
  // another one.
  EXPECT_EQ(v.As<IPersistStream>()->Load(seekable.get()), E_FAIL);
  EXPECT_EQ(Position(seekable.get()), 0u);
  // And a good value from the same kind of stream stops at its end.
  auto good = Fixture("complex_2x3.bin");
  good.push_back(0x55);
  CountingStream g(good);
  auto c = NewValue(kProgIdComplexMatrix);
  EXPECT_EQ(c.As<IPersistStream>()->Load(&g), S_OK);
  // The extra byte stays unread: 140 of 141 bytes are consumed.
  EXPECT_EQ(g.pos_, good.size() - 1);
}

// Corrupted streams, many of them: every load either gives a value whose
// every element can be read, or fails and leaves the value empty.
TEST_F(ValuesTest, CorruptedStreamsNeverReachPastABlock) {
  const char* fixtures[] = {"real_2x3.bin", "complex_2x3.bin", "real_empty.bin", "complex_empty.bin"};
  const char* progids[] = {kProgIdRealMatrix, kProgIdComplexMatrix};
  // A fixed seed makes each run repeat the same streams, so a failure can be reproduced. It must
  // not be zero, as the shifts and XORs below would then give zero for ever.
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  int loaded = 0;
  for (int round = 0; round < 3000; ++round) {
    auto bytes = Fixture(fixtures[round % 4]);
    switch (next() % 3) {
      case 0:  // flip bytes
        // The limit is drawn again on each pass, which gives one to four flips; the first pass
        // always runs.
        for (int k = 0; k < 1 + static_cast<int>(next() % 4); ++k) bytes[next() % bytes.size()] ^= static_cast<unsigned char>(next());
        break;
      case 1: {  // a small number into a header field
        // Values from -2 to 6 land near real types, dimensions, bounds and counts. The nine
        // possible fields cover exactly 36 bytes, so the write also fits the smallest fixture.
        int32_t v = static_cast<int32_t>(next() % 9) - 2;
        std::memcpy(bytes.data() + 4 * (next() % 9), &v, 4);
        break;
      }
      default:  // cut
        // The new length is at least one byte short and may be 0.
        bytes.resize(next() % bytes.size());
    }
    // The class is drawn independently of the fixture, so streams also meet the wrong class.
    auto v = NewValue(progids[next() % 2]);
    ComPtr<IStream> s;
    ASSERT_EQ(parvane::com::CreateMemoryStream(bytes.data(), bytes.size(), s.Out()), S_OK);
    HRESULT hr = v.As<IPersistStream>()->Load(s.get());
    ASSERT_TRUE(hr == S_OK || hr == E_FAIL);
    LONG type = -1, dims = -1;
    QVBound b[2] = {};
    v->GetType(&type);
    v->GetDims(&dims);
    v->GetBounds(b);
    double* d = nullptr;
    ASSERT_EQ(v->AccessData(&d), S_OK);
    // A load can also succeed with an empty value, which must look the same as a failed one: type
    // 0 and no block.
    if (hr == E_FAIL || type == 0) {
      EXPECT_EQ(type, 0);
      EXPECT_EQ(d, nullptr);
    } else {
      ++loaded;
      // The element count comes from the bounds the value reports, not from the stream, because
      // those are what a client would loop over. With one dimension just the first pair counts.
      int64_t n = int64_t{b[0].upper + 1} * (dims == 2 ? b[1].upper + 1 : 1);
      ASSERT_NE(d, nullptr);
      // volatile keeps the compiler from dropping the reads whose result is otherwise unused.
      volatile double sum = 0;
      for (int64_t i = 0; i < n; ++i) sum = sum + d[i];  // ASan checks every read
      // Type 3 is the complex one, with 8 more bytes and a second set of elements: 2 x 3 gives 36
      // + 48 + 8 + 48 = 140.
      EXPECT_EQ(Saved(v.get()).size(), 36 + 8 * static_cast<size_t>(n) + (type == 3 ? 8 + 8 * n : 0));
    }
    v->UnaccessData();
  }
  EXPECT_GT(loaded, 0);  // some corruptions only touch element bytes
}

TEST_F(ValuesTest, LiveValuesKeepTheLibraryLoaded) {
  HMODULE m = LoadLibrary((std::string(PARVANE_BIN_DIR) + "/QVDATA.so").c_str());
  ASSERT_NE(m, nullptr);
  auto can_unload = reinterpret_cast<DllCanUnloadNowFn>(GetProcAddress(m, "DllCanUnloadNow"));
  auto get = reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(m, "DllGetClassObject"));
  ASSERT_TRUE(can_unload && get);
  // The library does not export an unregister function.
  EXPECT_EQ(GetProcAddress(m, "DllUnregisterServer"), nullptr);
  ComPtr<IClassFactory> f;
  // This class belongs to the other library, so its CLSID must be turned down here.
  EXPECT_EQ(get(CLSID_FifoKeep, IID_IClassFactory, f.OutVoid()), CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(get(CLSID_ComplexMatrix, IID_IClassFactory, f.OutVoid()), S_OK);
  // Expects that no value from this library is alive at this point, so values from earlier tests
  // must have been released.
  EXPECT_EQ(can_unload(), S_OK);  // the factories themselves do not count
  ComPtr<IQVDataType> v;
  // Any non-null outer object will do to ask for aggregation, so the factory passes itself.
  EXPECT_EQ(f->CreateInstance(reinterpret_cast<IUnknown*>(f.get()), IQVDataType::iid, v.OutVoid()),
            CLASS_E_NOAGGREGATION);
  ASSERT_EQ(f->CreateInstance(nullptr, IQVDataType::iid, v.OutVoid()), S_OK);
  EXPECT_EQ(can_unload(), S_FALSE);
  ComPtr<IQVDataType> copy;
  // The clone is made inside the library without the factory, and must be counted all the same.
  ASSERT_EQ(v->Clone(copy.Out()), S_OK);
  v.Reset();
  EXPECT_EQ(can_unload(), S_FALSE);  // the clone is alive
  copy.Reset();
  EXPECT_EQ(can_unload(), S_OK);
  // A lock keeps the library in use even with no value alive, and each lock needs its own unlock.
  f->LockServer(TRUE);
  EXPECT_EQ(can_unload(), S_FALSE);
  f->LockServer(FALSE);
  EXPECT_EQ(can_unload(), S_OK);
  // The factory's code lives in the library, so it must be released before the library is freed; v
  // and copy are already empty by now.
  f.Reset();
  FreeLibrary(m);
}

}  // namespace
