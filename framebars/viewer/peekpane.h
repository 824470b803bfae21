// The data viewer bar: a dialog bar that shows one watched data value in an
// embedded Inspector component and describes values in one line.
#pragma once
#include <string>

#include "hosts/framework/qvfc.h"
#include "platform/mfc/frame.h"

#define PEEKPANE_API __attribute__((visibility("default")))

// The Inspector component in the bar, driven through its automation
// properties.
class PEEKPANE_API CInspector : public CWnd {
  DECLARE_DYNCREATE(CInspector)
 public:
  static constexpr CLSID kClsid = {0x1E011316, 0x07E0, 0x11D0, {0x97, 0xE0, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
  enum : DISPID { kValue = 1, kIValue = 2, kShowIndexLabels = 8, kHeight = 9, kWidth = 10 };
  // Failures of the component (or no component behind the window) come
  // back as the HRESULT; nothing is thrown.
  HRESULT SetValue(const VARIANT& v) { return Put(kValue, v); }
  HRESULT SetIValue(const VARIANT& v) { return Put(kIValue, v); }
  HRESULT SetShowIndexLabels(BOOL on);
  HRESULT SetHeight(int32_t n);
  HRESULT SetWidth(int32_t n);

 private:
  HRESULT Put(DISPID id, const VARIANT& v);
};

class PEEKPANE_API CPeekPaneDlg : public CDialogBar {
 public:
  static constexpr UINT kTemplate = 129, kBarId = 1234, kCheckLabels = 1002, kInspectorItem = 1005;
  using CDialogBar::Create;
  BOOL Create(CFrameWnd* frame);
  void Show();
  void Hide();
  void Watch(IQVDataType* value, const char* name);
  std::string Format(IQVDataType* value) const;
  void OnIndexLabels();
  void DoDataExchange(void*) override {}
  DECLARE_MESSAGE_MAP()

  CFrameWnd* m_pFrame = nullptr;
  CInspector m_inspector;
};
