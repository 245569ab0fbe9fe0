// A presentation for theme tests: a window object (no window of its own)
// answering ISAMPresentation with its viewer as parent window, its selected
// rows (or no answer), one entry of its own in a context menu, and a count
// of select-all requests.
#pragma once

#include <vector>

#include "brevik/presentation.h"
#include "classlib/menu.h"
#include "classlib/wnd.h"

namespace theme_doubles {

class Presentation : public CWnd {
  DECLARE_DYNCREATE(Presentation)
 public:
  static constexpr UINT kOwnMenuEntry = 40001;
  CWnd* viewer = nullptr;
  std::vector<LONG> selected;
  bool answers = true;  // false: the selected-row count fails
  int selectAll = 0;

  BEGIN_INTERFACE_PART(Sam, ISAMPresentation)
  HRESULT GetCaption(BSTR*) override { return E_NOTIMPL; }
  HRESULT Activate() override { return S_OK; }
  HRESULT GetNumberOfSelectedRows(LONG* count) override;
  HRESULT GetSelectedRows(LONG* count, LONG** rows) override;
  HRESULT Slot7(void*) override { return E_FAIL; }
  HRESULT UpdateView(CWnd*, LONG, CObject*) override { return S_OK; }
  HRESULT GetParentWindow(CWnd** parent) override;
  HRESULT NotifyActivated() override { return S_OK; }
  HRESULT ExpandContextMenu(CMenu* menu) override;
  HRESULT GetGridWindow(HWND*) override { return E_NOTIMPL; }
  HRESULT GetINIInfo(BSTR*, BSTR*, BSTR*) override { return E_NOTIMPL; }
  HRESULT SelectAll() override;
  HRESULT GetAllColumnsInfo(LONG, IUnknown**) override { return E_NOTIMPL; }
  HRESULT SetIFilters(LONG, IUnknown*) override { return E_NOTIMPL; }
  HRESULT GetIFilters(LONG, IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetHwnd(HWND*) override { return E_NOTIMPL; }
  END_INTERFACE_PART(Sam)
  DECLARE_INTERFACE_MAP()
};

}  // namespace theme_doubles
