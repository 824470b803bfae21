// IDispatch from a table: each member is a property (get, put) or a method,
// found by name (case-insensitive) or DISPID; arguments are converted to
// the member's types with VariantChangeType.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "platform/com/oleauto.h"

constexpr DISPID DISPID_ABOUTBOX = -552;

namespace parvane::com {

struct DispatchMember {
  std::string name;
  DISPID id = 0;
  VARTYPE type = VT_EMPTY;  // of the property, or of a method's result
  std::function<HRESULT(VARIANT* result)> get;          // properties
  std::function<HRESULT(const VARIANT& value)> put;     // properties; null: read-only
  std::vector<VARTYPE> params;                          // methods: argument types, first first
  std::function<HRESULT(const std::vector<VARIANT>& args, VARIANT* result)> call;  // methods
};

class DispatchTable {
 public:
  // DISPIDs follow the order of adding, from 1, unless one is given.
  DispatchMember& AddProperty(const std::string& name, VARTYPE type, std::function<HRESULT(VARIANT*)> get,
                              std::function<HRESULT(const VARIANT&)> put, DISPID id = 0);
  DispatchMember& AddMethod(const std::string& name, VARTYPE result, std::vector<VARTYPE> params,
                            std::function<HRESULT(const std::vector<VARIANT>&, VARIANT*)> call, DISPID id = 0);
  const DispatchMember* Find(DISPID id) const;
  const DispatchMember* Find(const std::string& name) const;
  const std::vector<DispatchMember>& Members() const { return members_; }

  // The IDispatch slots.
  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const;
  HRESULT Invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* arg_err) const;

 private:
  std::vector<DispatchMember> members_;
  DISPID next_ = 1;
};

// A client's view of an IDispatch: property get and put and method calls
// by DISPID, with the arguments first first.
HRESULT GetProperty(IDispatch* d, DISPID id, VARIANT* result);
HRESULT PutProperty(IDispatch* d, DISPID id, const VARIANT& value);
HRESULT CallMethod(IDispatch* d, DISPID id, const std::vector<VARIANT>& args, VARIANT* result);

}  // namespace parvane::com
