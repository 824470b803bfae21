/*
 * Keeps the runtime class records in one list and answers from them: a class by name, a new
 * object, descent from a base. Each static ClassRegistrar pushes its record on the front of the
 * list, and FromName searches it under the same lock. Descent instead follows the BaseClass links,
 * which end at CObject's record because NoBase returns null.
 */
#include "platform/mfc/object.h"

#include <atomic>
#include <mutex>
#include <cstring>
#include "platform/mfc/archive.h"

namespace {
// A function-local static, like the list head below, because registrars in other source files may
// run before this file's own statics are set up.
std::mutex& ClassLock() {
  static std::mutex m;
  return m;
}
const CRuntimeClass*& FirstClass() {
  static const CRuntimeClass* first = nullptr;
  return first;
}
const CRuntimeClass* NoBase() { return nullptr; }
}  // namespace

CRuntimeClass CObject::classCObject = {"CObject", static_cast<int32_t>(sizeof(CObject)), 0xFFFF, nullptr, &NoBase,
                                       nullptr};
static ClassRegistrar parvane_register_CObject(&CObject::classCObject);

ClassRegistrar::ClassRegistrar(CRuntimeClass* cls) {
  std::lock_guard<std::mutex> l(ClassLock());
  cls->m_pNextClass = FirstClass();
  FirstClass() = cls;
}

CObject* CRuntimeClass::CreateObject() const {
  if (!m_pfnCreateObject) return nullptr;
  // The macros' factories allocate with nothrow, but a constructor that runs short of memory still
  // throws; both cases end as null.
  try {
    return m_pfnCreateObject();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c; c = c->BaseClass())
    if (c == base) return TRUE;
  return FALSE;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> l(ClassLock());
  for (const CRuntimeClass* c = FirstClass(); c; c = c->m_pNextClass)
    if (std::strcmp(c->m_lpszClassName, name) == 0) return c;
  return nullptr;
}

CObject* CRuntimeClass::CreateObject(const char* name) {
  const CRuntimeClass* c = FromName(name);
  return c ? c->CreateObject() : nullptr;
}

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }
void CObject::Serialize(CArchive&) {}
BOOL CObject::IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }
