// The add-in with the real viewer in the host stand-in's frames, on the
// bundled sample: a result opens in one frame with its presentation's
// caption and opens no second window when opened again; a theme's
// drill-down docks as a tab when "Tabbed Window" is "Yes"; a time-range
// drill-down opens under its zoom-in node; the status bar counts what each
// theme's selection carries; the factory tells each viewer's birth and death
// with one identity of its own. Each frame is rendered.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "MaltroveAI/ids.h"
#include "addin.h"
#include "base/text.h"
#include "brevik/payload.h"
#include "brevik/presentation.h"
#include "frames.h"
#include "com/runtime.h"
#include "controls/commctrl.h"
#include "gdi/render.h"
#include "host/addins.h"
#include "host/standin.h"
#include "maltrove/data/formats.h"
#include "maltrove/data/settings.h"
#include "maltrove/themes/notifications.h"
#include "maltrove/data/packing.h"
#include "oleaut/smart.h"
#include "testkit/testkit.h"
#include "velmora/tool/sample.h"
#include "viewer.h"
#include "viewer_fixture.h"

namespace {

using maltroveai::SamplingViewer;

// The format numbers are looked up at run time through the shared PrSamCFFormat instance, so the
// tests name a format by its kFmt index.
WORD Format(int index) { return PrSamCFFormat::Instance()->GetFormat(index); }

class EndToEnd : public ::testing::Test {
 protected:
  // The order matters: the servers are registered before the add-in is created by its class id,
  // and record has its profile folder before the shell is built on it.
  void SetUp() override {
    InitCommonControls();
    ASSERT_EQ(viewer_test::RegisterServers(), "");
    const std::string folder = home.path() + "/";
    record->profileDir = std::u16string(folder.begin(), folder.end());
    ASSERT_EQ(host::CreateShell(record, &shell.p), S_OK);
    ASSERT_EQ(addin.CoCreateInstance(maltroveai::kSamplingAddinClsid), S_OK);
    LONG connected = 0;
    // The 11 is the cookie of this connection; TearDown passes the same number to Disconnect.
    ASSERT_EQ(CComQIPtr<IPrAddin>(addin.p)->Connect(shell, 11, &connected), S_OK);
    ASSERT_EQ(connected, 1);
    std::string error;
    ASSERT_TRUE(velmora::tool::WriteSampleSet(results, 3000, &error)) << error;
  }
  // Frames are closed and the messages pumped while the add-in is still connected, so that work
  // left by the closing viewers runs before Disconnect. The references held in record are dropped
  // last.
  void TearDown() override {
    for (auto& frame : record->frames) host::CloseFrame(frame);
    host::PumpMessages();
    CComQIPtr<IPrAddin>(addin.p)->Disconnect(11);
    record->frames.clear();
    record->creators.clear();
  }
  // The messages are pumped before returning, so callers see the frames after any posted work has
  // run. The result is the one OpenFile gave, whatever the pumping does.
  HRESULT Open(const std::string& file) {
    const HRESULT hr = CComQIPtr<IPrFileOpener>(addin.p)->OpenFile(CComBSTR(std::string_view{results + "/" + file}));
    host::PumpMessages();
    return hr;
  }
  // Tests check the result for null before use, which also proves that the frame's control is a
  // real SamplingViewer.
  static SamplingViewer* ViewerOf(IUnknown* frame) {
    return SamplingViewer::FromUnknown(host::FrameStateOf(frame).control);
  }
  // The text is copied into the returned string, since the view refers to caption's buffer, which
  // is freed on return.
  static std::u16string CaptionOf(SamplingViewer* viewer) {
    CComBSTR caption;
    viewer->GetCaption(&caption);
    return std::u16string(oleaut::BstrView(caption));
  }
  // A failed ASSERT leaves only this helper: the test is marked as failed but carries on after the
  // call.
  void Render(IUnknown* frame, const std::string& name) {
    std::string error;
    const std::string png = testkit::ProgramFolder() + "/" + name;
    ASSERT_TRUE(gdi::SnapshotWindow(host::FrameStateOf(frame).window, png, &error)) << error;
  }

  // A new descriptor of the sample result, naming the frame when given.
  CComPtr<IPrDataObject> Descriptor(IUnknown* frame = nullptr) {
    // Built as a theme would hand it over: the sampling info with the database file, the framework
    // info with the default theme, and the file list as raw data. A failure in creating, packing
    // or building the list gives null, so callers assert the result.
    CComPtr<IPrDataObject> object;
    if (FAILED(host::CreateDataObject(&object.p))) return nullptr;
    auto* info = new PrSamInfo;
    info->m_DBFiles.emplace_back((results + "/run.tb5").c_str());
    // With a frame given, its handle travels in m_nReuseSecond; without one the field keeps what
    // the constructor gave it.
    if (frame) info->m_nReuseSecond = maltroveai::FrameHandleOf(CComQIPtr<IPrChildFrame>(frame));
    auto* sfinfo = new SFInfo(&kSamplingFactoryId);
    RestoreDefaultTheme(info, sfinfo);
    if (!PackSamUIInfo2IDO(object, info) || !PackBREVIKInfo2IDO(object, sfinfo)) return nullptr;
    CComVariant files;
    if (!CreateSafeArray(files, std::vector<CString>{CString((results + "/run.tb5").c_str())})) return nullptr;
    object->PutData(Format(kFmtRawData), files);
    return object;
  }

  // The member order counts: results is initialised from home, so home must come first.
  // Destruction runs in reverse, releasing the add-in and the shell before record and the scratch
  // home go.
  testkit::ScratchHome home{"viewer_e2e"};
  const std::string results = home.path() + "/results";
  std::shared_ptr<host::ShellRecord> record = std::make_shared<host::ShellRecord>();
  CComPtr<IPrShell> shell;
  CComPtr<IUnknown> addin;
};

TEST_F(EndToEnd, TheSampleOpensInOneFrameWithItsPresentationsCaptionAndOnlyOnce) {
  ASSERT_EQ(Open("run.tb5"), S_OK);
  ASSERT_EQ(record->frames.size(), 1u);
  SamplingViewer* viewer = ViewerOf(record->frames[0]);
  ASSERT_NE(viewer, nullptr) << "the frame holds the real viewer";
  ASSERT_TRUE(::IsWindow(viewer->Presentation()));
  EXPECT_TRUE(::IsWindowVisible(viewer->Presentation()));
  const std::u16string caption = CaptionOf(viewer);
  EXPECT_FALSE(caption.empty());
  EXPECT_EQ(host::FrameStateOf(record->frames[0]).caption, caption) << "the frame shows the presentation's caption";
  EXPECT_EQ(viewer->Node(), nullptr) << "a file opened by path names no workspace node";
  Render(record->frames[0], "viewer_frame.png");

  // Opening the same result again reuses the live presentation: no window.
  const HWND shown = viewer->Presentation();
  // The unchanged frame count rules out a second frame, and the unchanged window handle rules out
  // a presentation rebuilt inside the first one.
  ASSERT_EQ(Open("run.tb5"), S_OK);
  EXPECT_EQ(record->frames.size(), 1u);
  EXPECT_EQ(viewer->Presentation(), shown);
}

TEST_F(EndToEnd, AThemesDrillDownDocksAsATabWhenTabbedWindowIsYes) {
  // tabs is the number of tabs expected on the first frame after the drill-down. Both cases end
  // with two frames in record; only the docking differs.
  const struct {
    bool tabbed;
    std::size_t tabs;
  } cases[] = {{true, 1}, {false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tabbed);
    // Frames of the previous case have to be gone, or the size checks and frames[0] below would
    // still refer to them.
    for (auto& frame : record->frames) host::CloseFrame(frame);
    host::PumpMessages();
    record->frames.clear();
    // A copy, because the table is const and the serializer takes a variable it could also fill.
    // The setting has to be in place before the result is opened.
    bool tabbed = c.tabbed;
    SerializeTabbedWindowState(tabbed, true);
    ASSERT_EQ(Open("run.tb5"), S_OK);
    ASSERT_EQ(record->frames.size(), 1u);
    SamplingViewer* viewer = ViewerOf(record->frames[0]);
    ASSERT_NE(viewer, nullptr);
    // A theme's drill-down: a new descriptor of the result naming the
    // viewer's frame, handed to the viewer as SAMN_OPENDATAOBJECT.
    CComPtr<IPrDataObject> drill = Descriptor(record->frames[0]);
    ASSERT_TRUE(drill);
    // The message carries the bare pointer without a reference; drill keeps the object alive
    // during the call. The answer 1 means the viewer handled the notification.
    EXPECT_EQ(viewer_test::Notify(viewer->Window(), SAMN_OPENDATAOBJECT, reinterpret_cast<LONG_PTR>(drill.p)), 1);
    host::PumpMessages();
    ASSERT_EQ(record->frames.size(), 2u) << "the drill-down opens a second viewer; asked " << record->viewOpens.size();
    EXPECT_EQ(host::FrameStateOf(record->frames[0]).tabs.size(), c.tabs);
    ASSERT_FALSE(record->viewOpens.empty());
    // viewOpens is not cleared between the cases, so only its last entry belongs to this
    // drill-down.
    EXPECT_EQ(record->viewOpens.back(), S_OK);
    SamplingViewer* drilled = ViewerOf(record->frames[1]);
    ASSERT_NE(drilled, nullptr);
    EXPECT_TRUE(::IsWindow(drilled->Presentation()));
    EXPECT_EQ(host::FrameStateOf(record->frames[1]).caption, CaptionOf(drilled));
    if (c.tabbed) Render(record->frames[1], "viewer_drilldown.png");
  }
}

// Two objects are prepared: an activity result holding the sample's file list under key 0, and a
// request that refers to that activity along with an index, a marks file, a range and a folder.
// The add-in has to build the subset from these alone.
TEST_F(EndToEnd, ATimeRangeDrillDownOpensUnderItsZoomInNode) {
  CComPtr<IUnknown> activity;
  ASSERT_EQ(host::CreateActivityResult(u"run", 1, &activity.p), S_OK);
  CComPtr<IPrDataObject> value;
  ASSERT_EQ(host::CreateDataObject(&value.p), S_OK);
  CComVariant files;
  ASSERT_TRUE(CreateSafeArray(files, std::vector<CString>{CString((results + "/run.tb5").c_str())}));
  value->PutDataByName(CComBSTR(u"Corvane Pelorin Sampling Raw Data"), files);
  CComVariant key;
  key.vt = VT_I4;
  // The same number as the request's index below, so the request points at this pair.
  key.lVal = 0;
  ASSERT_EQ(host::AddEnumeratedPair(activity, key, value), S_OK);

  CComPtr<IPrDataObject> request;
  ASSERT_EQ(host::CreateDataObject(&request.p), S_OK);
  CComVariant index, range, object;
  index.vt = range.vt = VT_I4;
  index.lVal = 0;
  range.lVal = 0x00020001;
  object.vt = VT_UNKNOWN;
  object.punkVal = activity;
  // The variant releases its pointer when it is destroyed. This extra reference balances that;
  // without it the activity would be released once too often, as the smart pointer also releases
  // it.
  activity.p->AddRef();
  // Here the raw data format carries an integer index, while Descriptor stores an array of file
  // names under the same format.
  request->PutData(Format(kFmtRawData), index);
  request->PutData(Format(kFmtMarksDataFilename), CComVariant((results + "/run.mrk").c_str()));
  request->PutData(Format(kFmtMarksIndexRange), range);
  request->PutData(Format(kFmtCtrMonARDir), CComVariant(results.c_str()));
  request->PutData(Format(kFmtActivityResult), object);
  ASSERT_EQ(CComQIPtr<ISamplingAddin>(addin.p)->OnCreateSamplingInstance(request, nullptr), S_OK);
  host::PumpMessages();

  // The zoom-in node is made and linked, and its subset opens in a viewer
  // of its own.
  const auto tree = record->CallsOf("PrProjectTree");
  ASSERT_FALSE(tree.empty());
  // The first argument of the first project tree call is the class of the node being made.
  EXPECT_EQ(tree[0].args[0], "PrSamplingZoomInNode");
  ASSERT_EQ(record->links.size(), 1u);
  ASSERT_EQ(record->frames.size(), 1u);
  SamplingViewer* viewer = ViewerOf(record->frames[0]);
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(::IsWindow(viewer->Presentation())) << "the subset is shown";
  EXPECT_EQ(host::FrameStateOf(record->frames[0]).caption, CaptionOf(viewer));
  CComBSTR file, theme, own;
  // All three strings are fetched because the method fills them together; only the file is
  // compared, to show that the viewer opened the subset and not the whole run.
  ASSERT_EQ(viewer->PresentationAs<ISAMPresentation>()->GetINIInfo(&file, &theme, &own), S_OK);
  EXPECT_EQ(file.Utf8(), results + "/run_100_to_900_1.ini") << "the subset's own result";
  Render(record->frames[0], "viewer_time_range.png");
}

TEST_F(EndToEnd, TheStatusBarCountsTheLevelsEachThemesSelectionCarries) {
  // A result opened on a theme selects nothing above it, so each level the
  // theme counts reads "All": the processes count none, the modules their
  // processes and threads, the hotspots the three.
  const struct {
    const char* theme;
    // Holds the texts of status bar panes 1 to 3, so pane n is compared with entry n - 1. An empty
    // string means the theme does not count that level.
    const char* panes[3];
  } cases[] = {{"Processes", {"", "", ""}},
               {"Modules", {"All Process", "All Thread", ""}},
               {"Hotspots", {"All Process", "All Thread", "All Module"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.theme);
    for (auto& frame : record->frames) host::CloseFrame(frame);
    host::PumpMessages();
    record->frames.clear();
    CString theme(c.theme);
    // Stored as the default before the file is opened, since OpenFile itself is given no theme.
    SerializeDefaultThemeState(theme, true);
    ASSERT_EQ(Open("run.tb5"), S_OK);
    ASSERT_EQ(record->frames.size(), 1u);
    SamplingViewer* viewer = ViewerOf(record->frames[0]);
    ASSERT_NE(viewer, nullptr);
    // Only the first six letters are looked for, such as "Module" for "Modules" or "Hotspo" for
    // "Hotspots", so a caption may use the singular or the plural.
    EXPECT_NE(Utf16ToUtf8(CaptionOf(viewer)).find(std::string(c.theme).substr(0, 6)), std::string::npos);
    for (int pane = 1; pane <= 3; ++pane)
      EXPECT_EQ(std::string(viewer->StatusBar().GetPaneText(pane).GetString()), c.panes[pane - 1]) << pane;
  }
}

TEST_F(EndToEnd, TheHostHandsAViewerItsDataObjectLateBound) {
  // Late binding through the host type library, which the host registered
  // with its classes: the member found by name, then invoked.
  ASSERT_EQ(Open("run.tb5"), S_OK);
  ASSERT_EQ(record->frames.size(), 1u);
  SamplingViewer* viewer = ViewerOf(record->frames[0]);
  ASSERT_NE(viewer, nullptr);
  CComQIPtr<IPrHostView> view(host::FrameStateOf(record->frames[0]).control);
  ASSERT_TRUE(view);
  DISPID id = DISPID_UNKNOWN;
  // GetIDsOfNames takes an array of non-const strings, hence the cast on the literal.
  LPOLESTR name[] = {const_cast<LPOLESTR>(u"ShowDataObject")};
  ASSERT_EQ(view->GetIDsOfNames(IID_NULL, name, 1, 0, &id), S_OK);
  const HWND before = viewer->Presentation();
  // descriptor carries a full result but names no frame; bare is an empty data object, which the
  // viewer has to refuse with E_FAIL.
  CComPtr<IPrDataObject> descriptor = Descriptor(), bare;
  ASSERT_TRUE(descriptor);
  ASSERT_EQ(host::CreateDataObject(&bare.p), S_OK);
  const struct {
    IPrDataObject* object;
    HRESULT answer;
  } cases[] = {{descriptor, S_OK}, {bare, E_FAIL}};
  // The empty object comes second, so the checks after the loop also show that a refused call
  // leaves a presentation on screen.
  for (const auto& c : cases) {
    // A plain VARIANT only borrows the pointer: nothing clears it, so no reference is added
    // either. A CComVariant would release the object on destruction.
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_UNKNOWN;
    arg.punkVal = c.object;
    // One positional argument and no named ones.
    DISPPARAMS params{&arg, nullptr, 1, 0};
    EXPECT_EQ(view->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), c.answer);
    host::PumpMessages();
  }
  EXPECT_TRUE(::IsWindow(viewer->Presentation()));
  EXPECT_TRUE(::IsWindowVisible(viewer->Presentation())) << "the descriptor's presentation is shown";
  // Either outcome is allowed: the viewer keeps its presentation window, or it shows another and
  // the old one no longer exists.
  EXPECT_TRUE(before == viewer->Presentation() || !::IsWindow(before)) << "a replaced window is destroyed";
}

TEST_F(EndToEnd, EachViewersBirthAndDeathCarryOneIdentityOfItsOwn) {
  // Drops whatever was logged earlier, so the counts below cover just the two viewers opened here.
  record->factoryEvents.clear();
  ASSERT_EQ(Open("run.tb5"), S_OK);
  ASSERT_EQ(Open("compare.tb5"), S_OK);
  ASSERT_EQ(record->frames.size(), 2u);
  for (auto& frame : record->frames) host::CloseFrame(frame);
  // The deaths must have been reported before factoryEvents is read, so the messages are pumped
  // and the frame references dropped first.
  host::PumpMessages();
  record->frames.clear();
  // Multisets keep repeats: a death reported twice for one viewer would make died differ from
  // born, where plain sets would hide it.
  std::multiset<LONG> born, died;
  // Any event other than kControlCreated is counted as a death.
  for (const auto& [event, identity] : record->factoryEvents)
    (event == ctlhost::kControlCreated ? born : died).insert(identity);
  ASSERT_EQ(born.size(), 2u);
  // Converting to a set merges equal values, so two births sharing one identity would give a size
  // of 1.
  EXPECT_EQ(std::set<LONG>(born.begin(), born.end()).size(), 2u) << "distinct per viewer";
  EXPECT_EQ(died, born) << "each death names its viewer's identity once";
  EXPECT_TRUE(record->registeredNodes.empty()) << "closed viewers leave the workspace";
}

}  // namespace
