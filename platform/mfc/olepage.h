// OLE property pages: a page that is a COM object of its own (made by its
// class id from the module that serves it), and the property frame that
// shows a control's pages in one sheet. This is what a control's
// Properties verb shows when it lists page class ids.
#pragma once
#include <string>
#include <vector>
#include "platform/com/com.h"
#include "platform/com/dispatch.h"
#include <atomic>
#include "platform/mfc/dialog.h"

// Reaches the page behind a property page object.
struct IParvanePropertyPage : IUnknown {
  static constexpr IID iid = {0x5a1c70f2, 0x3b2e, 0x4d77, {0x9e, 0x61, 0x2a, 0x4f, 0x0b, 0x13, 0x7c, 0x56}};
  STDMETHOD_(CPropertyPage*, GetPage)() = 0;

 protected:
  ~IParvanePropertyPage() = default;
};

// A property page whose template and caption come from `module` (the
// module that serves the page's class), whichever module shows it. It
// starts with one reference and is deleted with the last.
class COlePropertyPage : public CPropertyPage, public IParvanePropertyPage {
  DECLARE_DYNAMIC(COlePropertyPage)
 public:
  COlePropertyPage(HMODULE module, UINT template_id, UINT caption_id);
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP_(CPropertyPage*) GetPage() override { return this; }
  // The objects the page edits (the controls whose properties it shows).
  std::vector<IDispatch*> m_objects;

 protected:
  ~COlePropertyPage() override;

 private:
  std::atomic<ULONG> refs_{1};
};

// A modal sheet titled "<caption> Properties" of the pages made from
// `pages` (class ids through CoCreateInstance), each given `object`.
// Pages that cannot be made are left out; FALSE when none could be made
// (nothing is shown then). The pages are released when the sheet ends.
BOOL OleShowPropertyFrame(HWND parent, const std::string& caption, IDispatch* object, const std::vector<CLSID>& pages,
                          INT_PTR* result = nullptr);
