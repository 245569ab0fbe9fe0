// Hosting controls inside dialogs: a window class, kAxHostClass, whose
// window text is the control's CLSID ("{...}"). A dialog template item of
// that class becomes a control site: when the window is created the control
// is created by CLSID (in-process), loaded from its init stream
// (IPersistStreamInit::Load; InitNew when the dialog gives none), given the
// site (IOleClientSite and IOleInPlaceSite, whose window is the host window)
// and activated in place inside the host window at its full client area.
//
// The host window stands for the control among its siblings: it keeps the
// control's window at its own size (WM_SIZE), passes the focus on to it
// (WM_SETFOCUS), and on destruction deactivates and closes the control and
// takes the site back. ControlOfWindow gives the control object of a host
// window; ConnectEvents subscribes a handler to the control's event source
// (its first connection point, as a dispatch interface).
//
// A control that cannot be created leaves an empty host window (reported on
// standard error); the dialog still opens.
#pragma once

#include <functional>
#include <memory>
#include <span>

#include "ctlhost/control.h"
#include "com/ptr.h"
#include "oleaut/dispatch.h"
#include "window/winuser.h"

namespace ctlhost {

inline constexpr const char* kAxHostClass = "PelorinAxHost";

// The init stream of one hosted control of a dialog.
struct ControlInit {
  WORD controlId;
  std::span<const BYTE> stream;
};

// Registers kAxHostClass (once per process); true when it is available.
bool RegisterHostClass();

// CreateDialogParam with the init streams of its hosted controls.
HWND CreateCompositeDialog(HINSTANCE instance, UINT templateId, HWND parent, DLGPROC proc, LPARAM param,
                           std::span<const ControlInit> inits);

// A control site whose in-place window is `window` (one reference for the
// caller): what a host hands a control's IOleObject::SetClientSite.
HRESULT CreateSite(HWND window, IOleClientSite** out);

// The control object of a host window (counted): E_INVALIDARG for a window
// that hosts none.
HRESULT ControlOfWindow(HWND host, IUnknown** control);
// The control's own window inside the host window, or null.
HWND ControlWindowOf(HWND host);

using EventHandler = std::function<HRESULT(DISPID id, DISPPARAMS* params)>;

// A subscription of a handler to a control's events; undone when destroyed.
class EventConnection {
 public:
  ~EventConnection();
  EventConnection(const EventConnection&) = delete;
  EventConnection& operator=(const EventConnection&) = delete;
  // Connects to the first connection point of `control`; null when it has none.
  static std::unique_ptr<EventConnection> Connect(IUnknown* control, EventHandler handler);

 private:
  EventConnection() = default;
  struct Sink;
  CComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
  Sink* sink_ = nullptr;
};

// The ambient back colour of a site (DISPID_AMBIENT_BACKCOLOR through its
// IDispatch), or `fallback` when it gives none.
COLORREF AmbientBackColor(IUnknown* site, COLORREF fallback);

}  // namespace ctlhost
