// The sampling viewer control: its interface table, registration and type
// library, the window it makes on its site, the dispatch of (code, sender)
// to effects, the layout it gives its children, the legend, swaps and
// shown data objects, its data view, hand-over, help and caption
// interfaces, and the forwarders to the utilities add-in.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "addin.h"
#include "brevik/datasource.h"
#include "brevik/payload.h"
#include "com/registration.h"
#include "ctlhost/factory.h"
#include "gdi/render.h"
#include "maltrove/data/formats.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "maltrove/presentations/legend.h"
#include "maltrove/presentations/navigator.h"
#include "maltrove/presentations/sam_toolbar.h"
#include "maltrove/presentations/summary_pane.h"
#include "maltrove/themes/notifications.h"
#include "oleaut/safearray.h"
#include "oleaut/typeinfo_dispatch.h"
#include "registry/registry.h"
#include "viewer_fixture.h"
#include "window/system.h"

namespace {

using namespace viewer_test;
using maltroveai::SamplingViewer;

// A frame that records the two calls the viewer makes on it.
class Frame : public com::ObjectRoot, public IPrChildFrame {
 public:
  using Interfaces = com::InterfaceTable<Frame, IPrChildFrame, com::Via<IDispatch, IPrChildFrame>>;
  // The IDispatch half answers E_NOTIMPL throughout, so what the frame records can come only from
  // direct calls to its IPrChildFrame methods. A viewer that called by dispatch id instead would
  // leave caption and activations untouched and fail the checks on them.
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT Activate() override {
    // A count rather than a flag, so the test can require exactly one activation for one
    // notification.
    ++activations;
    return S_OK;
  }
  HRESULT SetCaption(BSTR caption) override {
    // The parameter hides the member, hence this->. The text is copied into a string of the
    // frame's own, so the record does not depend on how long the BSTR lives.
    this->caption = std::u16string(oleaut::BstrView(caption));
    return S_OK;
  }
  HRESULT ViewFailed(void*) override { return S_OK; }
  std::u16string caption;
  int activations = 0;
};

// A subscriber to the viewer's IPrViewEvents.
class Opener : public com::ObjectRoot, public IPrViewEvents {
 public:
  using Interfaces = com::InterfaceTable<Opener, IPrViewEvents>;
  HRESULT OpenDataObject(IUnknown* dataObject) override {
    // Kept as a bare pointer without a reference, because it is only compared for identity. The
    // object must therefore outlive the comparison; the test holds it in a CComPtr of its own.
    opened.push_back(dataObject);
    return S_OK;
  }
  std::vector<IUnknown*> opened;
};

// A subscriber to the viewer factory's events.
class FactoryEvents : public com::ObjectRoot, public IDispatch {
 public:
  using Interfaces =
      com::InterfaceTable<FactoryEvents, IDispatch, com::AnswerAs<&IID_IPrControlFactoryEvents, IDispatch>>;
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    // DISPPARAMS lists arguments in reverse, so rgvarg[0] is the last one, here the viewer's
    // identity as a long. It is read without looking at cArgs or vt, so an event with no argument
    // must not be sent to this sink.
    events.emplace_back(id, p->rgvarg[0].lVal);
    return S_OK;
  }
  // Dispatch id and identity in the order of arrival; the birth and death test depends on that
  // order.
  std::vector<std::pair<DISPID, LONG>> events;
};

// A new object of the tests: its own pointer in *raw, one reference returned.
template <class T>
CComPtr<IUnknown> Make(T** raw) {
  // The bare pointer gives the test access to the recorded fields and carries no reference. It is
  // good only while the returned CComPtr lives, so callers keep both side by side.
  com::Object<T>* object = nullptr;
  CComPtr<IUnknown> ref;
  // The reference comes from QueryInterface and not from the creation. If the creation fails the
  // query is skipped and the returned pointer stays empty.
  if (SUCCEEDED(com::Object<T>::CreateInstance(&object)))
    object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ref.p));
  *raw = object;
  return ref;
}

using ViewerObject = ViewerFixture;

// Checks the interface table twice: as static data, where order and completeness count, and on a
// live control, where each listed identifier must also resolve. An entry added, dropped or moved
// in the table has to be matched in the expected list.
TEST_F(ViewerObject, AnswersItsTableInOrderWithoutQuickActivationAndPersistsNothing) {
  ViewerHost host;
  ASSERT_TRUE(host.Open("Sampling", 640, 480));
  // The interface table, in its order.
  const std::vector<IID> expected = {maltroveai::IID_IPrRavAradiv,
                                     IID_IDispatch,
                                     IID_IPrHostView,
                                     IID_IRAVAradiv,
                                     IID_IViewObjectEx,
                                     IID_IViewObject2,
                                     IID_IViewObject,
                                     IID_IOleInPlaceObjectWindowless,
                                     IID_IOleInPlaceObject,
                                     IID_IOleWindow,
                                     IID_IOleInPlaceActiveObject,
                                     IID_IOleControl,
                                     IID_IOleObject,
                                     IID_IPersistStreamInit,
                                     IID_IPersist,
                                     IID_ISupportErrorInfo,
                                     IID_IConnectionPointContainer,
                                     IID_IPrHelpContext,
                                     IID_IPrDataView,
                                     IID_IPrCaptionProvider};
  std::vector<IID> table;
  for (const com::InterfaceEntry& e : SamplingViewer::Interfaces::Get()) table.push_back(*e.iid);
  EXPECT_EQ(table, expected);
  // part is declared inside the loop so that its reference is released on each pass; a CComPtr
  // reused through &part.p would leak the one before.
  for (const IID& iid : expected) {
    CComPtr<IUnknown> part;
    EXPECT_EQ(host.control->QueryInterface(iid, reinterpret_cast<void**>(&part.p)), S_OK);
  }
  // IPersistStream is refused although IPersistStreamInit is answered: the two are separate
  // interfaces with separate identifiers, and a container must ask for the right one.
  for (const IID& iid : {IID_IQuickActivate, IID_IPersistStorage, IID_IPersistStream}) {
    CComPtr<IUnknown> part;
    EXPECT_EQ(host.control->QueryInterface(iid, reinterpret_cast<void**>(&part.p)), E_NOINTERFACE);
  }
  // Error information for the default interface only.
  CComQIPtr<ISupportErrorInfo> errors(host.control.p);
  // S_FALSE is a success code meaning no, so these checks compare exact values; SUCCEEDED would
  // accept both answers.
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(maltroveai::IID_IPrRavAradiv), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IPrDataView), S_FALSE);
  // No properties: loading and saving do nothing.
  CComQIPtr<IPersistStreamInit> persist(host.control.p);
  CLSID clsid{};
  EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, maltroveai::kViewerClsid);
  EXPECT_EQ(persist->InitNew(), S_OK);
  // A null stream shows that loading and saving return before they use it. A viewer that gained
  // persistent properties would have to change these two lines.
  EXPECT_EQ(persist->Load(nullptr), S_OK);
  EXPECT_EQ(persist->Save(nullptr, TRUE), S_OK);
  ULARGE_INTEGER size;
  // Starts at 99 so that the zero checked below must have been written by the call and cannot be
  // left over.
  size.QuadPart = 99;
  EXPECT_EQ(persist->GetSizeMax(&size), S_OK);
  EXPECT_EQ(size.QuadPart, 0u);
}

TEST_F(ViewerObject, RegistrationKeysAndTypeLibrary) {
  const std::string clsid = "CLSID\\{6AF50251-D071-11D3-B82D-0080C7DD9973}";
  const struct {
    std::string key;
    const char* value;
    const char* text;  // null: the value must be absent
  } keys[] = {
      {"Corvane.Pelorin5.SamplingViewer.1", nullptr, "Corvane Pelorin5 Sampling Viewer"},
      {"Corvane.Pelorin5.SamplingViewer.1\\CLSID", nullptr, "{6AF50251-D071-11D3-B82D-0080C7DD9973}"},
      {"Corvane.Pelorin5.SamplingViewer", nullptr, "Corvane Pelorin5 Sampling Viewer"},
      {"Corvane.Pelorin5.SamplingViewer\\CurVer", nullptr, "Corvane.Pelorin5.SamplingViewer.1"},
      {clsid, nullptr, "Corvane Pelorin5 Sampling Viewer"},
      {clsid + "\\ProgID", nullptr, "Corvane.Pelorin5.SamplingViewer.1"},
      {clsid + "\\VersionIndependentProgID", nullptr, "Corvane.Pelorin5.SamplingViewer"},
      {clsid + "\\InprocServer32", "ThreadingModel", nullptr},
      {clsid + "\\TypeLib", nullptr, nullptr},
  };
  // A null value name reads the key's default value, and a null text turns the row into a check
  // for absence. So the last two rows require that InprocServer32 has no ThreadingModel value and
  // that the TypeLib key has no default value to read.
  for (const auto& k : keys) {
    std::string text;
    const bool present = com::ReadRegistryText(HKEY_CLASSES_ROOT, k.key, k.value, &text);
    EXPECT_EQ(present, k.text != nullptr) << k.key;
    if (k.text) {
      EXPECT_EQ(text, k.text) << k.key;
    }
  }
  std::string server;
  ASSERT_TRUE(com::ReadRegistryText(HKEY_CLASSES_ROOT, clsid + "\\InprocServer32", nullptr, &server));
  // Only the library's name is looked for, since the folder in front of it depends on where the
  // program was built or installed.
  EXPECT_NE(server.find("libMaltroveAI.so"), std::string::npos) << server;
  HKEY programmable = nullptr;
  // The key is opened instead of read because its existence is the whole of the information. The
  // handle is closed only when the open gave one.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, (clsid + "\\Programmable").c_str(), 0, KEY_READ, &programmable),
            ERROR_SUCCESS);
  if (programmable) RegCloseKey(programmable);
  CLSID byProgId{};
  // The name without the trailing version number is resolved here, so the lookup has to work for
  // clients that do not name a version.
  ASSERT_EQ(CLSIDFromProgID(u"Corvane.Pelorin5.SamplingViewer", &byProgId), S_OK);
  EXPECT_EQ(byProgId, maltroveai::kViewerClsid);

  // The viewer's dispatch ids, by name from the type library: eight methods
  // and the fifteen forwarders.
  CComPtr<ITypeInfo> info;
  ASSERT_EQ(oleaut::LoadTypeInfo(maltroveai::LIBID_RAVARADIVLib, 1, 0, maltroveai::IID_IPrRavAradiv, &info.p), S_OK);
  const struct {
    const char16_t* name;
    DISPID id;
  } names[] = {{u"GetTuningAdvice", 1},
               {u"OnUpdateGetTuningAdvice", 2},
               {u"GotFocus", 3},
               {u"OnUpdateDelete", 5},
               {u"SelectAll", 6},
               {u"OnUpdateSelectAll", 7},
               {u"EditModuleResolution", 8},
               {u"OnUpdateEditModuleResolution", 9},
               {u"UtilsMethod1", 10},
               {u"CopyActiveView", 16},
               {u"ConnectUtilities", 17},
               {u"UtilsMethod8", 18},
               {u"GetCopyState", 24}};
  // The table lists the eight methods in full, ids 1 to 9 without 4, and a sample of the
  // forwarders, whose ids run from 10 to 24, which makes fifteen. These ids are a contract with
  // clients that bind early and must not be renumbered.
  for (const auto& n : names) {
    LPOLESTR name = const_cast<LPOLESTR>(n.name);
    // Set back to -1 for each name, so a lookup that writes nothing cannot pass on the id found
    // before it.
    MEMBERID id = -1;
    EXPECT_EQ(info->GetIDsOfNames(&name, 1, &id), S_OK);
    EXPECT_EQ(id, n.id);
  }
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  // The count catches what the sampled names miss, such as a forwarder added without an entry
  // above. With fifteen forwarders it is 8 + 15 = 23, so the methods inherited from IDispatch are
  // not part of it.
  EXPECT_EQ(attr->cFuncs, 8 + maltroveai::kUtilsForwarders);
  // The attribute block belongs to the type info and has to go back through it; deleting it or
  // dropping it would be wrong or leak.
  info->ReleaseTypeAttr(attr);
}

TEST_F(ViewerObject, TheFactoryMakesTheViewerAndTellsItsBirthAndDeathWithOneIdentity) {
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(maltroveai::kViewerClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory.p)),
            S_OK);
  // The class object is itself the source of the events. They are heard only if the host's later
  // creations go through this same factory object, which the count of four below confirms.
  CComQIPtr<IConnectionPointContainer> container(factory.p);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(IID_IPrControlFactoryEvents, &point.p), S_OK);
  FactoryEvents* events = nullptr;
  // sink holds the reference that keeps the subscriber alive; events is the bare view of it used
  // to read the record.
  CComPtr<IUnknown> sink = Make(&events);
  DWORD cookie = 0;
  // The sink has no interface type of its own for the events: its table answers the event
  // identifier with its IDispatch, so that is the pointer to pass.
  ASSERT_EQ(point->Advise(static_cast<IDispatch*>(events), &cookie), S_OK);
  {
    // Both viewers live until the closing brace, and C++ destroys locals in reverse, so second
    // goes before first. That is why the third event carries the identity of the second viewer.
    // The subscription must outlast this block or the two deaths would go unheard.
    ViewerHost first, second;
    ASSERT_TRUE(first.Open("Sampling", 320, 200));
    ASSERT_TRUE(second.Open("Sampling", 320, 200));
  }
  point->Unadvise(cookie);
  // An ASSERT, because the lines below index the four entries.
  ASSERT_EQ(events->events.size(), 4u);
  EXPECT_EQ(events->events[0].first, ctlhost::kControlCreated);
  EXPECT_EQ(events->events[1].first, ctlhost::kControlCreated);
  EXPECT_NE(events->events[0].second, events->events[1].second) << "one identity per viewer";
  // Destroyed in reverse order of opening, each with its own identity.
  EXPECT_EQ(events->events[2], std::make_pair(ctlhost::kControlDestroyed, events->events[1].second));
  EXPECT_EQ(events->events[3], std::make_pair(ctlhost::kControlDestroyed, events->events[0].second));
}

TEST_F(ViewerObject, TheSiteGivesTheWindowAndItsChildren) {
  // A site without a window is refused.
  CComPtr<IUnknown> control;
  // Created without the host helper, which would supply a site with a window; this control needs
  // to meet a site that has none.
  ASSERT_EQ(CoCreateInstance(maltroveai::kViewerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&control.p)),
            S_OK);
  CComPtr<IOleClientSite> windowless;
  ASSERT_EQ(ctlhost::CreateSite(nullptr, &windowless.p), S_OK);
  CComQIPtr<IOleObject> object(control.p);
  // The refusal comes from setting the site, because that is when the viewer makes its window as a
  // child of the site's.
  EXPECT_EQ(object->SetClientSite(windowless), E_UNEXPECTED);
  // Taking the site away must succeed even though the earlier one was refused, so a container can
  // always clean up after a failure.
  EXPECT_EQ(object->SetClientSite(nullptr), S_OK);

  ViewerHost host;
  ASSERT_TRUE(host.Open("Sampling", 640, 480));
  SamplingViewer* v = host.viewer;
  ASSERT_TRUE(::IsWindow(v->Window()));
  EXPECT_EQ(::GetParent(v->Window()), host.frame);
  // The ids do more than name the children: the viewer tells notifications apart by the sender's
  // id, and 59737, the legend's, is one of the two that may ask for a new layout. Changing an id
  // here means changing the dispatch too.
  const struct {
    HWND window;
    int id;
  } children[] = {{v->StatusBar().m_hWnd, 59393},
                  {v->ToolBar()->m_hWnd, 59392},
                  {v->Legend()->m_hWnd, 59737},
                  {v->Navigator()->m_hWnd, 1987}};
  for (const auto& c : children) {
    ASSERT_TRUE(::IsWindow(c.window)) << c.id;
    EXPECT_EQ(::GetParent(c.window), v->Window()) << c.id;
    EXPECT_EQ(::GetDlgCtrlID(c.window), c.id);
  }
  EXPECT_EQ(v->StatusBar().GetCount(), 4);
  // Legend and tool bar report to the viewer's window and not to a parent looked up at the time of
  // sending. The legend is later moved into a splitter, and its notifications must still arrive.
  EXPECT_EQ(v->Legend()->GetNotifyTarget(), v->Window());
  EXPECT_EQ(v->ToolBar()->GetNotifyTarget(), v->Window());
  // The legend exists from the start but is parked as one pixel in the corner until it is shown.
  // Turning it off later must bring it back to this same rectangle.
  EXPECT_EQ(RectIn(v->Legend()->m_hWnd, v->Window()), CRect(0, 0, 1, 1));
  // Nothing shown yet: no caption, no window handle.
  CComQIPtr<IRAVAradiv> handOver(host.control.p);
  // A pointer that is neither null nor usable, so the null found below proves the viewer wrote the
  // out parameter. It must not be read or freed in between.
  BSTR caption = reinterpret_cast<BSTR>(0x1);
  EXPECT_EQ(handOver->GetCaption(&caption), S_OK);
  EXPECT_EQ(caption, nullptr) << "written null without a presentation";
  ULONG hwnd = 7;
  EXPECT_EQ(handOver->GetHwnd(&hwnd), S_OK);
  EXPECT_EQ(hwnd, 0u);
  // Without a presentation the viewer's methods answer S_OK and do nothing
  // (pinned).
  CComQIPtr<IPrRavAradiv> ravaradiv(host.control.p);
  // state stays 0 here because there is nothing to act on; with a presentation the same update
  // call sets bit 0.
  LONG state = 0;
  EXPECT_EQ(ravaradiv->GetTuningAdvice(), S_OK);
  EXPECT_EQ(ravaradiv->SelectAll(), S_OK);
  EXPECT_EQ(ravaradiv->EditModuleResolution(), S_OK);
  EXPECT_EQ(ravaradiv->OnUpdateSelectAll(nullptr, &state), S_OK);
  EXPECT_EQ(state, 0);
  LONG value = 5;
  // The call fails and still clears its out value, from 5 to 0, so a caller that ignores the
  // result does not read an old number.
  EXPECT_EQ(CComQIPtr<IPrDataView>(host.control.p)->GetValue(0, 0, 0, 0, 0, 0, &value), E_HANDLE);
  EXPECT_EQ(value, 0);
  // Null out pointers are accepted on this path because without a presentation the answer is given
  // before they would be written.
  EXPECT_EQ(CComQIPtr<IPrHelpContext>(host.control.p)->GetHelpContext(nullptr, nullptr), S_FALSE);
}

// A viewer in a frame showing a presentation of the tests.
class Shown : public ViewerFixture {
 protected:
  void SetUp() override {
    // The base fixture comes first, since the host and the presentation made below use what it
    // prepares.
    ViewerFixture::SetUp();
    ASSERT_TRUE(host.Open("Pelorin Analyzer Sampling - [run.tb5]", 640, 480));
    v = host.viewer;
    // The first argument chooses the kind of presentation: false gives one with a header subject
    // and a data view, true a bare one without either. The tests use the pair to reach both
    // branches of the viewer.
    presentation = NewPresentation(false, "Thread List");
    HWND previous = nullptr;
    ASSERT_TRUE(v->SwapIn(presentation->m_hWnd, &previous));
    EXPECT_EQ(previous, nullptr);
  }
  void TearDown() override {
    // The viewer is closed before the base fixture is taken down, so its windows are destroyed
    // while the base's objects are still there. The reverse order would leave the viewer calling
    // on things already gone.
    host.Close();
    ViewerFixture::TearDown();
  }
  CRect Client() const {
    // Measured afresh on each call instead of stored at setup, so it stays right if the window's
    // size changes.
    CRect c;
    ::GetClientRect(v->Window(), &c);
    return c;
  }
  ViewerHost host;
  SamplingViewer* v = nullptr;
  FakePresentation* presentation = nullptr;
};

TEST_F(Shown, TheLayoutPlacesEachChildForTheClientSize) {
  const CRect client = Client();
  const int T = v->ToolBar()->GetHeight();
  // With a height of zero the rectangles below would agree even if the tool bar's row were
  // ignored, so a real height is required first.
  ASSERT_GT(T, 0);
  const int N = v->Navigator()->GetWidth();
  // The middle row gets what the two bars leave. For example, a client 480 high with a tool bar of
  // 30 and a status bar of 20 leaves P = 430, so the row runs from 30 to 460. Navigator and
  // presentation share it, split at x = N.
  const int P = client.Height() - T - maltroveai::kViewerStatusBarHeight;
  EXPECT_TRUE(v->HeaderFlags());
  EXPECT_EQ(RectIn(v->ToolBar()->m_hWnd, v->Window()), CRect(0, 0, client.Width(), T));
  EXPECT_EQ(RectIn(v->Navigator()->m_hWnd, v->Window()), CRect(0, T, N, T + P));
  EXPECT_EQ(RectIn(presentation->m_hWnd, v->Window()), CRect(N, T, client.Width(), T + P));
  // The bar keeps its own height along the bottom.
  const CRect status = RectIn(v->StatusBar().m_hWnd, v->Window());
  EXPECT_EQ(status.bottom, client.Height());
  EXPECT_EQ(status.Width(), client.Width());
  // The status bar chooses its own height, which may differ by a pixel from the constant used for
  // the middle row. Only its bottom edge and its width are required exactly.
  EXPECT_NEAR(status.top, T + P, 1);
  EXPECT_TRUE(::IsWindowVisible(presentation->m_hWnd));
  // The status bar got the subject's texts when it was wired.
  EXPECT_EQ(v->StatusBar().GetPaneText(0), CString("Ready"));
  EXPECT_EQ(v->StatusBar().GetPaneText(1), CString("All Process"));
  EXPECT_EQ(v->StatusBar().GetPaneText(2), CString("2 Threads"));
  EXPECT_EQ(v->StatusBar().GetPaneText(3), CString("1 Module"));

  // A presentation without a header subject: tool bar and navigator hidden,
  // the status bar neither placed nor hidden, the presentation below the
  // (empty) tool-bar row.
  const CRect statusBefore = RectIn(v->StatusBar().m_hWnd, v->Window());
  FakePresentation* bare = NewPresentation(true, "bare");
  HWND previous = nullptr;
  ASSERT_TRUE(v->SwapIn(bare->m_hWnd, &previous));
  // The replaced window is handed back to the caller, who decides what becomes of it; SwapIn
  // itself does not destroy it.
  EXPECT_EQ(previous, presentation->m_hWnd);
  EXPECT_FALSE(v->HeaderFlags());
  EXPECT_FALSE(::IsWindowVisible(v->ToolBar()->m_hWnd));
  EXPECT_FALSE(::IsWindowVisible(v->Navigator()->m_hWnd));
  EXPECT_TRUE(::IsWindowVisible(v->StatusBar().m_hWnd));
  EXPECT_EQ(RectIn(v->StatusBar().m_hWnd, v->Window()), statusBefore);
  // With T and N both counting as zero and the status bar not subtracted, the presentation gets
  // the full client area, including the part under the still visible status bar.
  EXPECT_EQ(RectIn(bare->m_hWnd, v->Window()), client);
  // The swap hides the window it replaces (pinned), and the new one takes
  // its id.
  EXPECT_FALSE(::IsWindowVisible(presentation->m_hWnd));
  EXPECT_FALSE(presentation->destroyed);
  EXPECT_EQ(::GetParent(presentation->m_hWnd), v->Window());
  // Both windows are still children of the viewer, so this compares two live ids: the hidden one
  // keeps its id and the new one has the same. A lookup by id alone could find either.
  EXPECT_EQ(::GetDlgCtrlID(bare->m_hWnd), ::GetDlgCtrlID(presentation->m_hWnd));
}

TEST_F(Shown, EachNotificationFromItsSenderHasItsEffect) {
  Frame* frame = nullptr;
  CComPtr<IUnknown> frameObject = Make(&frame);
  // The viewer takes the frame without a reference, so frameObject has to stay alive for the rest
  // of the test.
  CComQIPtr<IRAVAradiv>(host.control.p)->SetChildFrame(static_cast<IPrChildFrame*>(frame));
  Opener* opener = nullptr;
  CComPtr<IUnknown> openerObject = Make(&opener);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(CComQIPtr<IConnectionPointContainer>(host.control.p)->FindConnectionPoint(IID_IPrViewEvents, &point.p),
            S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(static_cast<IPrViewEvents*>(opener), &cookie), S_OK);
  auto help = std::make_shared<host::HelpRecord>();
  CComPtr<IUnknown> helpService;
  ASSERT_EQ(host::CreateHelpAddin(help, &helpService.p), S_OK);
  CComQIPtr<IPrHelpContext>(host.control.p)->SetHelpService(helpService);

  const HWND w = v->Window();
  // The correct place is recorded before any case runs. displace then moves the presentation to an
  // obviously wrong spot, and laidOut tells whether a layout has put it back, which makes the
  // effect of a layout notification visible.
  const CRect placed = RectIn(presentation->m_hWnd, w);
  auto displace = [&] { ::MoveWindow(presentation->m_hWnd, 1, 1, 5, 5, FALSE); };
  auto laidOut = [&] { return RectIn(presentation->m_hWnd, w) == placed; };
  // Read from a default notification header instead of written as a number, so the cases follow
  // the framework if its sender id changes.
  const UINT_PTR framework = maltrove::NotifyHeader(0).hdr.idFrom;
  CComBSTR helpFile(u"Sampling.chm");
  CComPtr<IPrDataObject> data;
  ASSERT_EQ(host::CreateDataObject(&data.p), S_OK);

  // One row is one notification: its code and sender id, the two words it carries in, an optional
  // step before it and a check after it. The check receives the header as the viewer left it,
  // since some codes answer by writing into word4.
  struct Case {
    const char* label;
    UINT code;
    UINT_PTR from;
    LONG_PTR word4, word5;
    std::function<void()> before;
    std::function<bool(const SAMNMHDR&)> effect;
  };
  // Refusals stand next to the accepted senders. A layout request is taken from 59736 and 59737
  // but not from the framework's id, while the other codes are taken from the framework's id
  // alone. The pointers passed as words, such as the title, the data object and the help file,
  // must stay valid through the send.
  const std::vector<Case> cases = {
      {"relayout from the re-layout id", SAMN_LEGENDRELAYOUT, 59736, 0, 0, displace,
       [&](const SAMNMHDR&) { return laidOut(); }},
      {"relayout from the legend's own id", SAMN_LEGENDRELAYOUT, 59737, 0, 0, displace,
       [&](const SAMNMHDR&) { return laidOut(); }},
      {"relayout from another id is refused", SAMN_LEGENDRELAYOUT, 5, 0, 0, displace,
       [&](const SAMNMHDR&) { return !laidOut(); }},
      {"relayout from the framework's id is refused", SAMN_LEGENDRELAYOUT, framework, 0, 0, displace,
       [&](const SAMNMHDR&) { return !laidOut(); }},
      {"navigator step", SAMN_NAVIGATORSTEP, framework, 0, 0, displace, [&](const SAMNMHDR&) { return laidOut(); }},
      {"navigator step from another id", SAMN_NAVIGATORSTEP, 7, 0, 0, displace,
       [&](const SAMNMHDR&) { return !laidOut(); }},
      {"child frame", SAMN_GETCHILDFRAME, framework, 0, 0, nullptr,
       [&](const SAMNMHDR& h) { return h.word4 == reinterpret_cast<LONG_PTR>(static_cast<IUnknown*>(frame)); }},
      {"shell", maltroveai::SAMN_GETSHELL, framework, 0, 0, nullptr,
       [&](const SAMNMHDR& h) { return h.word4 == reinterpret_cast<LONG_PTR>(static_cast<IUnknown*>(shell.p)); }},
      {"frame title", SAMN_SETFRAMETITLE, framework, reinterpret_cast<LONG_PTR>("Threads - run.tb5"), 0, nullptr,
       [&](const SAMNMHDR&) { return frame->caption == u"Threads - run.tb5"; }},
      {"view activated", SAMN_VIEWACTIVATED, framework, 0, 0, nullptr,
       [&](const SAMNMHDR&) { return frame->activations == 1; }},
      {"open a data object", SAMN_OPENDATAOBJECT, framework, reinterpret_cast<LONG_PTR>(data.p), 0, nullptr,
       [&](const SAMNMHDR&) { return opener->opened == std::vector<IUnknown*>{data.p}; }},
      {"status bar", SAMN_UPDATESTATUSBAR, framework, 0, 0,
       [&] {
         // The script is changed before the notification, so the new texts show that the viewer
         // asks the subject again. Pane 1 goes from "All Process" to "2 Processes" because the
         // count is now 2.
         script->status = "3 rows";
         script->counts[0] = 2;
       },
       [&](const SAMNMHDR&) {
         return v->StatusBar().GetPaneText(0) == CString("3 rows") &&
                v->StatusBar().GetPaneText(1) == CString("2 Processes");
       }},
      {"legend click goes on to the presentation", SAMN_LEGENDCLICK, framework, 0, 0, nullptr,
       [&](const SAMNMHDR&) { return script->notifications == std::vector<UINT>{SAMN_LEGENDCLICK}; }},
      {"legend hidden", SAMN_ISLEGENDVISIBLE, framework, 5, 0, nullptr,
       [&](const SAMNMHDR& h) { return h.word4 == 0; }},
      {"help", SAMN_HELP, framework, reinterpret_cast<LONG_PTR>(&helpFile), 4100, nullptr,
       [&](const SAMNMHDR&) {
         // The file name travels as the address of the BSTR in word4 and the topic as a plain
         // number in word5, so 4100 must come out as the topic and the file as text.
         return help->calls.size() == 1 && !help->calls[0].whatsThis && help->calls[0].path == u"Sampling.chm" &&
                help->calls[0].topic == 4100 && help->calls[0].flag == 0;
       }},
      {"a code from another sender is not acted on", SAMN_GETCHILDFRAME, framework + 1, 0, 0, nullptr,
       [&](const SAMNMHDR& h) { return h.word4 == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.before) c.before();
    SAMNMHDR words;
    const LRESULT answer = Notify(w, c.code, c.word4, c.word5, &words, c.from);
    EXPECT_TRUE(c.effect(words));
    // The expected answer follows from code and sender together. For example, a layout request
    // from the framework's id gives false and so 0, and the same id with the navigator step gives
    // true and so 1.
    const bool accepted = c.code == SAMN_LEGENDRELAYOUT ? c.from == 59736 || c.from == 59737 : c.from == framework;
    EXPECT_EQ(answer, accepted ? 1 : 0) << "a handled notification answers 1";
    // A refused case leaves the presentation displaced. This puts it back, so that each case
    // starts from the same layout and does not depend on the one before.
    v->LayoutClient();
  }
  // Ended while the viewer still lives, so the cookie is given back to the connection point that
  // issued it.
  point->Unadvise(cookie);

  // Window messages and commands: only the tool bar's fifteen reach it, and
  // through it the presentation's header subject.
  for (UINT id : {32834u, 32835u, 32849u, 32850u}) ::SendMessageA(w, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  // The ids sent are the two ends of the range and their outer neighbours: 32835 and 32849 are
  // fifteen apart counting both ends, and 32834 and 32850 fall just outside. An error of one at
  // either end changes this list.
  EXPECT_EQ(script->executed, (std::vector<UINT>{32835, 32849}));
  ::SendMessageA(w, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(script->palettes, 1);
  // For this message zero tells Windows that the background was not erased, so the viewer leaves
  // the painting to its children and its own paint.
  EXPECT_EQ(::SendMessageA(w, WM_ERASEBKGND, 0, 0), 0);
}

TEST_F(Shown, TheLegendToggledTwiceRestoresTheLayoutAndFreesItsSplitterEachTime) {
  const HWND w = v->Window();
  // The layout without a legend, which each round has to restore to the pixel.
  const CRect before = RectIn(presentation->m_hWnd, w);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    SAMNMHDR words;
    // Asked before and after the toggle in each round, since the answer is meant to follow the
    // splitter's presence and not a flag that could drift from it.
    Notify(w, SAMN_ISLEGENDVISIBLE, 0, 0, &words);
    EXPECT_EQ(words.word4, 0);
    Notify(w, SAMN_TOGGLELEGEND);
    ASSERT_NE(v->LegendSplitter(), nullptr);
    // The handle is kept apart from the object because the object is gone after the second toggle,
    // while a handle can still be given to IsWindow.
    const HWND split = v->LegendSplitter()->m_hWnd;
    ASSERT_TRUE(::IsWindow(split));
    EXPECT_EQ(::GetParent(presentation->m_hWnd), split);
    EXPECT_EQ(::GetParent(v->Legend()->m_hWnd), split);
    // The presentation's pane is given the client height less the tool bar
    // and the legend; the legend lies below it.
    int current = 0, least = 0;
    v->LegendSplitter()->GetRowInfo(0, current, least);
    // The status bar's height is not subtracted here, unlike in the plain layout. For example, a
    // client 480 high with a tool bar of 30 and a legend of 100 gives 350. This is the height the
    // row is given, not necessarily the height of the window on screen.
    EXPECT_EQ(current, Client().Height() - v->ToolBarHeight() - PrViewLegend::kHeight);
    // Strictly below and not adjacent, since the splitter's own bar lies between the two panes.
    EXPECT_GT(RectIn(v->Legend()->m_hWnd, w).top, RectIn(presentation->m_hWnd, w).bottom);
    EXPECT_EQ(RectIn(split, w), before) << "the splitter takes the presentation's place";
    Notify(w, SAMN_ISLEGENDVISIBLE, 0, 0, &words);
    EXPECT_EQ(words.word4, 1) << "the opposite after a toggle";
    // Showing it again changes nothing.
    Notify(w, SAMN_SHOWLEGEND);
    // The same handle means that no second splitter was made. A new one would have to take over
    // children that already sit in the first.
    EXPECT_EQ(v->LegendSplitter()->m_hWnd, split);
    Notify(w, SAMN_TOGGLELEGEND);
    EXPECT_EQ(v->LegendSplitter(), nullptr);
    EXPECT_FALSE(::IsWindow(split)) << "the splitter went with its window";
    // Both children must be moved out before the splitter's window is destroyed, because Windows
    // destroys a window's children with it. These parents show that they were.
    EXPECT_EQ(::GetParent(presentation->m_hWnd), w);
    EXPECT_EQ(::GetParent(v->Legend()->m_hWnd), w);
    EXPECT_EQ(RectIn(presentation->m_hWnd, w), before);
    EXPECT_EQ(RectIn(v->Legend()->m_hWnd, w), CRect(0, 0, 1, 1));
  }
  // Destroyed with the legend shown, the splitter frees itself.
  Notify(w, SAMN_SHOWLEGEND);
  // The test ends with the legend up, so the close in TearDown runs with presentation and legend
  // still inside the splitter.
  ASSERT_NE(v->LegendSplitter(), nullptr);
}

TEST_F(Shown, SwapsHideAndAViewSwapWithoutAPresentationKeepsTheShownOne) {
  // The swap notification whose data source answers nothing.
  SFInfo info(&kSamplingFactoryId);
  Notify(v->Window(), SFTheme::m_nPrViewSwapNotify, reinterpret_cast<LONG_PTR>(&info));
  // The viewer has to obtain the new window before it gives up the old one. Here it obtains none,
  // and the presentation stays.
  EXPECT_EQ(v->Presentation(), presentation->m_hWnd);
  // The window shown already, swapped in again, stays as it is.
  HWND previous = reinterpret_cast<HWND>(1);
  ASSERT_TRUE(v->SwapIn(presentation->m_hWnd, &previous));
  EXPECT_EQ(previous, nullptr);
  EXPECT_TRUE(::IsWindowVisible(presentation->m_hWnd));
  // A null window is refused before anything is hidden, which the unchanged presentation on the
  // next line confirms.
  EXPECT_FALSE(v->SwapIn(nullptr, &previous));
  EXPECT_EQ(v->Presentation(), presentation->m_hWnd);
}

TEST_F(Shown, TheDataViewForwardsFallsBackAndRefuses) {
  CComQIPtr<IPrDataView> view(host.control.p);
  // Position 1: the caption up to its first blank, then " View".
  const struct {
    // "Thread List" is cut at its first blank to "Thread" and gives "Thread View". "Processes" has
    // no blank, so nothing is taken from it and only " View" remains, the same result as for a
    // caption that could not be had.
    std::u16string caption;
    bool fails;
    std::u16string name;
  } captions[] = {{u"Thread List", false, u"Thread View"},
                  {u"Processes", false, u" View"},
                  {u"Modules - run.tb5", false, u"Modules View"},
                  {u"", true, u" View"}};
  for (const auto& c : captions) {
    script->caption = c.caption;
    script->captionFails = c.fails;
    // Made anew for each caption, so its destructor frees the array before the next call fills
    // another.
    CComVariant names;
    ASSERT_EQ(view->ViewNames(&names), S_OK);
    ASSERT_EQ(names.vt, VT_ARRAY | VT_BSTR);
    LONG lower = -1, upper = -1;
    SafeArrayGetLBound(names.parray, 1, &lower);
    SafeArrayGetUBound(names.parray, 1, &upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 0);
    BSTR element = nullptr;
    LONG index = 0;
    // SafeArrayGetElement hands out a copy of the string, which the caller owns; hence the
    // SysFreeString below. The array itself stays with the variant.
    ASSERT_EQ(SafeArrayGetElement(names.parray, &index, &element), S_OK);
    EXPECT_EQ(std::u16string(oleaut::BstrView(element)), c.name);
    SysFreeString(element);
  }
  EXPECT_EQ(view->ViewNames(nullptr), E_FAIL);

  // Position 2 and 27: the presentation's position 2 decides.
  const struct {
    // The presentation's result and its value must both agree: success with VARIANT_TRUE. The
    // third row has VARIANT_TRUE with a failure, so a viewer that looked at the value alone would
    // be caught.
    HRESULT answer;
    VARIANT_BOOL value;
    HRESULT expected;
  } kinds[] = {{S_OK, VARIANT_TRUE, S_OK}, {S_OK, VARIANT_FALSE, E_NOTIMPL}, {E_FAIL, VARIANT_TRUE, E_NOTIMPL}};
  for (const auto& k : kinds) {
    script->kindAnswer = k.answer;
    script->kindValue = k.value;
    CComVariant out;
    EXPECT_EQ(view->ViewKinds(3, &out), k.expected);
    if (k.expected == S_OK) {
      ASSERT_EQ(out.vt, VT_ARRAY | VT_I4);
      LONG element = -1, index = 0;
      SafeArrayGetElement(out.parray, &index, &element);
      EXPECT_EQ(element, 0);
    }
    // The same decision through the native method, which has no result code: an empty vector
    // stands for E_NOTIMPL and a vector holding 0 for success.
    EXPECT_EQ(view->ViewNumbers(3), k.expected == S_OK ? std::vector<std::int32_t>{0} : std::vector<std::int32_t>{});
  }
  EXPECT_TRUE(view->ViewTexts().empty());

  // Forwarded positions, and the zero arguments each refuses.
  script->forwarded.clear();
  const struct {
    int position;
    std::function<HRESULT(LONG_PTR)> call;  // the argument that must be non-zero
  } forwards[] = {
      {3, [&](LONG_PTR x) { return view->Method3(1, x); }},
      {6, [&](LONG_PTR x) { return view->Method6(1, x); }},
      {8, [&](LONG_PTR x) { return view->Method8(1, x); }},
      {9, [&](LONG_PTR x) { return view->Method9(1, x); }},
      {10, [&](LONG_PTR x) { return view->Method10(1, x); }},
      {12, [&](LONG_PTR x) { return view->SetValue(1, 2, 3, 4, 5, 6, x); }},
      {24, [&](LONG_PTR x) { return view->Method24(x); }},
  };
  for (const auto& f : forwards) {
    // The zero must be stopped in the viewer. The presentation logs the positions that reach it,
    // so if the refused calls got through, each position would stand twice in the list checked
    // below.
    EXPECT_EQ(f.call(0), E_FAIL) << f.position;
    EXPECT_EQ(f.call(9), S_OK) << f.position;
  }
  // Positions 7 and 19 have no argument that must be non-zero, so even two zeros are passed on.
  // They come last in the expected list because they are called after the loop.
  EXPECT_EQ(view->Method7(0, 0), S_OK);
  EXPECT_EQ(view->Method19(1, 2, 3, 4, 5), S_OK);
  EXPECT_EQ(script->forwarded, (std::vector<int>{3, 6, 8, 9, 10, 12, 24, 7, 19}));
  for (HRESULT hr :
       {view->Method4(1, 1), view->Method13(1), view->Method14(1, 1), view->Method18(1), view->Method20(),
        view->Method21(1, 1), view->Method22(1, 1, 1, 1, 1, 1, 1), view->Method23(), view->ColumnRecords(1, 1)})
    EXPECT_EQ(hr, E_NOTIMPL);

  // Position 11: the presentation's answer; its out-pointer is required.
  LONG value = -1;
  // Checked with a presentation that could answer, so E_POINTER can come only from the missing out
  // pointer and not from a missing source.
  EXPECT_EQ(view->GetValue(1, 2, 3, 4, 5, 6, nullptr), E_POINTER);
  EXPECT_EQ(view->GetValue(1, 2, 3, 4, 5, 6, &value), S_OK);
  EXPECT_EQ(value, 77);

  // Without a data view: position 5 asks the presentation's columns, 11 its
  // grid window.
  FakePresentation* bare = NewPresentation(true, "bare");
  HWND previous = nullptr;
  ASSERT_TRUE(v->SwapIn(bare->m_hWnd, &previous));
  CComPtr<IUnknown> columns;
  // The null out pointer is refused with E_INVALIDARG here, where position 11 uses E_POINTER;
  // callers that compare codes depend on the difference.
  EXPECT_EQ(view->Columns(0, nullptr), E_INVALIDARG);
  ASSERT_EQ(view->Columns(0, &columns.p), S_OK);
  CComQIPtr<IPrColumnInfoCollection> collection(columns.p);
  ASSERT_TRUE(collection);
  LONG count = 0;
  collection->get_Count(&count);
  // The count shows that the collection is the presentation's own and not an empty one made up by
  // the viewer.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(view->GetValue(1, 2, 3, 4, 5, 6, &value), S_OK);
  // The handle is cut to its low 32 bits to fit a LONG, so the expected value is cut in the same
  // way. Windows handles keep their meaning when shortened so.
  EXPECT_EQ(value, static_cast<LONG>(reinterpret_cast<UINT_PTR>(bare->m_hWnd)));
  // Positions 3 and the like have no fallback, unlike 5 and 11: a non-zero argument that succeeded
  // before now fails.
  EXPECT_EQ(view->Method3(1, 1), E_FAIL) << "nothing to forward to";
  CComVariant kind;
  EXPECT_EQ(view->ViewKinds(0, &kind), E_NOTIMPL);
}

TEST_F(Shown, CommandsHandOverHelpAndCaptionsActOnThePresentation) {
  CComQIPtr<IPrRavAradiv> ravaradiv(host.control.p);
  EXPECT_EQ(ravaradiv->GetTuningAdvice(), S_OK);
  EXPECT_EQ(ravaradiv->SelectAll(), S_OK);
  EXPECT_EQ(ravaradiv->EditModuleResolution(), S_OK);
  EXPECT_EQ(ravaradiv->GotFocus(), S_OK);
  // Four calls and three entries: GotFocus succeeds without sending a command. The order is that
  // of the calls above.
  EXPECT_EQ(script->commands, (std::vector<UINT>{32809, 57254, 57252}));
  // The update methods set bit 0 (delete stays disabled) and leave the text.
  CComBSTR text(u"kept");
  const struct {
    HRESULT (IPrRavAradiv::*method)(BSTR*, LONG*);
    LONG state;
  } updates[] = {{&IPrRavAradiv::OnUpdateGetTuningAdvice, 3},
                 {&IPrRavAradiv::OnUpdateDelete, 2},
                 {&IPrRavAradiv::OnUpdateSelectAll, 3},
                 {&IPrRavAradiv::OnUpdateEditModuleResolution, 3}};
  for (const auto& u : updates) {
    // Begins with bit 1 set to show that the methods add to the state and do not replace it: 2
    // with bit 0 added is 3, and for delete it stays 2. A method that assigned 1 would fail here.
    LONG state = 2;
    EXPECT_EQ((ravaradiv.p->*u.method)(&text, &state), S_OK);
    EXPECT_EQ(state, u.state);
  }
  EXPECT_EQ(std::u16string(oleaut::BstrView(text)), u"kept");
  // The same through the dispatch interface.
  script->commands.clear();
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(
      ravaradiv->Invoke(maltroveai::kDispidSelectAll, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
      S_OK);
  EXPECT_EQ(script->commands, (std::vector<UINT>{57254}));

  // Hand-over: the frame is handed back counted, or null.
  CComQIPtr<IRAVAradiv> handOver(host.control.p);
  // Starts as a non-null dummy, so a success that forgot to write the null would be seen.
  IUnknown* out = reinterpret_cast<IUnknown*>(0x1);
  EXPECT_EQ(handOver->GetChildFrame(&out), S_OK);
  EXPECT_EQ(out, nullptr);
  Frame* frame = nullptr;
  CComPtr<IUnknown> frameObject = Make(&frame);
  // Release returns the count that remains, so a matched AddRef and Release reads the count
  // without changing it. The same pair after SetChildFrame must give the same number if the viewer
  // took no reference.
  frame->AddRef();
  const ULONG before = frame->Release();
  handOver->SetChildFrame(static_cast<IPrChildFrame*>(frame));
  frame->AddRef();
  EXPECT_EQ(frame->Release(), before) << "the frame is held uncounted (pinned)";
  ASSERT_EQ(handOver->GetChildFrame(&out), S_OK);
  EXPECT_EQ(out, static_cast<IUnknown*>(static_cast<IPrChildFrame*>(frame)));
  // Handing the frame out adds a reference even though the viewer holds none itself, so the caller
  // owes this Release.
  if (out) out->Release();
  ULONG hwnd = 0;
  EXPECT_EQ(handOver->GetHwnd(&hwnd), S_OK);
  EXPECT_EQ(hwnd, static_cast<ULONG>(reinterpret_cast<UINT_PTR>(presentation->m_hWnd)));
  // Its window handle through its IDispatch, from its description.
  VARIANT arg;
  VariantInit(&arg);
  // Cleared so that the handle found after the Invoke was written by that call and not by the
  // direct one above.
  hwnd = 0;
  // An out parameter goes through Invoke as a by-reference variant: the callee writes through
  // pulVal into hwnd, and the variant itself owns nothing that needs clearing.
  arg.vt = VT_UI4 | VT_BYREF;
  arg.pulVal = &hwnd;
  DISPPARAMS one{&arg, nullptr, 1, 0};
  EXPECT_EQ(handOver->Invoke(maltroveai::kDispidGetHwnd, IID_NULL, 0, DISPATCH_METHOD, &one, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(hwnd, static_cast<ULONG>(reinterpret_cast<UINT_PTR>(presentation->m_hWnd)));

  // Captions: the presentation's, else "Sampling Result"; the caption
  // provider frees what the caller held and nulls it first.
  CComBSTR caption;
  EXPECT_EQ(handOver->GetCaption(&caption), S_OK);
  EXPECT_EQ(std::u16string(oleaut::BstrView(caption)), u"Thread List");
  CComQIPtr<IPrCaptionProvider> provider(host.control.p);
  // Allocated with the string allocator because the provider frees it. A literal or a string still
  // owned by another object would be freed wrongly.
  BSTR held = oleaut::AllocBstr(u"old");
  LONG handled = 0;
  EXPECT_EQ(provider->GetCaption(0, 0, 0, &held, &handled), S_OK);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(std::u16string(oleaut::BstrView(held)), u"Thread List");
  SysFreeString(held);
  EXPECT_EQ(provider->GetCaption(0, 0, 0, nullptr, &handled), E_POINTER);
  // held still has the value released two lines above, so the viewer has to test both pointers
  // before it touches the caller's string.
  EXPECT_EQ(provider->GetCaption(0, 0, 0, &held, nullptr), E_POINTER);
  CWnd plain;
  // A bare window with none of the presentation's interfaces, which is what forces the fallback
  // caption. It starts under the framework's generic parent and becomes the viewer's child when it
  // is swapped in.
  ASSERT_TRUE(plain.CreateEx(0, AfxRegisterWndClass(0), "plain", WS_CHILD, 0, 0, 5, 5,
                             SFGenericCWnd::Instance()->GetHandle(), nullptr));
  HWND previous = nullptr;
  ASSERT_TRUE(v->SwapIn(plain.m_hWnd, &previous));
  // The caption is written through the raw address, so the earlier text must be released first or
  // it would leak.
  caption.Empty();
  EXPECT_EQ(handOver->GetCaption(&caption), S_OK);
  EXPECT_EQ(std::u16string(oleaut::BstrView(caption)), u"Sampling Result");

  // Help: S_FALSE without the host's help service, the subject's help with it.
  ASSERT_TRUE(v->SwapIn(presentation->m_hWnd, &previous));
  CComQIPtr<IPrHelpContext> helpContext(host.control.p);
  CComBSTR file;
  LONG topic = 0;
  EXPECT_EQ(helpContext->GetHelpContext(&file, &topic), S_FALSE);
  auto help = std::make_shared<host::HelpRecord>();
  CComPtr<IUnknown> service;
  ASSERT_EQ(host::CreateHelpAddin(help, &service.p), S_OK);
  EXPECT_EQ(helpContext->SetHelpService(service), S_OK);
  EXPECT_EQ(helpContext->GetHelpContext(&file, &topic), S_OK);
  EXPECT_EQ(std::u16string(oleaut::BstrView(file)), u"Sampling.chm");
  EXPECT_EQ(topic, 1234);
  // The plain window was only hidden by the swap back. It is destroyed here, while its CWnd object
  // on the stack still exists.
  plain.DestroyWindow();
}

TEST_F(Shown, TheForwardersReachTheUtilitiesAddInOnlyWhenItIsLoaded) {
  CComQIPtr<IPrRavAradiv> ravaradiv(host.control.p);
  LONG flags = -1;
  // The first block runs before the add-in is marked as loaded. The forwarders look for it at each
  // call, which is why the same viewer object succeeds further down without being opened again.
  EXPECT_EQ(ravaradiv->CopyActiveView(), E_UNEXPECTED);
  EXPECT_EQ(ravaradiv->GetCopyState(0, &flags), E_UNEXPECTED);
  EXPECT_EQ(ravaradiv->UtilsMethod1(), E_UNEXPECTED);
  EXPECT_EQ(ravaradiv->UtilsMethod8(1, 2), E_UNEXPECTED);
  // S_FALSE comes from asking for a connection, while the other forwarders fail with E_UNEXPECTED.
  // Connecting is the one request that makes sense before the add-in is there.
  EXPECT_EQ(ravaradiv->ConnectUtilities(), S_FALSE) << "the add-in manager's answer";
  // The failed CopyActiveView above must not have reached the add-in in any form.
  EXPECT_EQ(record->copyRequests, 0);
  record->loaded.insert(kAnalyzerUtilsProgId);
  EXPECT_EQ(ravaradiv->CopyActiveView(), S_OK);
  EXPECT_EQ(record->copyRequests, 1);
  record->copyFlags = 1;
  EXPECT_EQ(ravaradiv->GetCopyState(0, &flags), S_OK);
  EXPECT_EQ(flags, 1);
  EXPECT_EQ(ravaradiv->ConnectUtilities(), S_OK);
  // Without a shell the connection fails.
  maltroveai::SetModuleShell(nullptr);
  // A second viewer is opened after the shell is cleared, so it starts its life without one. The
  // add-in is still marked as loaded in the record, yet the copy fails too, because the way to it
  // leads through the shell.
  ViewerHost other;
  ASSERT_TRUE(other.Open("Sampling", 200, 100));
  EXPECT_EQ(CComQIPtr<IPrRavAradiv>(other.control.p)->ConnectUtilities(), E_FAIL);
  EXPECT_EQ(CComQIPtr<IPrRavAradiv>(other.control.p)->CopyActiveView(), E_UNEXPECTED);
}

// Data objects of the bundled sample shown by the viewer.
class Sample : public ViewerFixture {
 protected:
  // Where the viewer's windows lie, in the viewer's coordinates: the
  // presentation and its id, the selection summary beside it, the split
  // windows of the summary and of the legend, and how many split windows
  // the viewer holds.
  struct Arrangement {
    // A splitter or summary that is not there leaves its rectangle at the default, so comparing
    // two arrangements also compares which parts exist.
    CRect presentation, summary, auxSplit, legendSplit;
    int id = 0;
    int splitters = 0;
    bool operator==(const Arrangement& o) const {
      return presentation == o.presentation && summary == o.summary && auxSplit == o.auxSplit &&
             legendSplit == o.legendSplit && id == o.id && splitters == o.splitters;
    }
    friend void PrintTo(const Arrangement& a, std::ostream* os) {
      *os << "presentation ";
      ::PrintTo(a.presentation, os);
      *os << " id " << a.id << ", summary ";
      ::PrintTo(a.summary, os);
      *os << " in ";
      ::PrintTo(a.auxSplit, os);
      *os << ", legend split ";
      ::PrintTo(a.legendSplit, os);
      *os << ", " << a.splitters << " split windows";
    }
  };
  static Arrangement Arranged(SamplingViewer* v) {
    Arrangement a;
    const HWND w = v->Window();
    a.presentation = RectIn(v->Presentation(), w);
    a.id = ::GetDlgCtrlID(v->Presentation());
    // The summary sits in column 1 of the inner splitter and the presentation in column 0. Without
    // that splitter there is no summary to measure.
    if (maltroveai::RavAradivSplitter* aux = v->AuxSplitter()) {
      a.auxSplit = RectIn(aux->m_hWnd, w);
      if (CWnd* summary = aux->GetPane(0, 1)) a.summary = RectIn(summary->m_hWnd, w);
    }
    if (v->LegendSplitter()) a.legendSplit = RectIn(v->LegendSplitter()->m_hWnd, w);
    ::EnumChildWindows(
        w,
        [](HWND child, LPARAM count) {
          // EnumChildWindows visits all descendants, so the summary's splitter is counted even
          // when it is nested in the legend's. The lambda must not capture, as it is passed as a
          // plain callback; the counter comes in through the LPARAM.
          if (maltroveai::RavAradivSplitter::FromWindow(child)) ++*reinterpret_cast<int*>(count);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&a.splitters));
    return a;
  }
  // How a data object's first show arranges a viewer of its own (*summary:
  // whether its summary showed beside the presentation).
  static void FirstShow(IPrDataObject* data, Arrangement& out, bool* summary = nullptr) {
    // Results go out through parameters because ASSERT_TRUE needs a function returning void.
    // Callers wrap the call in ASSERT_NO_FATAL_FAILURE, since a fatal failure here ends only this
    // helper and not the test.
    ViewerHost alone;
    ASSERT_TRUE(alone.Open("Pelorin Analyzer Sampling", 800, 500));
    ASSERT_EQ(CComQIPtr<IPrHostView>(alone.control.p)->ShowDataObject(data), S_OK);
    // Measured while the viewer is open; it closes when alone leaves scope.
    out = Arranged(alone.viewer);
    if (summary) *summary = alone.viewer->AuxSplitter() != nullptr;
  }
  // The result's INI file and the section of the theme a data object opens on.
  static void Names(IPrDataObject* data, CString& ini, CString& section) {
    PrSamInfo* info = GetSamUIInfoFromIDO(data);
    SFInfo* sfinfo = GetBREVIKInfoFromIDO(data);
    // The order of the conditions matters: both pointers are tested before they are passed on, and
    // the chain stops at the first one that fails.
    EXPECT_TRUE(info && sfinfo && GetARINIFile(info, ini) && GetThemeSection(sfinfo, section));
  }
  // The "Summary Panel" setting of the theme a data object opens on.
  static bool SummarySetting(IPrDataObject* data, std::optional<bool> set = std::nullopt) {
    CString ini, section;
    Names(data, ini, section);
    // One helper does both jobs: with a value it stores it, without one it loads. The variable is
    // passed by reference, so on loading it holds the default false and is overwritten by what is
    // stored; on storing the same value comes back.
    bool value = set.value_or(false);
    SerializeShowSummaryPanelState(&ini, &section, value, set.has_value());
    return value;
  }
  // Whether the tool bar's selection-summary button shows checked.
  static bool SummaryChecked(SamplingViewer* v) {
    // The button's state is brought up to date before it is read, so the answer reflects the
    // viewer's present state and not the last refresh.
    v->ToolBar()->RefreshContent();
    return ::SendMessageA(v->ToolBar()->m_hWnd, TB_ISBUTTONCHECKED, 32841, 0) != 0;
  }
};

// The sample's settings show the legend and the selection summary. A data
// object shown again keeps its window and the summary the user has up; a
// second result's window takes the place of the first one's, whose summary
// goes with it, and shows its own summary as its settings say, laid out as
// a first show lays it out; neither result's setting changes.
TEST_F(Sample, ADataObjectShownAgainKeepsItsWindowAndAnotherOneTakesItsPlaceAsAFirstShowWould) {
  // Each result keeps its own settings.
  bool remember = true;
  // The setting has to be on before the samples are given their different summary settings, or the
  // choice made for one result could show up in the other.
  SerializeRememberSetting(remember, true);
  // Two passes cover a second result with and without a summary. The tag gives each pass result
  // names of its own, so settings stored in the first pass do not reach the second.
  for (bool summary : {true, false}) {
    SCOPED_TRACE(summary ? "the second result's settings show the summary" : "the second result's settings do not");
    const std::string tag = summary ? "-yes" : "-no";
    CComPtr<IPrDataObject> first = OpenSample("first" + tag), second = OpenSample("second" + tag);
    ASSERT_TRUE(first && second);
    // The first result shows its summary in both passes. In the pass with false, the viewer
    // therefore has to take a summary down and not put one up.
    SummarySetting(first, true);
    SummarySetting(second, summary);
    // The second result in a viewer of its own: what a first show looks like.
    Arrangement firstShow;
    bool summaryShown = false;
    // A separate viewer supplies the expected arrangement, so the test needs no coordinates and
    // holds for any font or bar size. It runs before the shared viewer opens and closes again by
    // itself.
    ASSERT_NO_FATAL_FAILURE(FirstShow(second, firstShow, &summaryShown));
    EXPECT_EQ(summaryShown, summary);
    ASSERT_EQ(SummarySetting(second), summary) << "closing a viewer keeps the setting";

    ViewerHost host;
    ASSERT_TRUE(host.Open("Pelorin Analyzer Sampling", 800, 500));
    SamplingViewer* v = host.viewer;
    CComQIPtr<IPrHostView> hostView(host.control.p);
    // What cannot be shown leaves the viewer as it was.
    EXPECT_EQ(hostView->ShowDataObject(nullptr), E_FAIL);
    CComPtr<IPrDataObject> empty;
    ASSERT_EQ(host::CreateDataObject(&empty.p), S_OK);
    // An empty data object is valid as an object but carries no result, so it goes further into
    // the viewer than the null and must still change nothing.
    EXPECT_EQ(hostView->ShowDataObject(empty), E_FAIL);
    EXPECT_EQ(v->Presentation(), nullptr);

    ASSERT_EQ(hostView->ShowDataObject(first), S_OK);
    const HWND shown = v->Presentation();
    ASSERT_TRUE(::IsWindow(shown));
    EXPECT_TRUE(v->HeaderFlags()) << "a sampling presentation offers the header subject";
    // The presentation is the first pane of the summary's split window,
    // which is the legend splitter's first pane.
    ASSERT_NE(v->LegendSplitter(), nullptr);
    ASSERT_NE(v->AuxSplitter(), nullptr);
    EXPECT_EQ(::GetParent(shown), v->AuxSplitter()->m_hWnd);
    EXPECT_EQ(::GetParent(v->AuxSplitter()->m_hWnd), v->LegendSplitter()->m_hWnd);
    // The reference for the first result; repeated shows and legend toggles below must come back
    // to it.
    const Arrangement once = Arranged(v);
    EXPECT_EQ(once.splitters, 2);
    // Only when both results show their summary can their arrangements be compared; in the other
    // pass the second has no inner splitter.
    if (summary) {
      EXPECT_EQ(once, firstShow) << "two results of one sample show alike";
    }
    maltroveai::RavAradivSplitter* const split = v->AuxSplitter();
    // Kept as a handle, because after the second result is shown the pane no longer exists and
    // IsWindow is the way to ask about it.
    const HWND summaryPane = split->GetPane(0, 1)->m_hWnd;
    EXPECT_TRUE(SummaryChecked(v));

    // The same data object again: the framework answers the live window,
    // which stays, and so does the summary beside it.
    ASSERT_EQ(hostView->ShowDataObject(first), S_OK);
    EXPECT_EQ(v->Presentation(), shown);
    EXPECT_TRUE(::IsWindowVisible(shown));
    // Compares the object itself, not only its presence, so a summary taken down and rebuilt in
    // the same place is noticed.
    ASSERT_EQ(v->AuxSplitter(), split) << "the summary was taken down";
    EXPECT_TRUE(::IsWindowVisible(summaryPane));
    EXPECT_EQ(Arranged(v), once);
    EXPECT_TRUE(SummaryChecked(v));
    EXPECT_TRUE(SummarySetting(first)) << "showing the result again changed its setting";
    EXPECT_EQ(hostView->ShowDataObject(empty), E_FAIL);
    EXPECT_EQ(v->Presentation(), shown) << "a failed show keeps what was shown";
    // The legend toggled twice beside the summary restores the layout, with
    // a splitter of its own each time.
    for (int round = 0; round < 2; ++round) {
      Notify(v->Window(), SAMN_TOGGLELEGEND);
      EXPECT_EQ(v->LegendSplitter(), nullptr);
      // With the legend off the inner splitter becomes a direct child of the viewer, so one
      // splitter remains. The presentation inside it is not touched, which lets the summary stay
      // through the toggle.
      EXPECT_EQ(::GetParent(split->m_hWnd), v->Window());
      EXPECT_EQ(Arranged(v).splitters, 1);
      Notify(v->Window(), SAMN_TOGGLELEGEND);
      ASSERT_NE(v->LegendSplitter(), nullptr);
      EXPECT_EQ(Arranged(v), once) << "round " << round;
    }

    // Another result: its window takes the place of the first one's, which
    // is destroyed with the summary beside it (pinned).
    ASSERT_EQ(hostView->ShowDataObject(second), S_OK);
    const HWND next = v->Presentation();
    ASSERT_NE(next, shown);
    // Showing a data object destroys the window it replaces, where a bare SwapIn only hides it.
    // The summary pane goes too, since it belongs to the first result.
    EXPECT_FALSE(::IsWindow(shown));
    EXPECT_FALSE(::IsWindow(summaryPane)) << "the first result's summary stayed";
    EXPECT_EQ(Arranged(v), firstShow);
    EXPECT_EQ(v->AuxSplitter() != nullptr, summary);
    if (v->AuxSplitter()) {
      EXPECT_EQ(::GetParent(next), v->AuxSplitter()->m_hWnd);
      EXPECT_TRUE(::IsWindowVisible(v->AuxSplitter()->GetPane(0, 1)->m_hWnd));
    }
    EXPECT_EQ(SummaryChecked(v), summary);
    // Taking the summary down as part of a change of result must not be stored as if the user had
    // pressed the button; otherwise the first result would open without it next time.
    EXPECT_TRUE(SummarySetting(first)) << "the first result's setting changed";
    EXPECT_EQ(SummarySetting(second), summary) << "the second result's setting changed";
    // Its caption is the presentation's.
    CComBSTR caption;
    CComQIPtr<IRAVAradiv>(host.control.p)->GetCaption(&caption);
    EXPECT_FALSE(oleaut::BstrView(caption).empty());
    EXPECT_NE(std::u16string(oleaut::BstrView(caption)), u"Sampling Result");
    if (summary) {
      // Pending paint messages are handled first, so that the picture is of finished windows. The
      // picture is written beside the program and not compared with anything.
      host::PumpMessages();
      std::string error;
      ASSERT_TRUE(
          gdi::SnapshotWindow(host.frame, testkit::ProgramFolder() + "/viewer_second_result_summary.png", &error))
          << error;
    }
    // One press of the button turns the summary over, as after a first show.
    ::SendMessageA(v->Window(), WM_COMMAND, MAKEWPARAM(32841, 0), reinterpret_cast<LPARAM>(v->ToolBar()->m_hWnd));
    host::PumpMessages();
    // The legend's splitter is there in both passes, so the press leaves one splitter when the
    // summary goes and two when it comes.
    EXPECT_EQ(v->AuxSplitter() != nullptr, !summary);
    EXPECT_EQ(Arranged(v).splitters, summary ? 1 : 2);
    EXPECT_EQ(SummaryChecked(v), !summary);
  }
}

// A result whose settings open it on its selection summary: a presentation
// without the header subject, so no tool bar, navigator or status bar
// placement, and no summary beside it whatever the setting says; the next
// result shows the tool bar and its summary again.
TEST_F(Sample, AResultOpenedOnASummaryPaneShowsNoToolBarAndTheNextOneShowsItAgain) {
  bool remember = true;
  SerializeRememberSetting(remember, true);
  CComPtr<IPrDataObject> bare = OpenSample("bare"), next = OpenSample("next");
  ASSERT_TRUE(bare && next);
  CString ini, section;
  Names(bare, ini, section);
  CString summaryPane("Selection Summary");
  // The store flag is last, as in the other settings calls. The text must match the presentation's
  // name exactly, for it decides which presentation the result opens on.
  SerializeDefaultPresState(&ini, &section, summaryPane, true);
  bool no = false;
  // The legend is turned off for this result, so a splitter around the presentation would have no
  // reason to exist and the full client rectangle can be expected.
  SerializeShowLegendState(&ini, &section, no, true);
  SummarySetting(bare, true);
  SummarySetting(next, true);
  Arrangement firstShow;
  ASSERT_NO_FATAL_FAILURE(FirstShow(next, firstShow));

  ViewerHost host;
  ASSERT_TRUE(host.Open("Pelorin Analyzer Sampling", 800, 500));
  SamplingViewer* v = host.viewer;
  CComQIPtr<IPrHostView> hostView(host.control.p);
  const CRect statusBefore = RectIn(v->StatusBar().m_hWnd, v->Window());
  ASSERT_EQ(hostView->ShowDataObject(bare), S_OK);
  // FromHandlePermanent finds the C++ object already attached to the window and makes no temporary
  // wrapper, so the dynamic_cast tests the real class of the presentation.
  ASSERT_TRUE(dynamic_cast<SummaryPane*>(CWnd::FromHandlePermanent(v->Presentation())))
      << "the settings' default presentation is not shown";
  EXPECT_FALSE(v->PresentationAs<ISAMHeaderSubject>());
  EXPECT_FALSE(v->HeaderFlags());
  EXPECT_FALSE(::IsWindowVisible(v->ToolBar()->m_hWnd));
  EXPECT_FALSE(::IsWindowVisible(v->Navigator()->m_hWnd));
  EXPECT_EQ(RectIn(v->StatusBar().m_hWnd, v->Window()), statusBefore) << "the status bar was placed";
  CRect client;
  ::GetClientRect(v->Window(), &client);
  EXPECT_EQ(RectIn(v->Presentation(), v->Window()), client);
  // The setting asks for a summary, yet none is built, because a presentation without the header
  // subject cannot offer it. The setting itself must stay on, as checked below.
  EXPECT_EQ(v->AuxSplitter(), nullptr) << "no summary button to press";
  EXPECT_EQ(v->LegendSplitter(), nullptr);
  EXPECT_TRUE(SummarySetting(bare));
  const HWND shown = v->Presentation();

  ASSERT_EQ(hostView->ShowDataObject(next), S_OK);
  EXPECT_FALSE(::IsWindow(shown));
  EXPECT_TRUE(v->HeaderFlags());
  EXPECT_TRUE(::IsWindowVisible(v->ToolBar()->m_hWnd));
  EXPECT_TRUE(::IsWindowVisible(v->Navigator()->m_hWnd));
  ASSERT_NE(v->AuxSplitter(), nullptr);
  // Nothing of the bare state may carry over: hidden bars, missing splitters and the full client
  // rectangle all have to be undone to match a first show.
  EXPECT_EQ(Arranged(v), firstShow);
  EXPECT_TRUE(SummaryChecked(v));
  EXPECT_TRUE(SummarySetting(bare));
  EXPECT_TRUE(SummarySetting(next));
}

TEST_F(Sample, TheResultsSettingsShowTheLegendAndTheLegendStateIsSavedAtDestruction) {
  CComPtr<IPrDataObject> data = OpenSample("settings");
  ASSERT_TRUE(data);
  PrSamInfo* info = GetSamUIInfoFromIDO(data);
  SFInfo* sfinfo = GetBREVIKInfoFromIDO(data);
  ASSERT_TRUE(info && sfinfo);
  CString ini, section;
  ASSERT_TRUE(GetARINIFile(info, ini));
  ASSERT_TRUE(GetThemeSection(sfinfo, section));
  bool yes = true;
  // Both settings are stored before the viewer opens, since it reads them while it shows the data
  // object.
  SerializeShowLegendState(&ini, &section, yes, true);
  SerializeShowSummaryPanelState(&ini, &section, yes, true);
  {
    ViewerHost host;
    ASSERT_TRUE(host.Open("Pelorin Analyzer Sampling", 900, 600));
    ASSERT_EQ(CComQIPtr<IPrHostView>(host.control.p)->ShowDataObject(data), S_OK);
    SamplingViewer* v = host.viewer;
    ASSERT_NE(v->LegendSplitter(), nullptr);
    EXPECT_TRUE(v->Legend()->IsEnable());
    // The activation timer makes the viewer UI-active once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The activation comes from a timer, whose messages arrive only while messages are pumped. The
    // loop ends as soon as the state is reached and gives up after five seconds, so a broken timer
    // fails the test and does not hang it.
    while (!v->UIActive() && std::chrono::steady_clock::now() < end) {
      window::PumpUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(v->UIActive());
    // Turned off, then on again, the legend is saved shown when the window goes.
    Notify(v->Window(), SAMN_TOGGLELEGEND);
    Notify(v->Window(), SAMN_TOGGLELEGEND);
    bool off = false;
    // Overwrites the stored value behind the viewer's back while the legend is up. The true read
    // at the end can then only have been written when the viewer went at the closing brace.
    SerializeShowLegendState(&ini, &section, off, true);
  }
  // Starts as false so that a setting missing from the file would fail the check instead of
  // passing by default.
  bool saved = false;
  SerializeShowLegendState(&ini, &section, saved, false);
  EXPECT_TRUE(saved);
}

}  // namespace
