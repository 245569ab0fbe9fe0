// The viewer's status bar.
#include "MaltroveAI/viewer_parts.h"

namespace maltroveai {
namespace {
// Creates a status bar of four panes and fills them: a status text first, then the process, thread
// and module counts. Make has to run before SetTexts, which writes into the panes it sets up.
constexpr UINT kIndicators[] = {ID_SEPARATOR, 213, 214, 215};
constexpr UINT kReadyText = 161;
constexpr UINT kTips[] = {162, 163, 164};
}  // namespace

BEGIN_MESSAGE_MAP(RavAradivStatusBar, CStatusBar)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdate)
END_MESSAGE_MAP()

bool RavAradivStatusBar::Make(CWnd* parent) {
  if (!CreateEx(parent, SBT_TOOLTIPS, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP, kViewerStatusBarId))
    return false;
  if (!SetIndicators(kIndicators, 4)) return true;  // the bar stays, without its panes
  UINT id = 0, style = 0;
  int width = 0;
  GetPaneInfo(0, id, style, width);
  // Id and width go back as they were read; the added stretch style gives pane 0 the room that the
  // count panes leave.
  SetPaneInfo(0, id, style | SBPS_STRETCH, width);
  CString ready;
  ready.LoadString(kReadyText);
  SetPaneText(0, ready);
  for (int i = 0; i < 3; ++i) {
    CString tip;
    tip.LoadString(kTips[i]);
    // Pane 0 has no tip, hence the shift by one: kTips[0] belongs to pane 1.
    SetTipText(i + 1, tip);
  }
  return true;
}

void RavAradivStatusBar::SetTexts(const CString& status, int processes, int threads, int modules) {
  SetPaneText(0, status);
  SetPaneText(1, SelectedCountText(processes, CountNoun::kProcess));
  SetPaneText(2, SelectedCountText(threads, CountNoun::kThread));
  SetPaneText(3, SelectedCountText(modules, CountNoun::kModule));
}

LRESULT RavAradivStatusBar::OnIdleUpdate(WPARAM wParam, LPARAM) {
  CWnd* parent = GetParent();
  if (IsWindowVisible() && parent) UpdatePanes(parent, static_cast<BOOL>(wParam));
  return 0;
}

}  // namespace maltroveai
