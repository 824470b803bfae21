// The palette wizard that places the worksheet component: it asks for an
// empty or a file's worksheet and the numbers of ports, then configures
// the new component.
#pragma once
#include <string>

#include "hosts/framework/qvfc.h"

constexpr CLSID kVornWizardClsid = {0x481CB9A0, 0x9B1C, 0x11D0, {0xA6, 0x97, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
constexpr const char* kVornWizardProgId = "Quorbit.QVVorn.Wizard";

class CQVVornWizard : public CQVWizard {
 public:
  // What the wizard's pages chose.
  LONG m_nInputs = 1;
  LONG m_nOutputs = 1;
  std::string m_strPath;
  DWORD m_dwFlags = 8;
  // Runs the pages as a wizard; kDone with the component's CLSID after
  // Finish, else kCancelled.
  LONG RunWizard(HWND parent, CLSID* component) override;
  // Configures the new component reached through `node`; 1, or 0 when it
  // is not a worksheet component.
  LONG InitControl(IQVNode* node) override;
  BOOL OnPostInitObject() override { return TRUE; }
};

// The wizard as a class object of the library.
class CQVVornWizardObject final : public IUnknown {
 public:
  CQVVornWizardObject();
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override;
  CQVVornWizard m_wizard;

 private:
  ~CQVVornWizardObject();
  std::atomic<ULONG> m_refs{1};
};
