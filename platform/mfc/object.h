// Runtime classes: CObject, CRuntimeClass with CreateObject and the
// DECLARE_/IMPLEMENT_ DYNAMIC, DYNCREATE and SERIAL macros.
#pragma once
#include <cstdint>
#include "platform/base/types.h"

class CArchive;
class CObject;

struct CRuntimeClass {
  const char* m_lpszClassName;
  int32_t m_nObjectSize;
  UINT m_wSchema;  // 0xFFFF for classes that are not serial
  CObject* (*m_pfnCreateObject)();
  const CRuntimeClass* (*m_pfnGetBaseClass)();
  // Every class declared with the macros, linked at start-up.
  const CRuntimeClass* m_pNextClass;

  // A new object, or null when the class has no factory or memory is short.
  CObject* CreateObject() const;
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
  const CRuntimeClass* BaseClass() const { return m_pfnGetBaseClass ? m_pfnGetBaseClass() : nullptr; }
  // A class of this process by name; null when none.
  static const CRuntimeClass* FromName(const char* name);
  static CObject* CreateObject(const char* name);
};

// Links a class into the list FromName searches (used by the macros).
struct ClassRegistrar {
  explicit ClassRegistrar(CRuntimeClass* cls);
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual void Serialize(CArchive& ar);
  BOOL IsKindOf(const CRuntimeClass* cls) const;
  BOOL IsSerializable() const;
  static CRuntimeClass classCObject;
  static const CRuntimeClass* GetThisClass() { return &classCObject; }
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

#define DECLARE_DYNAMIC(class_name)                              \
 public:                                                        \
  static CRuntimeClass class##class_name;                       \
  static const CRuntimeClass* GetThisClass() { return &class##class_name; } \
  const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

#define PARVANE_IMPLEMENT_RUNTIME(class_name, base_name, schema, create)                               \
  CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int32_t>(sizeof(class_name)), \
                                                 schema, create, &base_name::GetThisClass, nullptr};   \
  static ClassRegistrar parvane_register_##class_name(&class_name::class##class_name);                 \
  const CRuntimeClass* class_name::GetRuntimeClass() const { return &class_name::class##class_name; }

#define IMPLEMENT_DYNAMIC(class_name, base_name) PARVANE_IMPLEMENT_RUNTIME(class_name, base_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_name)                                    \
  CObject* class_name::CreateObject() { return new (std::nothrow) class_name; }       \
  PARVANE_IMPLEMENT_RUNTIME(class_name, base_name, 0xFFFF, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_name, schema)                               \
  CObject* class_name::CreateObject() { return new (std::nothrow) class_name; }       \
  PARVANE_IMPLEMENT_RUNTIME(class_name, base_name, schema, class_name::CreateObject)

#include <new>
