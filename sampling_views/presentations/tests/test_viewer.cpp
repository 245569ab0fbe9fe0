// The viewer stand-in.
#include "test_viewer.h"

#include "brevik/windows.h"
#include "classlib_gdi/afxgdi.h"

BEGIN_MESSAGE_MAP(TestViewer, CWnd)
  ON_WM_SIZE()
END_MESSAGE_MAP()

bool TestViewer::Make(const char* title, int width, int height, bool withNavigator) {
  if (!CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_APPWORKSPACE)), title,
                WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height, nullptr, nullptr))
    return false;
  if (!toolBar.Create(this, kToolBarId)) return false;
  if (withNavigator) {
    navigator = DYNAMIC_DOWNCAST(SamNavgator, CreateMFCView(RUNTIME_CLASS(SamNavgator), 0x52000000, m_hWnd,
                                                            kNavigatorId));
    if (!navigator) return false;
  }
  Layout();
  return true;
}

void TestViewer::Layout() {
  ++layouts;
  CRect client;
  GetClientRect(&client);
  int top = client.top;
  if (toolBar.m_hWnd) {
    const CSize bar = toolBar.CalcFixedLayout(TRUE, TRUE);
    toolBar.MoveWindow(client.left, top, client.Width(), bar.cy);
    top += bar.cy;
  }
  int left = client.left;
  if (navigator && ::IsWindow(navigator->m_hWnd)) {
    const int width = AskNavigatorWidth();
    navigatorWidths.push_back(width);
    navigator->MoveWindow(left, top, width, client.bottom - top);
    left += width;
  }
  if (presentation && ::IsWindow(presentation))
    ::MoveWindow(presentation, left, top, client.right - left, client.bottom - top, TRUE);
}

int TestViewer::AskNavigatorWidth() {
  if (!navigator || !::IsWindow(navigator->m_hWnd)) return 0;
  SAMNMHDR question = maltrove::NotifyHeader(SAMN_GETNAVIGATORWIDTH);
  ::SendMessageA(navigator->m_hWnd, WM_NOTIFY, question.hdr.idFrom, reinterpret_cast<LPARAM>(&question));
  return static_cast<int>(question.word4);
}

void TestViewer::OnSize(UINT, int, int) { Layout(); }

BOOL TestViewer::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (id >= SamToolBar::kFirstCommand && id <= SamToolBar::kLastCommand) {
    toolBar.OnToolBarCommand(id);
    return TRUE;
  }
  return CWnd::OnCommand(wParam, lParam);
}

BOOL TestViewer::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr) notifications.push_back(hdr->code);
  if (hdr && hdr->code == SAMN_NAVIGATORSTEP) {
    Layout();
    *result = 0;
    return TRUE;
  }
  return CWnd::OnNotify(wParam, lParam, result);
}
