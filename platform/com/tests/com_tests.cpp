/*
 * Checks the COM layer through its public calls with GoogleTest, going from plain values (GUID
 * text, strings, variants, arrays) to streams and then to class activation. Table-driven suites
 * cover GUID parsing and variant conversion, where one test body runs over many rows; the rest are
 * scenarios whose steps build on the state left by earlier ones. Much of the checking concerns
 * ownership: who frees a string, whether a copy is independent, and when a reference count reaches
 * zero. The activation tests run in a temporary home directory and also start the regsvr program
 * as a child process.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/base/modules.h"
#include "platform/base/registry.h"
#include "platform/com/com.h"
#include "platform/com/oleauto.h"

namespace {

using parvane::com::ComPtr;
using parvane::com::GuidFromString;
using parvane::com::GuidToString;

// ---- GUIDs ------------------------------------------------------------------

constexpr GUID kSample = {0xC98C5400, 0x6331, 0x11D0, {0xA6, 0x8D, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};

// The text is 32 hex digits, 4 hyphens and 2 braces, 38 characters in all. With the terminator it
// needs 39, so a buffer of 38 is refused with 0, and the successful call returns 39, counting the
// NUL.
TEST(Guid, PrintsUpperCaseWithBraces) {
  EXPECT_EQ(GuidToString(kSample), "{C98C5400-6331-11D0-A68D-00A024CF05D1}");
  OLECHAR buf[39];
  EXPECT_EQ(StringFromGUID2(kSample, buf, 38), 0);  // no room for the NUL
  EXPECT_EQ(StringFromGUID2(kSample, buf, 39), 39);
  EXPECT_EQ(parvane::com::Utf8(buf), "{C98C5400-6331-11D0-A68D-00A024CF05D1}");
}

// One input text and whether it should parse; the accepted rows all spell kSample, so no expected
// value is needed.
struct GuidText {
  const char* text;
  bool ok;
};
class GuidParse : public ::testing::TestWithParam<GuidText> {};

// The value is compared only when parsing succeeded; for a row that must be refused, the has_value
// check alone decides.
TEST_P(GuidParse, AcceptsOnlyTheBracedForm) {
  auto g = GuidFromString(GetParam().text);
  EXPECT_EQ(g.has_value(), GetParam().ok);
  if (g) {
    EXPECT_EQ(*g, kSample);
  }
}

// Upper and lower case digits both parse. The refused rows each break one thing: no braces, a
// digit short, no closing brace, a plus for a hyphen, a G among the digits, and no text at all.
// The row with a misplaced hyphen still has 38 characters, so a parser that checked only the
// length would let it through.
INSTANTIATE_TEST_SUITE_P(Texts, GuidParse,
                         ::testing::Values(GuidText{"{C98C5400-6331-11D0-A68D-00A024CF05D1}", true},
                                           GuidText{"{c98c5400-6331-11d0-a68d-00a024cf05d1}", true},
                                           GuidText{"C98C5400-6331-11D0-A68D-00A024CF05D1", false},
                                           GuidText{"{C98C5400-6331-11D0-A68D-00A024CF05D}", false},
                                           GuidText{"{C98C5400-6331-11D0-A68D-00A024CF05D1", false},
                                           GuidText{"{C98C5400+6331-11D0-A68D-00A024CF05D1}", false},
                                           GuidText{"{C98C54G0-6331-11D0-A68D-00A024CF05D1}", false},
                                           GuidText{"{C98C5400-6331-11D0-A68D00-A024CF05D1}", false},
                                           GuidText{"", false}));

// Covers sequences of one to four bytes. The emoji is U+1F600, above 0xFFFF, so it becomes the
// surrogate pair D83D DE00, and converting back must join the two into one four-byte sequence.
TEST(Utf, RoundTripsAndReplacesBadSequences) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, e acute, euro, emoji
  std::u16string w = parvane::com::Utf16(text);
  EXPECT_EQ(w, (std::u16string{u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(parvane::com::Utf8(w), text);
  // 0xFF cannot start a sequence and the final 0xC3 lacks its second byte; each becomes one
  // U+FFFD, while the x between them survives.
  EXPECT_EQ(parvane::com::Utf16("\xFF" "x\xC3"), (std::u16string{0xFFFD, u'x', 0xFFFD}));
  EXPECT_EQ(parvane::com::Utf8(std::u16string{0xD800, u'y'}), "\xEF\xBF\xBDy");  // lone surrogate
}

// ---- BSTR --------------------------------------------------------------------

TEST(Bstr, CarriesItsLengthAndEmbeddedNuls) {
  // The NUL in the middle must not end the string, so the length comes from the count passed in: 3
  // characters, 6 bytes, and a terminator after them at index 3.
  const OLECHAR text[] = {u'a', 0, u'b'};
  BSTR b = SysAllocStringLen(text, 3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(SysStringByteLen(b), 6u);
  EXPECT_EQ(b[3], 0);
  // Takes the address of `b` because the string may move; the old pointer must not be used
  // afterwards.
  EXPECT_TRUE(SysReAllocString(&b, u"longer text"));
  EXPECT_EQ(SysStringLen(b), 11u);
  SysFreeString(b);
  // A null BSTR counts as an empty string: its length is 0 and freeing it does nothing.
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);
  BSTR bytes = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(SysStringByteLen(bytes), 3u);
  // Three bytes hold one whole 16-bit character, so the character length rounds down to 1 while
  // the byte length stays 3.
  EXPECT_EQ(SysStringLen(bytes), 1u);
  SysFreeString(bytes);
  // The literal is split before the last letter because e is a hex digit and would otherwise be
  // read as part of the \x9F escape. The text is 7 bytes in UTF-8 but 5 UTF-16 units.
  BSTR u = parvane::com::BstrFromUtf8("Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(SysStringLen(u), 5u);
  EXPECT_EQ(parvane::com::Utf8FromBstr(u), "Gr\xC3\xBC\xC3\x9F" "e");
  SysFreeString(u);
}

// ---- VARIANT -----------------------------------------------------------------

VARIANT Make(VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  return v;
}
VARIANT R8(double d) {
  VARIANT v = Make(VT_R8);
  v.dblVal = d;
  return v;
}
VARIANT I4(LONG i) {
  VARIANT v = Make(VT_I4);
  v.lVal = i;
  return v;
}
// The variant owns the new string, so whoever receives it has to call VariantClear.
VARIANT Str(const char* s) {
  VARIANT v = Make(VT_BSTR);
  v.bstrVal = parvane::com::BstrFromUtf8(s);
  return v;
}
VARIANT Bool(bool b) {
  VARIANT v = Make(VT_BOOL);
  // VARIANT_TRUE is -1, not 1, which is why the table expects a true value converted to VT_I4 to
  // read "-1".
  v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

// The source is a function rather than a value, so its string is allocated while the test runs and
// the test can free it. The label becomes part of the test name and must therefore be unique and
// made of letters, digits and underscores.
struct ChangeCase {
  const char* label;
  VARIANT (*src)();
  VARTYPE to;
  HRESULT hr;
  const char* expect;  // the result as text (through VT_BSTR), when hr is S_OK
};
class ChangeType : public ::testing::TestWithParam<ChangeCase> {};

// Converts the source to the wanted type, then converts that result to text, so a single string
// column can hold the expected value for every target type. Both steps must work for a row that
// expects S_OK.
TEST_P(ChangeType, ConvertsOrSaysWhyNot) {
  const ChangeCase& c = GetParam();
  VARIANT src = c.src();
  VARIANT dst;
  VariantInit(&dst);
  ASSERT_EQ(VariantChangeType(&dst, &src, 0, c.to), c.hr);
  if (c.hr == S_OK) {
    EXPECT_EQ(dst.vt, c.to);
    VARIANT text;
    VariantInit(&text);
    ASSERT_EQ(VariantChangeType(&text, &dst, 0, VT_BSTR), S_OK);
    EXPECT_EQ(parvane::com::Utf8FromBstr(text.bstrVal), c.expect);
    VariantClear(&text);
  } else {
    EXPECT_EQ(dst.vt, VT_EMPTY);  // untouched on failure
  }
  VariantClear(&dst);
  VariantClear(&src);
}

// Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Out-of-range
// numbers overflow instead of wrapping: 3e9 exceeds 2147483647, and 256 is one past the largest
// VT_UI1. Doubles print with 15 significant digits. Currency keeps four decimals, so 1.23456 comes
// back as 1.2346. Text may have blanks around the number, but empty text is a type mismatch,
// whereas VT_EMPTY converts to 0 or to an empty string.
INSTANTIATE_TEST_SUITE_P(
    Conversions, ChangeType,
    ::testing::Values(
        ChangeCase{"i4_to_r8", [] { return I4(5); }, VT_R8, S_OK, "5"},
        ChangeCase{"r8_half_down_to_even", [] { return R8(2.5); }, VT_I4, S_OK, "2"},
        ChangeCase{"r8_half_up_to_even", [] { return R8(3.5); }, VT_I4, S_OK, "4"},
        ChangeCase{"r8_negative_half", [] { return R8(-2.5); }, VT_I2, S_OK, "-2"},
        ChangeCase{"r8_too_big_for_i4", [] { return R8(3e9); }, VT_I4, DISP_E_OVERFLOW, ""},
        ChangeCase{"r8_nan_to_i4", [] { return R8(NAN); }, VT_I4, DISP_E_OVERFLOW, ""},
        ChangeCase{"negative_to_ui1", [] { return I4(-1); }, VT_UI1, DISP_E_OVERFLOW, ""},
        ChangeCase{"i4_min_to_i8", [] { return I4(INT32_MIN); }, VT_I8, S_OK, "-2147483648"},
        ChangeCase{"i4_256_to_ui1", [] { return I4(256); }, VT_UI1, DISP_E_OVERFLOW, ""},
        ChangeCase{"r8_to_bstr", [] { return R8(3.14159265358979323846); }, VT_BSTR, S_OK, "3.14159265358979"},
        ChangeCase{"bstr_to_r8", [] { return Str(" 12.5 "); }, VT_R8, S_OK, "12.5"},
        ChangeCase{"bstr_not_a_number", [] { return Str("abc"); }, VT_R8, DISP_E_TYPEMISMATCH, ""},
        ChangeCase{"bstr_empty", [] { return Str(""); }, VT_I4, DISP_E_TYPEMISMATCH, ""},
        ChangeCase{"bstr_true_to_bool", [] { return Str("True"); }, VT_BOOL, S_OK, "True"},
        ChangeCase{"bool_to_i4", [] { return Bool(true); }, VT_I4, S_OK, "-1"},
        ChangeCase{"r8_to_bool", [] { return R8(0.0); }, VT_BOOL, S_OK, "False"},
        ChangeCase{"empty_to_bstr", [] { return Make(VT_EMPTY); }, VT_BSTR, S_OK, ""},
        ChangeCase{"empty_to_r8", [] { return Make(VT_EMPTY); }, VT_R8, S_OK, "0"},
        ChangeCase{"null_to_i4", [] { return Make(VT_NULL); }, VT_I4, DISP_E_TYPEMISMATCH, ""},
        ChangeCase{"r8_to_cy", [] { return R8(1.23456); }, VT_CY, S_OK, "1.2346"},
        ChangeCase{"to_unsupported", [] { return I4(1); }, VT_VARIANT, DISP_E_BADVARTYPE, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Variant, CopyIsDeepAndClearFrees) {
  VARIANT s = Str("text");
  VARIANT c;
  VariantInit(&c);
  ASSERT_EQ(VariantCopy(&c, &s), S_OK);
  // Different pointers show that each variant owns its string; with a shared one, clearing both
  // would free it twice.
  EXPECT_NE(c.bstrVal, s.bstrVal);
  EXPECT_EQ(parvane::com::Utf8FromBstr(c.bstrVal), "text");
  VariantClear(&s);
  EXPECT_EQ(s.vt, VT_EMPTY);
  // By reference: VariantCopyInd copies the value referred to.
  double d = 2.5;
  // The variant only points at the local `d` and owns nothing, so it is not cleared at the end.
  VARIANT ref = Make(VT_R8 | VT_BYREF);
  ref.pdblVal = &d;
  ASSERT_EQ(VariantCopyInd(&c, &ref), S_OK);  // also frees the string c held
  EXPECT_EQ(c.vt, VT_R8);
  EXPECT_EQ(c.dblVal, 2.5);
  VARIANT arr = Make(VT_ARRAY | VT_R8);
  arr.parray = SafeArrayCreateVector(VT_R8, 0, 3);
  ASSERT_EQ(VariantCopy(&c, &arr), S_OK);
  // Arrays are duplicated too, so `arr` and `c` are each cleared on their own.
  EXPECT_NE(c.parray, arr.parray);
  VariantClear(&arr);
  VariantClear(&c);
}

// ---- SAFEARRAY ---------------------------------------------------------------

TEST(SafeArray, TwoDimensionsFirstIndexFastest) {
  // Each bound is a count followed by a lower limit, so the column indices run from 1 to 2.
  SAFEARRAYBOUND b[2] = {{3, 0}, {2, 1}};  // 3 rows from 0, 2 columns from 1
  SAFEARRAY* psa = SafeArrayCreate(VT_R8, 2, b);
  ASSERT_NE(psa, nullptr);
  EXPECT_EQ(SafeArrayGetDim(psa), 2u);
  EXPECT_EQ(SafeArrayGetElemsize(psa), 8u);
  LONG lo = 0, hi = 0;
  EXPECT_EQ(SafeArrayGetLBound(psa, 2, &lo), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(psa, 2, &hi), S_OK);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 2);
  // Dimensions are numbered from 1, so with two of them both 3 and 0 are refused.
  EXPECT_EQ(SafeArrayGetUBound(psa, 3, &hi), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(psa, 0, &hi), DISP_E_BADINDEX);
  VARTYPE vt = 0;
  EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
  EXPECT_EQ(vt, VT_R8);
  LONG idx[2] = {2, 2};  // row 2, column 2
  double x = 7.5;
  ASSERT_EQ(SafeArrayPutElement(psa, idx, &x), S_OK);
  double* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)), S_OK);
  // The first index varies fastest and lower bounds are subtracted: row 2, column 2 lies at (2 -
  // 0) + (2 - 1) * 3 = 5.
  EXPECT_EQ(data[2 + 1 * 3], 7.5);
  // The pointer from SafeArrayAccessData is still in use, so destruction is refused and the array
  // stays intact. One SafeArrayUnaccessData lifts the lock, and a second has nothing left to undo.
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  ASSERT_EQ(SafeArrayUnaccessData(psa), S_OK);
  EXPECT_EQ(SafeArrayUnaccessData(psa), E_UNEXPECTED);
  // Rows end at 2, so row 3 is one too far; the next case uses column 0, one below the lower bound
  // of 1.
  LONG out_of_range[2] = {3, 1};
  EXPECT_EQ(SafeArrayPutElement(psa, out_of_range, &x), DISP_E_BADINDEX);
  LONG below[2] = {0, 0};
  EXPECT_EQ(SafeArrayGetElement(psa, below, &x), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, StringsAreCopiedInAndOut) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 1, 2);
  ASSERT_NE(psa, nullptr);
  BSTR s = parvane::com::BstrFromUtf8("first");
  LONG i = 1;
  // For VT_BSTR the string itself is passed, not its address as with the double in the previous
  // test. Reading an element does take the address of a BSTR.
  ASSERT_EQ(SafeArrayPutElement(psa, &i, s), S_OK);
  SysFreeString(s);  // the array holds its own copy
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  // The original goes before the copy is read, so the text can only come from a string the copy
  // owns.
  ASSERT_EQ(SafeArrayDestroy(psa), S_OK);
  BSTR got = nullptr;
  ASSERT_EQ(SafeArrayGetElement(copy, &i, &got), S_OK);
  EXPECT_EQ(parvane::com::Utf8FromBstr(got), "first");
  // SafeArrayGetElement hands out a fresh string that the caller must free, apart from the one in
  // the array.
  SysFreeString(got);
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
}

TEST(SafeArray, SizesThatOverflowAreRefused) {
  // The product of three such counts does not fit in 64 bits, so the multiplication itself has to
  // be checked.
  SAFEARRAYBOUND huge[3] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_R8, 3, huge), nullptr);
  // 2^30 times 2^30 is 2^60 elements, which fits in 64 bits; the size overflows only once it is
  // multiplied by the size of a VARIANT. The same bounds then serve for two other refusals: zero
  // dimensions, and a type that cannot be an element.
  SAFEARRAYBOUND big[2] = {{0x40000000u, 0}, {0x40000000u, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 2, big), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_R8, 0, big), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_NULL, 1, big), nullptr);
  SAFEARRAY* empty = SafeArrayCreateVector(VT_I4, 0, 0);
  ASSERT_NE(empty, nullptr);
  LONG hi = 0;
  SafeArrayGetUBound(empty, 1, &hi);
  // An array without elements is valid, and its upper bound is the lower bound plus the count
  // minus 1, here 0 + 0 - 1.
  EXPECT_EQ(hi, -1);
  SafeArrayDestroy(empty);
}

// ---- streams -----------------------------------------------------------------

TEST(Stream, MemoryReadWriteSeekAndClone) {
  ComPtr<IStream> s;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, s.Out()), S_OK);
  ULONG n = 0;
  ASSERT_EQ(s->Write("hello world", 11, &n), S_OK);
  EXPECT_EQ(n, 11u);
  LARGE_INTEGER to{};
  to.QuadPart = 6;
  ULARGE_INTEGER pos{};
  ASSERT_EQ(s->Seek(to, STREAM_SEEK_SET, &pos), S_OK);
  ComPtr<IStream> c;
  // The clone starts at the position of `s`, which is 6, and so reads "world". Its reading leaves
  // `s` at 6, which the next seek relies on.
  ASSERT_EQ(s->Clone(c.Out()), S_OK);
  char buf[16] = {};
  EXPECT_EQ(c->Read(buf, 16, &n), S_FALSE);  // short read
  EXPECT_EQ(std::string(buf, n), "world");
  to.QuadPart = -20;
  // 6 - 20 is negative, so the seek fails and the position stays; 7 in the next case is not a
  // known origin.
  EXPECT_EQ(s->Seek(to, STREAM_SEEK_CUR, &pos), STG_E_INVALIDFUNCTION);
  to.QuadPart = 0;
  EXPECT_EQ(s->Seek(to, 7, &pos), STG_E_INVALIDFUNCTION);
  STATSTG st{};
  ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 11u);
  // A write past the end fills the gap with zeros.
  to.QuadPart = 14;
  s->Seek(to, STREAM_SEEK_SET, nullptr);
  s->Write("!", 1, nullptr);
  std::vector<unsigned char> bytes;
  ASSERT_EQ(parvane::com::MemoryStreamBytes(s.get(), &bytes), S_OK);
  // The length is given explicitly because the expected text contains NULs: 11 bytes, 3 zeros and
  // the exclamation mark make 15.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("hello world\0\0\0!", 15));
  // Passes only if MemoryStreamBytes put the position back to 15, where nothing is left to read.
  EXPECT_EQ(parvane::com::ReadExact(s.get(), buf, 1), E_FAIL);  // at the end
  ComPtr<IStream> target;
  parvane::com::CreateMemoryStream(nullptr, 0, target.Out());
  to.QuadPart = 0;
  s->Seek(to, STREAM_SEEK_SET, nullptr);
  ULARGE_INTEGER want{}, read{}, written{};
  // Fewer bytes than the stream holds, so the copy stops because the count is used up and not
  // because the source ends.
  want.QuadPart = 5;
  ASSERT_EQ(s->CopyTo(target.get(), want, &read, &written), S_OK);
  EXPECT_EQ(written.QuadPart, 5u);
}

TEST(Stream, Files) {
  // A writable array, since mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/parvane-stream-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string path = std::string(tmpl) + "/f.bin";
  ComPtr<IStream> s;
  EXPECT_EQ(parvane::com::CreateFileStream(path, STGM_READ, s.Out()), STG_E_FILENOTFOUND);
  EXPECT_EQ(parvane::com::CreateFileStream(path, STGM_READ | STGM_CREATE, s.Out()), STG_E_INVALIDFLAG);
  // The file would be created, but its folder does not exist, and a missing folder gives the same
  // code as a missing file.
  EXPECT_EQ(parvane::com::CreateFileStream(std::string(tmpl) + "/no/f", STGM_WRITE | STGM_CREATE, s.Out()),
            STG_E_FILENOTFOUND);
  ASSERT_EQ(parvane::com::CreateFileStream(path, STGM_WRITE | STGM_CREATE, s.Out()), S_OK);
  ASSERT_EQ(parvane::com::WriteExact(s.get(), "abcdef", 6), S_OK);
  char c = 0;
  // Creating the file with STGM_WRITE does not give read access, just as the reading stream below
  // refuses Write.
  EXPECT_EQ(s->Read(&c, 1, nullptr), STG_E_ACCESSDENIED);
  // Dropping the last reference closes the descriptor before the file is opened again for reading.
  s.Reset();
  ASSERT_EQ(parvane::com::CreateFileStream(path, STGM_READ, s.Out()), S_OK);
  EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
  LARGE_INTEGER to{};
  // Two bytes before the end of a 6-byte file is position 4, so asking for 4 bytes yields only
  // "ef" and S_FALSE.
  to.QuadPart = -2;
  ULARGE_INTEGER pos{};
  ASSERT_EQ(s->Seek(to, STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 4u);
  char buf[4] = {};
  ULONG n = 0;
  EXPECT_EQ(s->Read(buf, 4, &n), S_FALSE);
  EXPECT_EQ(std::string(buf, n), "ef");
  EXPECT_EQ(parvane::com::CreateFileStream(tmpl, STGM_READ, s.Out()), STG_E_ACCESSDENIED);  // a folder
  std::system((std::string("rm -rf ") + tmpl).c_str());
}

// ---- activation ----------------------------------------------------------------

// The shared IUnknown: one identity whichever interface asks, Also entries
// answered through the interface that derives from them, and the last
// Release handed to FinalRelease.
class TwoFaced final : public parvane::com::Unknown<IClassFactory, IPersistStream, parvane::com::Also<IPersist>> {
 public:
  // The counter belongs to the test and must outlive the object, which keeps only the pointer.
  explicit TwoFaced(int* finals) : finals_(finals) {}
  // The interface methods are stubs, as only identity and reference counting are being tested.
  STDMETHODIMP CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
  STDMETHODIMP LockServer(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetClassID(CLSID*) override { return E_NOTIMPL; }
  STDMETHODIMP IsDirty() override { return E_NOTIMPL; }
  STDMETHODIMP Load(IStream*) override { return E_NOTIMPL; }
  STDMETHODIMP Save(IStream*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

 private:
  // Counts the call and does nothing else, which lets the test keep the object on the stack and
  // inspect the result afterwards.
  void FinalRelease() override { ++*finals_; }
  int* finals_;
};

TEST(Unknown, OneIdentityAlsoEntriesAndFinalRelease) {
  int finals = 0;
  TwoFaced t(&finals);
  IClassFactory* as_factory = &t;
  IPersistStream* as_persist = &t;
  ComPtr<IUnknown> from_factory, from_persist;
  ASSERT_EQ(as_factory->QueryInterface(IID_IUnknown, from_factory.OutVoid()), S_OK);
  ASSERT_EQ(as_persist->QueryInterface(IID_IUnknown, from_persist.OutVoid()), S_OK);
  // COM identifies an object by its IUnknown pointer, so asking through either interface must give
  // the same address, though the two interface pointers themselves differ.
  EXPECT_EQ(from_factory.get(), from_persist.get());
  EXPECT_EQ(from_factory.get(), static_cast<IUnknown*>(as_factory));  // the first listed is the identity
  EXPECT_EQ(from_factory.As<IPersistStream>().get(), as_persist);
  EXPECT_EQ(from_factory.As<IPersist>().get(), static_cast<IPersist*>(as_persist));

  // Starts non-null, so the check below proves that a failed query clears the output.
  void* none = &t;
  EXPECT_EQ(t.QueryInterface(IID_IStream, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(t.QueryInterface(IID_IPersist, nullptr), E_POINTER);

  // Both pointers must let go first, or the counts below would be higher. What remains is the
  // reference the object began with: AddRef makes 2, and two calls to Release bring it to 1 and
  // then 0, where FinalRelease runs once.
  from_factory.Reset();
  from_persist.Reset();
  EXPECT_EQ(t.AddRef(), 2u);
  EXPECT_EQ(t.Release(), 1u);
  EXPECT_EQ(finals, 0);
  EXPECT_EQ(t.Release(), 0u);
  EXPECT_EQ(finals, 1);
}

class Activation : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/parvane-com-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    // Set before the test body runs; child processes such as regsvr inherit it and work with the
    // same home directory.
    setenv("PARVANE_HOME", home_.c_str(), 1);
  }
  void TearDown() override { std::system(("rm -rf " + home_).c_str()); }
  // Runs regsvr through the shell, with both output streams sent to a file in the home directory,
  // and returns its exit code. The output is read back only when asked for.
  int Regsvr(const std::string& args, std::string* output = nullptr) {
    std::string out = home_ + "/regsvr.out";
    int rc = std::system((std::string(PARVANE_BIN_DIR) + "/regsvr " + args + " > " + out + " 2>&1").c_str());
    if (output) {
      std::ifstream in(out);
      output->assign(std::istreambuf_iterator<char>(in), {});
    }
    // std::system returns a wait status, not an exit code; -1 stands for a child that did not exit
    // normally, for example one killed by a signal.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string home_;
};

constexpr GUID kTestClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

// Each step gets one stage further than the one before: no registration, then a registered path
// without a file, then a library that loads but has no class entry point. Each stage must give its
// own error code.
TEST_F(Activation, FailuresSayWhatIsMissing) {
  ComPtr<IUnknown> u;
  EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, u.OutVoid()),
            REGDB_E_CLASSNOTREG);
  const std::string key = "CLSID\\" + GuidToString(kTestClass) + "\\InprocServer32";
  ASSERT_EQ(parvane::RegPutString(HKEY_CLASSES_ROOT, key, "", home_ + "/missing.so"), ERROR_SUCCESS);
  EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, u.OutVoid()),
            CO_E_DLLNOTFOUND);
  // The maths library can be loaded but does not export DllGetClassObject.
  ASSERT_EQ(parvane::RegPutString(HKEY_CLASSES_ROOT, key, "", "libm.so.6"), ERROR_SUCCESS);
  EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, u.OutVoid()),
            CO_E_ERRORINDLL);
  // The InprocServer32 key is still there, but it does not count when only a local server is asked
  // for.
  EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, u.OutVoid()),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"No.Such.Class", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromString(u"{not a guid}", &clsid), CO_E_CLASSSTRING);
  LPOLESTR progid = nullptr;
  // The class has a key by now, but no ProgID under it.
  EXPECT_EQ(ProgIDFromCLSID(kTestClass, &progid), REGDB_E_CLASSNOTREG);
  // A ProgID whose CLSID value is not a GUID.
  ASSERT_EQ(parvane::RegPutString(HKEY_CLASSES_ROOT, "Bad.Prog\\CLSID", "", "garbage"), ERROR_SUCCESS);
  EXPECT_EQ(CLSIDFromProgID(u"Bad.Prog", &clsid), CO_E_CLASSSTRING);
}

// Registers the test program itself as the server, reads the keys back, resolves the names in both
// directions, and then checks that unregistering removes them.
TEST_F(Activation, RegistrationWritesAndRemovesTheUsualKeys) {
  parvane::com::ClassRegistration reg{kTestClass, "Test class", "Test.Class.1", "Test.Class", nullptr};
  ASSERT_EQ(parvane::com::RegisterServerClass(ThisModule(), reg), S_OK);
  const std::string base = "CLSID\\" + GuidToString(kTestClass);
  EXPECT_EQ(parvane::RegGetString(HKEY_CLASSES_ROOT, base), "Test class");
  auto server = parvane::RegGetString(HKEY_CLASSES_ROOT, base + "\\InprocServer32");
  ASSERT_TRUE(server);
  // The stored path must be absolute, or loading would depend on the current directory of the
  // process.
  EXPECT_EQ(server->front(), '/');
  EXPECT_EQ(parvane::RegGetString(HKEY_CLASSES_ROOT, base + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(parvane::RegGetString(HKEY_CLASSES_ROOT, base + "\\ProgID"), "Test.Class.1");
  EXPECT_EQ(parvane::RegGetString(HKEY_CLASSES_ROOT, base + "\\VersionIndependentProgID"), "Test.Class");
  EXPECT_EQ(parvane::RegGetString(HKEY_CLASSES_ROOT, "Test.Class\\CurVer"), "Test.Class.1");
  CLSID clsid{};
  // CLSIDFromString accepts a ProgID as well as GUID text; here it is given the name without a
  // version.
  ASSERT_EQ(CLSIDFromString(u"Test.Class", &clsid), S_OK);
  EXPECT_EQ(clsid, kTestClass);
  LPOLESTR progid = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(kTestClass, &progid), S_OK);
  EXPECT_EQ(parvane::com::Utf8(progid), "Test.Class.1");
  // The name was allocated for the caller, who releases it with the COM allocator.
  CoTaskMemFree(progid);
  ASSERT_EQ(parvane::com::UnregisterServerClass(reg), S_OK);
  EXPECT_FALSE(parvane::RegGetString(HKEY_CLASSES_ROOT, base));
  EXPECT_FALSE(parvane::RegGetString(HKEY_CLASSES_ROOT, "Test.Class.1\\CLSID"));
  EXPECT_EQ(parvane::com::UnregisterServerClass(reg), S_OK);  // already gone: fine
}

// A class object the program offers itself is found before the registry.
struct Thing final : parvane::com::Unknown<IUnknown> {};

TEST_F(Activation, RegisteredClassObjectsComeFirst) {
  // Static, so the factory remains valid for the whole run and not just for this test body.
  static parvane::com::ClassFactory<Thing> factory;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kTestClass, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  ComPtr<IUnknown> u;
  EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, u.OutVoid()), S_OK);
  EXPECT_TRUE(u);
  // The request goes to the created Thing, which offers only IUnknown; the factory's own
  // IClassFactory must not answer for it.
  EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IClassFactory, u.OutVoid()), E_NOINTERFACE);
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  // A cookie is good for one revocation. With the class object gone and nothing in the registry,
  // the next activation finds no class.
  EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
  EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, u.OutVoid()), REGDB_E_CLASSNOTREG);
}

TEST_F(Activation, RegsvrRegistersAndReportsFailures) {
  std::string out;
  // Exit code 2 means wrong usage and 1 a registration that failed.
  EXPECT_EQ(Regsvr("", &out), 2);
  EXPECT_NE(out.find("usage"), std::string::npos);
  EXPECT_EQ(Regsvr(home_ + "/missing.so", &out), 1);
  // This is CO_E_DLLNOTFOUND as printed by regsvr; the code checked further down, ending in F9, is
  // CO_E_ERRORINDLL, for a library that lacks the entry point.
  EXPECT_NE(out.find("0x800401F8"), std::string::npos) << out;
  // QVDATA has no DllUnregisterServer.
  EXPECT_EQ(Regsvr(std::string("-u ") + PARVANE_BIN_DIR + "/QVDATA.so", &out), 1);
  EXPECT_NE(out.find("0x800401F9"), std::string::npos) << out;
  // A relative name is registered by its full path.
  std::string cmd = std::string("cd ") + PARVANE_BIN_DIR + " && ./regsvr QVDATA.so > /dev/null";
  // Uses std::system directly because the command must first change into the program directory for
  // the relative name to resolve.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto server = parvane::RegGetString(HKEY_CLASSES_ROOT, "CLSID\\{C98C5400-6331-11D0-A68D-00A024CF05D1}\\InprocServer32");
  ASSERT_TRUE(server);
  EXPECT_EQ(*server, std::string(PARVANE_BIN_DIR) + "/QVDATA.so");
  // Activation through what regsvr wrote, then unloading once nothing is alive.
  ComPtr<IUnknown> value;
  ASSERT_EQ(parvane::com::CreateByProgId("QVData.2DReal", IID_IUnknown, value.OutVoid()), S_OK);
  CoFreeUnusedLibraries();  // still in use: stays
  ComPtr<IPersist> p = value.As<IPersist>();
  CLSID clsid{};
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetClassID(&clsid), S_OK);
  // Both pointers lead into code of the loaded library, so they have to be released before the
  // second CoFreeUnusedLibraries may unload it.
  p.Reset();
  value.Reset();
  CoFreeUnusedLibraries();
}

}  // namespace
