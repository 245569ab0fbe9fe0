// The sampling viewer: its window and children, showing a data object,
// swapping presentations in, wiring their subjects, the layout, the legend
// and its splitter, node registration, the activation timer, destruction,
// and the class its factory makes.
#include "viewer.h"

#include "addin.h"
#include "brevik/component.h"
#include "brevik/datasource.h"
#include "brevik/payload.h"
#include "brevik/presentation.h"
#include "brevik/windows.h"
#include "classlib/module.h"
#include "classlib/services.h"
#include "maltrove/data/formats.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "maltrove/presentations/legend.h"
#include "maltrove/presentations/navigator.h"
#include "maltrove/presentations/sam_toolbar.h"
#include "maltrove/presentations/subjects.h"
#include "oleaut/smart.h"

namespace maltroveai {
namespace {

// Hosts a presentation window inside a control and arranges a tool bar, status bar, navigator and
// legend around it. ShowDataObject finds the presentation for a data object, SwapIn puts it in the
// old one's place, and Wire hands its subjects to the children. Wire also sets the flags that
// Layout passes to ComputeViewerLayout. Up to two splitters may stand around the presentation, one
// for auxiliary views and one for the legend, so code that moves it must first know which window
// is its parent. OnDestroy saves the legend's state and takes the children down; FinalRelease then
// lets go of the rest.
constexpr UINT_PTR kActivationTimer = 13;
constexpr UINT kActivationDelayMs = 100;
constexpr UINT kSummaryCommand = 32841;  // the tool bar's selection-summary button
constexpr DWORD kLegendStyle = WS_CHILD | WS_VISIBLE;
constexpr DWORD kNavigatorStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
constexpr UINT kPlace = SWP_NOZORDER | SWP_NOACTIVATE;

// Asks a window's object for an interface. The reference received belongs to the returned pointer;
// a null window or an unsupported interface gives an empty one.
template <class I>
CComPtr<I> Query(CWnd* wnd) {
  CComPtr<I> out;
  if (wnd) wnd->ExternalQueryInterface(&IidOf<I>(), reinterpret_cast<void**>(&out.p));
  return out;
}

void Place(HWND w, const ViewerPlacement& p) {
  if (!p.touched || !IsAWindow(w)) return;
  ::SetWindowPos(w, nullptr, p.x, p.y, p.cx, p.cy, kPlace);
}

void ShowPlaced(HWND w, const ViewerPlacement& p) {
  // An untouched placement leaves the window as it is, neither moved nor hidden. SW_SHOWNA shows
  // without taking the activation.
  if (!p.touched || !IsAWindow(w)) return;
  ::ShowWindow(w, p.visible ? SW_SHOWNA : SW_HIDE);
  Place(w, p);
}

// Whether a presentation's header subject shows a tool-bar button checked.
bool IsChecked(ISAMHeaderSubject* header, UINT command) {
  // Stands in for a real button: the subject's update code calls SetCheck on it, and the value is
  // kept instead of drawn. If the subject never calls SetCheck, the command counts as unchecked.
  class CheckReader : public CCmdUI {
   public:
    explicit CheckReader(UINT id) { m_nID = id; }
    void Enable(BOOL) override {}
    void SetCheck(int check) override { checked = check != 0; }
    void SetText(LPCTSTR) override {}
    bool checked = false;
  } state(command);
  return header && SUCCEEDED(header->UpdateCommandUI(&state)) && state.checked;
}

}  // namespace

CWnd* WindowObject(HWND w) {
  if (!w) return nullptr;
  // The permanent object is preferred because it has the window's real class; FromHandle may make
  // a plain temporary wrapper.
  if (CWnd* permanent = CWnd::FromHandlePermanent(w)) return permanent;
  return CWnd::FromHandle(w);
}

// --- the splitter ------------------------------------------------------------

RavAradivSplitter::RavAradivSplitter(HWND parent, CWnd* first, int firstSize, CWnd* second, int secondSize, int layout,
                                     RavAradivSplitter** holder)
    : PrSplitterWnd(parent, first, firstSize, second, secondSize, layout), holder_(holder) {}

// Destroying the window here, while this class's PostNcDestroy is still the one called, lets
// deleting_ stop that method from deleting the object a second time.
RavAradivSplitter::~RavAradivSplitter() {
  // Taken down by its holder: the panes it keeps have left already; what is
  // still inside goes with the window.
  deleting_ = true;
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
}

void RavAradivSplitter::PostNcDestroy() {
  // Set only by the destructor, so this path means that a delete is already under way.
  if (deleting_) return;
  // Destroyed from outside: the holder stops naming it, then it goes.
  if (holder_ && *holder_ == this) *holder_ = nullptr;
  delete this;
}

RavAradivSplitter* RavAradivSplitter::FromWindow(HWND window) {
  // A null handle, a window without a permanent object and a window of another class all give
  // null.
  return dynamic_cast<RavAradivSplitter*>(CWnd::FromHandlePermanent(window));
}

// --- the window ----------------------------------------------------------------

LRESULT ViewerWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // The viewer sees each message first; when it answers true, its result stands and the default
  // handling is skipped.
  if (viewer_ && viewer_->OnMessage(message, wParam, lParam, &result)) return result;
  return CWnd::WindowProc(message, wParam, lParam);
}

SamplingViewer::SamplingViewer()
    : window_(this), viewEvents_(static_cast<IPrRavAradiv*>(this), this, IID_IPrViewEvents) {
  AddConnectionPoint(&viewEvents_);
}

SamplingViewer::~SamplingViewer() = default;

// The last reference is gone when this runs. The window is destroyed first, the helper objects are
// released next, and the factory is told last, by the identity it gave in AttachFactory.
void SamplingViewer::FinalRelease() {
  AFX_MANAGE_STATE(ModuleState());
  // A window the host left standing goes first: its destruction still
  // needs the node and the workspace manager.
  DestroyControlWindow();
  viewEvents_.UnadviseAll();
  node_.Release();
  workspace_.Release();
  help_.Release();
  utils_.Release();
  if (statusBar_.m_hWnd) statusBar_.DestroyWindow();
  DropClientSite();
  if (factory_) factory_->FireDestroyed(identity_);
}

SamplingViewer* SamplingViewer::FromUnknown(IUnknown* control) {
  if (!control) return nullptr;
  CComPtr<IPrRavAradiv> own;
  // The pointer returned carries no reference of its own, since own releases its one on return;
  // the caller must keep the control alive. The cast relies on the interface being implemented by
  // this class.
  if (FAILED(control->QueryInterface(IID_IPrRavAradiv, reinterpret_cast<void**>(&own.p))) || !own) return nullptr;
  return static_cast<SamplingViewer*>(own.p);
}

// Setting a site also creates the control's window, so the site must offer an in-place window to
// be its parent. If either step fails, the site is not stored. A null site skips all this and goes
// straight to the base class.
HRESULT SamplingViewer::SetClientSite(IOleClientSite* site) {
  if (site) {
    CComQIPtr<IOleInPlaceSite> inPlace(site);
    HWND parent = nullptr;
    if (!inPlace || FAILED(inPlace->GetWindow(&parent)) || !parent) return E_UNEXPECTED;
    // A later site finds the window standing and does not make a second one. The new window starts
    // at zero size.
    if (!window_.m_hWnd) {
      if (!CreateControlWindow(parent, RECT{0, 0, 0, 0})) return E_UNEXPECTED;
      ::SendMessageA(window_.m_hWnd, WM_SETFOCUS, 0, 0);
    }
  }
  return WindowControl::SetClientSite(site);
}

bool SamplingViewer::CreateControlWindow(HWND parent, const RECT& r) {
  AFX_MANAGE_STATE(ModuleState());
  return window_.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS, LoadCursorA(nullptr, IDC_ARROW)), "",
                          WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, r.left, r.top, r.right - r.left,
                          r.bottom - r.top, parent, nullptr) != FALSE;
}

bool SamplingViewer::OnCreate() {
  AFX_MANAGE_STATE(ModuleState());
  // A presentation shown before the viewer had a window was not given a parent by SwapIn, so it is
  // adopted here.
  if (IsAWindow(presentation_)) ::SetParent(presentation_, window_.m_hWnd);
  // The status bar's failure is not reported: set-up goes on.
  statusBar_.Make(&window_);
  auto* toolBar = DYNAMIC_DOWNCAST(SamToolBar, RUNTIME_CLASS(SamToolBar)->CreateObject());
  // Without a tool bar or a legend the creation fails, and the object just made is freed here
  // because no member names it yet.
  if (!toolBar || !toolBar->Create(&window_, kViewerToolBarId)) {
    delete toolBar;
    return false;
  }
  toolBar_ = toolBar;
  toolBar_->SetNotifyTarget(window_.m_hWnd);
  auto* legend = DYNAMIC_DOWNCAST(PrViewLegend, RUNTIME_CLASS(PrViewLegend)->CreateObject());
  // The legend starts at one by one pixel, the same size ToggleLegend gives it when it is put
  // away.
  if (!legend || !legend->Create(nullptr, nullptr, kLegendStyle, CRect(0, 0, 1, 1), &window_, kViewerLegendId)) {
    delete legend;
    return false;
  }
  legend_ = legend;
  legend_->SetNotifyTarget(window_.m_hWnd);
  // A missing navigator does not stop the set-up. Only its handle is kept, and Navigator() looks
  // the object up again at each use.
  if (CWnd* navigator = CreateMFCView(RUNTIME_CLASS(SamNavgator), kNavigatorStyle, window_.m_hWnd, kViewerNavigatorId))
    navigator_ = navigator->m_hWnd;
  // Wiring comes after the children are made, because Wire passes over those that are not there.
  if (IsAWindow(presentation_)) Wire(presentation_);
  LoadLegendState();
  return true;
}

SamNavgator* SamplingViewer::Navigator() const {
  if (!IsAWindow(navigator_)) return nullptr;
  return DYNAMIC_DOWNCAST(SamNavgator, CWnd::FromHandlePermanent(navigator_));
}

HWND SamplingViewer::MainWindow() const {
  // With auxiliary views open, the presentation is a pane of their splitter, so the splitter is
  // the window to place or move.
  if (auxSplitter_) return auxSplitter_->m_hWnd;
  return presentation_;
}

bool SamplingViewer::PresentationIsWindow() const { return IsAWindow(presentation_); }

// --- showing a data object -----------------------------------------------------

HRESULT SamplingViewer::ShowDataObject(IUnknown* argument) {
  AFX_MANAGE_STATE(ModuleState());
  CComQIPtr<IPrDataObject> data(argument);
  if (!data) return E_FAIL;
  SFComponentRepository* repository = SFComponentRepository::Instance();
  SFDataSource* source = repository ? repository->GetSFDataSource(data) : nullptr;
  if (!source) return E_FAIL;
  PrSamInfo* info = GetSamUIInfoFromIDO(data);
  SFInfo* sfinfo = GetBREVIKInfoFromIDO(data);
  CString ini, section;
  // The tests run left to right and stop at the first failure, so ini and section are used only
  // when both were found. Otherwise presentation 0 is asked for and no saved panels are restored.
  const bool named = info && GetARINIFile(info, ini) && sfinfo && GetThemeSection(sfinfo, section);
  CWnd* shown = nullptr;
  if (named) {
    CString name;
    // The last argument is the direction: false reads the setting into the variable, true writes
    // it.
    SerializeDefaultPresState(&ini, &section, name, false);
    shown = source->QueryPresentation(data, name, true);
  } else {
    shown = source->QueryPresentation(data, 0, true);
  }
  if (!shown) return E_FAIL;
  // Another window takes the shown one's own place, not a pane beside the
  // shown one's selection summary.
  if (shown->m_hWnd != presentation_ && IsAWindow(shown->m_hWnd)) TakeDownAuxViews();
  HWND previous = nullptr;
  if (!SwapIn(shown->m_hWnd, &previous)) return E_FAIL;
  // SwapIn gives back a window only when a different one took its place, so asking for the
  // presentation already shown does not destroy it.
  if (IsAWindow(previous)) ::DestroyWindow(previous);
  if (named && !ini.IsEmpty() && !section.IsEmpty()) {
    bool legend = false;
    SerializeShowLegendState(&ini, &section, legend, false);
    // The setting can only open the legend here; a stored "off" does not close one that is already
    // up.
    if (legend) ShowLegend();
    bool summary = false;
    SerializeShowSummaryPanelState(&ini, &section, summary, false);
    // The button turns the summary over: pressed only while the summary is
    // down, so one shown already stays up and its setting stays Yes.
    if (summary)
      if (CComPtr<ISAMHeaderSubject> header = PresentationAs<ISAMHeaderSubject>();
          header && !IsChecked(header, kSummaryCommand))
        header->ExecuteCommand(kSummaryCommand);
  }
  RegisterNode(data);
  // The activation waits for the timer, so it runs after this call has returned. Setting the same
  // timer id again restarts the wait.
  if (window_.m_hWnd) window_.SetTimer(kActivationTimer, kActivationDelayMs, nullptr);
  return S_OK;
}

// Puts next where the current presentation is, taking over its parent, control id and rectangle.
// The old window is hidden, not destroyed, and handed to the caller through previousOut. It
// returns false, with nothing changed, only when next is not a window.
bool SamplingViewer::SwapIn(HWND next, HWND* previousOut) {
  if (previousOut) *previousOut = nullptr;
  if (!IsAWindow(next)) return false;
  HWND previous = presentation_;
  // The framework may answer the window already shown: it stays as it is.
  const bool same = previous == next;
  bool remembered = false;
  int id = 0;
  HWND parent = nullptr;
  RECT rect{};
  if (!same && IsAWindow(previous)) {
    ::ShowWindow(previous, SW_HIDE);
    // The new window takes this id, so the parent finds it under the same number as the old one.
    id = ::GetDlgCtrlID(previous);
    parent = ::GetParent(previous);
    // Its place in its parent: a pane of a splitter sits inside the
    // splitter's border, which the splitter does not lay out again.
    ::GetWindowRect(previous, &rect);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    remembered = true;
  }
  // Set before the moves below, because LayoutClient reads it through MainWindow().
  presentation_ = next;
  if (window_.m_hWnd && !same) {
    ::SetParent(next, remembered && parent ? parent : window_.m_hWnd);
    // The rectangle is in the parent's coordinates by now: an old window at screen (310, 220) in a
    // parent whose client area starts at (300, 200) gives (10, 20). With no earlier presentation
    // there is nothing to copy, and the layout alone sets the place.
    if (remembered) {
      ::SetDlgCtrlID(next, id);
      ::MoveWindow(next, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, FALSE);
    }
    ::ShowWindow(next, SW_SHOW);
    ::SetFocus(next);
    LayoutClient();
    // The old window leaves its pane only after the new one is in, and waits under the viewer
    // until the caller destroys it.
    if (remembered) ::SetParent(previous, window_.m_hWnd);
  }
  // This runs for an unchanged window too, so the subjects and status texts are read afresh.
  Wire(next);
  LayoutClient();
  if (previousOut && !same) *previousOut = remembered ? previous : nullptr;
  return true;
}

// Asks the presentation for each subject interface and passes it on. One that it lacks is passed
// as null, which takes the former presentation's subject away from that child.
void SamplingViewer::Wire(HWND presentation) {
  CWnd* wnd = CWnd::FromHandlePermanent(presentation);
  if (toolBar_) {
    CComPtr<ISAMHeaderSubject> header = Query<ISAMHeaderSubject>(wnd);
    toolBar_->SetSubject(header);
    toolBar_->ShowWindow(header ? SW_SHOWNA : SW_HIDE);
    if (header) {
      CComBSTR text;
      header->GetStatusText(&text);
      // These stand if the call below fails or leaves them alone.
      LONG processes = -1, threads = -1, modules = -1;
      header->GetNumOfSelectedItems(&processes, &threads, &modules);
      SetStatusTexts(CString(oleaut::BstrToUtf8(text).c_str()), processes, threads, modules);
    }
    // The one header subject decides all three flags, the navigator's included; Layout passes them
    // on with its other input.
    statusFlag_ = toolFlag_ = navigatorFlag_ = header != nullptr;
  }
  if (legend_) {
    CComPtr<ISAMLegendSubject> subject = Query<ISAMLegendSubject>(wnd);
    legend_->SetSubject(subject);
    legend_->SetNotifyTarget(window_.m_hWnd);
  }
  if (SamNavgator* navigator = Navigator()) {
    CComPtr<ISAMPresentation> subject = Query<ISAMPresentation>(wnd);
    navigator->SetSubject(subject);
  }
}

void SamplingViewer::SetStatusTexts(const CString& status, int processes, int threads, int modules) {
  AFX_MANAGE_STATE(ModuleState());  // the nouns are the module's strings
  if (statusBar_.m_hWnd) statusBar_.SetTexts(status, processes, threads, modules);
}

int SamplingViewer::ToolBarHeight() const {
  if (!toolBar_) return 0;
  // A bar the layout hid has no height of its own left: it takes its fixed
  // layout's again.
  const int height = toolBar_->GetHeight();
  return height > 0 || !toolBar_->m_hWnd ? height : toolBar_->CalcFixedLayout(TRUE, TRUE).cy;
}

void SamplingViewer::LayoutClient() {
  if (!window_.m_hWnd) return;
  CRect client;
  window_.GetClientRect(&client);
  Layout(client.Width(), client.Height());
}

// Collects which windows exist, their flags and sizes, lets ComputeViewerLayout work out the
// places, and applies them. The arithmetic is kept out of here, so a change of rule belongs there.
void SamplingViewer::Layout(int width, int height) {
  ViewerLayoutInput in;
  in.width = width;
  in.height = height;
  const HWND toolBar = toolBar_ ? toolBar_->m_hWnd : nullptr;
  in.toolBarWindow = IsAWindow(toolBar);
  in.toolBarFlag = toolFlag_;
  in.toolBarHeight = ToolBarHeight();
  in.statusBarWindow = IsAWindow(statusBar_.m_hWnd);
  in.statusBarFlag = statusFlag_;
  in.navigatorWindow = IsAWindow(navigator_);
  in.navigatorFlag = navigatorFlag_;
  if (in.navigatorWindow && in.navigatorFlag) {
    // The navigator is asked for its width by a notification sent straight to it, and answers in
    // word4. The zero set first means that no answer gives no width.
    SAMNMHDR question = maltrove::NotifyHeader(SAMN_GETNAVIGATORWIDTH);
    question.word4 = 0;
    ::SendMessageA(navigator_, WM_NOTIFY, question.hdr.idFrom, reinterpret_cast<LPARAM>(&question));
    in.navigatorWidth = static_cast<int>(question.word4);
  }
  const HWND main = MainWindow();
  in.mainWindow = IsAWindow(main);
  // While the legend is up, the main window is a pane of the legend's splitter, so the splitter is
  // placed in its stead.
  in.legendSplitter = legendSplitter_ && IsAWindow(legendSplitter_->m_hWnd);
  const ViewerLayout l = ComputeViewerLayout(in);
  ShowPlaced(toolBar, l.toolBar);
  ShowPlaced(navigator_, l.navigator);
  if (in.legendSplitter)
    Place(legendSplitter_->m_hWnd, l.legendSplitter);
  else
    Place(main, l.mainWindow);
  ShowPlaced(statusBar_.m_hWnd, l.statusBar);
}

// --- the legend ------------------------------------------------------------------

void SamplingViewer::LegendState(bool save) {
  // The state is stored under the presentation's own theme, so without a presentation nothing is
  // read or written.
  CComPtr<ISAMPresentation> presentation = PresentationAs<ISAMPresentation>();
  if (!presentation) return;
  CComBSTR file, theme, own;
  // Anything but S_OK, S_FALSE included, counts as having no settings to use.
  if (presentation->GetINIInfo(&file, &theme, &own) != S_OK) return;
  const CString ini(oleaut::BstrToUtf8(file).c_str()), section(oleaut::BstrToUtf8(theme).c_str());
  if (save) {
    // No legend at all is saved as not shown.
    bool enabled = legend_ && legend_->IsEnable();
    SerializeShowLegendState(&ini, &section, enabled, true);
    return;
  }
  bool shown = false;
  SerializeShowLegendState(&ini, &section, shown, false);
  if (shown) ShowLegend();
}

void SamplingViewer::ShowLegend() {
  // Opens only: an enabled legend already has its splitter, and a second one would replace the
  // pointer to it.
  if (!legend_ || legend_->IsEnable()) return;
  PlaceLegendSplitter();
}

void SamplingViewer::PlaceLegendSplitter() {
  legend_->Enable(true);
  CRect client;
  window_.GetClientRect(&client);
  const int legendHeight = legend_->GetHeight();
  const int toolBarHeight = ToolBarHeight();
  // The main window gets what the tool bar and the legend leave: a client height of 600 with a
  // tool bar of 30 and a legend of 100 gives 470. The splitter is told where its own pointer is
  // kept, so that it can clear it if its window is destroyed from outside.
  legendSplitter_ =
      new RavAradivSplitter(window_.m_hWnd, WindowObject(MainWindow()), client.Height() - toolBarHeight - legendHeight,
                            legend_, legendHeight, 1, &legendSplitter_);
  // The viewer's size has not changed, so Windows sends no WM_SIZE by itself; this one, with the
  // present size, asks for a new layout.
  window_.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
}

void SamplingViewer::ToggleLegend() {
  if (!legend_) return;
  // Both panes must move back under the viewer before the splitter is deleted, because destroying
  // a window destroys its children too.
  if (legend_->IsEnable()) {
    legend_->Enable(false);
    legend_->SetWindowPos(nullptr, 0, 0, 1, 1, kPlace | SWP_NOREDRAW);
    const HWND main = MainWindow();
    if (IsAWindow(main)) ::SetParent(main, window_.m_hWnd);
    legend_->SetParent(&window_);
    // Back under the viewer, the legend answers to its own id again.
    legend_->SetDlgCtrlID(kViewerLegendId);
    RavAradivSplitter* splitter = legendSplitter_;
    // Cleared before the delete, so that nothing running meanwhile finds a splitter that is going
    // away.
    legendSplitter_ = nullptr;
    delete splitter;
  } else {
    PlaceLegendSplitter();
    return;  // placing the splitter sent the size already
  }
  CRect client;
  window_.GetClientRect(&client);
  window_.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
}

// --- auxiliary presentations ----------------------------------------------------

void FitInPane(HWND w) {
  // Does nothing when the window's parent is not one of these splitters.
  if (RavAradivSplitter* holder = RavAradivSplitter::FromWindow(::GetParent(w))) holder->RecalcLayout();
}

// Removes the auxiliary splitter and puts kept in its place, with its parent, id and size. With a
// null kept, the whole content goes.
void SamplingViewer::CloseAuxSplitter(HWND kept) {
  RavAradivSplitter* splitter = auxSplitter_;
  auxSplitter_ = nullptr;
  if (!splitter) return;
  // The id, parent and size are read while the splitter still has a window.
  const int id = splitter->GetDlgCtrlID();
  const HWND parent = ::GetParent(splitter->m_hWnd);
  // Moved out first, or it would be destroyed with the splitter.
  if (kept) ::SetParent(kept, window_.m_hWnd);
  RECT rect{};
  splitter->GetClientRect(&rect);
  delete splitter;  // the auxiliary presentation goes with its window
  if (!IsAWindow(kept)) return;
  ::SetParent(kept, parent);
  ::SetDlgCtrlID(kept, id);
  ::MoveWindow(kept, 0, 0, rect.right - rect.left, rect.bottom - rect.top, FALSE);
  // If the legend is up, the parent is its splitter, which now fits the pane to its own layout.
  FitInPane(kept);
}

void SamplingViewer::TakeDownAuxViews() {
  if (!auxSplitter_) return;
  // The summary goes by its own button, so that its theme knows it is down.
  // The pane writes its setting as it goes; a new window is not the user's
  // choice, so the setting is put back as it was.
  CComPtr<ISAMHeaderSubject> header = PresentationAs<ISAMHeaderSubject>();
  CComPtr<ISAMPresentation> presentation = PresentationAs<ISAMPresentation>();
  CComBSTR file, theme, own;
  // The button is used only when the summary is down by it and its setting can be read; otherwise
  // the splitter is closed directly below.
  if (header && presentation && IsChecked(header, kSummaryCommand) &&
      presentation->GetINIInfo(&file, &theme, &own) == S_OK) {
    const CString ini(oleaut::BstrToUtf8(file).c_str()), section(oleaut::BstrToUtf8(theme).c_str());
    bool kept = false;
    SerializeShowSummaryPanelState(&ini, &section, kept, false);
    // The command may close the splitter by itself, which is why auxSplitter_ is tested again
    // afterwards.
    header->ExecuteCommand(kSummaryCommand);
    SerializeShowSummaryPanelState(&ini, &section, kept, true);
  }
  // Whatever else lies beside the presentation goes with its split window.
  if (auxSplitter_) {
    // The first pane is the one that stays; the rest goes with the splitter.
    CWnd* first = auxSplitter_->GetPane(0, 0);
    CloseAuxSplitter(first ? first->m_hWnd : nullptr);
  }
}

// --- node registration -------------------------------------------------------

void SamplingViewer::RegisterNode(IPrDataObject* data) {
  // The node shown before leaves the workspace's list with its viewer.
  UnregisterNode();
  node_.Release();
  // The formats are tried in this order, and the first that yields a non-null object becomes the
  // node. A format the data object does not have is passed over.
  for (int index : {kFmtActivityResult, kFmtWorkloadNode, kFmtEventNode, kFmtZoomInNodeAgain}) {
    CComVariant value;
    if (FAILED(data->GetData(PrSamCFFormat::Instance()->GetFormat(index), &value))) continue;
    if ((value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH) && value.punkVal) {
      node_ = value.punkVal;
      break;
    }
  }
  if (!node_) return;
  CComPtr<IPrShell> shell = ModuleShell();
  CComPtr<IPrAddinManager> manager;
  // Registration is optional: when the shell, the manager or the workspace cannot be reached, the
  // presentation stays shown and no error is reported.
  if (!shell || FAILED(shell->GetAddinManager(&manager.p)) || !manager) return;
  CComQIPtr<IPrAddinLocator> locator(manager.p);
  CComPtr<IUnknown> addin;
  if (!locator || FAILED(locator->FindAddin(CLSID_WorkspaceMgr, &addin.p)) || !addin) return;
  CComQIPtr<WorkspaceMgr> workspace(addin.p);
  if (!workspace) return;
  workspace_ = workspace;
  // UnregisterNode passes the same node and the same cast. The cast matters, because the address
  // of one base of this object can differ from that of another.
  workspace_->RegisterNode(node_, static_cast<IPrCaptionProvider*>(this));
}

void SamplingViewer::UnregisterNode() {
  if (workspace_ && node_) workspace_->UnregisterNode(node_, static_cast<IPrCaptionProvider*>(this));
}

// --- timer and destruction -------------------------------------------------------

void SamplingViewer::OnTimer(UINT_PTR id) {
  if (id != kActivationTimer) return;
  // A Windows timer repeats until it is killed; this one is meant to fire once.
  window_.KillTimer(kActivationTimer);
  // The control may have become active during the wait, and then there is nothing left to do.
  if (IsUIActive()) return;
  HWND parent = ::GetParent(window_.m_hWnd);
  RECT client{};
  if (parent) ::GetClientRect(parent, &client);
  DoVerb(OLEIVERB_UIACTIVATE, nullptr, ClientSite(), 0, parent, &client);
}

void SamplingViewer::OnDestroy() {
  AFX_MANAGE_STATE(ModuleState());
  // This must come first: it needs the presentation for the settings and the legend for its state,
  // and both are given up below.
  SaveLegendState();
  // The children let go of their subjects before the windows are destroyed.
  if (toolBar_) toolBar_->SetSubject(nullptr);
  if (legend_) legend_->SetSubject(nullptr);
  presentation_ = nullptr;
  // The splitters' windows go with the viewer's and free their objects.
  auxSplitter_ = nullptr;
  // The pointers are only cleared here, not deleted: each splitter's PostNcDestroy deletes the
  // object when its window goes, and a delete here as well would free it twice.
  legendSplitter_ = nullptr;
  if (toolBar_) {
    // The tool bar and the legend are deleted by the viewer, each after its window is gone.
    toolBar_->DestroyWindow();
    delete toolBar_;
    toolBar_ = nullptr;
  }
  if (legend_) {
    legend_->DestroyWindow();
    delete legend_;
    legend_ = nullptr;
  }
  navigator_ = nullptr;
  // The node and the workspace are still held at this point; FinalRelease releases them after the
  // window's destruction.
  UnregisterNode();
}

// --- the class -------------------------------------------------------------------

namespace {
HRESULT CreateViewer(REFIID riid, void** out) { return com::Object<SamplingViewer>::CreateInstance(riid, out); }
void AttachViewer(IUnknown* control, ctlhost::ControlFactory* factory, LONG identity) {
  // A control that is not a sampling viewer is passed over. The factory and identity kept here are
  // what FinalRelease reports with.
  if (SamplingViewer* viewer = SamplingViewer::FromUnknown(control)) viewer->AttachFactory(factory, identity);
}
}  // namespace

ctlhost::ControlClass SamplingViewerClass() { return {&CreateViewer, &AttachViewer}; }

}  // namespace maltroveai
