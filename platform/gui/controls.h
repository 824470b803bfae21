// The built-in control classes: "Button", "Static", "Edit", "ComboBox",
// "ScrollBar", "msctls_updown32", "SysTabControl32", "SysTreeView32",
// "tooltips_class32"; and the clipboard with movable memory blocks.
// Controls notify their parent through WM_COMMAND or WM_NOTIFY, as on the
// original platform.
#pragma once
#include <string>
#include <vector>
#include "platform/gui/gdi.h"
#include "platform/gui/window.h"

// ---- memory blocks and the clipboard ----
constexpr UINT GMEM_FIXED = 0x0000, GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040,
               GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
// With GMEM_MOVEABLE the result is a handle rather than an address, so the bytes are reached only
// through GlobalLock, and each lock is paired with a GlobalUnlock.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);  // null when the size cannot be had
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);  // null on success

constexpr UINT CF_TEXT = 1, CF_BITMAP = 2, CF_METAFILEPICT = 3, CF_DIB = 8, CF_UNICODETEXT = 13;
// Writing follows a fixed order: open, empty, set the data, close. EmptyClipboard is also what
// makes the window given here the clipboard's owner.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// The clipboard owns the block afterwards.
HANDLE SetClipboardData(UINT format, HANDLE data);
// The returned block stays the clipboard's, so a reader locks it, copies what it needs and unlocks
// it, but does not free it.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
// Programs share a private format by registering the same name, so the number is looked up at run
// time and not stored.
UINT RegisterClipboardFormat(const char* name);
int CountClipboardFormats();
// Start the walk with 0 and pass each result back in; a result of 0 ends it.
UINT EnumClipboardFormats(UINT format);
HWND GetClipboardOwner();

namespace parvane::gui {
// Text on the clipboard (CF_TEXT), for tests and controls.
bool SetClipboardText(const std::string& text);
std::string ClipboardText();
}  // namespace parvane::gui

// ---- common notification codes ----
constexpr UINT NM_CLICK = static_cast<UINT>(-2), NM_DBLCLK = static_cast<UINT>(-3),
               NM_RETURN = static_cast<UINT>(-4), NM_RCLICK = static_cast<UINT>(-5),
               NM_SETFOCUS = static_cast<UINT>(-7), NM_KILLFOCUS = static_cast<UINT>(-8);

// ---- buttons ----
constexpr DWORD BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2, BS_AUTOCHECKBOX = 0x3,
                BS_RADIOBUTTON = 0x4, BS_3STATE = 0x5, BS_AUTO3STATE = 0x6, BS_GROUPBOX = 0x7,
                BS_AUTORADIOBUTTON = 0x9, BS_OWNERDRAW = 0xB, BS_TYPEMASK = 0xF, BS_LEFTTEXT = 0x20,
                BS_ICON = 0x40, BS_BITMAP = 0x80, BS_PUSHLIKE = 0x1000;
// BM_SETSTATE changes just the pressed look, BM_SETCHECK just the check mark; neither one notifies
// the parent. BM_CLICK does both the state change and the notification of a real click.
constexpr UINT BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_GETSTATE = 0x00F2, BM_SETSTATE = 0x00F3,
               BM_SETSTYLE = 0x00F4, BM_CLICK = 0x00F5, BM_GETIMAGE = 0x00F6, BM_SETIMAGE = 0x00F7;
// The first three are values of one check state, the last two are flags. BM_GETSTATE ORs them
// together: a checked, pressed and focused button gives 1 | 4 | 8 = 13, and masking with 3 gets
// the check state back.
constexpr WPARAM BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2, BST_PUSHED = 4, BST_FOCUS = 8;
// A notification code travels in the high word of WM_COMMAND's wParam, above the control's id,
// with the control's window in lParam.
constexpr WORD BN_CLICKED = 0, BN_DOUBLECLICKED = 5;
// Owner drawing.
constexpr UINT ODT_BUTTON = 4, ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4, ODS_SELECTED = 1,
               ODS_DISABLED = 4, ODS_FOCUS = 0x10;
// What an owner-drawn button hands its parent with WM_DRAWITEM. Button::Paint builds it on its
// stack, so the parent must not keep the pointer once it has handled the message.
struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  // An OR of ODS_ flags: a button that is pressed and focused gives 0x1 | 0x10 = 0x11.
  UINT itemState;
  HWND hwndItem;
  // Comes from the button's own BeginPaint and ends with its EndPaint, so it can be drawn on only
  // while the message is handled.
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
};

// ---- statics ----
constexpr DWORD SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_ICON = 0x3, SS_BLACKRECT = 0x4,
                SS_GRAYRECT = 0x5, SS_WHITERECT = 0x6, SS_BLACKFRAME = 0x7, SS_GRAYFRAME = 0x8,
                SS_WHITEFRAME = 0x9, SS_SIMPLE = 0xB, SS_LEFTNOWORDWRAP = 0xC, SS_BITMAP = 0xE,
                SS_ETCHEDFRAME = 0x12, SS_TYPEMASK = 0x1F, SS_NOPREFIX = 0x80, SS_NOTIFY = 0x100,
                SS_CENTERIMAGE = 0x200, SS_SUNKEN = 0x1000;
// STM_SETIMAGE names the kind of handle in wParam with an IMAGE_ value and passes the handle
// itself in lParam.
constexpr UINT STM_SETICON = 0x0170, STM_GETICON = 0x0171, STM_SETIMAGE = 0x0172, STM_GETIMAGE = 0x0173;
constexpr WPARAM IMAGE_BITMAP = 0, IMAGE_ICON = 1;

// ---- edit controls ----
constexpr DWORD ES_LEFT = 0x0, ES_CENTER = 0x1, ES_RIGHT = 0x2, ES_MULTILINE = 0x4, ES_UPPERCASE = 0x8,
                ES_LOWERCASE = 0x10, ES_PASSWORD = 0x20, ES_AUTOVSCROLL = 0x40, ES_AUTOHSCROLL = 0x80,
                ES_NOHIDESEL = 0x100, ES_READONLY = 0x800, ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000;
// EM_LIMITTEXT and EM_SETLIMITTEXT are one number, 0x00C5, so a switch can hold a case for just
// one of them.
constexpr UINT EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_GETRECT = 0x00B2, EM_SETRECT = 0x00B3,
               EM_SCROLLCARET = 0x00B7, EM_GETMODIFY = 0x00B8, EM_SETMODIFY = 0x00B9,
               EM_GETLINECOUNT = 0x00BA, EM_LINEINDEX = 0x00BB, EM_LINELENGTH = 0x00C1,
               EM_REPLACESEL = 0x00C2, EM_GETLINE = 0x00C4, EM_LIMITTEXT = 0x00C5, EM_SETLIMITTEXT = 0x00C5,
               EM_CANUNDO = 0x00C6, EM_UNDO = 0x00C7, EM_LINEFROMCHAR = 0x00C9, EM_SETTABSTOPS = 0x00CB,
               EM_EMPTYUNDOBUFFER = 0x00CD, EM_GETFIRSTVISIBLELINE = 0x00CE, EM_SETREADONLY = 0x00CF,
               EM_GETLIMITTEXT = 0x00D5, EM_POSFROMCHAR = 0x00D6, EM_CHARFROMPOS = 0x00D7;
constexpr WORD EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300, EN_UPDATE = 0x0400,
               EN_MAXTEXT = 0x0501, EN_HSCROLL = 0x0601, EN_VSCROLL = 0x0602;

// ---- combo boxes ----
constexpr DWORD CBS_SIMPLE = 0x1, CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3, CBS_SORT = 0x100,
                CBS_HASSTRINGS = 0x200;
// Entries are addressed by zero-based index. The find messages take in wParam the index to search
// after, with -1 for a search from the top.
constexpr UINT CB_GETEDITSEL = 0x0140, CB_LIMITTEXT = 0x0141, CB_SETEDITSEL = 0x0142, CB_ADDSTRING = 0x0143,
               CB_DELETESTRING = 0x0144, CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147, CB_GETLBTEXT = 0x0148,
               CB_GETLBTEXTLEN = 0x0149, CB_INSERTSTRING = 0x014A, CB_RESETCONTENT = 0x014B,
               CB_FINDSTRING = 0x014C, CB_SELECTSTRING = 0x014D, CB_SETCURSEL = 0x014E,
               CB_SHOWDROPDOWN = 0x014F, CB_GETITEMDATA = 0x0150, CB_SETITEMDATA = 0x0151,
               CB_GETDROPPEDSTATE = 0x0157, CB_FINDSTRINGEXACT = 0x0158;
// Also the index that means no selection, so CB_GETCURSEL gives the same -1 for an empty list and
// for a list where nothing is chosen.
constexpr LRESULT CB_ERR = -1;
// CBN_SELCHANGE reports a choice made by the user: the arrow keys send it, CB_SETCURSEL does not.
// Code that selects an entry itself must do its own follow-up work.
constexpr WORD CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5,
               CBN_DROPDOWN = 7, CBN_CLOSEUP = 8, CBN_SELENDOK = 9, CBN_SELENDCANCEL = 10;

// ---- scroll bar controls ----
constexpr DWORD SBS_HORZ = 0x0, SBS_VERT = 0x1;

// ---- up-down (spin) controls ----
constexpr DWORD UDS_WRAP = 0x1, UDS_SETBUDDYINT = 0x2, UDS_ALIGNRIGHT = 0x4, UDS_ALIGNLEFT = 0x8,
                UDS_AUTOBUDDY = 0x10, UDS_ARROWKEYS = 0x20, UDS_HORZ = 0x40, UDS_NOTHOUSANDS = 0x80;
// UDM_SETRANGE packs both limits into the 16-bit halves of lParam. The 32 forms pass full
// integers, which limits outside the 16-bit range need.
constexpr UINT UDM_SETRANGE = WM_USER + 101, UDM_GETRANGE = WM_USER + 102, UDM_SETPOS = WM_USER + 103,
               UDM_GETPOS = WM_USER + 104, UDM_SETBUDDY = WM_USER + 105, UDM_GETBUDDY = WM_USER + 106,
               UDM_SETRANGE32 = WM_USER + 111, UDM_GETRANGE32 = WM_USER + 112, UDM_SETPOS32 = WM_USER + 113,
               UDM_GETPOS32 = WM_USER + 114;
// The code field of NMHDR is unsigned, so the negative code is cast once here and can be compared
// directly: -722 becomes 0xFFFFFD2E.
constexpr UINT UDN_DELTAPOS = static_cast<UINT>(-722);
// The header comes first, so WM_NOTIFY's lParam can be read as an NMHDR to learn the code and only
// then cast to this type. The same holds for NMTREEVIEW.
struct NMUPDOWN {
  NMHDR hdr;
  // The position before the step. With iPos 5 and iDelta -1 the control is about to go to 4.
  int iPos;
  int iDelta;
};

// ---- tab controls ----
constexpr DWORD TCS_MULTILINE = 0x0200, TCS_FIXEDWIDTH = 0x0400, TCS_FOCUSNEVER = 0x8000;
constexpr UINT TCM_GETIMAGELIST = 0x1302, TCM_SETIMAGELIST = 0x1303, TCM_GETITEMCOUNT = 0x1304,
               TCM_GETITEM = 0x1305, TCM_SETITEM = 0x1306, TCM_INSERTITEM = 0x1307, TCM_DELETEITEM = 0x1308,
               TCM_DELETEALLITEMS = 0x1309, TCM_GETITEMRECT = 0x130A, TCM_GETCURSEL = 0x130B,
               TCM_SETCURSEL = 0x130C, TCM_HITTEST = 0x130D, TCM_ADJUSTRECT = 0x1328,
               TCM_SETITEMSIZE = 0x1329, TCM_GETROWCOUNT = 0x132C, TCM_GETCURFOCUS = 0x132F,
               TCM_SETCURFOCUS = 0x1330;
// The bits tell which TCITEM fields count: TCIF_TEXT | TCIF_PARAM = 0x9 uses pszText and lParam
// and leaves iImage alone.
constexpr UINT TCIF_TEXT = 0x1, TCIF_IMAGE = 0x2, TCIF_PARAM = 0x8;
// TCN_SELCHANGING comes before the switch and lets the parent refuse it by returning TRUE;
// TCN_SELCHANGE comes once the new tab is current.
constexpr UINT TCN_SELCHANGE = static_cast<UINT>(-551), TCN_SELCHANGING = static_cast<UINT>(-552);
struct TCITEM {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  char* pszText;
  // Size of the pszText buffer when text is being read; it has no meaning when text is being set.
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
// The caller fills pt; flags is filled by TCM_HITTEST, and the index of the tab is the message's
// result.
struct TCHITTESTINFO {
  POINT pt;
  UINT flags;
};

// ---- tree views ----
struct HTREEITEM__;
using HTREEITEM = HTREEITEM__*;
// These four are markers and not real items, so they must be compared and never dereferenced. They
// take the values just above -0x10000, from -65536 for TVI_ROOT to -65533 for TVI_SORT. They are
// inline const because a reinterpret_cast cannot be constexpr.
inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x10000));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFE));
inline const HTREEITEM TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFD));
constexpr DWORD TVS_HASBUTTONS = 0x1, TVS_HASLINES = 0x2, TVS_LINESATROOT = 0x4, TVS_EDITLABELS = 0x8,
                TVS_DISABLEDRAGDROP = 0x10, TVS_SHOWSELALWAYS = 0x20;
constexpr UINT TVM_INSERTITEM = 0x1100, TVM_DELETEITEM = 0x1101, TVM_EXPAND = 0x1102,
               TVM_GETITEMRECT = 0x1104, TVM_GETCOUNT = 0x1105, TVM_GETINDENT = 0x1106,
               TVM_SETINDENT = 0x1107, TVM_GETIMAGELIST = 0x1108, TVM_SETIMAGELIST = 0x1109,
               TVM_GETNEXTITEM = 0x110A, TVM_SELECTITEM = 0x110B, TVM_GETITEM = 0x110C,
               TVM_SETITEM = 0x110D, TVM_HITTEST = 0x1111, TVM_SORTCHILDREN = 0x1113,
               TVM_ENSUREVISIBLE = 0x1114;
// TVM_GETNEXTITEM uses these as the direction to go from an item. TVM_SELECTITEM reuses a few of
// them to say what to set, with TVGN_CARET for the selection.
constexpr UINT TVGN_ROOT = 0x0, TVGN_NEXT = 0x1, TVGN_PREVIOUS = 0x2, TVGN_PARENT = 0x3, TVGN_CHILD = 0x4,
               TVGN_FIRSTVISIBLE = 0x5, TVGN_NEXTVISIBLE = 0x6, TVGN_PREVIOUSVISIBLE = 0x7,
               TVGN_DROPHILITE = 0x8, TVGN_CARET = 0x9;
constexpr UINT TVIF_TEXT = 0x1, TVIF_IMAGE = 0x2, TVIF_PARAM = 0x4, TVIF_STATE = 0x8, TVIF_HANDLE = 0x10,
               TVIF_SELECTEDIMAGE = 0x20, TVIF_CHILDREN = 0x40;
constexpr UINT TVIS_SELECTED = 0x2, TVIS_BOLD = 0x10, TVIS_EXPANDED = 0x20;
// TVE_TOGGLE equals TVE_COLLAPSE | TVE_EXPAND, so compare the whole value; a test of single bits
// would take a toggle for both others.
constexpr UINT TVE_COLLAPSE = 0x1, TVE_EXPAND = 0x2, TVE_TOGGLE = 0x3;
// TVHT_ONITEM is a mask to test flags with: 0x46 includes the icon (0x2) and the label (0x4) but
// not the expand button (0x10).
constexpr UINT TVHT_NOWHERE = 0x1, TVHT_ONITEMICON = 0x2, TVHT_ONITEMLABEL = 0x4,
               TVHT_ONITEMBUTTON = 0x10, TVHT_ONITEM = 0x46;
constexpr UINT TVN_SELCHANGED = static_cast<UINT>(-402), TVN_ITEMEXPANDED = static_cast<UINT>(-406);
constexpr WPARAM TVSIL_NORMAL = 0;
struct TVITEM {
  UINT mask;
  HTREEITEM hItem;
  // Only the bits named in stateMask count. Setting state and stateMask both to TVIS_BOLD makes an
  // item bold without touching its expanded state.
  UINT state;
  UINT stateMask;
  char* pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
};
// hParent is an item or TVI_ROOT; hInsertAfter is a sibling under that parent or one of TVI_FIRST,
// TVI_LAST and TVI_SORT.
struct TVINSERTSTRUCT {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEM item;
};
// The caller sets pt in client coordinates; TVM_HITTEST answers in flags and hItem.
struct TVHITTESTINFO {
  POINT pt;
  UINT flags;
  HTREEITEM hItem;
};
struct NMTREEVIEW {
  NMHDR hdr;
  UINT action;
  TVITEM itemOld;
  TVITEM itemNew;
  POINT ptDrag;
};

// ---- tool tips ----
constexpr UINT TTF_IDISHWND = 0x1, TTF_CENTERTIP = 0x2, TTF_SUBCLASS = 0x10;
// Numbers from WM_USER up belong to the window class that defines them, so these must be sent to a
// tooltip window only.
constexpr UINT TTM_ACTIVATE = WM_USER + 1, TTM_SETDELAYTIME = WM_USER + 3, TTM_ADDTOOL = WM_USER + 4,
               TTM_DELTOOL = WM_USER + 5, TTM_NEWTOOLRECT = WM_USER + 6, TTM_RELAYEVENT = WM_USER + 7,
               TTM_GETTOOLINFO = WM_USER + 8, TTM_SETTOOLINFO = WM_USER + 9, TTM_HITTEST = WM_USER + 10,
               TTM_GETTEXT = WM_USER + 11, TTM_UPDATETIPTEXT = WM_USER + 12, TTM_GETTOOLCOUNT = WM_USER + 13,
               TTM_POP = WM_USER + 28;
// Stands in lpszText for text to be asked for when the tip is needed. It is not a readable
// address, so test for it before using the pointer as a string.
inline char* const LPSTR_TEXTCALLBACK = reinterpret_cast<char*>(static_cast<intptr_t>(-1));
// A tool is identified by hwnd and uId together. With TTF_IDISHWND, uId holds a window handle and
// the tool is that whole window, so rect is not used.
struct TOOLINFO {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  char* lpszText;
  LPARAM lParam;
};
struct TTHITTESTINFO {
  HWND hwnd;
  POINT pt;
  TOOLINFO ti;
};

// The names are used both to register a class and to recognise it: a radio button compares its
// siblings' class names with WC_BUTTON, case included.
#define WC_BUTTON "Button"
#define WC_STATIC "Static"
#define WC_EDIT "Edit"
#define WC_COMBOBOX "ComboBox"
#define WC_SCROLLBAR "ScrollBar"
#define UPDOWN_CLASS "msctls_updown32"
#define WC_TABCONTROL "SysTabControl32"
#define WC_TREEVIEW "SysTreeView32"
#define TOOLTIPS_CLASS "tooltips_class32"

// May be called repeatedly: a once flag lets just the first call register the classes.
void InitCommonControls();

namespace parvane::gui {
// A person picking an entry of a combo box's drop-down list.
void ChooseComboItem(HWND combo, int index);
// The tool tip window's shown text ("" while hidden).
std::string ShownToolTip(HWND tooltip);
}  // namespace parvane::gui
