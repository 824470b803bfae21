// The class library's OLE property page: a property page of a control
// library, made from the library's dialog template and caption string and
// created by its CLSID through the library's class factory
// (parvane::com::ClassFactory<T>). A stock page holds no controls of its
// own. Inline, so that the object keeps the lock count and finds the
// resources of the library that defines the page.
#pragma once
#include <atomic>
#include <string>
#include <vector>
#include "platform/base/modules.h"
#include "platform/base/resources.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/gui/dialog.h"
#include "platform/mfc/dialog.h"

// Reaches the page behind its IUnknown.
struct IParvanePropertyPage : IUnknown {
  static constexpr IID iid = {0x3d0b9a52, 0x6c41, 0x4f1e, {0x8a, 0x27, 0x51, 0xe2, 0x0c, 0x9d, 0x44, 0x1b}};
  STDMETHOD_(class COlePropertyPage*, GetPage)() = 0;

 protected:
  ~IParvanePropertyPage() = default;
};

class COlePropertyPage : public CPropertyPage, public IParvanePropertyPage {
 public:
  // The template and the caption string (0: the template's caption) of the
  // library; a template it does not hold leaves the page without one.
  COlePropertyPage(UINT template_id, UINT caption_id) : CPropertyPage(template_id, 0), m_hModule(ThisModule()) {
    parvane::gui::DialogTemplate t;
    if (parvane::gui::LoadDialogTemplate(m_hModule, MAKEINTRESOURCE(template_id), &t)) {
      m_strCaption = t.caption;
      SetTemplate(t);
    }
    if (caption_id) m_strCaption = LoadStringText(m_hModule, caption_id);
    parvane::com::ModuleAddRef();
  }
  ~COlePropertyPage() override {
    for (IDispatch* o : m_objects)
      if (o) o->Release();
    parvane::com::ModuleRelease();
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IParvanePropertyPage::iid) {
      *out = static_cast<IParvanePropertyPage*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  STDMETHOD_(COlePropertyPage*, GetPage)() override { return this; }

  // The template the page was made from (empty when the library holds none).
  const parvane::gui::DialogTemplate& Template() const { return template_; }
  // The library whose template and strings the page uses.
  HMODULE m_hModule;
  // The objects the page edits (the controls whose properties it shows),
  // one reference each.
  std::vector<IDispatch*> m_objects;

 private:
  std::atomic<ULONG> refs_{1};
};

// The property frame: a modal sheet titled "<caption> Properties" of the
// pages made from `pages` (class ids through CoCreateInstance), each given
// `object`. Pages that cannot be made are left out; FALSE when none could
// be made (nothing is shown then). The pages go when the sheet ends.
BOOL OleShowPropertyFrame(HWND parent, const std::string& caption, IDispatch* object, const std::vector<CLSID>& pages,
                          INT_PTR* result = nullptr);
