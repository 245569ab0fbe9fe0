// The window-only control's in-place operations.
#include "ctlhost/control_base.h"

namespace ctlhost {

HRESULT WindowControl::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = ControlWindow();
  return *window ? S_OK : E_FAIL;
}

// Having no window yet is not an error. The clip rectangle is ignored, and edges become a size:
// {10, 20, 110, 70} moves the window to 10,20 at 100 by 50.
HRESULT WindowControl::SetObjectRects(LPCRECT position, LPCRECT) {
  if (!position) return E_POINTER;
  if (HWND w = ControlWindow())
    MoveWindow(w, position->left, position->top, position->right - position->left, position->bottom - position->top,
               TRUE);
  return S_OK;
}

// The four showing verbs share one path: the first use creates the window and later ones move it,
// if a rectangle is given. A parent is needed only for creation, where a missing rectangle means
// an empty one.
HRESULT WindowControl::DoVerb(LONG verb, LPMSG, IOleClientSite*, LONG, HWND parent, LPCRECT rect) {
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE: {
      RECT r = rect ? *rect : RECT{0, 0, 0, 0};
      if (HWND w = ControlWindow()) {
        if (rect) MoveWindow(w, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
      } else {
        if (!parent) return E_INVALIDARG;
        if (!CreateControlWindow(parent, r)) return E_FAIL;
      }
      // Shows the window without activating it.
      ShowWindow(ControlWindow(), SW_SHOWNOACTIVATE);
      if (verb == OLEIVERB_UIACTIVATE) uiActive_ = true;
      return S_OK;
    }
    case OLEIVERB_HIDE:
      if (HWND w = ControlWindow()) ShowWindow(w, SW_HIDE);
      return S_OK;
    default: return E_NOTIMPL;
  }
}

}  // namespace ctlhost
