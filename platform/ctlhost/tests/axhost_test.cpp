// Control sites in a dialog: creation by class id, init streams, in-place
// windows kept at the site's size, focus, events, and teardown.
#include <gtest/gtest.h>

#include "com/connection.h"
#include "com/factory.h"
#include "com/object.h"
#include "com/persist.h"
#include "com/runtime.h"
#include "ctlhost/axhost.h"
#include "ctlhost/control_base.h"
#include "window/resources.h"

namespace {

constexpr CLSID kTestControl = MakeGuid("{056BE45D-5A79-4C74-B9AE-5A643E7626A1}");
constexpr IID kTestEvents = MakeGuid("{E1AE411D-BD0D-42C2-960C-0129082D586A}");

// Lives inside its control, so a pointer to it is valid only while the control is. A test that
// reads it after teardown must hold a reference to the control.
struct Journal {
  std::vector<BYTE> loaded;
  bool initNew = false;
  bool closed = false;
  bool siteCleared = false;
  HWND window = nullptr;
};
std::vector<Journal*> g_journals;  // one per control made, in order

class TestControl : public com::ObjectRoot,
                    public ctlhost::WindowControl,
                    public IPersistStreamInit,
                    public com::ConnectionPointContainer {
 public:
  using Interfaces =
      com::InterfaceTable<TestControl, CTLHOST_WINDOW_CONTROL_ENTRIES, IPersistStreamInit, IConnectionPointContainer>;
  TestControl() : point_(static_cast<IOleObject*>(this), this, kTestEvents) {
    AddConnectionPoint(&point_);
    g_journals.push_back(&journal_);
  }
  // Drops the sinks and takes the journal out of the global list, which would otherwise point into
  // a destroyed object.
  void FinalRelease() {
    point_.UnadviseAll();
    std::erase(g_journals, &journal_);
  }
  HWND ControlWindow() const override { return journal_.window; }
  bool CreateControlWindow(HWND parent, const RECT& r) override {
    journal_.window = CreateWindowExA(0, "Static", "", WS_CHILD, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                      parent, nullptr, nullptr, nullptr);
    return journal_.window != nullptr;
  }
  void DestroyControlWindow() override {
    if (journal_.window) DestroyWindow(journal_.window);
    // The handle is cleared only here, so a null window in the journal after activation shows that
    // the control's window was taken down.
    journal_.window = nullptr;
  }
  HRESULT Close(DWORD d) override {
    journal_.closed = true;
    return WindowControl::Close(d);
  }
  HRESULT SetClientSite(IOleClientSite* site) override {
    // Only a null site is noted; the site given at creation leaves the flag false.
    if (!site) journal_.siteCleared = true;
    return WindowControl::SetClientSite(site);
  }
  HRESULT GetClassID(CLSID* c) override {
    *c = kTestControl;
    return S_OK;
  }
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(IStream* s) override {
    BYTE b[64];
    ULONG got = 0;
    s->Read(b, sizeof b, &got);
    // The buffer is larger than the test's stream, so got decides the length: four bytes read give
    // {1, 2, 3, 4}.
    journal_.loaded.assign(b, b + got);
    return S_OK;
  }
  HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT InitNew() override {
    journal_.initNew = true;
    return S_OK;
  }

 private:
  Journal journal_;
  com::ConnectionPoint point_;
};

INT_PTR DialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

class Host : public ::testing::Test {
 protected:
  // The class object must be registered before the dialog is created, since the sites create their
  // controls during that call. Only 301 has an init stream, so 303 goes through InitNew.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    factory_.Attach(com::ClassFactory<TestControl>::Make());
    ASSERT_EQ(CoRegisterClassObject(kTestControl, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_), S_OK);
    const ctlhost::ControlInit inits[] = {{301, init_}};
    dialog_ = ctlhost::CreateCompositeDialog(window::FindModule("ctlhost_tests"), 300, nullptr, &DialogProc, 0, inits);
    ASSERT_NE(dialog_, nullptr);
    // Site 302 yields no control and adds no journal, so index 0 is 301 and index 1 is 303.
    ASSERT_EQ(g_journals.size(), 2u) << "sites 301 and 303";
  }
  // The dialog goes first, while COM is still running, because its sites call into their controls.
  // The factory is released by hand, as the member's own destructor would run only after
  // CoUninitialize.
  void TearDown() override {
    if (dialog_) DestroyWindow(dialog_);
    CoRevokeClassObject(cookie_);
    factory_.Release();
    CoUninitialize();
  }
  const BYTE init_[4] = {1, 2, 3, 4};
  CComPtr<IClassFactory> factory_;
  DWORD cookie_ = 0;
  HWND dialog_ = nullptr;
};

TEST_F(Host, EachSiteGetsItsControlLoadedAndActivatedInPlace) {
  Journal& first = *g_journals[0];
  Journal& second = *g_journals[1];
  EXPECT_EQ(first.loaded, (std::vector<BYTE>{1, 2, 3, 4}));
  EXPECT_FALSE(first.initNew);
  EXPECT_TRUE(second.loaded.empty());
  EXPECT_TRUE(second.initNew) << "no init stream: a new state";
  HWND site = GetDlgItem(dialog_, 301);
  EXPECT_EQ(ctlhost::ControlWindowOf(site), first.window);
  EXPECT_EQ(GetParent(first.window), site);
  EXPECT_TRUE(IsWindowVisible(first.window));
  IUnknown* control = nullptr;
  ASSERT_EQ(ctlhost::ControlOfWindow(site, &control), S_OK);
  // Follows the chain back from the control to its client site, then to the in-place site and its
  // window, which must be the dialog item the test started from.
  CComQIPtr<IOleObject> object(control);
  CComPtr<IOleClientSite> given;
  EXPECT_EQ(object->GetClientSite(&given), S_OK);
  CComQIPtr<IOleInPlaceSite> inPlace(given.get());
  HWND siteWindow = nullptr;
  ASSERT_TRUE(inPlace);
  EXPECT_EQ(inPlace->GetWindow(&siteWindow), S_OK);
  EXPECT_EQ(siteWindow, site);
  control->Release();
}

TEST_F(Host, AClassNoServerProvidesLeavesAnEmptySite) {
  HWND empty = GetDlgItem(dialog_, 302);
  ASSERT_NE(empty, nullptr);
  // Starts as a non-null value, so the check below proves that the pointer is cleared on failure
  // too.
  IUnknown* control = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(ctlhost::ControlOfWindow(empty, &control), E_INVALIDARG);
  EXPECT_EQ(control, nullptr);
  EXPECT_EQ(ctlhost::ControlWindowOf(empty), nullptr);
  EXPECT_EQ(ctlhost::ControlOfWindow(dialog_, &control), E_INVALIDARG) << "not a site";
}

TEST_F(Host, TheSiteKeepsTheControlAtItsSizeAndPassesTheFocusOn) {
  HWND site = GetDlgItem(dialog_, 301);
  // MoveWindow sends WM_SIZE before it returns, and the host passes the new size on through
  // SetObjectRects, so the result can be read at once. GetWindowRect gives screen coordinates,
  // hence only differences are compared.
  MoveWindow(site, 0, 0, 321, 123, TRUE);
  RECT r{};
  GetWindowRect(g_journals[0]->window, &r);
  EXPECT_EQ(r.right - r.left, 321);
  EXPECT_EQ(r.bottom - r.top, 123);
  SetFocus(site);
  EXPECT_EQ(GetFocus(), g_journals[0]->window);
}

// Takes the sink out of the control's connection point and invokes it directly, so the test
// decides exactly when an event arrives, before or after the connection has gone.
TEST_F(Host, EventsReachTheHandlerUntilTheConnectionGoes) {
  IUnknown* control = nullptr;
  ASSERT_EQ(ctlhost::ControlOfWindow(GetDlgItem(dialog_, 301), &control), S_OK);
  std::vector<std::pair<DISPID, LONG>> seen;
  auto connection = ctlhost::EventConnection::Connect(control, [&](DISPID id, DISPPARAMS* p) {
    seen.emplace_back(id, p->rgvarg[0].lVal);
    return S_OK;
  });
  ASSERT_TRUE(connection);
  CComQIPtr<IConnectionPointContainer> container(control);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(kTestEvents, &point), S_OK);
  CComPtr<IEnumConnections> connections;
  ASSERT_EQ(point->EnumConnections(&connections), S_OK);
  CONNECTDATA data{};
  ULONG got = 0;
  ASSERT_EQ(connections->Next(1, &data, &got), S_OK);
  CComQIPtr<IDispatch> sink(data.pUnk);
  // The enumerator handed out a counted pointer. The query above took its own reference, so this
  // one is given back and the sink still outlives the connection.
  data.pUnk->Release();
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = 42;
  // Event 7 with the single argument 42 must arrive as the pair {7, 42}.
  ASSERT_EQ(oleaut::InvokeMethod(sink, 7, std::span<const VARIANT>(&v, 1)), S_OK);
  EXPECT_EQ(seen, (std::vector<std::pair<DISPID, LONG>>{{7, 42}}));
  // Destroying the connection empties the sink's handler, so the next call succeeds but adds
  // nothing to seen.
  connection.reset();
  EXPECT_EQ(oleaut::InvokeMethod(sink, 7, std::span<const VARIANT>(&v, 1)), S_OK) << "a kept sink is inert";
  EXPECT_EQ(seen.size(), 1u);
  control->Release();
}

TEST_F(Host, DestroyingTheDialogClosesEveryControlAndTakesTheSiteBack) {
  Journal* first = g_journals[0];
  // This test's reference keeps the first control (and its journal) alive.
  IUnknown* control = nullptr;
  ASSERT_EQ(ctlhost::ControlOfWindow(GetDlgItem(dialog_, 301), &control), S_OK);
  DestroyWindow(dialog_);
  // Cleared so that TearDown does not destroy the dialog a second time.
  dialog_ = nullptr;
  EXPECT_TRUE(first->closed);
  EXPECT_TRUE(first->siteCleared);
  EXPECT_EQ(first->window, nullptr);
  control->Release();
  // The second control went with the dialog and the first goes with the release above. An empty
  // list therefore shows that neither the site nor the host map kept a reference.
  EXPECT_TRUE(g_journals.empty());
}

}  // namespace
