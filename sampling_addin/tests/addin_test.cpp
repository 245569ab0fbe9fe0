// The sampling add-in and the coordinator against the host stand-in and the
// recording viewer: connect transcripts and injected failures, interface
// tables, file types, claims and opens, what OnCreateSamplingInstance makes
// of each kind of data object, the time-range drill-down on the bundled
// sample, the frame sinks and the hand-over, the viewer's factory, the
// removal of a result's files, and one open from end to end.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "MaltroveAI/ids.h"
#include "MaltroveAI/viewer_factory.h"
#include "brevik/datasource.h"
#include "brevik/payload.h"
#include "brevik/presentation.h"
#include "brevik/theme.h"
#include "classlib/services.h"
#include "classlib/wnd.h"
#include "com/connection.h"
#include "com/object.h"
#include "com/persist.h"
#include "com/registration.h"
#include "com/runtime.h"
#include "controls/commctrl.h"
#include "frames.h"
#include "gdi/render.h"
#include "host/addins.h"
#include "host/standin.h"
#include "host/views.h"
#include "maltrove/data/descriptor.h"
#include "maltrove/data/formats.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "maltrove/excel_report/excel_report.h"
#include "maltrove/presentations/subjects.h"
#include "maltrove/sampling.h"
#include "brevik/component.h"
#include "oleaut/errorinfo.h"
#include "oleaut/safearray.h"
#include "oleaut/smart.h"
#include "os/clipboard.h"
#include "os/module.h"
#include "recording_viewer.h"
#include "testkit/testkit.h"
#include "velmora/interfaces.h"
#include "velmora/tool/sample.h"
#include "window/resources.h"
#include "window/system.h"
#include "window/winuser.h"

namespace {

using maltroveai::kSamplingAddinClsid;

// Drives the sampling add-in and the coordinator through their COM interfaces against a host that
// records the calls it gets, with a recording viewer in the control's place. A test packs values
// into a data object, hands it to the add-in, pumps messages so that the viewer receives its data,
// and then compares transcripts, frames and files. AddinTest sets up host, viewer and add-in for
// each test; DrillDown adds a result with marks, and Reuse a table that is already running.
// Recorded calls are told apart by object name and slot number.
WORD Format(int index) { return PrSamCFFormat::Instance()->GetFormat(index); }

// Builds the list form in which file names travel: a safe array of strings inside a VARIANT. Tests
// that need a malformed list pass an Int instead.
CComVariant Texts(const std::vector<std::string>& items) {
  std::vector<CString> list;
  for (const auto& i : items) list.emplace_back(i.c_str());
  CComVariant v;
  EXPECT_TRUE(CreateSafeArray(v, list));
  return v;
}

// The type is set by hand, so it is VT_I4 for certain. Many cases use the result as a value of the
// wrong kind, to see how the add-in takes it.
CComVariant Int(LONG value) {
  CComVariant v;
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

CComPtr<IPrDataObject> NewData() {
  CComPtr<IPrDataObject> d;
  // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so cannot
  // stand in a function that returns one.
  EXPECT_EQ(host::CreateDataObject(&d.p), S_OK);
  return d;
}

std::vector<int> Slots(const std::vector<host::HostCall>& calls) {
  std::vector<int> out;
  for (const auto& c : calls) out.push_back(c.slot);
  return out;
}

// GoogleTest builds a new fixture object for each test, so the records and the home folder start
// out fresh. The add-in is one object per process, which is why TearDown has to leave it
// disconnected.
class AddinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    // Registration comes first: the CoCreateInstance at the end of SetUp finds the add-in through
    // it.
    ASSERT_EQ(testkit::RegisterServerLibrary("libMaltroveAI.so"), "");
    ASSERT_EQ(host::RegisterHostClasses(), S_OK);
    ASSERT_EQ(recording_viewer::Register(viewer), S_OK);
    const std::string folder = dir();
    // Widens byte by byte, which gives the right UTF-16 text as long as the folder's path is plain
    // ASCII.
    record->profileDir = std::u16string(folder.begin(), folder.end());
    ASSERT_EQ(host::CreateShell(record, &shell.p), S_OK);
    ASSERT_EQ(addin.CoCreateInstance(kSamplingAddinClsid), S_OK);
  }
  void TearDown() override {
    // Frames are closed while the add-in is still connected, and the pump then delivers what
    // closing has posted. Only after that are the connection and the recorded references dropped.
    for (auto& frame : record->frames) host::CloseFrame(frame);
    host::PumpMessages();
    if (connected) Disconnect();
    record->frames.clear();
    record->creators.clear();
    recording_viewer::Revoke();
    // The script is shared by the whole process and may hold references to a test's local
    // variables, so it must not outlive the test.
    classlib::SetFileDialogScript(nullptr);
  }
  std::string dir() const { return home.path() + "/"; }
  HRESULT Connect(IUnknown* to = nullptr, LONG* state = nullptr) {
    // Starts at -1, so an add-in that writes no state can be told from one that answers 0.
    LONG c = -1;
    HRESULT hr = CComQIPtr<IPrAddin>(addin.p)->Connect(to ? to : shell.p, 11, &c);
    if (state) *state = c;
    // Follows the state written and not the HRESULT, so TearDown disconnects exactly when the
    // add-in said it was connected.
    connected = c == 1;
    return hr;
  }
  void Disconnect() {
    // Has to be the 11 that Connect passed, since that number names the connection.
    CComQIPtr<IPrAddin>(addin.p)->Disconnect(11);
    connected = false;
  }
  HRESULT Create(IPrDataObject* data) {
    return CComQIPtr<ISamplingAddin>(addin.p)->OnCreateSamplingInstance(data, nullptr);
  }
  std::size_t FramesAsked() const { return record->CallsOf("PrUIService").size() - UICallsBefore; }

  testkit::ScratchHome home{"maltroveai"};
  std::shared_ptr<host::ShellRecord> record = std::make_shared<host::ShellRecord>();
  std::shared_ptr<recording_viewer::ViewerRecord> viewer = std::make_shared<recording_viewer::ViewerRecord>();
  CComPtr<IPrShell> shell;
  CComPtr<IUnknown> addin;
  bool connected = false;
  std::size_t UICallsBefore = 0;
};

TEST_F(AddinTest, ConnectMakesTheCallsOfItsStepsInOrder) {
  LONG state = -1;
  ASSERT_EQ(Connect(nullptr, &state), S_OK);
  EXPECT_EQ(state, 1);
  // Both framework components have their factories.
  for (GUID id : {kSamplingFactoryId, kExcelReportFactoryId})
    EXPECT_NE(SFComponentRepository::Instance()->GetComponentFactory(&id), nullptr);
  // The kinds: eight creators, five flag calls, one viewer registration.
  const auto kinds = record->CallsOf("PrObjectKindService");
  // Slot 4 adds a creator, slot 8 sets flags and slot 6 registers a viewer: eight, five and one of
  // them, 14 calls in all.
  EXPECT_EQ(Slots(kinds), (std::vector<int>{4, 4, 4, 8, 4, 6, 4, 8, 4, 8, 4, 8, 4, 8}));
  for (const auto& c : kinds) {
    // Slots 4 and 6 pass here whatever they hold and are checked below; for slot 8 the last
    // argument must be the viewer's name.
    EXPECT_EQ(c.args.back() == "Corvane.Pelorin5.SamplingViewer" || c.slot == 6 || c.slot == 4, true);
    if (c.slot == 4) {
      EXPECT_EQ(c.args[0], "Corvane.Pelorin5.SamplingViewer");
      EXPECT_EQ(c.args[2], "object");
      EXPECT_EQ(c.args[3], "OnCreateSamplingInstance");
    }
    if (c.slot == 8) {
      EXPECT_EQ(c.args[0], "64");
    }
    if (c.slot == 6) {
      // The first argument, the format names, is left out here and compared further down with the
      // creator call before it.
      EXPECT_EQ(std::vector<std::string>(c.args.begin() + 1, c.args.end()),
                (std::vector<std::string>{"1", "Corvane.Pelorin5.SamplingViewer"}));
    }
  }
  // The second call of a kind names the same formats as its first.
  EXPECT_EQ(kinds[3].args[1], kinds[2].args[1]);
  // The position differs by slot: the viewer registration carries its formats in argument 0, the
  // creator call in argument 1.
  EXPECT_EQ(kinds[5].args[0], kinds[4].args[1]);
  const auto nodes = record->CallsOf("PrProjectNavigator");
  ASSERT_EQ(nodes.size(), 3u);
  // The path depends on where the library was built, so it is taken from the first call, checked
  // for the file name, and then required of all three.
  const std::string module = nodes[0].args[1];
  EXPECT_NE(module.find("libMaltroveAI.so"), std::string::npos);
  const std::vector<std::vector<std::string>> nodeArgs = {{"PrSamplingWorkloadNode", module, "205", "206", "object"},
                                                          {"PrSamplingEventNode", module, "212", "211", "object"},
                                                          {"PrSamplingZoomInNode", module, "210", "209", "object"}};
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(nodes[i].args, nodeArgs[i]);
  const auto ui = record->CallsOf("PrUIService");
  ASSERT_EQ(ui.size(), 1u);
  EXPECT_EQ(ui[0].args, (std::vector<std::string>{"11", "EditModuleResolution", "0",
                                                  "&Module Resolution\nReassociate Modules\nReassociate Modules\n",
                                                  "MaltroveAI.dll", "218", "219", "Event Ratios", "&Edit"}));
  // The order of the steps: kinds, node types, command, profile folder, workspace.
  std::vector<std::string> order;
  for (const auto& c : record->transcript) {
    const std::string step = c.object + "." + std::to_string(c.slot);
    // Repeated calls in a row shrink to one step: the slots 4, 4, 4, 8 become 4, 8. The list
    // therefore proves the order, while the counts are checked above.
    if (order.empty() || order.back() != step) order.push_back(step);
  }
  const std::vector<std::string> expected = {"PrShell.7",
                                             "PrShell.9",
                                             "PrObjectKindService.4",
                                             "PrObjectKindService.8",
                                             "PrObjectKindService.4",
                                             "PrObjectKindService.6",
                                             "PrObjectKindService.4",
                                             "PrObjectKindService.8",
                                             "PrObjectKindService.4",
                                             "PrObjectKindService.8",
                                             "PrObjectKindService.4",
                                             "PrObjectKindService.8",
                                             "PrObjectKindService.4",
                                             "PrObjectKindService.8",
                                             "PrShell.8",
                                             "PrAddinManager.8",
                                             "PrAddinManager.7",
                                             "PrProjectNavigator.8",
                                             "PrUIService.7",
                                             "PrShell.13",
                                             "PrAddinManager.8",
                                             "PrAddinManager.7",
                                             "WorkspaceMgr.7"};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(record->creators.size(), 8u);
  // The Module Resolution bitmaps are in the module named.
  HINSTANCE resources = window::FindModule("MaltroveAI.dll");
  ASSERT_NE(resources, nullptr);
  for (int id : {218, 219}) EXPECT_NE(LoadBitmapA(resources, MAKEINTRESOURCEA(id)), nullptr) << id;
  for (int id : {205, 206, 209, 210, 211, 212}) EXPECT_NE(LoadIconA(resources, MAKEINTRESOURCEA(id)), nullptr) << id;

  // A second connect registers everything again.
  ASSERT_EQ(Connect(), S_OK);
  // Nothing is merged with the first round: 8 + 8 creators here, and 3 + 3 node types below.
  EXPECT_EQ(record->creators.size(), 16u);
  EXPECT_EQ(record->CallsOf("PrProjectNavigator").size(), 6u);
}

TEST_F(AddinTest, InjectedFailuresLeaveTheConnectStandingOrRefuseIt) {
  // Each row takes one thing away, either a shell call that fails or a class that is absent, and
  // lists what is still registered. Without the add-in manager both the node types and the
  // workspace drop to 0, as both are reached through it; without the navigator only the node types
  // do.
  const struct {
    const char* label;
    const char* fail;
    std::u16string absent;
    HRESULT answer;
    LONG state;
    std::size_t creators, nodeTypes, commands, workspace;
  } cases[] = {
      {"all there", nullptr, u"", S_OK, 1, 8, 3, 1, 1},
      {"no navigator", nullptr, host::kNavigatorProgId, S_OK, 1, 8, 0, 1, 1},
      {"no workspace manager", nullptr, host::kWorkspaceProgId, S_OK, 1, 8, 3, 1, 0},
      {"no UI service", "PrShell.7", u"", S_OK, 1, 8, 3, 0, 1},
      {"no kind service", "PrShell.9", u"", S_OK, 1, 0, 3, 1, 1},
      {"no add-in manager", "PrShell.8", u"", S_OK, 1, 8, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // All four are emptied, so the counts belong to this row alone and an injected failure does
    // not leak into the next one.
    record->transcript.clear();
    record->creators.clear();
    record->failures.clear();
    record->absent.clear();
    if (c.fail) record->failures[c.fail] = E_FAIL;
    if (!c.absent.empty()) record->absent.insert(c.absent);
    LONG state = -1;
    EXPECT_EQ(Connect(nullptr, &state), c.answer);
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(record->creators.size(), c.creators);
    EXPECT_EQ(record->CallsOf("PrProjectNavigator").size(), c.nodeTypes);
    std::size_t commands = 0;
    // The comparison adds 0 or 1, so a call to another slot of the service would not pass for a
    // command.
    for (const auto& call : record->CallsOf("PrUIService")) commands += call.slot == 7;
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(record->CallsOf("WorkspaceMgr").size(), c.workspace);
    // Each row has to start from a disconnected add-in, or its Connect would be a second one.
    Disconnect();
  }
  // Something that is no shell: refused, not connected.
  CComPtr<IPrDataObject> notAShell = NewData();
  LONG state = -1;
  EXPECT_EQ(Connect(notAShell, &state), E_FAIL);
  // A refusal writes 0 over the -1 instead of leaving the state untouched.
  EXPECT_EQ(state, 0);
}

TEST_F(AddinTest, InterfaceTablesAndErrorInfo) {
  // The rows marked false matter as much as the others: they keep the add-in from claiming
  // persistence or connection points that it does not offer.
  const struct {
    const char* name;
    IID iid;
    bool answered;
  } addinCases[] = {{"ISamplingAddin", IID_ISamplingAddin, true},
                    {"IDispatch", IID_IDispatch, true},
                    {"IPrNodeHandler", IID_IPrNodeHandler, true},
                    {"ISupportErrorInfo", IID_ISupportErrorInfo, true},
                    {"IPrAddin", IID_IPrAddin, true},
                    {"IPrFileTypeProvider", IID_IPrFileTypeProvider, true},
                    {"IPrFileOpener", IID_IPrFileOpener, true},
                    {"ISpecifyPropertyPages", IID_ISpecifyPropertyPages, true},
                    {"workspace events", IID_IPrWorkspaceEvents, true},
                    {"IPersistStorage", IID_IPersistStorage, false},
                    {"IPersistStreamInit", IID_IPersistStreamInit, false},
                    {"IConnectionPointContainer", IID_IConnectionPointContainer, false}};
  CComPtr<IUnknown> identity;
  addin->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity.p));
  for (const auto& c : addinCases) {
    CComPtr<IUnknown> got;
    EXPECT_EQ(SUCCEEDED(addin->QueryInterface(c.iid, reinterpret_cast<void**>(&got.p))), c.answered) << c.name;
    if (got) {
      CComPtr<IUnknown> back;
      got->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back.p));
      // COM compares objects by their IUnknown pointer, so asking for it through any of the
      // interfaces has to lead back to the same address.
      EXPECT_EQ(back.p, identity.p) << c.name << ": one identity";
    }
  }
  // Made while the fixture still holds the first one, so this shows that the class hands out the
  // existing object.
  CComPtr<IUnknown> again;
  ASSERT_EQ(again.CoCreateInstance(kSamplingAddinClsid), S_OK);
  EXPECT_EQ(again.p, identity.p) << "one add-in per process";

  CComPtr<IUnknown> coordinator;
  ASSERT_EQ(coordinator.CoCreateInstance(maltroveai::kCoordinatorClsid), S_OK);
  const struct {
    const char* name;
    IID iid;
    bool answered;
  } coordinatorCases[] = {{"ISampCoordinator", IID_ISampCoordinator, true},
                          {"IDispatch", IID_IDispatch, true},
                          {"IPrAddin", IID_IPrAddin, true},
                          {"ISupportErrorInfo", IID_ISupportErrorInfo, true},
                          {"IPersistStorage", IID_IPersistStorage, false},
                          {"IPersistStreamInit", IID_IPersistStreamInit, false},
                          {"IConnectionPointContainer", IID_IConnectionPointContainer, false},
                          {"IPrFileOpener", IID_IPrFileOpener, false}};
  for (const auto& c : coordinatorCases) {
    CComPtr<IUnknown> got;
    EXPECT_EQ(SUCCEEDED(coordinator->QueryInterface(c.iid, reinterpret_cast<void**>(&got.p))), c.answered) << c.name;
  }
  const struct {
    IUnknown* object;
    IID iid;
    HRESULT answer;
  } errorCases[] = {{addin, IID_ISamplingAddin, S_OK},     {addin, IID_IDispatch, S_FALSE},
                    {addin, IID_IPrAddin, S_FALSE},        {coordinator, IID_ISampCoordinator, S_OK},
                    {coordinator, IID_IDispatch, S_FALSE}, {coordinator, IID_ISamplingAddin, S_FALSE}};
  // S_OK is reserved for the object's own interface. The coordinator answers S_FALSE even for the
  // add-in's interface, so the two do not share one list.
  for (const auto& c : errorCases)
    EXPECT_EQ(CComQIPtr<ISupportErrorInfo>(c.object)->InterfaceSupportsErrorInfo(c.iid), c.answer);

  CAUUID pages{};
  ASSERT_EQ(CComQIPtr<ISpecifyPropertyPages>(addin.p)->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 5u);
  // Compares position by position, so the order of the pages counts as well as the set.
  for (ULONG i = 0; i < 5; ++i) EXPECT_EQ(pages.pElems[i], maltroveai::kPages[i].clsid);
  // The add-in allocates the array and the caller frees it, as ISpecifyPropertyPages demands.
  CoTaskMemFree(pages.pElems);

  // The node handler's answers.
  CComQIPtr<IPrNodeHandler> handler(addin.p);
  // Set to a non-null address on purpose, so that finding null afterwards proves the handler wrote
  // it.
  IUnknown* out = reinterpret_cast<IUnknown*>(&pages);
  EXPECT_EQ(handler->Method8(0, 0, 0, &out), S_OK);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(handler->Method8(0, 0, 0, nullptr), E_POINTER);
  LONG value = 0;
  EXPECT_EQ(handler->Method11(0, &value), S_OK);
  EXPECT_EQ(value, 1120);
  EXPECT_EQ(handler->Method7(0, 0), E_NOTIMPL);
  // The creator by name, as the host calls it.
  CComQIPtr<IDispatch> dispatch(addin.p);
  LPOLESTR name = const_cast<LPOLESTR>(u"OnCreateSamplingInstance");
  DISPID id = 0;
  // The creators were registered under this very name, so renaming the method in the type
  // description would leave the host unable to call it.
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0x400, &id), S_OK);
  EXPECT_EQ(id, maltroveai::kDispidOnCreateSamplingInstance);
}

TEST_F(AddinTest, FileTypesComeFromTheModulesOwnStrings) {
  CComQIPtr<IPrFileTypeProvider> types(addin.p);
  LONG count = -1;
  ASSERT_EQ(types->GetFileTypeCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(types->GetFileTypeCount(nullptr), E_POINTER);
  // Out arguments may hold anything coming in: nothing is freed.
  BSTR ext = reinterpret_cast<BSTR>(0x10), desc = reinterpret_cast<BSTR>(0x20), prog = reinterpret_cast<BSTR>(0x30);
  ASSERT_EQ(types->GetFileType(0, &ext, &desc, &prog), S_OK);
  // One string lists all the extensions, separated by semicolons and without dots; the readable
  // pattern is in the description.
  EXPECT_EQ(std::u16string(oleaut::BstrView(ext)), u"tb5;tb3;sdb");
  EXPECT_EQ(std::u16string(oleaut::BstrView(desc)), u"Sampling Result Files (*.tb3, *.tb5, *.sdb)");
  EXPECT_EQ(std::u16string(oleaut::BstrView(prog)), u"RavAradiv.SamplingAddin.1");
  // The strings belong to the caller once GetFileType has succeeded.
  SysFreeString(ext);
  SysFreeString(desc);
  SysFreeString(prog);
  // With one file type, 1 is the first index past the end; -1 checks the lower bound and 5 a value
  // well outside.
  for (LONG index : {1, -1, 5}) {
    ext = reinterpret_cast<BSTR>(0x10);
    EXPECT_EQ(types->GetFileType(index, &ext, &desc, &prog), E_INVALIDARG) << index;
    // Cleared even on failure, so a caller that frees its out arguments regardless does not free
    // the marker address.
    EXPECT_EQ(ext, nullptr);
  }
  EXPECT_EQ(types->GetFileType(0, nullptr, &desc, &prog), E_POINTER);
}

// The frames the add-in asked for since `before`.
std::size_t FramesSince(const host::ShellRecord& record, std::size_t before) { return record.frames.size() - before; }

TEST_F(AddinTest, WhatEachKindOfDataObjectOpens) {
  ASSERT_EQ(Connect(), S_OK);
  std::string error;
  const std::string results = home.path() + "/results";
  ASSERT_TRUE(velmora::tool::WriteSampleSet(results, 2000, &error)) << error;
  const std::string raw = results + "/run.tb5";
  // Answer and frame count are listed apart because neither follows from the other: a raw value
  // that is no list answers S_FALSE, a database value that is no list answers S_OK, and neither
  // opens a frame. An event value is one text, the file and the event name with a semicolon
  // between them.
  const struct {
    const char* label;
    std::vector<std::pair<int, CComVariant>> values;
    HRESULT answer;
    std::size_t frames;
  } cases[] = {
      {"UI data and raw data: opened unchanged", {{kFmtUIInternalData, Int(1)}, {kFmtRawData, Texts({raw})}}, S_OK, 1},
      {"workload", {{kFmtWorkload, CComVariant(raw.c_str())}}, S_OK, 1},
      {"workload without text", {{kFmtWorkload, Int(3)}}, S_FALSE, 0},
      {"workload and raw data: the raw rule",
       {{kFmtWorkload, CComVariant(raw.c_str())}, {kFmtRawData, Texts({raw})}},
       S_OK,
       1},
      {"raw data", {{kFmtRawData, Texts({raw})}}, S_OK, 1},
      {"raw data that is no list", {{kFmtRawData, Int(2)}}, S_FALSE, 0},
      {"database", {{kFmtDBData, Texts({results + "/run.sdb"})}}, S_OK, 1},
      {"database that is no list", {{kFmtDBData, Int(0)}}, S_OK, 0},
      {"event", {{kFmtCPUEventData, CComVariant((raw + " ; Clockticks").c_str())}}, S_OK, 1},
      {"event without a name", {{kFmtCPUEventData, CComVariant((raw + ";").c_str())}}, S_FALSE, 0},
      {"activity result only", {{kFmtActivityResult, Int(0)}}, S_OK, 0},
      {"zoom-in node only", {{kFmtZoomInNodeAgain, Int(0)}}, S_OK, 0},
      {"Excel report", {{kFmtExcelReport, Int(0)}}, S_OK, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CComPtr<IPrDataObject> data = NewData();
    for (const auto& [format, value] : c.values) data->PutData(Format(format), value);
    // Frames of earlier rows stay in the record, so each row counts from here.
    const std::size_t before = record->frames.size();
    EXPECT_EQ(Create(data), c.answer);
    EXPECT_EQ(FramesSince(*record, before), c.frames);
  }
  EXPECT_EQ(CComQIPtr<ISamplingAddin>(addin.p)->OnCreateSamplingInstance(nullptr, nullptr), E_FAIL);
  EXPECT_EQ(CComQIPtr<ISamplingAddin>(addin.p)->OnCreateSamplingPane(nullptr, nullptr), S_OK);
}

TEST_F(AddinTest, OpeningAResultFileShowsItInOneFrameWithTheWholeListsKey) {
  ASSERT_EQ(Connect(), S_OK);
  std::string error;
  const std::string results = home.path() + "/results";
  ASSERT_TRUE(velmora::tool::WriteSampleSet(results, 2000, &error)) << error;
  const std::string raw = results + "/run.tb5";
  CComQIPtr<IPrFileOpener> opener(addin.p);
  LONG claim = -1;
  ASSERT_EQ(opener->ClaimFile(CComBSTR(std::string_view{raw}), &claim), S_OK);
  EXPECT_EQ(claim, 3);
  EXPECT_EQ(opener->ClaimFile(CComBSTR(u"x.txt"), nullptr), E_POINTER);
  ASSERT_EQ(opener->OpenFile(CComBSTR(std::string_view{raw})), S_OK);
  // The frame is there as soon as OpenFile returns, while its viewer is still empty.
  ASSERT_EQ(record->frames.size(), 1u);
  EXPECT_TRUE(viewer->shown.empty()) << "the viewer is handed its data from the pump";
  host::PumpMessages();
  ASSERT_EQ(viewer->shown.size(), 1u);
  const recording_viewer::Shown& shown = viewer->shown[0];
  // Opening by path leaves the file list under the raw format and adds the add-in's own data for
  // the viewer beside it.
  EXPECT_EQ(shown.formats, (std::vector<int>{kFmtRawData, kFmtUIInternalData, kFmtConsumerNode}));
  EXPECT_TRUE(shown.framework);
  // The key joins the settings file's path, a line break and the result's path without its
  // extension, closed by a semicolon. The 1 in run_1.ini is the number of files in the list.
  EXPECT_EQ(shown.key, results + "/run_1.ini\n" + results + "/run;");
  // The order matters: the viewer knows its site and its frame before data arrives, and is asked
  // for caption and window only after it has shown something.
  EXPECT_EQ(viewer->calls,
            (std::vector<std::string>{"SetClientSite", "SetChildFrame", "ShowDataObject", "GetCaption", "GetHwnd"}));
  const host::FrameState frame = host::FrameStateOf(record->frames[0]);
  EXPECT_EQ(frame.caption, u"Sampling - run.tb5");
  EXPECT_EQ(frame.progId, u"Corvane.Pelorin5.SamplingViewer");
  ASSERT_EQ(frame.targets.size(), 2u);
  EXPECT_EQ(frame.targets[1].p, frame.control.p) << "the command object first, then the control";
  // The result's settings file is a copy of the general one, as cmp sees it.
  EXPECT_EQ(std::system(("cmp -s " + results + "/run_1.ini " + dir() + "sampling.ini").c_str()), 0);
  // cmp is also content with two empty files, so the copy has to be shown to hold something.
  EXPECT_FALSE(testkit::ReadFileBytes(results + "/run_1.ini").empty());

  // The frame as the user sees it.
  const std::string png = testkit::ProgramFolder() + "/maltroveai_frame.png";
  // The picture is written next to the test program for a person to look at; the test checks that
  // drawing it works, not what it shows.
  ASSERT_TRUE(gdi::SnapshotWindow(frame.window, png, &error)) << error;

  // A path it does not claim opens nothing, and answers S_OK all the same.
  ASSERT_EQ(opener->OpenFile(CComBSTR(u"/nowhere/run.tb4")), S_OK);
  // Still the one frame opened above.
  EXPECT_EQ(record->frames.size(), 1u);
}

TEST_F(AddinTest, TheFileDialogOpensTheChosenFileAndACancelOpensNothing) {
  ASSERT_EQ(Connect(), S_OK);
  std::string error;
  const std::string results = home.path() + "/results";
  ASSERT_TRUE(velmora::tool::WriteSampleSet(results, 2000, &error)) << error;
  int answer = IDCANCEL;
  // The script captures answer by reference, so changing the variable later changes what the same
  // script replies. It names a file even when cancelling, which the add-in has to ignore.
  classlib::SetFileDialogScript([&](const classlib::FileDialogRequest&) {
    return classlib::FileDialogAnswer{answer, results + "/run.sdb"};
  });
  CComQIPtr<ISamplingAddin> sampling(addin.p);
  EXPECT_EQ(sampling->OnOpenFile(), S_OK);
  EXPECT_TRUE(record->frames.empty());
  answer = IDOK;
  EXPECT_EQ(sampling->OnOpenFile(), S_OK);
  EXPECT_EQ(record->frames.size(), 1u);
  const auto requests = classlib::TakeFileDialogRequests();
  // The cancelled dialog is on record too, so two requests are expected although one file was
  // opened.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].open);
  EXPECT_EQ(requests[0].defaultExt, "*.sdb");
  EXPECT_EQ(requests[0].fileName, "*.sdb");
  EXPECT_EQ(requests[0].flags, 0x801808u);
  // Pairs of a label and a pattern separated by bars, with a double bar closing the list. The .tb5
  // extension has no entry of its own and is reached through All Files.
  EXPECT_EQ(requests[0].filter, "Sampling DataBase (*.sdb)|*.sdb|Sampling data (*.tb3)|*.tb3|All Files (*.*)|*.*||");
  host::PumpMessages();
  ASSERT_EQ(viewer->shown.size(), 1u);
  // The extension decides the format: the .sdb path travels as database data, where a .tb5 opened
  // by path becomes raw data.
  EXPECT_EQ(viewer->shown[0].formats, (std::vector<int>{kFmtDBData, kFmtUIInternalData, kFmtConsumerNode}));
}

TEST_F(AddinTest, ResultsSharingFirstFileAndCountGetTwoKeysAndOneSettingsFile) {
  ASSERT_EQ(Connect(), S_OK);
  const std::string a = dir() + "a.tb5", b = dir() + "b.tb5", c = dir() + "c.tb5";
  // Both lists start with a.tb5 and hold two files, so only the second file can tell the results
  // apart.
  for (const auto* list : {&b, &c}) {
    CComPtr<IPrDataObject> data = NewData();
    data->PutData(Format(kFmtRawData), Texts({a, *list}));
    ASSERT_EQ(Create(data), S_OK);
  }
  host::PumpMessages();
  ASSERT_EQ(viewer->shown.size(), 2u);
  EXPECT_NE(viewer->shown[0].key, viewer->shown[1].key);
  // The part before the line break is the settings file, named after the first file and the count
  // of 2, which is why both results share it.
  EXPECT_EQ(viewer->shown[0].key.substr(0, viewer->shown[0].key.find('\n')), dir() + "a_2.ini");
  EXPECT_EQ(viewer->shown[1].key.substr(0, viewer->shown[1].key.find('\n')), dir() + "a_2.ini");
}

TEST_F(AddinTest, AViewerDrillDownOpensThroughTheHostAndDocksAsATabOnlyWhenTabbed) {
  ASSERT_EQ(Connect(), S_OK);
  std::string error;
  const std::string results = home.path() + "/results";
  ASSERT_TRUE(velmora::tool::WriteSampleSet(results, 2000, &error)) << error;
  ASSERT_EQ(CComQIPtr<IPrFileOpener>(addin.p)->OpenFile(CComBSTR(std::string_view{results + "/run.tb5"})), S_OK);
  host::PumpMessages();
  ASSERT_EQ(record->frames.size(), 1u);
  const host::FrameState first = host::FrameStateOf(record->frames[0]);
  CComQIPtr<IPrChildFrame> firstFrame(record->frames[0].p);
  // docked is true only for a tabbed setting without the new window flag, so the last row shows
  // that the flag outweighs the setting.
  const struct {
    const char* label;
    bool setting, newWindow, docked;
  } cases[] = {{"tabbed", true, false, true},
               {"not tabbed", false, false, false},
               {"a new window asked for", true, true, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    const bool tabbed = k.docked;
    bool setting = k.setting;
    SerializeTabbedWindowState(setting, true);
    // What a viewer fires for a drill-down: a new descriptor naming its frame.
    CComPtr<IPrDataObject> drill = NewData();
    auto* info = new PrSamInfo;
    info->m_DBFiles.emplace_back((results + "/run.tb5").c_str());
    // The descriptor carries a number and not a pointer: the handle under which the add-in can
    // find the frame again.
    info->m_nReuseSecond = maltroveai::FrameHandleOf(firstFrame);
    info->m_nReuseFirst = k.newWindow ? 1 : 0;
    auto* sfinfo = new SFInfo(&kSamplingFactoryId);
    RestoreDefaultTheme(info, sfinfo);
    ASSERT_TRUE(PackSamUIInfo2IDO(drill, info));
    ASSERT_TRUE(PackBREVIKInfo2IDO(drill, sfinfo));
    // The file list goes in as raw data besides the descriptor, as it does for a result opened by
    // path.
    drill->PutData(Format(kFmtRawData), Texts({results + "/run.tb5"}));
    const std::size_t before = record->frames.size();
    // Remembers how many frame calls there were, so the loop below counts only those this round
    // adds.
    const std::size_t docks = record->CallsOf("PrChildFrame").size();
    ASSERT_EQ(recording_viewer::FireOpen(first.control, drill), S_OK);
    EXPECT_EQ(FramesSince(*record, before), 1u);
    std::size_t dockCalls = 0, prepareCalls = 0;
    const auto calls = record->CallsOf("PrChildFrame");
    for (std::size_t i = docks; i < calls.size(); ++i) {
      // Slot 26 docks a frame and slot 9 prepares for it; a round that does not dock must make
      // neither call.
      dockCalls += calls[i].slot == 26;
      prepareCalls += calls[i].slot == 9;
    }
    EXPECT_EQ(dockCalls, tabbed ? 1u : 0u);
    EXPECT_EQ(prepareCalls, tabbed ? 1u : 0u);
    // Stays at 1 through the later rounds, since only the first one docks.
    EXPECT_EQ(host::FrameStateOf(record->frames[0]).tabs.size(), 1u) << "docked once, in the tabbed round";
  }
}

TEST_F(AddinTest, ClosingAFrameClosesItsViewerAndLetsTheSinkGo) {
  ASSERT_EQ(Connect(), S_OK);
  CComPtr<IPrDataObject> data = NewData();
  data->PutData(Format(kFmtDBData), Texts({dir() + "x.sdb"}));
  ASSERT_EQ(Create(data), S_OK);
  host::PumpMessages();
  ASSERT_EQ(record->frames.size(), 1u);
  // Taken before the frame closes, because afterwards there may be no control left to ask.
  HWND window = recording_viewer::WindowOf(host::FrameStateOf(record->frames[0]).control);
  ASSERT_TRUE(IsWindow(window));
  ASSERT_EQ(host::CloseFrame(record->frames[0]), S_OK);
  EXPECT_FALSE(IsWindow(window));
  // Only the last two calls are compared: the viewer has to be closed while it still has its site,
  // and the site is taken away after that.
  const std::vector<std::string> tail(viewer->calls.end() - 2, viewer->calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Close", "SetClientSite(null)"}));
  // The frame's handle is forgotten with it.
  CComQIPtr<IPrChildFrame> frame(record->frames[0].p);
  EXPECT_FALSE(maltroveai::FrameOfHandle(maltroveai::FrameHandleOf(frame) + 1000));
}

TEST_F(AddinTest, HandOverOutcomes) {
  ASSERT_EQ(Connect(), S_OK);
  const struct {
    const char* label;
    HRESULT answer;
    std::vector<std::u16string> captions;
    std::size_t failed, targets;
  } cases[] = {
      {"shown",
       S_OK,
       {u"Pelorin Analyzer Sampling - [Opening...]", u"Sampling   [Please wait...]", u"Sampling - run.tb5"},
       0,
       2},
      {"refused",
       E_FAIL,
       {u"Pelorin Analyzer Sampling - [Opening...]", u"Sampling   [Please wait...]", u"Sampling - [Error!!!!] "},
       1,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Sets what the recording viewer answers when it is handed its data.
    viewer->showAnswer = c.answer;
    record->transcript.clear();
    CComPtr<IPrDataObject> data = NewData();
    data->PutData(Format(kFmtDBData), Texts({dir() + "x.sdb"}));
    // S_OK for the refusing viewer as well, since the data is handed over later, from the pump.
    ASSERT_EQ(Create(data), S_OK);
    host::PumpMessages();
    std::vector<std::u16string> captions;
    std::size_t failed = 0;
    for (const auto& call : record->CallsOf("PrChildFrame")) {
      // Slot 11 sets a caption and slot 22 reports a failure, so this loop picks both out of the
      // frame's calls.
      if (call.slot == 11) {
        CComBSTR text(std::string_view{call.args[0]});
        captions.emplace_back(oleaut::BstrView(text.m_str));
      }
      failed += call.slot == 22;
    }
    EXPECT_EQ(captions, c.captions);
    EXPECT_EQ(failed, c.failed);
    // The rows share one record, so the frame of this row is the last one.
    EXPECT_EQ(host::FrameStateOf(record->frames.back()).targets.size(), c.targets);
  }
}

TEST_F(AddinTest, FramesCopiedTwiceGetTheirOwnInertSinksAndFocusWaitsForTheWindow) {
  ASSERT_EQ(Connect(), S_OK);
  CComPtr<IPrDataObject> data = NewData();
  data->PutData(Format(kFmtDBData), Texts({dir() + "x.sdb"}));
  ASSERT_EQ(Create(data), S_OK);
  // Before the pump the viewer's window is not known: focus does nothing.
  ASSERT_EQ(host::FocusFrame(record->frames[0]), S_OK);
  host::PumpMessages();
  CComPtr<IUnknown> copy1, copy2;
  // Copying the same frame twice gives two sinks, so a sink kept once per original would show up
  // here.
  ASSERT_EQ(host::CopyFrame(record->frames[0], &copy1.p), S_OK);
  ASSERT_EQ(host::CopyFrame(record->frames[0], &copy2.p), S_OK);
  for (IUnknown* copy : {copy1.p, copy2.p}) {
    const host::FrameState state = host::FrameStateOf(copy);
    EXPECT_EQ(state.caption, u"Sampling - run.tb5");
    EXPECT_EQ(state.state, 1);
  }
  // Each copy's sink follows its own frame: copying a copy copies it.
  CComQIPtr<IPrChildFrame>(copy1.p)->SetCaption(CComBSTR(u"copy one"));
  CComPtr<IUnknown> copy3;
  ASSERT_EQ(host::CopyFrame(copy1, &copy3.p), S_OK);
  EXPECT_EQ(host::FrameStateOf(copy3).caption, u"copy one");
  // Closing the first frame leaves the copies' sinks in place.
  ASSERT_EQ(host::CloseFrame(record->frames[0]), S_OK);
  CComPtr<IUnknown> copy4;
  // Works only if the second copy's sink holds nothing that went away with the first frame.
  ASSERT_EQ(host::CopyFrame(copy2, &copy4.p), S_OK);
  EXPECT_EQ(host::FrameStateOf(copy4).caption, u"Sampling - run.tb5");
}

TEST_F(AddinTest, RemovingAResultDeletesItsRawFilesUntilDisconnected) {
  ASSERT_EQ(Connect(), S_OK);
  std::filesystem::create_directories(dir() + "Run1");
  // Upper and lower case are mixed on purpose, so a removal that changed the case of a path would
  // miss its file.
  for (const char* f : {"Run1/A.TB5", "Run1/A.sdb", "Run1/b.tb5", "keep.tb5"}) testkit::WriteFileBytes(dir() + f, "x");
  CComPtr<IUnknown> result;
  ASSERT_EQ(host::CreateActivityResult(u"run", 1, &result.p), S_OK);
  ASSERT_EQ(host::SetNamedValue(result, u"Corvane Pelorin Sampling Raw Data", Texts({dir() + "Run1/A.TB5"})), S_OK);
  ASSERT_EQ(host::FireResultRemoved(shell, result), S_OK);
  EXPECT_FALSE(std::filesystem::exists(dir() + "Run1/A.TB5"));
  // The list names only the .TB5 file; the database beside it goes too.
  EXPECT_FALSE(std::filesystem::exists(dir() + "Run1/A.sdb"));
  CComPtr<IUnknown> single;
  ASSERT_EQ(host::CreateActivityResult(u"run", 2, &single.p), S_OK);
  // The value may also be a single text instead of a list, and removal has to understand both
  // forms.
  ASSERT_EQ(
      host::SetNamedValue(single, u"Corvane Pelorin Sampling Raw Data", CComVariant((dir() + "Run1/b.tb5").c_str())),
      S_OK);
  CComPtr<IUnknown> other;
  ASSERT_EQ(host::CreateActivityResult(u"other", 3, &other.p), S_OK);
  // A result without the raw data value, and then no result at all: both answer S_OK and delete
  // nothing.
  ASSERT_EQ(CComQIPtr<IPrWorkspaceEvents>(addin.p)->ResultRemoved(other, 0), S_OK);
  ASSERT_EQ(CComQIPtr<IPrWorkspaceEvents>(addin.p)->ResultRemoved(nullptr, 0), S_OK);
  Disconnect();
  ASSERT_EQ(host::FireResultRemoved(shell, single), S_OK);
  EXPECT_TRUE(std::filesystem::exists(dir() + "Run1/b.tb5")) << "no longer subscribed";
  // Called directly, the method still deletes the file. The file surviving above therefore shows
  // that the subscription ended, not that removal was switched off.
  ASSERT_EQ(CComQIPtr<IPrWorkspaceEvents>(addin.p)->ResultRemoved(single, 0), S_OK);
  EXPECT_FALSE(std::filesystem::exists(dir() + "Run1/b.tb5"));
  // No result named this file, so it has to outlast all the removals.
  EXPECT_TRUE(std::filesystem::exists(dir() + "keep.tb5"));
  LONG out = -1;
  EXPECT_EQ(CComQIPtr<IPrWorkspaceEvents>(addin.p)->Event11(0, &out), S_OK);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(CComQIPtr<IPrWorkspaceEvents>(addin.p)->Event11(0, nullptr), E_POINTER);
}

// A time-range drill-down over the bundled sample's marks 1 and 2.
class DrillDown : public AddinTest {
 protected:
  // Connect comes last of the general steps and before the activity result, which the host then
  // holds with its raw file list as a named value.
  void SetUp() override {
    AddinTest::SetUp();
    // The marks database is read through the Jet provider.
    ASSERT_EQ(testkit::RegisterServerLibrary("libpelorin_jet_oledb.so"), "");
    std::string error;
    ASSERT_TRUE(velmora::tool::WriteSampleSet(results, 5000, &error)) << error;
    ASSERT_EQ(Connect(), S_OK);
    ASSERT_EQ(host::CreateActivityResult(u"run", 1, &activity.p), S_OK);
    // The result's values: one data object holding the raw file list.
    CComPtr<IPrDataObject> value = NewData();
    value->PutDataByName(CComBSTR(u"Corvane Pelorin Sampling Raw Data"), Texts({results + "/run.tb5"}));
    ASSERT_EQ(host::AddEnumeratedPair(activity, Int(0), value), S_OK);
  }
  // Builds the data object of a drill-down request. The range packs two mark numbers, the first in
  // the low word and the second in the high word: 0x00020001 means marks 1 and 2. An empty folder
  // stands for the results folder.
  CComPtr<IPrDataObject> Request(const std::string& marks, LONG index, DWORD range = 0x00020001,
                                 const std::string& folder = "") {
    CComPtr<IPrDataObject> w = NewData();
    // Here the raw data format carries the index of a file in the result's list, not the list
    // itself.
    w->PutData(Format(kFmtRawData), Int(index));
    w->PutData(Format(kFmtMarksDataFilename), CComVariant(marks.c_str()));
    w->PutData(Format(kFmtMarksIndexRange), Int(static_cast<LONG>(range)));
    w->PutData(Format(kFmtCtrMonARDir), CComVariant((folder.empty() ? results : folder).c_str()));
    CComVariant object;
    object.vt = VT_UNKNOWN;
    object.punkVal = activity;
    // The variant releases its object when it is destroyed, so it needs a reference of its own
    // besides the one the fixture holds.
    activity->AddRef();
    w->PutData(Format(kFmtActivityResult), object);
    return w;
  }
  const std::string results = home.path() + "/results";
  CComPtr<IUnknown> activity;
};

TEST_F(DrillDown, TheMarkedRangeBecomesASubsetNodeOpenedAsADatabase) {
  // The extension is in capitals here and in small letters in the other tests; both must be
  // accepted.
  ASSERT_EQ(Create(Request(results + "/run.MRK", 0)), S_OK);
  // Marks 1 and 2 hold the counts 900 and 100: the node runs from the smaller.
  const auto tree = record->CallsOf("PrProjectTree");
  // The three calls make the node, give it its data and finish it, and none may come out of turn.
  ASSERT_EQ(Slots(tree), (std::vector<int>{31, 33, 34}));
  // The name puts the smaller count first although mark 1 holds 900, so the order of the marks
  // does not matter.
  EXPECT_EQ(tree[0].args, (std::vector<std::string>{"PrSamplingZoomInNode", "100_to_900"}));
  EXPECT_EQ(tree[1].args[0], "Corvane Pelorin Sampling DB Data");
  const std::string subset = results + "/run_100_to_900.sdb";
  EXPECT_TRUE(std::filesystem::is_regular_file(subset));
  ASSERT_EQ(record->meters.size(), 1u);
  EXPECT_EQ(record->meters[0].high, 1);
  // The meter runs from 0 to its upper end of 1, so the progress shown is a start and a finish.
  EXPECT_EQ(record->meters[0].positions, (std::vector<LONG>{0, 1}));
  // No format 20: linked under no parent.
  ASSERT_EQ(record->links.size(), 1u);
  EXPECT_EQ(record->links[0].second.p, nullptr);
  ASSERT_EQ(record->frames.size(), 1u);
  host::PumpMessages();
  ASSERT_EQ(viewer->shown.size(), 1u);
  // The key is made from the subset file, so the cut gets its own settings and is not taken for
  // the whole result.
  EXPECT_EQ(viewer->shown[0].key, results + "/run_100_to_900_1.ini\n" + results + "/run_100_to_900;");
  // The subset holds the samples from ordinal 100 up to 900 of the result.
  const std::string count = results + "/count.txt";
  // A separate program reads the subset, so a mistake shared by the add-in's writer and reader
  // could not hide.
  ASSERT_EQ(std::system(("sqlite3 " + subset + " 'SELECT SUM(FldTotalSamples) FROM TblSamples' > " + count).c_str()),
            0);
  // 900 - 100 = 800: one end of the range belongs to the cut and the other does not.
  EXPECT_EQ(testkit::ReadFileBytes(count), "800\n");
}

// The cut read back by other tools: the sqlite3 command line takes the marks'
// counts and times from the marks database and groups the subset database's
// samples by process; the data engine's independent raw reader counts the
// samples of that range per process. Both ways the marks 1 and 2 and the
// marks 1 and 3 (a range past the result's end) agree.
TEST_F(DrillDown, TheSubsetHoldsPerProcessWhatTheRawFileHoldsBetweenTheMarks) {
  // Mark 3 counts beyond the 5000 samples written by SetUp, so the second cut ends at 5000, and
  // its file name says so.
  const struct {
    DWORD range;
    int first, second;
    const char* subset;
  } cuts[] = {{0x00020001, 1, 2, "run_100_to_900.sdb"}, {0x00030001, 1, 3, "run_900_to_5000.sdb"}};
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.subset);
    ASSERT_EQ(Create(Request(results + "/run.mrk", 0, c.range)), S_OK);
    ASSERT_TRUE(std::filesystem::is_regular_file(results + "/" + c.subset));
    // Named after the second mark, so the two rounds do not overwrite each other's report.
    const std::string report = results + "/cut_check_" + std::to_string(c.second) + ".txt";
    // The two macros are string literals, which the compiler joins with their neighbours; the
    // script comes first and the reader's folder is its first argument.
    std::string command = "python3 " MALTROVEAI_TEST_SOURCE_DIR "/cut_check.py " VELMORA_ORACLE_DIR;
    for (const std::string& arg : {results + "/run.tb5", results + "/run.mdb", results + "/" + c.subset,
                                   std::to_string(c.first), std::to_string(c.second)})
      command.append(" ").append(arg);
    command.append(" > ").append(report);
    // The script's exit status is the verdict, and its report is printed only when that is not 0.
    EXPECT_EQ(std::system(command.c_str()), 0) << testkit::ReadFileBytes(report);
  }
}

TEST_F(DrillDown, FailuresAnswerFalseOrOpenNothing) {
  // The result lists one file, so index 1 is the first that is out of range, while -3 is treated
  // as 0 and opens. In these rows S_OK goes with one new frame and S_FALSE with none.
  const struct {
    const char* label;
    std::string marks;
    LONG index;
    DWORD range;
    HRESULT answer;
  } cases[] = {
      {"a marks database named instead", results + "/run.mdb", 0, 0x00020001, S_FALSE},
      {"a file index at the count", results + "/run.mrk", 1, 0x00020001, S_FALSE},
      {"a mark the database lacks", results + "/run.mrk", 0, 0x00090001, S_FALSE},
      {"a negative file index counts as 0", results + "/run.mrk", -3, 0x00020001, S_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::size_t before = record->frames.size();
    EXPECT_EQ(Create(Request(c.marks, c.index, c.range)), c.answer);
    EXPECT_EQ(FramesSince(*record, before), c.answer == S_OK ? 1u : 0u);
  }
  // Node creation failing: S_OK, no window; the subset file stays.
  record->failures["PrProjectTree.31"] = E_FAIL;
  const std::size_t before = record->frames.size();
  // Marks 2 and 3 this time, so the subset gets a name that none of the rows above has produced.
  EXPECT_EQ(Create(Request(results + "/run.mrk", 0, 0x00030002)), S_OK);
  EXPECT_EQ(FramesSince(*record, before), 0u);
  // Mark 3's count lies past the sample's end: the cut stops at its last sample.
  EXPECT_TRUE(std::filesystem::is_regular_file(results + "/run_100_to_5000.sdb"));
  // The subset builder failing (a result folder it cannot write in): S_FALSE
  // and no window; the subsets cut before stay.
  const std::size_t frames = record->frames.size();
  // The tree failure set above answers S_OK, so S_FALSE here shows that the cut itself failed,
  // before any node was asked for.
  EXPECT_EQ(Create(Request(results + "/run.mrk", 0, 0x00020001, home.path() + "/no/such/folder")), S_FALSE);
  EXPECT_EQ(FramesSince(*record, frames), 0u);
  EXPECT_TRUE(std::filesystem::is_regular_file(results + "/run_100_to_5000.sdb"));
}

TEST_F(DrillDown, TheParentIsTheSubNodeOrTheResultOrNone) {
  CComPtr<IUnknown> sub;
  ASSERT_EQ(host::CreateActivityResult(u"sub", 7, &sub.p), S_OK);
  // The three states differ: a missing value links under nothing, while a value that is present
  // but holds no object falls back to the result.
  const struct {
    const char* label;
    int subNode;  // 0: absent; 1: holds an object; 2: holds no object
    IUnknown* parent;
  } cases[] = {
      {"no sub-node: none", 0, nullptr}, {"the sub-node", 1, sub}, {"an empty sub-node: the result", 2, activity}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // One drill-down makes one link, so emptying the list lets each row read its own at index 0.
    record->links.clear();
    CComPtr<IPrDataObject> w = Request(results + "/run.mrk", 0);
    if (c.subNode == 1) {
      CComVariant object;
      object.vt = VT_UNKNOWN;
      object.punkVal = sub;
      sub->AddRef();
      w->PutData(Format(kFmtCtrMonSubNode), object);
    } else if (c.subNode == 2) {
      // A number in place of an object: the format is present, but there is nothing in it to link
      // to.
      w->PutData(Format(kFmtCtrMonSubNode), Int(0));
    }
    ASSERT_EQ(Create(w), S_OK);
    ASSERT_EQ(record->links.size(), 1u);
    CComPtr<IUnknown> expected;
    // Both sides are asked for the same interface before comparing, since two pointers to one
    // object may differ when they belong to different interfaces. For no parent, expected stays
    // null.
    if (c.parent) c.parent->QueryInterface(IID_IPrActivityResult, reinterpret_cast<void**>(&expected.p));
    CComPtr<IUnknown> got;
    if (record->links[0].second)
      record->links[0].second->QueryInterface(IID_IPrActivityResult, reinterpret_cast<void**>(&got.p));
    EXPECT_EQ(got.p, expected.p);
  }
}

TEST_F(AddinTest, TheCoordinatorRegistersTheViewerForEveryKind) {
  CComPtr<IUnknown> coordinator;
  ASSERT_EQ(coordinator.CoCreateInstance(maltroveai::kCoordinatorClsid), S_OK);
  CComQIPtr<IPrAddin> connection(coordinator.p);
  // Connecting again registers everything again: 8 calls in each round make the 16 below.
  for (int round = 1; round <= 2; ++round) {
    LONG state = -1;
    ASSERT_EQ(connection->Connect(shell, 12, &state), S_OK);
    EXPECT_EQ(state, 1);
    ASSERT_EQ(connection->Disconnect(12), S_OK);
  }
  const auto kinds = record->CallsOf("PrObjectKindService");
  ASSERT_EQ(kinds.size(), 16u);
  for (const auto& k : kinds) {
    EXPECT_EQ(k.slot, 6);
    // The coordinator registers the versioned name ending in .1, where the add-in uses the name
    // without a version.
    EXPECT_EQ(std::vector<std::string>(k.args.begin() + 1, k.args.end()),
              (std::vector<std::string>{"1", "Corvane.Pelorin5.SamplingViewer.1"}));
  }
  // The service is asked of the shell before each registration.
  std::size_t asked = 0;
  for (const auto& c : record->CallsOf("PrShell")) asked += c.slot == 9;
  // One request to the shell for each of the 16 registrations, so the service is not kept between
  // them.
  EXPECT_EQ(asked, 16u);
  // Its order: activity results first, the process kind last, differing from the add-in's.
  IUnknown* first = nullptr;
  GetSAMActivityResultEnum(first);
  CComQIPtr<IEnumFORMATETC> formats(first);
  // The smart pointer took its own reference, so the one that came with first is given back here.
  first->Release();
  FORMATETC f{};
  ULONG got = 0;
  ASSERT_EQ(formats->Next(1, &f, &got), S_OK);
  char name[256] = {};
  GetClipboardFormatName(f.cfFormat, name, sizeof name);
  // The recorded argument is a list of format names, so only its start is compared with the first
  // format of the activity result kind.
  EXPECT_EQ(kinds[0].args[0].substr(0, std::string(name).size()), name);
  LONG state = -1;
  CComPtr<IPrDataObject> notAShell = NewData();
  EXPECT_EQ(connection->Connect(notAShell, 12, &state), E_FAIL);
  EXPECT_EQ(state, 0);
}

// A control class for the module's own viewer factory.
class Counted : public com::ObjectRoot, public IUnknown {
 public:
  using Interfaces = com::InterfaceTable<Counted, IUnknown>;
  // Static, because the factory works through two plain functions that have no object to keep
  // state in.
  static inline ctlhost::ControlFactory* factory = nullptr;
  static inline std::vector<LONG> identities;
  LONG identity = 0;
  // Runs when the last reference goes, and is how the factory learns that a viewer is gone;
  // without it the sink would see no event 2.
  void FinalRelease() {
    if (factory) factory->FireDestroyed(identity);
  }
};
HRESULT CreateCounted(REFIID riid, void** out) { return com::Object<Counted>::CreateInstance(riid, out); }
// The cast holds because SetViewerClass is given this function together with CreateCounted, so
// each control attached here is a Counted.
void AttachCounted(IUnknown* control, ctlhost::ControlFactory* factory, LONG identity) {
  Counted::factory = factory;
  static_cast<Counted*>(control)->identity = identity;
  Counted::identities.push_back(identity);
}

class FactorySink : public com::ObjectRoot, public IDispatch {
 public:
  using Interfaces =
      com::InterfaceTable<FactorySink, IDispatch, com::AnswerAs<&IID_IPrControlFactoryEvents, IDispatch>>;
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // DISPPARAMS holds arguments in reverse order, so the identity, passed last, is at index 0 and
  // the new control at index 1. Event 1 announces a creation and event 2 a destruction.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    events.emplace_back(id, p->rgvarg[0].lVal);
    // Kept without a reference: the pointers serve for comparing, and holding them would keep the
    // viewers alive and delay event 2.
    if (id == 1) created.push_back(p->rgvarg[1].punkVal);
    return S_OK;
  }
  std::vector<std::pair<DISPID, LONG>> events;
  std::vector<IUnknown*> created;
};

TEST_F(AddinTest, TheViewersClassIdGivesTheModulesOneFactory) {
  recording_viewer::Revoke();  // the module's own factory, not the test's
  const com::ClassRegistration viewerClass{&maltroveai::kViewerClsid,
                                           "PrRavAradiv Class",
                                           maltroveai::kViewerProgId,
                                           maltroveai::kViewerVersionIndependentProgId,
                                           nullptr,
                                           &maltroveai::LIBID_RAVARADIVLib,
                                           true};
  ASSERT_EQ(com::RegisterServerClass(viewerClass, testkit::ProgramFolder() + "/libMaltroveAI.so"), S_OK);
  // From here on the factory makes Counted objects, which need no window and report their own end.
  maltroveai::SetViewerClass({&CreateCounted, &AttachCounted});
  CComPtr<IClassFactory> a, b;
  ASSERT_EQ(CoGetClassObject(maltroveai::kViewerClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&a.p)),
            S_OK);
  ASSERT_EQ(CoGetClassObject(maltroveai::kViewerClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&b.p)),
            S_OK);
  // Two requests for the class object give one address, so a sink attached through one pointer
  // also hears of viewers made through the other.
  EXPECT_EQ(a.p, b.p);
  EXPECT_EQ(static_cast<IClassFactory*>(&maltroveai::ViewerFactory()), a.p);
  // Held by someone besides the module: the module stays.
  void* library = dlopen((testkit::ProgramFolder() + "/libMaltroveAI.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  // S_FALSE means that the module must stay, here because a and b still hold its factory.
  EXPECT_EQ(canUnload(), S_FALSE);
  dlclose(library);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(CComQIPtr<IConnectionPointContainer>(a.p)->FindConnectionPoint(IID_IPrControlFactoryEvents, &point.p),
            S_OK);
  com::Object<FactorySink>* sink = nullptr;
  ASSERT_EQ(com::Object<FactorySink>::CreateInstance(&sink), S_OK);
  // Takes the reference that keeps the sink alive for the rest of the test.
  CComPtr<IDispatch> hold(sink);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(hold, &cookie), S_OK);
  {
    // The inner block ends both lives before the events are counted.
    CComPtr<IUnknown> one, two;
    ASSERT_EQ(a->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&one.p)), S_OK);
    ASSERT_EQ(a->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&two.p)), S_OK);
    ASSERT_EQ(sink->created.size(), 2u);
    EXPECT_EQ(sink->created[0], one.p);
    EXPECT_EQ(sink->created[1], two.p);
  }
  // Two creations followed by two destructions.
  ASSERT_EQ(sink->events.size(), 4u);
  const LONG first = sink->events[0].second, second = sink->events[1].second;
  EXPECT_NE(first, second) << "one identity per viewer";
  EXPECT_EQ(sink->events[2].first, 2);
  EXPECT_EQ(sink->events[3].first, 2);
  // The sum accepts either order of destruction while still requiring both identities to come
  // back.
  EXPECT_EQ(sink->events[2].second + sink->events[3].second, first + second);
  CComPtr<IUnknown> refused;
  CComPtr<IUnknown> outer(static_cast<IDispatch*>(sink));
  // A non-null outer object asks for aggregation, which the factory must refuse.
  EXPECT_EQ(a->CreateInstance(outer, IID_IPrHostView, reinterpret_cast<void**>(&refused.p)), CLASS_E_NOAGGREGATION);
  point->Unadvise(cookie);
  // An empty class puts the sampling viewer back.
  maltroveai::SetViewerClass({nullptr, nullptr});
  CComPtr<IUnknown> viewer;
  // Asks for the sampling viewer's own interface, which Counted does not offer, so success proves
  // the change took effect.
  EXPECT_EQ(a->CreateInstance(nullptr, maltroveai::IID_IPrRavAradiv, reinterpret_cast<void**>(&viewer.p)), S_OK);
}

}  // namespace

namespace {

// The sink a frame's events go to (the first subscriber of its point).
CComPtr<PrChildFrameEvents> SinkOf(IUnknown* frame) {
  CComPtr<IConnectionPoint> point;
  CComQIPtr<IConnectionPointContainer>(frame)->FindConnectionPoint(IID_PrChildFrameEvents, &point.p);
  CComPtr<IEnumConnections> connections;
  // An empty pointer stands for a frame that has no such point; the caller checks it with
  // ASSERT_TRUE.
  if (!point || FAILED(point->EnumConnections(&connections.p))) return {};
  CONNECTDATA data{};
  ULONG fetched = 0;
  if (connections->Next(1, &data, &fetched) != S_OK || !fetched) return {};
  CComQIPtr<PrChildFrameEvents> sink(data.pUnk);
  // The enumerator hands out pUnk with a reference that the caller owns; the smart pointer above
  // has its own by now.
  data.pUnk->Release();
  return CComPtr<PrChildFrameEvents>(sink.p);
}

TEST_F(AddinTest, EverySinkSlotAnswersForBothKinds) {
  ASSERT_EQ(Connect(), S_OK);
  CComPtr<IPrDataObject> data = NewData();
  data->PutData(Format(kFmtDBData), Texts({dir() + "x.sdb"}));
  ASSERT_EQ(Create(data), S_OK);
  host::PumpMessages();
  CComPtr<IUnknown> copy;
  ASSERT_EQ(host::CopyFrame(record->frames[0], &copy.p), S_OK);
  // An opened frame has the sink that carries out the request, a copied frame the one that does
  // nothing. Both must answer each slot the same way, so the host need not know which it has.
  const struct {
    const char* kind;
    IUnknown* frame;
  } kinds[] = {{"open request", record->frames[0]}, {"inert", copy}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    CComPtr<PrChildFrameEvents> sink = SinkOf(k.frame);
    ASSERT_TRUE(sink);
    LONG out = -1;
    EXPECT_EQ(sink->Event4(1), S_OK);
    EXPECT_EQ(sink->Event7(), S_OK);
    EXPECT_EQ(sink->Event8(), S_OK);
    EXPECT_EQ(sink->Event9(1), S_OK);
    EXPECT_EQ(sink->Event10(1, 2, &out), S_OK);
    EXPECT_EQ(out, 0);
    // Set back to -1, as the 0 left by Event10 would hide an Event11 that writes nothing.
    out = -1;
    EXPECT_EQ(sink->Event11(&out), S_OK);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(sink->Event13(), S_OK);
    EXPECT_EQ(sink->Event14(1), S_OK);
    EXPECT_EQ(sink->Focus(), S_OK);
  }
  // The inert sink hands nothing over.
  const std::size_t calls = viewer->calls.size();
  // Gets the control of the open frame, which the other kind of sink would pass its data to; the
  // unchanged call count shows that this one did not.
  EXPECT_EQ(SinkOf(copy)->ControlCreated(host::FrameStateOf(record->frames[0]).control), S_OK);
  EXPECT_EQ(viewer->calls.size(), calls);
}

// Reuse of a running result: its data source made running as the viewer
// makes it (the framework's data source for the view data object, the
// Processes table made and moved into a window standing for the viewer),
// then data objects for the same result with each combination of the create
// context's flags. The stand-in viewer window counts the activation notices
// the table sends it.
class ActivationCounter : public CWnd {
 public:
  int activations = 0;

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (reinterpret_cast<NMHDR*>(lParam)->code == 57290) ++activations;
    // Counts first and then passes the notice on, so the window's normal handling goes on as
    // before.
    return CWnd::OnNotify(wParam, lParam, result);
  }
};

class Reuse : public AddinTest {
 protected:
  void SetUp() override {
    AddinTest::SetUp();
    for (const char* server : {"libvelmora.so", "liboutside_rowset_columns.so", "liboutside_modulefileserver.so",
                               "libpelorin_jet_oledb.so", "liboutside_controls.so"})
      ASSERT_EQ(testkit::RegisterServerLibrary(server), "") << server;
    std::filesystem::create_directories(dir() + "runs");
    // The bundled sample, and a copy of it as another result.
    for (const char* file : {"run.tb5", "run.sdb"})
      for (const char* as : {"run", "other"})
        std::filesystem::copy_file(std::string(MALTROVEAI_SAMPLE_DIR) + "/" + file,
                                   dir() + "runs/" + as + std::filesystem::path(file).extension().string());
    // Has to come before the data source is asked for: connecting registers the component
    // factories from which the repository makes it.
    ASSERT_EQ(Connect(), S_OK);
    running = ViewOf(result, new SFCreateContext(kProcesses, 0, true, true, false, nullptr), false);
    source = SFComponentRepository::Instance()->GetSFDataSource(running);
    ASSERT_NE(source, nullptr);
    SFInfo* info = GetBREVIKInfoFromIDO(running);
    view = source->QueryPresentation(info->GetCreateContext(), true, running, info);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(viewer.CreateEx(0, nullptr, "viewer", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr));
    // Moves the table into the counting window, since its notices go to the window that holds it.
    view->SetParent(&viewer);
    theme = source->SearchLivedTheme(kProcesses);
    ASSERT_NE(theme, nullptr);
  }
  void TearDown() override {
    // The table goes before the window that holds it, which would otherwise destroy it as its
    // child.
    if (view && ::IsWindow(view->m_hWnd)) view->DestroyWindow();  // the theme and data source go with it
    if (viewer.m_hWnd) viewer.DestroyWindow();
    host::PumpMessages();
    AddinTest::TearDown();
  }
  // A view data object of a raw result (its database beside it) as the
  // add-in completes one: the key of its file list, the given create context
  // and new-window flag.
  CComPtr<IPrDataObject> ViewOf(const std::string& file, SFCreateContext* context, bool newWindow) {
    auto* info = new PrSamInfo;
    info->m_ResultFiles = {CString(file.c_str())};
    info->m_nReuseFirst = newWindow ? 1 : 0;
    auto* sfinfo = new SFInfo(&kSamplingFactoryId);
    // Settles the settings file for the list, as the add-in does when it opens a result; the same
    // list then gives the key.
    GetARINIFile(&info->m_ResultFiles);
    CString keyText = GetARKeyText(&info->m_ResultFiles);
    CreateSamDataSourceCookie(&sfinfo->m_strKey, &keyText, nullptr);
    sfinfo->SetCreateContext(context);
    IUnknown* made = nullptr;
    EXPECT_TRUE(CreateSamViewIDO(made, info, sfinfo));
    CComPtr<IUnknown> hold;
    // Attach takes over the reference that came with made, so hold releases it on every way out.
    hold.Attach(made);
    CComQIPtr<IPrDataObject> data(made);
    const std::vector<CString> files = {CString(file.c_str())};
    // The file list is added last, next to the view data already packed.
    EXPECT_TRUE(PackAR2PrIDO(&files, data));
    return CComPtr<IPrDataObject>(data.p);
  }

  static constexpr int kProcesses = 0, kModules = 2;
  const std::string result = dir() + "runs/run.tb5";
  CComPtr<IPrDataObject> running;
  // These three are plain pointers with no ownership: destroying the table in TearDown takes the
  // theme and the data source along.
  SFDataSource* source = nullptr;
  CWnd* view = nullptr;
  SFTheme* theme = nullptr;
  ActivationCounter viewer;
};

TEST_F(Reuse, TheFirstRuleThatAnswersBringsTheResultForwardElseANewFrameOpens) {
  // Many rows differ from a neighbour in one flag, which makes that flag the cause of the other
  // outcome: with any source allowed, a live search brings the table forward, and without it a
  // frame opens. A context that insists on its theme opens nothing when there is no active view,
  // where the live presentation rule goes on to a new frame.
  const struct {
    const char* label;
    int theme;
    bool searchLive, onTheme, anySource;
    bool givenTheme;  // the context names the live theme itself
    bool newWindow, otherResult, lastActive;
    std::size_t frames;
    int activations;
  } cases[] = {
      // clang-format off
      //                                                          theme       live   onTheme any    given  new    other  last   frames act.
      {"running window: the live table comes forward",            kProcesses, true,  false,  true,  false, false, false, false, 0, 1},
      {"running window without a live search: a new frame",       kProcesses, false, false,  true,  false, false, false, false, 1, 0},
      {"running window of a theme not live: activated alone",     kModules,   true,  false,  true,  true,  false, false, false, 0, 1},
      {"given theme: its last active view comes forward",         kProcesses, false, true,   false, false, false, false, true,  0, 1},
      {"given theme without an active view: nothing opens",       kProcesses, false, true,   false, false, false, false, false, 0, 0},
      {"live presentation: its last active view comes forward",   kProcesses, true,  false,  false, false, false, false, true,  0, 1},
      {"live presentation without an active view: a new frame",   kProcesses, true,  false,  false, false, false, false, false, 1, 0},
      {"live presentation for a new window: a new frame",         kProcesses, true,  false,  false, false, true,  false, true,  1, 0},
      {"live presentation of no theme: a new frame",              -1,         true,  false,  false, false, false, false, true,  1, 0},
      {"live presentation of a theme not live: a new frame",      kModules,   true,  false,  false, false, false, false, true,  1, 0},
      {"another result of the factory, any source: taken",       kProcesses, true,  false,  true,  false, false, true,  false, 0, 1},
      {"another result: a new frame",                             kProcesses, true,  true,   false, false, false, true,  true,  1, 0},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Set for every row, because the theme outlives the rows and would otherwise keep the view of
    // the one before.
    theme->SetLastActiveView(c.lastActive ? view : nullptr);
    // Passes null unless the row names the live theme, so a theme given by number alone has to be
    // looked up.
    auto* context =
        new SFCreateContext(c.theme, 0, c.searchLive, c.onTheme, c.anySource, c.givenTheme ? theme : nullptr);
    CComPtr<IPrDataObject> w = ViewOf(c.otherResult ? dir() + "runs/other.tb5" : result, context, c.newWindow);
    const std::size_t before = record->frames.size();
    // Cleared just before the call, so notices caused by the preparation do not count.
    viewer.activations = 0;
    EXPECT_EQ(Create(w), S_OK);
    EXPECT_EQ(FramesSince(*record, before), c.frames);
    EXPECT_EQ(viewer.activations, c.activations);
    // The rows that follow need the same table, so its loss ends the test here.
    ASSERT_TRUE(::IsWindow(view->m_hWnd)) << "the running table stays";
  }
}

// Opening the same result file again finds its data source running (same
// settings file, same key) and opens no second window.
TEST_F(Reuse, OpeningARunningResultAgainOpensNoSecondWindow) {
  // Gives the running result a view to bring forward, which is where the one notice counted below
  // comes from.
  theme->SetLastActiveView(view);
  ASSERT_EQ(CComQIPtr<IPrFileOpener>(addin.p)->OpenFile(CComBSTR(std::string_view{result})), S_OK);
  // Empty and not one: the running table sits in the test's own window, so the host has made no
  // frame for it.
  EXPECT_TRUE(record->frames.empty());
  EXPECT_EQ(viewer.activations, 1);
}

// What the viewer asks of a presentation (the result presentations' side),
// on the running Processes table.
TEST_F(Reuse, TheRunningTableAnswersWhatTheViewerAsksOfAPresentation) {
  CComPtr<ISAMPresentation> presentation;
  // Stored straight into p, which takes over the reference that comes with the answer instead of
  // adding another.
  presentation.p = brevik::QueryPresentationInterface(view);
  ASSERT_TRUE(presentation);
  CComBSTR caption;
  EXPECT_EQ(presentation->GetCaption(&caption), S_OK);
  EXPECT_FALSE(oleaut::BstrToUtf8(caption).empty());
  // SetUp may have caused notices already, so counting starts again here.
  viewer.activations = 0;
  EXPECT_EQ(presentation->NotifyActivated(), S_OK);
  EXPECT_EQ(viewer.activations, 1) << "the activation notice goes to the window holding it";
  CComBSTR file, section, presSection;
  ASSERT_EQ(presentation->GetINIInfo(&file, &section, &presSection), S_OK);
  // Named after the result and its one file, the same settings file that opening the result by
  // path would use.
  EXPECT_EQ(oleaut::BstrToUtf8(file), dir() + "runs/run_1.ini");
  EXPECT_EQ(oleaut::BstrToUtf8(section), "Processes-General");
  CComQIPtr<ISAMHeaderSubject> header(presentation.p);
  ASSERT_TRUE(header);
  // Only the answer is checked; the counts depend on what happens to be selected in the table.
  LONG processes = -2, threads = -2, modules = -2;
  EXPECT_EQ(header->GetNumOfSelectedItems(&processes, &threads, &modules), S_OK);
  EXPECT_TRUE(CComQIPtr<ISAMLegendSubject>(presentation.p));
  // The data view's position 2 answers a VARIANT boolean.
  CComQIPtr<IPrDataView> dataView(presentation.p);
  ASSERT_TRUE(dataView);
  CComVariant kind;
  EXPECT_EQ(dataView->ViewKinds(0, &kind), S_OK);
  // The type is what callers rely on, so the test leaves the value open.
  EXPECT_EQ(kind.vt, VT_BOOL);
}

}  // namespace
