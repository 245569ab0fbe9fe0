// The sampling object's contract as the framework relies on it: the add-in's
// COM class that carries one payload inside a host data object, created
// in-process by class id, and the interface through which the payload is
// set and lent. The payload travels as an SFObject pointer (opaque to COM;
// it is never a COM object and gets no reference counting).
#pragma once

#include "base/guid.h"
#include "com/unknown.h"

class SFObject;

struct ISAMObject : IUnknown {
  // slot 3: the held payload (null when none), lent: no copy, no reference.
  // E_POINTER for a null out pointer.
  virtual HRESULT GetObject(SFObject** payload) = 0;
  // slot 4: deletes the payload held before unless it is the same pointer,
  // then holds the given one (null holds nothing).
  virtual HRESULT SetObject(SFObject* payload) = 0;
};
PELORIN_INTERFACE_ID(ISAMObject, "{725F61FE-0D65-4A2C-8DF7-A88E82806A44}");
inline constexpr CLSID CLSID_PrSamObject = MakeGuid("{825F61FF-0000-4A2C-8DF7-A88E82806A44}");
