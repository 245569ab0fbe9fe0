// The viewer's layout, count texts and dispatch table.
#include "MaltroveAI/viewer_parts.h"

#include <algorithm>

#include "maltrove/themes/notifications.h"

namespace maltroveai {

// Decides, without touching a window, where the viewer's child windows go, what the selection
// counts say and which handler a window message belongs to. ComputeViewerLayout turns the window
// and flag inputs into placements. SelectedCountText builds, from string resources, the count
// texts that the status bar puts into its panes. FindViewerEntry searches kTable from the top and
// answers the entry that takes the message, or null when none does.
ViewerLayout ComputeViewerLayout(const ViewerLayoutInput& in) {
  ViewerLayout out;
  const int T = in.toolBarWindow && in.toolBarFlag ? in.toolBarHeight : 0;
  const bool S = in.statusBarWindow && in.statusBarFlag;
  // The panes get what the two bars leave: with a height of 400, a 30 high tool bar and no status
  // bar, P is 370.
  const int P = in.height - T - (S ? kViewerStatusBarHeight : 0);
  const int N = in.navigatorWindow && in.navigatorFlag ? in.navigatorWidth : 0;
  out.toolBarHeight = T;
  out.paneHeight = P;
  out.navigatorWidth = N;
  // An existing tool bar whose flag is off still gets a placement, hidden and of height 0. Without
  // a window the default placement stays.
  if (in.toolBarWindow) out.toolBar = {true, T != 0, 0, 0, in.width, T};
  if (in.navigatorWindow) out.navigator = {true, N > 0, 0, T, N, P};
  // The panes keep their own visibility: the layout only moves them.
  const ViewerPlacement panes{true, true, N, T, in.width - N, P};
  // One of the two gets the pane area: when the legend splitter exists, the main window is left
  // unplaced even if it exists too.
  if (in.legendSplitter)
    out.legendSplitter = panes;
  else if (in.mainWindow)
    out.mainWindow = panes;
  if (S) out.statusBar = {true, true, 0, T + P, in.width, kViewerStatusBarHeight};
  return out;
}

CString SelectedCountText(int count, CountNoun noun) {
  // Singular and plural string ids per noun.
  static constexpr UINT kNouns[][2] = {{170, 169}, {172, 171}, {174, 173}};
  // A negative count gives an empty text, which leaves a pane blank.
  if (count < 0) return CString();
  const auto& ids = kNouns[static_cast<int>(noun)];
  CString singular;
  singular.LoadString(ids[0]);
  singular.TrimRight();
  if (count == 0) {
    // Kept for the life of the library, as the first load found it.
    static const CString all = [] {
      // Not trimmed, unlike the nouns, so a blank at the end of string 168 stays as the gap before
      // the noun.
      CString s;
      s.LoadString(168);
      return s;
    }();
    return all + singular;
  }
  CString plural;
  plural.LoadString(ids[1]);
  plural.TrimRight();
  CString text;
  // Zero and negative counts have returned by now, so count <= 1 means exactly 1: 1 takes the
  // singular, 3 the plural.
  text.Format("%d %s", count, static_cast<LPCTSTR>(count <= 1 ? singular : plural));
  return text;
}

namespace {

using H = ViewerHandler;
using S = ViewerSender;
constexpr ViewerDispatchEntry Message(UINT m, H h) { return {m, 0, 0, S::kAny, h}; }
// Entries made without a sender are taken from the framework window alone; kLegendRelayout is the
// one that names another.
constexpr ViewerDispatchEntry Notify(UINT code, H h, S s = S::kFramework) { return {WM_NOTIFY, code, code, s, h}; }

constexpr ViewerDispatchEntry kTable[] = {
    Message(WM_SETFOCUS, H::kSetFocus),
    Message(WM_KILLFOCUS, H::kKillFocus),
    Message(WM_CREATE, H::kCreate),
    Message(WM_ACTIVATE, H::kActivate),
    Message(WM_ERASEBKGND, H::kEraseBackground),
    Message(WM_SIZE, H::kSize),
    Message(WM_DESTROY, H::kDestroy),
    Message(WM_TIMER, H::kTimer),
    Notify(SAMN_SETFRAMETITLE, H::kSetFrameTitle),
    Notify(SAMN_VIEWACTIVATED, H::kViewActivated),
    Notify(kViewSwapNotify, H::kViewSwap),
    Notify(SAMN_OPENDATAOBJECT, H::kOpenDataObject),
    {WM_COMMAND, 32835, 32849, S::kAny, H::kToolBarCommand},
    Notify(SAMN_UPDATETOOLBAR, H::kUpdateToolBar),
    Notify(SAMN_UPDATESTATUSBAR, H::kUpdateStatusBar),
    Notify(SAMN_TOGGLELEGEND, H::kToggleLegend),
    Notify(SAMN_SHOWLEGEND, H::kShowLegend),
    Notify(SAMN_ISLEGENDVISIBLE, H::kIsLegendVisible),
    Notify(SAMN_UPDATELEGEND, H::kUpdateLegend),
    Notify(SAMN_UPDATELEGENDCOLUMN, H::kUpdateLegendColumn),
    Notify(SAMN_SHOWLEGENDROW, H::kShowLegendRow),
    Notify(SAMN_LEGENDCLICK, H::kLegendClick),
    Notify(SAMN_UPDATEUIINFO, H::kUpdateUIInfo),
    Notify(SAMN_GETCHILDFRAME, H::kGetChildFrame),
    Notify(SAMN_GETSHELL, H::kGetShell),
    Notify(SAMN_LEGENDRELAYOUT, H::kLegendRelayout, S::kLegend),
    Notify(SAMN_OPENAUXVIEW, H::kOpenAuxView),
    Notify(SAMN_SHOWAUXVIEW, H::kShowAuxView),
    Notify(SAMN_NAVIGATORSTEP, H::kNavigatorStep),
    Notify(SAMN_HELP, H::kHelp),
};
static_assert(std::size(kTable) == 30);

}  // namespace

std::span<const ViewerDispatchEntry> ViewerDispatchTable() { return kTable; }

const ViewerDispatchEntry* FindViewerEntry(UINT message, WPARAM wParam, LPARAM lParam, UINT frameworkId) {
  const NMHDR* hdr = message == WM_NOTIFY ? reinterpret_cast<const NMHDR*>(lParam) : nullptr;
  if (message == WM_NOTIFY && !hdr) return nullptr;
  for (const ViewerDispatchEntry& e : kTable) {
    if (e.message != message) continue;
    if (message == WM_COMMAND) {
      // For WM_COMMAND, code and lastCode bound a range with both ends included: 32849 matches the
      // tool bar entry, 32850 runs on to null.
      const UINT id = LOWORD(wParam);
      if (id >= e.code && id <= e.lastCode) return &e;
      continue;
    }
    if (message != WM_NOTIFY) return &e;
    // The first entry with the code settles the search, so a second entry for the same code would
    // not be reached.
    if (hdr->code != e.code) continue;
    const UINT from = static_cast<UINT>(hdr->idFrom);
    const bool accepted = e.sender == S::kAny || (e.sender == S::kFramework && from == frameworkId) ||
                          (e.sender == S::kLegend && (from == kLegendRelayoutSender || from == kViewerLegendId));
    // A code from another sender falls through to the class library.
    return accepted ? &e : nullptr;
  }
  return nullptr;
}

}  // namespace maltroveai
