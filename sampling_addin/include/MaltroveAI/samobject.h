// PrSamObject: the sampling object that carries one framework payload inside
// a host data object. It owns the payload it holds: setting another deletes
// the old one, and the object deletes the one it still holds when its last
// reference goes. QueryInterface answers IUnknown and ISAMObject only.
#pragma once

#include "brevik/payload.h"
#include "brevik/samobject.h"
#include "com/object.h"

class PrSamObject : public com::ObjectRoot, public ISAMObject {
 public:
  using Interfaces = com::InterfaceTable<PrSamObject, ISAMObject>;
  PrSamObject() = default;
  ~PrSamObject();
  HRESULT GetObject(SFObject** payload) override;
  HRESULT SetObject(SFObject* payload) override;

 private:
  SFObject* m_pObject = nullptr;
};
