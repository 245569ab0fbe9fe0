// The viewer stand-in.
#include "test_viewer.h"

#include "brevik/windows.h"
#include "classlib_gdi/afxgdi.h"

// Creates a frame with its child windows, keeps them arranged and passes commands and
// notifications between them. Make builds the children and ends in Layout, which runs again on
// resizes, navigator steps and legend re-layout requests. Layout cuts the client area down from
// the top and left, then hands the rest to PlaceLegend, or undoes the splitter and gives it to one
// window. Teardown has two stages: OnDestroy detaches the subjects while the child windows exist,
// and PostNcDestroy releases the C++ objects once they are gone.
BEGIN_MESSAGE_MAP(TestViewer, CWnd)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

bool TestViewer::Make(const char* title, int width, int height, bool withNavigator, bool withLegend) {
  if (!CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_APPWORKSPACE)), title,
                WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height, nullptr, nullptr))
    return false;
  // Made 1 x 1 because Layout gives it its real place; it must exist before Layout needs a
  // fallback for the presentation.
  if (!blank_.CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_APPWORKSPACE)), "",
                       WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, m_hWnd, nullptr))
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
  // Size messages that came during creation found children missing, so the finished set is laid
  // out once more here.
  Layout();
  return true;
}

// A handle whose window has been destroyed counts as no presentation, so the result falls back to
// the blank window.
HWND TestViewer::PresentationArea() const {
  return presentation && ::IsWindow(presentation) ? presentation : blank_.m_hWnd;
}

void TestViewer::Layout() {
  ++layouts;
  CRect client;
  GetClientRect(&client);
  int top = client.top;
  // A size message can arrive before the tool bar has a window; the area then starts at the
  // client's top.
  if (toolBar.m_hWnd) {
    const CSize bar = toolBar.CalcFixedLayout(TRUE, TRUE);
    toolBar.MoveWindow(client.left, top, client.Width(), bar.cy);
    top += bar.cy;
  }
  int left = client.left;
  if (navigator && ::IsWindow(navigator->m_hWnd)) {
    // The width is asked afresh on each pass. With a client 760 wide and an answer of 200, the
    // navigator covers 0 to 200 and the area runs from 200 to 760.
    const int width = AskNavigatorWidth();
    navigatorWidths.push_back(width);
    navigator->MoveWindow(left, top, width, client.bottom - top);
    left += width;
  }
  const CRect area(left, top, client.right, client.bottom);
  const HWND upper = PresentationArea();
  if (blank_.m_hWnd) blank_.ShowWindow(upper == blank_.m_hWnd ? SW_SHOW : SW_HIDE);
  if (legend && legend->m_hWnd && legend->IsEnable()) {
    PlaceLegend(area);
    return;
  }
  // This must come before the move: the upper window returns to the viewer as its parent, so the
  // area's coordinates apply to it.
  RemoveLegendSplitter();
  if (upper) ::MoveWindow(upper, area.left, area.top, area.Width(), area.Height(), TRUE);
}

// The legend below the presentation in a splitter of two rows, made when
// the legend shows (or the presentation changed) and moved afterwards.
void TestViewer::PlaceLegend(const CRect& area) {
  const HWND upper = PresentationArea();
  // The splitter is bound to the window it was built with, so another presentation needs a new
  // one.
  if (legendSplit_ && splitUpper_ != upper) RemoveLegendSplitter();
  if (!legendSplit_) {
    splitUpper_ = upper;
    // Kept so that RemoveLegendSplitter can give the window its own id back.
    splitUpperId_ = ::GetDlgCtrlID(upper);
    // For an area 500 high and a legend of 120, the upper row gets 380 and the legend 120.
    const int height = legend->GetHeight();
    legendSplit_ =
        std::make_unique<PrSplitterWnd>(m_hWnd, CWnd::FromHandle(upper), area.Height() - height, legend, height, 1);
    legend->ShowWindow(SW_SHOW);
  }
  legendSplit_->MoveWindow(area);
}

// The two windows back to the viewer under their own ids, the legend at
// 0,0 with size 1 x 1, and the splitter's window gone.
void TestViewer::RemoveLegendSplitter() {
  // Does nothing without a splitter, so Layout can call it on every pass with the legend hidden.
  if (!legendSplit_) return;
  if (::IsWindow(splitUpper_)) {
    ::SetParent(splitUpper_, m_hWnd);
    ::SetWindowLongA(splitUpper_, GWL_ID, splitUpperId_);
  }
  if (legend && legend->m_hWnd) {
    legend->SetParent(this);
    ::SetWindowLongA(legend->m_hWnd, GWL_ID, kLegendId);
    legend->MoveWindow(0, 0, 1, 1);
    legend->ShowWindow(SW_HIDE);
  }
  // Both windows have been moved out by now; destroying the splitter's window earlier would
  // destroy them as its children.
  if (legendSplit_->m_hWnd) legendSplit_->DestroyWindow();
  legendSplit_.reset();
  splitUpper_ = nullptr;
}

int TestViewer::AskNavigatorWidth() {
  if (!navigator || !::IsWindow(navigator->m_hWnd)) return 0;
  // The message is sent synchronously, so the navigator writes its answer into word4 of this local
  // structure before it is read.
  SAMNMHDR question = maltrove::NotifyHeader(SAMN_GETNAVIGATORWIDTH);
  ::SendMessageA(navigator->m_hWnd, WM_NOTIFY, question.hdr.idFrom, reinterpret_cast<LPARAM>(&question));
  return static_cast<int>(question.word4);
}

void TestViewer::OnSize(UINT, int, int) { Layout(); }

// The presentations go with the viewer's window: the tool bar and the
// legend let go of them first, while they are still there.
void TestViewer::OnDestroy() {
  if (toolBar.m_hWnd) toolBar.SetSubject(nullptr);
  if (legend && legend->m_hWnd) legend->SetSubject(nullptr);
  CWnd::OnDestroy();
}

void TestViewer::PostNcDestroy() {
  legendSplit_.reset();  // its window went with the viewer's
  splitUpper_ = nullptr;
  // The splitter object, which was given the legend, is released before this.
  delete legend;
  legend = nullptr;
  navigator = nullptr;  // the view deleted itself with its window
}

BOOL TestViewer::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // Both ends of the range belong to the tool bar; other ids go to the base class.
  if (id >= SamToolBar::kFirstCommand && id <= SamToolBar::kLastCommand) {
    toolBar.OnToolBarCommand(id);
    return TRUE;
  }
  return CWnd::OnCommand(wParam, lParam);
}

BOOL TestViewer::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  // Recorded before any handling, so codes passed on to the base class are listed too.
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
  // A theme's legend requests, from the framework's hidden window.
  SFGenericCWnd* hidden = SFGenericCWnd::Instance();
  // Handle and id must both match. A null header makes this false, which keeps the branches below
  // from reading through words.
  const bool fromHidden = hdr && hdr->hwndFrom == hidden->GetHandle() && hdr->idFrom == hidden->GetCtrlID();
  auto* words = reinterpret_cast<SAMNMHDR*>(hdr);
  if (fromHidden && hdr->code == SAMN_ISLEGENDVISIBLE) {
    // The answer travels in word4, while the result of 1 is the same whether the legend shows or
    // not.
    words->word4 = legend && legend->IsEnable() ? 1 : 0;
    *result = 1;
    return TRUE;
  }
  if (fromHidden && (hdr->code == SAMN_UPDATELEGENDCOLUMN || hdr->code == SAMN_SHOWLEGENDROW)) {
    if (legend && legend->m_hWnd && presentation && ::IsWindow(presentation)) {
      if (hdr->code == SAMN_UPDATELEGENDCOLUMN)
        legend->RefreshColumn(static_cast<int>(words->word4));
      else
        legend->MakeRowVisible(static_cast<LONG>(words->word4));
    }
    *result = 1;
    return TRUE;
  }
  if (hdr && hdr->code == SAMN_NAVIGATORSTEP) {
    Layout();
    *result = 0;
    return TRUE;
  }
  return CWnd::OnNotify(wParam, lParam, result);
}
