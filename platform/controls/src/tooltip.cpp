// The tooltip control: tools by window (the whole window, TTF_IDISHWND) or
// by rectangle of a window, texts given or asked for with TTN_NEEDTEXTA (the
// 80-character buffer, a string id with an instance, or a text pointer),
// relayed mouse messages (TTM_RELAYEVENT, or the tool window subclassed with
// TTF_SUBCLASS), delay times on the window system's clock (initial, then
// auto-pop), a maximum width that wraps the text, TTM_POP and TTM_UPDATE.
//
// The tip is a popup window: shown when the initial delay passes over a
// tool, hidden on any button message, on leaving the tool, on TTM_POP and
// after the auto-pop delay. TTN_SHOW and TTN_POP go to the tool's window.
#include <algorithm>

#include "base/text.h"
#include "common.h"
#include "window/system.h"

namespace controls::detail {
namespace {

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;

// Answers a reference, so it has no way to report a missing model. Code that has just called out
// to another window and must know whether the model still exists uses Find and tests for null
// instead.
TooltipModel& M(HWND h) { return Ensure<TooltipModel>(h); }

// The pair of window and id is a tool's identity. The answer is an index into `tools`, or -1, and
// holds only until the list changes.
int FindTool(const TooltipModel& m, HWND hwnd, UINT_PTR id) {
  for (std::size_t i = 0; i < m.tools.size(); ++i)
    if (m.tools[i].hwnd == hwnd && m.tools[i].id == id) return static_cast<int>(i);
  return -1;
}

void SetText(TooltipTool& t, const TOOLINFOA& in) {
  // The callback mark is a special pointer value and not a string, so it is compared before
  // anything reads through the pointer.
  t.callback = in.lpszText == LPSTR_TEXTCALLBACKA;
  t.hinst = in.hinst;
  // Null would also pass IS_INTRESOURCE, whose test is just that the value fits in 16 bits, so it
  // has to be sorted out first.
  if (t.callback || !in.lpszText) {
    t.text.clear();
  } else if (IS_INTRESOURCE(in.lpszText)) {
    // Starts zeroed so that a string id that cannot be loaded leaves an empty text, which Show
    // treats as no tip.
    char buf[512] = {};
    LoadStringA(in.hinst, static_cast<UINT>(reinterpret_cast<UINT_PTR>(in.lpszText)), buf, sizeof buf);
    t.text = buf;
  } else {
    t.text = in.lpszText;
  }
}

// The text of a tool, asking its window when it is a callback.
std::string TextOf(HWND tip, const TooltipTool& t) {
  if (!t.callback) return t.text;
  NMTTDISPINFOA di{};
  di.hdr.hwndFrom = tip;
  di.hdr.idFrom = t.id;
  di.hdr.code = TTN_NEEDTEXTA;
  di.uFlags = t.flags;
  di.lParam = t.lParam;
  HWND to = t.hwnd;
  // The send is synchronous: the tool's window fills `di` before the next line runs. A tool
  // without a window leaves it zeroed and so ends with an empty text.
  if (to) SendMessageA(to, WM_NOTIFY, di.hdr.idFrom, reinterpret_cast<LPARAM>(&di));
  // The answering window may have filled the whole buffer without a terminator, so the last byte
  // is forced to zero before it is read as a string.
  di.szText[sizeof di.szText - 1] = '\0';
  // `di` began zeroed, so a null pointer here means the answer, if there was one, is in the
  // built-in buffer.
  if (!di.lpszText) return di.szText;
  if (di.lpszText == LPSTR_TEXTCALLBACKA) return {};
  if (IS_INTRESOURCE(di.lpszText)) {
    char buf[512] = {};
    LoadStringA(di.hinst, static_cast<UINT>(reinterpret_cast<UINT_PTR>(di.lpszText)), buf, sizeof buf);
    return buf;
  }
  return di.lpszText;
}

void NotifyTool(HWND tip, const TooltipTool& t, UINT code) {
  NMHDR hdr{tip, t.id, code};
  if (t.hwnd) SendMessageA(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&hdr));
}

void Hide(HWND h) {
  auto& m = M(h);
  // Both timers go even when no tip is up, which also cancels a tip still waiting for its initial
  // delay.
  KillTimer(h, kShowTimer);
  KillTimer(h, kPopTimer);
  if (!m.shown) return;
  // Cleared before TTN_POP goes out, so a handler that causes another Hide returns early and no
  // second TTN_POP follows. `hot` is kept: after a click or the auto-pop delay, Relay sees the
  // same tool under the mouse and does not start the tip again until the mouse has left it.
  m.shown = false;
  ShowWindow(h, SW_HIDE);
  if (m.hot >= 0 && m.hot < static_cast<int>(m.tools.size())) {
    // Works on a copy, because the window that gets the notification can add or delete tools while
    // it runs.
    TooltipTool t = m.tools[static_cast<std::size_t>(m.hot)];
    NotifyTool(h, t, TTN_POP);
  }
}

void Show(HWND h) {
  auto& m = M(h);
  // SetTimer repeats until killed, and the initial delay must fire once.
  KillTimer(h, kShowTimer);
  if (!m.active || m.hot < 0 || m.hot >= static_cast<int>(m.tools.size())) return;
  TooltipTool t = m.tools[static_cast<std::size_t>(m.hot)];
  std::string text = TextOf(h, t);
  // TextOf may have run code of the tool's window, which could have destroyed the tip, so the
  // model is looked up anew before anything is written to it.
  auto* again = Find<TooltipModel>(h);
  if (!again || text.empty()) return;
  again->shownText = text;
  again->shown = true;
  // Size to the text, wrapped at the maximum width.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FontOf(h));
  // DT_CALCRECT draws nothing and grows `r` to the text's size. The margins added below match the
  // inset in WM_PAINT: a text of 100 by 13 gets a window of 108 by 17, with 4 pixels left and
  // right and 2 above and below.
  RECT r{0, 0, again->maxWidth > 0 ? again->maxWidth : 0, 0};
  DrawTextA(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX | (again->maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(dc, old);
  DeleteDC(dc);
  POINT at;
  GetCursorPos(&at);
  SetWindowPos(h, HWND_TOP, at.x, at.y + 20, r.right + 8, r.bottom + 4, SWP_NOACTIVATE);
  // Shown without activation, so the focus stays with the window the user is working in.
  ShowWindow(h, SW_SHOWNA);
  InvalidateRect(h, nullptr, TRUE);
  NotifyTool(h, t, TTN_SHOW);
  SetTimer(h, kPopTimer, static_cast<UINT>(std::max(1, again->autopopMs)), nullptr);
}

bool IsButtonMessage(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_RBUTTONDOWN || m == WM_RBUTTONUP || m == WM_MBUTTONDOWN ||
         m == WM_MBUTTONUP || m == WM_LBUTTONDBLCLK;
}

// Keeps `hot`, the index of the tool under the mouse, and starts the delay when it changes. `hot`
// is followed even while the control is inactive; Show is where an inactive control refuses.
void Relay(HWND h, const MSG& msg) {
  auto& m = M(h);
  if (IsButtonMessage(msg.message)) {
    Hide(h);
    return;
  }
  if (msg.message != WM_MOUSEMOVE && msg.message != WM_MOUSELEAVE) return;
  int found = -1;
  if (msg.message == WM_MOUSEMOVE) {
    POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    // The first match in list order wins. For TTF_IDISHWND the id itself is the window handle;
    // otherwise the point must lie in the rectangle, whose right and bottom edges are outside.
    for (std::size_t i = 0; i < m.tools.size(); ++i) {
      const auto& t = m.tools[i];
      bool hit = (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) == msg.hwnd
                                          : t.hwnd == msg.hwnd && PtInRect(&t.rect, p);
      if (hit) {
        found = static_cast<int>(i);
        break;
      }
    }
  }
  // Without this return each small move inside a tool would restart the initial delay.
  if (found == m.hot) return;
  // Read before Hide clears it. Hide in turn must run while `hot` still names the old tool, since
  // TTN_POP is addressed through it.
  bool wasShown = m.shown;
  Hide(h);
  auto& mm = M(h);
  mm.hot = found;
  if (found < 0) return;
  // Moving from one tool to the next while a tip is up waits only the
  // reshow delay.
  SetTimer(h, kShowTimer, static_cast<UINT>(std::max(1, wasShown ? mm.reshowMs : mm.initialMs)), nullptr);
}

// The subclass id is the tip's window handle, so the procedure finds its tip without a table and
// several tips can subclass one window. The message still goes on to the window itself.
LRESULT SubclassRelay(HWND hwnd, UINT msg, WPARAM w, LPARAM l, UINT_PTR id, DWORD_PTR) {
  if (msg == WM_MOUSEMOVE || IsButtonMessage(msg) || msg == WM_MOUSELEAVE) {
    MSG relay{hwnd, msg, w, l, 0, {}};
    auto tip = reinterpret_cast<HWND>(id);
    if (IsWindow(tip)) SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
  }
  return DefSubclassProc(hwnd, msg, w, l);
}

void Fill(const TooltipTool& t, TOOLINFOA* out) {
  out->uFlags = t.flags;
  out->hwnd = t.hwnd;
  out->uId = t.id;
  out->rect = t.rect;
  out->hinst = t.hinst;
  out->lParam = t.lParam;
}

LRESULT TooltipProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  LRESULT res;
  if (CommonMessage(h, msg, w, l, &res)) return res;
  auto& m = M(h);
  switch (msg) {
    case TTM_ADDTOOLA: {
      auto* in = reinterpret_cast<const TOOLINFOA*>(l);
      if (!in) return FALSE;
      TooltipTool t;
      t.flags = in->uFlags;
      t.hwnd = in->hwnd;
      t.id = in->uId;
      t.rect = in->rect;
      t.lParam = in->lParam;
      SetText(t, *in);
      // Adding a tool that exists replaces it in its place, so the indexes of the others, and
      // `hot`, stay valid.
      int at = FindTool(m, t.hwnd, t.id);
      if (at >= 0)
        m.tools[static_cast<std::size_t>(at)] = t;
      else
        m.tools.push_back(t);
      if (t.flags & TTF_SUBCLASS) {
        HWND target = (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd;
        SetWindowSubclass(target, SubclassRelay, reinterpret_cast<UINT_PTR>(h), 0);
      }
      return TRUE;
    }
    case TTM_DELTOOLA: {
      auto* in = reinterpret_cast<const TOOLINFOA*>(l);
      if (!in) return 0;
      int at = FindTool(m, in->hwnd, in->uId);
      if (at < 0) return 0;
      // Hidden before the erase, because TTN_POP needs the entry that `hot` points to.
      if (at == m.hot) Hide(h);
      auto& mm = M(h);
      const TooltipTool& t = mm.tools[static_cast<std::size_t>(at)];
      if (t.flags & TTF_SUBCLASS)
        RemoveWindowSubclass((t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd, SubclassRelay,
                             reinterpret_cast<UINT_PTR>(h));
      mm.tools.erase(mm.tools.begin() + at);
      // Entries behind the erased one move down by one: with `hot` at 3, deleting tool 1 makes it
      // 2.
      if (mm.hot == at)
        mm.hot = -1;
      else if (mm.hot > at)
        --mm.hot;
      return 0;
    }
    case TTM_NEWTOOLRECTA: {
      auto* in = reinterpret_cast<const TOOLINFOA*>(l);
      int at = in ? FindTool(m, in->hwnd, in->uId) : -1;
      if (at >= 0) m.tools[static_cast<std::size_t>(at)].rect = in->rect;
      return 0;
    }
    case TTM_UPDATETIPTEXTA: {
      auto* in = reinterpret_cast<const TOOLINFOA*>(l);
      int at = in ? FindTool(m, in->hwnd, in->uId) : -1;
      if (at < 0) return 0;
      SetText(m.tools[static_cast<std::size_t>(at)], *in);
      // A tip that is up changes at once, and a tool that is now a callback is asked for its text
      // here.
      if (m.shown && at == m.hot) {
        m.shownText = TextOf(h, m.tools[static_cast<std::size_t>(at)]);
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    }
    case TTM_GETTOOLINFOA:
    case TTM_SETTOOLINFOA: {
      auto* io = reinterpret_cast<TOOLINFOA*>(l);
      int at = io ? FindTool(m, io->hwnd, io->uId) : -1;
      if (at < 0) return FALSE;
      auto& t = m.tools[static_cast<std::size_t>(at)];
      if (msg == TTM_GETTOOLINFOA) {
        Fill(t, io);
        if (io->lpszText && io->lpszText != LPSTR_TEXTCALLBACKA && !IS_INTRESOURCE(io->lpszText))
          CopyOut(t.text, io->lpszText, 80);
      } else {
        // Window and id are left alone, as they were the key that found the tool.
        t.flags = io->uFlags;
        t.rect = io->rect;
        t.lParam = io->lParam;
        SetText(t, *io);
      }
      return TRUE;
    }
    case TTM_GETTEXTA: {
      auto* io = reinterpret_cast<TOOLINFOA*>(l);
      int at = io ? FindTool(m, io->hwnd, io->uId) : -1;
      if (at < 0 || !io->lpszText) return 0;
      // `w` is the size of the caller's buffer, with 80 used for zero. Callback tools are asked
      // here, whereas TTM_GETTOOLINFOA copies just the stored text.
      CopyOut(TextOf(h, M(h).tools[static_cast<std::size_t>(at)]), io->lpszText, w ? static_cast<int>(w) : 80);
      return 0;
    }
    case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(m.tools.size());
    case TTM_SETDELAYTIME: {
      // The low word is read as signed, so -1 selects the default time.
      int ms = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(l)));
      switch (w) {
        case TTDT_AUTOMATIC:
          // The other two times follow from the initial one: 200 gives an auto-pop of 2000 and a
          // reshow of 40, and the default of 500 gives 5000 and 100.
          m.initialMs = ms < 0 ? 500 : ms;
          m.autopopMs = 10 * m.initialMs;
          m.reshowMs = m.initialMs / 5;
          break;
        case TTDT_INITIAL: m.initialMs = ms < 0 ? 500 : ms; break;
        case TTDT_AUTOPOP: m.autopopMs = ms < 0 ? 5000 : ms; break;
        case TTDT_RESHOW: m.reshowMs = ms < 0 ? 100 : ms; break;
      }
      return 0;
    }
    case TTM_GETDELAYTIME:
      return w == TTDT_INITIAL   ? m.initialMs
             : w == TTDT_AUTOPOP ? m.autopopMs
             : w == TTDT_RESHOW  ? m.reshowMs
                                 : m.initialMs;
    case TTM_SETMAXTIPWIDTH: return std::exchange(m.maxWidth, static_cast<int>(l));
    case TTM_GETMAXTIPWIDTH: return m.maxWidth;
    case TTM_ACTIVATE:
      m.active = w != 0;
      if (!m.active) Hide(h);
      return 0;
    case TTM_RELAYEVENT:
      if (auto* relay = reinterpret_cast<const MSG*>(l)) Relay(h, *relay);
      return 0;
    case TTM_POP: Hide(h); return 0;
    case TTM_UPDATE:
      if (m.shown) {
        // Hide notifies the tool's window, which may change `hot`, so it is saved and put back.
        // Show then asks for the text again, measures it and restarts the auto-pop delay.
        int hot = m.hot;
        Hide(h);
        M(h).hot = hot;
        Show(h);
      }
      return 0;
    case WM_TIMER:
      if (w == kShowTimer)
        Show(h);
      else if (w == kPopTimer)
        Hide(h);
      return 0;
    case WM_PAINT: {
      Paint p(h);
      FillSolid(p.dc, p.client, GetSysColor(COLOR_INFOBK));
      FrameRect(p.dc, &p.client, GetSysColorBrush(COLOR_WINDOWFRAME));
      SetBkMode(p.dc, TRANSPARENT);
      SetTextColor(p.dc, GetSysColor(COLOR_INFOTEXT));
      RECT r{4, 2, p.client.right - 4, p.client.bottom - 2};
      DrawTextA(p.dc, M(h).shownText.c_str(), -1, &r, DT_NOPREFIX | (M(h).maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
      return 0;
    }
    case WM_DESTROY:
      // The subclasses carry this window's handle as their id, so they are taken off before the
      // handle goes out of use.
      for (const auto& t : m.tools)
        if (t.flags & TTF_SUBCLASS)
          RemoveWindowSubclass((t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd, SubclassRelay,
                               reinterpret_cast<UINT_PTR>(h));
      return 0;
  }
  return DefWindowProcA(h, msg, w, l);
}

}  // namespace

void RegisterTooltip() { RegisterControlClass(TOOLTIPS_CLASS, TooltipProc); }

}  // namespace controls::detail

const controls::TooltipModel* controls::TooltipOf(HWND hwnd) {
  return detail::ModelOf<TooltipModel>(hwnd, TOOLTIPS_CLASS);
}
