// A property-page site that records each status change a page tells it, for
// tests of property pages (header only: the including test links the
// control interfaces' layer itself).
#pragma once

#include <vector>

#include "ctlhost/page_site.h"

namespace testkit {

class RecordingPageSite : public ctlhost::PageSite {
 public:
  HRESULT OnStatusChange(DWORD flags) override {
    changes.push_back(flags);
    return S_OK;
  }
  std::vector<DWORD> changes;
};

}  // namespace testkit
