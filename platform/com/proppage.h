// OLE property pages: the page a property frame shows for a set of objects
// and the frame's side of it.
#pragma once
#include "platform/com/oleauto.h"
#include "platform/com/stream.h"
#include "platform/com/unknown.h"
#include "platform/gui/window.h"

struct IPropertyPageSite : IUnknown {
  static constexpr IID iid = {0xB196B28C, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
  STDMETHOD(OnStatusChange)(DWORD flags) = 0;
  STDMETHOD(GetLocaleID)(LCID* out) = 0;
  STDMETHOD(GetPageContainer)(IUnknown** out) = 0;
  STDMETHOD(TranslateAccelerator)(MSG* msg) = 0;

 protected:
  ~IPropertyPageSite() = default;
};

// What a page tells its frame; the strings are the caller's to free with
// CoTaskMemFree.
struct PROPPAGEINFO {
  ULONG cb;
  LPOLESTR pszTitle;
  SIZE size;  // pixels
  LPOLESTR pszDocString;
  LPOLESTR pszHelpFile;
  DWORD dwHelpContext;
};

struct IPropertyPage : IUnknown {
  static constexpr IID iid = {0xB196B28D, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
  STDMETHOD(SetPageSite)(IPropertyPageSite* site) = 0;
  STDMETHOD(Activate)(HWND parent, LPCRECT rect, BOOL modal) = 0;
  STDMETHOD(Deactivate)() = 0;
  STDMETHOD(GetPageInfo)(PROPPAGEINFO* info) = 0;
  STDMETHOD(SetObjects)(ULONG count, IUnknown** objects) = 0;
  STDMETHOD(Show)(UINT cmd) = 0;
  STDMETHOD(Move)(LPCRECT rect) = 0;
  STDMETHOD(IsPageDirty)() = 0;  // S_OK changed, S_FALSE not
  STDMETHOD(Apply)() = 0;
  STDMETHOD(Help)(LPCOLESTR help_dir) = 0;
  STDMETHOD(TranslateAccelerator)(MSG* msg) = 0;

 protected:
  ~IPropertyPage() = default;
};

inline constexpr IID IID_IPropertyPage = IPropertyPage::iid;
inline constexpr IID IID_IPropertyPageSite = IPropertyPageSite::iid;
