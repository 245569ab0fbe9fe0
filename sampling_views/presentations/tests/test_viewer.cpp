// The viewer stand-in.
#include "test_viewer.h"

#include "brevik/windows.h"
#include "classlib_gdi/afxgdi.h"

BEGIN_MESSAGE_MAP(TestViewer, CWnd)
ON_WM_SIZE()
END_MESSAGE_MAP()

bool TestViewer::Make(const char* title, int width, int height, bool withNavigator, bool withLegend) {
  if (!CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_APPWORKSPACE)), title,
                WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height, nullptr, nullptr))
    return false;
  if (!toolBar.Create(this, kToolBarId)) return false;
  if (withNavigator) {
    navigator =
        DYNAMIC_DOWNCAST(SamNavgator, CreateMFCView(RUNTIME_CLASS(SamNavgator), 0x52000000, m_hWnd, kNavigatorId));
    if (!navigator) return false;
  }
  if (withLegend) {
    legend = DYNAMIC_DOWNCAST(PrViewLegend, RUNTIME_CLASS(PrViewLegend)->CreateObject());
    if (!legend || !legend->Create(nullptr, nullptr, 0x50000000, CRect(0, 0, 1, 1), this, kLegendId)) return false;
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
  int bottom = client.bottom;
  if (legend && legend->m_hWnd) {
    const int height = legend->GetHeight();
    bottom -= height;
    legend->MoveWindow(client.left, bottom, client.Width(), height);
    legend->ShowWindow(height > 0 ? SW_SHOW : SW_HIDE);
  }
  int left = client.left;
  if (navigator && ::IsWindow(navigator->m_hWnd)) {
    const int width = AskNavigatorWidth();
    navigatorWidths.push_back(width);
    navigator->MoveWindow(left, top, width, bottom - top);
    left += width;
  }
  if (presentation && ::IsWindow(presentation))
    ::MoveWindow(presentation, left, top, client.right - left, bottom - top, TRUE);
}

int TestViewer::AskNavigatorWidth() {
  if (!navigator || !::IsWindow(navigator->m_hWnd)) return 0;
  SAMNMHDR question = maltrove::NotifyHeader(SAMN_GETNAVIGATORWIDTH);
  ::SendMessageA(navigator->m_hWnd, WM_NOTIFY, question.hdr.idFrom, reinterpret_cast<LPARAM>(&question));
  return static_cast<int>(question.word4);
}

void TestViewer::OnSize(UINT, int, int) { Layout(); }

void TestViewer::PostNcDestroy() {
  delete legend;
  legend = nullptr;
  navigator = nullptr;  // the view deleted itself with its window
}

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
  if (hdr && hdr->code == SAMN_LEGENDRELAYOUT) {
    relayoutHeaders.push_back(*hdr);
    Layout();
    *result = 0;
    return TRUE;
  }
  if (hdr && hdr->code == SAMN_LEGENDCLICK) {
    if (onLegendClick) onLegendClick(*reinterpret_cast<SAMNMHDR*>(hdr));
    if (presentation && ::IsWindow(presentation)) *result = ::SendMessageA(presentation, WM_NOTIFY, wParam, lParam);
    return TRUE;
  }
  if (hdr && hdr->code == SAMN_NAVIGATORSTEP) {
    Layout();
    *result = 0;
    return TRUE;
  }
  return CWnd::OnNotify(wParam, lParam, result);
}
