// The outside source-view control and connector as a consumer meets them:
// creation by class id, the data object's file shown as lines, refusals,
// the init stream, events on request, and what the connector reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "com/object.h"
#include "com/persist.h"
#include "com/runtime.h"
#include "com/slots.h"
#include "ctlhost/control.h"
#include "host/standin.h"
#include "oleaut/bstr.h"
#include "source_view_control/source_view_control.h"

namespace {

namespace svc = source_view_control;

// Exercises the control and the connector through COM creation and their interfaces. For each
// fixture test a scratch directory is made, the classes are registered, and one control is created
// with its record at hand; teardown lets go of the objects before COM shuts down. The fixture's
// helpers build data objects that name a file or some other value, and the sink here collects
// fired events for comparison. The closing table test needs no objects and checks the vtable slots
// of the interfaces.
class EventSink : public com::ObjectRoot, public IDispatch {
 public:
  using Interfaces = com::InterfaceTable<EventSink, IDispatch, com::AnswerAs<&DIID_SourceViewControlEvents, IDispatch>>;
  // The pointers are kept without a reference, so they serve for comparing identity and not for
  // calls.
  std::vector<std::pair<DISPID, IUnknown*>> seen;
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    // An event without exactly one VT_UNKNOWN argument is stored with null, which is how the
    // refresh event appears as {2, nullptr}.
    seen.emplace_back(id, p->cArgs == 1 && p->rgvarg[0].vt == VT_UNKNOWN ? p->rgvarg[0].punkVal : nullptr);
    return S_OK;
  }
};

class Control : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/svc-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_TRUE(SUCCEEDED(svc::RegisterClasses()));
    ASSERT_EQ(CoCreateInstance(CLSID_SourceViewControl, nullptr, CLSCTX_ALL, IID_ISourceViewControl,
                               reinterpret_cast<void**>(&control_)),
              S_OK);
    record_ = svc::RecordOf(control_);
    ASSERT_TRUE(record_);
  }
  void TearDown() override {
    // Released here and not left to the member's destructor, which would run after CoUninitialize.
    control_.Release();
    // The connector's host outlives a test and may still hold a reference to this control, so it
    // is emptied before COM goes.
    svc::SetConnectorHost(nullptr, nullptr);
    svc::RevokeClasses();
    CoUninitialize();
    std::filesystem::remove_all(dir_);
  }
  // The value remains the caller's to clear, as File does once the object is built.
  CComPtr<IPrDataObject> Naming(const char16_t* name, VARIANT value) {
    CComPtr<IPrDataObject> data;
    EXPECT_EQ(host::CreateDataObject(&data), S_OK);
    BSTR n = oleaut::AllocBstr(name);
    EXPECT_EQ(data->PutDataByName(n, value), S_OK);
    SysFreeString(n);
    return data;
  }
  CComPtr<IPrDataObject> File(const std::string& path) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = oleaut::AllocBstrUtf8(path);
    auto data = Naming(u"SourceFile", v);
    VariantClear(&v);
    return data;
  }
  std::string dir_;
  CComPtr<ISourceViewControl> control_;
  std::shared_ptr<svc::ControlRecord> record_;
};

TEST_F(Control, ShowsTheLinesOfTheFileTheDataObjectNames) {
  // Covers a CRLF ending, an LF ending, an empty line and a last line without a newline. The
  // temporary stream closes at the end of the statement, so the text is on disk before it is read.
  std::ofstream(dir_ + "/a.c") << "one\r\ntwo\n\nfour";
  HWND parent = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  CComQIPtr<IOleObject> object(control_.get());
  RECT r{0, 0, 200, 100};
  // Activation creates the list window, so the lines shown next go into a live window as well as
  // into the record.
  ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent, &r), S_OK);
  ASSERT_EQ(control_->ShowDataObject(File(dir_ + "/a.c")), S_OK);
  EXPECT_EQ(record_->lines, (std::vector<std::string>{"one", "two", "", "four"}));
  HWND list = svc::ListWindowOf(control_);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 4);
  char text[16] = {};
  // List indexes start at 0, so 3 is the fourth line.
  SendMessageA(list, LB_GETTEXT, 3, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "four");
  // Has to start as null, since OnUpdateCopy frees whatever string it finds there.
  BSTR label = nullptr;
  LONG state = 0;
  EXPECT_EQ(control_->OnUpdateCopy(&label, &state), S_OK);
  EXPECT_EQ(state, 1) << "lines are shown, so copying is possible";
  SysFreeString(label);
  // Closing takes the control's window down while its parent still exists; the null handle
  // afterwards shows that DestroyControlWindow ran.
  object->Close(OLECLOSE_NOSAVE);
  EXPECT_EQ(svc::ListWindowOf(control_), nullptr);
  DestroyWindow(parent);
}

// The missing file gets as far as opening the path, the object with another name has no SourceFile
// text to give, and the numeric value is stopped by the VT_BSTR test. All three end in E_FAIL.
TEST_F(Control, DataObjectsWithoutAReadableFileAreRefused) {
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 5;
  struct {
    const char* what;
    CComPtr<IPrDataObject> data;
    HRESULT expected;
  } cases[] = {
      {"missing file", File(dir_ + "/nothing.c"), E_FAIL},
      {"no file named", Naming(u"Other", number), E_FAIL},
      {"file value not text", Naming(u"SourceFile", number), E_FAIL},
  };
  for (auto& c : cases) EXPECT_EQ(control_->ShowDataObject(c.data), c.expected) << c.what;
  // The control is a valid COM object without IPrDataObject, so the refusal comes from the
  // interface query.
  EXPECT_EQ(control_->ShowDataObject(control_), E_NOINTERFACE) << "not a data object";
  EXPECT_TRUE(record_->lines.empty());
}

TEST_F(Control, LoadsItsInitStreamAndFiresEventsOnRequest) {
  CComQIPtr<IPersistStreamInit> persist(control_.get());
  // 68 bytes, more than the 64 that Load takes at a time, so a second read of 4 has to be appended
  // to the first.
  const BYTE bytes[] = {9,  8,  7,  6,  5,  4,  3,  2,  1,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                        14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36,
                        37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58};
  CComPtr<IStream> stream;
  ASSERT_EQ(com::CreateMemoryStream(bytes, sizeof bytes, &stream), S_OK);
  ASSERT_EQ(persist->Load(stream), S_OK);
  EXPECT_EQ(record_->initData, std::vector<BYTE>(bytes, bytes + sizeof bytes)) << "longer than one read";

  CComQIPtr<IConnectionPointContainer> container(control_.get());
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID_SourceViewControlEvents, &point), S_OK);
  com::Object<EventSink>* sink = nullptr;
  ASSERT_EQ(com::Object<EventSink>::CreateInstance(&sink), S_OK);
  // Holds the sink alive, so its list can still be read through the raw pointer.
  CComPtr<IDispatch> hold(sink);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(hold, &cookie), S_OK);
  // The control doubles as the data object; the event passes the pointer on without asking what it
  // is.
  EXPECT_EQ(svc::FireOpenView(control_, control_), S_OK);
  EXPECT_EQ(svc::FireRefresh(control_), S_OK);
  EXPECT_EQ(sink->seen, (std::vector<std::pair<DISPID, IUnknown*>>{{1, control_.get()}, {2, nullptr}}));
  // The sink answers IDispatch but not the controls' private interface id, so ControlOf turns it
  // away.
  EXPECT_EQ(svc::FireRefresh(hold), E_INVALIDARG) << "not one of these controls";
  point->Unadvise(cookie);
}

TEST_F(Control, TheConnectorReportsTheHostItWasGiven) {
  CComPtr<ISourceViewConnector> connector;
  ASSERT_EQ(CoCreateInstance(CLSID_SourceViewConnector, nullptr, CLSCTX_ALL, IID_ISourceViewConnector,
                             reinterpret_cast<void**>(&connector)),
            S_OK);
  CComPtr<IPrShell> shell;
  EXPECT_EQ(connector->GetShell(&shell), E_FAIL) << "no host yet";
  EXPECT_EQ(shell, nullptr);
  CComPtr<IUnknown> frame;
  // Having no frame is not an error: the call succeeds and leaves null.
  EXPECT_EQ(connector->GetChildFrame(control_, &frame), S_OK);
  EXPECT_EQ(frame, nullptr);

  CComPtr<IPrShell> hostShell;
  ASSERT_EQ(host::CreateShell(std::make_shared<host::ShellRecord>(), &hostShell), S_OK);
  svc::SetConnectorHost(hostShell, control_);
  EXPECT_EQ(connector->GetShell(&shell), S_OK);
  EXPECT_EQ(shell.get(), hostShell.get());
  EXPECT_EQ(connector->GetChildFrame(control_, &frame), S_OK);
  // Compares COM identity, because one object can be reached through different interface pointers.
  EXPECT_TRUE(frame.IsEqualObject(control_));
  // Emptied before its address is passed again, so the reference it holds is not lost.
  frame.Release();
  EXPECT_EQ(connector->GetChildFrame(nullptr, &frame), E_INVALIDARG);
}

}  // namespace

namespace {

// The slots the consumer calls by position.
TEST(SourceViewLayout, MethodsSitAtTheirPositions) {
  // Slots count from 0. IUnknown takes 0 to 2 and IDispatch 3 to 6, so the first method of a
  // dispatch interface sits at 7: ShowDataObject, noted as position 3, is slot 9. An interface
  // directly on IUnknown starts at 3, which puts the second help context method at 4.
  struct {
    const char* name;
    long slot;
    long expected;
  } cases[] = {
      {"SetShellReference", com::VtableSlot(&ISourceViewControl::SetShellReference), 7},
      {"ShowDataObject", com::VtableSlot(&ISourceViewControl::ShowDataObject), 9},
      {"OnUpdateCopy", com::VtableSlot(&ISourceViewControl::OnUpdateCopy), 17},
      {"OnUpdateFindNext", com::VtableSlot(&ISourceViewControl::OnUpdateFindNext), 20},
      {"SetConsumer", com::VtableSlot(&ISourceViewControl::SetConsumer), 23},
      {"connector shell", com::VtableSlot(&ISourceViewConnector::GetShell), 11},
      {"connector frame", com::VtableSlot(&ISourceViewConnector::GetChildFrame), 12},
      {"frame view failed", com::VtableSlot(&IPrChildFrame::ViewFailed), 22},
      {"data view 1", com::VtableSlot(&IPrDataView::ViewNames), 7},
      {"data view 11", com::VtableSlot(&IPrDataView::GetValue), 17},
      {"data view 22", com::VtableSlot(&IPrDataView::Method22), 28},
      {"data view 25", com::VtableSlot(&IPrDataView::ColumnRecords), 31},
      {"view events", com::VtableSlot(&IPrViewEvents::OpenDataObject), 3},
      {"help context 2", com::VtableSlot(&IPrHelpContext::SetHelpService), 4},
      {"host view 1", com::VtableSlot(&IPrHostView::ShowDataObject), 7},
      {"wizard run", com::VtableSlot(&IPrWizard::Run), 7},
  };
  for (const auto& c : cases) EXPECT_EQ(c.slot, c.expected) << c.name;
}

}  // namespace
