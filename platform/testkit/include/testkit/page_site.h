// A property-page site that records each status change a page tells it, for
// tests of property pages (header only: the including test links the
// control interfaces' layer itself).
#pragma once

#include <vector>

#include "com/object.h"
#include "ctlhost/control.h"

namespace testkit {

class RecordingPageSite : public com::ObjectRoot, public IPropertyPageSite {
 public:
  using Interfaces = com::InterfaceTable<RecordingPageSite, IPropertyPageSite>;
  HRESULT OnStatusChange(DWORD flags) override {
    changes.push_back(flags);
    return S_OK;
  }
  HRESULT GetLocaleID(LCID* id) override {
    if (!id) return E_POINTER;
    *id = 0x409;
    return S_OK;
  }
  HRESULT GetPageContainer(IUnknown** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }
  std::vector<DWORD> changes;
};

}  // namespace testkit
