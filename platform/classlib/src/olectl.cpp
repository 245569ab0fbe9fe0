// Control sites and event-sink dispatch.
//
// The site's sink is a small COM object of its own: the control may keep it
// after the site is gone, so the site cuts the sink's link to it when it is
// released, and later events are answered S_OK and ignored.
#include "classlib/olectl.h"

#include <cstdio>

#include "com/runtime.h"
#include "ctlhost/axhost.h"
#include "oleaut/com_error.h"
#include "oleaut/event_sink.h"

namespace {
// Kept per thread, so errors are taken on the thread whose handler raised them.
thread_local std::vector<classlib::CaughtComError> t_caught;
}

std::vector<classlib::CaughtComError> classlib::TakeCaughtComErrors() {
  std::vector<CaughtComError> out;
  // The swap leaves the thread's list empty, so each error is handed out once.
  out.swap(t_caught);
  return out;
}

void classlib::RecordCaughtComError(CaughtComError error) { t_caught.push_back(std::move(error)); }

const AFX_EVENTSINKMAP* CCmdTarget::GetThisEventSinkMap() {
  // The zero control id ends the table, and the null base function in the map ends the chain.
  static const AFX_EVENTSINKMAP_ENTRY entries[] = {{0, 0, nullptr, nullptr}};
  static const AFX_EVENTSINKMAP map = {nullptr, entries};
  return &map;
}
const AFX_EVENTSINKMAP* CCmdTarget::GetEventSinkMap() const { return GetThisEventSinkMap(); }

// Searches the object's own map first, then those of its bases. TRUE means the event was handled
// or its arguments did not fit; after an exception the answer is FALSE with the code in event->hr.
BOOL CCmdTarget::OnEvent(UINT ctrlId, AFX_EVENT* event) {
  if (!event) return FALSE;
  for (const AFX_EVENTSINKMAP* m = GetEventSinkMap(); m; m = m->pfnGetBaseMap ? m->pfnGetBaseMap() : nullptr) {
    for (const AFX_EVENTSINKMAP_ENTRY* e = m->lpEntries; e->nCtrlID; ++e) {
      if (e->nCtrlID != ctrlId || e->dispid != event->dispid) continue;
      BOOL handled = FALSE;
      HRESULT hr = S_OK;
      bool fits = true;
      try {
        fits = e->invoke(this, e->pfn, event->params, &hr, &handled);
      } catch (const oleaut::ComError& error) {
        // Exceptions stop here, since the caller is the control's COM code and must see only an
        // HRESULT. The error is recorded so it can be picked up later.
        classlib::RecordCaughtComError({error.Error(), error.Interface(), error.what(), 0, event->dispid});
        event->hr = error.Error();
        return FALSE;
      } catch (const std::exception& error) {
        classlib::RecordCaughtComError({E_UNEXPECTED, IID_NULL, error.what(), 0, event->dispid});
        event->hr = E_UNEXPECTED;
        return FALSE;
      }
      if (!fits) {
        event->hr = hr;  // the arguments do not fit the handler
        return TRUE;
      }
      // A handler that did not take the event lets the search go on to further entries and base
      // maps.
      if (handled) return TRUE;
    }
    if (!m->pfnGetBaseMap) break;
  }
  return FALSE;
}

class COleControlSite;

namespace {

class EventSink final : public oleaut::EventSinkBase {
 public:
  EventSink(COleControlSite* site, const IID& events) : EventSinkBase(events), site_(site) {}
  // Defined after the site class, because it calls into it.
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;
  void Cut() { site_ = nullptr; }

 private:
  COleControlSite* site_;
};

}  // namespace

class COleControlSite {
 public:
  COleControlSite(CWnd* host, IUnknown* control, UINT id) : host_(host), control_(control), id_(id) {}
  // The sink is still connected while the control closes, so events fired then can reach the
  // container. Only afterwards is the connection ended and the sink cut off.
  ~COleControlSite() {
    Deactivate();
    if (point_) {
      point_->Unadvise(cookie_);
      point_->Release();
    }
    if (sink_) {
      // Has to come before Release: the control may hold another reference, and the sink would
      // then outlive the site it points to.
      sink_->Cut();
      sink_->Release();
    }
    if (control_) control_->Release();
  }
  COleControlSite(const COleControlSite&) = delete;
  COleControlSite& operator=(const COleControlSite&) = delete;

  // Gives the control its site and activates it in place over the site
  // window's client area; false when the control refuses either step.
  bool Activate() {
    CComQIPtr<IOleObject> object(control_);
    if (!object) return false;
    // The control must have its site before it is asked to activate.
    if (FAILED(ctlhost::CreateSite(host_->m_hWnd, &site_)) || FAILED(object->SetClientSite(site_))) return false;
    RECT r{};
    ::GetClientRect(host_->m_hWnd, &r);
    return SUCCEEDED(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, host_->m_hWnd, &r));
  }

  // The control's own window inside the site window, or null.
  HWND ControlWindow() const {
    CComQIPtr<IOleInPlaceObject> inPlace(control_);
    HWND w = nullptr;
    if (!inPlace || FAILED(inPlace->GetWindow(&w))) return nullptr;
    return w;
  }

  // What the site window does for its control on its own messages.
  void OnSiteMessage(UINT message, LPARAM lParam) {
    if (message == WM_SIZE) {
      // WM_SIZE carries the new client width and height, and the control fills that area from 0,
      // 0.
      RECT r{0, 0, static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      if (CComQIPtr<IOleInPlaceObject> inPlace{control_}) inPlace->SetObjectRects(&r, &r);
    } else if (message == WM_SETFOCUS) {
      // The site window passes the focus on, so that typing reaches the control itself.
      if (HWND w = ControlWindow()) ::SetFocus(w);
    } else if (message == WM_DESTROY) {
      // The control is taken out while its parent window still exists. The destructor's later call
      // then finds no site and does nothing.
      Deactivate();
    }
  }

  // Connects the sink to the control's event source; false when it has none.
  bool Connect(const IID* events) {
    IConnectionPointContainer* cpc = nullptr;
    if (FAILED(control_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc))) || !cpc)
      return false;
    IConnectionPoint* cp = nullptr;
    if (events) {
      // With a given interface only that source will do; without one, the first the control lists
      // is taken.
      cpc->FindConnectionPoint(*events, &cp);
    } else {
      IEnumConnectionPoints* e = nullptr;
      if (SUCCEEDED(cpc->EnumConnectionPoints(&e)) && e) {
        ULONG got = 0;
        if (e->Next(1, &cp, &got) != S_OK) cp = nullptr;
        e->Release();
      }
    }
    // The connection point holds its own reference, so the container can go now.
    cpc->Release();
    if (!cp) return false;
    // The sink is made for the interface the source reports, which matters when none was asked
    // for.
    IID iid{};
    cp->GetConnectionInterface(&iid);
    sink_ = new EventSink(this, iid);
    // On failure sink_ stays set and the destructor releases it.
    if (FAILED(cp->Advise(sink_, &cookie_))) {
      cp->Release();
      return false;
    }
    // Stored only after Advise succeeds, so the destructor never ends a connection that was not
    // made. The reference passes to the site.
    point_ = cp;
    return true;
  }

  HRESULT Fire(DISPID dispid, DISPPARAMS* params) {
    // The events go to the object of the site's parent window.
    CWnd* container = host_->m_hWnd ? CWnd::FromHandlePermanent(::GetParent(host_->m_hWnd)) : nullptr;
    // Without a permanent object for the parent window, the event counts as received and is
    // ignored.
    if (!container) return S_OK;
    // Handlers get an empty argument list rather than a null pointer.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    AFX_EVENT ev{dispid, params ? params : &none};
    container->OnEvent(id_, &ev);
    return ev.hr;
  }

  IUnknown* Control() const { return control_; }

 private:
  // Takes the control out of the site window and the site back (once).
  void Deactivate() {
    // Makes the second call harmless, since site_ is released at the end of the first.
    if (!site_ || !control_) return;
    if (CComQIPtr<IOleInPlaceObject> inPlace{control_}) inPlace->InPlaceDeactivate();
    if (CComQIPtr<IOleObject> object{control_}) {
      object->Close(OLECLOSE_NOSAVE);
      // Makes the control drop its reference to the site before the host's own is released.
      object->SetClientSite(nullptr);
    }
    site_.Release();
  }

  CWnd* host_;
  IUnknown* control_;
  UINT id_;
  IConnectionPoint* point_ = nullptr;
  DWORD cookie_ = 0;
  EventSink* sink_ = nullptr;
  CComPtr<IOleClientSite> site_;
};

HRESULT EventSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
  return site_ ? site_->Fire(dispid, params) : S_OK;
}

void AfxReleaseControlSite(CWnd* wnd) {
  if (!wnd || !wnd->m_pCtrlSite) return;
  COleControlSite* site = wnd->m_pCtrlSite;
  // Cleared before the delete, so window messages arriving during the teardown find no site and
  // are not passed to a half-destroyed one.
  wnd->m_pCtrlSite = nullptr;
  delete site;
}

BOOL CWnd::CreateControl(REFCLSID clsid, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                         const IID* events) {
  if (m_hWnd || m_pCtrlSite) return FALSE;
  IUnknown* control = nullptr;
  // The control comes before the window, so an unknown class leaves no empty window behind.
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&control));
  if (FAILED(hr) || !control) {
    std::fprintf(stderr, "control %s could not be created (0x%08X)\n", FormatGuid(clsid).c_str(),
                 static_cast<unsigned>(hr));
    return FALSE;
  }
  if (!CreateEx(0, AfxRegisterWndClass(0), windowName, style | WS_CHILD, rect, parent, id)) {
    control->Release();
    return FALSE;
  }
  // The site takes over the reference to the control, so there is no Release here on the paths
  // below.
  m_pCtrlSite = new COleControlSite(this, control, id);
  if (!m_pCtrlSite->Activate())
    std::fprintf(stderr, "control %s could not be activated in its site\n", FormatGuid(clsid).c_str());
  if (!m_pCtrlSite->Connect(events))
    std::fprintf(stderr, "control %s: no event source connected\n", FormatGuid(clsid).c_str());
  // A control that failed to activate or has no events still counts as created; the messages above
  // are the only sign.
  return TRUE;
}

void AfxControlSiteMessage(CWnd* wnd, UINT message, LPARAM lParam) {
  if (wnd && wnd->m_pCtrlSite) wnd->m_pCtrlSite->OnSiteMessage(message, lParam);
}

// No reference is added, so the pointer is good only while the site lives.
IUnknown* CWnd::GetControlUnknown() const { return m_pCtrlSite ? m_pCtrlSite->Control() : nullptr; }
