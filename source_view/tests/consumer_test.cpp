// The source view consumer made through its factory and sited in a window:
// the factory's creation and destruction events, the hosted control's init
// stream and data object, forwarding by position, events to view sinks,
// sizing and focus, help and data-view calls, and registration.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "com/object.h"
#include "com/registration.h"
#include "com/runtime.h"
#include "ctlhost/axhost.h"
#include "ctlhost/factory.h"
#include "host/standin.h"
#include "host/views.h"
#include "oleaut/bstr.h"
#include "oleaut/errorinfo.h"
#include "registry/registry.h"
#include "source_view/wendrel.h"
#include "source_view_control/source_view_control.h"

// The tests call the module through its exports, as a COM loader would, so the consumer class
// itself is not visible here.
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out);
extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();
extern "C" HRESULT DllCanUnloadNow();

namespace {

namespace svc = source_view_control;

// A record of one Invoke call. The control pointer is not counted and may be compared but not
// called, since the consumer can be gone by the time a test looks.
struct FactoryEvent {
  DISPID id;
  std::vector<VARTYPE> types;  // rgvarg order (last argument first)
  IUnknown* control = nullptr;
  LONG identity = 0;
  bool wellFormed = false;  // IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, no result
};

// Answers the factory's event interface with its IDispatch, because the events arrive through
// Invoke. It only records; the tests do the checking.
class FactorySink : public com::ObjectRoot, public IDispatch {
 public:
  using Interfaces =
      com::InterfaceTable<FactorySink, IDispatch, com::AnswerAs<&IID_IPrControlFactoryEvents, IDispatch>>;
  std::vector<FactoryEvent> events;
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    FactoryEvent e{id, {}};
    e.wellFormed =
        riid == IID_NULL && lcid == LOCALE_USER_DEFAULT && flags == DISPATCH_METHOD && !result && p->cNamedArgs == 0;
    for (UINT i = 0; i < p->cArgs; ++i) e.types.push_back(p->rgvarg[i].vt);
    // The argument count tells the events apart. Creation brings two, the control in rgvarg[1] and
    // the identity in rgvarg[0]; destruction brings the identity alone, and control stays null.
    if (p->cArgs == 2) e.control = p->rgvarg[1].punkVal;
    if (p->cArgs >= 1) e.identity = p->rgvarg[0].lVal;
    events.push_back(e);
    return S_OK;
  }
};

// Stands in for the child frame and records which view was reported as failed. Its dispatch half
// is unused and answers E_NOTIMPL.
class Frame : public com::ObjectRoot, public IPrChildFrame {
 public:
  using Interfaces =
      com::InterfaceTable<Frame, com::AnswerAs<&IID_IPrChildFrame, IPrChildFrame>, com::Via<IDispatch, IPrChildFrame>>;
  std::vector<IUnknown*> failedViews;  // what the variable handed over held
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT ViewFailed(void* view) override {
    // The argument is the address of a variable that holds the interface pointer, not the pointer
    // itself, hence the extra dereference.
    failedViews.push_back(*static_cast<IUnknown**>(view));
    return S_OK;
  }
};

// Appends what it receives to a list that several sinks can share. The list belongs to the test:
// order must be set before the sink is advised, and the sink unadvised before the list goes.
class ViewSink : public com::ObjectRoot, public IPrViewEvents {
 public:
  using Interfaces = com::InterfaceTable<ViewSink, IPrViewEvents>;
  std::vector<IUnknown*>* order = nullptr;
  HRESULT answer = S_OK;
  HRESULT OpenDataObject(IUnknown* data) override {
    order->push_back(data);
    return answer;
  }
};

// Returns the concrete class rather than an interface, so that tests can read the recorded fields
// directly.
template <class T>
CComPtr<T> Make() {
  com::Object<T>* object = nullptr;
  EXPECT_EQ(com::Object<T>::CreateInstance(&object), S_OK);
  return CComPtr<T>(object);
}

// Each test gets a fresh home directory, shell, frame, parent window and class factory. A consumer
// is made only when the test asks, because some checks need one that has no site yet.
class Consumer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be a writable array: mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/wendrel-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    // Set before COM starts and classes are registered, so whatever reads the variable from here
    // on sees the temporary directory.
    setenv("PELORIN_HOME", home_.c_str(), 1);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // Has to come before any consumer is sited, because siting creates the hosted control from its
    // registered class.
    ASSERT_TRUE(SUCCEEDED(svc::RegisterClasses()));
    frame_ = Make<Frame>();
    ASSERT_EQ(host::CreateShell(std::make_shared<host::ShellRecord>(), &shell_), S_OK);
    // Names the frame that is told when a view fails; the test of a refused data object reads it
    // back from frame_.
    svc::SetConnectorHost(shell_, static_cast<IPrChildFrame*>(frame_.get()));
    // A popup without a border, so its client area is the full 640 by 480 that the size checks
    // expect.
    parent_ =
        CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    ASSERT_EQ(ctlhost::CreateSite(parent_, &site_), S_OK);
    ASSERT_EQ(DllGetClassObject(CLSID_SVGeneralConsumer, IID_IClassFactory, reinterpret_cast<void**>(&factory_)), S_OK);
  }
  // The consumer goes first, while its site and parent window still exist. The COM pointers are
  // released by hand because the fixture's members are destroyed only after TearDown, which would
  // be after CoUninitialize.
  void TearDown() override {
    consumer_.Release();
    factory_.Release();
    site_.Release();
    if (parent_) DestroyWindow(parent_);
    // Takes the frame and shell out of the connector before both are released.
    svc::SetConnectorHost(nullptr, nullptr);
    frame_.Release();
    shell_.Release();
    svc::RevokeClasses();
    CoUninitialize();
    std::filesystem::remove_all(home_);
  }
  // A consumer sited in the parent window.
  void Site() {
    ASSERT_EQ(factory_->CreateInstance(nullptr, IID_ISVGeneralConsumer, reinterpret_cast<void**>(&consumer_)), S_OK);
    CComQIPtr<IOleObject> object(consumer_.get());
    ASSERT_TRUE(object);
    // Setting the site is what creates the consumer's window; GetWindow and the lookup of item 202
    // depend on it.
    ASSERT_EQ(object->SetClientSite(site_), S_OK);
    CComQIPtr<IOleWindow> window(consumer_.get());
    ASSERT_EQ(window->GetWindow(&window_), S_OK);
    hosted_ = GetDlgItem(window_, 202);
    ASSERT_NE(hosted_, nullptr);
    ASSERT_EQ(ctlhost::ControlOfWindow(hosted_, &control_), S_OK);
    // ControlOfWindow returned a counted reference, which is given back at once. control_ is thus
    // valid only as long as the hosted window lives.
    control_->Release();  // the window keeps it; tests only name it
    // The record is shared, so its recorded calls stay readable even after the control has gone.
    record_ = svc::RecordOf(control_);
    ASSERT_TRUE(record_);
  }
  // Builds a data object whose SourceFile entry names a real file. The path is fixed within the
  // test's home, so a second call in one test overwrites the first file.
  CComPtr<IPrDataObject> SourceFile(const std::string& text) {
    std::string path = home_ + "/source.c";
    // The stream is a temporary: it is closed, and the text written out, at the end of this
    // statement, before the data object can be read.
    std::ofstream(path) << text;
    CComPtr<IPrDataObject> data;
    EXPECT_EQ(host::CreateDataObject(&data), S_OK);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = oleaut::AllocBstrUtf8(path);
    BSTR name = oleaut::AllocBstr(u"SourceFile");
    EXPECT_EQ(data->PutDataByName(name, v), S_OK);
    SysFreeString(name);
    VariantClear(&v);
    return data;
  }
  // Focus on a descendant counts too, since the hosted control may pass it on to a child such as
  // its list window.
  bool FocusInHosted() const {
    HWND f = GetFocus();
    return f && (f == hosted_ || IsChild(hosted_, f));
  }

  std::string home_;
  CComPtr<IClassFactory> factory_;
  CComPtr<ISVGeneralConsumer> consumer_;
  CComPtr<Frame> frame_;
  CComPtr<IPrShell> shell_;
  CComPtr<IOleClientSite> site_;
  HWND parent_ = nullptr;
  HWND window_ = nullptr;
  HWND hosted_ = nullptr;
  IUnknown* control_ = nullptr;
  std::shared_ptr<svc::ControlRecord> record_;
};

TEST_F(Consumer, FactoryTellsSubscribersOfCreationAndDestructionWithOneIdentity) {
  CComQIPtr<IConnectionPointContainer> container(factory_.get());
  ASSERT_TRUE(container);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(IID_IPrControlFactoryEvents, &point), S_OK);
  CComPtr<IConnectionPoint> none;
  // The factory offers creation events only; view events are subscribed to on the consumer.
  EXPECT_EQ(container->FindConnectionPoint(IID_IPrViewEvents, &none), CONNECT_E_NOCONNECTION);
  auto sink = Make<FactorySink>();
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(static_cast<IDispatch*>(sink.get()), &cookie), S_OK);

  std::vector<LONG> identities;
  for (int i = 0; i < 2; ++i) {
    CComPtr<IUnknown> made;
    ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&made)), S_OK);
    // Each round adds two events. After creation the count is 1 for i = 0 and 3 for i = 1, which
    // also shows that the first round ended with exactly one destruction event.
    ASSERT_EQ(sink->events.size(), static_cast<std::size_t>(2 * i + 1));
    // A reference into the vector, which the destruction event may reallocate. It must not be used
    // after made.Release(), so the identity is copied out before that.
    const FactoryEvent& created = sink->events.back();
    EXPECT_EQ(created.id, 1);
    EXPECT_TRUE(created.wellFormed);
    // Last argument first: the identity, then the control.
    EXPECT_EQ(created.types, (std::vector<VARTYPE>{VT_I4, VT_UNKNOWN}));
    EXPECT_EQ(created.control, made.get());
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "a live consumer holds the module";
    identities.push_back(created.identity);
    // Drops the last reference, so the consumer is destroyed and its event is recorded before this
    // call returns.
    made.Release();
    const FactoryEvent& destroyed = sink->events.back();
    EXPECT_EQ(destroyed.id, 2);
    EXPECT_TRUE(destroyed.wellFormed);
    EXPECT_EQ(destroyed.types, (std::vector<VARTYPE>{VT_I4}));
    EXPECT_EQ(destroyed.identity, identities.back());
  }
  EXPECT_NE(identities[0], identities[1]);
  ASSERT_EQ(point->Unadvise(cookie), S_OK);

  // Starts as a non-null value, so the check below proves that the refused call cleared it. A
  // non-null outer object is what asks for aggregation.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory_->CreateInstance(sink.get(), IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(factory_->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
  // The connection point and the container belong to the factory, so both are let go with it
  // before the module is asked whether it can unload.
  point.Release();
  container.Release();
  factory_.Release();
  EXPECT_EQ(DllCanUnloadNow(), S_OK) << "only the module's own reference to its factory is left";
}

TEST_F(Consumer, SitingMakesTheWindowWithTheHostedControlLoadedAndHidden) {
  Site();
  EXPECT_EQ(GetParent(window_), parent_);
  EXPECT_TRUE(record_->initialised);
  // Written out here instead of taken from kHostedInitStream, so a change to that constant fails
  // this test until both agree.
  EXPECT_EQ(record_->initData, (std::vector<BYTE>{0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0xFC, 0x11, 0x00,
                                                  0x00, 0x10, 0x08, 0x00, 0x00}));
  EXPECT_FALSE(IsWindowVisible(hosted_));
  // Loading the init stream is recorded apart from the calls; siting alone sends no command to the
  // control.
  EXPECT_TRUE(record_->calls.empty());
}

TEST_F(Consumer, ShowingADataObjectHandsOverTheConsumerThenTheDataAndShowsTheLines) {
  Site();
  auto data = SourceFile("int main()\n{\n  return 0;\n}\n");
  CComQIPtr<IPrHostView> view(consumer_.get());
  ASSERT_TRUE(view);
  ASSERT_EQ(view->ShowDataObject(data), S_OK);
  // Position 17 takes the consumer and position 3 the data object, in that order, so the control
  // already knows its consumer when the data arrives.
  EXPECT_EQ(record_->Positions(), (std::vector<int>{17, 3}));
  EXPECT_EQ(record_->consumer, static_cast<IUnknown*>(consumer_.get()));
  // The text has four newlines and gives four lines: the last newline ends line four and starts no
  // fifth.
  EXPECT_EQ(record_->lines, (std::vector<std::string>{"int main()", "{", "  return 0;", "}"}));
  HWND list = svc::ListWindowOf(control_);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 4);
  EXPECT_TRUE(IsWindowVisible(hosted_));
  EXPECT_TRUE(FocusInHosted());
  RECT r{};
  GetClientRect(hosted_, &r);
  // The parent's 640 by 480 passes through the composite window to the hosted one without loss.
  EXPECT_EQ(r.right - r.left, 640);
  EXPECT_EQ(r.bottom - r.top, 480);
  LONG option = -1;
  // The option starts at -1, so the 0 must have been written by the call.
  EXPECT_EQ(view->GetViewOption(&option), S_OK);
  EXPECT_EQ(option, 0);
  EXPECT_EQ(view->SetViewOption(1, &option), E_NOTIMPL);
}

TEST_F(Consumer, ARefusedDataObjectClosesTheViewThroughTheChildFrame) {
  Site();
  CComPtr<IPrDataObject> empty;
  ASSERT_EQ(host::CreateDataObject(&empty), S_OK);  // names no file
  CComQIPtr<IPrHostView> view(consumer_.get());
  // The data object has no SourceFile entry, so the hosted control refuses it and ShowDataObject
  // fails after telling the frame.
  EXPECT_EQ(view->ShowDataObject(empty), E_FAIL);
  ASSERT_EQ(frame_->failedViews.size(), 1u);
  // Compares raw pointers, so the view handed over must be the IUnknown of the ISVGeneralConsumer
  // base; another base of the same object would have a different address.
  EXPECT_EQ(frame_->failedViews[0], static_cast<IUnknown*>(consumer_.get()));
  EXPECT_EQ(consumer_->Find(), E_UNEXPECTED) << "the hosted control is no longer held";
}

TEST_F(Consumer, EachMethodReachesItsPositionWithItsArgumentsAndAnswersItsResult) {
  Site();
  BSTR text = nullptr;
  LONG state = -1;
  // Converted once, so that the pointer passed and the pointer expected are the same value.
  IUnknown* shellArg = shell_;
  // One row per interface method. Positions 3 and 12 are absent: no method of this interface
  // reaches them, and 3 is where ShowDataObject hands over its data. Arguments are compared as
  // LONG_PTR, so pointers must arrive as the very same addresses.
  struct Case {
    const char* name;
    std::function<HRESULT(ISVGeneralConsumer*)> call;
    int position;
    std::vector<LONG_PTR> args;
    bool focusAfter;
  } cases[] = {
      {"SetShellReference",
       [&](auto* c) { return c->SetShellReference(shellArg); },
       1,
       {reinterpret_cast<LONG_PTR>(shellArg)},
       false},
      {"SetVisualProperties", [](auto* c) { return c->SetVisualProperties(VARIANT_TRUE); }, 2, {VARIANT_TRUE}, false},
      {"SetHighlightScheme", [](auto* c) { return c->SetHighlightScheme(VARIANT_FALSE); }, 4, {VARIANT_FALSE}, false},
      {"GetTuningAdvice", [](auto* c) { return c->GetTuningAdvice(); }, 5, {}, false},
      {"Find", [](auto* c) { return c->Find(); }, 6, {}, false},
      {"SelectAll", [](auto* c) { return c->SelectAll(); }, 7, {}, false},
      {"Export", [](auto* c) { return c->Export(); }, 8, {}, true},
      {"Print", [](auto* c) { return c->Print(); }, 9, {}, true},
      {"Copy", [](auto* c) { return c->Copy(); }, 10, {}, false},
      {"OnUpdateCopy",
       [&](auto* c) { return c->OnUpdateCopy(&text, &state); },
       11,
       {reinterpret_cast<LONG_PTR>(&text), reinterpret_cast<LONG_PTR>(&state)},
       false},
      {"FindNext", [](auto* c) { return c->FindNext(); }, 13, {}, false},
      {"OnUpdateFindNext",
       [&](auto* c) { return c->OnUpdateFindNext(&text, &state); },
       14,
       {reinterpret_cast<LONG_PTR>(&text), reinterpret_cast<LONG_PTR>(&state)},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every position gets its own failure code, 0x80040106 for Find at 6 for example. A result
    // that was replaced, or taken from another method, would not match.
    const HRESULT answer = static_cast<HRESULT>(0x80040100u + c.position);
    record_->answers[c.position] = answer;
    // Focus starts outside the hosted control each time, so focusAfter reflects this call alone.
    // Only Export and Print move it there.
    SetFocus(parent_);
    record_->calls.clear();
    EXPECT_EQ(c.call(consumer_), answer);
    ASSERT_EQ(record_->calls.size(), 1u);
    EXPECT_EQ(record_->calls[0].position, c.position);
    EXPECT_EQ(record_->calls[0].args, c.args);
    EXPECT_EQ(FocusInHosted(), c.focusAfter);
  }
  // OnUpdateFindNext was told to answer 0x8004010E, and its text still arrives: a failing result
  // does not suppress the out-values.
  EXPECT_EQ(oleaut::BstrToUtf8(text), "Find Next") << "the hosted control's out-values come back";
  SysFreeString(text);
}

TEST_F(Consumer, DispatchCallsUseTheTypeLibraryIds) {
  Site();
  struct {
    DISPID id;
    // In each pair the id is the position plus 21, as in 0x1A = 26 for position 5 and 0x22 = 34
    // for position 13.
    int position;
  } cases[] = {{0x1A, 5}, {0x1B, 6}, {0x1C, 7}, {0x1F, 10}, {0x22, 13}};
  for (auto c : cases) {
    record_->calls.clear();
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(consumer_->Invoke(c.id, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
    ASSERT_EQ(record_->Positions(), std::vector<int>{c.position}) << c.id;
  }
  BSTR text = nullptr;
  LONG state = 0;
  VARIANT args[2];
  // rgvarg runs last first, so the text, the first parameter, goes into args[1]. Both types carry
  // VT_BYREF, without which the dispatch would answer a type mismatch.
  args[1].vt = VT_BSTR | VT_BYREF;
  args[1].pbstrVal = &text;
  args[0].vt = VT_I4 | VT_BYREF;
  args[0].plVal = &state;
  DISPPARAMS params{args, nullptr, 2, 0};
  // 0x20 is OnUpdateCopy, whose text comes back through the by-reference argument.
  EXPECT_EQ(consumer_->Invoke(0x20, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(oleaut::BstrToUtf8(text), "Copy");
  SysFreeString(text);
  // The interface takes a non-const string, hence the cast on the literal.
  LPOLESTR name = const_cast<LPOLESTR>(u"OnUpdateFindNext");
  DISPID id = 0;
  EXPECT_EQ(consumer_->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 0x23);
}

TEST_F(Consumer, OpenViewRequestsReachEveryViewSinkInOrderAndRefreshShowsAgain) {
  Site();
  CComQIPtr<IConnectionPointContainer> container(consumer_.get());
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(IID_IPrViewEvents, &point), S_OK);
  std::vector<IUnknown*> order;
  auto first = Make<ViewSink>();
  auto second = Make<ViewSink>();
  // Both sinks append to one list, so it shows the two deliveries together. It is set before
  // Advise because a sink writes through it without a null check.
  first->order = second->order = &order;
  DWORD c1 = 0, c2 = 0;
  ASSERT_EQ(point->Advise(first.get(), &c1), S_OK);
  ASSERT_EQ(point->Advise(second.get(), &c2), S_OK);
  auto data = SourceFile("x\n");
  ASSERT_EQ(svc::FireOpenView(control_, data), S_OK);
  EXPECT_EQ(order, (std::vector<IUnknown*>{data.get(), data.get()}));
  // No ShowDataObject call comes before this in the test; the request starts in the hosted control
  // and the consumer answers by showing its window.
  ASSERT_EQ(svc::FireRefresh(control_), S_OK);
  EXPECT_TRUE(IsWindowVisible(hosted_));
  // The sinks point to the local list, while the consumer lives on until TearDown. Unsubscribing
  // keeps it from holding sinks whose list is gone.
  point->Unadvise(c1);
  point->Unadvise(c2);
}

TEST_F(Consumer, SizeFocusAndRepaintMoveToTheHostedWindow) {
  Site();
  // The message is sent directly, with 300 in the low word and 200 in the high word. The hosted
  // window takes its size from the message, not from the composite window's real size.
  SendMessageA(window_, WM_SIZE, 0, MAKELPARAM(300, 200));
  RECT r{}, outer{};
  GetWindowRect(hosted_, &r);
  GetWindowRect(window_, &outer);
  // Both rectangles are in screen coordinates, so their difference gives the hosted window's place
  // inside the composite one.
  EXPECT_EQ(r.left - outer.left, 0);
  EXPECT_EQ(r.top - outer.top, 0);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 200);
  EXPECT_TRUE(IsWindowVisible(hosted_));
  for (UINT message : {static_cast<UINT>(WM_SETFOCUS), static_cast<UINT>(WM_PAINT)}) {
    // Reset in each round; otherwise the focus left by WM_SETFOCUS would satisfy the WM_PAINT
    // check.
    SetFocus(parent_);
    SendMessageA(window_, message, 0, 0);
    EXPECT_TRUE(FocusInHosted()) << message;
  }
}

TEST_F(Consumer, HelpAndDataViewCallsForwardOrAnswerThemselves) {
  ASSERT_EQ(factory_->CreateInstance(nullptr, IID_ISVGeneralConsumer, reinterpret_cast<void**>(&consumer_)), S_OK);
  CComQIPtr<IPrHelpContext> help(consumer_.get());
  ASSERT_TRUE(help);
  BSTR file = nullptr;
  LONG topic = 0;
  // Before siting there is no hosted control to ask. The help context still answers success, while
  // setting a help service is refused.
  EXPECT_EQ(help->GetHelpContext(&file, &topic), S_OK) << "no window yet";
  EXPECT_EQ(help->SetHelpService(nullptr), E_UNEXPECTED);
  // Site() writes a new pointer through the address of consumer_, so the old one must be released
  // first.
  consumer_.Release();

  Site();
  // Until this assignment help still holds the first, unsited consumer; now that reference is
  // dropped and the new consumer is queried.
  help = consumer_.get();
  auto record = std::make_shared<host::HelpRecord>();
  CComPtr<IUnknown> service;
  ASSERT_EQ(host::CreateHelpAddin(record, &service), S_OK);
  EXPECT_EQ(help->SetHelpService(service), S_OK);
  EXPECT_TRUE(record_->hasHelpService);
  EXPECT_EQ(help->GetHelpContext(&file, &topic), S_OK);
  EXPECT_EQ(oleaut::BstrToUtf8(file), "SourceView.chm");
  SysFreeString(file);

  IPrDataView* view = nullptr;
  // A plain pointer that carries its own reference, so it is released by hand below.
  ASSERT_EQ(consumer_->QueryInterface(IID_IPrDataView, reinterpret_cast<void**>(&view)), S_OK);
  VARIANT v;
  VariantInit(&v);
  LONG value = -1;
  IUnknown* columns = reinterpret_cast<IUnknown*>(1);
  record_->calls.clear();
  EXPECT_EQ(view->ViewNames(&v), S_OK);
  EXPECT_EQ(view->ViewKinds(7, &v), S_OK);
  EXPECT_EQ(view->GetValue(1, 2, 3, 4, 5, 6, &value), S_OK);
  // Puts the focus outside, so that SetValue itself must bring it to the hosted control.
  SetFocus(parent_);
  EXPECT_EQ(view->SetValue(1, 2, 3, 4, 5, 6, 7), S_OK);
  EXPECT_TRUE(FocusInHosted());
  EXPECT_EQ(view->Method22(7, 6, 5, 4, 3, 2, 1), S_OK);
  // Five forwarded calls in call order, which makes calls[3] the SetValue call. Its seven
  // arguments are all different, so a swapped pair would show.
  EXPECT_EQ(record_->Positions(), (std::vector<int>{101, 102, 111, 112, 122}));
  EXPECT_EQ(record_->calls[3].args, (std::vector<LONG_PTR>{1, 2, 3, 4, 5, 6, 7}));
  // These are answered without data: E_NOTIMPL from the methods and empty lists from the two view
  // queries.
  EXPECT_EQ(view->Columns(0, &columns), E_NOTIMPL);
  EXPECT_EQ(view->Method3(1, 1), E_NOTIMPL);
  EXPECT_EQ(view->Method20(), E_NOTIMPL);
  EXPECT_TRUE(view->ViewTexts().empty());
  EXPECT_TRUE(view->ViewNumbers(3).empty());
  view->Release();

  CComQIPtr<ISupportErrorInfo> errors(consumer_.get());
  // Rich error information is claimed for ISVGeneralConsumer; the host view, though implemented by
  // the same object, answers S_FALSE.
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_ISVGeneralConsumer), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IPrHostView), S_FALSE);
}

TEST_F(Consumer, RegistrationWritesTheClassKeys) {
  ASSERT_EQ(DllRegisterServer(), S_OK);
  const std::string clsid = "CLSID\\{EF7A5ABD-5D3D-405A-B177-BF2F23D3C1D7}";
  // A null value name reads the key's default value; only ThreadingModel is a named value. The
  // expected texts come from kClasses and kLibrary in the module.
  struct {
    std::string key;
    const char* value;
    std::string expected;
  } cases[] = {
      {"Wendrel.SVGeneralConsumer.1", nullptr, "SVGeneralConsumer Class"},
      {"Wendrel.SVGeneralConsumer.1\\CLSID", nullptr, "{EF7A5ABD-5D3D-405A-B177-BF2F23D3C1D7}"},
      {"Wendrel.SVGeneralConsumer", nullptr, "SVGeneralConsumer Class"},
      {"Wendrel.SVGeneralConsumer\\CurVer", nullptr, "Wendrel.SVGeneralConsumer.1"},
      {clsid, nullptr, "SVGeneralConsumer Class"},
      {clsid + "\\ProgID", nullptr, "Wendrel.SVGeneralConsumer.1"},
      {clsid + "\\VersionIndependentProgID", nullptr, "Wendrel.SVGeneralConsumer"},
      {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {clsid + "\\TypeLib", nullptr, "{C9B0B7BE-84F9-4184-A500-CF242FD5AA6F}"},
      {"TypeLib\\{C9B0B7BE-84F9-4184-A500-CF242FD5AA6F}\\1.0", nullptr, "Wendrel 1.0 Type Library"},
  };
  for (const auto& c : cases) {
    std::string got;
    EXPECT_TRUE(com::ReadRegistryText(HKEY_CLASSES_ROOT, c.key, c.value, &got)) << c.key;
    EXPECT_EQ(got, c.expected) << c.key;
  }
  CLSID found{};
  // The version-independent name resolves through the keys just written, so this checks that they
  // work together and not only one by one.
  EXPECT_EQ(CLSIDFromProgID(u"Wendrel.SVGeneralConsumer", &found), S_OK);
  EXPECT_EQ(found, CLSID_SVGeneralConsumer);
  ASSERT_EQ(DllUnregisterServer(), S_OK);
  std::string gone;
  // Only the CLSID key is looked up after unregistering, as a sign that the class entry was taken
  // away.
  EXPECT_FALSE(com::ReadRegistryText(HKEY_CLASSES_ROOT, clsid, nullptr, &gone));
}

}  // namespace
