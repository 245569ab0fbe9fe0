// The sampling object.
#include "MaltroveAI/samobject.h"

// The payload still held goes with the object: no one else owns it then.
PrSamObject::~PrSamObject() { delete m_pObject; }

HRESULT PrSamObject::GetObject(SFObject** payload) {
  if (!payload) return E_POINTER;
  *payload = m_pObject;
  return S_OK;
}

HRESULT PrSamObject::SetObject(SFObject* payload) {
  if (m_pObject && m_pObject != payload) delete m_pObject;
  m_pObject = payload;
  return S_OK;
}
