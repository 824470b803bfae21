/*
 * Ties documents to the views that show them, moves documents between disk and memory, and prints
 * views page by page. Files pass through an in-memory CMemFile and a CArchive, so Serialize never
 * works on the disk file itself. A document and its views hold pointers to each other, and
 * SetDocument is the call that keeps both ends in step. Printing runs from PrintTo through the
 * view's virtual hooks; the edit view breaks its text into pages in OnBeginPrinting, before
 * OnPrint looks a page up.
 */
#include "platform/mfc/docview.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CEditView, CView)

// ---- CDocument ----
CDocument::~CDocument() {
  for (CView* v : views_) v->SetDocument(nullptr);
}
BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.clear();
  SetModifiedFlag(FALSE);
  return TRUE;
}
// The whole file is read before DeleteContents runs, so a path that cannot be opened leaves the
// current document as it was. Once loading has begun, a CArchiveException empties the document,
// while the old path name stays.
BOOL CDocument::OnOpenDocument(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return FALSE;
  std::vector<unsigned char> bytes;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  DeleteContents();
  CMemFile file(std::move(bytes));
  try {
    CArchive ar(&file, CArchive::load);
    Serialize(ar);
  } catch (const CArchiveException&) {
    DeleteContents();
    return FALSE;
  }
  SetPathName(path);
  SetModifiedFlag(FALSE);
  return TRUE;
}
// Serialize writes to memory first, so an archive exception returns before any file is created.
// The modified flag is cleared only after the rename has succeeded.
BOOL CDocument::OnSaveDocument(const std::string& path) {
  CMemFile file;
  try {
    CArchive ar(&file, CArchive::store);
    Serialize(ar);
  } catch (const CArchiveException&) {
    return FALSE;
  }
  // Beside the target, then renamed over it.
  std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return FALSE;
  bool ok = std::fwrite(file.Bytes().data(), 1, file.Bytes().size(), f) == file.Bytes().size();
  // fclose comes first in the expression because && would skip it after a short write; its result
  // counts because buffered data may reach the disk only here.
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}
void CDocument::AddView(CView* v) {
  if (std::find(views_.begin(), views_.end(), v) == views_.end()) views_.push_back(v);
}
void CDocument::RemoveView(CView* v) { views_.erase(std::remove(views_.begin(), views_.end(), v), views_.end()); }
void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hint_object) {
  // Works on a copy of the list, so an OnUpdate that attaches or detaches a view does not disturb
  // the loop.
  for (CView* v : std::vector<CView*>(views_))
    if (v != sender) v->OnUpdate(sender, hint, hint_object);
}

// ---- CView ----
BEGIN_MESSAGE_MAP(CView, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CView::~CView() {
  if (m_pDocument) m_pDocument->RemoveView(this);
}
void CView::SetDocument(CDocument* doc) {
  if (m_pDocument == doc) return;
  if (m_pDocument) m_pDocument->RemoveView(this);
  m_pDocument = doc;
  if (doc) doc->AddView(this);
}
void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(); }
void CView::OnPaint() {
  CPaintDC dc(this);
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

int CView::PrintTo(HDC printer, const std::string& name) {
  CPrintInfo info;
  if (!OnPreparePrinting(&info)) return 0;
  CDC dc(printer);
  DOCINFO di{sizeof(DOCINFO), name.c_str(), nullptr, nullptr, 0};
  if (StartDoc(printer, &di) <= 0) return 0;
  OnBeginPrinting(&dc, &info);
  int pages = 0;
  // GetMaxPage is read again on every pass, so a count set in OnBeginPrinting replaces the default
  // of 0xFFFF. OnPrepareDC can end the run early by clearing m_bContinuePrinting, which is set
  // again before each page.
  for (info.m_nCurPage = info.GetMinPage(); info.m_nCurPage <= info.GetMaxPage(); ++info.m_nCurPage) {
    info.m_bContinuePrinting = TRUE;
    OnPrepareDC(&dc, &info);
    if (!info.m_bContinuePrinting) break;
    StartPage(printer);
    info.m_rectDraw = CRect(0, 0, GetDeviceCaps(printer, HORZRES), GetDeviceCaps(printer, VERTRES));
    int saved = dc.SaveDC();
    OnPrint(&dc, &info);
    dc.RestoreDC(saved);
    EndPage(printer);
    ++pages;
  }
  OnEndPrinting(&dc, &info);
  EndDoc(printer);
  return pages;
}

// ---- CEditView ----
CEditView::CEditView() = default;

BOOL CEditView::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszClass = WC_EDIT;
  cs.style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL | WS_HSCROLL | WS_VSCROLL | WS_BORDER;
  return TRUE;
}

UINT CEditView::GetBufferLength() const { return static_cast<UINT>(::GetWindowTextLength(m_hWnd)); }

void CEditView::SetTabStops(int tab_stops) {
  m_nTabStops = tab_stops;
  if (m_hWnd) SendMessage(EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&m_nTabStops));
}

void CEditView::SerializeRaw(CArchive& ar) {
  if (ar.IsStoring()) {
    std::string t = GetText();
    ar << static_cast<DWORD>(t.size());
    ar.Write(t.data(), static_cast<UINT>(t.size()));
    return;
  }
  DWORD n;
  ar >> n;
  // Read in pieces: a false count meets the end of the file first.
  std::string t;
  char chunk[4096];
  while (t.size() < n) {
    UINT want = static_cast<UINT>(std::min<size_t>(sizeof chunk, n - t.size()));
    ar.ReadExact(chunk, want);
    t.append(chunk, want);
  }
  SetText(t);
}

UINT CEditView::PrintInsideRect(CDC* dc, RECT& rect, UINT start, UINT end, bool draw) {
  std::string text = GetText();
  end = std::min<UINT>(end, static_cast<UINT>(text.size()));
  TEXTMETRIC tm;
  dc->GetTextMetrics(&tm);
  int line_h = tm.tmHeight + tm.tmExternalLeading;
  // Tab stops come in quarters of an average character: the default 32 with a 6-pixel average
  // gives 32 * 6 / 4 = 48 pixels, or eight characters.
  int tab = m_nTabStops * tm.tmAveCharWidth / 4;
  int width = rect.right - rect.left;
  int y = rect.top;
  UINT i = start;
  auto measure = [&](size_t a, size_t b) {
    return static_cast<int>(LOWORD(GetTabbedTextExtent(dc->m_hDC, text.data() + a, static_cast<int>(b - a), 1, &tab)));
  };
  while (i < end) {
    // The test on rect.top lets the first line through even when it is taller than the rectangle,
    // so a call with text left to lay out always advances.
    if (y + line_h > rect.bottom && y > rect.top) break;  // the next line does not fit
    size_t nl = text.find('\n', i);
    size_t line_end = std::min<size_t>(nl == std::string::npos ? end : nl, end);
    size_t seg_end = line_end;
    if (seg_end > i && text[seg_end - 1] == '\r') --seg_end;
    // The longest piece that fits, broken at a space when there is one.
    size_t cut = seg_end;
    if (measure(i, seg_end) > width) {
      size_t fit = i + 1;
      while (fit < seg_end && measure(i, fit + 1) <= width) ++fit;
      // Breaks after the last space that fits and keeps the space on this line: with room for 8
      // characters, "hello world" gives fit 8 and cut 6, so "world" starts the next line. Without
      // a space the word is split at fit, at least one character on.
      cut = fit;
      for (size_t k = fit; k > i; --k)
        if (text[k - 1] == ' ') {
          cut = k;
          break;
        }
    }
    if (draw)
      TabbedTextOut(dc->m_hDC, rect.left, y, text.data() + i, static_cast<int>(cut - i), 1, &tab, rect.left);
    y += line_h;
    // A finished line skips its newline; a wrapped one resumes at the cut.
    i = static_cast<UINT>(cut == seg_end ? (line_end < end ? line_end + 1 : line_end) : cut);
  }
  rect.bottom = y;
  return i;
}

BOOL CEditView::OnPreparePrinting(CPrintInfo*) { return TRUE; }

void CEditView::OnBeginPrinting(CDC* dc, CPrintInfo* info) {
  m_aPageStart.assign(1, 0);
  PaginateTo(dc, info);
}

void CEditView::PaginateTo(CDC* dc, CPrintInfo* info) {
  HGDIOBJ old = nullptr;
  HFONT f = printer_font_ ? printer_font_ : GetFont();
  if (f) old = dc->SelectObject(f);
  CRect page(0, 0, dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES));
  UINT len = GetBufferLength();
  // Each measured page hands its end to the next as a start. For 5000 characters at 2000 a page,
  // m_aPageStart becomes 0, 2000, 4000 and the last page is 3; empty text still has one page.
  while (m_aPageStart.back() < len) {
    RECT r = page;
    UINT next = PrintInsideRect(dc, r, m_aPageStart.back(), len, false);
    if (next <= m_aPageStart.back()) break;  // nothing fits: stop rather than loop
    if (next >= len) break;
    m_aPageStart.push_back(next);
  }
  if (old) dc->SelectObject(old);
  if (info) info->SetMaxPage(static_cast<UINT>(m_aPageStart.size()));
}

void CEditView::OnPrint(CDC* dc, CPrintInfo* info) {
  UINT page = info->m_nCurPage;
  if (page == 0 || page > m_aPageStart.size()) {
    info->m_bContinuePrinting = FALSE;
    return;
  }
  HFONT f = printer_font_ ? printer_font_ : GetFont();
  HGDIOBJ old = f ? dc->SelectObject(f) : nullptr;
  RECT r = info->m_rectDraw;
  UINT end = page < m_aPageStart.size() ? m_aPageStart[page] : GetBufferLength();
  PrintInsideRect(dc, r, m_aPageStart[page - 1], end, true);
  if (old) dc->SelectObject(old);
}
