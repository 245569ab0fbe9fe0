// Interface-table lookup for com::Object and its siblings.
#include "com/object.h"

namespace com {

HRESULT FindInterface(void* object, std::span<const InterfaceEntry> table, REFIID riid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (table.empty()) return E_NOINTERFACE;
  if (riid == IID_IUnknown) {
    // Every request for IUnknown answers the first entry: one identity.
    *out = table.front().cast(object);
    return S_OK;
  }
  for (const InterfaceEntry& entry : table)
    if (*entry.iid == riid) {
      *out = entry.cast(object);
      return S_OK;
    }
  return E_NOINTERFACE;
}

}  // namespace com
