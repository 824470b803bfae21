// The File Read and File Write components: a source that reads a range of
// its data file each step, and a sink that writes each value it receives
// as the whole file and passes it on. The node shows a file picture above
// the shortened file name.
#pragma once
#include <string>
#include <vector>

#include "components/dataio/filters/filefilter.h"
#include "components/ramp/bmptext.h"
#include "hosts/framework/qvfc.h"
#include "platform/mfc/olectl.h"

class CFileIOCtrl : public CQVOleControl {
 public:
  CFileIOCtrl();
  void SetCaptionFromName(const std::string& name);
  // What the FileName and FilterType setters do: the filter's name (and the
  // caption) or format, and the modified flag.
  void SetFileName(const std::string& name);
  void SetFilterType(int32_t format);
  std::string GetCaption() const { return m_caption.GetText(); }
  void OnDraw(CDC* dc, const CRect& bounds, const CRect& invalid) override;
  void OnAboutBox() override;  // dialog 1
  virtual CFileFilter& Filter() = 0;
  // Choose File...; the open request runs the same chooser.
  void OnQueryContextMenu(HMENU menu) override;
  BOOL OnInvokeCommand(UINT id) override;
  virtual bool IsCommandEnabled(UINT id) const;
  HRESULT OnOpen(BOOL try_in_place, HWND parent, LPCRECT rect) override;
  BOOL ChooseFile();

 protected:
  virtual BOOL RunChooser(HWND parent) = 0;
  ~CFileIOCtrl() override;
  void ExchangeFilter(CPropExchange* px);

  CBmpText m_caption;
  std::string m_shownName;
};

// "%s..%s" of a long name's first and last backslash parts.
std::string ShortenPath(const std::string& name);

class CFileIOReadCtrl : public CFileIOCtrl {
 public:
  CFileIOReadCtrl();
  CFileFilter& Filter() override { return m_filter; }
  BOOL OnExecStepEnabled() override;
  BOOL OnExecStep() override;
  void DoPropExchange(CPropExchange* px) override;
  // File Options (template 131).
  int ConstructPropPages(std::vector<CQVPropertyPage*>& pages) override;
  BOOL RunChooser(HWND parent) override { return m_filter.ChooseFile(parent); }

  CFileFilterRead m_filter;
  int32_t m_startRow = 1, m_startCol = 1, m_endRow = -1, m_endCol = -1;
};

class CFileIOWriteCtrl : public CFileIOCtrl {
 public:
  CFileIOWriteCtrl();
  CFileFilter& Filter() override { return m_filter; }
  void OnExecStart() override;
  BOOL OnExecStepEnabled() override;
  BOOL OnExecStep() override;
  void DoPropExchange(CPropExchange* px) override;
  // Add/Remove Output Port and Overwrite File beside Choose File...
  void OnQueryContextMenu(HMENU menu) override;
  BOOL OnInvokeCommand(UINT id) override;
  bool IsCommandEnabled(UINT id) const override;
  BOOL RunChooser(HWND parent) override { return m_filter.ChooseFile(parent); }

  CFileFilterWrite m_filter;
  int32_t m_startRow = 1, m_startCol = 1, m_endRow = -1, m_endCol = -1;
  BOOL m_overwrite = TRUE;
  BOOL m_writeAllowed = FALSE;
};
