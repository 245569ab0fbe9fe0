// The source view consumer's behaviour: window creation and messages,
// forwarding, host-view showing, events, help and data-view calls.
#include "consumer.h"

#include <functional>

#include "com/runtime.h"
#include "oleaut/typeinfo.h"
#include "window/resources.h"

namespace wendrel {

// Registers the viewEvents_ member as a connection point; sinks advised there are the ones
// OnHostedEvent later calls.
SVGeneralConsumer::SVGeneralConsumer() : viewEvents_(static_cast<ISVGeneralConsumer*>(this), this, IID_IPrViewEvents) {
  AddConnectionPoint(&viewEvents_);
}

// Drops the interface pointers first, then disconnects events in both directions before the window
// goes. The factory, when there is one, is told last, so by the time it hears of identity_ the
// window and client site have already been given up.
void SVGeneralConsumer::FinalRelease() {
  control_.Release();
  helpService_.Release();
  shell_.Release();
  connector_.Release();
  viewEvents_.UnadviseAll();
  hostedEvents_.reset();
  DestroyControlWindow();
  DropClientSite();
  if (factory_) factory_->FireDestroyed(identity_);
}

// --- window -------------------------------------------------------------

HRESULT SVGeneralConsumer::SetClientSite(IOleClientSite* site) {
  // A site without IOleInPlaceSite is refused before the base class sees it. A null site skips
  // this block and goes straight to the base class, leaving an existing window in place.
  if (site) {
    CComQIPtr<IOleInPlaceSite> inPlace(site);
    if (!inPlace) return E_NOINTERFACE;
    HWND parent = nullptr;
    HRESULT hr = inPlace->GetWindow(&parent);
    if (FAILED(hr)) return hr;
    // The window is created only once: a later call with another site keeps the existing one. It
    // starts with an empty rectangle and gets its real size from later messages.
    if (parent && !window_) {
      background_ = ctlhost::AmbientBackColor(site, RGB(0xFF, 0xFF, 0xFF));
      CreateControlWindow(parent, RECT{0, 0, 0, 0});
    }
  }
  return WindowControl::SetClientSite(site);
}

// Creates the composite dialog and subscribes to the hosted control's events. OnInitDialog runs
// inside CreateCompositeDialog, so hosted_ is already set when the call returns.
bool SVGeneralConsumer::CreateControlWindow(HWND parent, const RECT& rect) {
  HINSTANCE resources = window::FindModule("Wendrel");
  const ctlhost::ControlInit inits[] = {{kHostedItem, kHostedInitStream}};
  // Must be stored before the dialog is created, because OnInitDialog reads it during creation.
  creationRect_ = rect;
  HWND dialog = ctlhost::CreateCompositeDialog(resources, kCompositeDialog, parent, &DialogProc,
                                               reinterpret_cast<LPARAM>(this), inits);
  if (!dialog) return false;
  ShowWindow(dialog, SW_SHOWNOACTIVATE);
  IUnknown* hosted = nullptr;
  if (hosted_ && SUCCEEDED(ctlhost::ControlOfWindow(hosted_, &hosted))) {
    // The callback captures this as a raw pointer, so the connection must be reset before the
    // object dies; both FinalRelease and DestroyControlWindow do so.
    hostedEvents_ = ctlhost::EventConnection::Connect(
        hosted, [this](DISPID id, DISPPARAMS* params) { return OnHostedEvent(id, params); });
    hosted->Release();
  }
  return true;
}

// Can be called repeatedly: with no window left it only resets members that are already empty.
void SVGeneralConsumer::DestroyControlWindow() {
  hostedEvents_.reset();
  if (window_) {
    HWND w = window_;
    // Cleared before DestroyWindow so that messages sent during destruction fail the window_ check
    // in DialogProc and never reach OnMessage.
    window_ = nullptr;
    DestroyWindow(w);
  }
  hosted_ = nullptr;
}

INT_PTR SVGeneralConsumer::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Ties the window to its object; lParam is the this pointer that CreateControlWindow passed
    // in.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, lParam);
    reinterpret_cast<SVGeneralConsumer*>(lParam)->OnInitDialog(hwnd);
    return FALSE;  // the dialog manager sets no focus
  }
  auto* self = reinterpret_cast<SVGeneralConsumer*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // Messages that arrive before WM_INITDIALOG find no stored pointer and get default handling, as
  // do those for a window the object has already let go.
  if (!self || self->window_ != hwnd) return FALSE;
  return self->OnMessage(message, wParam, lParam);
}

void SVGeneralConsumer::OnInitDialog(HWND dialog) {
  // Set first, since the MoveWindow below can send WM_SIZE at once and DialogProc drops messages
  // while window_ differs from the dialog.
  window_ = dialog;
  // Placed before the hosted window is taken, so the size it gets does not
  // show the hosted window yet.
  const RECT& r = creationRect_;
  MoveWindow(dialog, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
  hosted_ = GetDlgItem(dialog, kHostedItem);
  IUnknown* object = nullptr;
  if (hosted_ && SUCCEEDED(ctlhost::ControlOfWindow(hosted_, &object))) {
    // If the hosted object lacks this interface, control_ stays null and the forwarding methods
    // answer E_UNEXPECTED.
    object->QueryInterface(IID_ISourceViewControl, reinterpret_cast<void**>(&control_));
    object->Release();
  }
  // Hidden until WM_SIZE, RefreshSourceView or ShowDataObject shows it.
  if (hosted_) ShowWindow(hosted_, SW_HIDE);
  // A failure here does not stop initialisation; connector_ then stays null, which CloseSourceView
  // checks for.
  if (SUCCEEDED(CoCreateInstance(CLSID_SourceViewConnector, nullptr, CLSCTX_ALL, IID_ISourceViewConnector,
                                 reinterpret_cast<void**>(&connector_))) &&
      connector_) {
    connector_->GetShell(&shell_);
  }
}

INT_PTR SVGeneralConsumer::OnMessage(UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Nothing is drawn between BeginPaint and EndPaint, but the pair validates the update
      // region. As TRUE suppresses default handling, Windows would otherwise keep sending
      // WM_PAINT.
      BeginPaint(window_, &ps);
      if (hosted_) {
        SendMessageA(hosted_, WM_PAINT, 0, 0);
        SetFocus(hosted_);
      }
      EndPaint(window_, &ps);
      return TRUE;
    }
    case WM_SIZE:
      // The low word of lParam is the client width and the high word the height: 0x01E00280 gives
      // 0x0280 = 640 wide and 0x01E0 = 480 high. Both are kept even when there is no hosted window
      // yet.
      width_ = LOWORD(static_cast<DWORD_PTR>(lParam));
      height_ = HIWORD(static_cast<DWORD_PTR>(lParam));
      if (hosted_) {
        MoveWindow(hosted_, 0, 0, width_, height_, TRUE);
        ShowWindow(hosted_, SW_SHOW);
      }
      return TRUE;
    case WM_SETFOCUS:
      if (hosted_) SetFocus(hosted_);
      return TRUE;
    default: return FALSE;
  }
}

// Handles the hosted control's events: id 1 passes a data object on to the view event sinks, id 2
// refreshes the view, and other ids are reported as not found.
HRESULT SVGeneralConsumer::OnHostedEvent(DISPID id, DISPPARAMS* params) {
  if (id == 1) {
    VARIANTARG* arg = oleaut::PositionalArg(params, 0);
    if (!arg || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    IUnknown* data = nullptr;
    // Accepts an object pointer by value or by reference; the IDispatch cases can be read through
    // the IUnknown fields because the VARIANT members share storage. VT_EMPTY leaves data null,
    // and the sinks are still called. The pointer is borrowed from the arguments, so it is not
    // released here.
    if (arg->vt == VT_UNKNOWN || arg->vt == VT_DISPATCH)
      data = arg->punkVal;
    else if (arg->vt == (VT_UNKNOWN | VT_BYREF) || arg->vt == (VT_DISPATCH | VT_BYREF))
      data = arg->ppunkVal ? *arg->ppunkVal : nullptr;
    else if (arg->vt != VT_EMPTY)
      return DISP_E_TYPEMISMATCH;
    // The last sink called decides the result: if the first returns E_FAIL and the second S_OK,
    // the caller gets S_OK. With no sinks it stays S_OK.
    HRESULT last = S_OK;
    viewEvents_.ForEachSink([&](IUnknown* sink) { last = static_cast<IPrViewEvents*>(sink)->OpenDataObject(data); });
    return last;
  }
  if (id == 2) return RefreshSourceView(0);
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT SVGeneralConsumer::RefreshSourceView(LONG_PTR) {
  if (hosted_) {
    // Hiding and showing again makes the window repaint; it also leaves a previously hidden window
    // visible.
    ShowWindow(hosted_, SW_HIDE);
    ShowWindow(hosted_, SW_SHOW);
  }
  return S_OK;
}

// Reports this view as failed to its child frame, then gives up the control. If the frame cannot
// be reached, the early returns leave control_ as it was.
HRESULT SVGeneralConsumer::CloseSourceView() {
  if (!connector_) return E_UNEXPECTED;
  CComPtr<IUnknown> frame;
  HRESULT hr = connector_->GetChildFrame(static_cast<ISVGeneralConsumer*>(this), &frame);
  if (FAILED(hr)) return hr;
  if (!frame) return E_FAIL;
  IPrChildFrame* childFrame = nullptr;
  hr = frame->QueryInterface(IID_IPrChildFrame, reinterpret_cast<void**>(&childFrame));
  if (FAILED(hr) || !childFrame) return FAILED(hr) ? hr : E_NOINTERFACE;
  // Borrowed pointer with no added reference; ViewFailed takes its address, hence the local
  // variable.
  IUnknown* self = static_cast<ISVGeneralConsumer*>(this);
  hr = childFrame->ViewFailed(&self);
  childFrame->Release();
  // Released whatever ViewFailed returned. From here on the forwarding methods return
  // E_UNEXPECTED, as control_ is only filled in OnInitDialog.
  control_.Release();
  return hr;
}

// --- forwarding -----------------------------------------------------------

HRESULT SVGeneralConsumer::Forward(HRESULT (ISourceViewControl::*method)()) {
  // Shared guard for the methods without arguments; those with arguments repeat the same check
  // themselves.
  if (!control_) return E_UNEXPECTED;
  return (control_.get()->*method)();
}

HRESULT SVGeneralConsumer::SetShellReference(IUnknown* pShell) {
  return control_ ? control_->SetShellReference(pShell) : E_UNEXPECTED;
}
HRESULT SVGeneralConsumer::SetVisualProperties(VARIANT_BOOL bRedraw) {
  return control_ ? control_->SetVisualProperties(bRedraw) : E_UNEXPECTED;
}
HRESULT SVGeneralConsumer::SetHighlightScheme(VARIANT_BOOL bRedraw) {
  return control_ ? control_->SetHighlightScheme(bRedraw) : E_UNEXPECTED;
}
HRESULT SVGeneralConsumer::GetTuningAdvice() { return Forward(&ISourceViewControl::GetTuningAdvice); }
HRESULT SVGeneralConsumer::Find() { return Forward(&ISourceViewControl::Find); }
HRESULT SVGeneralConsumer::SelectAll() { return Forward(&ISourceViewControl::SelectAll); }
HRESULT SVGeneralConsumer::Export() {
  HRESULT hr = Forward(&ISourceViewControl::Export);
  // Focus goes back to the hosted window even if the export failed; hr is kept first so the caller
  // still sees the export's own result.
  FocusHosted();
  return hr;
}
HRESULT SVGeneralConsumer::Print() {
  HRESULT hr = Forward(&ISourceViewControl::Print);
  FocusHosted();
  return hr;
}
HRESULT SVGeneralConsumer::Copy() { return Forward(&ISourceViewControl::Copy); }
HRESULT SVGeneralConsumer::OnUpdateCopy(BSTR* newText, LONG* stateFlag) {
  return control_ ? control_->OnUpdateCopy(newText, stateFlag) : E_UNEXPECTED;
}
HRESULT SVGeneralConsumer::FindNext() { return Forward(&ISourceViewControl::FindNext); }
HRESULT SVGeneralConsumer::OnUpdateFindNext(BSTR* pText, LONG* pState) {
  return control_ ? control_->OnUpdateFindNext(pText, pState) : E_UNEXPECTED;
}

HRESULT SVGeneralConsumer::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IID_ISVGeneralConsumer ? S_OK : S_FALSE;
}

// --- host view ------------------------------------------------------------

HRESULT SVGeneralConsumer::ShowDataObject(IUnknown* dataObject) {
  if (!control_ || !window_) return E_UNEXPECTED;
  // Stays zero when the dialog has no parent, giving a 0 by 0 view.
  RECT client{};
  if (HWND parent = GetParent(window_)) GetClientRect(parent, &client);
  width_ = client.right - client.left;
  height_ = client.bottom - client.top;
  MoveWindow(hosted_, 0, 0, width_, height_, TRUE);
  control_->SetConsumer(static_cast<ISVGeneralConsumer*>(this));
  // Only S_OK counts as success, so S_FALSE also closes the view. CloseSourceView's result is
  // dropped and the caller gets E_FAIL; once it has released control_, a further call here returns
  // E_UNEXPECTED.
  if (control_->ShowDataObject(dataObject) != S_OK) {
    CloseSourceView();
    return E_FAIL;
  }
  ShowWindow(hosted_, SW_SHOW);
  FocusHosted();
  return S_OK;
}

HRESULT SVGeneralConsumer::GetViewOption(LONG* value) {
  if (!value) return E_POINTER;
  *value = 0;
  return S_OK;
}

// --- help -----------------------------------------------------------------

HRESULT SVGeneralConsumer::GetHelpContext(BSTR* helpFile, LONG* topic) {
  // Having no control is not an error, but helpFile and topic are left unwritten, so callers
  // should initialise them.
  if (!control_) return S_OK;
  CComQIPtr<IPrHelpContext> help(control_.get());
  if (!help) return E_NOINTERFACE;
  return help->GetHelpContext(helpFile, topic);
}

// Keeps the service and passes it to the control if that supports help. A null service is stored
// and passed on as well, clearing the old one, although the call then returns E_UNEXPECTED.
HRESULT SVGeneralConsumer::SetHelpService(IUnknown* helpService) {
  helpService_ = helpService;
  if (control_) {
    if (CComQIPtr<IPrHelpContext> help{control_.get()}) help->SetHelpService(helpService);
  }
  return helpService_ ? S_OK : E_UNEXPECTED;
}

// --- data view ------------------------------------------------------------

HRESULT SVGeneralConsumer::HostedDataView(IPrDataView** out) {
  *out = nullptr;
  if (!control_) return E_UNEXPECTED;
  HRESULT hr = control_->QueryInterface(IID_IPrDataView, reinterpret_cast<void**>(out));
  // Success with a null pointer becomes E_NOINTERFACE, so a success code guarantees a usable view
  // that the caller must release.
  return FAILED(hr) ? hr : (*out ? S_OK : E_NOINTERFACE);
}

// Fetches the data view for one call and releases it afterwards. The callers' lambdas capture
// their parameters by reference, which works because call runs before this returns. With
// focusAfter set, focus moves even if the call failed, but not if no view was found.
HRESULT SVGeneralConsumer::ForwardDataView(const std::function<HRESULT(IPrDataView*)>& call, bool focusAfter) {
  IPrDataView* view = nullptr;
  HRESULT hr = HostedDataView(&view);
  if (FAILED(hr)) return hr;
  hr = call(view);
  view->Release();
  if (focusAfter) FocusHosted();
  return hr;
}

HRESULT SVGeneralConsumer::ViewNames(VARIANT* names) {
  return ForwardDataView([&](IPrDataView* v) { return v->ViewNames(names); }, false);
}
HRESULT SVGeneralConsumer::ViewKinds(LONG kind, VARIANT* kinds) {
  return ForwardDataView([&](IPrDataView* v) { return v->ViewKinds(kind, kinds); }, false);
}
// Has no successful outcome: a failure from ColumnRecords is passed on and a success is turned
// into E_NOTIMPL.
HRESULT SVGeneralConsumer::Columns(LONG_PTR which, IUnknown** columns) {
  // The column records come from position 25, which this view does not offer.
  HRESULT hr = ColumnRecords(which, reinterpret_cast<LONG_PTR>(columns));
  return FAILED(hr) ? hr : E_NOTIMPL;
}
HRESULT SVGeneralConsumer::GetValue(LONG_PTR a, SHORT b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f, LONG* value) {
  return ForwardDataView([&](IPrDataView* v) { return v->GetValue(a, b, c, d, e, f, value); }, false);
}
HRESULT SVGeneralConsumer::SetValue(LONG_PTR a, SHORT b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f, LONG_PTR g) {
  // Unlike GetValue, this asks for focus to return to the hosted window afterwards.
  return ForwardDataView([&](IPrDataView* v) { return v->SetValue(a, b, c, d, e, f, g); }, true);
}
HRESULT SVGeneralConsumer::Method22(LONG_PTR a, LONG_PTR b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f,
                                    LONG_PTR g) {
  return ForwardDataView([&](IPrDataView* v) { return v->Method22(a, b, c, d, e, f, g); }, true);
}

// --- dispatch ---------------------------------------------------------------

HRESULT HostViewDispatch::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}
HRESULT HostViewDispatch::GetTypeInfo(UINT index, LCID, ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Index 0 is the only valid one, matching the count of 1 reported above.
  if (index != 0) return DISP_E_BADINDEX;
  return oleaut::LoadTypeInfo(LIBID_PrHostLib, 1, 0, IID_IPrHostView, out);
}
HRESULT HostViewDispatch::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  // The riid parameter is reserved in IDispatch and must be IID_NULL.
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  CComPtr<ITypeInfo> info;
  HRESULT hr = GetTypeInfo(0, 0, &info);
  return FAILED(hr) ? hr : info->GetIDsOfNames(names, count, ids);
}
HRESULT HostViewDispatch::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                 EXCEPINFO* excep, UINT* argErr) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  CComPtr<ITypeInfo> info;
  HRESULT hr = GetTypeInfo(0, 0, &info);
  if (FAILED(hr)) return hr;
  // The type information calls through the vtable of the interface it describes, so the pointer
  // must be cast to exactly IPrHostView; another base would lead to the wrong methods.
  return info->Invoke(static_cast<IPrHostView*>(this), id, flags, params, result, excep, argErr);
}

// The data view reports no type information, so GetTypeInfo below rejects every index, including
// 0, after clearing the out pointer.
HRESULT DataViewDispatch::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}
HRESULT DataViewDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** out) {
  if (out) *out = nullptr;
  return DISP_E_BADINDEX;
}

}  // namespace wendrel
