// Scroll-bar state of windows and scroll-bar controls (no drawing), and
// ScrollWindow, which moves child windows and invalidates.
#include <algorithm>

#include "internal.h"

using namespace window::detail;

namespace {

// The state a bar names: the window's horizontal or vertical bar, or a
// scroll-bar control's own (kept in the horizontal slot).
ScrollState* BarLocked(HWND hwnd, int bar) {
  // The caller must hold the state mutex and go on holding it while it uses the result: the
  // pointer leads into the window's record, which the window table keeps alive. A null result
  // means a bad handle or a bad bar, and the last error is already set.
  auto w = FindLocked(hwnd);
  if (!w) return nullptr;
  if (bar == SB_HORZ || bar == SB_CTL) return &w->scroll[0];
  if (bar == SB_VERT) return &w->scroll[1];
  window::SetLastError(window::kErrorInvalidParameter);
  return nullptr;
}

// Keeps the position where a full page still fits. With min 0, max 99 and page 10, top is 99 - 9 =
// 90; a page of 0 or 1 lets the position reach max. A page larger than the range puts top below
// min, so the upper bound is raised to min, because std::clamp needs its bounds in order.
void Clamp(ScrollState& s) {
  int top = s.max - std::max<int>(static_cast<int>(s.page) - 1, 0);
  s.pos = std::clamp(s.pos, s.min, std::max(s.min, top));
}

}  // namespace

// Returns the position after clamping, not the old one as SetScrollPos does. A null info or a
// failed lookup gives 0, which is also a valid position.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL) {
  if (!info) return 0;
  std::lock_guard lock(S().mu);
  ScrollState* s = BarLocked(hwnd, bar);
  if (!s) return 0;
  if (info->fMask & SIF_RANGE) {
    s->min = info->nMin;
    s->max = std::max(info->nMin, info->nMax);
  }
  // The range is stored first so that the page is capped against the new one: for 0 to 99 the page
  // can be at most 100.
  if (info->fMask & SIF_PAGE) s->page = std::min<UINT>(info->nPage, static_cast<UINT>(s->max - s->min + 1));
  if (info->fMask & SIF_POS) s->pos = info->nPos;
  // Runs whatever the mask held, since a new range or page alone can push the old position out of
  // bounds.
  Clamp(*s);
  return s->pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (!info) return FALSE;
  std::lock_guard lock(S().mu);
  ScrollState* s = BarLocked(hwnd, bar);
  if (!s) return FALSE;
  // Writes just the fields the mask asks for; the others keep the caller's values.
  if (info->fMask & SIF_RANGE) {
    info->nMin = s->min;
    info->nMax = s->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = s->page;
  if (info->fMask & SIF_POS) info->nPos = s->pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s->track;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL) {
  std::lock_guard lock(S().mu);
  ScrollState* s = BarLocked(hwnd, bar);
  if (!s) return 0;
  // The old position is saved before the new one is clamped in, and is what the caller gets.
  int old = s->pos;
  s->pos = pos;
  Clamp(*s);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  std::lock_guard lock(S().mu);
  ScrollState* s = BarLocked(hwnd, bar);
  return s ? s->pos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL) {
  std::lock_guard lock(S().mu);
  ScrollState* s = BarLocked(hwnd, bar);
  if (!s) return FALSE;
  s->min = minPos;
  s->max = std::max(minPos, maxPos);
  Clamp(*s);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
  std::lock_guard lock(S().mu);
  ScrollState* s = BarLocked(hwnd, bar);
  if (!s) return FALSE;
  if (minPos) *minPos = s->min;
  if (maxPos) *maxPos = s->max;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  std::lock_guard lock(S().mu);
  auto w = FindLocked(hwnd);
  if (!w) return FALSE;
  if (bar == SB_HORZ || bar == SB_BOTH) w->scroll[0].shown = show != FALSE;
  if (bar == SB_VERT || bar == SB_BOTH) w->scroll[1].shown = show != FALSE;
  DWORD bits = (bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : (WS_HSCROLL | WS_VSCROLL));
  if (show)
    w->style |= bits;
  else
    w->style &= ~bits;
  return TRUE;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, LPCRECT, LPCRECT) {
  {
    std::lock_guard lock(S().mu);
    auto w = FindLocked(hwnd);
    if (!w) return FALSE;
    // Child rectangles are relative to this window, so shifting the direct children carries their
    // descendants along. The children get no message about the move. The block ends before
    // InvalidateRect, which takes the mutex itself.
    for (DWORD c : w->children) OffsetRect(&S().wnds.at(c)->rect, dx, dy);
  }
  return InvalidateRect(hwnd, nullptr, TRUE);
}

namespace window::detail {
// The scroll-bar control answers the SBM_ messages from its own state.
LRESULT ScrollBarProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case SBM_SETPOS: return SetScrollPos(h, SB_CTL, static_cast<int>(w), static_cast<BOOL>(l));
    case SBM_GETPOS: return GetScrollPos(h, SB_CTL);
    case SBM_SETRANGE: return SetScrollRange(h, SB_CTL, static_cast<int>(w), static_cast<int>(l), FALSE);
    case SBM_GETRANGE: return GetScrollRange(h, SB_CTL, reinterpret_cast<int*>(w), reinterpret_cast<int*>(l));
    case SBM_SETSCROLLINFO: return SetScrollInfo(h, SB_CTL, reinterpret_cast<LPCSCROLLINFO>(l), static_cast<BOOL>(w));
    case SBM_GETSCROLLINFO: return GetScrollInfo(h, SB_CTL, reinterpret_cast<LPSCROLLINFO>(l));
  }
  return DefWindowProcA(h, m, w, l);
}
}  // namespace window::detail
