// CRegistry, CSysInfo, the framework's registry entries and its message box.
#include <cstring>

#include "hosts/framework/qvfc.h"
#include "platform/base/msgbox.h"
#include "platform/base/resources.h"
#include "platform/com/com.h"

namespace {
constexpr size_t kMaxBase = 255;
constexpr const char* kCaption = "Plexora";
}  // namespace

// A null base counts as an empty one, so the sections then lie directly under the root key.
CRegistry::CRegistry(HKEY root, const char* base) : m_root(root), m_base(base ? base : "") {
  // A longer base is cut, not refused: 300 characters leave the first 255, and two bases that
  // differ only after that point name the same key.
  if (m_base.size() > kMaxBase) m_base.resize(kMaxBase);
}

// Puts one backslash between base and section, and none when either is empty. An empty section
// gives the base key itself; an empty base gives the section alone, without a leading backslash.
std::string CRegistry::Path(const char* section) const {
  std::string p = m_base;
  if (section && *section) {
    if (!p.empty()) p += '\\';
    p += section;
  }
  return p;
}

std::string CRegistry::GetString(const char* section, const char* value, const char* def) const {
  // A null value name is read as the empty name; the default serves only when the read yields
  // nothing, so a stored empty text is returned as it is.
  auto s = parvane::RegGetString(m_root, Path(section), value ? value : "");
  return s ? *s : std::string(def ? def : "");
}

LONG CRegistry::GetInt(const char* section, const char* value, LONG def) const {
  auto d = parvane::RegGetDword(m_root, Path(section), value ? value : "");
  return d ? static_cast<LONG>(*d) : def;
}

// The registry holds the number as an unsigned DWORD. -3 is stored as 4294967293, and the cast
// back in GetInt gives -3 again.
BOOL CRegistry::WriteInt(const char* section, const char* value, LONG number) {
  return parvane::RegPutDword(m_root, Path(section), value ? value : "", static_cast<DWORD>(number)) ==
         ERROR_SUCCESS;
}

BOOL CRegistry::WriteString(const char* section, const char* value, const char* text) {
  return parvane::RegPutString(m_root, Path(section), value ? value : "", text ? text : "") == ERROR_SUCCESS;
}

// This platform is a 32-bit, fourth-generation, NT-line system.
CSysInfo::CSysInfo() : m_bWin32s(FALSE), m_bWin4(TRUE), m_bWinNT(TRUE) {}

static std::string EntryKey(const char* progid) { return std::string(progid) + "\\Plexora"; }

static BOOL PutEntry(const char* progid, const char* entry, const std::string& text) {
  // Must come before EntryKey, which builds a std::string from the pointer and so needs it
  // non-null. An empty ProgID would otherwise yield the key "\Plexora".
  if (!progid || !*progid) return FALSE;
  return parvane::RegPutString(HKEY_CLASSES_ROOT, EntryKey(progid), entry, text) == ERROR_SUCCESS;
}

static BOOL PutStringEntry(HMODULE module, const char* progid, const char* entry, UINT id) {
  std::string text = LoadStringText(module, id);
  if (text.empty()) return FALSE;  // a missing string would register a nameless entry
  return PutEntry(progid, entry, text);
}

BOOL PxrAddPxrKey(HMODULE module, const char* progid, UINT string_id) {
  return PutStringEntry(module, progid, "Palette", string_id);
}
BOOL PxrAddVornKey(HMODULE module, const char* progid, UINT string_id) {
  return PutStringEntry(module, progid, "Vorn", string_id);
}
BOOL PxrAddCtrlFlagsKey(const char* progid, DWORD flags) {
  if (!progid || !*progid) return FALSE;
  return parvane::RegPutDword(HKEY_CLASSES_ROOT, EntryKey(progid), "CtrlFlags", flags) == ERROR_SUCCESS;
}
BOOL PxrOleRegisterWizardClass(HMODULE module, REFCLSID clsid, const char* progid, UINT string_id) {
  std::string text = LoadStringText(module, string_id);
  // The arguments and the text are checked before the class is registered, so a refusal here
  // writes nothing to the registry.
  if (!progid || !*progid || text.empty()) return FALSE;
  parvane::com::ClassRegistration reg{clsid, text.c_str(), progid, nullptr, nullptr};
  if (FAILED(parvane::com::RegisterServerClass(module, reg))) return FALSE;
  return PutEntry(progid, "Wizard", text);
}

std::optional<std::string> PxrGetKey(const char* progid, const char* entry) {
  if (!progid || !entry) return std::nullopt;
  // This entry is written as a DWORD by PxrAddCtrlFlagsKey while the others are strings, so it
  // needs the numeric read. It is returned as decimal text: flags 0x10 read back as "16".
  if (std::strcmp(entry, "CtrlFlags") == 0) {
    auto d = parvane::RegGetDword(HKEY_CLASSES_ROOT, EntryKey(progid), entry);
    if (!d) return std::nullopt;
    return std::to_string(*d);
  }
  return parvane::RegGetString(HKEY_CLASSES_ROOT, EntryKey(progid), entry);
}

int PxrMessageBox(const char* text, UINT flags) { return MessageBox(nullptr, text ? text : "", kCaption, flags); }
int PxrMessageBox(HMODULE module, UINT string_id, UINT flags) {
  // The temporary string lives until the full expression ends, so its pointer stays valid while
  // the box is open.
  return PxrMessageBox(LoadStringText(module, string_id).c_str(), flags);
}
