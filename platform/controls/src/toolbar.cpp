// The toolbar: buttons over bitmap strips cut to the bitmap size (light grey
// shows the button face), a string pool, button states (enabled, checked,
// pressed, hidden), check buttons and check groups (a click checks one and
// unchecks the rest of its run of group buttons), text beside the image for
// list style (only BTNS_SHOWTEXT buttons with mixed buttons), separators, and
// its own tooltip control whose TTN_NEEDTEXTA requests, with the button's
// command as idFrom, go on to the toolbar's parent.
//
// A click (button down and up over one enabled button) sends
// WM_COMMAND(command, BN_CLICKED) with the toolbar as lParam to the owner.
#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "common.h"
#include "gdi/render.h"

namespace controls::detail {
namespace {

// Used when a separator's bitmap field gives no width of its own.
constexpr int kSeparatorWidth = 8;
// Serves as the transparent colour of the strips and as the filler for short ones; both uses must
// agree, or the filler would show.
constexpr COLORREF kStripMask = RGB(192, 192, 192);

ToolbarModel& M(HWND h) { return Ensure<ToolbarModel>(h); }
DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }

// With mixed buttons only those marked BTNS_SHOWTEXT show their text, otherwise every button that
// has one. Layout and painting both ask here, so room is reserved just where text is drawn.
bool ShowsText(HWND h, const ToolbarModel& m, const ToolbarButton& b) {
  if (b.text.empty()) return false;
  if (m.extendedStyle & TBSTYLE_EX_MIXEDBUTTONS) return (b.style & BTNS_SHOWTEXT) != 0;
  (void)h;
  return true;
}

// Button rectangles in order (hidden ones empty); `clipped` marks those the
// hide-clipped style leaves out.
std::vector<RECT> Layout(HWND h, ToolbarModel& m, std::vector<bool>* clipped = nullptr) {
  // The result runs parallel to m.buttons, which lets callers use one index for both. All buttons
  // stand in a single row without wrapping.
  std::vector<RECT> out;
  RECT c;
  GetClientRect(h, &c);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FontOf(h));
  int x = 0, y = (StyleOf(h) & TBSTYLE_FLAT) ? 2 : 2;
  bool list = StyleOf(h) & TBSTYLE_LIST;
  for (const auto& b : m.buttons) {
    if (b.state & TBSTATE_HIDDEN) {
      // The empty rectangle keeps the indices aligned. No point lies inside it, so a hidden button
      // cannot be hit, and x does not advance, so the next button closes the gap.
      out.push_back(RECT{});
      if (clipped) clipped->push_back(false);
      continue;
    }
    int w;
    if (b.style & BTNS_SEP) {
      // For a separator the bitmap field holds a width in pixels, not an image index.
      w = b.bitmap > 0 ? b.bitmap : kSeparatorWidth;
    } else if ((b.style & BTNS_AUTOSIZE) || (list && ShowsText(h, m, b))) {
      // Sized to its content: a bitmap 16 wide and a text of 30 give 16 + 7 + 30 + 6 = 59.
      w = m.bitmapSize.cx + 7;
      if (ShowsText(h, m, b)) w += TextWidth(dc, b.text) + 6;
    } else {
      w = m.buttonSize.cx;
    }
    RECT r{x, y, x + w, y + m.buttonSize.cy};
    out.push_back(r);
    // A clipped button still gets its rectangle and takes its space; the mark only tells the
    // painter to leave it out.
    if (clipped) clipped->push_back((m.extendedStyle & TBSTYLE_EX_HIDECLIPPEDBUTTONS) && r.right > c.right);
    x += w;
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return out;
}

// Separators are passed over, so one that shares a command number cannot hide the real button.
// With duplicate commands the first button wins.
int IndexOf(const ToolbarModel& m, int command) {
  for (std::size_t i = 0; i < m.buttons.size(); ++i)
    if (m.buttons[i].command == command && !(m.buttons[i].style & BTNS_SEP)) return static_cast<int>(i);
  return -1;
}

// Disabled buttons are found too; the caller has to check the state.
int HitTest(HWND h, ToolbarModel& m, POINT p) {
  auto rects = Layout(h, m);
  for (std::size_t i = 0; i < rects.size(); ++i)
    if (PtInRect(&rects[i], p) && !(m.buttons[i].style & BTNS_SEP)) return static_cast<int>(i);
  return -1;
}

// Registers a tool for each button that is not a separator, identified by the toolbar window and
// the button's command. Call it after anything that moves buttons, or the tips stay tied to old
// rectangles. Hidden buttons pass an empty rectangle.
void SyncTools(HWND h) {
  auto& m = M(h);
  if (!m.tooltip) return;
  auto rects = Layout(h, m);
  for (std::size_t i = 0; i < m.buttons.size(); ++i) {
    if (m.buttons[i].style & BTNS_SEP) continue;
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = h;
    ti.uId = static_cast<UINT_PTR>(m.buttons[i].command);
    ti.rect = rects[i];
    // The tooltip asks for the text when it needs it; the request arrives as WM_NOTIFY at the
    // toolbar, which sends it on.
    ti.lpszText = LPSTR_TEXTCALLBACKA;
    SendMessageA(m.tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
}

// The value is either a pool index or a pointer to text. With 5 strings in the pool, 3 picks
// strings[3], while 7 and -1 give an empty text. Values from 0x10000 up are read as pointers, so
// the text must be valid during the call.
std::string StringFor(const ToolbarModel& m, INT_PTR s) {
  if (s >= 0 && s < static_cast<INT_PTR>(m.strings.size())) return m.strings[static_cast<std::size_t>(s)];
  if (s >= 0x10000) return reinterpret_cast<const char*>(s);
  return {};
}

// The button takes its own copy of the text, so the strings must be in the pool before the buttons
// that refer to them. Tools and repainting are left to the caller, which does them once for a
// whole batch.
void Insert(HWND h, int at, const TBBUTTON& tb) {
  auto& m = M(h);
  ToolbarButton b;
  b.bitmap = tb.iBitmap;
  b.command = tb.idCommand;
  b.state = tb.fsState;
  b.style = tb.fsStyle;
  b.data = tb.dwData;
  b.text = StringFor(m, tb.iString);
  at = std::clamp(at, 0, static_cast<int>(m.buttons.size()));
  m.buttons.insert(m.buttons.begin() + at, b);
}

// The run of group buttons around `i` (check groups behave as radio buttons).
void CheckInGroup(ToolbarModel& m, int i) {
  // A separator, a button outside any group or the end of the bar closes the run. With two group
  // buttons, a separator and a third group button, a click on the first affects only the first
  // two.
  auto isGroup = [&](int k) {
    return k >= 0 && k < static_cast<int>(m.buttons.size()) &&
           (m.buttons[static_cast<std::size_t>(k)].style & BTNS_GROUP) &&
           !(m.buttons[static_cast<std::size_t>(k)].style & BTNS_SEP);
  };
  int lo = i, hi = i;
  while (isGroup(lo - 1)) --lo;
  while (isGroup(hi + 1)) ++hi;
  // Clearing the whole run before setting one leaves exactly one button checked, even if several
  // were checked before.
  for (int k = lo; k <= hi; ++k) m.buttons[static_cast<std::size_t>(k)].state &= ~TBSTATE_CHECKED;
  m.buttons[static_cast<std::size_t>(i)].state |= TBSTATE_CHECKED;
}

// A disabled button's image: its darker pixels embossed, a highlight copy
// one pixel down and right under a shadow copy.
void DrawDisabled(HIMAGELIST list, int index, HDC dc, int x, int y) {
  HICON icon = ImageList_GetIcon(list, index, 0);
  gdi::Image img = gdi::IconImage(icon);
  DestroyIcon(icon);
  // The highlight goes first, so the shadow copy covers it where they overlap and only a rim stays
  // visible.
  for (COLORREF colour : {GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW)}) {
    // Each pass recolours a fresh copy, because the second one needs the original brightness.
    gdi::Image shape = img;
    std::uint32_t p = 0xFF000000u | (std::uint32_t{GetRValue(colour)} << 16) | (std::uint32_t{GetGValue(colour)} << 8) |
                      GetBValue(colour);
    for (auto& v : shape.pixels) {
      // Weighted brightness from 0 to 255. Pure red gives 76 and is drawn; yellow gives 229 and is
      // dropped, as is light grey, which is exactly 192. Pixels with no alpha stay transparent.
      int lum = (((v >> 16) & 0xFF) * 3 + ((v >> 8) & 0xFF) * 6 + (v & 0xFF)) / 10;
      v = (v >> 24) && lum < 192 ? p : 0;
    }
    HICON ic = gdi::CreateIconFromImage(shape);
    int off = colour == GetSysColor(COLOR_BTNHIGHLIGHT) ? 1 : 0;
    DrawIconEx(dc, x + off, y + off, ic, 0, 0, 0, nullptr, DI_NORMAL);
    DestroyIcon(ic);
  }
}

void PaintToolbar(HWND h) {
  Paint p(h);
  auto& m = M(h);
  // The transparent style leaves whatever is already behind the buttons.
  if (!(StyleOf(h) & TBSTYLE_TRANSPARENT)) FillSolid(p.dc, p.client, GetSysColor(COLOR_BTNFACE));
  std::vector<bool> clipped;
  auto rects = Layout(h, m, &clipped);
  SetBkMode(p.dc, TRANSPARENT);
  bool flat = StyleOf(h) & TBSTYLE_FLAT;
  for (std::size_t i = 0; i < m.buttons.size(); ++i) {
    const auto& b = m.buttons[i];
    RECT r = rects[i];
    if ((b.state & TBSTATE_HIDDEN) || clipped[i]) continue;
    if (b.style & BTNS_SEP) {
      // Separators are just gaps unless the bar is flat, where an etched line marks the middle:
      // one from 40 to 48 gets its line at 43.
      if (flat) {
        RECT e{(r.left + r.right) / 2 - 1, r.top, (r.left + r.right) / 2 + 1, r.bottom};
        DrawEdge(p.dc, &e, EDGE_ETCHED, BF_LEFT);
      }
      continue;
    }
    bool checked = b.state & TBSTATE_CHECKED, pressed = b.state & TBSTATE_PRESSED;
    bool enabled = b.state & TBSTATE_ENABLED;
    if (checked && !pressed) {
      // The checked look: a light checkerboard behind a sunken edge.
      HBRUSH dither = CreateHatchBrush(HS_DIAGCROSS, GetSysColor(COLOR_BTNHIGHLIGHT));
      // The gaps of a hatch brush take the background colour only in OPAQUE mode. The mode goes
      // back to TRANSPARENT afterwards, or the button text would get a filled box.
      SetBkColor(p.dc, GetSysColor(COLOR_BTNFACE));
      SetBkMode(p.dc, OPAQUE);
      RECT in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
      FillRect(p.dc, &in, dither);
      SetBkMode(p.dc, TRANSPARENT);
      DeleteObject(dither);
    }
    RECT e = r;
    // A flat button gets an edge only while checked or pressed.
    if (checked || pressed)
      DrawEdge(p.dc, &e, flat ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT);
    else if (!flat)
      DrawEdge(p.dc, &e, EDGE_RAISED, BF_RECT);
    // One pixel down and right makes the content follow the button as it sinks.
    int shift = (checked || pressed) ? 1 : 0;
    int ix = r.left + 4 + shift, iy = r.top + (r.bottom - r.top - m.bitmapSize.cy) / 2 + shift;
    // An index outside the list draws no image, which is how a button with text only can be made.
    if (m.images && b.bitmap >= 0 && b.bitmap < ImageList_GetImageCount(m.images)) {
      if (enabled)
        ImageList_Draw(m.images, b.bitmap, p.dc, ix, iy, ILD_TRANSPARENT);
      else
        DrawDisabled(m.images, b.bitmap, p.dc, ix, iy);
    }
    if (ShowsText(h, m, b)) {
      SetTextColor(p.dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
      // ix already contains the shift, so only the top and bottom add it here.
      RECT t{ix + m.bitmapSize.cx + 4, r.top + shift, r.right - 2, r.bottom + shift};
      DrawTextA(p.dc, b.text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    }
  }
}

// Mouse messages go to the toolbar, not to the tooltip, so the tooltip learns of the pointer only
// through these copies.
void Relay(HWND h, UINT msg, WPARAM w, LPARAM l) {
  HWND tip = M(h).tooltip;
  if (!tip) return;
  MSG relay{h, msg, w, l, 0, {}};
  SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
}

// Sets or clears one bit and leaves the others alone. Returns FALSE when no button has the
// command.
LRESULT SetState(HWND h, WPARAM command, BYTE bit, bool on) {
  auto& m = M(h);
  int i = IndexOf(m, static_cast<int>(command));
  if (i < 0) return FALSE;
  auto& b = m.buttons[static_cast<std::size_t>(i)];
  const BYTE was = b.state;
  if (on)
    b.state |= bit;
  else
    b.state &= static_cast<BYTE>(~bit);
  // The idle update sets every button's state on each pass: only a change
  // repaints, so an idle pass leaves nothing to paint.
  if (b.state != was) InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

LRESULT ToolbarProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  LRESULT res;
  if (CommonMessage(h, msg, w, l, &res)) return res;
  auto& m = M(h);
  switch (msg) {
    case WM_CREATE:
      if (StyleOf(h) & TBSTYLE_TOOLTIPS) {
        // The toolbar is the owner of the tooltip, and its requests come back to the WM_NOTIFY
        // case below.
        HWND tip = CreateWindowExA(0, TOOLTIPS_CLASS, "", WS_POPUP, 0, 0, 0, 0, h, nullptr, nullptr, nullptr);
        M(h).tooltip = tip;
      }
      return 0;
    case WM_DESTROY:
      // The handle is cleared in the model before the window is destroyed, so messages that arrive
      // meanwhile find no tooltip. The image list was created by this toolbar and ends with it.
      if (m.tooltip) DestroyWindow(std::exchange(M(h).tooltip, nullptr));
      if (m.images) ImageList_Destroy(std::exchange(M(h).images, nullptr));
      return 0;
    case TB_BUTTONSTRUCTSIZE: return 0;
    case TB_SETBITMAPSIZE:
      m.bitmapSize = SIZE{LOWORD(static_cast<DWORD_PTR>(l)), HIWORD(static_cast<DWORD_PTR>(l))};
      // Buttons only grow here: 16 x 15 bitmaps ask for at least 23 x 22. Send this before the
      // first TB_ADDBITMAP, since the image list is created with the bitmap size of that moment
      // and not changed later.
      m.buttonSize = SIZE{std::max<LONG>(m.buttonSize.cx, m.bitmapSize.cx + 7),
                          std::max<LONG>(m.buttonSize.cy, m.bitmapSize.cy + 7)};
      return TRUE;
    case TB_SETBUTTONSIZE:
      m.buttonSize = SIZE{LOWORD(static_cast<DWORD_PTR>(l)), HIWORD(static_cast<DWORD_PTR>(l))};
      SyncTools(h);
      return TRUE;
    case TB_GETBUTTONSIZE:
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(m.buttonSize.cx), static_cast<WORD>(m.buttonSize.cy)));
    case TB_ADDBITMAP: {
      auto* add = reinterpret_cast<const TBADDBITMAP*>(l);
      if (!add) return -1;
      // With an instance, nID is a resource id and the loaded bitmap is deleted below. Without
      // one, nID is itself a bitmap handle and stays the caller's.
      HBITMAP bm =
          add->hInst ? LoadBitmapA(add->hInst, MAKEINTRESOURCEA(add->nID)) : reinterpret_cast<HBITMAP>(add->nID);
      if (!bm) return -1;
      if (!m.images) m.images = ImageList_Create(m.bitmapSize.cx, m.bitmapSize.cy, ILC_MASK | ILC_COLOR24, 16, 16);
      // The index of the strip's first image is the result, so the caller can offset its buttons'
      // numbers: a second strip added after 10 images returns 10.
      int first = ImageList_GetImageCount(m.images);
      // A strip whose last picture is narrower than the bitmap size still
      // gives the count of images asked: the missing columns show the face.
      BITMAP info{};
      GetObjectA(bm, sizeof info, &info);
      const int asked = static_cast<int>(w);
      HBITMAP padded = nullptr;
      // Pads only when the last picture alone is short. With 3 images of 16 asked, a width of 40
      // is padded to 48; widths of 30 or 48 are used as they are.
      if (asked > 0 && m.bitmapSize.cx > 0 && info.bmWidth < asked * m.bitmapSize.cx &&
          info.bmWidth > (asked - 1) * m.bitmapSize.cx) {
        HDC screen = GetDC(nullptr);
        padded = CreateCompatibleBitmap(screen, asked * m.bitmapSize.cx, info.bmHeight);
        ReleaseDC(nullptr, screen);
        HDC to = CreateCompatibleDC(nullptr), from = CreateCompatibleDC(nullptr);
        HGDIOBJ oldTo = SelectObject(to, padded), oldFrom = SelectObject(from, bm);
        // Filled with the mask colour so that the added columns become transparent in the image
        // list.
        HBRUSH face = CreateSolidBrush(kStripMask);
        RECT all{0, 0, asked * m.bitmapSize.cx, info.bmHeight};
        FillRect(to, &all, face);
        DeleteObject(face);
        BitBlt(to, 0, 0, info.bmWidth, info.bmHeight, from, 0, 0, SRCCOPY);
        // Both bitmaps must be out of their DCs before the DCs are deleted and the image list
        // reads the strip.
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
        DeleteDC(from);
        DeleteDC(to);
      }
      // The image list keeps its own copy, so the bitmaps can be deleted right after.
      ImageList_AddMasked(m.images, padded ? padded : bm, kStripMask);
      if (padded) DeleteObject(padded);
      if (add->hInst) DeleteObject(bm);
      return first;
    }
    case TB_ADDSTRINGA: {
      int first = static_cast<int>(m.strings.size());
      // A nonzero w is the module holding a string resource with id l; otherwise l points to the
      // texts themselves.
      if (w) {
        char buf[1024] = {};
        int n = LoadStringA(reinterpret_cast<HINSTANCE>(w), static_cast<UINT>(l), buf, sizeof buf);
        if (n <= 0) return -1;
        // A resource string lists its texts split by its first character.
        char sep = buf[0];
        std::string cur;
        // Starts after the separator itself: "/Cut/Copy" yields Cut in the loop and Copy after it.
        // Two separators in a row add an empty string, which keeps later indices in place, but a
        // trailing separator adds nothing.
        for (int i = 1; i < n; ++i) {
          if (buf[i] == sep) {
            m.strings.push_back(cur);
            cur.clear();
          } else {
            cur += buf[i];
          }
        }
        if (!cur.empty()) m.strings.push_back(cur);
        return first;
      }
      const char* p = reinterpret_cast<const char*>(l);
      if (!p) return -1;
      // The texts follow one another, each with its terminator, and an empty one ends the list, so
      // the caller must supply that extra terminator.
      while (*p) {
        m.strings.emplace_back(p);
        p += std::strlen(p) + 1;
      }
      return first;
    }
    case TB_ADDBUTTONSA:
    case TB_INSERTBUTTONA: {
      auto* tb = reinterpret_cast<const TBBUTTON*>(l);
      if (!tb) return FALSE;
      if (msg == TB_ADDBUTTONSA)
        for (WPARAM i = 0; i < w; ++i) Insert(h, static_cast<int>(M(h).buttons.size()), tb[i]);
      else
        Insert(h, static_cast<int>(w), *tb);
      SyncTools(h);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TB_DELETEBUTTON: {
      if (w >= m.buttons.size()) return FALSE;
      // The tool is identified by the button's command, so it has to go before the button is
      // erased.
      if (m.tooltip) {
        TOOLINFOA ti{};
        ti.cbSize = sizeof ti;
        ti.hwnd = h;
        ti.uId = static_cast<UINT_PTR>(m.buttons[w].command);
        SendMessageA(m.tooltip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
      }
      M(h).buttons.erase(M(h).buttons.begin() + static_cast<std::ptrdiff_t>(w));
      // The buttons after the deleted one have moved left and need new tool rectangles.
      SyncTools(h);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TB_BUTTONCOUNT: return static_cast<LRESULT>(m.buttons.size());
    case TB_GETBUTTON: {
      auto* out = reinterpret_cast<TBBUTTON*>(l);
      if (w >= m.buttons.size() || !out) return FALSE;
      const auto& b = m.buttons[w];
      *out = TBBUTTON{};
      out->iBitmap = b.bitmap;
      out->idCommand = b.command;
      out->fsState = b.state;
      out->fsStyle = b.style;
      out->dwData = b.data;
      // A button holds text, not its pool index, so the index is searched for. Equal strings give
      // the first one; a text that is not in the pool gives -1.
      auto s = std::find(m.strings.begin(), m.strings.end(), b.text);
      out->iString = b.text.empty() ? -1 : s != m.strings.end() ? s - m.strings.begin() : -1;
      return TRUE;
    }
    case TB_COMMANDTOINDEX: return IndexOf(m, static_cast<int>(w));
    case TB_GETITEMRECT: {
      auto* out = reinterpret_cast<RECT*>(l);
      if (w >= m.buttons.size() || !out) return FALSE;
      *out = Layout(h, m)[w];
      return TRUE;
    }
    case TB_ENABLEBUTTON: return SetState(h, w, TBSTATE_ENABLED, LOWORD(static_cast<DWORD_PTR>(l)) != 0);
    case TB_CHECKBUTTON: return SetState(h, w, TBSTATE_CHECKED, LOWORD(static_cast<DWORD_PTR>(l)) != 0);
    case TB_PRESSBUTTON: return SetState(h, w, TBSTATE_PRESSED, LOWORD(static_cast<DWORD_PTR>(l)) != 0);
    case TB_HIDEBUTTON: {
      LRESULT r = SetState(h, w, TBSTATE_HIDDEN, LOWORD(static_cast<DWORD_PTR>(l)) != 0);
      // Hiding or showing a button moves all those after it.
      SyncTools(h);
      return r;
    }
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED: {
      int i = IndexOf(m, static_cast<int>(w));
      if (i < 0) return FALSE;
      return (m.buttons[static_cast<std::size_t>(i)].state &
              (msg == TB_ISBUTTONENABLED ? TBSTATE_ENABLED : TBSTATE_CHECKED)) != 0;
    }
    case TB_GETSTATE: {
      int i = IndexOf(m, static_cast<int>(w));
      return i < 0 ? -1 : m.buttons[static_cast<std::size_t>(i)].state;
    }
    case TB_SETSTATE: {
      int i = IndexOf(m, static_cast<int>(w));
      if (i < 0) return FALSE;
      BYTE& state = m.buttons[static_cast<std::size_t>(i)].state;
      // Replaces the whole state at once, unlike SetState, which changes a single bit.
      const BYTE was = std::exchange(state, static_cast<BYTE>(LOWORD(static_cast<DWORD_PTR>(l))));
      if (state != was) InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TB_AUTOSIZE: SyncTools(h); return 0;
    case TB_SETEXTENDEDSTYLE: {
      // Mixed buttons can change which texts count towards the widths, so the tools are placed
      // again.
      DWORD old = std::exchange(m.extendedStyle, static_cast<DWORD>(l));
      SyncTools(h);
      return old;
    }
    case TB_GETEXTENDEDSTYLE: return m.extendedStyle;
    case TB_GETTOOLTIPS: return reinterpret_cast<LRESULT>(m.tooltip);
    case TB_SETTOOLTIPS:
      m.tooltip = reinterpret_cast<HWND>(w);
      SyncTools(h);
      return 0;
    // The owner set here receives the commands and tooltip requests; while it is null they go to
    // the parent window. Returns the former owner.
    case TB_SETPARENT: return reinterpret_cast<LRESULT>(std::exchange(m.owner, reinterpret_cast<HWND>(w)));
    case WM_SIZE: SyncTools(h); return 0;
    case WM_MOUSEMOVE: Relay(h, msg, w, l); return 0;
    case WM_LBUTTONDOWN: {
      Relay(h, msg, w, l);
      auto& mm = M(h);
      int i = HitTest(h, mm, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
      if (i < 0 || !(mm.buttons[static_cast<std::size_t>(i)].state & TBSTATE_ENABLED)) return 0;
      // The index is remembered for the release, and the capture makes sure the release arrives
      // even when the pointer has left the toolbar.
      mm.pressed = i;
      mm.buttons[static_cast<std::size_t>(i)].state |= TBSTATE_PRESSED;
      SetCapture(h);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_LBUTTONUP: {
      Relay(h, msg, w, l);
      auto& mm = M(h);
      int i = mm.pressed;
      if (i < 0) return 0;
      mm.pressed = -1;
      ReleaseCapture();
      // The buttons may have changed while the mouse was down.
      if (i >= static_cast<int>(mm.buttons.size())) return 0;
      auto& b = mm.buttons[static_cast<std::size_t>(i)];
      b.state &= static_cast<BYTE>(~TBSTATE_PRESSED);
      InvalidateRect(h, nullptr, TRUE);
      // Releasing elsewhere cancels the click; the pressed look is already cleared.
      if (HitTest(h, mm, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}) != i) return 0;
      // BTNS_CHECKGROUP combines the check and group bits, so both must be present. The check
      // changes before WM_COMMAND goes out, so the handler reads the new state.
      if ((b.style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP)
        CheckInGroup(mm, i);
      else if (b.style & BTNS_CHECK)
        b.state ^= TBSTATE_CHECKED;
      // Taken before sending, because the handler may add or delete buttons and leave b dangling.
      int command = b.command;
      HWND owner = mm.owner ? mm.owner : GetParent(h);
      if (owner)
        SendMessageA(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), BN_CLICKED),
                     reinterpret_cast<LPARAM>(h));
      return 0;
    }
    case WM_NOTIFY: {
      // Requests of the toolbar's tooltip go to whoever owns the toolbar.
      auto* hdr = reinterpret_cast<NMHDR*>(l);
      HWND owner = m.owner ? m.owner : GetParent(h);
      // Only these tooltip codes go on, with the owner's result returned; other notifications end
      // here with 0.
      if (hdr && owner &&
          (hdr->code == TTN_NEEDTEXTA || hdr->code == TTN_NEEDTEXTW || hdr->code == TTN_SHOW || hdr->code == TTN_POP))
        return SendMessageA(owner, WM_NOTIFY, w, l);
      return 0;
    }
    // Claims the background is erased, since PaintToolbar fills it itself; erasing first would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintToolbar(h); return 0;
  }
  return DefWindowProcA(h, msg, w, l);
}

}  // namespace

void RegisterToolbar() { RegisterControlClass(TOOLBARCLASSNAME, ToolbarProc); }

}  // namespace controls::detail

// Read-only view of the model; changes go through the TB_ messages.
const controls::ToolbarModel* controls::ToolbarOf(HWND hwnd) {
  return detail::ModelOf<ToolbarModel>(hwnd, TOOLBARCLASSNAME);
}
