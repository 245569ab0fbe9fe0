// Hosting a COM control in a site window and routing its events through the
// container's event-sink map with converted arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/olectl.h"
#include "com/factory.h"
#include "com/object.h"
#include "com/runtime.h"
#include "ctlhost/control_base.h"
#include "oleaut/com_error.h"
#include "window/system.h"

// Drives CWnd::CreateControl against two fake in-process controls and checks what reaches the
// window that holds them. The first control is one global object handed out by a class factory. It
// offers a connection point, and its Fire pushes arguments through the connected sink into
// Container's handlers, which log to a shared vector. The second owns a real child window and
// serves the checks on activation, size, focus and teardown. The last test throws COM errors out
// of handlers and reads them back from the class library's list. Where a control is created, its
// class is registered first and revoked only after the host window is gone.
struct IGridEvents : IDispatch {};
PELORIN_INTERFACE_ID(IGridEvents, "{7C1D0E55-1111-4E00-8A00-0000000000E1}");
inline constexpr CLSID CLSID_FakeGrid = MakeGuid("{7C1D0E55-1111-4E00-8A00-0000000000C1}");

namespace {

// A control with one event source; Fire calls the connected sink.
class FakeGrid : public IConnectionPointContainer, public IConnectionPoint {
 public:
  // Both bases derive from IUnknown, so the identity pointer must come from one fixed base. The
  // container side is chosen here, and the first test compares GetControlUnknown with that same
  // cast.
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (iid == IID_IUnknown || iid == IID_IConnectionPointContainer)
      *ppv = static_cast<IConnectionPointContainer*>(this);
    else if (iid == IID_IConnectionPoint)
      *ppv = static_cast<IConnectionPoint*>(this);
    else
      return (*ppv = nullptr), E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  // Only counts and deletes nothing, because the single instance is a global. The count starts at
  // 1, so a balanced run ends at 1 again.
  ULONG Release() override { return --refs; }
  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  // The control is its own connection point, so finding it hands out this object with one more
  // reference, which the caller must release.
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** cp) override {
    if (iid != IID_IGridEvents) return (*cp = nullptr), CONNECT_E_NOCONNECTION;
    *cp = this;
    AddRef();
    return S_OK;
  }
  HRESULT GetConnectionInterface(IID* iid) override {
    *iid = IID_IGridEvents;
    return S_OK;
  }
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** c) override {
    *c = this;
    AddRef();
    return S_OK;
  }
  // Keeps the reference that QueryInterface added to the sink; Unadvise gives it back. There is a
  // single sink slot, hence the constant cookie, which Unadvise does not look at.
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
    IDispatch* d = nullptr;
    if (FAILED(sink->QueryInterface(IID_IGridEvents, reinterpret_cast<void**>(&d)))) return CONNECT_E_CANNOTCONNECT;
    sink_ = d;
    *cookie = 1;
    return S_OK;
  }
  HRESULT Unadvise(DWORD) override {
    if (sink_) sink_->Release();
    sink_ = nullptr;
    return S_OK;
  }
  HRESULT EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

  // DISPPARAMS holds arguments in reverse, so element 0 is the handler's last parameter. The
  // vector is a copy, but a by-reference VARIANT in it still points at the caller's variable, so a
  // handler can write an answer back. No result or exception slots are passed; the HRESULT is the
  // only report.
  HRESULT Fire(DISPID id, std::vector<VARIANT> argsLastFirst) {
    if (!sink_) return S_FALSE;
    DISPPARAMS p{argsLastFirst.data(), nullptr, static_cast<UINT>(argsLastFirst.size()), 0};
    return sink_->Invoke(id, IID_NULL, 0x400, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr);
  }
  bool connected() const { return sink_ != nullptr; }
  int refs = 1;

 private:
  IDispatch* sink_ = nullptr;
};

FakeGrid gGrid;

class GridFactory : public IClassFactory {
 public:
  // The factory is a global as well, so no reference is counted here, and AddRef and Release
  // return fixed numbers.
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return (*ppv = nullptr), E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  // Each call hands out the same gGrid, with the reference its QueryInterface adds. That lets the
  // test fire events on the very object the site connected to.
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    return gGrid.QueryInterface(iid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
} gFactory;

// Handlers append here in call order, so one comparison checks which ran, in what order and with
// which values.
std::vector<std::string> gEvents;

class Container : public CWnd {
 public:
  void OnSort(LONG row, LONG col) { gEvents.push_back("sort " + std::to_string(row) + "," + std::to_string(col)); }
  // The parameter points into the sender's own variable. -1 is the true value of a VARIANT_BOOL,
  // and the test reads it back after Fire.
  BOOL OnDropTest(SHORT* accept) {
    *accept = -1;
    gEvents.push_back("drop test");
    return FALSE;  // lets the event go on
  }
  // Logs the length in characters, which spares a conversion from UTF-16: "bar 3" gives "tip 5".
  void OnTip(BSTR text, LONG* answer) {
    gEvents.push_back("tip " + std::to_string(SysStringLen(text)));
    *answer = 31;
  }
  DECLARE_EVENTSINK_MAP()
};
// Each entry ties a control id and a dispatch id to a handler. The VTS list must agree with the
// handler's parameters, since arguments are converted to it before the call. The id must also
// equal the one given to CreateControl.
BEGIN_EVENTSINK_MAP(Container, CWnd)
ON_EVENT(Container, 0xE900, 19, OnSort, VTS_I4 VTS_I4)
ON_EVENT(Container, 0xE900, 22, OnDropTest, VTS_PBOOL)
ON_EVENT(Container, 0xE900, 31, OnTip, VTS_BSTR VTS_PI4)
END_EVENTSINK_MAP()

VARIANT I2(SHORT v) {
  VARIANT x;
  VariantInit(&x);
  // Deliberately narrower than the VTS_I4 in the map, so the dispatch has to widen it to a LONG.
  x.vt = VT_I2;
  x.iVal = v;
  return x;
}

TEST(ControlHosting, EventsReachTheContainersSinkMapWithConvertedArguments) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  DWORD cookie = 0;
  // Must come before CreateControl, which knows the control only by its CLSID and gets the factory
  // through this registration.
  ASSERT_EQ(CoRegisterClassObject(CLSID_FakeGrid, &gFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  Container view;
  ASSERT_TRUE(view.CreateEx(0, nullptr, "view", WS_OVERLAPPED, 0, 0, 200, 200, nullptr, nullptr));
  CWnd host;
  ASSERT_TRUE(
      host.CreateControl(CLSID_FakeGrid, "grid", WS_VISIBLE, CRect(0, 0, 100, 100), &view, 0xE900, &IID_IGridEvents));
  EXPECT_EQ(host.GetControlUnknown(), static_cast<IConnectionPointContainer*>(&gGrid));
  EXPECT_EQ(host.GetDlgCtrlID(), 0xE900);
  ASSERT_TRUE(gGrid.connected());

  gEvents.clear();
  // Arguments last first: (row 4, column 7), the row sent as a 2-byte integer.
  VARIANT col, row = I2(4);
  VariantInit(&col);
  col.vt = VT_I4;
  col.lVal = 7;
  // The column 7 is element 0 and the row 4 is element 1; turned round and widened, they reach
  // OnSort as (4, 7) and log "sort 4,7".
  EXPECT_EQ(gGrid.Fire(19, {col, row}), S_OK);
  SHORT accept = 0;
  VARIANT byref;
  VariantInit(&byref);
  byref.vt = VT_BOOL | VT_BYREF;
  byref.pboolVal = &accept;
  EXPECT_EQ(gGrid.Fire(22, {byref}), S_OK);
  EXPECT_EQ(accept, -1);
  LONG answer = 0;
  VARIANT out, text;
  VariantInit(&out);
  out.vt = VT_I4 | VT_BYREF;
  out.plVal = &answer;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"bar 3");
  EXPECT_EQ(gGrid.Fire(31, {out, text}), S_OK);
  // Fire copied only the VARIANT structure, so both copies share one string. It is freed once,
  // here, after the call that reads it.
  VariantClear(&text);
  EXPECT_EQ(answer, 31);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"sort 4,7", "drop test", "tip 5"}));

  // Arguments that do not fit the handler are refused, nothing is called.
  gEvents.clear();
  VARIANT bad;
  VariantInit(&bad);
  // An interface pointer has no conversion to a 4-byte integer, so the column is refused although
  // the row would fit.
  bad.vt = VT_UNKNOWN;
  bad.punkVal = nullptr;
  EXPECT_EQ(gGrid.Fire(19, {bad, row}), DISP_E_TYPEMISMATCH);
  // One argument for a handler that takes two.
  EXPECT_EQ(gGrid.Fire(19, {row}), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(gGrid.Fire(99, {}), S_OK) << "an event nobody handles";
  EXPECT_TRUE(gEvents.empty());

  host.DestroyWindow();
  EXPECT_FALSE(gGrid.connected()) << "the site disconnects when its window goes";
  EXPECT_EQ(gGrid.refs, 1) << "every reference the site took was given back";
  view.DestroyWindow();
  CoRevokeClassObject(cookie);
  CoUninitialize();
}

TEST(ControlHosting, AClassNobodyServesFailsCleanly) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  // Taken before the attempt, so the later comparison shows that a failed CreateControl leaves no
  // site window behind, whatever other windows exist.
  std::size_t before = window::LiveWindowCount();
  CWnd host;
  EXPECT_FALSE(
      host.CreateControl(MakeGuid("{7C1D0E55-1111-4E00-8A00-00000000DEAD}"), "x", 0, CRect(0, 0, 1, 1), nullptr, 1));
  EXPECT_EQ(host.m_hWnd, nullptr);
  EXPECT_EQ(window::LiveWindowCount(), before);
  CoUninitialize();
}

// A window-only control: a static child window made inside its site.
inline constexpr CLSID CLSID_PanelControl = MakeGuid("{7C1D0E55-1111-4E00-8A00-0000000000C2}");

// The factory creates the object, so the test has no pointer to it. The static members carry the
// window handle and the site notice out, and have to be reset before use.
class PanelControl : public com::ObjectRoot, public ctlhost::WindowControl {
 public:
  using Interfaces = com::InterfaceTable<PanelControl, CTLHOST_WINDOW_CONTROL_ENTRIES>;
  static inline HWND last = nullptr;
  static inline bool siteCleared = false;
  HWND ControlWindow() const override { return window_; }
  // CreateWindowEx wants a width and a height, so the rectangle's edges are subtracted.
  bool CreateControlWindow(HWND parent, const RECT& r) override {
    window_ = CreateWindowExA(0, "Static", "", WS_CHILD, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                              nullptr, nullptr, nullptr);
    last = window_;
    return window_ != nullptr;
  }
  // Clearing the handle makes a second call harmless. The static copy stays, so the test can still
  // ask whether that window exists.
  void DestroyControlWindow() override {
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
  }
  // A null site means the host is letting go; this is noted before the base class handles it.
  HRESULT SetClientSite(IOleClientSite* site) override {
    if (!site) siteCleared = true;
    return WindowControl::SetClientSite(site);
  }

 private:
  HWND window_ = nullptr;
};

class SiteHosting : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // Attach takes over the pointer without adding a reference.
    factory_.Attach(com::ClassFactory<PanelControl>::Make());
    ASSERT_EQ(CoRegisterClassObject(CLSID_PanelControl, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
              S_OK);
    ASSERT_TRUE(view_.CreateEx(0, nullptr, "view", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
  }
  void TearDown() override {
    view_.DestroyWindow();
    CoRevokeClassObject(cookie_);
    // Released by hand because members are destroyed only after TearDown, when COM would already
    // be shut down.
    factory_.Release();
    CoUninitialize();
  }
  CComPtr<IClassFactory> factory_;
  DWORD cookie_ = 0;
  CWnd view_;
};

TEST_F(SiteHosting, TheControlIsActivatedInPlaceAndFillsItsSite) {
  CWnd host;
  PanelControl::last = nullptr;
  PanelControl::siteCleared = false;
  ASSERT_TRUE(host.CreateControl(CLSID_PanelControl, "panel", WS_VISIBLE, CRect(0, 0, 300, 300), &view_, 0xE900));
  HWND inner = PanelControl::last;
  ASSERT_NE(inner, nullptr) << "activated in place without being asked";
  EXPECT_EQ(::GetParent(inner), host.m_hWnd);
  EXPECT_TRUE(::IsWindowVisible(inner));
  RECT r{};
  ::GetClientRect(inner, &r);
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(r.bottom, 300);
  CComQIPtr<IOleObject> object(host.GetControlUnknown());
  ASSERT_TRUE(object);
  CComPtr<IOleClientSite> site;
  ASSERT_EQ(object->GetClientSite(&site), S_OK);
  CComQIPtr<IOleInPlaceSite> inPlace(site.get());
  ASSERT_TRUE(inPlace);
  HWND siteWindow = nullptr;
  EXPECT_EQ(inPlace->GetWindow(&siteWindow), S_OK);
  EXPECT_EQ(siteWindow, host.m_hWnd);

  // The inner client area should follow to 180 by 90, and equal window origins show that the
  // control sits at (0, 0) in its site.
  host.MoveWindow(10, 20, 180, 90);
  ::GetClientRect(inner, &r);
  EXPECT_EQ(r.right, 180) << "the site keeps its control at its own size";
  EXPECT_EQ(r.bottom, 90);
  RECT w{};
  ::GetWindowRect(inner, &w);
  RECT hw{};
  ::GetWindowRect(host.m_hWnd, &hw);
  EXPECT_EQ(w.left, hw.left);
  EXPECT_EQ(w.top, hw.top);

  host.SetFocus();
  EXPECT_EQ(::GetFocus(), inner) << "the site passes the focus on";

  // The test's own references go first, so none of them outlives the site that is torn down next.
  site.Release();
  inPlace.Release();
  object.Release();
  host.DestroyWindow();
  EXPECT_FALSE(::IsWindow(inner));
  EXPECT_TRUE(PanelControl::siteCleared) << "the site is taken back when its window goes";
}

// A window whose handlers fail as a caller of a grid would.
constexpr IID kFailingInterface = MakeGuid("{7C1D0E55-1111-4E00-8A00-0000000000F1}");
class Failing : public CWnd {
 public:
  // ComCheck throws on a failed HRESULT, so the handler ends in an exception that the window
  // procedure must catch.
  void OnPaint() { oleaut::ComCheck(E_POINTER, kFailingInterface); }
  BOOL OnSort(LONG, LONG) {
    oleaut::ComCheck(DISP_E_BADINDEX, kFailingInterface);
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
  DECLARE_EVENTSINK_MAP()
};
BEGIN_MESSAGE_MAP(Failing, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()
BEGIN_EVENTSINK_MAP(Failing, CWnd)
ON_EVENT(Failing, 0xE900, 19, OnSort, VTS_I4 VTS_I4)
END_EVENTSINK_MAP()

TEST(ComErrors, AThrownErrorStopsAtTheWindowProcedureAndTheEventDispatch) {
  // The list is shared by the whole process; errors left from earlier would upset the counts
  // below.
  classlib::TakeCaughtComErrors();
  Failing wnd;
  ASSERT_TRUE(wnd.CreateEx(0, nullptr, "failing", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr));
  wnd.SendMessage(WM_PAINT);
  auto caught = classlib::TakeCaughtComErrors();
  ASSERT_EQ(caught.size(), 1u);
  EXPECT_EQ(caught[0].hr, E_POINTER);
  EXPECT_EQ(caught[0].iid, kFailingInterface);
  EXPECT_EQ(caught[0].message, static_cast<UINT>(WM_PAINT));
  // E_POINTER in hexadecimal, as the error text should show it.
  EXPECT_NE(caught[0].what.find("0x80004003"), std::string::npos) << caught[0].what;

  VARIANT args[2];
  for (VARIANT& v : args) {
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = 3;
  }
  DISPPARAMS params{args, nullptr, 2, 0};
  // The event is handed straight to OnEvent, with no control behind it; the id and dispatch id
  // alone select the map entry.
  AFX_EVENT ev{19, &params};
  EXPECT_FALSE(wnd.OnEvent(0xE900, &ev)) << "answered not handled";
  EXPECT_EQ(ev.hr, DISP_E_BADINDEX);
  caught = classlib::TakeCaughtComErrors();
  ASSERT_EQ(caught.size(), 1u);
  EXPECT_EQ(caught[0].dispid, 19);
  EXPECT_EQ(caught[0].hr, DISP_E_BADINDEX);
  EXPECT_TRUE(classlib::TakeCaughtComErrors().empty()) << "taking the list empties it";
  wnd.DestroyWindow();
}

}  // namespace
