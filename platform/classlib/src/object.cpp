// Run-time class records: the process-wide registry and kind tests.
#include <cstring>
#include <mutex>

#include "classlib/object.h"

namespace {
// The list is linked through the records' own m_pNextClass, so registering allocates nothing per
// class.
struct ClassRegistry {
  std::mutex mu;
  CRuntimeClass* first = nullptr;
};
ClassRegistry& Classes() {
  // Built on first use, because registering objects in other source files may run before any
  // static of this one.
  static auto* r = new ClassRegistry;
  return *r;
}
}  // namespace

CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr, nullptr};
// Links the record during static initialisation; its destructor takes it out again.
static AFX_CLASSINIT _init_CObject(&CObject::classCObject);

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

bool CObject::IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* cls) : cls_(cls) {
  std::lock_guard lock(Classes().mu);
  cls->m_pNextClass = Classes().first;
  Classes().first = cls;
}

AFX_CLASSINIT::~AFX_CLASSINIT() {
  std::lock_guard lock(Classes().mu);
  // Walks over the links rather than the records, so the first record is removed the same way as a
  // later one.
  for (CRuntimeClass** p = &Classes().first; *p; p = &(*p)->m_pNextClass)
    if (*p == cls_) {
      *p = cls_->m_pNextClass;
      break;
    }
}

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

// Compares addresses, not names, and a class counts as derived from itself.
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  if (!base) return false;
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == base) return true;
  return false;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR className) {
  if (!className) return nullptr;
  std::lock_guard lock(Classes().mu);
  // New records go to the front, so of two classes with one name the later registered is found.
  for (CRuntimeClass* c = Classes().first; c; c = c->m_pNextClass)
    if (std::strcmp(c->m_lpszClassName, className) == 0) return c;
  return nullptr;
}

CObject* CRuntimeClass::CreateObject(LPCSTR className) {
  CRuntimeClass* c = FromName(className);
  return c ? c->CreateObject() : nullptr;
}
