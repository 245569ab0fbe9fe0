// Shared control plumbing (state beside the window record, fonts,
// notifications, the painting scope), class registration on request, and the
// scroll-bar control's painting: arrows, track and thumb from the window
// system's scroll state, and WM_HSCROLL or WM_VSCROLL to the parent as the
// user clicks (the parent moves the thumb).
#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "common.h"
#include "window/system.h"

namespace controls::detail {

// Keeps two maps keyed by window handle, one of control models and one of fonts, both guarded by
// StatesMutex, and builds the helpers for messages, measuring and painting on them. CommonMessage
// is the first stop for a control's messages; whatever it does not answer falls through to the
// control's own switch. The scroll bar works this way: ScrollBarProc computes Geometry afresh for
// each press and each paint, so both see the same boxes, and forwards the rest to gScrollBar.
// InitCommonControls must run first, since it sets gScrollBar and registers the classes.
std::map<HWND, std::unique_ptr<StateBase>>& States() {
  static auto* m = new std::map<HWND, std::unique_ptr<StateBase>>;
  return *m;
}
// Recursive because Ensure holds the lock while it calls Find, which locks again; a plain mutex
// would deadlock there.
std::recursive_mutex& StatesMutex() {
  static auto* m = new std::recursive_mutex;
  return *m;
}

namespace {
// Guarded by StatesMutex as well. The handles are borrowed: Drop erases the entry but does not
// delete the font.
std::map<HWND, HFONT>& Fonts() {
  static auto* m = new std::map<HWND, HFONT>;
  return *m;
}
}  // namespace

void Drop(HWND hwnd) {
  std::lock_guard lock(StatesMutex());
  States().erase(hwnd);
  Fonts().erase(hwnd);
}

// A failed GetClassNameA returns 0 and counts as no match, so ModelOf answers null for a dead
// handle.
bool IsClass(HWND hwnd, const char* className) {
  char name[64] = {};
  return GetClassNameA(hwnd, name, sizeof name) > 0 && EqualsNoCase(name, className);
}

void SetFontOf(HWND hwnd, HFONT font) {
  std::lock_guard lock(StatesMutex());
  Fonts()[hwnd] = font;
}
HFONT FontOf(HWND hwnd) {
  std::lock_guard lock(StatesMutex());
  auto it = Fonts().find(hwnd);
  if (it != Fonts().end() && it->second) return it->second;
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// `*result` is written only when the answer is true, so callers may pass an uninitialised variable
// and read it only then.
bool CommonMessage(HWND hwnd, UINT m, WPARAM w, LPARAM l, LRESULT* result) {
  switch (m) {
    case WM_SETFONT:
      SetFontOf(hwnd, reinterpret_cast<HFONT>(w));
      if (LOWORD(static_cast<DWORD_PTR>(l))) InvalidateRect(hwnd, nullptr, TRUE);
      *result = 0;
      return true;
    case WM_GETFONT: {
      // Reads the map instead of calling FontOf, so a control that was given no font answers 0,
      // not the stock font.
      std::lock_guard lock(StatesMutex());
      auto it = Fonts().find(hwnd);
      *result = it == Fonts().end() ? 0 : reinterpret_cast<LRESULT>(it->second);
      return true;
    }
    // Answers false so that the control's own procedure still sees the message.
    case WM_NCDESTROY: Drop(hwnd); return false;
  }
  return false;
}

// `header` is the first member of a larger notification struct, which the receiver casts back to.
// The send is synchronous, so the struct can live on the caller's stack and the receiver's edits
// are visible on return. With no parent the answer is 0, which callers read as "not refused".
LRESULT Notify(HWND from, UINT code, NMHDR* header, HWND to) {
  header->hwndFrom = from;
  header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(from));
  header->code = code;
  if (!to) to = GetParent(from);
  if (!to) return 0;
  return SendMessageA(to, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

void Command(HWND from, WORD code, HWND to) {
  if (!to) to = GetParent(from);
  if (to)
    SendMessageA(to, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(from)), code),
                 reinterpret_cast<LPARAM>(from));
}

Paint::Paint(HWND h) : hwnd(h) {
  dc = BeginPaint(h, &ps);
  GetClientRect(h, &client);
  if (dc) oldFont = SelectObject(dc, FontOf(h));
}
Paint::~Paint() {
  // The old font goes back before EndPaint releases the DC.
  if (dc && oldFont) SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

void CopyOut(const std::string& text, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return;
  // One byte is kept for the terminator: size 4 turns "Width" into "Wid", and size 1 gives an
  // empty string.
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

int LineHeight(HWND hwnd) {
  // A memory DC is enough for measuring, so this works outside WM_PAINT.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FontOf(hwnd));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  return tm.tmHeight;
}

// Measures with the font already selected in `dc`; Paint selects the control's own.
int TextWidth(HDC dc, const std::string& text) {
  SIZE s{};
  GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &s);
  return s.cx;
}

void FillSolid(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void Arrow(HDC dc, int cx, int cy, bool up, COLORREF colour) {
  for (int i = 0; i < 4; ++i) {
    // Rows are 1, 3, 5 and 7 pixels wide. With cy = 10 both directions cover rows 8 to 11; up has
    // its tip at 8, down at 11.
    int y = up ? cy - 2 + i : cy + 1 - i;
    RECT r{cx - i, y, cx + i + 1, y + 1};
    FillSolid(dc, r, colour);
  }
}

void RegisterControlClass(const char* name, WNDPROC proc) {
  // No background brush is set, so a control has to fill its whole client area when it paints.
  WNDCLASSA wc{};
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  RegisterClassA(&wc);
}

}  // namespace controls::detail

using namespace controls::detail;

// Scroll-bar controls: painted from the window system's scroll state.

namespace {

WNDPROC gScrollBar;

bool Vertical(HWND h) { return (GetWindowLongA(h, GWL_STYLE) & SBS_VERT) != 0; }

struct ScrollGeometry {
  int length;  // along the bar
  int arrow;   // each arrow box
  RECT thumb;
};

// Arrow boxes at both ends, the thumb in proportion to the page.
ScrollGeometry Geometry(HWND h) {
  SCROLLINFO s{sizeof s, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(h, SB_CTL, &s);
  RECT c;
  GetClientRect(h, &c);
  bool v = Vertical(h);
  ScrollGeometry g{};
  g.length = v ? c.bottom : c.right;
  // Capped at half the length so the two arrow boxes never overlap on a short bar.
  g.arrow = std::min<int>(v ? c.right : c.bottom, g.length / 2);
  int track = g.length - 2 * g.arrow;
  int range = std::max(1, s.nMax - s.nMin + 1);
  // With length 200, arrows of 16, range 0 to 99 and page 10, the track is 168 and the thumb 168 *
  // 10 / 100 = 16. The minimum of 8 can exceed a tiny track, hence the clamp after it.
  int thumb =
      s.nPage ? std::max(8, static_cast<int>(track * static_cast<long long>(s.nPage) / range)) : std::min(track, 16);
  thumb = std::clamp(thumb, 0, std::max(track, 0));
  int span = range - static_cast<int>(s.nPage);
  // Continuing that example, span is 90 and position 45 gives 16 + 152 * 45 / 90 = 92. The product
  // is taken in 64 bits so large ranges do not overflow.
  int at =
      g.arrow + (span > 0 ? static_cast<int>(static_cast<long long>(track - thumb) * (s.nPos - s.nMin) / span) : 0);
  g.thumb = v ? RECT{0, at, c.right, at + thumb} : RECT{at, 0, at + thumb, c.bottom};
  return g;
}

LRESULT ScrollBarProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  LRESULT r;
  if (CommonMessage(h, m, w, l, &r)) return r;
  switch (m) {
    case WM_LBUTTONDOWN: {
      ScrollGeometry g = Geometry(h);
      bool v = Vertical(h);
      int p = v ? GET_Y_LPARAM(l) : GET_X_LPARAM(l);
      // The ends are tested before the thumb. For the bar above, 10 is line up, 50 page up, 100
      // the thumb, 150 page down and 190 line down.
      WORD code = p < g.arrow                                 ? SB_LINEUP
                  : p >= g.length - g.arrow                   ? SB_LINEDOWN
                  : p < (v ? g.thumb.top : g.thumb.left)      ? SB_PAGEUP
                  : p >= (v ? g.thumb.bottom : g.thumb.right) ? SB_PAGEDOWN
                                                              : SB_THUMBPOSITION;
      HWND parent = GetParent(h);
      UINT msg = v ? WM_VSCROLL : WM_HSCROLL;
      WORD pos = code == SB_THUMBPOSITION ? static_cast<WORD>(GetScrollPos(h, SB_CTL)) : 0;
      if (parent) {
        SendMessageA(parent, msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(h));
        SendMessageA(parent, msg, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(h));
      }
      return 0;
    }
    case WM_PAINT: {
      Paint p(h);
      ScrollGeometry g = Geometry(h);
      FillSolid(p.dc, p.client, GetSysColor(COLOR_SCROLLBAR));
      bool v = Vertical(h);
      RECT a = v ? RECT{0, 0, p.client.right, g.arrow} : RECT{0, 0, g.arrow, p.client.bottom};
      RECT b = v ? RECT{0, g.length - g.arrow, p.client.right, g.length}
                 : RECT{g.length - g.arrow, 0, g.length, p.client.bottom};
      for (RECT* box : {&a, &b, &g.thumb}) {
        FillSolid(p.dc, *box, GetSysColor(COLOR_BTNFACE));
        RECT e = *box;
        DrawEdge(p.dc, &e, EDGE_RAISED, BF_RECT);
      }
      COLORREF ink = GetSysColor(COLOR_BTNTEXT);
      if (v) {
        Arrow(p.dc, a.right / 2, g.arrow / 2, true, ink);
        Arrow(p.dc, b.right / 2, b.top + g.arrow / 2, false, ink);
      }
      return 0;
    }
  }
  LRESULT out = CallWindowProcA(gScrollBar, h, m, w, l);
  // Repaints after the forwarded call so that the new scroll state is drawn; the window may be
  // gone by then, hence IsWindow.
  if ((m == SBM_SETPOS || m == SBM_SETRANGE || m == SBM_SETSCROLLINFO) && IsWindow(h)) InvalidateRect(h, nullptr, TRUE);
  return out;
}

}  // namespace

namespace controls::detail {
void RegisterHeader();
void RegisterTree();
void RegisterToolbar();
void RegisterTooltip();
void RegisterStatusAndTab();
void RegisterSplitter();
void RegisterListView();
void WrapBuiltins();
}  // namespace controls::detail

void InitCommonControls() {
  static std::once_flag once;
  std::call_once(once, [] {
    gScrollBar = window::WrapSystemClass(WC_SCROLLBAR, ScrollBarProc);
    RegisterHeader();
    RegisterTree();
    RegisterToolbar();
    RegisterTooltip();
    RegisterStatusAndTab();
    RegisterSplitter();
    RegisterListView();
    WrapBuiltins();
  });
}

// Only the size is checked; the requested class set is not consulted, and everything is
// registered.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  InitCommonControls();
  return TRUE;
}
