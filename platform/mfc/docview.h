// Documents and views: CDocument with its views, CView with printing,
// and CEditView, a view that is a multi-line edit control with its own
// archive form and page breaking for printing.
#pragma once
#include <string>
#include <vector>
#include "platform/mfc/archive.h"
#include "platform/mfc/wnd.h"

class CView;

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)
 public:
  ~CDocument() override;
  const std::string& GetPathName() const { return m_strPathName; }
  virtual void SetPathName(const std::string& path) { m_strPathName = path; }
  const std::string& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(const std::string& t) { m_strTitle = t; }
  virtual BOOL IsModified() { return m_bModified; }
  virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified != 0; }
  virtual BOOL OnNewDocument();
  // Reads or writes the file through Serialize; FALSE (document unchanged
  // on reading... its contents cleared) when the file cannot be used.
  virtual BOOL OnOpenDocument(const std::string& path);
  virtual BOOL OnSaveDocument(const std::string& path);
  virtual void DeleteContents() {}
  void Serialize(CArchive& ar) override { (void)ar; }
  void AddView(CView* view);
  void RemoveView(CView* view);
  const std::vector<CView*>& Views() const { return views_; }
  CView* GetFirstView() const { return views_.empty() ? nullptr : views_.front(); }
  void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hint_object = nullptr);

  std::string m_strPathName, m_strTitle;
  BOOL m_bModified = FALSE;

 protected:
  std::vector<CView*> views_;
};

struct CPrintInfo {
  UINT m_nCurPage = 1;
  UINT m_nNumPreviewPages = 1;
  BOOL m_bPreview = FALSE;
  BOOL m_bContinuePrinting = TRUE;
  CRect m_rectDraw;
  UINT min_page = 1, max_page = 0xFFFF;
  void SetMinPage(UINT p) { min_page = p; }
  void SetMaxPage(UINT p) { max_page = p; }
  UINT GetMinPage() const { return min_page; }
  UINT GetMaxPage() const { return max_page; }
};

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
 public:
  ~CView() override;
  CDocument* GetDocument() const { return m_pDocument; }
  void SetDocument(CDocument* doc);
  virtual void OnDraw(CDC* dc) { (void)dc; }
  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
  virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hint_object);
  virtual BOOL OnPreparePrinting(CPrintInfo* info) { (void)info; return TRUE; }
  virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info) { (void)dc, (void)info; }
  virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) { (void)dc, (void)info; }
  virtual void OnPrint(CDC* dc, CPrintInfo* info) { (void)info; OnDraw(dc); }
  virtual void OnEndPrinting(CDC* dc, CPrintInfo* info) { (void)dc, (void)info; }
  // Prints the document on a printer context, page by page, as the class
  // library's print command does (no dialog); the number of pages printed.
  int PrintTo(HDC printer, const std::string& document_name);
  void OnPaint();
  DECLARE_MESSAGE_MAP()

 protected:
  CDocument* m_pDocument = nullptr;
  void PostNcDestroy() override {}
};

class CEditView : public CView {
  DECLARE_DYNAMIC(CEditView)
 public:
  CEditView();
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  // The control itself (this view's window).
  CWnd& GetEditCtrl() { return *this; }
  UINT GetBufferLength() const;
  std::string GetText() const { return GetWindowText(); }
  void SetText(const std::string& text) { SetWindowText(text); }
  // Tab stops in dialog units (4 per average character).
  void SetTabStops(int tab_stops);
  int GetTabStops() const { return m_nTabStops; }
  void SetPrinterFont(HFONT font) { printer_font_ = font; }
  HFONT GetPrinterFont() const { return printer_font_; }
  // The archive form: a 32-bit character count, then the characters.
  void SerializeRaw(CArchive& ar);
  // Lays out [start, end) inside rect (word wrap at its width, tabs
  // expanded), draws it unless only measuring, lowers rect.bottom to the
  // text's bottom; returns the index after the last character that fitted.
  UINT PrintInsideRect(CDC* dc, RECT& rect, UINT start, UINT end, bool draw = true);
  void OnPrint(CDC* dc, CPrintInfo* info) override;
  BOOL OnPreparePrinting(CPrintInfo* info) override;
  void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
  // Page starts found by the last page breaking.
  std::vector<UINT> m_aPageStart;
  int m_nTabStops = 32;

 protected:
  HFONT printer_font_ = nullptr;
  void PaginateTo(CDC* dc, CPrintInfo* info);
};
