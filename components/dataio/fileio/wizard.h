// The file wizard on the palette: asks whether to read or write, the format
// and the file, answers the CLSID of File Read or File Write, and sets the
// format and the name on the new component.
#pragma once
#include <functional>
#include <string>

#include "components/dataio/fileio/wizardpages.h"
#include "hosts/framework/qvfc.h"

constexpr CLSID kFileReadClsid = {0xBBF0C512, 0xAAA2, 0x11D0, {0xA6, 0x97, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
constexpr CLSID kFileWriteClsid = {0x1E01131A, 0x07E0, 0x11D0, {0x97, 0xE0, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
constexpr CLSID kFileIOWizardClsid = {0x544D6F60, 0x73FE, 0x11D0, {0xA6, 0x8F, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
constexpr const char* kFileIOWizardProgId = "Quorbit.FileIO.Wizard";

// The pages live in a base made before the sheet, so that they outlast it.
struct CFileIOWizardPages {
  CFileIOWizardPage1 m_page1;
  CFileIOWizardPage2 m_page2;
};

// The wizard sheet, captioned with string 114 of the module's resources.
class CFileIOPropertySheet : public CFileIOWizardPages, public CPropertySheet {
 public:
  explicit CFileIOPropertySheet(CWnd* parent = nullptr);
};

class CFileIOWizard : public CQVWizard {
 public:
  // What Finish chose; kept until the new node is set up.
  BOOL m_write = FALSE;
  int32_t m_format = -1;
  std::string m_fileName;
  // kDone with the CLSID of File Write (writing) or File Read after Finish,
  // else kCancelled and `component` untouched.
  LONG RunWizard(HWND parent, CLSID* component) override;
  // Sets the format, then the name (with the caption) on the new file
  // component; 1, or 0 when `node` is no file component.
  LONG InitControl(IQVNode* node) override;
  // Called with the sheet before it runs (a test drives its pages).
  std::function<void(CFileIOPropertySheet&)> on_sheet;
};

// The wizard as a class object of the library.
class CFileIOWizardObject final : public parvane::com::Unknown<IUnknown> {
 public:
  CFileIOWizard m_wizard;

 private:
  parvane::com::ModuleLock m_lock;
};
