// The page site of a frame that shows one property page at a time (an
// options dialog, a test): the English (United States) locale, no page
// container, no accelerators of its own, and a status change taken as read.
// A frame that acts on status changes overrides OnStatusChange. Header only;
// no state, so any number of pages can share one site.
#pragma once

#include "com/object.h"
#include "ctlhost/control.h"

namespace ctlhost {

class PageSite : public com::ObjectRoot, public IPropertyPageSite {
 public:
  using Interfaces = com::InterfaceTable<PageSite, IPropertyPageSite>;
  HRESULT OnStatusChange(DWORD) override { return S_OK; }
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
};

}  // namespace ctlhost
