/*
 * Runs a property page as a modeless child dialog built from a template resource of this module.
 * Activate creates the window that Show, Move and Deactivate work on, and those three refuse to
 * act without it. GetPageInfo needs no window, since it reads title and size from the template.
 */
#include "components/dataio/stockpages.h"

#include <algorithm>
#include <string>

#include "components/dataio/modulestate.h"
#include "platform/com/com.h"
#include "platform/gui/dialog.h"

CStockPropPage::~CStockPropPage() {
  if (m_page && m_page->m_hWnd) m_page->DestroyWindow();
}

STDMETHODIMP CStockPropPage::SetPageSite(IPropertyPageSite* site) {
  m_site = parvane::com::ComPtr<IPropertyPageSite>(site);
  return S_OK;
}

STDMETHODIMP CStockPropPage::Activate(HWND parent, LPCRECT rect, BOOL) {
  if (m_page) return E_UNEXPECTED;  // already shown
  dataio::ResourceScope scope;
  parvane::gui::DialogTemplate t;
  if (!parvane::gui::LoadDialogTemplate(ThisModule(), MAKEINTRESOURCE(m_template), &t)) return E_FAIL;
  // Placed inside the frame's window: no caption or border of its own.
  t.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME | WS_SYSMENU | WS_THICKFRAME | WS_BORDER |
                         DS_CENTER)) |
            WS_CHILD | DS_CONTROL;
  auto page = std::make_unique<CDialog>();
  page->SetTemplate(t);
  if (!page->Create(m_template, parent ? CWnd::FromHandle(parent) : nullptr)) return E_FAIL;
  // Stored only once Create has succeeded: a failed activation leaves m_page null, so Activate can
  // be called again.
  m_page = std::move(page);
  if (rect) Move(rect);
  return S_OK;
}

STDMETHODIMP CStockPropPage::Deactivate() {
  if (!m_page) return E_UNEXPECTED;
  if (m_page->m_hWnd) m_page->DestroyWindow();
  m_page.reset();
  return S_OK;
}

STDMETHODIMP CStockPropPage::GetPageInfo(PROPPAGEINFO* info) {
  if (!info) return E_POINTER;
  parvane::gui::DialogTemplate t;
  if (!parvane::gui::LoadDialogTemplate(ThisModule(), MAKEINTRESOURCE(m_template), &t)) return E_FAIL;
  std::u16string title = parvane::com::Utf16(t.caption);
  // The caller owns the title and frees it with CoTaskMemFree, hence this allocator; one extra
  // unit holds the terminator.
  auto* text = static_cast<LPOLESTR>(CoTaskMemAlloc((title.size() + 1) * sizeof(OLECHAR)));
  if (!text) return E_OUTOFMEMORY;
  std::copy(title.begin(), title.end(), text);
  text[title.size()] = 0;
  // Dialog units become pixels: a quarter of the base width and an eighth of the base height each.
  // With base units of 8 by 16, a 200 by 100 template gives 400 by 200.
  SIZE units = parvane::gui::DialogBaseUnits(t);
  *info = PROPPAGEINFO{sizeof(PROPPAGEINFO), text, {t.cx * units.cx / 4, t.cy * units.cy / 8}, nullptr, nullptr, 0};
  return S_OK;
}

STDMETHODIMP CStockPropPage::SetObjects(ULONG count, IUnknown** objects) {
  if (count && !objects) return E_POINTER;
  // The new list replaces the old one; a count of zero just empties it.
  m_objects.clear();
  for (ULONG i = 0; i < count; ++i) m_objects.emplace_back(objects[i]);
  return S_OK;
}

STDMETHODIMP CStockPropPage::Show(UINT cmd) {
  if (!m_page || !m_page->m_hWnd) return E_UNEXPECTED;
  ::ShowWindow(m_page->m_hWnd, static_cast<int>(cmd));
  return S_OK;
}

STDMETHODIMP CStockPropPage::Move(LPCRECT rect) {
  if (!rect) return E_POINTER;
  if (!m_page || !m_page->m_hWnd) return E_UNEXPECTED;
  ::MoveWindow(m_page->m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
  return S_OK;
}
