// The tooltip agent: one tooltip window with one tool, and a 300 ms pause
// timer that asks the current window for its text and shows it once.
#include <cstring>

#include "base/text.h"
#include "controls/commctrl.h"
#include "brevik/windows.h"
#include "classlib/module.h"

SFToolTipAgent* SFToolTipAgent::m_pInstance = nullptr;
const char* const SFToolTipAgent::m_szClassName = "tooltips_class32";
const char* const SFToolTipAgent::m_szDefaultText = "New Message!!!\nDid you see it?";

SFToolTipAgent* SFToolTipAgent::Instance() {
  if (!m_pInstance) m_pInstance = new SFToolTipAgent;
  return m_pInstance;
}

SFToolTipAgent::~SFToolTipAgent() {
  // The window may already have been destroyed by other means, so the handle is checked first.
  if (m_hToolTip && ::IsWindow(m_hToolTip)) ::DestroyWindow(m_hToolTip);
}

// With TTF_IDISHWND the window handle serves as the tool's id, so adding, updating and deleting a
// tool must name the same window. TTF_SUBCLASS lets the tooltip control watch that window's mouse
// messages itself.
void SFToolTipAgent::SendTool(UINT message, HWND window, const char* text) {
  if (!m_hToolTip) return;
  TOOLINFOA tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = window;
  tool.uId = reinterpret_cast<UINT_PTR>(window);
  tool.lpszText = const_cast<LPSTR>(text ? text : "");
  ::SendMessageA(m_hToolTip, message, 0, reinterpret_cast<LPARAM>(&tool));
}

// Returns 1 on success and 0 when the tooltip window cannot be made. A later call keeps the
// existing window and just adds the tool and sets the delays again.
int SFToolTipAgent::Create(HWND window, HINSTANCE instance) {
  if (!instance) instance = BrevikModuleState()->m_hCurrentInstanceHandle;
  if (!m_hToolTip) {
    InitCommonControls();  // the bar classes, the tooltip among them
    m_hToolTip =
        ::CreateWindowExA(WS_EX_TOPMOST, m_szClassName, nullptr, 3, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (!m_hToolTip) return 0;
  }
  // The tool starts with empty text, so nothing appears until Show supplies some. The display time
  // of 32767 is the largest the signed 16-bit delay can carry, and setting a maximum width is what
  // makes the control honour line breaks.
  SendTool(TTM_ADDTOOL, window, "");
  ::SendMessageA(m_hToolTip, TTM_SETDELAYTIME, TTDT_INITIAL, 500);
  ::SendMessageA(m_hToolTip, TTM_SETDELAYTIME, TTDT_RESHOW, 3000);
  ::SendMessageA(m_hToolTip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 32767);
  ::SendMessageA(m_hToolTip, TTM_SETMAXTIPWIDTH, 0, 0x7FFFFFFF);
  m_hCurrent = window;
  m_hTool = window;
  return 1;
}

void SFToolTipAgent::RelayEvent(HWND window, MSG* message) {
  if (!m_hToolTip) Create(window, nullptr);
  if (window) {
    // The range covers mouse move, left button down and left button up. These and the listed right
    // and middle button messages restart the pause, while a null window cancels it.
    if (message &&
        ((message->message >= WM_MOUSEMOVE && message->message <= WM_LBUTTONUP) || message->message == WM_RBUTTONDOWN ||
         message->message == WM_RBUTTONUP || message->message == WM_MBUTTONDOWN || message->message == WM_MBUTTONUP))
      ResetTimer(window);
  } else {
    ResetTimer(nullptr);
  }
  if (m_hToolTip && message) ::SendMessageA(m_hToolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(message));
}

void SFToolTipAgent::ResetTimer(HWND window) {
  if (window) {
    // A timer belongs to a window and an id, so the old one must be killed while m_hCurrent still
    // names its window. For the same window, SetTimer replaces the running timer and the pause
    // begins anew.
    if (m_nTimer && m_hCurrent && m_hCurrent != window) ::KillTimer(m_hCurrent, m_nTimer);
    m_hCurrent = window;
    m_nTimer = ::SetTimer(window, kToolTipTimerId, kToolTipTimerMs, &SFToolTipAgent::TimerProc);
    return;
  }
  // Without a running timer m_hCurrent is left alone.
  if (m_nTimer) {
    ::KillTimer(m_hCurrent, m_nTimer);
    m_nTimer = 0;
    m_hCurrent = nullptr;
  }
}

void SFToolTipAgent::TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  if (id != kToolTipTimerId) return;
  SFToolTipAgent* agent = Instance();
  CString text;
  agent->GetToolTipMessage(&text);
  if (agent->m_hCurrent && ::IsWindow(agent->m_hCurrent) && !text.IsEmpty()) {
    // The tool moves to the current window before Show, because UpdateParent empties the
    // remembered text and registers the new tool without any.
    agent->UpdateParent(agent->m_hCurrent);
    agent->Show(text);
  }
  // The timer would otherwise fire again each period; stopping it shows the text once per pause,
  // until the next mouse event starts it again.
  agent->ResetTimer(nullptr);
}

void SFToolTipAgent::GetToolTipMessage(CString* out) {
  if (!out) return;
  out->Empty();
  if (!m_hCurrent || !::IsWindow(m_hCurrent)) return;
  SFGenericCWnd* hidden = SFGenericCWnd::Instance();
  // The request is zeroed, so a window that does not answer yields an empty text and TimerProc
  // shows nothing. It is sent in the name of the hidden window, whose handle and control id fill
  // the header.
  TOOLTIPTEXTA request{};
  request.hdr = NMHDR{hidden->GetHandle(), hidden->GetCtrlID(), TTN_NEEDTEXT};
  ::SendMessageA(m_hCurrent, WM_NOTIFY, hidden->GetCtrlID(), reinterpret_cast<LPARAM>(&request));
  // Null would also pass IS_INTRESOURCE, so the pointer is tested first and a null one falls
  // through to szText. An id without a module leaves the result empty.
  if (request.lpszText && IS_INTRESOURCE(request.lpszText)) {
    // A string id of the given module, not an address.
    if (request.hinst) {
      char buffer[1024];
      const int n = LoadStringA(request.hinst, static_cast<UINT>(reinterpret_cast<UINT_PTR>(request.lpszText)), buffer,
                                sizeof buffer);
      if (n > 0) *out = CString(buffer, n);
    }
  } else if (request.lpszText) {
    *out = request.lpszText;
  } else {
    *out = CString(request.szText, static_cast<int>(strnlen(request.szText, sizeof request.szText)));
  }
}

void SFToolTipAgent::Show(const char* text) {
  // Null selects the default text, whereas an empty string hides the tip further down. The text is
  // remembered even when there is no tooltip window.
  m_strText = text ? text : m_szDefaultText;
  if (!m_hToolTip) return;
  // The one tool is registered for the tool window; the current window is
  // cleared once a pause has been served.
  SendTool(TTM_UPDATETIPTEXT, m_hTool, m_strText);
  if (!m_strText.IsEmpty())
    ::SendMessageA(m_hToolTip, TTM_UPDATE, 0, 0);
  else
    ::SendMessageA(m_hToolTip, TTM_POP, 0, 0);
}

void SFToolTipAgent::Show(HWND window, const char* text) {
  UpdateParent(window);
  Show(text);
}

void SFToolTipAgent::Update(const char* text) {
  // The comparison ignores case, so a text differing just in case is not sent again. Null is
  // compared as the default text.
  if (!EqualsNoCase(m_strText.view(), text ? std::string_view(text) : std::string_view(m_szDefaultText))) Show(text);
}

void SFToolTipAgent::Update(HWND window, const char* text) {
  // A change of window empties the remembered text, so the same non-empty text is shown again for
  // the new one.
  UpdateParent(window);
  Update(text);
}

void SFToolTipAgent::UpdateParent(HWND window) {
  if (!window || window == m_hTool) return;
  // The old tool is removed by m_hTool and not m_hCurrent, since ResetTimer moves or clears the
  // latter without touching the registration.
  SendTool(TTM_DELTOOL, m_hTool, nullptr);
  SendTool(TTM_ADDTOOL, window, "");
  m_hCurrent = window;
  m_hTool = window;
  m_strText.Empty();
}
