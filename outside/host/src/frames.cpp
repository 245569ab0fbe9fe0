// The host stand-in's child frames: a top-level window with a caption strip
// and a client window below it, where the frame's one control lives on a
// control site. Creating the control (slot 7) makes it by ProgID, gives it
// the site and activates it in place; the control-created event (slot 3 of
// PrChildFrameEvents) is posted and fires from the message pump, after slot
// 7 has returned. Closing fires "frame closing" (slot 5) first, then closes
// the control, takes its site back, releases it and destroys the window.
#include <cstring>
#include <string>

#include "com/connection.h"
#include "com/object.h"
#include "com/runtime.h"
#include "ctlhost/axhost.h"
#include "ctlhost/control.h"
#include "ctlhost/factory.h"
#include "host/caption.h"
#include "host/views.h"
#include "gdi/wingdi.h"
#include "host/dispatch_stub.h"
#include "internal.h"
#include "window/winuser.h"

namespace host {
namespace {

using detail::Object;
using detail::Text;

// Runs child frames as COM objects, each over a frame window and a client window. NewFrame makes
// the object and its windows and adds it to the shell record; CreateControl then puts one control
// on a site in the client window. The window procedure finds its Frame through GWLP_USERDATA,
// which is cleared before the window is destroyed. The record holds its frames strongly and they
// hold it weakly, so each slot has to cope with a record that is gone. The free functions at the
// end play the user's part and reach the Frame through OwnFrame.
constexpr const char* kFrameClass = "PelorinChildFrame";
constexpr const char* kClientClass = "PelorinChildFrameClient";
// Lies in the WM_APP range, which Windows leaves to applications, so it cannot be mistaken for a
// system message.
constexpr UINT kFireCreated = WM_APP + 0x41;

// The host's subscriber to a view control: its requests to open a data
// object go to the creator of the object's kind.
class ViewEventsRouter : public com::ObjectRoot, public IPrViewEvents {
 public:
  using Interfaces = com::InterfaceTable<ViewEventsRouter, IPrViewEvents>;
  explicit ViewEventsRouter(std::weak_ptr<ShellRecord> record) : record_(std::move(record)) {}
  HRESULT OpenDataObject(IUnknown* dataObject) override {
    std::shared_ptr<ShellRecord> record = record_.lock();
    if (!record) return E_UNEXPECTED;
    const HRESULT hr = OpenByKind(*record, dataObject);
    // Each routed answer is recorded, failures and the S_FALSE for "no kind matches" included.
    record->viewOpens.push_back(hr);
    return hr;
  }

 private:
  std::weak_ptr<ShellRecord> record_;
};

// The host's subscriber to a control factory: events 1 and 2, recorded.
class FactoryEventsRecorder : public com::ObjectRoot, public NoDispatch<IDispatch> {
 public:
  using Interfaces =
      com::InterfaceTable<FactoryEventsRecorder, IDispatch, com::AnswerAs<&IID_IPrControlFactoryEvents, IDispatch>>;
  explicit FactoryEventsRecorder(std::weak_ptr<ShellRecord> record) : record_(std::move(record)) {}
  // Calls without a VT_I4 in rgvarg[0] are dropped, and the answer is S_OK regardless, so the
  // factory sees no error from its listener.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    std::shared_ptr<ShellRecord> record = record_.lock();
    // Arguments last first: the identity is rgvarg[0] of both events.
    if (record && params && params->cArgs >= 1 && params->rgvarg[0].vt == VT_I4)
      record->factoryEvents.emplace_back(id, params->rgvarg[0].lVal);
    return S_OK;
  }

 private:
  std::weak_ptr<ShellRecord> record_;
};

// Subscribes `sink` to the point of `iid` on `object`; the point and cookie
// for the unsubscription, or null.
CComPtr<IConnectionPoint> Subscribe(IUnknown* object, REFIID iid, IUnknown* sink, DWORD* cookie) {
  // The tests run in order: an object without connection points, one without this point and a
  // refused Advise all give null. The cookie means something only when the returned point is not
  // null.
  CComQIPtr<IConnectionPointContainer> container(object);
  CComPtr<IConnectionPoint> point;
  if (!container || FAILED(container->FindConnectionPoint(iid, &point.p)) || FAILED(point->Advise(sink, cookie)))
    return {};
  return point;
}

// An interface id that Frame lists in its own table, so that OwnFrame can recognise a Frame before
// casting down to it.
inline constexpr IID kOwnFrame = MakeGuid("{4B5A18FF-A347-11D1-B28D-00A0C906B0DC}");

std::string Utf8(const std::u16string& text) {
  BSTR b = oleaut::AllocBstr(text);
  std::string out = oleaut::BstrToUtf8(b);
  SysFreeString(b);
  return out;
}

class Frame : public com::ObjectRoot, public NoDispatch<IPrChildFrame>, public com::ConnectionPointContainer {
 public:
  using Interfaces = com::InterfaceTable<Frame, IPrChildFrame, com::Via<IDispatch, IPrChildFrame>,
                                         IConnectionPointContainer, com::AnswerAs<&kOwnFrame, IPrChildFrame>>;
  Frame(std::shared_ptr<ShellRecord> record, LONG cookie)
      : record_(record), cookie_(cookie), point_(static_cast<IPrChildFrame*>(this), this, IID_PrChildFrameEvents) {
    AddConnectionPoint(&point_);
  }
  bool MakeWindow() {
    RegisterClasses();
    int width = 640, height = 420;
    if (std::shared_ptr<ShellRecord> record = record_.lock()) {
      width = record->frameWidth;
      height = record->frameHeight;
    }
    state_.window = CreateWindowExA(0, kFrameClass, "", WS_OVERLAPPED | WS_CLIPCHILDREN, 0, 0, width, height, nullptr,
                                    nullptr, nullptr, nullptr);
    if (!state_.window) return false;
    // Set only once the window exists, so messages sent during its creation find a null Frame;
    // that is why the window procedure tests self.
    SetWindowLongPtrA(state_.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    RECT r;
    GetClientRect(state_.window, &r);
    // Takes the client area below the caption strip. FrameProc's WM_SIZE keeps this split when the
    // frame is resized.
    client_ = CreateWindowExA(0, kClientClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, kCaptionHeight, r.right,
                              r.bottom - kCaptionHeight, state_.window, nullptr, nullptr, nullptr);
    return client_ != nullptr;
  }
  void FinalRelease() {
    point_.UnadviseAll();
    // Still set only if the frame was not closed, as Close nulls it. The client window is a child
    // and goes with the frame window.
    if (state_.window) {
      SetWindowLongPtrA(state_.window, GWLP_USERDATA, 0);
      DestroyWindow(state_.window);
    }
  }

  const FrameState& State() const { return state_; }

  HRESULT CreateControl(BSTR progId, LONG value1, LONG value2) override {
    // A scripted failure returns before anything is touched. The other slots begin the same way.
    if (HRESULT hr = Note("PrChildFrame", 7, {Text(progId), Text(value1), Text(value2)}); hr != S_OK) return hr;
    // A frame takes one control. Since state_.control is set only further down, a call that failed
    // before that point can be repeated.
    if (state_.control) return E_UNEXPECTED;
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr)) return hr;
    // Has to come before CoCreateInstance, or the factory's event for this very control would have
    // no listener yet.
    SubscribeToFactory(clsid);
    CComPtr<IUnknown> control;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&control.p));
    if (FAILED(hr)) return hr;
    CComQIPtr<IOleObject> object(control);
    if (!object) return E_NOINTERFACE;
    hr = ctlhost::CreateSite(client_, &site_.p);
    if (FAILED(hr)) return hr;
    // The control needs its site before the in-place activation below, which takes place in the
    // site's window.
    hr = object->SetClientSite(site_);
    if (FAILED(hr)) {
      site_.Release();
      return hr;
    }
    RECT r;
    GetClientRect(client_, &r);
    object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, client_, &r);
    state_.control = control;
    state_.progId = std::u16string(oleaut::BstrView(progId));
    com::Object<ViewEventsRouter>* router = nullptr;
    if (SUCCEEDED(com::Object<ViewEventsRouter>::CreateInstance(&router, record_))) {
      // Owns the router during the subscription; after that the control's connection keeps it
      // alive. A control without IPrViewEvents leaves viewEvents_ null, and Close then skips the
      // Unadvise.
      CComPtr<IPrViewEvents> hold(router);
      viewEvents_ = Subscribe(control, IID_IPrViewEvents, hold, &viewCookie_);
    }
    // The control-created event comes from the pump, once this call is over.
    PostMessageA(state_.window, kFireCreated, 0, 0);
    return S_OK;
  }
  HRESULT Activate() override { return Note("PrChildFrame", 8); }
  HRESULT PrepareDock(LONG value) override { return Note("PrChildFrame", 9, {Text(value)}); }
  HRESULT GetCaption(BSTR* caption) override {
    // Cleared before the call is noted, so the caller finds null after a scripted failure too.
    if (caption) *caption = nullptr;
    if (HRESULT hr = Note("PrChildFrame", 10); hr != S_OK) return hr;
    if (!caption) return E_POINTER;
    *caption = oleaut::AllocBstr(state_.caption);
    return *caption ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT SetCaption(BSTR caption) override {
    if (HRESULT hr = Note("PrChildFrame", 11, {Text(caption)}); hr != S_OK) return hr;
    state_.caption = std::u16string(oleaut::BstrView(caption));
    if (state_.window) {
      // The window text is set as UTF-8, but the strip is painted from state_.caption, so the
      // window must also be invalidated to show the new title.
      SetWindowTextA(state_.window, Utf8(state_.caption).c_str());
      InvalidateRect(state_.window, nullptr, TRUE);
    }
    return S_OK;
  }
  HRESULT AddCommandTarget(IUnknown* target) override {
    if (HRESULT hr = Note("PrChildFrame", 14, {Object(target)}); hr != S_OK) return hr;
    if (!target) return E_POINTER;
    // Holds a reference until Close; a target added twice is listed twice.
    state_.targets.emplace_back(target);
    return S_OK;
  }
  HRESULT GetState(LONG* state) override {
    if (state) *state = 0;
    if (HRESULT hr = Note("PrChildFrame", 18); hr != S_OK) return hr;
    if (!state) return E_POINTER;
    *state = state_.state;
    return S_OK;
  }
  HRESULT SetState(LONG state) override {
    if (HRESULT hr = Note("PrChildFrame", 19, {Text(state)}); hr != S_OK) return hr;
    state_.state = state;
    // Zero hides the window and any other value shows it, while the number itself is kept: after
    // SetState(3), GetState answers 3.
    if (state_.window) ShowWindow(state_.window, state ? SW_SHOW : SW_HIDE);
    return S_OK;
  }
  HRESULT ViewFailed(void* view) override { return Note("PrChildFrame", 22, {Object(view)}); }
  HRESULT DockAsTab(IPrChildFrame* other) override {
    if (HRESULT hr = Note("PrChildFrame", 26, {Object(other)}); hr != S_OK) return hr;
    if (!other) return E_POINTER;
    // Only recorded; no window moves. The reference is strong, so two frames docked to each other
    // keep each other alive until one of them is closed.
    state_.tabs.emplace_back(other);
    return S_OK;
  }

  // The user closes the frame.
  HRESULT Close() {
    // Closing a closed frame answers S_FALSE and fires no second event.
    if (state_.closed) return S_FALSE;
    // A subscriber may drop the last outside reference during the event; this one keeps the frame
    // alive to the end of the method.
    CComPtr<IPrChildFrame> keep(this);
    // Fired while the control, its site and the window still exist, so subscribers can still use
    // them.
    FireEach([](PrChildFrameEvents* sink) { sink->FrameClosing(); });
    // Unsubscribes while the control is still open; the cookie is valid only for this connection
    // point.
    if (viewEvents_) viewEvents_->Unadvise(viewCookie_);
    viewEvents_.Release();
    if (CComQIPtr<IOleObject> object{state_.control.get()}) {
      // The order matters: the control leaves its in-place state, then closes without saving, and
      // only then loses its site.
      if (CComQIPtr<IOleInPlaceObject> inPlace{state_.control.get()}) inPlace->InPlaceDeactivate();
      object->Close(OLECLOSE_NOSAVE);
      object->SetClientSite(nullptr);
    }
    site_.Release();
    state_.control.Release();
    state_.targets.clear();
    state_.tabs.clear();
    state_.closed = true;
    // After this, a later Copy or Focus on the closed frame finds no subscribers.
    point_.UnadviseAll();
    if (state_.window) {
      // Messages sent during the destruction then find no Frame and cannot reach the half-closed
      // object.
      SetWindowLongPtrA(state_.window, GWLP_USERDATA, 0);
      DestroyWindow(state_.window);
      state_.window = nullptr;
      client_ = nullptr;
    }
    return S_OK;
  }
  HRESULT Copy(IUnknown** copy) {
    std::shared_ptr<ShellRecord> record = record_.lock();
    if (!record) return E_UNEXPECTED;
    CComPtr<IUnknown> made;
    // The copy shares the record and the cookie but starts with no control, an empty caption and
    // state 0.
    HRESULT hr = detail::NewFrame(record, cookie_, &made.p);
    if (FAILED(hr)) return hr;
    FireEach([&](PrChildFrameEvents* sink) { sink->FrameCopied(made); });
    // Gives the caller a reference of its own; until here `made` kept the new frame alive through
    // the event.
    return made.CopyTo(copy);
  }
  // Only fires the event; the window focus is not moved.
  HRESULT Focus() {
    FireEach([](PrChildFrameEvents* sink) { sink->Focus(); });
    return S_OK;
  }

 private:
  // The host hears of every control its factory makes and destroys: one
  // subscriber per record and factory.
  void SubscribeToFactory(REFCLSID clsid) {
    std::shared_ptr<ShellRecord> record = record_.lock();
    CComPtr<IUnknown> factory;
    // Failure is passed over without an answer: recording factory events is an extra, and the
    // control is still created.
    if (!record || FAILED(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown,
                                           reinterpret_cast<void**>(&factory.p))))
      return;
    for (const auto& known : record->subscribedFactories)
      if (known.p == factory.p) return;
    com::Object<FactoryEventsRecorder>* recorder = nullptr;
    if (FAILED(com::Object<FactoryEventsRecorder>::CreateInstance(&recorder, record_))) return;
    CComPtr<IDispatch> hold(recorder);
    DWORD cookie = 0;
    // The factory is remembered only when the subscription succeeds, so a failed one is tried
    // again with the next control of that class.
    if (Subscribe(factory, IID_IPrControlFactoryEvents, hold, &cookie)) record->subscribedFactories.push_back(factory);
  }

  template <class F>
  void FireEach(F fn) {
    point_.ForEachSink([&](IUnknown* sink) {
      CComQIPtr<PrChildFrameEvents> events(sink);
      // Subscribers that do not offer PrChildFrameEvents are skipped.
      if (events) fn(events.get());
    });
  }

  static Frame* Of(HWND hwnd) { return reinterpret_cast<Frame*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)); }

  static LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Frame* self = Of(hwnd);
    switch (message) {
      case kFireCreated:
        if (self && self->state_.control) {
          // A subscriber may close the frame during this event, which releases state_.control; the
          // two local references keep the frame and the control alive until every sink has run.
          CComPtr<IPrChildFrame> keep(self);
          CComPtr<IUnknown> control = self->state_.control;
          self->FireEach([&](PrChildFrameEvents* sink) { sink->ControlCreated(control); });
        }
        return 0;
      case WM_SIZE:
        // lParam holds the new width in its low word and the height in its high word: 640 by 420
        // gives the client 640 by 420 - kCaptionHeight. client_ is still null until MakeWindow has
        // made it.
        if (self && self->client_)
          MoveWindow(self->client_, 0, kCaptionHeight, LOWORD(lParam), HIWORD(lParam) - kCaptionHeight, TRUE);
        return 0;
      case WM_PAINT: {
        // BeginPaint also marks the area as painted; without it Windows would keep sending
        // WM_PAINT.
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        const std::string caption = self ? Utf8(self->state_.caption) : std::string();
        PaintCaptionStrip(dc, r.right, caption.c_str());
        EndPaint(hwnd, &ps);
        return 0;
      }
      default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
  }
  static LRESULT ClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Moving the client window from FrameProc lands here in turn, so a resize of the frame travels
    // down to the control.
    if (message == WM_SIZE) {
      // The control's window fills the client area.
      if (HWND child = GetWindow(hwnd, GW_CHILD)) MoveWindow(child, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  static void RegisterClasses() {
    // The initialiser of a local static runs once, so the classes are registered by the first
    // frame made and later calls do nothing.
    static const bool done = [] {
      WNDCLASSA frame{};
      frame.lpfnWndProc = FrameProc;
      frame.lpszClassName = kFrameClass;
      frame.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
      RegisterClassA(&frame);
      WNDCLASSA client{};
      client.lpfnWndProc = ClientProc;
      client.lpszClassName = kClientClass;
      client.hbrBackground = GetSysColorBrush(COLOR_APPWORKSPACE);
      RegisterClassA(&client);
      return true;
    }();
    (void)done;
  }

  HRESULT Note(const char* object, int slot, std::vector<std::string> args = {}) {
    std::shared_ptr<ShellRecord> record = record_.lock();
    // With the record gone, calls are no longer recorded but the slots still work, as S_OK lets
    // them go on.
    return record ? record->Note(object, slot, std::move(args)) : S_OK;
  }

  // Weak: the record keeps its frames.
  std::weak_ptr<ShellRecord> record_;
  // Passed on to copies of this frame; nothing else here reads it.
  LONG cookie_;
  com::ConnectionPoint point_;
  FrameState state_;
  HWND client_ = nullptr;
  CComPtr<IOleClientSite> site_;
  CComPtr<IConnectionPoint> viewEvents_;
  DWORD viewCookie_ = 0;
};

Frame* OwnFrame(IUnknown* frame) {
  if (!frame) return nullptr;
  CComPtr<IPrChildFrame> own;
  // A null pointer or a foreign object ends as null, which the callers below turn into
  // E_INVALIDARG or an empty state.
  if (FAILED(frame->QueryInterface(kOwnFrame, reinterpret_cast<void**>(&own.p)))) return nullptr;
  return static_cast<Frame*>(own.p);  // the caller holds the frame
}

}  // namespace

namespace detail {

HRESULT NewFrame(std::shared_ptr<ShellRecord> record, LONG cookie, IUnknown** out) {
  com::Object<Frame>* frame = nullptr;
  HRESULT hr = com::Object<Frame>::CreateInstance(&frame, record, cookie);
  if (FAILED(hr)) return hr;
  // If MakeWindow fails, releasing this reference destroys the frame, and FinalRelease removes a
  // frame window made without its client.
  CComPtr<IPrChildFrame> keep(frame);
  if (!frame->MakeWindow()) return E_FAIL;
  // The record's own reference: the frame lives on after its callers let go.
  record->frames.emplace_back(static_cast<IPrChildFrame*>(frame));
  return frame->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
}

}  // namespace detail

HRESULT CloseFrame(IUnknown* frame) {
  Frame* own = OwnFrame(frame);
  return own ? own->Close() : E_INVALIDARG;
}

HRESULT CopyFrame(IUnknown* frame, IUnknown** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  Frame* own = OwnFrame(frame);
  return own ? own->Copy(copy) : E_INVALIDARG;
}

HRESULT FocusFrame(IUnknown* frame) {
  Frame* own = OwnFrame(frame);
  return own ? own->Focus() : E_INVALIDARG;
}

FrameState FrameStateOf(IUnknown* frame) {
  Frame* own = OwnFrame(frame);
  // The answer is a copy that does not follow later changes, but its pointers hold references, so
  // keeping it keeps the control, targets and tabs alive.
  return own ? own->State() : FrameState{};
}

void PumpMessages() {
  MSG msg;
  // The null window takes in all windows of this thread. Messages posted by a handler during the
  // loop are delivered too, and an empty queue ends the loop without waiting.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace host
