/*
 * Serves IDispatch calls from a table of members and offers the matching client helpers.
 * AddProperty and AddMethod fill the table, GetIDsOfNames maps a name to a DISPID, and Invoke
 * finds the member, converts the arguments and runs its get, put or call. IDispatch carries
 * arguments last first, so CallMethod reverses them and Argument undoes that on the serving side.
 */
#include "platform/com/dispatch.h"

#include <strings.h>
#include "platform/com/com.h"

namespace parvane::com {

// The returned reference points into members_ and holds only until the next AddProperty or
// AddMethod, which may reallocate the vector. A given id does not advance next_.
DispatchMember& DispatchTable::AddProperty(const std::string& name, VARTYPE type, std::function<HRESULT(VARIANT*)> get,
                                           std::function<HRESULT(const VARIANT&)> put, DISPID id) {
  DispatchMember m;
  m.name = name;
  m.id = id ? id : next_++;
  m.type = type;
  m.get = std::move(get);
  m.put = std::move(put);
  members_.push_back(std::move(m));
  return members_.back();
}

DispatchMember& DispatchTable::AddMethod(const std::string& name, VARTYPE result, std::vector<VARTYPE> params,
                                         std::function<HRESULT(const std::vector<VARIANT>&, VARIANT*)> call, DISPID id) {
  DispatchMember m;
  m.name = name;
  m.id = id ? id : next_++;
  m.type = result;
  m.params = std::move(params);
  m.call = std::move(call);
  members_.push_back(std::move(m));
  return members_.back();
}

// Ids are not compared when members are added; if two coincide, the one added first is found.
const DispatchMember* DispatchTable::Find(DISPID id) const {
  for (auto& m : members_)
    if (m.id == id) return &m;
  return nullptr;
}
const DispatchMember* DispatchTable::Find(const std::string& name) const {
  for (auto& m : members_)
    if (strcasecmp(m.name.c_str(), name.c_str()) == 0) return &m;
  return nullptr;
}

HRESULT DispatchTable::GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const {
  if (!names || !ids) return E_POINTER;
  HRESULT hr = S_OK;
  // With two names and a known member, ids becomes its DISPID and DISPID_UNKNOWN, and the result
  // is DISP_E_UNKNOWNNAME.
  for (UINT i = 0; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    // Only the first name is a member; the rest would name its arguments.
    const DispatchMember* m = i == 0 ? Find(Utf8(names[i])) : nullptr;
    if (m)
      ids[i] = m->id;
    else
      hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

namespace {
// Arguments arrive last first; a put's value is the named DISPID_PROPERTYPUT one.
HRESULT Argument(DISPPARAMS* p, UINT index_first_first, UINT count, VARTYPE type, VARIANT* out, UINT* arg_err) {
  // With count 3, argument 0 sits at rgvarg[2]. The index must be below count, or the unsigned
  // subtraction wraps.
  UINT pos = count - 1 - index_first_first;
  VariantInit(out);
  const VARIANT& in = p->rgvarg[pos];
  if (type == VT_VARIANT) return VariantCopyInd(out, &in);
  HRESULT hr = VariantChangeType(out, &in, 0, type);
  if (FAILED(hr) && arg_err) *arg_err = pos;
  return hr;
}
}  // namespace

HRESULT DispatchTable::Invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                              UINT* arg_err) const {
  (void)excep;
  const DispatchMember* m = Find(id);
  if (!m) return DISP_E_MEMBERNOTFOUND;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  if (!params) params = &none;
  if (result) VariantInit(result);
  if (m->call) {
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (params->cArgs != m->params.size()) return DISP_E_BADPARAMCOUNT;
    // The elements start zeroed, that is VT_EMPTY, so the clean-up after a failed conversion can
    // clear those not yet filled.
    std::vector<VARIANT> args(m->params.size());
    for (size_t i = 0; i < args.size(); ++i) {
      HRESULT hr = Argument(params, static_cast<UINT>(i), params->cArgs, m->params[i], &args[i], arg_err);
      if (FAILED(hr)) {
        for (auto& a : args) VariantClear(&a);
        return DISP_E_TYPEMISMATCH;
      }
    }
    VARIANT r;
    VariantInit(&r);
    HRESULT hr = m->call(args, &r);
    // The arguments end here, so a call that keeps one has to copy it.
    for (auto& a : args) VariantClear(&a);
    // The plain copy passes ownership of r's contents to the caller, even when the call failed;
    // without a result they are freed here.
    if (result)
      *result = r;
    else
      VariantClear(&r);
    return hr;
  }
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (!m->put) return DISP_E_MEMBERNOTFOUND;
    if (params->cArgs != 1 || params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
        params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
      return params->cArgs != 1 ? DISP_E_BADPARAMCOUNT : DISP_E_PARAMNOTOPTIONAL;
    VARIANT v;
    HRESULT hr = Argument(params, 0, 1, m->type, &v, arg_err);
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    hr = m->put(v);
    VariantClear(&v);
    return hr;
  }
  // A property is read with DISPATCH_METHOD too, so a client using method syntax without arguments
  // still gets its value.
  if (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) {
    if (!m->get) return DISP_E_MEMBERNOTFOUND;
    if (params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
    VARIANT r;
    VariantInit(&r);
    HRESULT hr = m->get(&r);
    if (result)
      *result = r;
    else
      VariantClear(&r);
    return hr;
  }
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT GetProperty(IDispatch* d, DISPID id, VARIANT* result) {
  if (!d) return E_POINTER;
  DISPPARAMS p{nullptr, nullptr, 0, 0};
  return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &p, result, nullptr, nullptr);
}
HRESULT PutProperty(IDispatch* d, DISPID id, const VARIANT& value) {
  if (!d) return E_POINTER;
  // A shallow copy, needed because rgvarg is not const; it is not cleared, so the contents stay
  // the caller's.
  VARIANT v = value;
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS p{&v, &named, 1, 1};
  return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, nullptr);
}
HRESULT CallMethod(IDispatch* d, DISPID id, const std::vector<VARIANT>& args, VARIANT* result) {
  if (!d) return E_POINTER;
  // Arguments a, b, c become c, b, a. These are shallow copies that are not cleared, so args keeps
  // ownership.
  std::vector<VARIANT> rev(args.rbegin(), args.rend());
  DISPPARAMS p{rev.empty() ? nullptr : rev.data(), nullptr, static_cast<UINT>(rev.size()), 0};
  return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &p, result, nullptr, nullptr);
}

}  // namespace parvane::com
