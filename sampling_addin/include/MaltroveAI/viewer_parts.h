// The sampling viewer's parts that need no window: the layout of its child
// windows for a client size, the texts of its status-bar count panes, and
// its message dispatch table (which message, notification code and sender
// id reaches which handler, in the order they are tested).
#pragma once

#include <span>

#include "classlib/cstring.h"
#include "window/winuser.h"

struct AFX_MODULE_STATE;

namespace maltroveai {

// The add-in library's own module state (its dialogs and strings).
AFX_MODULE_STATE* ModuleState();

// Ids and sizes of the viewer's child windows.
inline constexpr UINT kViewerToolBarId = 59392;
inline constexpr UINT kViewerStatusBarId = 59393;
inline constexpr UINT kViewerLegendId = 59737;
inline constexpr UINT kViewerNavigatorId = 1987;
inline constexpr int kViewerStatusBarHeight = 20;
// The legend asks for a re-layout from this id; the legend's own window id
// is accepted too.
inline constexpr UINT kLegendRelayoutSender = 59736;
// The host shell asked of the viewer; no part of the system sends it.
inline constexpr UINT SAMN_GETSHELL = 57270;
// The framework's view-swap notification.
inline constexpr UINT kViewSwapNotify = 0xDFFD;

// What the layout depends on. The navigator's width is what it answered
// when asked (asked only when it is a window and the navigator flag is set).
struct ViewerLayoutInput {
  int width = 0;
  int height = 0;
  bool toolBarWindow = false;
  bool toolBarFlag = false;
  int toolBarHeight = 0;  // SamToolBar::GetHeight
  bool statusBarWindow = false;
  bool statusBarFlag = false;
  bool navigatorWindow = false;
  bool navigatorFlag = false;
  int navigatorWidth = 0;
  bool mainWindow = false;      // the main window exists and is a window
  bool legendSplitter = false;  // the legend splitter exists and is a window
};

// One child window's placement: whether the layout touches it at all, and
// then whether it is shown and where (left, top, width, height).
struct ViewerPlacement {
  bool touched = false;
  bool visible = false;
  int x = 0, y = 0, cx = 0, cy = 0;
  bool operator==(const ViewerPlacement&) const = default;
};

struct ViewerLayout {
  int toolBarHeight = 0;   // T
  int paneHeight = 0;      // P
  int navigatorWidth = 0;  // N
  ViewerPlacement toolBar;
  ViewerPlacement navigator;
  ViewerPlacement legendSplitter;  // placed when it exists
  ViewerPlacement mainWindow;      // placed only without a legend splitter
  ViewerPlacement statusBar;       // placed only when shown
};

ViewerLayout ComputeViewerLayout(const ViewerLayoutInput& in);

// A count pane's text: "%d %s" with the plural noun above 1 and the
// singular at 1, the text of string 168 ("All ") and the singular at 0, and
// nothing for a negative count. Nouns are strings of the current module,
// trailing blanks removed.
enum class CountNoun { kProcess, kThread, kModule };
CString SelectedCountText(int count, CountNoun noun);

// The dispatch.
enum class ViewerHandler {
  kSetFocus,
  kKillFocus,
  kCreate,
  kActivate,
  kEraseBackground,
  kSize,
  kDestroy,
  kTimer,
  kSetFrameTitle,
  kViewActivated,
  kViewSwap,
  kOpenDataObject,
  kToolBarCommand,
  kUpdateToolBar,
  kUpdateStatusBar,
  kToggleLegend,
  kShowLegend,
  kIsLegendVisible,
  kUpdateLegend,
  kUpdateLegendColumn,
  kShowLegendRow,
  kLegendClick,
  kUpdateUIInfo,
  kGetChildFrame,
  kGetShell,
  kLegendRelayout,
  kOpenAuxView,
  kShowAuxView,
  kNavigatorStep,
  kHelp,
};

// Who may send a notification: the framework's hidden window (its control
// id), the legend (its two ids), or anyone (window messages).
enum class ViewerSender { kAny, kFramework, kLegend };

struct ViewerDispatchEntry {
  UINT message;   // WM_NOTIFY entries carry their code
  UINT code;      // notification code, or the first command id of WM_COMMAND
  UINT lastCode;  // last command id of WM_COMMAND (else = code)
  ViewerSender sender;
  ViewerHandler handler;
};

// The 30 entries in the order they are tested.
std::span<const ViewerDispatchEntry> ViewerDispatchTable();
// The entry a message reaches, or null (it then goes on to the control
// base). A notification's header gives its code and sender id; a command
// its id in the low word of wParam.
const ViewerDispatchEntry* FindViewerEntry(UINT message, WPARAM wParam, LPARAM lParam, UINT frameworkId);

}  // namespace maltroveai

#include "classlib_gdi/afxcmn.h"

namespace maltroveai {

// The viewer's status bar: four panes (a stretching status text, then the
// selected processes, threads and modules, each with its tool tip), updated
// at idle time against its parent window.
class RavAradivStatusBar : public CStatusBar {
 public:
  // Creates the bar along the bottom of `parent` with its panes; a bar
  // whose window cannot be made answers false and is left without panes.
  bool Make(CWnd* parent);
  // The status text and the three counts (see SelectedCountText).
  void SetTexts(const CString& status, int processes, int threads, int modules);

 protected:
  LRESULT OnIdleUpdate(WPARAM wParam, LPARAM);
  DECLARE_MESSAGE_MAP()
};

}  // namespace maltroveai
