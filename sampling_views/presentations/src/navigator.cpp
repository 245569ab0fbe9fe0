// The navigator side bar and its "Selected Items" service.
#include "maltrove/presentations/navigator.h"

#include "brevik/windows.h"
#include "classlib/module.h"
#include "maltrove/module.h"
#include "maltrove/themes/notifications.h"
#include "maltrove/presentations/selection_pane.h"
#include "window/system.h"

namespace {

// Whether a notification names the hidden window: the sender its handle,
// the id its control id.
bool FromHidden(const NMHDR* hdr) {
  // The null checks matter: without them a header with no sender would match a hidden window that
  // has no handle.
  SFGenericCWnd* hidden = SFGenericCWnd::Instance();
  return hdr && hdr->hwndFrom && hdr->hwndFrom == hidden->GetHandle() && hdr->idFrom == hidden->GetCtrlID();
}

// The answer word after the header.
LONG_PTR& Answer(NMHDR* hdr) { return reinterpret_cast<SAMNMHDR*>(hdr)->word4; }

// Claims the block for an animation that needs the expanded flag as given:
// ready and not cancelled, cleared of ready in one step.
bool Claim(SamNavgator::Animation& block, bool expanded) {
  // A failed exchange reloads state, so each round tests the flags afresh. Of two workers started
  // together one clears ready; the other then finds it gone and gives up.
  unsigned state = block.state.load();
  for (;;) {
    if (!(state & SamNavgator::kReady) || (state & SamNavgator::kCancelled) ||
        ((state & SamNavgator::kExpanded) != 0) != expanded)
      return false;
    if (block.state.compare_exchange_weak(state, state & ~SamNavgator::kReady)) return true;
  }
}

// Sends one step and answers its answer word; 0 once the bar is gone.
LONG_PTR SendStep(SamNavgator::Animation& block, HWND to, UINT code) {
  // The worker calls this from its own thread, but the send runs the handler on the window's
  // thread, so the bar's width is changed there alone.
  if ((block.state.load() & SamNavgator::kCancelled) || !::IsWindow(to)) return 0;
  SAMNMHDR step = maltrove::NotifyHeader(code);
  ::SendMessageA(to, WM_NOTIFY, step.hdr.idFrom, reinterpret_cast<LPARAM>(&step));
  return step.word4;
}

// The thread body for both directions. The argument is a heap-allocated shared_ptr that this
// function owns: it is moved to a local and deleted at once, so no return path leaks it, and the
// block lives on even if the bar is destroyed meanwhile.
UINT Animate(LPVOID argument, bool expand) {
  std::shared_ptr<SamNavgator::Animation> block(
      std::move(*static_cast<std::shared_ptr<SamNavgator::Animation>*>(argument)));
  delete static_cast<std::shared_ptr<SamNavgator::Animation>*>(argument);
  // Expanding needs a collapsed bar and shrinking an expanded one. A worker that comes too late,
  // or while another is running, ends here with 1.
  if (!Claim(*block, !expand)) return 1;
  const HWND bar = block->bar.load();
  const HWND parent = block->parent.load();
  // The bar changes its width by one step and answers nonzero while there was something to change.
  // After each such step the parent is told, so that it can follow the new width.
  while (SendStep(*block, bar, expand ? SAMN_EXPANDSTEP : SAMN_SHRINKSTEP) & 0xFF) {
    SendStep(*block, parent, SAMN_NAVIGATORSTEP);
    if (block->state.load() & SamNavgator::kCancelled) break;
    window::SleepFor(SamNavgator::kStepSleepMs);
  }
  // The last writes: the new expanded flag with ready set, in one step.
  unsigned state = block->state.load();
  unsigned next;
  do {
    // Worked out again on each retry, so a cancel flag set by OnDestroy in the meantime is kept.
    next = (expand ? (state | SamNavgator::kExpanded) : (state & ~SamNavgator::kExpanded)) | SamNavgator::kReady;
  } while (!block->state.compare_exchange_weak(state, next));
  return 0;
}

}  // namespace

// The "Selected Items" service.

SamCurrentSelection::SamCurrentSelection() : title_("Selected Items") {}

bool SamCurrentSelection::RefreshContent() {
  if (panel_) panel_->RefreshContent();
  return false;
}

bool SamCurrentSelection::RemoveAll() {
  if (panel_) panel_->RemoveAll();
  return false;
}

// Measures the tab, draws it, then takes its length off the top of area so that the next service
// draws below. From top 0 with an extent of 80, the tab covers 0 to 80 and the next begins at 80.
// Text without extent draws nothing and takes no room.
bool SamCurrentSelection::DoPaint(SamNavgator* bar, CDC* dc, CRect& area, bool hot) {
  const CString text = " " + title_ + " ";
  int extent = 0, height = 0;
  bar->DrawSidewayText(dc, area, text, 2, &extent, &height);
  if (extent <= 0) return false;
  // 0 is grey for disabled, 1 blue for the tab under the mouse, 2 the normal menu colour.
  const int mode = !enabled_ ? 0 : hot ? 1 : 2;
  bar->DrawSidewayText(dc, CRect(area.left, area.top, area.right, area.top + extent + 100), text, mode, nullptr,
                       nullptr);
  rect_ = CRect(area.left, area.top, area.right, area.top + extent);
  area.top += extent;
  return true;
}

// The panel is made on first use, as a child of the hidden window, and reused later;
// ChangeDisplayPanel moves it into the bar. The subject is handed over on each call. After a
// failed creation the next call tries again.
CWnd* SamCurrentSelection::GetPanel(HWND subject) {
  if (!panel_) {
    AFX_MANAGE_STATE(maltrove::ModuleState());
    CWnd* made =
        CreateMFCView(RUNTIME_CLASS(SamSelection), kPanelStyle, SFGenericCWnd::Instance()->GetHandle(), kPanelId);
    panel_ = DYNAMIC_DOWNCAST(SamSelection, made);
    if (!panel_) return nullptr;
  }
  panel_->SetSubject(subject);
  return panel_;
}

// The bar.

IMPLEMENT_DYNCREATE(SamNavgator, CView)

BEGIN_MESSAGE_MAP(SamNavgator, CView)
ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
ON_COMMAND(kNavigatorCancel, Shrink)
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_DESTROY()
ON_WM_SIZE()
// The width question and the two steps, completed when the library loads.
ON_RUNTIME_SLOTS_2 ON_RUNTIME_SLOT END_MESSAGE_MAP()

    SamNavgator::SamNavgator()
    : animation_(std::make_shared<Animation>()) {}

// A running worker holds its own reference to the block, so it can still read this flag after the
// bar is gone.
SamNavgator::~SamNavgator() { animation_->state.fetch_or(kCancelled); }

void SamNavgator::OnInitialUpdate() {
  CView::OnInitialUpdate();
  CClientDC dc(this);
  // Eight points as a pixel height: at 96 dots per inch 8 * 96 / 72 rounds to 11. The negative
  // sign asks for character height, not cell height.
  const int height = -MulDiv(8, dc.GetDeviceCaps(LOGPIXELSY), 72);
  // The old font and services are dropped first, so a repeated initial update does not add to
  // them.
  font_.DeleteObject();
  // The two 900s are tenths of a degree: they turn the text by 90 degrees.
  font_.CreateFont(height, 0, 900, 900, 200, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  services_.clear();
  services_.push_back(std::make_unique<SamCurrentSelection>());
}

void SamNavgator::SetSubject(ISAMPresentation* presentation) {
  if (presentation) {
    // A null presentation skips this block: the previous subject stays and is merely refreshed.
    HWND window = nullptr;
    presentation->GetHwnd(&window);
    subject_ = window;
  }
  RefreshContent();
}

void SamNavgator::RefreshContent() {
  if (current_ >= 0 && current_ < static_cast<int>(services_.size()))
    services_[static_cast<std::size_t>(current_)]->RefreshContent();
}

// Works in two ways: with width given it measures and draws nothing, otherwise it draws in the
// colour for mode. The device context gets its font, text colour and background mode back in both
// cases.
void SamNavgator::DrawSidewayText(CDC* dc, const CRect& rect, const CString& text, int mode, int* width, int* height) {
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  CFont* oldFont = dc->SelectObject(&font_);
  const COLORREF oldColor = dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
  if (width) {
    // The result is the right edge of the measured rectangle, which equals the text's length
    // because the strip begins at 0.
    CRect measured = rect;
    const int h = dc->DrawText(text, &measured, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER);
    *width = measured.right;
    if (height) *height = h;
  } else {
    dc->SetTextColor(mode == 1 ? RGB(0, 0, 255) : GetSysColor(mode == 0 ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
    CRect target = rect;
    dc->DrawText(text, &target, DT_SINGLELINE | DT_VCENTER);
  }
  dc->SetTextColor(oldColor);
  dc->SelectObject(oldFont);
  dc->SetBkMode(oldMode);
}

void SamNavgator::OnDraw(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  CRect strip(client.left, client.top, client.left + kStripWidth, client.bottom);
  dc->FillSolidRect(&strip, GetSysColor(COLOR_BTNFACE));
  CRect area = strip;
  for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->DoPaint(this, dc, area, static_cast<int>(i) == hot_);
}

void SamNavgator::ChangeDisplayPanel(int index) {
  if (index == current_ || index < 0 || index >= static_cast<int>(services_.size())) return;
  current_ = index;
  panel_ = services_[static_cast<std::size_t>(index)]->GetPanel(subject_);
  if (!panel_) return;
  // The panel enters the bar at one pixel; OnSize gives it the room beside the strip and shows it.
  panel_->MoveWindow(0, 0, 1, 1);
  panel_->SetParent(this);
  panel_->SetFocus();
}

// Both handles are stored before the thread starts, as the worker reads them from the block. The
// new reference passes to the worker; if no thread starts, nobody else would free it, so it is
// deleted here.
void SamNavgator::StartWorker(AFX_THREADPROC proc) {
  animation_->bar.store(m_hWnd);
  animation_->parent.store(::GetParent(m_hWnd));
  auto* reference = new std::shared_ptr<Animation>(animation_);
  if (!AfxBeginThread(proc, reference)) delete reference;
}

// Without a chosen, enabled service there is no panel worth opening. Shrink has no such test;
// Claim refuses it when the bar is not expanded.
void SamNavgator::Expand() {
  if (current_ < 0 || current_ >= static_cast<int>(services_.size())) return;
  if (!services_[static_cast<std::size_t>(current_)]->IsEnabled()) return;
  StartWorker(&ExpandProc);
}

void SamNavgator::Shrink() { StartWorker(&ShrinkProc); }

UINT SamNavgator::ExpandProc(LPVOID block) { return Animate(block, true); }
UINT SamNavgator::ShrinkProc(LPVOID block) { return Animate(block, false); }

void SamNavgator::DoToggleTab() {
  if (animation_->state.load() & kExpanded)
    Shrink();
  else
    Expand();
}

// Answers the current width in the header's answer word. Notifications from other senders leave
// the result untouched.
void SamNavgator::OnGetWidth(NMHDR* hdr, LRESULT* result) {
  if (!FromHidden(hdr)) return;
  Answer(hdr) = width_;
  *result = 1;
}

void SamNavgator::OnExpand(NMHDR* hdr, LRESULT* result) {
  if (!FromHidden(hdr)) return;
  if (width_ < kExpandedWidth) {
    // The last step is cut to the limit. With a step of 20 and a limit of 200, 190 becomes 200 and
    // answers 1; the next call answers 0, which ends the worker's loop.
    width_ = std::min(width_ + kStep, kExpandedWidth);
    Answer(hdr) = 1;
  } else {
    Answer(hdr) = 0;
  }
  *result = 1;
}

void SamNavgator::OnShrink(NMHDR* hdr, LRESULT* result) {
  if (!FromHidden(hdr)) return;
  if (width_ >= kStripWidth + 1) {
    width_ -= kStep;
    // A step that goes past the strip is put back to exactly the strip's width, so the tabs stay
    // visible.
    if (width_ < kStripWidth + 1) width_ = kStripWidth;
    Answer(hdr) = 1;
  } else {
    Answer(hdr) = 0;
  }
  *result = 1;
}

int SamNavgator::TabAt(CPoint point) const {
  for (std::size_t i = 0; i < services_.size(); ++i)
    if (services_[i]->HitTest(point)) return static_cast<int>(i);
  return -1;
}

// Accepts -1 for no tab, as well as indexes past the end, and does nothing for them.
void SamNavgator::InvalidateTab(int index) {
  if (index < 0 || index >= static_cast<int>(services_.size())) return;
  CRect r = services_[static_cast<std::size_t>(index)]->GetRect();
  InvalidateRect(&r, TRUE);
}

LRESULT SamNavgator::OnMouseLeave(WPARAM, LPARAM) {
  if (hot_ != -1) {
    InvalidateTab(hot_);
    hot_ = -1;
  }
  return 1;
}

void SamNavgator::OnLButtonUp(UINT flags, CPoint point) {
  CView::OnLButtonUp(flags, point);
  const int tab = TabAt(point);
  // Clicks during an animation are dropped, since ready stays clear until the worker has finished.
  if (tab < 0 || !(animation_->state.load() & kReady)) return;
  // The panel is chosen before the toggle because Expand needs a valid current service.
  if (tab != current_) ChangeDisplayPanel(tab);
  DoToggleTab();
}

void SamNavgator::OnMouseMove(UINT flags, CPoint point) {
  const int before = hot_;
  hot_ = -1;
  const int tab = TabAt(point);
  if (tab >= 0 && (animation_->state.load() & kReady)) {
    hot_ = tab;
    InvalidateTab(tab);
    // A leave request is used up once it fires, so tracking is asked for again with each move over
    // a tab.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, m_hWnd, HOVER_DEFAULT};
    ::TrackMouseEvent(&track);
  }
  // The tab left behind is repainted to lose its hot colour; that is why the old index was saved
  // above.
  if (before != -1 && before != hot_) InvalidateTab(before);
  CView::OnMouseMove(flags, point);
}

void SamNavgator::OnDestroy() {
  // A worker still animating finds the block cancelled and stops.
  animation_->state.fetch_or(kCancelled);
  CView::OnDestroy();
  services_.clear();
  // The pointer came from a service, so it is dropped together with the services.
  panel_ = nullptr;
}

void SamNavgator::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  // The panel takes the width beside the strip, held at 0 when the bar is narrower than that. Each
  // animation step that resizes the bar thus uncovers more or less of it.
  if (panel_ && ::IsWindow(panel_->m_hWnd)) {
    panel_->MoveWindow(kStripWidth, 0, std::max(0, cx - kStripWidth), cy);
    panel_->ShowWindow(SW_SHOW);
  }
}
