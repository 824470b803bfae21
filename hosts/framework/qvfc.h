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
#include "platform/mfc/dialog.h"
#include "platform/mfc/olectl.h"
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
  // The same in an archive, after a 32-bit byte count; a failure while
  // loading throws CArchiveException and keeps the held value.
  void Serialize(CArchive& ar);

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
// The complex form alone (a text with "i"): the real part, then the
// imaginary text after it, or the whole text when an "i" follows the first
// number.
QVFC_API std::optional<QVNumber> ParseComplexText(const std::string& text);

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

// Properties by name as text, over the class library's property exchange:
// saving collects each property's value as text; loading gives each one
// the text held for it, converted by its type (whole numbers for longs and
// shorts, 1/0/true/false for Booleans, finite decimal numbers for doubles).
class QVFC_API CTextPropExchange : public CPropExchange {
 public:
  explicit CTextPropExchange(bool loading) { loading_ = loading; }
  BOOL ExchangeProp(const char* name, VARTYPE vt, void* value, const void* default_value) override;
  std::map<std::string, std::string> m_values;
  std::vector<std::string> m_bad;  // loaded names whose text did not suit
};

// Execution states told to OnExecStateChange.
enum QVExecState : LONG { kQVExecStopped = 0, kQVExecRunning = 1, kQVExecPaused = 2 };

// The base of every component's control: an OLE control that the
// environment also reaches through IQVNode; components override the
// On... hooks. DoPropExchange overrides call the base first.
class QVFC_API CQVOleControl : public COleControl, public IQVNode {
 public:
  CQVOleControl();
  CQVOleControl(const CQVOleControl&) = delete;
  CQVOleControl& operator=(const CQVOleControl&) = delete;

  // IUnknown, for both the control and the node.
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return COleControl::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return COleControl::Release(); }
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
  // Appends the component's property pages; returns their count.
  virtual int ConstructPropPages(std::vector<class CQVPropertyPage*>& pages) { return static_cast<int>(pages.size()); }
  virtual void OnSetContainerSite() {}
  virtual void OnExecStateChange(LONG /*state*/) {}
  virtual void OnExecStart() {}
  virtual void OnExecStop() {}
  // The framework's own answer: every input connected with a value waiting,
  // every connected output able to take one, and at least one port.
  virtual BOOL OnExecStepEnabled();
  virtual BOOL OnExecStep() { return FALSE; }
  // The node's context menu: fills it / carries out one of its commands.
  virtual void OnQueryContextMenu(HMENU /*menu*/) {}
  virtual BOOL OnInvokeCommand(UINT /*id*/) { return FALSE; }
  virtual void OnAddPropertiesPages() {}
  virtual void OnPropertiesApply() {}
  // The Properties verb: a sheet of the pages ConstructPropPages appends
  // (the framework owns and deletes them), each read from the control
  // first; OK applies them and calls OnPropertiesApply. FALSE without pages.
  // The templates load from the module given to LoadQVResources.
  BOOL OnProperties(HWND parent) override;
  // The node's context menu (the popup of LoadQVResources' menu) at a
  // screen point: OnQueryContextMenu prepares it, the chosen command goes
  // to OnInvokeCommand. Answers the command, 0 for none or without a menu.
  UINT ShowContextMenu(HWND owner, POINT screen);
  // The framework's picture of a node: a framed box.
  void OnDraw(CDC* dc, const CRect& bounds, const CRect& invalid) override;

  // Members.
  void SetNumInputs(LONG n) { m_inPorts.SetSize(n); }
  void SetNumOutputs(LONG n) { m_outPorts.SetSize(n); }
  void SetQVObjectStyle(LONG style) { m_style = style; }
  LONG GetQVObjectStyle() const { return m_style; }
  // The node's icon group and context menu, both of resource `id` of `module`.
  BOOL LoadQVResources(HMODULE module, UINT id);
  HICON GetQVIcon() const { return m_icon; }
  HMENU GetQVMenu() const { return m_menu; }
  void StepComplete();
  void FatalErrorMsg(const char* text);
  BOOL IsPaused() const { return m_state == kQVExecPaused; }
  BOOL InVornContainer() const { return FALSE; }  // the environment, never the worksheet application

  CQVInPorts m_inPorts;
  CQVOutPorts m_outPorts;

 protected:
  ~CQVOleControl() override;
  // A right click in the control's window shows the node's context menu.
  void OnContextMenu(CWnd* wnd, CPoint screen);
  DECLARE_MESSAGE_MAP()

 private:
  IQVNodeSite* m_site = nullptr;
  LONG m_style = 0;
  LONG m_state = kQVExecStopped;
  bool m_stepReported = false;
  HICON m_icon = nullptr;
  HMENU m_menu = nullptr;
  HMODULE m_resources = nullptr;
};

// A control that embeds a document of another class (its buddy).
class QVFC_API CQVBuddyControl : public CQVOleControl {
 public:
  // flags: 8 a new document, 0 from the file; bit 0 shown as an icon.
  void SetBuddyInfo(REFCLSID clsid, const char* path, DWORD flags);
  // The embedded document, once made: keeps a reference; null before.
  virtual void OnSetBuddyObject(IUnknown* buddy);
  CLSID m_buddyClsid = GUID_NULL;
  std::string m_buddyPath;
  DWORD m_buddyFlags = 0;
  IUnknown* m_pBuddyUnknown = nullptr;

 protected:
  ~CQVBuddyControl() override;
};

// A property page of a component: reads its fields from the control and
// applies them to it.
class QVFC_API CQVPropertyPage : public CPropertyPage {
 public:
  using CPropertyPage::CPropertyPage;
  virtual void ReadFromControl(CQVOleControl* control) = 0;
  virtual void ApplyToControl(CQVOleControl* control) = 0;
  // The control of the framework's Properties sheet (set by it): the page's
  // OK applies to it unless the page handles OK itself.
  CQVOleControl* m_pControl = nullptr;
  void OnOK() override {
    if (m_pControl) ApplyToControl(m_pControl);
  }
};

// A wizard that makes a new component: RunWizard answers kDone with the
// CLSID to create, or kCancelled; InitControl sets the new component up
// through its node and answers 1.
class QVFC_API CQVWizard {
 public:
  static constexpr LONG kDone = 1, kCancelled = 2;
  virtual ~CQVWizard() = default;
  // The default runs `sheet` in wizard mode: Finish is done.
  virtual LONG RunWizard(HWND parent, CLSID* out);
  virtual LONG InitControl(IQVNode* node) { return node ? 1 : 0; }
  virtual BOOL OnPostInitObject() { return TRUE; }
  CPropertySheet* m_sheet = nullptr;
  CLSID m_clsid = GUID_NULL;
};

// A bitmap resource drawn into a rectangle.
class QVFC_API CQVBitmap {
 public:
  CQVBitmap() = default;
  CQVBitmap(const CQVBitmap&) = delete;
  CQVBitmap& operator=(const CQVBitmap&) = delete;
  virtual ~CQVBitmap();
  BOOL Create(HMODULE module, UINT id);
  SIZE GetSize() const { return m_size; }
  // Stretched into the rectangle; nothing without a bitmap.
  virtual void Draw(HDC dc, const RECT& r);

 private:
  HBITMAP m_bitmap = nullptr;
  SIZE m_size{0, 0};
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
