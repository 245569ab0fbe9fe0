// The source-view control and connector objects, their class registration
// in the process, and the connector's host.
#include "source_view_control/source_view_control.h"

#include <fstream>
#include <mutex>

#include "com/connection.h"
#include "com/factory.h"
#include "com/object.h"
#include "com/persist.h"
#include "com/runtime.h"
#include "ctlhost/control_base.h"
#include "host/data_view.h"
#include "oleaut/bstr.h"
#include "oleaut/no_typeinfo.h"

namespace source_view_control {
namespace {

// Answered only by controls of this library: how RecordOf knows one.
constexpr IID kOwnControl = MakeGuid("{994F8FAF-2440-4704-93A7-111CAE315598}");

using oleaut::NoTypeInfo;

// Serves two COM classes from inside the process: a list-box control that shows the lines of a
// text file, and a connector that hands out a shell and a frame. The control keeps its lines, init
// bytes and a list of noted calls in a shared ControlRecord, and takes the return codes of the
// noted calls from that record. RegisterClasses has to run before either class can be created, and
// RevokeClasses undoes it. The free functions at the end take plain IUnknown pointers and go
// through ControlOf to reach the control's own members. SetConnectorHost fills the process-wide
// state that the connectors read under its mutex.
LONG_PTR Word(const void* p) { return reinterpret_cast<LONG_PTR>(p); }

// Appends to lines and does not clear them first. The text "one\r\ntwo\n\nfour" gives "one",
// "two", "" and "four"; a newline at the very end adds no extra empty line, and an empty file
// succeeds with no lines.
bool ReadLines(const std::string& path, std::vector<std::string>* lines) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    // getline removes the '\n' alone, so a file with CRLF endings would otherwise keep a '\r' on
    // its lines. One '\r' at most is removed.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(line);
  }
  // Reaching the end of the file sets the eof and fail bits but not bad, so a normal end counts as
  // success and an I/O error does not.
  return !in.bad();
}

class Control : public com::ObjectRoot,
                public NoTypeInfo<ISourceViewControl>,
                public ctlhost::WindowControl,
                public IPersistStreamInit,
                public IPrHelpContext,
                public NoTypeInfo<host::DataViewPlaceholders>,
                public com::ConnectionPointContainer {
 public:
  using Interfaces =
      com::InterfaceTable<Control, ISourceViewControl, com::Via<IDispatch, ISourceViewControl>,
                          CTLHOST_WINDOW_CONTROL_ENTRIES, IPersistStreamInit, com::Via<IPersist, IPersistStreamInit>,
                          IPrHelpContext, com::AnswerAs<&IID_IPrDataView, IPrDataView>, IConnectionPointContainer,
                          com::AnswerAs<&kOwnControl, ISourceViewControl>>;
  // Several bases lead to IUnknown, so the cast names one path to it. The point is added in the
  // body, once the member has been built.
  Control() : point_(static_cast<ISourceViewControl*>(this), this, DIID_SourceViewControlEvents) {
    AddConnectionPoint(&point_);
  }
  // Sinks are dropped before the window goes, so none is still connected while it is being
  // destroyed.
  void FinalRelease() {
    point_.UnadviseAll();
    DestroyControlWindow();
  }

  // Shares ownership, so a caller can still read the record after the control itself is gone.
  std::shared_ptr<ControlRecord> Record() const { return record_; }
  HWND ControlWindow() const override { return window_; }
  bool CreateControlWindow(HWND parent, const RECT& r) override {
    window_ = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VSCROLL | WS_TABSTOP, r.left, r.top, r.right - r.left,
                              r.bottom - r.top, parent, nullptr, nullptr, nullptr);
    // Lines may have been loaded before there was a window, so they are put in now. FillWindow
    // returns at once on a null handle, which lets the failure test wait until after it.
    FillWindow();
    return window_ != nullptr;
  }
  void DestroyControlWindow() override {
    // The test and the reset make a second call harmless; FinalRelease calls this even when the
    // window was already closed.
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
  }

  void Fire(DISPID id, std::span<const VARIANT> args) { oleaut::FireEvent(point_, id, args); }

  // ISourceViewControl
  HRESULT SetShellReference(IUnknown* shell) override { return Note(1, {Word(shell)}); }
  HRESULT SetVisualProperties(VARIANT_BOOL redraw) override { return Note(2, {redraw}); }
  // The call is noted first, and any recorded answer but S_OK, S_FALSE included, ends it there.
  // The record's lines are replaced after a complete read, so a refused object leaves the earlier
  // lines on show.
  HRESULT ShowDataObject(IUnknown* dataObject) override {
    HRESULT hr = Note(3, {Word(dataObject)});
    if (hr != S_OK) return hr;
    CComQIPtr<IPrDataObject> data(dataObject);
    if (!data) return E_NOINTERFACE;
    VARIANT path;
    VariantInit(&path);
    BSTR name = oleaut::AllocBstr(u"SourceFile");
    hr = data->GetDataByName(name, &path);
    SysFreeString(name);
    // The type is tested as well as the result, because a successful lookup may yield a number,
    // and bstrVal must not be read then. The variant is cleared on this path too, since it may
    // hold something.
    if (FAILED(hr) || path.vt != VT_BSTR) {
      VariantClear(&path);
      return E_FAIL;
    }
    std::vector<std::string> lines;
    // The path is converted before VariantClear frees the string, and the outcome is kept in a
    // flag so that the clear runs on success and failure alike.
    const bool read = ReadLines(oleaut::BstrToUtf8(path.bstrVal), &lines);
    VariantClear(&path);
    if (!read) return E_FAIL;
    record_->lines = std::move(lines);
    FillWindow();
    return S_OK;
  }
  HRESULT SetHighlightScheme(VARIANT_BOOL redraw) override { return Note(4, {redraw}); }
  HRESULT GetTuningAdvice() override { return Note(5, {}); }
  HRESULT Find() override { return Note(6, {}); }
  HRESULT SelectAll() override { return Note(7, {}); }
  HRESULT Export() override { return Note(8, {}); }
  HRESULT Print() override { return Note(9, {}); }
  HRESULT Copy() override { return Note(10, {}); }
  HRESULT OnUpdateCopy(BSTR* text, LONG* state) override { return UpdateState(11, text, state, u"Copy"); }
  HRESULT Position12() override { return Note(12, {}); }
  HRESULT FindNext() override { return Note(13, {}); }
  HRESULT OnUpdateFindNext(BSTR* text, LONG* state) override { return UpdateState(14, text, state, u"Find Next"); }
  HRESULT Position15() override { return Note(15, {}); }
  HRESULT Position16() override { return Note(16, {}); }
  // The consumer is stored before the answer is fetched, so the record has it even when the answer
  // is a failure.
  HRESULT SetConsumer(IUnknown* consumer) override {
    record_->consumer = consumer;
    return Note(17, {Word(consumer)});
  }

  // IPersistStreamInit
  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_SourceViewControl;
    return S_OK;
  }
  // S_FALSE means unchanged: in this class the init bytes change through Load alone.
  HRESULT IsDirty() override { return S_FALSE; }
  // Reads in chunks of 64 bytes until one comes back short: 68 bytes take two reads, 64 and 4,
  // while exactly 128 take three, the last yielding none. The bytes are gathered locally, so a
  // failed read leaves the earlier initData in place.
  HRESULT Load(IStream* stream) override {
    if (!stream) return E_POINTER;
    std::vector<BYTE> bytes;
    BYTE chunk[64];
    ULONG got = 0;
    do {
      // Reset for every read, so a Read that leaves the count alone ends the loop instead of
      // repeating the previous count.
      got = 0;
      if (FAILED(stream->Read(chunk, sizeof chunk, &got))) return STG_E_READFAULT;
      bytes.insert(bytes.end(), chunk, chunk + got);
    } while (got == sizeof chunk);
    record_->initData = std::move(bytes);
    record_->initialised = true;
    return S_OK;
  }
  // Writes back the bytes that Load kept, unaltered; with nothing loaded this is a write of zero
  // bytes.
  HRESULT Save(IStream* stream, BOOL) override {
    if (!stream) return E_POINTER;
    const auto& data = record_->initData;
    return stream->Write(data.data(), static_cast<ULONG>(data.size()), nullptr);
  }
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
    if (!size) return E_POINTER;
    size->QuadPart = record_->initData.size();
    return S_OK;
  }
  HRESULT InitNew() override {
    record_->initialised = true;
    return S_OK;
  }

  // IPrHelpContext
  HRESULT GetHelpContext(BSTR* helpFile, LONG* topic) override {
    // Both outputs are filled whatever the answer is, and either pointer may be null. The caller
    // frees the help file string.
    HRESULT hr = Note(kHelpContextBase + 1, {Word(helpFile), Word(topic)});
    if (helpFile) *helpFile = oleaut::AllocBstr(u"SourceView.chm");
    if (topic) *topic = 1;
    return hr;
  }
  HRESULT SetHelpService(IUnknown* helpService) override {
    record_->hasHelpService = helpService != nullptr;
    return Note(kHelpContextBase + 2, {Word(helpService)});
  }

  // IPrDataView: the positions a consumer forwards are recorded; columns
  // and the placeholders are not offered.
  HRESULT ViewNames(VARIANT* names) override { return Note(kDataViewBase + 1, {Word(names)}); }
  HRESULT ViewKinds(LONG kind, VARIANT* kinds) override { return Note(kDataViewBase + 2, {kind, Word(kinds)}); }
  HRESULT Columns(LONG_PTR, IUnknown**) override { return E_NOTIMPL; }
  // The value is the number of lines held, whatever position is asked for.
  HRESULT GetValue(LONG_PTR a, SHORT b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f, LONG* value) override {
    if (value) *value = static_cast<LONG>(record_->lines.size());
    return Note(kDataViewBase + 11, {a, b, c, d, e, f, Word(value)});
  }
  HRESULT SetValue(LONG_PTR a, SHORT b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f, LONG_PTR g) override {
    return Note(kDataViewBase + 12, {a, b, c, d, e, f, g});
  }
  HRESULT Method22(LONG_PTR a, LONG_PTR b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f, LONG_PTR g) override {
    return Note(kDataViewBase + 22, {a, b, c, d, e, f, g});
  }

  // Both IDispatch bases answer alike.
  using NoTypeInfo<ISourceViewControl>::GetTypeInfoCount;
  using NoTypeInfo<ISourceViewControl>::GetTypeInfo;
  using NoTypeInfo<ISourceViewControl>::GetIDsOfNames;
  using NoTypeInfo<ISourceViewControl>::Invoke;

 private:
  // The call is recorded before the answer is looked up, so refused calls are listed too. Pointer
  // arguments are kept as bare numbers without a reference: they can be compared later but must
  // not be followed.
  HRESULT Note(int position, std::vector<LONG_PTR> args) {
    record_->calls.push_back({position, std::move(args)});
    return record_->Answer(position);
  }
  // The text is an in-out BSTR: the old one is freed before the label replaces it, so the caller
  // must pass null or a valid BSTR in it. State becomes 1 when there are lines and 0 when there
  // are none.
  HRESULT UpdateState(int position, BSTR* text, LONG* state, std::u16string_view label) {
    HRESULT hr = Note(position, {Word(text), Word(state)});
    if (text) {
      SysFreeString(*text);
      *text = oleaut::AllocBstr(label);
    }
    if (state) *state = record_->lines.empty() ? 0 : 1;
    return hr;
  }
  // Without a window this does nothing; the lines stay in the record and CreateControlWindow calls
  // again. The list is emptied first, otherwise a second file would be appended to the first.
  void FillWindow() {
    if (!window_) return;
    SendMessageA(window_, LB_RESETCONTENT, 0, 0);
    for (const std::string& line : record_->lines)
      SendMessageA(window_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }

  std::shared_ptr<ControlRecord> record_ = std::make_shared<ControlRecord>();
  HWND window_ = nullptr;
  com::ConnectionPoint point_;
};

// One instance serves all connectors in the process; the mutex guards both pointers.
struct ConnectorHost {
  std::mutex mutex;
  CComPtr<IPrShell> shell;
  CComPtr<IUnknown> frame;
};
ConnectorHost& Host() {
  static auto* host = new ConnectorHost;  // outlives every connector, whatever the unload order
  return *host;
}

class Connector : public com::ObjectRoot, public NoTypeInfo<ISourceViewConnector> {
 public:
  using Interfaces = com::InterfaceTable<Connector, ISourceViewConnector, com::Via<IDispatch, ISourceViewConnector>>;
  HRESULT Slot7() override { return E_NOTIMPL; }
  HRESULT Slot8() override { return E_NOTIMPL; }
  HRESULT Slot9() override { return E_NOTIMPL; }
  HRESULT Slot10() override { return E_NOTIMPL; }
  HRESULT GetShell(IPrShell** shell) override {
    if (!shell) return E_POINTER;
    // Held through CopyTo, so SetConnectorHost cannot release the shell between the test and the
    // new reference.
    std::lock_guard guard(Host().mutex);
    *shell = nullptr;
    if (!Host().shell) return E_FAIL;
    return Host().shell.CopyTo(shell);
  }
  // The consumer is tested for null but does not select the frame. A missing frame is S_OK with a
  // null result, unlike GetShell, where a missing shell is E_FAIL.
  HRESULT GetChildFrame(IUnknown* consumer, IUnknown** frame) override {
    if (!frame) return E_POINTER;
    *frame = nullptr;
    if (!consumer) return E_INVALIDARG;
    std::lock_guard guard(Host().mutex);
    return Host().frame ? Host().frame.CopyTo(frame) : S_OK;
  }
};

// Objects that do not answer the private interface id give null. Those that do return their
// ISourceViewControl base, which is what makes the downcast valid. The result carries no
// reference, so it must not outlive the caller's hold on the object.
Control* ControlOf(IUnknown* object) {
  if (!object) return nullptr;
  ISourceViewControl* found = nullptr;
  if (FAILED(object->QueryInterface(kOwnControl, reinterpret_cast<void**>(&found))) || !found) return nullptr;
  found->Release();  // the caller holds the object
  return static_cast<Control*>(found);
}

// The cookies from CoRegisterClassObject; zero stands for not registered.
struct Registered {
  std::mutex mutex;
  DWORD control = 0;
  DWORD connector = 0;
};
Registered& Registrations() {
  static Registered r;
  return r;
}

}  // namespace

// Positions come in call order, with repeated calls repeated.
std::vector<int> ControlRecord::Positions() const {
  std::vector<int> out;
  for (const ControlCall& c : calls) out.push_back(c.position);
  return out;
}

HRESULT RegisterClasses() {
  std::lock_guard guard(Registrations().mutex);
  // S_FALSE still passes SUCCEEDED. Registrations are not counted, so one RevokeClasses undoes any
  // number of calls.
  if (Registrations().control) return S_FALSE;
  CComPtr<IClassFactory> control, connector;
  control.Attach(com::ClassFactory<Control>::Make());
  connector.Attach(com::ClassFactory<Connector>::Make());
  if (!control || !connector) return E_OUTOFMEMORY;
  // COM takes its own reference to the factory, so the local pointers may go when this function
  // returns.
  HRESULT hr = CoRegisterClassObject(CLSID_SourceViewControl, control, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                     &Registrations().control);
  if (FAILED(hr)) return hr;
  hr = CoRegisterClassObject(CLSID_SourceViewConnector, connector, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                             &Registrations().connector);
  // The first registration is undone, because a control cookie left behind would make the next
  // call return S_FALSE with no connector registered.
  if (FAILED(hr)) {
    CoRevokeClassObject(Registrations().control);
    Registrations().control = 0;
  }
  return hr;
}

void RevokeClasses() {
  std::lock_guard guard(Registrations().mutex);
  if (Registrations().control) CoRevokeClassObject(Registrations().control);
  if (Registrations().connector) CoRevokeClassObject(Registrations().connector);
  // Zeroed so that RegisterClasses can register both again.
  Registrations().control = Registrations().connector = 0;
}

std::shared_ptr<ControlRecord> RecordOf(IUnknown* control) {
  Control* c = ControlOf(control);
  return c ? c->Record() : nullptr;
}

HWND ListWindowOf(IUnknown* control) {
  Control* c = ControlOf(control);
  return c ? c->ControlWindow() : nullptr;
}

HRESULT FireOpenView(IUnknown* control, IUnknown* dataObject) {
  Control* c = ControlOf(control);
  if (!c) return E_INVALIDARG;
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_UNKNOWN;
  arg.punkVal = dataObject;  // borrowed for the calls
  // No VariantClear follows: it would release a reference that was not taken here.
  c->Fire(1, std::span<const VARIANT>(&arg, 1));
  return S_OK;
}

HRESULT FireRefresh(IUnknown* control) {
  Control* c = ControlOf(control);
  if (!c) return E_INVALIDARG;
  c->Fire(2, {});
  return S_OK;
}

// Null clears an entry. The host object is not destroyed, so these references last until the next
// call replaces them.
void SetConnectorHost(IPrShell* shell, IUnknown* childFrame) {
  std::lock_guard guard(Host().mutex);
  Host().shell = shell;
  Host().frame = childFrame;
}

}  // namespace source_view_control
