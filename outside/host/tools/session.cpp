// The host session the main job and its benchmark drive.
#include "session.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <tuple>
#include <thread>

#include "base/text.h"
#include "com/runtime.h"
#include "controls/commctrl.h"
#include "gdi/render.h"
#include "oleaut/smart.h"
#include "window/system.h"
#include "window/winuser.h"

namespace host_session {
namespace {

namespace fs = std::filesystem;

// Both ProgIDs are looked up by Connect in the registry, so RegisterServers has to run first.
constexpr const char16_t* kAddinProgId = u"RavAradiv.SamplingAddin.1";
constexpr const char16_t* kCoordinatorProgId = u"Corvane.Pelorin5.SamplingCoordinator.1";
// Connect hands each add-in its cookie and Disconnect must pass the same one back, so both calls
// read it from here.
constexpr LONG kAddinCookie = 1;
constexpr LONG kCoordinatorCookie = 2;

// The cast to unsigned keeps a failing, negative HRESULT in its usual eight-digit form: E_FAIL
// gives 0x80004005.
std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

std::string WindowClass(HWND hwnd) {
  char name[128] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

// The first visible descendant of `root` (breadth first) that `match` takes.
HWND FindVisible(HWND root, const std::function<bool(HWND)>& match) {
  // A null root counts as nothing found, so callers can pass Viewer(index) or Presentation(index)
  // without a check of their own.
  if (!root) return nullptr;
  std::vector<HWND> level{root};
  while (!level.empty()) {
    std::vector<HWND> next;
    for (HWND parent : level)
      for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // A hidden window is left out together with everything below it, because it never reaches
        // the next level.
        if (!IsWindowVisible(child)) continue;
        // Only descendants are offered to match. A caller that would also take root itself has to
        // test it separately, as ViewShown and SelectTopRows do.
        if (match(child)) return child;
        next.push_back(child);
      }
    level = std::move(next);
  }
  return nullptr;
}

// The rectangle starts at zero, so a window whose client area cannot be read counts as having
// none.
bool HasArea(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r.right > 0 && r.bottom > 0;
}

POINT ScreenPoint(HWND hwnd, int x, int y) {
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  return p;
}

// Takes client coordinates of hwnd, but the input goes in at a screen point, so whichever window
// lies there receives it.
void Click(HWND hwnd, int x, int y, bool shift = false) {
  const POINT at = ScreenPoint(hwnd, x, y);
  window::input::MouseMove(at);
  // Shift held down while the button goes down and up.
  if (shift) window::input::SetKeyDown(VK_SHIFT, true);
  window::input::MouseButton(WM_LBUTTONDOWN, at);
  window::input::MouseButton(WM_LBUTTONUP, at);
  // The pump comes before Shift is released, so that handlers run by it still find the key down.
  window::PumpUntilIdle();
  if (shift) window::input::SetKeyDown(VK_SHIFT, false);
}

// The command of the entry whose text is `entry` in `menu` or its pop-ups
// (the text without its '&' marks); 0 when there is none or it is disabled.
UINT FindMenuCommand(HMENU menu, const std::string& entry, bool* checked) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      // A pop-up is searched depth first and its own text is never compared. When it yields 0, the
      // search goes on with the entries after it.
      if (UINT id = FindMenuCommand(sub, entry, checked)) return id;
      continue;
    }
    char text[256] = {};
    GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    std::string plain;
    // The text ends at the tab that sets off the shortcut: "&Table\tCtrl+T" is compared as
    // "Table".
    for (const char* c = text; *c && *c != '\t'; ++c)
      if (*c != '&') plain += *c;
    if (plain != entry) continue;
    const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    // A disabled match ends the search of this menu, and the caller cannot tell it from a missing
    // entry.
    if (state & (MF_DISABLED | MF_GRAYED)) return 0;
    *checked = (state & MF_CHECKED) != 0;
    return GetMenuItemID(menu, i);
  }
  return 0;
}

}  // namespace

// Resolved through the running executable's link, so it does not depend on the working directory;
// "." stands in when the link cannot be read.
std::string ProgramFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

Session::Session(std::string program) : program_(std::move(program)) {}

// The order matters: frames close while the add-ins are still connected, then the record's
// references go, then the shell and add-ins. The pointers are released by hand because member
// destructors run only after this body, which would be after CoUninitialize. CloseFrames and
// Disconnect skip what is already done, so an earlier call to either does no harm.
Session::~Session() {
  CloseFrames();
  Disconnect();
  record_->creators.clear();
  record_->frames.clear();
  record_->subscribedFactories.clear();
  record_->registeredNodes.clear();
  record_->links.clear();
  shell_.Release();
  addin_.Release();
  coordinator_.Release();
  if (comStarted_) CoUninitialize();
}

void Session::Step(const std::string& text) const { std::fprintf(stderr, "%s: %s\n", program_.c_str(), text.c_str()); }

// Returns false so that a caller can fail and leave in one statement. Only the latest message is
// kept, and it stays set when a caller carries on, as after a refused grouping.
bool Session::Fail(const std::string& text) const {
  error_ = text;
  return false;
}

// Has to come first: it sets the home in the environment and starts COM, on which registering and
// connecting depend.
bool Session::MakeHome(const std::string& dir) {
  std::error_code ec;
  // Deletes everything below dir, so dir must never name a folder whose contents are to be kept.
  fs::remove_all(dir, ec);
  // create_directories also answers false when the folder already exists, hence the second test.
  if (!fs::create_directories(dir, ec) && !fs::is_directory(dir))
    return Fail("cannot make the home " + dir + ": " + ec.message());
  home_ = fs::absolute(dir).lexically_normal().string();
  setenv("PELORIN_HOME", home_.c_str(), 1);
  // A value inherited from the caller's environment must not carry over into this run.
  unsetenv("PELORIN_REGISTRY_DIR");
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return Fail("COM did not start");
  comStarted_ = true;
  InitCommonControls();
  record_->profileDir = Utf8ToUtf16(home_ + "/");
  return true;
}

bool Session::RegisterServers(const std::vector<std::string>& libraries) {
  const std::string folder = ProgramFolder();
  for (const std::string& name : libraries) {
    const std::string path = folder + "/" + name;
    // Loaded for the life of the process, as the COM runtime keeps servers.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return Fail("cannot load " + path + ": " + dlerror());
    // Every server exports this same name; looking it up through the library's own handle gets
    // that library's function.
    auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(lib, "DllRegisterServer"));
    if (!reg) return Fail(path + " is not a server library (no DllRegisterServer)");
    if (HRESULT hr = reg(); FAILED(hr)) return Fail(path + ": registration failed, " + Hex(hr));
  }
  if (HRESULT hr = host::RegisterHostClasses(); FAILED(hr))
    return Fail("the host's classes were not registered: " + Hex(hr));
  return true;
}

// The shell is made first because both add-ins receive it when they connect. The sampling add-in
// goes before the coordinator, and Disconnect takes them in reverse.
bool Session::Connect() {
  if (HRESULT hr = host::CreateShell(record_, &shell_.p); FAILED(hr)) return Fail("no shell: " + Hex(hr));
  // std::addressof yields the smart pointer itself, where its own operator & would give the
  // address of the raw pointer inside.
  for (auto [progId, slot, cookie] :
       {std::tuple{kAddinProgId, std::addressof(addin_), kAddinCookie},
        std::tuple{kCoordinatorProgId, std::addressof(coordinator_), kCoordinatorCookie}}) {
    const std::string name = Utf16ToUtf8(progId);
    CLSID clsid;
    if (HRESULT hr = CLSIDFromProgID(progId, &clsid); FAILED(hr)) return Fail(name + " is not registered: " + Hex(hr));
    if (HRESULT hr =
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&slot->p));
        FAILED(hr))
      return Fail(name + " was not created: " + Hex(hr));
    CComQIPtr<IPrAddin> addin(slot->p);
    if (!addin) return Fail(name + " is not a host add-in");
    LONG connected = 0;
    // A successful HRESULT is not enough: the add-in must also report itself connected through the
    // out value.
    if (HRESULT hr = addin->Connect(shell_, cookie, &connected); FAILED(hr) || connected != 1)
      return Fail(name + " did not connect: " + Hex(hr));
  }
  connected_ = true;
  return true;
}

// Success is judged in three stages: the claim call succeeds, the claim is not 0, and opening adds
// a frame. The view inside that frame may not show yet, so WaitForView follows.
bool Session::ClaimAndOpen(const std::string& path) {
  CComQIPtr<IPrFileOpener> opener(addin_.p);
  if (!opener) return Fail("the add-in opens no files");
  CComBSTR text(std::string_view{path});
  LONG claim = 0;
  if (HRESULT hr = opener->ClaimFile(text, &claim); FAILED(hr)) return Fail("claiming " + path + " failed: " + Hex(hr));
  if (claim == 0) return Fail("the sampling add-in does not open " + path);
  const std::size_t before = FrameCount();
  if (HRESULT hr = opener->OpenFile(text); FAILED(hr)) return Fail("opening " + path + " failed: " + Hex(hr));
  if (FrameCount() == before) return Fail("opening " + path + " opened no frame");
  return true;
}

// Pumps at least twice, even for 0 ms, and sleeps between rounds so that timers and other threads
// get a chance to post work.
void Session::Settle(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    window::PumpUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  window::PumpUntilIdle();
}

// Polls until the frame exists and ViewShown accepts it. The view is tested before the deadline,
// so a view that is ready succeeds whatever the timeout.
bool Session::WaitForView(std::size_t index, int timeoutMs) {
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    window::PumpUntilIdle();
    if (index < FrameCount() && ViewShown(index)) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now > end) break;
    // A frame whose control was not made stays without one.
    if (now - start > std::chrono::seconds(2) && (index >= FrameCount() || !host::FrameStateOf(Frame(index)).control))
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The reasons are tested from the outside in (frame, control, presentation, table or chart), so
  // the message names the first layer that is absent.
  if (index >= FrameCount()) return Fail("no frame opened");
  if (!host::FrameStateOf(Frame(index)).control) return Fail("the frame holds no view control");
  if (!Presentation(index))
    return Fail("the view shows no presentation (caption \"" + Utf16ToUtf8(Caption(index)) + "\")");
  return Fail("the view's presentation shows no table or chart (caption \"" + Utf16ToUtf8(Caption(index)) + "\")");
}

HWND Session::FrameWindow(std::size_t index) const {
  return index < FrameCount() ? host::FrameStateOf(Frame(index)).window : nullptr;
}

// The viewer is the first child of the frame's first child; a missing window at either step gives
// null.
HWND Session::Viewer(std::size_t index) const {
  HWND frame = FrameWindow(index);
  HWND client = frame ? GetWindow(frame, GW_CHILD) : nullptr;
  return client ? GetWindow(client, GW_CHILD) : nullptr;
}

HWND Session::Presentation(std::size_t index) const {
  HWND viewer = Viewer(index);
  if (!viewer || !IsWindowVisible(viewer)) return nullptr;
  // The shown child that is none of the viewer's own; inside a split window
  // (the legend's, an auxiliary view's) the main presentation is the first
  // pane.
  HWND at = viewer;
  for (int depth = 0; depth < 8; ++depth) {
    HWND found = nullptr;
    for (HWND child = GetWindow(at, GW_CHILD); child && !found; child = GetWindow(child, GW_HWNDNEXT)) {
      const int id = GetDlgCtrlID(child);
      // A child without area is passed over, so a presentation not laid out yet reads as absent
      // and WaitForView keeps pumping.
      if (!IsWindowVisible(child) || !HasArea(child)) continue;
      // Directly under the viewer, its own bars, legend and navigator are excluded by id. Inside a
      // split window the rule turns round: only the first pane is accepted.
      if (at == viewer && (id == kToolBarId || id == kStatusBarId || id == kLegendId || id == kNavigatorId)) continue;
      if (at != viewer && id != kFirstPaneId) continue;
      found = child;
    }
    if (!found) return nullptr;
    // A split window is not the presentation itself, so the next round searches its children.
    if (GetDlgCtrlID(found) != kSplitterId) return found;
    at = found;
  }
  return nullptr;
}

bool Session::ViewShown(std::size_t index) const {
  HWND p = Presentation(index);
  if (!p) return false;
  auto control = [](HWND w) {
    const std::string name = WindowClass(w);
    return (name == "PelorinGridControl" || name == "PelorinBarListControl") && HasArea(w);
  };
  // The presentation may be the grid or bar list itself or merely contain one, and FindVisible
  // does not test its root, so both are checked.
  return control(p) || FindVisible(p, control) != nullptr;
}

// Answers -1 when there is no status bar or its text does not start with a number. That differs
// from 0, which MainJob::Shot treats as an empty view. "12 items" gives 12.
int Session::ItemCount(std::size_t index) const {
  HWND bar = FindVisible(Viewer(index), [](HWND w) { return GetDlgCtrlID(w) == kStatusBarId; });
  if (!bar) return -1;
  char text[512] = {};
  SendMessageA(bar, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
  int items = -1;
  return std::sscanf(text, "%d item", &items) == 1 ? items : -1;
}

std::u16string Session::Caption(std::size_t index) const {
  return index < FrameCount() ? host::FrameStateOf(Frame(index)).caption : std::u16string();
}

// A matching child with an empty client area does not count, and the search goes on past it.
bool Session::ChildShown(std::size_t index, int id) const {
  HWND viewer = Viewer(index);
  return FindVisible(viewer, [id](HWND w) { return GetDlgCtrlID(w) == id && HasArea(w); }) != nullptr;
}

bool Session::PressToolButton(std::size_t index, UINT command) {
  HWND bar = FindVisible(Viewer(index), [](HWND w) { return GetDlgCtrlID(w) == kToolBarId; });
  if (!bar) return Fail("the viewer shows no tool bar");
  // TB_GETITEMRECT wants the button's index, while the enabled and checked queries take the
  // command, so both forms are needed.
  const LRESULT button = SendMessageA(bar, TB_COMMANDTOINDEX, command, 0);
  if (button < 0) return Fail("the tool bar has no button " + std::to_string(command));
  if (!SendMessageA(bar, TB_ISBUTTONENABLED, command, 0))
    return Fail("the tool bar's button " + std::to_string(command) + " is disabled");
  RECT r{};
  if (!SendMessageA(bar, TB_GETITEMRECT, static_cast<WPARAM>(button), reinterpret_cast<LPARAM>(&r)))
    return Fail("the tool bar's button " + std::to_string(command) + " has no place");
  // The rectangle is in the bar's client coordinates. One from (46, 0) to (69, 22) is clicked at
  // (57, 11).
  Click(bar, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Settle();
  return true;
}

// Callers compare the count before and after a button press; the difference is what tells them a
// pane came or went.
int Session::PanesShown(std::size_t index) const {
  // Each pane (the legend, the selection summary) has its caption bar.
  int panes = 0;
  std::vector<HWND> level{Viewer(index)};
  // The test of level[0] covers a missing viewer, which starts the list with a single null.
  while (!level.empty() && level[0]) {
    std::vector<HWND> next;
    for (HWND parent : level)
      for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child)) continue;
        RECT r{};
        GetWindowRect(child, &r);
        // A caption bar squeezed to a pixel or less in width belongs to a pane that is not really
        // showing, so it is not counted.
        if (WindowClass(child) == "MaltroveCaptionBar" && r.right - r.left > 1) ++panes;
        next.push_back(child);
      }
    level = std::move(next);
  }
  return panes;
}

// Also false when no tool bar is visible, so false alone does not prove the button exists.
bool Session::ToolButtonChecked(std::size_t index, UINT command) const {
  HWND bar = FindVisible(Viewer(index), [](HWND w) { return GetDlgCtrlID(w) == kToolBarId; });
  return bar && SendMessageA(bar, TB_ISBUTTONCHECKED, command, 0) != 0;
}

bool Session::ClickTopRow(std::size_t index) { return SelectTopRows(index, 1); }

// Selects by position from the top of the visible grid, so the last row asked for must lie within
// the grid's visible part for the click to reach it.
bool Session::SelectTopRows(std::size_t index, int rows) {
  HWND grid = FindVisible(Presentation(index), [](HWND w) { return WindowClass(w) == "PelorinGridControl"; });
  if (!grid) {
    HWND p = Presentation(index);
    if (p && WindowClass(p) == "PelorinGridControl") grid = p;
  }
  if (!grid) return Fail("the view shows no table");
  // The grid's header is 20 pixels high and each row 18.
  Click(grid, 40, 20 + 9);
  // The first click is settled before the second, so that the Shift click extends from a row
  // already selected.
  Settle(30);
  // For 5 rows the click lands at y = 20 + 18 * 4 + 9 = 101, the middle of the fifth row, which
  // covers 92 to 109.
  if (rows > 1) Click(grid, 40, 20 + 18 * (rows - 1) + 9, true);
  Settle();
  return true;
}

// With swaps set, the entry is expected to replace the presentation and the call waits for that;
// without it, choosing the entry is enough. An entry already checked succeeds at once.
bool Session::ChooseContextMenuEntry(std::size_t index, const std::string& entry, bool swaps) {
  HWND target = Presentation(index);
  if (!target) return Fail("no presentation to right-click");
  // A table's top row, else the middle of the presentation: the click goes
  // to the window under the point.
  RECT r{};
  GetClientRect(target, &r);
  POINT at = ScreenPoint(target, r.right / 2, r.bottom / 2);
  if (HWND grid = FindVisible(target, [](HWND w) { return WindowClass(w) == "PelorinGridControl" && HasArea(w); }))
    at = ScreenPoint(grid, 40, 20 + 9);
  UINT chosen = 0;
  bool asked = false, checked = false;
  // Set before the right-click, because the menu is answered while the input is being pumped. The
  // chooser holds references to locals here, so it must be removed before this method returns.
  window::SetPopupChooser([&](HMENU menu, POINT, HWND) -> UINT {
    asked = true;
    chosen = FindMenuCommand(menu, entry, &checked);
    // An entry shown checked is what the view shows already: the menu closes.
    return checked ? 0 : chosen;
  });
  // Kept for the wait below, which recognises the change by a different window handle.
  const HWND before = Presentation(index);
  window::input::MouseMove(at);
  window::input::MouseButton(WM_RBUTTONDOWN, at);
  window::input::MouseButton(WM_RBUTTONUP, at);
  Settle();
  if (!asked) {
    // A control that keeps its right button to itself (the hosted grid):
    // the keyboard's menu key asks the window with the focus under the
    // pointer for its menu instead.
    HWND under = WindowFromPoint(at);
    // Both coordinates at 0xFFFF, that is -1, are how WM_CONTEXTMENU marks a request from the
    // keyboard.
    if (under) SendMessageA(under, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(under), MAKELPARAM(0xFFFF, 0xFFFF));
    Settle();
  }
  window::SetPopupChooser(nullptr);
  if (!asked) return Fail("right-clicking the view showed no menu");
  // Zero covers both a missing entry and a disabled one.
  if (!chosen) return Fail("the view's menu has no entry \"" + entry + "\"");
  if (checked || !swaps) return true;
  // The new presentation takes the old one's place.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Two conditions must hold: another window has taken the place, and it shows a table or chart.
  // Stopping at the first could leave the caller with a view still being built.
  while (Presentation(index) == before || !ViewShown(index)) {
    if (std::chrono::steady_clock::now() > end)
      return Fail(Presentation(index) == before ? "\"" + entry + "\" changed nothing in the view"
                                                : "the \"" + entry + "\" presentation shows no table or chart");
    Settle(20);
  }
  Settle();
  return true;
}

// When refused is given, it separates a grouping the list turned down from other failures;
// MainJob::Views skips the former and stops on the latter.
bool Session::ChooseGroupBy(std::size_t index, int position, bool* refused) {
  if (refused) *refused = false;
  HWND list = FindVisible(Presentation(index),
                          [](HWND w) { return GetDlgCtrlID(w) == kGroupByListId && WindowClass(w) == "ComboBox"; });
  if (!list) return Fail("the view shows no \"Group by:\" list");
  window::input::ChooseListItem(list, position);
  Settle();
  // The selection is read back after settling, because the list may have undone the choice in the
  // meantime.
  if (SendMessageA(list, CB_GETCURSEL, 0, 0) != position) {
    // A grouping the result has no symbols for is shown disabled, and the
    // list puts the current one back.
    if (refused) *refused = true;
    return Fail("the \"Group by:\" list does not offer entry " + std::to_string(position));
  }
  Settle();
  return true;
}

bool Session::Render(HWND window, const std::string& path) {
  if (!window) return Fail("no window to render to " + path);
  // Pending messages are handled first, so that outstanding layout and painting are in the
  // picture.
  window::PumpUntilIdle();
  std::string error;
  if (!gdi::SnapshotWindow(window, path, &error)) return Fail("cannot write " + path + ": " + error);
  std::error_code ec;
  // The file is checked on disk as well, so an empty or absent picture fails here and is never
  // listed as written.
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) == 0) return Fail(path + " was not written");
  written_.push_back(path);
  std::printf("%s\n", path.c_str());
  // Flushed for each file, so a reader of a piped standard output sees the path as soon as the
  // picture exists.
  std::fflush(stdout);
  return true;
}

// Frames already closed are skipped, so the destructor can call this again after MainJob::Finish.
// One failure does not keep the remaining frames from being closed.
bool Session::CloseFrames() {
  bool ok = true;
  for (auto& frame : record_->frames)
    if (!host::FrameStateOf(frame).closed && FAILED(host::CloseFrame(frame))) ok = false;
  window::PumpUntilIdle();
  return ok ? true : Fail("a frame did not close");
}

bool Session::Disconnect() {
  if (!connected_) return true;
  // Cleared before the attempt, so that a failed disconnect is not repeated by the destructor.
  connected_ = false;
  bool ok = true;
  // The reverse of the order in Connect. Each add-in is tried even if the one before it failed.
  for (auto [slot, cookie] :
       {std::pair{std::addressof(coordinator_), kCoordinatorCookie}, std::pair{std::addressof(addin_), kAddinCookie}})
    if (CComQIPtr<IPrAddin> addin{slot->p}; !addin || FAILED(addin->Disconnect(cookie))) ok = false;
  window::PumpUntilIdle();
  return ok ? true : Fail("an add-in did not disconnect");
}

}  // namespace host_session
