// QVDATAIO's two stock property-page classes: pages over empty templates
// captioned "General" (the components show their own pages instead).
#pragma once
#include "platform/mfc/olepage.h"

constexpr CLSID kFileIOPropPageClsid = {0x464C6FD0, 0x7600, 0x11D0, {0xA6, 0x90, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
constexpr CLSID kInspectorPropPageClsid = {0xFC25E284, 0x522C, 0x11D0, {0xA6, 0x83, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
constexpr const char* kFileIOPropPageProgId = "QVDATAIO.FileIOPropPage.1";
constexpr const char* kInspectorPropPageProgId = "INSPECTOR.InspectorPropPage.1";

class CFileIOPropPage final : public COlePropertyPage {
 public:
  CFileIOPropPage() : COlePropertyPage(117, 0) {}
};

class CInspectorPropPage final : public COlePropertyPage {
 public:
  CInspectorPropPage() : COlePropertyPage(118, 0) {}
};
