// What the tests that run themes on an opened result share: a theme attached
// to a running data source as the framework attaches it, and a viewer that
// hands on every data object a theme sends it.
#pragma once

#include <functional>

#include "classlib/wnd.h"
#include "host/interfaces.h"
#include "maltrove/themes/notifications.h"

namespace theme_doubles {

// A theme of class T attached to a running data source as the framework
// attaches it.
template <class T>
class Attached : public T {
 public:
  explicit Attached(SFDataSource* source) { this->m_pDataSource = source; }
  ~Attached() override {
    this->SetLastActiveView(nullptr);
    this->m_pDataSource = nullptr;
  }
};

// The viewer: passes every data object a theme sends it to `open` (which
// takes its own reference if it keeps it), counting them.
class Viewer : public CWnd {
 public:
  std::function<void(IPrDataObject*)> open;
  int opened = 0;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      auto* h = reinterpret_cast<SAMNMHDR*>(lParam);
      if (h->hdr.code == SAMN_OPENDATAOBJECT) {
        ++opened;
        if (open) open(reinterpret_cast<IPrDataObject*>(h->word4));
      }
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

}  // namespace theme_doubles
