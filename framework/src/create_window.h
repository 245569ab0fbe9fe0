// Window creation that knows whether a handle was ever issued, so a failed
// creation can tell an object that never had a window (still the caller's)
// from one whose window was made and destroyed again (then its own
// PostNcDestroy decided its fate).
#pragma once

#include "classlib/wnd.h"

namespace brevik::detail {

struct CreateOutcome {
  bool created = false;  // the window exists
  bool issued = false;   // a handle was issued at some point
};

// The steps of CWnd::CreateEx, observed.
CreateOutcome CreateObservedWindow(CWnd* wnd, DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                                   int y, int width, int height, HWND parent, UINT id, void* param);

// Whether the class library deletes the object after its window is gone.
bool DeletesItselfWithWindow(CWnd* wnd);

// After a failed creation: deletes the object unless its window existed and
// the object deleted itself with it.
void DisposeAfterFailure(CWnd* wnd, const CreateOutcome& outcome, bool deletesItself);

}  // namespace brevik::detail
