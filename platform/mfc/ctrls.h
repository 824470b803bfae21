// Thin classes over the built-in controls and image lists.
#pragma once
#include <string>
#include "platform/mfc/wnd.h"

// The calls turn into window messages, so they need a window made by Create or attached with
// SubclassWindow, as DDX_Control does.
class CEdit : public CWnd {
 public:
  // WS_CHILD is added but WS_VISIBLE is not, so a style without it makes a hidden control. The
  // same holds for the other Create methods that take a style.
  BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CreateEx(0, WC_EDIT, "", style | WS_CHILD, r, parent, id); }
  // Passing two DWORDs gets full positions; the packed return value of EM_GETSEL has only 16 bits
  // for each and fails past 65535.
  void GetSel(int& start, int& end) const {
    DWORD a = 0, b = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    start = static_cast<int>(a);
    end = static_cast<int>(b);
  }
  // 0 and -1 select the whole text, and a start of -1 drops the selection. EM_SETSEL does not
  // scroll by itself, hence the second message unless no_scroll is set.
  void SetSel(int start, int end, BOOL no_scroll = FALSE) {
    SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
    if (!no_scroll) SendMessage(EM_SCROLLCARET);
  }
  void ReplaceSel(const char* text, BOOL undo = FALSE) { SendMessage(EM_REPLACESEL, undo, reinterpret_cast<LPARAM>(text)); }
  // 0 means the control's own maximum, not an empty field. The limit holds for what the user
  // enters; text set by the program may be longer.
  void LimitText(int n = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(n)); }
  BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
  void SetModify(BOOL m = TRUE) { SendMessage(EM_SETMODIFY, m); }
  int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
  // -1 stands for the line with the caret. The result is the position of the line's first
  // character, or -1 for a line past the end.
  int LineIndex(int line = -1) const { return static_cast<int>(SendMessage(EM_LINEINDEX, static_cast<WPARAM>(line))); }
  void GetRect(LPRECT r) const { SendMessage(EM_GETRECT, 0, reinterpret_cast<LPARAM>(r)); }
  // With a count of 1 the control repeats the distance, so 16 gives stops at 16, 32, 48 and so on.
  // The address of the parameter is enough because SendMessage returns only after the message is
  // handled.
  BOOL SetTabStops(int dialog_units) { return static_cast<BOOL>(SendMessage(EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&dialog_units))); }
  BOOL SetReadOnly(BOOL ro = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, ro)); }
  void Undo() { SendMessage(WM_UNDO); }
  void Cut() { SendMessage(WM_CUT); }
  void Copy() { SendMessage(WM_COPY); }
  void Paste() { SendMessage(WM_PASTE); }
  void Clear() { SendMessage(WM_CLEAR); }
};

class CButton : public CWnd {
 public:
  BOOL Create(const char* text, DWORD style, const RECT& r, CWnd* parent, UINT id) {
    return CreateEx(0, WC_BUTTON, text, style | WS_CHILD, r, parent, id);
  }
  // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE. GetState mixes the same value with the pushed
  // and focus bits, so mask it before comparing.
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int c) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(c)); }
  UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
};

class CStatic : public CWnd {
 public:
  BOOL Create(const char* text, DWORD style, const RECT& r, CWnd* parent, UINT id = 0xFFFF) {
    return CreateEx(0, WC_STATIC, text, style | WS_CHILD, r, parent, id);
  }
  // Returns the icon shown before, or null. Neither handle is destroyed here, so the caller still
  // has to account for both.
  HICON SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon))); }
};

class CComboBox : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CreateEx(0, WC_COMBOBOX, "", style | WS_CHILD, r, parent, id); }
  // The index may not be the last one: a CBS_SORT box files the string in order. InsertString
  // ignores the sorting, and its index -1 appends.
  int AddString(const char* s) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
  int InsertString(int i, const char* s) { return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s))); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  // -1 clears the selection and also returns -1, so that result is not always an error. No
  // CBN_SELCHANGE is sent.
  int SetCurSel(int i) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i))); }
  // A bad index gives CB_ERR, which the cast turns into all one bits, the same as stored data of
  // -1.
  DWORD_PTR GetItemData(int i) const { return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i))); }
  int SetItemData(int i, DWORD_PTR d) { return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(d))); }
  // Asks for the length first, since CB_GETLBTEXT takes no buffer size. For "Red" n is 3, the
  // buffer gets 4 bytes to hold the terminator, and the resize brings it back to 3. A bad index
  // gives CB_ERR, below 0, and so an empty string.
  std::string GetLBText(int i) const {
    LRESULT n = SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(i));
    if (n < 0) return "";
    std::string s(static_cast<size_t>(n) + 1, '\0');
    SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(n));
    return s;
  }
};

class CSpinButtonCtrl : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CreateEx(0, UPDOWN_CLASS, "", style | WS_CHILD, r, parent, id); }
  void SetRange(int lo, int hi) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lo), hi); }
  void SetRange32(int lo, int hi) { SetRange(lo, hi); }
  int SetPos(int p) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, p)); }
  int GetPos() const { return static_cast<int>(SendMessage(UDM_GETPOS32)); }
  // Null detaches the buddy. The result is the previous buddy, not the new one.
  CWnd* SetBuddy(CWnd* b) { return FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(b ? b->m_hWnd : nullptr)))); }
};

// Owns its handle and destroys it in the destructor. Copying is deleted because two owners would
// destroy the same list twice.
class CImageList {
 public:
  CImageList() = default;
  ~CImageList() { DeleteImageList(); }
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;
  HIMAGELIST m_hImageList = nullptr;
  operator HIMAGELIST() const { return m_hImageList; }
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  // The old list goes first, so after a failure the object is empty rather than unchanged.
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow) {
    DeleteImageList();
    m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
    return m_hImageList != nullptr;
  }
  // From a bitmap resource of images `cx` wide, `mask` the transparent colour.
  BOOL Create(UINT bitmap_id, int cx, int grow, COLORREF mask, HINSTANCE instance = nullptr) {
    DeleteImageList();
    // The number of images follows from the bitmap's width: 96 pixels with cx 16 gives 6.
    m_hImageList = ImageList_LoadBitmap(instance, MAKEINTRESOURCE(bitmap_id), cx, grow, mask);
    return m_hImageList != nullptr;
  }
  // Clearing the handle makes a second call return FALSE. A tab or tree control still using the
  // list holds the same raw handle, so detach it there first.
  BOOL DeleteImageList() {
    if (!m_hImageList) return FALSE;
    ImageList_Destroy(m_hImageList);
    m_hImageList = nullptr;
    return TRUE;
  }
  // Both Add forms copy the picture, so the caller keeps its icon or bitmap, and both return the
  // new index or -1.
  int Add(HICON icon) { return ImageList_AddIcon(m_hImageList, icon); }
  int Add(HBITMAP bmp, COLORREF mask) { return ImageList_AddMasked(m_hImageList, bmp, mask); }
  // -1 removes all the images. Otherwise the later images move down by one, so stored indexes
  // above i must be adjusted.
  BOOL Remove(int i) { return ImageList_Remove(m_hImageList, i); }
  int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
  BOOL Draw(CDC* dc, int i, POINT p, UINT style) { return ImageList_Draw(m_hImageList, i, dc->m_hDC, p.x, p.y, style); }
};

class CTabCtrl : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CreateEx(0, WC_TABCONTROL, "", style | WS_CHILD, r, parent, id); }
  // A negative image leaves TCIF_IMAGE out, and the control then ignores the field. The const_cast
  // is sound because inserting only reads the text.
  LONG InsertItem(int i, const char* text, int image = -1) {
    TCITEM ti{TCIF_TEXT | (image >= 0 ? TCIF_IMAGE : 0u), 0, 0, const_cast<char*>(text), 0, image, 0};
    return static_cast<LONG>(SendMessage(TCM_INSERTITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&ti)));
  }
  BOOL SetItem(int i, TCITEM* ti) { return static_cast<BOOL>(SendMessage(TCM_SETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(ti))); }
  BOOL GetItem(int i, TCITEM* ti) const { return static_cast<BOOL>(SendMessage(TCM_GETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(ti))); }
  BOOL DeleteItem(int i) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(i))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
  int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
  // Returns the previous index or -1. No TCN_SELCHANGE is sent, so the caller must switch the
  // visible page itself.
  int SetCurSel(int i) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(i))); }
  BOOL GetItemRect(int i, LPRECT r) const { return static_cast<BOOL>(SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(r))); }
  int GetRowCount() const { return static_cast<int>(SendMessage(TCM_GETROWCOUNT)); }
  // The control only borrows the list, so the CImageList must outlive its use here. Null detaches
  // it.
  HIMAGELIST SetImageList(CImageList* l) {
    return reinterpret_cast<HIMAGELIST>(SendMessage(TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(l ? l->m_hImageList : nullptr)));
  }
  // TRUE turns a display area into the window rectangle needed around it; FALSE turns a window
  // rectangle into the area below the tabs.
  void AdjustRect(BOOL larger, LPRECT r) { SendMessage(TCM_ADJUSTRECT, larger, reinterpret_cast<LPARAM>(r)); }
};

class CTreeCtrl : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CreateEx(0, WC_TREEVIEW, "", style | WS_CHILD, r, parent, id); }
  HTREEITEM InsertItem(const char* text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST) {
    TVINSERTSTRUCT is{parent, after, {TVIF_TEXT, nullptr, 0, 0, const_cast<char*>(text), 0, 0, 0, 0, 0}};
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&is)));
  }
  BOOL DeleteItem(HTREEITEM i) { return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(i))); }
  BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
  BOOL Expand(HTREEITEM i, UINT code) { return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(i))); }
  // The root and caret queries ignore the item, which is why GetRootItem and GetSelectedItem pass
  // null. Null comes back when there is no such item.
  HTREEITEM GetNextItem(HTREEITEM i, UINT code) const {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(i)));
  }
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  HTREEITEM GetChildItem(HTREEITEM i) const { return GetNextItem(i, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM i) const { return GetNextItem(i, TVGN_NEXT); }
  BOOL SelectItem(HTREEITEM i) { return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(i))); }
  UINT GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }
  // The buffer starts empty, so a failed query gives an empty string. Text beyond 259 characters
  // is cut off.
  std::string GetItemText(HTREEITEM i) const {
    char buf[260] = "";
    TVITEM it{TVIF_TEXT | TVIF_HANDLE, i, 0, 0, buf, sizeof buf, 0, 0, 0, 0};
    SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
    return buf;
  }
  HIMAGELIST SetImageList(CImageList* l, int type = TVSIL_NORMAL) {
    return reinterpret_cast<HIMAGELIST>(SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(type), reinterpret_cast<LPARAM>(l ? l->m_hImageList : nullptr)));
  }
};
