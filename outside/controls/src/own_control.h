// How the controls of this library know one of their own behind an
// interface pointer, for the functions that read a control's state.
#pragma once

#include "com/unknown.h"

namespace hosted {

// The object of class T behind `object` when it is one of this library's
// controls of that class (it alone answers `own`, with its interface I);
// null otherwise. The caller holds the object.
template <class T, class I>
T* OwnControlOf(IUnknown* object, const IID& own) {
  if (!object) return nullptr;
  I* found = nullptr;
  if (FAILED(object->QueryInterface(own, reinterpret_cast<void**>(&found))) || !found) return nullptr;
  found->Release();
  return static_cast<T*>(found);
}

// Fills `view` with what the control reports of itself (T::Read); false
// when it is not one of this library's controls of class T.
template <class T, class I, class View>
bool ReadOwnControl(IUnknown* control, const IID& own, View* view) {
  T* c = OwnControlOf<T, I>(control, own);
  if (!c || !view) return false;
  c->Read(view);
  return true;
}

}  // namespace hosted
