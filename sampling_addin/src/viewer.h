// The sampling viewer control PrRavAradiv (SamplingViewer): a windowed
// control that shows one presentation of the view framework with the theme
// tool bar above it, the navigator side bar at its left, the legend below it
// on demand and a status bar at the bottom. The host hands it a data object
// (IPrHostView); the presentation and its theme drive the viewer through
// window notifications (the dispatch table of viewer_parts.h); the host and
// the other components call it through IPrRavAradiv, IRAVAradiv,
// IPrDataView, IPrHelpContext and IPrCaptionProvider, and subscribe to its
// IPrViewEvents to open the data objects its themes ask for.
//
// Ownership: presentations belong to the framework. The viewer holds the
// shown one by window handle only, hides one a view swap replaces and
// destroys one a newer data object replaces (never the one shown again).
// The tool bar and the legend are the viewer's; the navigator view frees
// itself with its window. A RavAradivSplitter owns its window: the holder
// that takes one down moves out the panes it keeps and deletes the object,
// whose destructor destroys the window; one destroyed from outside (with the
// viewer's window, or as another viewer's split window) frees itself and
// first clears its holder's pointer. The child frame is held uncounted: the
// host closes the control before it lets the frame go.
//
// Everything runs on the thread of the viewer's window, the host's
// user-interface thread.
#pragma once

#include <memory>

#include "MaltroveAI/ids.h"
#include "MaltroveAI/viewer_parts.h"
#include "classlib/wnd.h"
#include "com/connection.h"
#include "com/object.h"
#include "ctlhost/control_base.h"
#include "ctlhost/factory.h"
#include "host/addins.h"
#include "host/data_view.h"
#include "host/dispatch_stub.h"
#include "host/views.h"
#include "maltrove/presentations/splitter.h"
#include "maltrove/themes/notifications.h"
#include "oleaut/errorinfo.h"
#include "oleaut/typeinfo_dispatch.h"

class PrViewLegend;
class SamNavgator;
class SamToolBar;
class SFDataSource;
class SFInfo;
struct ISAMHeaderSubject;

namespace maltroveai {

// Whether a handle names a live window.
inline bool IsAWindow(HWND w) { return w && ::IsWindow(w); }
// The class-library object of a window (its own, else a temporary one).
CWnd* WindowObject(HWND w);
// A window just placed at (0, 0) of a pane of one of the viewer's
// splitters takes the pane's own place, inside the splitter's border, as
// the splitter's next layout would give it.
void FitInPane(HWND w);

// A splitter of the viewer: the theme windows' static two-pane splitter,
// created on the heap, owning its window (see the file comment).
class RavAradivSplitter : public PrSplitterWnd {
 public:
  // holder: where the viewer keeps this splitter; cleared when the window
  // is destroyed from outside while it still names this splitter.
  RavAradivSplitter(HWND parent, CWnd* first, int firstSize, CWnd* second, int secondSize, int layout,
                    RavAradivSplitter** holder);
  ~RavAradivSplitter() override;
  RavAradivSplitter(const RavAradivSplitter&) = delete;
  RavAradivSplitter& operator=(const RavAradivSplitter&) = delete;
  // The splitter object of a window, or null when it is none.
  static RavAradivSplitter* FromWindow(HWND window);

 protected:
  void PostNcDestroy() override;

 private:
  RavAradivSplitter** holder_;
  bool deleting_ = false;
};

class SamplingViewer;

// The viewer's window: its messages go through the dispatch table first,
// whatever that leaves to the class library.
class ViewerWindow : public CWnd {
 public:
  explicit ViewerWindow(SamplingViewer* viewer) : viewer_(viewer) {}

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  SamplingViewer* viewer_;
};

// IRAVAradiv's IDispatch methods, served from its description in
// RAVARADIVLib; the data view is reached by slot, its dispatch methods
// answer E_NOTIMPL as the presentations' do.
using RavAradivDispatch = oleaut::DispatchFromTypeLibrary<IRAVAradiv, &LIBID_RAVARADIVLib>;
using ViewerDataViewBase = host::NoDispatch<host::DataViewPlaceholders>;

class SamplingViewer : public com::ObjectRoot,
                       public oleaut::DispatchFromTypeLibrary<IPrRavAradiv, &LIBID_RAVARADIVLib>,
                       public oleaut::DispatchFromTypeLibrary<IPrHostView, &LIBID_PrHostLib>,
                       public RavAradivDispatch,
                       public ctlhost::WindowControl,
                       public ctlhost::StatelessPersistence<&kViewerClsid>,
                       public ISupportErrorInfo,
                       public com::ConnectionPointContainer,
                       public IPrHelpContext,
                       public ViewerDataViewBase,
                       public IPrCaptionProvider {
 public:
  using Interfaces = com::InterfaceTable<SamplingViewer, IPrRavAradiv, com::Via<IDispatch, IPrRavAradiv>, IPrHostView,
                                         IRAVAradiv, CTLHOST_WINDOW_CONTROL_ENTRIES_WITHOUT_QUICK_ACTIVATE,
                                         IPersistStreamInit, com::Via<IPersist, IPersistStreamInit>, ISupportErrorInfo,
                                         IConnectionPointContainer, IPrHelpContext, IPrDataView, IPrCaptionProvider>;

  SamplingViewer();
  ~SamplingViewer();
  void FinalRelease();

  // The viewer made by the factory behind `control` (its IUnknown).
  static SamplingViewer* FromUnknown(IUnknown* control);
  // Set by the class factory that made the viewer.
  void AttachFactory(ctlhost::ControlFactory* factory, LONG identity) {
    factory_ = factory;
    identity_ = identity;
  }

  // --- the viewer's own operations ---------------------------------------
  // Makes `next` the shown presentation; *previous gets the window shown
  // before (none when it is `next` itself). False when `next` is not a window.
  bool SwapIn(HWND next, HWND* previous);
  void Wire(HWND presentation);
  void Layout(int width, int height);
  void LayoutClient();
  // The tool bar's height (SamToolBar::GetHeight, or its fixed layout's
  // while the bar has none), 0 without a tool bar.
  int ToolBarHeight() const;
  void LoadLegendState() { LegendState(false); }
  void SaveLegendState() { LegendState(true); }
  void ShowLegend();
  void ToggleLegend();
  void SetStatusTexts(const CString& status, int processes, int threads, int modules);

  // What tests and the host look at.
  HWND Window() const { return window_.m_hWnd; }
  HWND Presentation() const { return presentation_; }
  HWND MainWindow() const;
  SamToolBar* ToolBar() const { return toolBar_; }
  PrViewLegend* Legend() const { return legend_; }
  SamNavgator* Navigator() const;
  RavAradivSplitter* LegendSplitter() const { return legendSplitter_; }
  RavAradivSplitter* AuxSplitter() const { return auxSplitter_; }
  RavAradivStatusBar& StatusBar() { return statusBar_; }
  bool UIActive() const { return IsUIActive(); }
  bool HeaderFlags() const { return statusFlag_ && toolFlag_ && navigatorFlag_; }
  IUnknown* Node() const { return node_; }
  IPrChildFrame* ChildFrame() const { return frame_; }
  // The shown presentation's interface (counted), or null: only while the
  // presentation is a window.
  template <class I>
  CComPtr<I> PresentationAs() const;

  // The dispatch of the viewer's window (Part of ViewerWindow's procedure):
  // true when an entry took the message, its answer in *result.
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

  // --- IPrRavAradiv --------------------------------------------------------
  HRESULT GetTuningAdvice() override;
  HRESULT OnUpdateGetTuningAdvice(BSTR* text, LONG* state) override;
  HRESULT GotFocus() override { return S_OK; }
  HRESULT OnUpdateDelete(BSTR*, LONG*) override { return S_OK; }
  HRESULT SelectAll() override;
  HRESULT OnUpdateSelectAll(BSTR* text, LONG* state) override;
  HRESULT EditModuleResolution() override;
  HRESULT OnUpdateEditModuleResolution(BSTR* text, LONG* state) override;
  HRESULT UtilsMethod1() override;
  HRESULT UtilsMethod2() override;
  HRESULT UtilsMethod3() override;
  HRESULT UtilsMethod4() override;
  HRESULT UtilsMethod5() override;
  HRESULT UtilsMethod6() override;
  HRESULT CopyActiveView() override;
  HRESULT ConnectUtilities() override;
  HRESULT UtilsMethod8(LONG_PTR a, LONG_PTR b) override;
  HRESULT UtilsMethod9(LONG_PTR a, LONG_PTR b) override;
  HRESULT UtilsMethod10(LONG_PTR a, LONG_PTR b) override;
  HRESULT UtilsMethod11(LONG_PTR a, LONG_PTR b) override;
  HRESULT UtilsMethod12(LONG_PTR a, LONG_PTR b) override;
  HRESULT UtilsMethod13(LONG_PTR a, LONG_PTR b) override;
  HRESULT GetCopyState(LONG reserved, LONG* flags) override;

  // --- IRAVAradiv ------------------------------------------------------------
  HRESULT SetChildFrame(IUnknown* frame) override;
  HRESULT GetChildFrame(IUnknown** frame) override;
  HRESULT GetCaption(BSTR* caption) override;
  HRESULT GetHwnd(ULONG* hwnd) override;

  // --- IPrHostView -----------------------------------------------------------
  HRESULT ShowDataObject(IUnknown* dataObject) override;
  HRESULT SetViewOption(LONG_PTR, void* data) override { return data ? E_NOTIMPL : E_POINTER; }
  HRESULT GetViewOption(LONG* value) override { return value ? E_NOTIMPL : E_POINTER; }

  // --- the control window (WindowControl) ----------------------------------
  HWND ControlWindow() const override { return window_.m_hWnd; }
  bool CreateControlWindow(HWND parent, const RECT& rect) override;
  HRESULT SetClientSite(IOleClientSite* site) override;

  // --- ISupportErrorInfo -----------------------------------------------------
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == IID_IPrRavAradiv ? S_OK : S_FALSE; }

  // --- IPrHelpContext --------------------------------------------------------
  HRESULT GetHelpContext(BSTR* helpFile, LONG* topic) override;
  HRESULT SetHelpService(IUnknown* helpService) override;

  // --- IPrDataView -----------------------------------------------------------
  HRESULT ViewNames(VARIANT* names) override;
  HRESULT ViewKinds(LONG kind, VARIANT* kinds) override;
  HRESULT Method3(LONG_PTR a, LONG_PTR b) override;
  HRESULT Columns(LONG_PTR which, IUnknown** columns) override;
  HRESULT Method6(LONG_PTR a, LONG_PTR b) override;
  HRESULT Method7(LONG_PTR a, LONG_PTR b) override;
  HRESULT Method8(LONG_PTR a, LONG_PTR b) override;
  HRESULT Method9(LONG_PTR a, LONG_PTR b) override;
  HRESULT Method10(LONG_PTR a, LONG_PTR b) override;
  HRESULT GetValue(LONG_PTR a, SHORT b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f, LONG* value) override;
  HRESULT SetValue(LONG_PTR a, SHORT b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f, LONG_PTR g) override;
  HRESULT Method19(LONG_PTR a, SHORT b, SHORT c, SHORT d, LONG_PTR e) override;
  HRESULT Method22(LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method24(LONG_PTR a) override;
  std::vector<std::int32_t> ViewNumbers(std::int32_t value) override;

  // --- IPrCaptionProvider ----------------------------------------------------
  HRESULT GetCaption(LONG_PTR, LONG_PTR, LONG_PTR, BSTR* caption, LONG* handled) override;

 private:
  // Window creation and destruction.
  bool OnCreate();
  void OnDestroy();
  void OnTimer(UINT_PTR id);
  void LegendState(bool save);
  void PlaceLegendSplitter();
  void RegisterNode(IPrDataObject* dataObject);
  void UnregisterNode();

  // The notifications of the dispatch table.
  LRESULT OnNotify(ViewerHandler handler, WPARAM wParam, SAMNMHDR* header);
  void OnViewSwap(SFInfo* info);
  void OnOpenAuxView(bool stacked, SFInfo* info);
  void OnShowAuxView(SFInfo* info);
  // The auxiliary splitter goes: `kept` (its first pane) takes its parent,
  // control id and client rectangle; the auxiliary presentation goes with
  // its window.
  void CloseAuxSplitter(HWND kept);
  // Before another window is shown: every auxiliary presentation beside the
  // shown one goes, the selection summary by its tool-bar button with its
  // setting kept as it was.
  void TakeDownAuxViews();
  void OnOpenDataObject(IUnknown* dataObject);
  void UpdateStatusBar();

  // The presentation that an SFInfo's data source answers, or null.
  static CWnd* QueryFor(SFInfo* info);
  bool PresentationIsWindow() const;
  CComPtr<IPrDataView> PresentationDataView() const;
  // Sends a command to the presentation window while it is one.
  void SendToPresentation(UINT command);
  // Runs one utilities method after connecting (E_UNEXPECTED without it).
  template <class Call>
  HRESULT ForwardToUtils(Call call);

  ctlhost::ControlFactory* factory_ = nullptr;  // not counted: the module keeps it
  LONG identity_ = 0;
  CComPtr<IPrAnalyzerUtils> utils_;
  IPrChildFrame* frame_ = nullptr;  // not counted
  HWND presentation_ = nullptr;     // borrowed from the framework
  HWND navigator_ = nullptr;        // the view frees itself with its window
  SamToolBar* toolBar_ = nullptr;   // owned
  PrViewLegend* legend_ = nullptr;  // owned
  RavAradivSplitter* legendSplitter_ = nullptr;
  RavAradivSplitter* auxSplitter_ = nullptr;
  RavAradivStatusBar statusBar_;
  CComPtr<IUnknown> help_;
  CComPtr<WorkspaceMgr> workspace_;
  CComPtr<IUnknown> node_;
  int indicators_ = 4;
  bool statusFlag_ = false, toolFlag_ = false, navigatorFlag_ = false;
  ViewerWindow window_;
  com::ConnectionPoint viewEvents_;
};

template <class I>
CComPtr<I> SamplingViewer::PresentationAs() const {
  CComPtr<I> out;
  if (!PresentationIsWindow()) return out;
  if (CWnd* wnd = CWnd::FromHandlePermanent(presentation_))
    wnd->ExternalQueryInterface(&IidOf<I>(), reinterpret_cast<void**>(&out.p));
  return out;
}

// The control class the viewer's factory makes.
ctlhost::ControlClass SamplingViewerClass();

}  // namespace maltroveai
