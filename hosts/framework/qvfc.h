// QVFC12, the component framework: what every diagram component builds on.
// Data values over QVDATA (CQVDataValue, CQVDataFactory), ports over the
// queue manager's queues, the control base with its execution hooks
// (CQVOleControl), registry and system helpers, the framework's registry
// entries and its message box.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/registry.h"
#include "platform/com/oleauto.h"
#include "platform/com/unknown.h"
#include "platform/gui/types.h"
#include "qv/node.h"
#include "qv/qv.h"

#define QVFC_API __attribute__((visibility("default")))

// ---------------------------------------------------------------- values

// One data value, held by reference. Element (r, c) of each part lies at
// r + c * rows; GetAt/SetAt/GetAtImag copy n elements along a row.
class QVFC_API CQVDataValue {
 public:
  CQVDataValue() = default;
  explicit CQVDataValue(IQVDataType* adopt) : m_pData(adopt) {}
  CQVDataValue(const CQVDataValue&) = delete;
  CQVDataValue& operator=(const CQVDataValue&) = delete;
  ~CQVDataValue() { Destroy(); }

  BOOL IsValid() const { return m_pData != nullptr; }
  BOOL IsComplex() const;
  BOOL IsScalar() const;
  BOOL IsVector() const;
  LONG Rows() const;
  LONG Columns() const;
  void GetRowCol(LONG& rows, LONG& columns) const;

  // FALSE when the span leaves the value or the part cannot be had.
  BOOL GetAt(LONG row, LONG column, double* out, LONG n = 1) const;
  BOOL GetAtImag(LONG row, LONG column, double* out, LONG n = 1) const;
  BOOL SetAt(LONG row, LONG column, const double* in, LONG n = 1);
  BOOL SetAtImag(LONG row, LONG column, const double* in, LONG n = 1);

  // The part's storage, held until Unlock; null when it cannot be had.
  double* Lock();
  void Unlock();
  double* LockImaginary();
  void UnlockImaginary();

  // Scalars as VT_R8, others as a rows x columns SAFEARRAY of VT_R8; the
  // imaginary part goes to `imag` when given and the value is complex.
  BOOL CopyToVariant(VARIANT* real, VARIANT* imag = nullptr) const;
  // The value as tab-separated text on the clipboard (CF_TEXT).
  BOOL CopyToData() const;
  // A deep copy; FALSE (and `out` untouched) on failure.
  BOOL Clone(CQVDataValue& out) const;
  IQVDataType* Clone() const;  // a new reference or null

  void Attach(IQVDataType* adopt);  // takes over the caller's reference
  IQVDataType* Detach();            // hands the reference back
  void Destroy();                   // releases the value
  IQVDataType* GetInterface() const { return m_pData; }

  // Archive storage: the value's own stream form, preceded by a flag
  // byte (0: no value, 1: real, 3: complex).
  HRESULT Save(IStream* stream) const;
  HRESULT Load(IStream* stream);

 private:
  BOOL Span(LONG row, LONG column, LONG n) const;
  IQVDataType* m_pData = nullptr;
};

// Makes data values through QVDATA's class factories. Init first.
class QVFC_API CQVDataFactory {
 public:
  CQVDataFactory() = default;
  ~CQVDataFactory();
  CQVDataFactory(const CQVDataFactory&) = delete;
  CQVDataFactory& operator=(const CQVDataFactory&) = delete;

  BOOL Init();
  BOOL CreateScalar(CQVDataValue& out, double value);
  BOOL CreateScalar(CQVDataValue& out, double real, double imag);
  BOOL CreateRealMatrix(CQVDataValue& out, LONG rows, LONG columns);     // zeros
  BOOL CreateComplexMatrix(CQVDataValue& out, LONG rows, LONG columns);  // zeros
  // From what CopyToVariant makes: a number or a 1- or 2-dimensional array
  // of numbers, with an optional imaginary part of the same shape.
  BOOL CreateFromVariant(CQVDataValue& out, const VARIANT& real, const VARIANT* imag = nullptr);
  // From the clipboard's text: rows on lines, elements separated by tabs,
  // commas or blanks, each real or complex ("3+4i").
  BOOL CreateFromData(CQVDataValue& out);
  static BOOL IsDataAvailable();
  // Parses that text form; used by CreateFromData.
  BOOL CreateFromText(CQVDataValue& out, const std::string& text);

 private:
  BOOL Make(bool complex, LONG rows, LONG columns, CQVDataValue& out);
  IClassFactory* m_real = nullptr;
  IClassFactory* m_complex = nullptr;
};

// One number in the grid's text form: real ("2.5", "-1e3") when the text
// has no "i", else complex ("3+4i", "-i", "4i"). Only decimal numbers in
// the C locale count: text that is no number gives 0 (so do "nan", "inf"
// and hex, which would otherwise put values into a grid that it cannot
// show); nullopt for a number beyond the range of a double.
struct QVNumber {
  double re = 0, im = 0;
  bool complex = false;
};
QVFC_API std::optional<QVNumber> ParseQVNumber(const std::string& text);

// ---------------------------------------------------------------- ports

class QVFC_API CQVPorts {
 public:
  virtual ~CQVPorts() = default;
  LONG GetSize() const { return static_cast<LONG>(m_queues.size()); }
  void SetSize(LONG n);
  BOOL IsConnected(LONG index) const;
  virtual BOOL IsReady(LONG index) const = 0;
  // The environment's side: the queue manager keeps the reference.
  BOOL Connect(LONG index, IQVQueuePeek* queue);

 protected:
  IQVQueuePeek* Queue(LONG index) const;
  std::vector<IQVQueuePeek*> m_queues;
};

class QVFC_API CQVInPorts : public CQVPorts {
 public:
  BOOL IsReady(LONG index) const override;  // a value waits
  // Takes the waiting value into the holder (its old value released).
  BOOL Recv(LONG index, CQVDataValue& holder);
};

class QVFC_API CQVOutPorts : public CQVPorts {
 public:
  BOOL IsReady(LONG index) const override;  // the queues can take a value
  // Puts a copy of the holder's value; the holder keeps its own.
  BOOL Send(LONG index, const CQVDataValue& holder);
};

// ---------------------------------------------------------------- controls

// Persistent properties by name, as text: a component's DoPropExchange
// calls Long/Bool/Double/String for each of its properties, which either
// stores the member's value or loads it.
class QVFC_API CQVPropExchange {
 public:
  explicit CQVPropExchange(bool loading) : m_loading(loading) {}
  bool IsLoading() const { return m_loading; }
  void Set(const std::string& name, const std::string& value) { m_values[name] = value; }
  const std::map<std::string, std::string>& Values() const { return m_values; }
  // Names that were asked for / values that did not parse while loading.
  bool Known(const std::string& name) const;
  const std::vector<std::string>& BadValues() const { return m_bad; }

  void Long(const char* name, LONG& member, LONG def);
  void Bool(const char* name, BOOL& member, BOOL def);
  void Double(const char* name, double& member, double def);
  void String(const char* name, std::string& member, const std::string& def);

 private:
  const std::string* Find(const char* name);
  bool m_loading;
  std::map<std::string, std::string> m_values;
  std::vector<std::string> m_asked, m_bad;
};

// Execution states told to OnExecStateChange.
enum QVExecState : LONG { kQVExecStopped = 0, kQVExecRunning = 1, kQVExecPaused = 2 };

// The base of every component's control. The environment reaches it
// through IQVNode; the component overrides the On... hooks.
class QVFC_API CQVOleControl : public IQVNode {
 public:
  CQVOleControl();
  CQVOleControl(const CQVOleControl&) = delete;
  CQVOleControl& operator=(const CQVOleControl&) = delete;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // IQVNode
  STDMETHODIMP SetSite(IQVNodeSite* site) override;
  STDMETHODIMP GetNumPorts(LONG* inputs, LONG* outputs) override;
  STDMETHODIMP GetStyle(LONG* style) override;
  STDMETHODIMP ConnectInput(LONG index, IQVQueuePeek* queue) override;
  STDMETHODIMP ConnectOutput(LONG index, IQVQueuePeek* queue) override;
  STDMETHODIMP SetProperty(const char* name, const char* value) override;
  STDMETHODIMP ExecStart() override;
  STDMETHODIMP ExecStop() override;
  STDMETHODIMP ExecStepEnabled() override;
  STDMETHODIMP ExecStep() override;
  STDMETHODIMP Draw(HDC dc, const RECT* bounds) override;

  // Hooks.
  virtual void DoPropExchange(CQVPropExchange* px);
  virtual void OnSetContainerSite() {}
  virtual void OnExecStateChange(LONG /*state*/) {}
  virtual void OnExecStart() {}
  virtual void OnExecStop() {}
  // The framework's own answer: every input connected with a value waiting,
  // every connected output able to take one, and at least one port.
  virtual BOOL OnExecStepEnabled();
  virtual BOOL OnExecStep() { return FALSE; }
  virtual void OnDraw(HDC dc, const RECT& bounds);

  // Members.
  void SetNumInputs(LONG n) { m_inPorts.SetSize(n); }
  void SetNumOutputs(LONG n) { m_outPorts.SetSize(n); }
  void SetQVObjectStyle(LONG style) { m_style = style; }
  LONG GetQVObjectStyle() const { return m_style; }
  void StepComplete();
  void FatalErrorMsg(const char* text);
  BOOL IsPaused() const { return m_state == kQVExecPaused; }
  BOOL InVornContainer() const { return FALSE; }  // the environment, never the worksheet application
  void SetModifiedFlag(BOOL modified = TRUE) { m_modified = modified; }
  BOOL IsModified() const { return m_modified; }

  CQVInPorts m_inPorts;
  CQVOutPorts m_outPorts;

 protected:
  virtual ~CQVOleControl();

 private:
  std::atomic<ULONG> m_refs{1};
  IQVNodeSite* m_site = nullptr;
  LONG m_style = 0;
  LONG m_state = kQVExecStopped;
  BOOL m_modified = FALSE;
  bool m_stepReported = false;
};

// ---------------------------------------------------------------- helpers

// Values under root\base\section. The base path is at most 255 characters.
class QVFC_API CRegistry {
 public:
  CRegistry(HKEY root, const char* base);
  std::string GetString(const char* section, const char* value, const char* def) const;
  LONG GetInt(const char* section, const char* value, LONG def) const;
  BOOL WriteInt(const char* section, const char* value, LONG number);
  BOOL WriteString(const char* section, const char* value, const char* text);

 private:
  std::string Path(const char* section) const;
  HKEY m_root;
  std::string m_base;
};

class QVFC_API CSysInfo {
 public:
  CSysInfo();
  BOOL m_bWin32s;
  BOOL m_bWin4;
  BOOL m_bWinNT;
};

// Framework entries of a component's ProgID, under HKCR\<progid>\Plexora:
// "Palette" (its name on the palette), "Vorn" (its name in the worksheet
// application), "CtrlFlags" (a number), and for wizards "Wizard" with the
// class registered as a COM class of the module. The texts come from the
// module's string table.
QVFC_API BOOL PxrAddPxrKey(HMODULE module, const char* progid, UINT string_id);
QVFC_API BOOL PxrAddVornKey(HMODULE module, const char* progid, UINT string_id);
QVFC_API BOOL PxrAddCtrlFlagsKey(const char* progid, DWORD flags);
QVFC_API BOOL PxrOleRegisterWizardClass(HMODULE module, REFCLSID clsid, const char* progid, UINT string_id);
// Reads an entry back (nullopt when absent).
QVFC_API std::optional<std::string> PxrGetKey(const char* progid, const char* entry);

// A message box captioned "Plexora"; the text or a string of the module.
QVFC_API int PxrMessageBox(const char* text, UINT flags = 0);
QVFC_API int PxrMessageBox(HMODULE module, UINT string_id, UINT flags = 0);
