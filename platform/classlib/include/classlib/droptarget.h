// COleDropTarget: a window's part in drag and drop. A registered target
// gets enter, over, drop and leave for data dragged over its window; by
// default it hands them to the window's view (CView::OnDragEnter and its
// siblings). There is no mouse-driven drag here: DragOverWindow plays one
// drag (enter, over, then drop or leave) of a data object over a window, as
// the user would, for tests and the command line.
#pragma once

#include "classlib/cmdtarget.h"
#include "classlib/geometry.h"
#include "classlib/oledata.h"

class CWnd;

using DROPEFFECT = DWORD;
inline constexpr DROPEFFECT DROPEFFECT_NONE = 0;
inline constexpr DROPEFFECT DROPEFFECT_COPY = 1;
inline constexpr DROPEFFECT DROPEFFECT_MOVE = 2;
inline constexpr DROPEFFECT DROPEFFECT_LINK = 4;
inline constexpr DROPEFFECT DROPEFFECT_SCROLL = 0x80000000;

class COleDropTarget : public CCmdTarget {
 public:
  COleDropTarget() = default;
  ~COleDropTarget() override;
  // One target per window; false when the window already has one or is not a window.
  BOOL Register(CWnd* wnd);
  void Revoke();
  virtual DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
  virtual DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
  virtual BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point);
  virtual void OnDragLeave(CWnd* wnd);
  // The target registered for the window or its nearest ancestor.
  static COleDropTarget* FindFor(HWND hwnd, HWND* registered);

 private:
  HWND hwnd_ = nullptr;
};

namespace classlib {
// Drags `data` to the screen point over whatever window is there (or
// `target` when given) and drops it when the target accepts; answers the
// effect of the drop (DROPEFFECT_NONE when refused or no target).
DROPEFFECT DragOverWindow(IDataObject* data, POINT screen, DWORD keyState, bool drop = true, HWND target = nullptr);
}  // namespace classlib
