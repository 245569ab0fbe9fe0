// Child frames, their sinks and the hand-over to the viewer.
#include "frames.h"

#include <map>

#include "MaltroveAI/ids.h"
#include "com/connection.h"
#include "com/object.h"
#include "com/runtime.h"
#include "host/views.h"
#include "oleaut/smart.h"
#include "window/winuser.h"

namespace maltroveai {
namespace {

// The frame table: uncounted; an entry goes when its frame closes.
struct FrameTable {
  std::map<std::uint32_t, IPrChildFrame*> frames;
  // Only ever counted up, so a number given back by a closed frame is not handed out next: with 1
  // and 2 given and 1 forgotten, the next frame gets 3.
  std::uint32_t next = 1;
};
// Built on first call, so no other static needs to exist before it.
FrameTable& Frames() {
  static FrameTable table;
  return table;
}
// The map is keyed by handle, so finding a frame means walking the values. erase returns the
// following entry, which keeps the walk valid. A frame that never got a handle changes nothing.
void ForgetFrame(IPrChildFrame* frame) {
  auto& frames = Frames().frames;
  for (auto it = frames.begin(); it != frames.end();) it = it->second == frame ? frames.erase(it) : std::next(it);
}

// The wait cursor for a scope.
class WaitCursor {
 public:
  // SetCursor answers the cursor it replaced; the destructor puts that one back on every way out
  // of the scope.
  WaitCursor() : previous_(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

// The null test lets the hand-over set its progress captions without asking first whether it has a
// frame.
HRESULT SetFrameCaption(IPrChildFrame* frame, const char16_t* caption) {
  return frame ? frame->SetCaption(CComBSTR(caption)) : E_POINTER;
}

}  // namespace

// Subscribe ties the sink to one frame, ControlCreated passes the data on, and FrameClosing drops
// data, frame and subscription. By COM rules the connection point counts the sink while the sink
// counts the point, so neither goes until Disconnect breaks that ring.
class FrameSink : public com::ObjectRoot, public PrChildFrameEvents {
 public:
  using Interfaces = com::InterfaceTable<FrameSink, PrChildFrameEvents>;
  FrameSink(FrameOwner* owner, IPrDataObject* dataObject) : m_pOwner(owner), m_pDataObject(dataObject) {}

  bool HoldsData() const { return m_pDataObject != nullptr; }
  CComPtr<IPrChildFrame> Frame() const { return m_pFrame; }

  // Subscribes this sink to a frame's events.
  HRESULT Subscribe(IUnknown* frame) {
    CComQIPtr<IConnectionPointContainer> container(frame);
    if (!container) return E_FAIL;
    CComPtr<IConnectionPoint> point;
    HRESULT hr = container->FindConnectionPoint(IID_PrChildFrameEvents, &point.p);
    if (FAILED(hr)) return hr;
    DWORD cookie = 0;
    hr = point->Advise(static_cast<PrChildFrameEvents*>(this), &cookie);
    if (FAILED(hr)) return hr;
    // The members are set only once Advise has succeeded, so a failed subscription leaves
    // Disconnect nothing to undo.
    m_pPoint = point;
    m_nCookie = cookie;
    // Stays null when the object answers no IPrChildFrame; the subscription still counts as made,
    // which is why later steps test m_pFrame.
    m_pFrame = CComQIPtr<IPrChildFrame>(frame);
    return S_OK;
  }

  HRESULT ControlCreated(IUnknown* control) override {
    if (!HoldsData()) return S_OK;
    return HandOver(control);
  }
  HRESULT Event4(LONG_PTR) override { return S_OK; }
  HRESULT FrameClosing() override {
    // Unadvise can drop the last reference to this sink, so one is held until the method returns.
    CComPtr<PrChildFrameEvents> keep(this);
    // From here on HoldsData answers false, and a late ControlCreated hands nothing over.
    m_pDataObject.Release();
    Disconnect();
    return S_OK;
  }
  HRESULT FrameCopied(IUnknown* newFrame) override {
    CComQIPtr<IPrChildFrame> copy(newFrame);
    if (copy && m_pFrame) {
      CComBSTR caption;
      if (SUCCEEDED(m_pFrame->GetCaption(&caption))) copy->SetCaption(caption);
      LONG state = 0;
      if (SUCCEEDED(m_pFrame->GetState(&state))) copy->SetState(state);
    }
    com::Object<FrameSink>* inert = nullptr;
    if (SUCCEEDED(com::Object<FrameSink>::CreateInstance(&inert, m_pOwner, nullptr))) {
      // Holds the new sink during Subscribe. Afterwards the connection's own reference keeps it
      // alive; if the subscription fails, it goes here.
      CComPtr<PrChildFrameEvents> hold(inert);
      inert->Subscribe(newFrame);
    }
    return S_OK;
  }
  HRESULT Event7() override { return S_OK; }
  HRESULT Event8() override { return S_OK; }
  HRESULT Event9(LONG_PTR) override { return S_OK; }
  HRESULT Event10(LONG_PTR, LONG_PTR, LONG* out) override {
    if (out) *out = 0;
    return S_OK;
  }
  HRESULT Event11(LONG* out) override {
    if (out) *out = 0;
    return S_OK;
  }
  // The window number is known only after a successful hand-over, and the window may have been
  // destroyed since, so it is checked before the message is sent.
  HRESULT Focus() override {
    if (!HoldsData() && !m_nViewerWindow) return S_OK;
    HWND viewer = reinterpret_cast<HWND>(static_cast<UINT_PTR>(m_nViewerWindow));
    if (m_nViewerWindow && IsWindow(viewer)) SendMessageA(viewer, WM_SETFOCUS, 0, 0);
    return S_OK;
  }
  HRESULT Event13() override { return S_OK; }
  HRESULT Event14(LONG_PTR) override { return S_OK; }

 private:
  // Gives the data object to the control the frame has just reported. The command object and the
  // view are both required before anything is shown; IRAVAradiv is optional and adds only the
  // frame link, the caption and the window number.
  HRESULT HandOver(IUnknown* control) {
    WaitCursor wait;
    CComPtr<IUnknown> keep(control);
    CComQIPtr<IPrHostView> view(control);
    CComPtr<IUnknown> commands;
    const HRESULT made =
        CoCreateInstance(CLSID_PrDataViewCommand, nullptr, 0x17, IID_IUnknown, reinterpret_cast<void**>(&commands.p));
    // The creation result alone does not tell which part is lacking: with the command object made
    // but no IPrHostView on the control, `made` is a success and E_NOINTERFACE is answered
    // instead.
    if (!view || !commands) {
      SetFrameCaption(m_pFrame, u"Sampling - [Error!!!!] ");
      return FAILED(made) ? made : E_NOINTERFACE;
    }
    SetFrameCaption(m_pFrame, u"Sampling   [Please wait...]");
    CComQIPtr<IRAVAradiv> viewer(control);
    if (viewer) viewer->SetChildFrame(m_pFrame);
    const HRESULT hr = view->ShowDataObject(m_pDataObject);
    // Any result but S_OK counts as a failed view, S_FALSE included, and is passed back unchanged.
    if (hr != S_OK) {
      SetFrameCaption(m_pFrame, u"Sampling - [Error!!!!] ");
      if (m_pFrame) {
        // A local copy, so a pointer written back by the call does not alter `control`.
        IUnknown* shown = control;
        m_pFrame->ViewFailed(&shown);
      }
      return hr;
    }
    if (m_pFrame) {
      // Done only after the data is shown, so a failed view leaves no command targets on the
      // frame.
      m_pFrame->AddCommandTarget(commands);
      m_pFrame->AddCommandTarget(control);
    }
    CComBSTR caption;
    if (viewer) {
      viewer->GetCaption(&caption);
      ULONG window = 0;
      if (SUCCEEDED(viewer->GetHwnd(&window))) m_nViewerWindow = window;
    }
    if (m_pFrame) m_pFrame->SetCaption(caption);
    return hr;
  }

  void Disconnect() {
    // Must come before the release: the table's pointer is uncounted and would outlive the frame
    // it names.
    if (m_pFrame) ForgetFrame(m_pFrame);
    m_pFrame.Release();
    if (m_pPoint) {
      // The member is emptied before Unadvise, so a call coming back in finds nothing left to
      // disconnect, while the local keeps the point alive for the call.
      CComPtr<IConnectionPoint> point = m_pPoint;
      m_pPoint.Release();
      point->Unadvise(m_nCookie);
    }
    m_nCookie = 0;
  }

  FrameOwner* m_pOwner;  // not counted: the add-in outlives its frames
  CComPtr<IPrChildFrame> m_pFrame;
  CComPtr<IConnectionPoint> m_pPoint;
  DWORD m_nCookie = 0;
  CComPtr<IPrDataObject> m_pDataObject;  // open-request sinks only, until the frame closes
  ULONG m_nViewerWindow = 0;             // 0 until the hand-over knows it
};

OpenRequest::OpenRequest(FrameOwner* owner, IPrDataObject* dataObject) {
  com::Object<FrameSink>* sink = nullptr;
  if (SUCCEEDED(com::Object<FrameSink>::CreateInstance(&sink, owner, dataObject))) {
    // The request's own reference, given back by the destructor.
    sink->AddRef();
    m_pSink = sink;
  }
}

OpenRequest::~OpenRequest() { ReleaseSink(m_pSink); }

bool OpenRequest::IsReady() const { return m_pSink && m_pSink->HoldsData(); }

void ReleaseSink(FrameSink* sink) {
  if (sink) sink->Release();
}

FrameSink* OpenChildFrame(FrameOwner* owner, const char16_t* progId, const char16_t* caption, LONG value1, LONG value2,
                          FrameSink* sink, bool show) {
  IPrUIService* ui = owner->FrameService();
  if (!ui) return nullptr;
  CComPtr<IUnknown> frame;
  if (FAILED(ui->CreateChildFrame(owner->FrameCookie(), &frame.p)) || !frame) return nullptr;
  CComPtr<PrChildFrameEvents> used;
  if (sink) {
    used = sink;
  } else {
    com::Object<FrameSink>* inert = nullptr;
    if (FAILED(com::Object<FrameSink>::CreateInstance(&inert, owner, nullptr))) return nullptr;
    used = inert;
  }
  auto* subscribed = static_cast<FrameSink*>(used.p);
  // The subscription must stand before CreateControl, since the event reporting the new control is
  // what starts the hand-over.
  if (FAILED(subscribed->Subscribe(frame))) return nullptr;
  owner->OnFrameCreated(frame);
  CComQIPtr<IPrChildFrame> child(frame);
  if (!child) return nullptr;
  child->CreateControl(CComBSTR(progId), value1, value2);
  if (caption && *caption) child->SetCaption(CComBSTR(caption));
  child->SetState(show ? 1 : 0);
  // This reference is the caller's, to be ended with ReleaseSink; the one in `used` goes on
  // return.
  subscribed->AddRef();
  return subscribed;
}

CComPtr<IPrChildFrame> FrameOf(FrameSink* sink) { return sink ? sink->Frame() : CComPtr<IPrChildFrame>(); }

bool DockAsTab(IUnknown* parent, FrameSink* child) {
  CComQIPtr<IPrChildFrame> frame(parent);
  CComPtr<IPrChildFrame> tab = FrameOf(child);
  if (!frame || !tab) return false;
  return SUCCEEDED(frame->DockAsTab(tab));
}

// A frame keeps its number for as long as it is in the table: the first frame asked about gets 1,
// asking again gives 1, a second frame gets 2. Null gives 0 and makes no entry.
std::uint32_t FrameHandleOf(IPrChildFrame* frame) {
  if (!frame) return 0;
  auto& table = Frames();
  for (const auto& [handle, held] : table.frames)
    if (held == frame) return handle;
  const std::uint32_t handle = table.next++;
  table.frames[handle] = frame;
  return handle;
}

// The table's bare pointer becomes a counted one here, which relies on the closing frame's sink
// having removed its entry.
CComPtr<IPrChildFrame> FrameOfHandle(std::uint32_t handle) {
  auto it = Frames().frames.find(handle);
  return it == Frames().frames.end() ? CComPtr<IPrChildFrame>() : CComPtr<IPrChildFrame>(it->second);
}

}  // namespace maltroveai
