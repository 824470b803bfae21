#include "platform/gui/common.h"

#include <sys/stat.h>
#include <cstring>
#include <deque>
#include "platform/base/msgbox.h"
#include "platform/gui/controls.h"
#include "platform/gui/internal.h"

namespace parvane::gui {
namespace {
struct CommonState {
  std::deque<std::optional<FileAnswer>> files;
  std::deque<std::optional<LOGFONT>> fonts;
  std::deque<bool> prints;
  std::vector<ShownCommonDialog> shown;
  bool printer = true;
  DWORD error = 0;
};
CommonState& C() {
  static auto* c = new CommonState;
  return *c;
}
std::string JoinFilter(const char* f) {
  std::string out;
  if (!f) return out;
  while (*f) {
    if (!out.empty()) out += '|';
    out += f;
    f += std::strlen(f) + 1;
  }
  return out;
}
bool Exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

BOOL FileDialog(OPENFILENAME* ofn, bool save) {
  std::lock_guard<std::recursive_mutex> l(detail::Lock());
  auto& c = C();
  c.error = 0;
  if (!ofn || ofn->lStructSize < sizeof(OPENFILENAME) || !ofn->lpstrFile) {
    c.error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  ShownCommonDialog rec{save ? "save" : "open", ofn->lpstrTitle ? ofn->lpstrTitle : "",
                        ofn->lpstrFile, JoinFilter(ofn->lpstrFilter), ofn->Flags, ofn->nFilterIndex, false};
  std::optional<FileAnswer> a;
  if (!c.files.empty()) {
    a = c.files.front();
    c.files.pop_front();
  }
  bool ok = a.has_value();
  if (ok && (ofn->Flags & OFN_FILEMUSTEXIST) && !Exists(a->path)) ok = false;  // a person is told and cancels
  if (ok && save && (ofn->Flags & OFN_OVERWRITEPROMPT) && Exists(a->path)) {
    std::string text = a->path + " already exists.\nDo you want to replace it?";
    ok = MessageBox(ofn->hwndOwner, text.c_str(), ofn->lpstrTitle ? ofn->lpstrTitle : "Save As",
                    MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES;
  }
  if (ok) {
    if (a->path.size() + 1 > ofn->nMaxFile) {
      c.error = FNERR_BUFFERTOOSMALL;
      ok = false;
    } else {
      std::memcpy(ofn->lpstrFile, a->path.c_str(), a->path.size() + 1);
      size_t slash = a->path.find_last_of("/\\");
      size_t name = slash == std::string::npos ? 0 : slash + 1;
      size_t dot = a->path.find('.', name);
      ofn->nFileOffset = static_cast<WORD>(name);
      ofn->nFileExtension = static_cast<WORD>(dot == std::string::npos ? a->path.size() : dot + 1);
      if (a->filter_index) ofn->nFilterIndex = a->filter_index;
      if (ofn->lpstrFileTitle && ofn->nMaxFileTitle)
        std::snprintf(ofn->lpstrFileTitle, ofn->nMaxFileTitle, "%s", a->path.c_str() + name);
    }
  }
  rec.ok = ok;
  rec.filter_index = ofn->nFilterIndex;
  c.shown.push_back(rec);
  return ok ? TRUE : FALSE;
}
}  // namespace

void ScriptFileDialogs(std::vector<std::optional<FileAnswer>> answers) {
  std::lock_guard<std::recursive_mutex> l(detail::Lock());
  C().files.assign(answers.begin(), answers.end());
}
void ScriptFontDialogs(std::vector<std::optional<LOGFONT>> answers) {
  std::lock_guard<std::recursive_mutex> l(detail::Lock());
  C().fonts.assign(answers.begin(), answers.end());
}
void ScriptPrintDialogs(std::vector<bool> answers) {
  std::lock_guard<std::recursive_mutex> l(detail::Lock());
  C().prints.assign(answers.begin(), answers.end());
}
void SetPrinterAvailable(bool available) {
  std::lock_guard<std::recursive_mutex> l(detail::Lock());
  C().printer = available;
}
bool PrinterAvailable() {
  std::lock_guard<std::recursive_mutex> l(detail::Lock());
  return C().printer;
}
const std::vector<ShownCommonDialog>& ShownCommonDialogs() { return C().shown; }
void ClearShownCommonDialogs() {
  std::lock_guard<std::recursive_mutex> l(detail::Lock());
  C().shown.clear();
}

}  // namespace parvane::gui

using namespace parvane::gui;

BOOL GetOpenFileName(OPENFILENAME* ofn) { return FileDialog(ofn, false); }
BOOL GetSaveFileName(OPENFILENAME* ofn) { return FileDialog(ofn, true); }

BOOL ChooseFont(CHOOSEFONT* cf) {
  std::lock_guard<std::recursive_mutex> l(detail::Lock());
  auto& c = C();
  c.error = 0;
  if (!cf || !cf->lpLogFont) {
    c.error = CDERR_INITIALIZATION;
    return FALSE;
  }
  std::optional<LOGFONT> a;
  if (!c.fonts.empty()) {
    a = c.fonts.front();
    c.fonts.pop_front();
  }
  c.shown.push_back({"font", "", (cf->Flags & CF_INITTOLOGFONTSTRUCT) ? cf->lpLogFont->lfFaceName : "", "", cf->Flags, 0,
                     a.has_value()});
  if (!a) return FALSE;
  *cf->lpLogFont = *a;
  // Size in tenths of a point on the dialog's device (the screen unless a
  // printer context was given).
  int dpi = cf->hDC ? GetDeviceCaps(cf->hDC, LOGPIXELSY) : 96;
  cf->iPointSize = MulDiv(std::abs(a->lfHeight), 720, dpi);
  return TRUE;
}

BOOL PrintDlg(PRINTDLG* pd) {
  std::lock_guard<std::recursive_mutex> l(detail::Lock());
  auto& c = C();
  c.error = 0;
  if (!pd || pd->lStructSize < sizeof(PRINTDLG)) {
    c.error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (!c.printer) {
    c.error = PDERR_NODEFAULTPRN;
    return FALSE;
  }
  bool ok = true;
  if (!(pd->Flags & PD_RETURNDEFAULT)) {
    ok = false;
    if (!c.prints.empty()) {
      ok = c.prints.front();
      c.prints.pop_front();
    }
    c.shown.push_back({"print", "", "", "", pd->Flags, 0, ok});
  }
  if (!ok) return FALSE;
  if (!pd->hDevNames) {
    // Driver, device and output names after the four offsets.
    std::string names = std::string("WINSPOOL") + '\0' + kPrinterName + '\0' + "FILE:" + '\0';
    HGLOBAL h = GlobalAlloc(GHND, sizeof(DEVNAMES) + names.size());
    if (h) {
      auto* dn = static_cast<DEVNAMES*>(GlobalLock(h));
      dn->wDriverOffset = sizeof(DEVNAMES);
      dn->wDeviceOffset = static_cast<WORD>(sizeof(DEVNAMES) + 9);
      dn->wOutputOffset = static_cast<WORD>(sizeof(DEVNAMES) + 9 + std::strlen(kPrinterName) + 1);
      dn->wDefault = 1;
      std::memcpy(reinterpret_cast<char*>(dn) + sizeof(DEVNAMES), names.data(), names.size());
      GlobalUnlock(h);
    }
    pd->hDevNames = h;
  }
  if (!pd->hDevMode) pd->hDevMode = GlobalAlloc(GHND, 64);
  if (pd->Flags & PD_RETURNDC) pd->hDC = CreateDC("WINSPOOL", kPrinterName, nullptr, nullptr);
  if (pd->Flags & PD_RETURNIC) pd->hDC = CreateIC("WINSPOOL", kPrinterName, nullptr, nullptr);
  if (!pd->nCopies) pd->nCopies = 1;
  return TRUE;
}

DWORD CommDlgExtendedError() {
  std::lock_guard<std::recursive_mutex> l(detail::Lock());
  return C().error;
}
