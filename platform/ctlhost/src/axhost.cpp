// Control sites in host windows, the composite-dialog creation that hands
// them their init streams, and event subscriptions.
//
// Per host window one Site object (IOleClientSite + IOleInPlaceSite) holds
// the control; the window map from host handle to site is touched only on
// the window's own thread, as windows are.
#include "ctlhost/axhost.h"

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "com/object.h"
#include "oleaut/event_sink.h"
#include "com/persist.h"
#include "com/runtime.h"
#include "com/storage.h"
#include "ctlhost/control_base.h"

namespace ctlhost {
namespace {

// Tells the control about its surroundings from a single fact, the host window's handle.
// Notifications are accepted without effect, while requests that need a moniker, a container, a
// new layout or scrolling are declined. IOleWindow is answered through IOleInPlaceSite, which
// derives from it.
class Site : public com::ObjectRoot, public IOleClientSite, public IOleInPlaceSite {
 public:
  using Interfaces = com::InterfaceTable<Site, IOleClientSite, IOleInPlaceSite, com::Via<IOleWindow, IOleInPlaceSite>>;
  explicit Site(HWND host) : host_(host) {}

  // IOleClientSite
  HRESULT SaveObject() override { return E_NOTIMPL; }
  HRESULT GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  HRESULT GetContainer(IOleContainer** container) override {
    if (container) *container = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL) override { return S_OK; }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow, IOleInPlaceSite
  HRESULT GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = host_;
    // After Cut the caller gets a null window together with E_FAIL.
    return host_ ? S_OK : E_FAIL;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT CanInPlaceActivate() override { return S_OK; }
  HRESULT OnInPlaceActivate() override { return S_OK; }
  HRESULT OnUIActivate() override { return S_OK; }
  // Every out pointer is optional. There is no frame or document object to offer, so position and
  // clip are both the host's whole client area, or an empty rectangle once the site has been cut.
  HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT position, LPRECT clip,
                           LPOLEINPLACEFRAMEINFO info) override {
    if (frame) *frame = nullptr;
    if (doc) *doc = nullptr;
    RECT r{};
    if (host_) GetClientRect(host_, &r);
    if (position) *position = r;
    if (clip) *clip = r;
    if (info) {
      info->fMDIApp = FALSE;
      info->hwndFrame = host_ ? GetParent(host_) : nullptr;
      info->haccel = nullptr;
      info->cAccelEntries = 0;
    }
    return S_OK;
  }
  HRESULT Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT OnUIDeactivate(BOOL) override { return S_OK; }
  HRESULT OnInPlaceDeactivate() override { return S_OK; }
  HRESULT DiscardUndoState() override { return S_OK; }
  HRESULT DeactivateAndUndo() override { return S_OK; }
  HRESULT OnPosRectChange(LPCRECT) override { return S_OK; }

  // A control may keep its reference to the site longer than the window lives. ReleaseHosted calls
  // this first, so that such a site no longer hands out a dead handle.
  void Cut() { host_ = nullptr; }

 private:
  HWND host_;
};

struct Hosted {
  CComPtr<IUnknown> control;
  // Owns one reference, which ReleaseHosted gives back; a plain pointer does not do so by itself.
  com::ObjectNoLock<Site>* site = nullptr;  // counted
};

// One map per thread: a lookup from another thread finds nothing, even for a live host window.
std::map<HWND, Hosted>& HostMap() {
  static thread_local std::map<HWND, Hosted> map;
  return map;
}

// The init streams of the dialog being created on this thread.
thread_local std::span<const ControlInit> t_pendingInits;

// The host window's text is the class id to create, and its dialog control id selects the init
// stream. An empty result means that no control was made. A control that refuses its init data, or
// fails to activate, is still returned and hosted.
CComPtr<IUnknown> CreateHosted(HWND host, const CREATESTRUCTA* cs, Site* site) {
  std::optional<GUID> clsid = cs->lpszName ? ParseGuid(std::string_view(cs->lpszName)) : std::nullopt;
  if (!clsid) {
    std::fprintf(stderr, "control host: \"%s\" is not a class id\n", cs->lpszName ? cs->lpszName : "");
    return {};
  }
  CComPtr<IUnknown> control;
  HRESULT hr =
      CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&control));
  if (FAILED(hr) || !control) {
    std::fprintf(stderr, "control host: %s could not be created (0x%08X)\n", cs->lpszName, static_cast<unsigned>(hr));
    return {};
  }
  // For a child window hMenu carries the control id, for example 301, not a menu.
  const WORD id = static_cast<WORD>(reinterpret_cast<UINT_PTR>(cs->hMenu));
  CComQIPtr<IPersistStreamInit> persist(control.get());
  if (persist) {
    const ControlInit* init = nullptr;
    // There is no early exit, so with duplicate ids the last entry wins.
    for (const ControlInit& i : t_pendingInits)
      if (i.controlId == id) init = &i;
    if (init) {
      CComPtr<IStream> stream;
      if (SUCCEEDED(com::CreateMemoryStream(init->stream.data(), init->stream.size(), &stream)))
        hr = persist->Load(stream);
      else
        hr = E_OUTOFMEMORY;
    } else {
      hr = persist->InitNew();
    }
    if (FAILED(hr))
      std::fprintf(stderr, "control host: %s refused its init data (0x%08X)\n", cs->lpszName,
                   static_cast<unsigned>(hr));
  }
  CComQIPtr<IOleObject> object(control.get());
  if (object) {
    // The site goes in before the verb, because a control may ask it for its window or rectangles
    // while activating. The rectangle starts at 0,0 since it is relative to the host, the
    // control's parent: a 200 by 100 host gives {0, 0, 200, 100}.
    object->SetClientSite(site);
    RECT r{0, 0, cs->cx, cs->cy};
    object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, host, &r);
  }
  return control;
}

void ReleaseHosted(HWND host) {
  auto it = HostMap().find(host);
  if (it == HostMap().end()) return;
  // The entry leaves the map before the control is called. Calls made back into this window during
  // teardown then find no control, and no iterator is held across foreign code. A second call for
  // the same host returns at the lookup above.
  Hosted hosted = std::move(it->second);
  HostMap().erase(it);
  if (hosted.control) {
    if (CComQIPtr<IOleInPlaceObject> inPlace{hosted.control.get()}) inPlace->InPlaceDeactivate();
    if (CComQIPtr<IOleObject> object{hosted.control.get()}) {
      object->Close(OLECLOSE_NOSAVE);
      object->SetClientSite(nullptr);
    }
  }
  // Released here and not at the end of the scope, so that the control lets go while its site
  // still knows the window.
  hosted.control.Release();
  if (hosted.site) {
    hosted.site->Cut();
    hosted.site->Release();
  }
}

LRESULT HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      auto* site = com::ObjectNoLock<Site>::Create(hwnd);
      // The reference stays valid if the control creates further hosts while loading, because
      // insertions into a std::map do not move its elements. Until CreateHosted returns, the
      // control is null and WM_SIZE passes it over.
      Hosted& hosted = HostMap()[hwnd];
      hosted.site = site;
      if (site) hosted.control = CreateHosted(hwnd, reinterpret_cast<CREATESTRUCTA*>(lParam), site);
      // Zero even when no control could be made: the host stays as an empty window, where -1 would
      // make its creation fail.
      return 0;
    }
    case WM_SIZE: {
      auto it = HostMap().find(hwnd);
      if (it != HostMap().end() && it->second.control) {
        // lParam packs the new client width in its low word and the height in its high word, so a
        // borderless host resized to 321 by 123 gives {0, 0, 321, 123}.
        RECT r{0, 0, LOWORD(lParam), HIWORD(lParam)};
        if (CComQIPtr<IOleInPlaceObject> inPlace{it->second.control.get()}) inPlace->SetObjectRects(&r, &r);
      }
      return 0;
    }
    case WM_SETFOCUS:
      if (HWND inner = ControlWindowOf(hwnd)) SetFocus(inner);
      return 0;
    // Windows sends WM_DESTROY to a parent before its children are destroyed, so the control's
    // window still exists while the control is closed.
    case WM_DESTROY: ReleaseHosted(hwnd); return 0;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

}  // namespace

// Registration is tried once per process, and a failure is remembered as well: later calls return
// false without another try.
bool RegisterHostClass() {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &HostProc;
    wc.lpszClassName = kAxHostClass;
    return RegisterClassA(&wc) != 0;
  }();
  return registered;
}

// The hosts receive WM_CREATE inside CreateDialogParamA on this thread, so the streams reach
// CreateHosted through the thread's variable and need to live only for this call. The previous
// value is put back because a control may itself create a composite dialog while it loads.
HWND CreateCompositeDialog(HINSTANCE instance, UINT templateId, HWND parent, DLGPROC proc, LPARAM param,
                           std::span<const ControlInit> inits) {
  if (!RegisterHostClass()) return nullptr;
  const auto previous = t_pendingInits;
  t_pendingInits = inits;
  HWND dialog = CreateDialogParamA(instance, MAKEINTRESOURCEA(templateId), parent, proc, param);
  t_pendingInits = previous;
  return dialog;
}

// Such a site has no map entry: the caller owns its reference, and ControlOfWindow knows nothing
// of it.
HRESULT CreateSite(HWND window, IOleClientSite** out) {
  if (!out) return E_POINTER;
  *out = com::ObjectNoLock<Site>::Create(window);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// On success the caller owns a reference and must release it. An unknown window and a host without
// a control both give E_INVALIDARG and a null pointer.
HRESULT ControlOfWindow(HWND host, IUnknown** control) {
  if (!control) return E_POINTER;
  *control = nullptr;
  auto it = HostMap().find(host);
  if (it == HostMap().end() || !it->second.control) return E_INVALIDARG;
  return it->second.control.CopyTo(control);
}

// Asks the control each time and caches nothing, so a window that the control has recreated is
// found.
HWND ControlWindowOf(HWND host) {
  auto it = HostMap().find(host);
  if (it == HostMap().end() || !it->second.control) return nullptr;
  CComQIPtr<IOleWindow> window(it->second.control.get());
  HWND inner = nullptr;
  if (!window || FAILED(window->GetWindow(&inner))) return nullptr;
  return inner;
}

struct EventConnection::Sink final : oleaut::EventSinkBase {
  explicit Sink(EventHandler h, IID events) : EventSinkBase(events), handler(std::move(h)) {}
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    if (!handler) return S_OK;  // the subscription has gone; the control kept the sink
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // A null params is replaced by an empty argument list, so the handler may read the count
    // without a test.
    return handler(id, params ? params : &none);
  }
  EventHandler handler;
};

// Subscribes to the first connection point the control enumerates, whatever its interface. The
// sink is built with the id that the point reports, so it can answer for that interface when
// advised.
std::unique_ptr<EventConnection> EventConnection::Connect(IUnknown* control, EventHandler handler) {
  if (!control) return nullptr;
  CComQIPtr<IConnectionPointContainer> container(control);
  if (!container) return nullptr;
  CComPtr<IEnumConnectionPoints> points;
  if (FAILED(container->EnumConnectionPoints(&points)) || !points) return nullptr;
  CComPtr<IConnectionPoint> point;
  ULONG got = 0;
  if (points->Next(1, &point, &got) != S_OK || !point) return nullptr;
  IID iid{};
  if (FAILED(point->GetConnectionInterface(&iid))) return nullptr;
  std::unique_ptr<EventConnection> connection(new EventConnection);
  connection->sink_ = new Sink(std::move(handler), iid);
  // On failure point_ is still empty, so the connection's destructor skips Unadvise and only
  // releases the sink.
  if (FAILED(point->Advise(connection->sink_, &connection->cookie_))) return nullptr;
  connection->point_ = point;
  return connection;
}

EventConnection::~EventConnection() {
  if (point_) point_->Unadvise(cookie_);
  if (sink_) {
    // The control may hold its own reference to the sink, so the handler is emptied before ours
    // goes; a late event then returns S_OK without touching what the handler captured.
    sink_->handler = nullptr;
    sink_->Release();
  }
}

// The fallback is returned when the site has no IDispatch, the call fails, or the value is not a
// plain colour: 0x00C0C0C0 is taken, 0x8000000F is not.
COLORREF AmbientBackColor(IUnknown* site, COLORREF fallback) {
  constexpr DISPID kAmbientBackColor = -701;
  CComQIPtr<IDispatch> ambient(site);
  if (!ambient) return fallback;
  VARIANT value;
  VariantInit(&value);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  HRESULT hr = ambient->Invoke(kAmbientBackColor, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value,
                               nullptr, nullptr);
  COLORREF color = fallback;
  // Colours with the high byte set name system colours, which a site without
  // them cannot mean here; only plain RGB values are taken.
  if (SUCCEEDED(hr) && (value.vt == VT_I4 || value.vt == VT_UI4) && (value.ulVal >> 24) == 0) color = value.ulVal;
  // The answer may be of a type that owns memory, such as a string, even when it is not used.
  VariantClear(&value);
  return color;
}

}  // namespace ctlhost
