/*
 * Runs the two steps of the file wizard: the first page decides between reading and writing, the
 * second offers the formats of that direction and takes a file name. The direction travels through
 * g_fileIOWizardWrite, which page 1 sets and page 2 consults whenever it needs a list, a filter or
 * a stored default. Page 2 rebuilds its combo each time it becomes active, and at Finish leaves
 * format and name in its members for the caller to read after the sheet closes.
 */
#include "components/dataio/fileio/wizardpages.h"

#include <algorithm>
#include <vector>

#include "components/dataio/filters/filefilter.h"
#include "platform/gui/controls.h"
#include "platform/gui/window.h"

BOOL g_fileIOWizardWrite = FALSE;

namespace {
// The file name typed on page 2, whole however long.
std::string NameText(HWND page) {
  // The buffer has one place more than the text for the terminator, and the final resize cuts it
  // off: "abc" takes 4 bytes and ends as 3. Negative lengths are clamped to 0 before the cast,
  // which would otherwise make them huge.
  HWND edit = ::GetDlgItem(page, 202);
  std::string text(static_cast<size_t>(std::max(::GetWindowTextLength(edit), 0)) + 1, '\0');
  text.resize(static_cast<size_t>(std::max(::GetWindowText(edit, text.data(), static_cast<int>(text.size())), 0)));
  return text;
}
}  // namespace

CFileIOWizardPage1::CFileIOWizardPage1() : CPropertyPage(115) { g_fileIOWizardWrite = FALSE; }

BOOL CFileIOWizardPage1::OnInitDialog() {
  BOOL r = CPropertyPage::OnInitDialog();
  ::CheckDlgButton(m_hWnd, 201, BST_CHECKED);
  return r;
}

BOOL CFileIOWizardPage1::OnSetActive() {
  if (GetSheet()) GetSheet()->SetWizardButtons(PSWIZB_NEXT);
  return CPropertyPage::OnSetActive();
}

BOOL CFileIOWizardPage1::OnCommand(WPARAM w, LPARAM l) {
  BOOL r = CPropertyPage::OnCommand(w, l);
  if ((LOWORD(w) == 201 || LOWORD(w) == 202) && HIWORD(w) == BN_CLICKED)
    g_fileIOWizardWrite = ::IsDlgButtonChecked(m_hWnd, 201) != BST_CHECKED;
  return r;
}

CFileIOWizardPage2::CFileIOWizardPage2() : CPropertyPage(116) {}

// Row order matters: the combo is filled in this order and its selection index is used directly as
// an index here. When writing, row 1 gives code 19.
const std::vector<CFileIOWizardPage2::Row>& CFileIOWizardPage2::List(BOOL write) {
  static const std::vector<Row> read{{"Text Files", 1},  {"Matlab", 2},    {"Excel", 3}, {"Lotus 1-2-3", 4},
                                     {"Quattro Pro", 5}, {"dBase III", 6}, {"Quillo", 7}};
  static const std::vector<Row> wr{{"Formatted Text", 20}, {"Tab Delimited Text", 19}, {"Comma Separated Values", 21},
                                   {"Matlab", 2},          {"Excel", 3},               {"Lotus 1-2-3", 4},
                                   {"Quattro Pro", 5},     {"dBase III", 6},           {"Quillo", 7}};
  return write ? wr : read;
}

BOOL CFileIOWizardPage2::OnSetActive() {
  if (GetSheet()) GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
  HWND combo = ::GetDlgItem(m_hWnd, 216);
  ::SendMessage(combo, CB_RESETCONTENT, 0, 0);
  for (const Row& row : List(g_fileIOWizardWrite))
    ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.name));
  // The last format used in this direction is offered again.
  int32_t last = g_fileIOWizardWrite ? LastWriteFormat() : LastReadFormat();
  // A stored format without a row in this list leaves -1, so the combo shows no selection.
  m_format = -1;
  for (const Row& row : List(g_fileIOWizardWrite))
    if (row.code == last) m_format = last;
  SelectFormat(m_format);
  return CPropertyPage::OnSetActive();
}

void CFileIOWizardPage2::SelectFormat(int32_t format) {
  const auto& list = List(g_fileIOWizardWrite);
  WPARAM at = static_cast<WPARAM>(-1);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].code == format) at = i;
  ::SendMessage(::GetDlgItem(m_hWnd, 216), CB_SETCURSEL, at, 0);
}

void CFileIOWizardPage2::Browse() {
  std::string name = NameText(m_hWnd), path;
  int32_t format = m_format;
  // Generic because the read and write filters are different types. A cancelled chooser returns
  // false, and the page keeps its name and format.
  auto choose = [&](auto filter) {
    filter.m_format = m_format;
    filter.m_fileName = name;
    if (!filter.ChooseFile(m_hWnd)) return false;
    path = filter.m_fileName;
    format = filter.m_format;
    return true;
  };
  if (!(g_fileIOWizardWrite ? choose(CFileFilterWrite()) : choose(CFileFilterRead()))) return;
  ::SetDlgItemText(m_hWnd, 202, path.c_str());
  m_format = format;
  SelectFormat(m_format);
}

BOOL CFileIOWizardPage2::OnCommand(WPARAM w, LPARAM l) {
  BOOL r = CPropertyPage::OnCommand(w, l);
  if (LOWORD(w) == 203 && HIWORD(w) == BN_CLICKED) Browse();
  if (LOWORD(w) == 216 && HIWORD(w) == CBN_SELCHANGE) {
    LRESULT i = ::SendMessage(::GetDlgItem(m_hWnd, 216), CB_GETCURSEL, 0, 0);
    const auto& list = List(g_fileIOWizardWrite);
    // With nothing selected the combo answers a negative index, which becomes format -1.
    m_format = i >= 0 && i < static_cast<LRESULT>(list.size()) ? list[i].code : -1;
  }
  return r;
}

BOOL CFileIOWizardPage2::OnWizardFinish() {
  m_fileName = NameText(m_hWnd);
  if (g_fileIOWizardWrite)
    SetLastWriteFormat(m_format);
  else
    SetLastReadFormat(m_format);
  return CPropertyPage::OnWizardFinish();
}
