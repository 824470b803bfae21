// HRESULT values as on the original platform.
#pragma once
#include "platform/base/types.h"

// Sorts 32-bit result codes into success and failure by their sign, and names the codes that calls
// return. The top bit marks a failure, so a failure code is negative once held as an HRESULT, and
// SUCCEEDED and FAILED need only compare with zero. The cast inside both macros matters for an
// argument given as an unsigned literal, which would otherwise never be below zero.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

namespace parvane::com::detail {
// The failure literals are above the signed 32-bit maximum, so they need an explicit cast that
// keeps the bit pattern. For example 0x80004005 becomes -2147467259, which FAILED recognises.
constexpr HRESULT H(uint32_t v) { return static_cast<HRESULT>(v); }
}  // namespace parvane::com::detail

constexpr HRESULT S_OK = 0;
// Positive, so SUCCEEDED accepts it. Code that must tell a full success from a "no" or a short
// result has to compare with S_OK itself.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = parvane::com::detail::H(0x80004001u);
constexpr HRESULT E_NOINTERFACE = parvane::com::detail::H(0x80004002u);
constexpr HRESULT E_POINTER = parvane::com::detail::H(0x80004003u);
constexpr HRESULT E_ABORT = parvane::com::detail::H(0x80004004u);
constexpr HRESULT E_FAIL = parvane::com::detail::H(0x80004005u);
constexpr HRESULT E_UNEXPECTED = parvane::com::detail::H(0x8000FFFFu);
// This code and the three after it are Win32 errors in the form HRESULT_FROM_WIN32 builds: error 5
// gives 0x80070005 and error 87 (0x57) gives E_INVALIDARG.
constexpr HRESULT E_ACCESSDENIED = parvane::com::detail::H(0x80070005u);
constexpr HRESULT E_HANDLE = parvane::com::detail::H(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = parvane::com::detail::H(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = parvane::com::detail::H(0x80070057u);

// Class, registration and COM runtime failures, which carry facility 4 in the upper half.
constexpr HRESULT CLASS_E_NOAGGREGATION = parvane::com::detail::H(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = parvane::com::detail::H(0x80040111u);
constexpr HRESULT REGDB_E_READREGDB = parvane::com::detail::H(0x80040150u);
constexpr HRESULT REGDB_E_WRITEREGDB = parvane::com::detail::H(0x80040151u);
constexpr HRESULT REGDB_E_CLASSNOTREG = parvane::com::detail::H(0x80040154u);
constexpr HRESULT REGDB_E_IIDNOTREG = parvane::com::detail::H(0x80040155u);
constexpr HRESULT SELFREG_E_TYPELIB = parvane::com::detail::H(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = parvane::com::detail::H(0x80040201u);
constexpr HRESULT CO_E_NOTINITIALIZED = parvane::com::detail::H(0x800401F0u);
constexpr HRESULT CO_E_CLASSSTRING = parvane::com::detail::H(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = parvane::com::detail::H(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = parvane::com::detail::H(0x800401F9u);
constexpr HRESULT CO_E_OBJNOTCONNECTED = parvane::com::detail::H(0x800401FDu);

// Storage failures carry facility 3. Many low halves equal a Win32 error number, yet the values
// differ from the facility 7 form: a missing file is 0x80030002 here but 0x80070002 from
// HRESULT_FROM_WIN32(2), so a comparison with one does not catch the other.
constexpr HRESULT STG_E_INVALIDFUNCTION = parvane::com::detail::H(0x80030001u);
constexpr HRESULT STG_E_FILENOTFOUND = parvane::com::detail::H(0x80030002u);
constexpr HRESULT STG_E_PATHNOTFOUND = parvane::com::detail::H(0x80030003u);
constexpr HRESULT STG_E_ACCESSDENIED = parvane::com::detail::H(0x80030005u);
constexpr HRESULT STG_E_INVALIDHANDLE = parvane::com::detail::H(0x80030006u);
constexpr HRESULT STG_E_INSUFFICIENTMEMORY = parvane::com::detail::H(0x80030008u);
constexpr HRESULT STG_E_INVALIDPOINTER = parvane::com::detail::H(0x80030009u);
constexpr HRESULT STG_E_NOMOREFILES = parvane::com::detail::H(0x80030012u);
constexpr HRESULT STG_E_SEEKERROR = parvane::com::detail::H(0x80030019u);
constexpr HRESULT STG_E_WRITEFAULT = parvane::com::detail::H(0x8003001Du);
constexpr HRESULT STG_E_READFAULT = parvane::com::detail::H(0x8003001Eu);
constexpr HRESULT STG_E_FILEALREADYEXISTS = parvane::com::detail::H(0x80030050u);
constexpr HRESULT STG_E_INVALIDNAME = parvane::com::detail::H(0x800300FCu);
constexpr HRESULT STG_E_INVALIDHEADER = parvane::com::detail::H(0x800300FBu);
constexpr HRESULT STG_E_INVALIDPARAMETER = parvane::com::detail::H(0x80030057u);
constexpr HRESULT STG_E_MEDIUMFULL = parvane::com::detail::H(0x80030070u);
constexpr HRESULT STG_E_INVALIDFLAG = parvane::com::detail::H(0x800300FFu);
constexpr HRESULT STG_E_REVERTED = parvane::com::detail::H(0x80030102u);
constexpr HRESULT STG_E_CANTSAVE = parvane::com::detail::H(0x80030103u);

// Automation failures carry facility 2. The type library codes further down share that facility
// and are told apart by their larger low halves.
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = parvane::com::detail::H(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = parvane::com::detail::H(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = parvane::com::detail::H(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = parvane::com::detail::H(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = parvane::com::detail::H(0x80020006u);
constexpr HRESULT DISP_E_NONAMEDARGS = parvane::com::detail::H(0x80020007u);
constexpr HRESULT DISP_E_BADVARTYPE = parvane::com::detail::H(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = parvane::com::detail::H(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = parvane::com::detail::H(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = parvane::com::detail::H(0x8002000Bu);
constexpr HRESULT DISP_E_ARRAYISLOCKED = parvane::com::detail::H(0x8002000Du);
constexpr HRESULT DISP_E_BADPARAMCOUNT = parvane::com::detail::H(0x8002000Eu);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = parvane::com::detail::H(0x8002000Fu);
constexpr HRESULT TYPE_E_REGISTRYACCESS = parvane::com::detail::H(0x8002801Cu);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = parvane::com::detail::H(0x8002801Du);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = parvane::com::detail::H(0x8002802Bu);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = parvane::com::detail::H(0x80029C4Au);

// Win32 error codes carried in an HRESULT (facility 7).
constexpr HRESULT HRESULT_FROM_WIN32(LONG e) {
  // Zero stays S_OK, and a negative value is taken to be an HRESULT already, so converting twice
  // changes nothing. A positive code keeps its low 16 bits under 0x8007: 2 becomes 0x80070002, and
  // 0x10002 gives the same result.
  return e <= 0 ? static_cast<HRESULT>(e)
                : static_cast<HRESULT>((static_cast<uint32_t>(e) & 0xFFFFu) | 0x80070000u);
}
