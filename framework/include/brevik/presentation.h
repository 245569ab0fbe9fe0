// ISAMPresentation: what every presentation answers through its class-library
// interface map, in slot order; the framework calls Activate and UpdateView
// (the presentations' side is built with them).
#pragma once

#include "com/unknown.h"
#include "oleaut/bstr.h"
#include "window/winuser.h"

class CWnd;
class CObject;
class CMenu;

struct ISAMPresentation : IUnknown {
  virtual HRESULT GetCaption(BSTR* caption) = 0;             // slot 3
  virtual HRESULT Activate() = 0;                            // slot 4
  virtual HRESULT GetNumberOfSelectedRows(LONG* count) = 0;  // slot 5
  // slot 6: *rows from CoTaskMemAlloc (the caller frees it), 0-based rows.
  virtual HRESULT GetSelectedRows(LONG* count, LONG** rows) = 0;
  virtual HRESULT Slot7(void* reserved) = 0;                                          // slot 7
  virtual HRESULT UpdateView(CWnd* sender, LONG hint, CObject* object) = 0;           // slot 8
  virtual HRESULT GetParentWindow(CWnd** parent) = 0;                                 // slot 9
  virtual HRESULT NotifyActivated() = 0;                                              // slot 10
  virtual HRESULT ExpandContextMenu(CMenu* menu) = 0;                                 // slot 11
  virtual HRESULT GetGridWindow(HWND* grid) = 0;                                      // slot 12
  virtual HRESULT GetINIInfo(BSTR* file, BSTR* themeSection, BSTR* presSection) = 0;  // slot 13
  virtual HRESULT SelectAll() = 0;                                                    // slot 14
  virtual HRESULT GetAllColumnsInfo(LONG kind, IUnknown** info) = 0;                  // slot 15
  virtual HRESULT SetIFilters(LONG kind, IUnknown* filters) = 0;                      // slot 16
  virtual HRESULT GetIFilters(LONG kind, IUnknown** filters) = 0;                     // slot 17
  virtual HRESULT GetHwnd(HWND* hwnd) = 0;                                            // slot 18
};
PELORIN_INTERFACE_ID(ISAMPresentation, "{2900CA68-31BB-11D3-B82D-0080C7DD9973}");

namespace brevik {
// The window object's ISAMPresentation (a counted reference), or null.
ISAMPresentation* QueryPresentationInterface(CWnd* wnd);
}  // namespace brevik
