// Observed window creation and the disposal rule after a failure.
#include "create_window.h"

#include "classlib/module.h"
#include "classlib/view.h"
#include "window/system.h"

namespace brevik::detail {

// Creates a window while noting whether a handle was issued, then settles who deletes the object
// if creation fails. The pending creation hook is wrapped by one that sets the flag. Callers must
// ask DeletesItselfWithWindow before creating, since the object may be gone afterwards, and pass
// the answer to DisposeAfterFailure.
CreateOutcome CreateObservedWindow(CWnd* wnd, DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                                   int y, int width, int height, HWND parent, UINT id, void* param) {
  CreateOutcome outcome;
  if (!wnd || wnd->GetSafeHwnd()) return outcome;
  CREATESTRUCT cs{param,
                  AfxGetInstanceHandle(),
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                  parent,
                  height,
                  width,
                  y,
                  x,
                  static_cast<LONG>(style),
                  windowName,
                  className,
                  exStyle};
  // A refusal leaves both flags false, so the object still has to be deleted by
  // DisposeAfterFailure.
  if (!wnd->PreCreateWindow(cs)) return outcome;
  if (!cs.lpszClass) cs.lpszClass = AfxDefaultWndClass();
  AfxHookWindowCreate(wnd);
  auto join = window::TakeNextCreateHook();
  bool issued = false;
  window::SetNextCreateHook([&issued, join](HWND h, CREATESTRUCTA* c) {
    issued = true;
    // The hook installed by AfxHookWindowCreate must still run, or wnd would never be tied to its
    // handle.
    if (join) join(h, c);
  });
  HWND h = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx,
                             cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // If creation fails before the hook fires, the lambda would otherwise stay pending with a
  // reference to the dead local issued.
  window::SetNextCreateHook(nullptr);
  outcome.issued = issued;
  outcome.created = h != nullptr;
  return outcome;
}

bool DeletesItselfWithWindow(CWnd* wnd) {
  return wnd && (wnd->IsKindOf(RUNTIME_CLASS(CView)) || wnd->IsKindOf(RUNTIME_CLASS(CFrameWnd)));
}

void DisposeAfterFailure(CWnd* wnd, const CreateOutcome& outcome, bool deletesItself) {
  if (outcome.created) return;
  // The window existed and the object deleted itself with it; deleting again would free it twice.
  if (outcome.issued && deletesItself) return;
  delete wnd;
}

}  // namespace brevik::detail
