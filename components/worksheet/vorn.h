// QVVORN: the worksheet component. Each step assigns the value of every
// connected input port i to the embedded worksheet's variable "in<i>",
// recalculates the worksheet, and sends the variable "out<i>" on every
// connected output port i.
#pragma once
#include <string>
#include <vector>

#include "hosts/framework/qvfc.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/olectl.h"
#include "platform/mfc/oledisp.h"
#include "platform/mfc/olepage.h"

// Ids of the library's string table.
enum : UINT {
  IDS_VORN_TYPE = 1,
  IDS_NO_INPUT_NAME = 130,
  IDS_SET_FAILED = 131,
  IDS_NO_OUTPUT_NAME = 132,
  IDS_GET_FAILED = 133,
  IDS_NO_CONNECTION = 139,
  IDS_FILE_FILTER = 140,
  IDS_WIZARD_NAME = 141,
  IDS_RECALC_FAILED = 142,
};

// Context-menu commands.
enum : UINT {
  ID_ADD_INPUT = 32773,
  ID_ADD_OUTPUT = 32774,
  ID_REMOVE_INPUT = 32775,
  ID_REMOVE_OUTPUT = 32776,
};

// The type library and the two interfaces it describes: the dispatch
// interface (AboutBox only) and the event interface (no events).
constexpr GUID kVornTypeLib = {0x41814CF9, 0x8C11, 0x11D0, {0xA6, 0x96, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
constexpr IID IID_DQVVorn = {0x41814CFA, 0x8C11, 0x11D0, {0xA6, 0x96, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
constexpr IID IID_DQVVornEvents = {0x41814CFB, 0x8C11, 0x11D0, {0xA6, 0x96, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};

// Class ids of the component and of its stock property page.
constexpr CLSID kVornClsid = {0x41814CFC, 0x8C11, 0x11D0, {0xA6, 0x96, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
constexpr CLSID kVornPropPageClsid = {0x41814CFD, 0x8C11, 0x11D0, {0xA6, 0x96, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};

// Dialogs of the library: the About box and the stock property page.
enum : UINT { IDD_ABOUTBOX_VORN = 1, IDD_PROPPAGE_VORN = 100, IDS_VORN_PPG_CAPTION = 100 };

// Buddy flags: a new empty document; shown as an icon.
constexpr DWORD kBuddyNewDocument = 8;
constexpr DWORD kBuddyDisplayAsIcon = 1;

class CQVVornCtrl : public CQVBuddyControl {
 public:
  static constexpr LONG kMaxPorts = 4;
  CQVVornCtrl();

  void OnExecStart() override {}
  BOOL OnExecStepEnabled() override;
  BOOL OnExecStep() override;
  // Version 0x10000, then the framework's properties. As the framework
  // stores no buddy information or port counts yet, three stand in for
  // it: "Document" (the worksheet file, "" for a new empty one), "Inputs"
  // and "Outputs" (0 to 4, set up as the wizard's InitControl does).
  void DoPropExchange(CPropExchange* px) override;
  // The control's data, then the version, the reserved word and string,
  // and the two name arrays. Loading a version other than 1 or 0x10001,
  // or a truncated stream, throws CArchiveException and changes nothing.
  void Serialize(CArchive& ar) override;
  // Just the framework's part (the control's data) of the stored form.
  void SerializeControl(CArchive& ar) { CQVBuddyControl::Serialize(ar); }
  void OnDraw(CDC* dc, const CRect& bounds, const CRect& invalid) override;
  // The class library's Properties verb (the component appends no pages
  // of its own to the framework's sheet): the frame of its stock page.
  BOOL OnProperties(HWND parent) override { return COleControl::OnProperties(parent); }
  std::vector<CLSID> GetPropPageIDs() override { return {kVornPropPageClsid}; }
  // The AboutBox method: dialog 1 of the library.
  void OnAboutBox() override;

  // The context menu: whether a command is enabled, and running it.
  BOOL IsCommandEnabled(UINT id) const;
  void OnQueryContextMenu(HMENU menu) override;
  BOOL OnInvokeCommand(UINT id) override;

  // The embedded document, made on first use from the buddy information
  // (and read from its file when it has one); null when it cannot be made.
  IUnknown* GetBuddyDocument();
  void SetBuddyInfo(REFCLSID clsid, const char* path, DWORD flags);

  // The name of input or output port i ("" when it has none).
  std::string InputName(LONG i) const { return i >= 0 && i < LONG(m_inNames.size()) ? m_inNames[i] : ""; }
  std::string OutputName(LONG i) const { return i >= 0 && i < LONG(m_outNames.size()) ? m_outNames[i] : ""; }
  std::vector<std::string> m_inNames, m_outNames;
  int32_t m_reservedWord = 0;
  std::string m_reservedString;

 protected:
  ~CQVVornCtrl() override;

 private:
  BOOL Fail(UINT string_id);
};

// The library's stock property page, registered with its own CLSID: template
// 100 with caption string 100 ("General"), no controls of its own. The
// component shows no page of its own (ConstructPropPages is not
// overridden); the class library's Properties verb shows this one.
class CQVVornPropPage : public COlePropertyPage {
 public:
  static constexpr UINT kTemplate = IDD_PROPPAGE_VORN, kCaption = IDS_VORN_PPG_CAPTION;
  CQVVornPropPage() : COlePropertyPage(kTemplate, kCaption) {}
};

// Drives the worksheet through automation for one step.
class CWorksheetDriver : public COleDispatchDriver {
 public:
  CWorksheetDriver();
  BOOL Attach(IUnknown* document);
  BOOL SetValue(const std::string& name, const CQVDataValue& value);
  BOOL Recalculate();
  BOOL GetValue(const std::string& name, CQVDataValue& value);
  // How often Attach had to start the document's server.
  int ServerStarts() const { return m_starts; }

 private:
  // Runs a method; FALSE on any failure or exception, else its VT_I4 answer.
  BOOL Invoke(DISPID id, VARIANT* args_in_order, UINT n, LONG* answer);
  CQVDataFactory m_factory;
  int m_starts = 0;
};

// The string of the library's table (the module that holds this code).
std::string VornString(UINT id);
