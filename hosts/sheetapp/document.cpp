// SHEETAPP: the worksheet document as a COM class with its automation
// methods (see sheetapp.h).
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "hosts/sheetapp/sheet.h"
#include "hosts/sheetapp/sheetapp.h"
#include "platform/base/modules.h"
#include "platform/com/com.h"
#include "platform/com/runnable.h"

namespace {

using parvane::com::BstrFromUtf8;
using parvane::com::Utf8FromBstr;

std::string LibraryDir() {
  char buf[4096];
  DWORD n = GetModuleFileName(ThisModule(), buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) return ".";
  return std::filesystem::path(std::string(buf, n)).parent_path().string();
}

// One automation name and the DISPID it stands for; GetIDsOfNames scans the table and Invoke
// switches on the ids, so a new method needs an entry here and a case there.
struct Method {
  const char16_t* name;
  DISPID id;
};
constexpr Method kMethods[] = {
    {u"SetVariable", sheetapp::kDispSetVariable},
    {u"Recalculate", sheetapp::kDispRecalculate},
    {u"GetVariable", sheetapp::kDispGetVariable},
    {u"Open", sheetapp::kDispOpen},
};

// Folds only ASCII A to Z, so "OPEN" matches "Open". The loop stops at the shorter string's end,
// and the final test then rejects a mere prefix such as "Ope".
bool SameName(const char16_t* a, const OLECHAR* b) {
  if (!b) return false;
  for (; *a && *b; ++a, ++b) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    if (lower(*a) != lower(*b)) return false;
  }
  return *a == 0 && *b == 0;
}

// A string argument, by value or by reference.
bool StringArg(const VARIANT& v, std::string* out) {
  // Scripting callers often pass a variable as a reference to a VARIANT; one such level is
  // unwrapped before the type is looked at.
  const VARIANT* p = (v.vt == (VT_BYREF | VT_VARIANT)) ? v.pvarVal : &v;
  if (!p) return false;
  if (p->vt == VT_BSTR) {
    *out = Utf8FromBstr(p->bstrVal);
    return true;
  }
  if (p->vt == (VT_BYREF | VT_BSTR) && p->pbstrVal) {
    *out = Utf8FromBstr(*p->pbstrVal);
    return true;
  }
  return false;
}

// A worksheet variable's name: a letter or '_', then letters, digits, '_'.
bool IsName(const std::string& s) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (s.empty() || !letter(s[0])) return false;
  for (char c : s)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// Where an out argument's VARIANT is: a VT_BYREF|VT_VARIANT argument.
VARIANT* OutArg(VARIANT& v) { return v.vt == (VT_BYREF | VT_VARIANT) ? v.pvarVal : nullptr; }

// Holds one worksheet behind late-bound calls. A client first gets IRunnableObject, calls Run to
// create the sheet, and only then can obtain IDispatch.
class Document final : public parvane::com::Unknown<IRunnableObject, IDispatch> {
 public:

  // IRunnableObject
  STDMETHODIMP GetRunningClass(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = sheetapp::kDocumentClsid;
    return S_OK;
  }
  STDMETHODIMP Run(void*) override {
    // A repeated Run keeps the existing sheet, and with it the variables and lines loaded so far.
    if (sheet_) return S_OK;
    try {
      sheet_ = std::make_unique<sheetapp::Sheet>(sheetapp::SharedEngine(LibraryDir()));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  STDMETHODIMP_(BOOL) IsRunning() override { return sheet_ != nullptr; }
  STDMETHODIMP LockRunning(BOOL, BOOL) override { return S_OK; }
  STDMETHODIMP SetContainedObject(BOOL) override { return S_OK; }

  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    // A count of zero tells clients there is no type information, which matches E_NOTIMPL from
    // GetTypeInfo.
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    // Every slot is filled before the lookup, so names that find no match come back as
    // DISPID_UNKNOWN.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    for (const Method& m : kMethods)
      if (SameName(m.name, names[0])) ids[0] = m.id;
    // Only names[0] is a method; further entries are argument names, which are not supported. With
    // count 2 and "Open" first, ids[0] is still filled in but the call reports DISP_E_UNKNOWNNAME.
    if (ids[0] == DISPID_UNKNOWN || count > 1) hr = DISP_E_UNKNOWNNAME;
    return hr;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* arg_err) override {
    if (!sheet_) return E_UNEXPECTED;
    // The flags are a bit mask, so a call that combines method with property-get is accepted too.
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (!params) return E_INVALIDARG;
    if (params->cNamedArgs) return DISP_E_NONAMEDARGS;
    // Arguments arrive last first.
    auto arg = [&](UINT k) -> VARIANT& { return params->rgvarg[params->cArgs - 1 - k]; };
    // Reports the outcome as a number, 1 for done and 0 for refused, while the HRESULT stays S_OK.
    // Callers that passed no result still get S_OK.
    auto answer = [&](LONG v) {
      if (result) {
        VariantClear(result);
        result->vt = VT_I4;
        result->lVal = v;
      }
      return S_OK;
    };
    // Holds the first argument: a variable's name, or the file path in the Open case.
    std::string name;
    switch (id) {
      case sheetapp::kDispSetVariable: {
        if (params->cArgs != 3) return DISP_E_BADPARAMCOUNT;
        if (!StringArg(arg(0), &name)) return BadArg(arg_err, params, 0);
        const VARIANT* re = arg(1).vt == (VT_BYREF | VT_VARIANT) ? arg(1).pvarVal : &arg(1);
        const VARIANT* im = arg(2).vt == (VT_BYREF | VT_VARIANT) ? arg(2).pvarVal : &arg(2);
        // A bad name or a null inner reference is answered with 0, whereas a first argument that
        // is no string at all fails as a type mismatch.
        if (!re || !im || !IsName(name)) return answer(0);
        auto v = sheetapp::ValueFromVariants(*re, im);
        if (!v) return answer(0);
        sheet_->Define(name, std::move(*v));
        return answer(1);
      }
      case sheetapp::kDispRecalculate: {
        if (params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        std::string why;
        // Unlike the other methods, a failed run is raised as an exception, so that the text
        // naming the failing line reaches the caller.
        if (sheet_->Recalculate(&why)) return answer(1);
        if (excep) {
          // Zeroing also leaves pfnDeferredFillIn null, which a caller would otherwise try to
          // call. The two strings set below become the caller's to free.
          std::memset(excep, 0, sizeof *excep);
          excep->bstrSource = BstrFromUtf8(sheetapp::kDocumentProgId);
          excep->bstrDescription = BstrFromUtf8(why);
          excep->scode = E_FAIL;
        }
        return DISP_E_EXCEPTION;
      }
      case sheetapp::kDispGetVariable: {
        if (params->cArgs != 3) return DISP_E_BADPARAMCOUNT;
        if (!StringArg(arg(0), &name)) return BadArg(arg_err, params, 0);
        VARIANT* re = OutArg(arg(1));
        VARIANT* im = OutArg(arg(2));
        // Both results need somewhere to be written, so each must be passed as a reference to a
        // VARIANT, even when the value has no imaginary part.
        if (!re) return BadArg(arg_err, params, 1);
        if (!im) return BadArg(arg_err, params, 2);
        auto v = sheet_->Variable(name);
        // An unknown variable returns before either out argument is touched.
        if (!v) return answer(0);
        return answer(sheetapp::VariantsFromValue(*v, re, im) ? 1 : 0);
      }
      case sheetapp::kDispOpen: {
        if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        if (!StringArg(arg(0), &name)) return BadArg(arg_err, params, 0);
        // Loads the lines without running them; Recalculate does that. The reason for a failure is
        // not collected, so the caller sees just 0.
        return answer(sheet_->Open(name, nullptr) ? 1 : 0);
      }
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  ~Document() = default;
  // IDispatch only while the document runs.
  void* Interface(REFIID riid) override {
    // Before Run the interface is reported as absent. Nothing resets sheet_ afterwards, so once
    // granted it stays available for the document's life.
    if (riid == IID_IDispatch && !sheet_) return nullptr;
    return Unknown::Interface(riid);
  }
  static HRESULT BadArg(UINT* arg_err, const DISPPARAMS* params, UINT k) {
    // The index is given in rgvarg order, the reverse of the reading order: argument 0 of 3 is
    // reported as 2.
    if (arg_err) *arg_err = params->cArgs - 1 - k;
    return DISP_E_TYPEMISMATCH;
  }
  parvane::com::ModuleLock module_lock_;
  std::unique_ptr<sheetapp::Sheet> sheet_;
};

parvane::com::ClassFactory<Document> g_factory;

const parvane::com::ClassRegistration kRegistration{sheetapp::kDocumentClsid, "Tabulon Worksheet",
                                                     sheetapp::kDocumentProgId, nullptr, nullptr};

}  // namespace

PARVANE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid == sheetapp::kDocumentClsid) return g_factory.QueryInterface(riid, out);
  return CLASS_E_CLASSNOTAVAILABLE;
}

// S_FALSE asks COM to keep the module loaded while the lock count is above zero.
PARVANE_EXPORT HRESULT DllCanUnloadNow() { return parvane::com::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

PARVANE_EXPORT HRESULT DllRegisterServer() { return parvane::com::RegisterServerClass(ThisModule(), kRegistration); }

PARVANE_EXPORT HRESULT DllUnregisterServer() { return parvane::com::UnregisterServerClass(kRegistration); }
