// The common dialogs (file, font, printer), answered by a script or, with
// none, cancelled; they never block. Message boxes are platform/base's.
#pragma once
#include <optional>
#include <string>
#include <vector>
#include "platform/gui/gdi.h"
#include "platform/gui/window.h"

constexpr DWORD OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4, OFN_NOCHANGEDIR = 0x8,
                OFN_SHOWHELP = 0x10, OFN_NOVALIDATE = 0x100, OFN_ALLOWMULTISELECT = 0x200,
                OFN_PATHMUSTEXIST = 0x800, OFN_FILEMUSTEXIST = 0x1000, OFN_CREATEPROMPT = 0x2000,
                OFN_EXPLORER = 0x80000, OFN_LONGNAMES = 0x200000;
struct OPENFILENAME {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  const char* lpstrFilter;  // pairs of NUL-terminated texts, ended by an empty one
  char* lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based
  char* lpstrFile;
  DWORD nMaxFile;
  char* lpstrFileTitle;
  DWORD nMaxFileTitle;
  const char* lpstrInitialDir;
  const char* lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  const char* lpstrDefExt;
  LPARAM lCustData;
  void* lpfnHook;
  const char* lpTemplateName;
};
BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);

constexpr DWORD CF_SCREENFONTS = 0x1, CF_PRINTERFONTS = 0x2, CF_BOTH = 0x3, CF_SHOWHELP = 0x4,
                CF_INITTOLOGFONTSTRUCT = 0x40, CF_EFFECTS = 0x100, CF_FORCEFONTEXIST = 0x10000;
struct CHOOSEFONT {
  DWORD lStructSize;
  HWND hwndOwner;
  HDC hDC;
  LOGFONT* lpLogFont;
  int32_t iPointSize;  // tenths of a point
  DWORD Flags;
  COLORREF rgbColors;
  LPARAM lCustData;
  void* lpfnHook;
  const char* lpTemplateName;
  HINSTANCE hInstance;
  char* lpszStyle;
  WORD nFontType;
  int32_t nSizeMin;
  int32_t nSizeMax;
};
BOOL ChooseFont(CHOOSEFONT* cf);

constexpr DWORD PD_ALLPAGES = 0x0, PD_SELECTION = 0x1, PD_PAGENUMS = 0x2, PD_NOSELECTION = 0x4,
                PD_NOPAGENUMS = 0x8, PD_PRINTTOFILE = 0x20, PD_PRINTSETUP = 0x40, PD_RETURNDC = 0x100,
                PD_RETURNIC = 0x200, PD_RETURNDEFAULT = 0x400, PD_USEDEVMODECOPIES = 0x40000;
struct PRINTDLG {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;
  HGLOBAL hDevNames;
  HDC hDC;
  DWORD Flags;
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;
  HINSTANCE hInstance;
  LPARAM lCustData;
};
BOOL PrintDlg(PRINTDLG* pd);
// Extended error of the last common dialog (0 when it was cancelled).
DWORD CommDlgExtendedError();
constexpr DWORD CDERR_STRUCTSIZE = 0x1, CDERR_INITIALIZATION = 0x2, PDERR_NODEFAULTPRN = 0x1008,
                FNERR_BUFFERTOOSMALL = 0x3003;

// The device names block of PrintDlg: offsets into the block of the
// driver, device and output names.
struct DEVNAMES {
  WORD wDriverOffset;
  WORD wDeviceOffset;
  WORD wOutputOffset;
  WORD wDefault;
};

namespace parvane::gui {

// Answers, taken in order by the next dialogs of their kind.
struct FileAnswer {
  std::string path;
  DWORD filter_index = 0;  // 0 keeps the index the caller gave
};
void ScriptFileDialogs(std::vector<std::optional<FileAnswer>> answers);  // nullopt: Cancel
void ScriptFontDialogs(std::vector<std::optional<LOGFONT>> answers);
void ScriptPrintDialogs(std::vector<bool> answers);  // true: OK
// Whether the system has a printer (PrintDlg and the printer's contexts
// fail without one).
void SetPrinterAvailable(bool available);
bool PrinterAvailable();

struct ShownCommonDialog {
  std::string kind;   // "open", "save", "font", "print"
  std::string title;
  std::string initial;  // the file name or face name given
  std::string filter;   // '|'-joined pairs
  DWORD flags;
  DWORD filter_index;
  bool ok;
};
const std::vector<ShownCommonDialog>& ShownCommonDialogs();
void ClearShownCommonDialogs();

}  // namespace parvane::gui
