#include "components/dataio/fileio/wizard.h"

#include "components/dataio/fileio/fileio.h"
#include "components/dataio/modulestate.h"
#include "platform/com/com.h"

CFileIOPropertySheet::CFileIOPropertySheet(CWnd* parent) : CPropertySheet(114, parent) {
  AddPage(&m_page1);
  AddPage(&m_page2);
  SetWizardMode();
}

LONG CFileIOWizard::RunWizard(HWND parent, CLSID* component) {
  // The pages' templates and the caption are this module's.
  dataio::ResourceScope scope;
  CFileIOPropertySheet sheet(parent ? CWnd::FromHandle(parent) : nullptr);
  if (on_sheet) on_sheet(sheet);
  if (sheet.DoModal() != ID_WIZFINISH) return kCancelled;
  m_write = g_fileIOWizardWrite;
  m_format = sheet.m_page2.m_format;
  m_fileName = sheet.m_page2.m_fileName;
  m_clsid = m_write ? kFileWriteClsid : kFileReadClsid;
  if (component) *component = m_clsid;
  return kDone;
}

LONG CFileIOWizard::InitControl(IQVNode* node) {
  if (!node) return 0;
  // Only a control of ours is set up: reach its object through the control
  // interface rather than trusting the node to be one.
  auto* file = dynamic_cast<CFileIOCtrl*>(COleControl::FromUnknown(node));
  if (!file) return 0;
  file->SetFilterType(m_format);
  file->SetFileName(m_fileName);
  return 1;
}
