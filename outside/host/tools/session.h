// A host session: what the host shell does for one user on one home, as the
// main job and its benchmark drive it. It makes a fresh home (registry and
// settings), registers the server libraries that stand beside the program,
// connects the sampling add-in and coordinator to the host stand-in's shell,
// claims and opens result files through the add-in's file opener, pumps the
// message queue until a frame's view shows, and does what a user does to a
// view: clicks, presses tool-bar buttons, picks context-menu entries (by the
// window system's popup chooser) and group-by choices. It never calls into a
// view: everything reaches the views as input, commands or the host's own
// interfaces.
//
// Windows are found by what a user sees: a frame's viewer is the window its
// client area holds; the viewer's tool bar, legend, navigator and status bar
// have their fixed control ids; the presentation is the viewer's other
// visible child (inside a split window when the legend or an auxiliary view
// is shown); a table's rows are the hosted grid's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "com/ptr.h"
#include "host/addins.h"
#include "host/standin.h"
#include "window/winuser.h"

namespace host_session {

// The viewer's child windows by control id.
inline constexpr int kToolBarId = 59392;
inline constexpr int kStatusBarId = 59393;
inline constexpr int kLegendId = 59737;
inline constexpr int kNavigatorId = 1987;
inline constexpr int kSplitterId = 59649;
inline constexpr int kFirstPaneId = 59648;  // a split window's first pane
inline constexpr int kGroupByListId = 59648;

// Tool-bar commands.
inline constexpr UINT kSummaryCommand = 32841;
inline constexpr UINT kLegendCommand = 32842;
inline constexpr UINT kExcelCommand = 32843;
inline constexpr UINT kProcessesCommand = 32845;
inline constexpr UINT kThreadsCommand = 32846;
inline constexpr UINT kModulesCommand = 32847;
inline constexpr UINT kHotspotsCommand = 32848;

// The server libraries a host session registers: the sampling add-in, the
// data engine, the Jet provider, the hosted controls and the outside servers.
inline const std::vector<std::string> kServerLibraries = {"libMaltroveAI.so",
                                                          "libvelmora.so",
                                                          "libpelorin_jet_oledb.so",
                                                          "liboutside_controls.so",
                                                          "liboutside_rowset_columns.so",
                                                          "liboutside_modulefileserver.so",
                                                          "liboutside_module_symbols.so",
                                                          "liboutside_processor_info.so",
                                                          "liboutside_event_ratio.so",
                                                          "liboutside_tuning_advice.so",
                                                          "liboutside_regex_matcher.so"};

class Session {
 public:
  // Progress lines go to standard error with this prefix.
  explicit Session(std::string program);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The home `dir` made anew (what it held is removed) and made the
  // process's home: registry, settings and the user-profile folder.
  bool MakeHome(const std::string& dir);
  // Registers every server library of `libraries` that stands beside the
  // program, and the host's own classes.
  bool RegisterServers(const std::vector<std::string>& libraries);
  // Creates the add-in and the coordinator by ProgID and connects both.
  bool Connect();
  // Asks the add-in's file opener how it claims `path` (0: not at all),
  // then opens it. False when it is not claimed or no frame opened.
  bool ClaimAndOpen(const std::string& path);
  // Pumps until frame `index` exists and shows a presentation; false after
  // `timeoutMs`.
  bool WaitForView(std::size_t index, int timeoutMs = 120000);
  // Pumps until the queue is empty and the timers due have fired.
  void Settle(int ms = 150);

  std::size_t FrameCount() const { return record_->frames.size(); }
  IUnknown* Frame(std::size_t index) const { return record_->frames[index].p; }
  HWND FrameWindow(std::size_t index) const;
  HWND Viewer(std::size_t index) const;
  // The presentation the viewer shows (null: none shown).
  HWND Presentation(std::size_t index) const;
  // A presentation with its table or chart shows.
  bool ViewShown(std::size_t index) const;
  // The items the status bar counts ("N items, ..."); -1 when it tells none.
  int ItemCount(std::size_t index) const;
  std::u16string Caption(std::size_t index) const;
  bool ChildShown(std::size_t index, int id) const;

  // User input.
  // Clicks the button of `command` on the viewer's tool bar; false when the
  // tool bar has no such button or it is disabled.
  bool PressToolButton(std::size_t index, UINT command);
  // The panes (legend, selection summary) the viewer shows.
  int PanesShown(std::size_t index) const;
  // Whether the button shows pressed.
  bool ToolButtonChecked(std::size_t index, UINT command) const;
  // Clicks the top row of the table the viewer shows.
  bool ClickTopRow(std::size_t index);
  // Selects the table's rows from the top one to `rows` (a click, then a
  // shift-click).
  bool SelectTopRows(std::size_t index, int rows);
  // Right-clicks the presentation and picks the context-menu entry whose
  // text (or a sub-menu entry's text) is `entry`; false when there is none.
  // An entry shown checked is left alone. With `swaps`, waits until another
  // presentation shows.
  bool ChooseContextMenuEntry(std::size_t index, const std::string& entry, bool swaps = false);
  // Picks entry `position` of the hotspot "Group by:" list; false with
  // *refused when the list does not offer it (a disabled entry).
  bool ChooseGroupBy(std::size_t index, int position, bool* refused = nullptr);

  // Renders a window to a PNG file; the path goes to standard output.
  bool Render(HWND window, const std::string& path);

  bool CloseFrames();
  bool Disconnect();

  // Progress and failures.
  void Step(const std::string& text) const;
  bool Fail(const std::string& text) const;
  const std::string& LastError() const { return error_; }

  host::ShellRecord& Record() { return *record_; }
  IUnknown* Addin() const { return addin_.p; }
  const std::string& Home() const { return home_; }
  const std::vector<std::string>& Written() const { return written_; }

 private:
  std::string program_;
  std::string home_;
  std::shared_ptr<host::ShellRecord> record_ = std::make_shared<host::ShellRecord>();
  CComPtr<IPrShell> shell_;
  CComPtr<IUnknown> addin_, coordinator_;
  bool connected_ = false;
  bool comStarted_ = false;
  mutable std::string error_;
  std::vector<std::string> written_;
};

// The folder of the running program.
std::string ProgramFolder();

}  // namespace host_session
