// What the add-in relies on of the view framework, of the sampling views and
// of the result presentations' windows, checked against the real libraries,
// one table per library: the factory look-ups, the payload packers and
// readers, the keys, the default create context, the settings' boolean rule
// and the path helpers; the tool bar, the legend, the navigator and the
// splitter as the viewer uses them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "brevik/component.h"
#include "brevik/payload.h"
#include "brevik/theme.h"
#include "brevik/windows.h"
#include "com/object.h"
#include "controls/commctrl.h"
#include "host/standin.h"
#include "maltrove/data/descriptor.h"
#include "maltrove/data/formats.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "maltrove/datasource.h"
#include "maltrove/module.h"
#include "maltrove/presentations/legend.h"
#include "maltrove/presentations/navigator.h"
#include "maltrove/presentations/option_tree.h"
#include "maltrove/presentations/sam_toolbar.h"
#include "maltrove/presentations/splitter.h"
#include "maltrove/sampling.h"
#include "maltrove/themes/notifications.h"
#include "oleaut/smart.h"
#include "os/clipboard.h"
#include "testkit/testkit.h"
#include "window/system.h"
#include "window/winuser.h"

namespace {

// Fixture behind each test here. SetUp registers the add-in library in the scratch home, points
// the settings folder at that home and only then starts the component. Googletest builds a new
// fixture for each test, so settings written by one test don't carry over into the next.
class Contracts : public ::testing::Test {
 protected:
  void SetUp() override {
    // RegisterServerLibrary answers an empty string on success and a text on failure, so a failed
    // registration shows its reason in the assertion output. A fatal failure here also keeps the
    // test body from running.
    ASSERT_EQ(testkit::RegisterServerLibrary("libMaltroveAI.so"), "");
    CString profile((home.path() + "/").c_str());
    SetShellUserProfileDir(profile);
    sampling.InitInstance();
  }
  // Declared before the component, so the home is constructed first and destroyed last; the
  // component's destructor still finds the folder in place.
  testkit::ScratchHome home{"contracts"};
  PrSampling sampling;
};

// The view framework (brevik).
TEST_F(Contracts, FrameworkFactoryLookupsAndPayloads) {
  SFComponentRepository* repository = SFComponentRepository::Instance();
  ASSERT_NE(repository, nullptr);
  // The look-up takes a GUID*, so the id is copied to a local variable whose address can be
  // passed.
  GUID id = kSamplingFactoryId;
  SFComponentFactory* factory = repository->GetComponentFactory(&id);
  ASSERT_NE(factory, nullptr);
  GUID other = MakeGuid("{00000005-0000-1111-0000-00000000008D}");
  EXPECT_EQ(repository->GetComponentFactory(&other), nullptr);
  EXPECT_EQ(repository->GetComponentFactory(static_cast<GUID*>(nullptr)), nullptr);

  // Themes and presentations of the sampling factory, with their flags:
  // 0x20000000 only on Processes and Modules.
  const struct {
    int theme;
    const char* name;
    unsigned long property;
  } themes[] = {{0, "Processes", 0x20000000}, {1, "Threads", 0}, {2, "Modules", 0x20000000}, {3, "Hotspots", 0}};
  // Only the 0x20000000 bit is compared. Threads and Hotspots must have it clear, while other
  // property bits may change without failing this test.
  for (const auto& t : themes) {
    EXPECT_EQ(std::string(factory->GetThemeNameFromID(t.theme).GetString()), t.name);
    EXPECT_EQ(factory->GetThemePropertyFromID(t.theme) & 0x20000000ul, t.property) << t.name;
    CString table("table"), bars("Horizontal Bar Chart"), bogus("Pie");
    // The ids are 0 for the table and 1 for the bar chart in each theme. Since 0 is a real
    // presentation, "not found" has to be tested as -1 and never as zero.
    EXPECT_EQ(factory->GetPresIDFromName(t.theme, table), 0) << "names compare without case";
    EXPECT_EQ(factory->GetPresIDFromName(t.theme, bars), 1);
    EXPECT_EQ(factory->GetPresIDFromName(t.theme, bogus), -1);
  }

  // Payloads: packed, then lent back; absent formats lend nothing.
  CComPtr<IPrDataObject> data;
  ASSERT_EQ(host::CreateDataObject(&data.p), S_OK);
  EXPECT_EQ(GetBREVIKInfoFromIDO(data), nullptr);
  // Allocated with new because the data object keeps the block past this statement. The reader
  // below returns the same address, so a caller gets the block itself and not a copy.
  auto* info = new SFInfo(&kSamplingFactoryId);
  info->m_strKey = "k;";
  ASSERT_TRUE(PackBREVIKInfo2IDO(data, info));
  EXPECT_EQ(GetBREVIKInfoFromIDO(data), info);

  // Paths.
  const struct {
    const char* path;
    const char *drive, *folder, *name, *ext;
  } paths[] = {{"/r/run.tb5", "", "/r/", "run", ".tb5"}, {"run", "", "", "run", ""}, {"/a.b/c", "", "/a.b/", "c", ""}};
  // The parts join back to the input: the folder keeps its closing slash and the extension its
  // dot, as "/r/" + "run" + ".tb5" gives "/r/run.tb5". In "/a.b/c" the dot belongs to a folder, so
  // the name is "c" and the extension is empty.
  for (const auto& p : paths) {
    CString drive, folder, name, ext;
    SplitFullPath(p.path, &drive, &folder, &name, &ext);
    EXPECT_EQ(std::string(folder.GetString()), p.folder) << p.path;
    EXPECT_EQ(std::string(name.GetString()), p.name) << p.path;
    EXPECT_EQ(std::string(ext.GetString()), p.ext) << p.path;
  }
  // The home is a directory, so the helper answers true for folders as well as for files.
  EXPECT_TRUE(IsFileExists(home.path().c_str()));
  EXPECT_FALSE(IsFileExists((home.path() + "/none").c_str()));
}

// The sampling views (maltrove).
TEST_F(Contracts, SamplingViewsPackersKeysContextsAndSettings) {
  CComPtr<IPrDataObject> data;
  ASSERT_EQ(host::CreateDataObject(&data.p), S_OK);
  const struct {
    std::vector<CString> files;
    bool packed;
    // Read only for rows with packed set; the -1 of the refused rows is never passed to GetFormat.
    int format;
  } packs[] = {{{"r.TB5"}, true, kFmtRawData},
               {{"r.tb3", "x.sdb"}, true, kFmtRawData},
               {{"d.Sdb"}, true, kFmtDBData},
               {{"r.tb4"}, false, -1},
               {{}, false, -1}};
  for (const auto& p : packs) {
    CComPtr<IPrDataObject> d;
    // A new object for each row, so a format packed by an earlier row can't satisfy a later check.
    // The extension decides the format without regard to case: "r.TB5" goes in as raw data and
    // "d.Sdb" as database data, while "r.tb4" and the empty list are refused.
    ASSERT_EQ(host::CreateDataObject(&d.p), S_OK);
    EXPECT_EQ(PackAR2PrIDO(&p.files, d), p.packed);
    if (p.packed) {
      LONG n = 0;
      d->HasFormat(PrSamCFFormat::Instance()->GetFormat(p.format), &n);
      EXPECT_EQ(n, 1);
    }
  }
  // The list is the one that packed in the first row, so the refusal can come only from the null
  // data object.
  EXPECT_FALSE(PackAR2PrIDO(&packs[0].files, CComPtr<IPrDataObject>()));

  CString key, first("a"), second("b");
  ASSERT_TRUE(CreateSamDataSourceCookie(&key, &first, &second));
  EXPECT_EQ(std::string(key.GetString()), "a;b");
  // The key still holds "a;b" from the call above, so the result "a;" shows that the text is
  // replaced and not appended to. The separator stays when there is no second part; a missing
  // first part is refused instead.
  ASSERT_TRUE(CreateSamDataSourceCookie(&key, &first, nullptr));
  EXPECT_EQ(std::string(key.GetString()), "a;");
  EXPECT_FALSE(CreateSamDataSourceCookie(&key, nullptr, &second));

  // The default create context: live presentation and given theme on, the
  // running window off.
  PrSamInfo info;
  info.m_DBFiles.emplace_back((home.path() + "/run.tb5").c_str());
  SFInfo sfinfo(&kSamplingFactoryId);
  // Fills in the create context that the fresh SFInfo lacks. The run file is only named in the
  // descriptor; this test does not create it.
  ASSERT_TRUE(RestoreDefaultTheme(&info, &sfinfo));
  ASSERT_NE(sfinfo.GetCreateContext(), nullptr);
  EXPECT_TRUE(sfinfo.GetCreateContext()->m_bSearchLive);
  EXPECT_TRUE(sfinfo.GetCreateContext()->m_bCreateOnTheme);
  EXPECT_FALSE(sfinfo.GetCreateContext()->m_bAnySourceOfFactory);
  // Its theme: the "Default Theme" setting's.
  CString theme;
  // The last argument gives the direction: false reads the setting into the variable, true stores
  // the variable. The SerializeToINI calls below pass true to write.
  SerializeDefaultThemeState(theme, false);
  GUID id = kSamplingFactoryId;
  // The expected index comes from the stored name through the factory, so the check doesn't depend
  // on which theme the defaults name.
  EXPECT_EQ(sfinfo.GetCreateContext()->m_nThemeIndex,
            SFComponentRepository::Instance()->GetComponentFactory(&id)->GetThemeIDFromName(theme));

  // The per-result settings file, and the add-in's key text of a list.
  const std::vector<CString> list = {CString((home.path() + "/run.tb5").c_str())};
  // The number in the file name is the length of the list: one file gives "run_1.ini", and two
  // files give "_2" in the last test of the descriptor's settings file.
  EXPECT_EQ(std::string(GetARINIFile(&list).GetString()), home.path() + "/run_1.ini");
  // The key text is the settings file's path, a line feed, then the result's path without its
  // extension.
  EXPECT_EQ(std::string(GetARKeyText(&list).GetString()), home.path() + "/run_1.ini\n" + home.path() + "/run");

  // A boolean setting reads true only for "Yes", in any case.
  const struct {
    const char* stored;
    bool read;
  } booleans[] = {{"Yes", true}, {"YES", true}, {"yes", true}, {"No", false}, {"1", false}, {"", false}};
  for (const auto& b : booleans) {
    CString file = GetGeneralINIFile(), section("General"), name("Tabbed Window"), value(b.stored);
    ASSERT_TRUE(SerializeToINI(file, section, name, value, true));
    // Starts as the opposite of the expected value, so a reader that left the variable alone would
    // fail. For "1" it starts true and must come back false.
    bool tabbed = !b.read;
    SerializeTabbedWindowState(tabbed, false);
    EXPECT_EQ(tabbed, b.read) << b.stored;
  }
  // The thread option reads 1 to 3, anything else as 1.
  const struct {
    const char* stored;
    int read;
  } threads[] = {{"1", 1}, {"2", 2}, {"3", 3}, {"x", 1}, {"7", 1}};
  for (const auto& t : threads) {
    CString file = GetGeneralINIFile(), section("General"), name("Thread Display Option"), value(t.stored);
    ASSERT_TRUE(SerializeToINI(file, section, name, value, true));
    // Zero is outside the valid range, so the 1 expected for "x" has to come from the reader. The
    // stored "7" also falls back to 1 and is not clamped to 3.
    int option = 0;
    SerializeThreadOption(option, false);
    EXPECT_EQ(option, t.read) << t.stored;
  }
}

// The sampling views' clipboard formats, the format lists of the object
// kinds, the descriptor's first state, the view signature and the settings
// sections (maltrove).
TEST_F(Contracts, FormatsKindListsSignatureAndSections) {
  // clang-format off
  const char* const names[] = {
      "PrActivityResult", "Corvane Pelorin Sampling Raw Data", "Corvane Pelorin Sampling DB Data",
      "Corvane Pelorin Sampling Workload", "Corvane Pelorin Samp CPU Event Data", "PrSamplingZoomInNode",
      "Corvane Pelorin Sampling UI Internal Data", "Corvane Pelorin Sampling Process View",
      "Corvane Pelorin Sampling Thread View", "Corvane Pelorin Sampling Module View",
      "Corvane Pelorin Sampling Function View", "Corvane Pelorin Excel Report", "Sampling Drill Down",
      "PrSamplingConsumerNode", "MarksDataFilename", "MarksIndexRange", "PrSamplingWorkloadNode",
      "PrSamplingEventNode", "PrSamplingZoomInNode", "CtrMonARDir", "CtrMonSubNode", "Module Full Path"};
  // clang-format on
  ASSERT_EQ(std::size(names), 22u);
  // The position in names is the format number the rest of the code passes to GetFormat. Inserting
  // or moving an entry shifts the numbers after it, so the order is as much a part of the contract
  // as the texts.
  for (int i = 0; i < 22; ++i) {
    const WORD word = PrSamCFFormat::Instance()->GetFormat(i);
    // One byte longer than the limit passed below and filled with zeros, so the text is terminated
    // even at full length.
    char name[2049] = {};
    ASSERT_GT(GetClipboardFormatName(word, name, 2048), 0) << i;
    EXPECT_STREQ(name, names[i]) << i;
  }
  // Registering a name again yields the number it already has. Entries 5 and 18 carry the same
  // text, so data stored under one is found under the other and the two can't be told apart in a
  // data object.
  EXPECT_EQ(PrSamCFFormat::Instance()->GetFormat(5), PrSamCFFormat::Instance()->GetFormat(18)) << "one name";

  // Each kind's formats, the framework's own as -1.
  const WORD framework = static_cast<WORD>(RegisterClipboardFormat("Corvane Pelorin BREVIK Internal Data"));
  const struct {
    const char* kind;
    // Hands back the list through the reference parameter together with a reference that the
    // caller has to release.
    bool (*list)(IUnknown*&);
    std::vector<int> formats;
  } kinds[] = {
      {"activity result", GetSAMActivityResultEnum, {0, 1}},
      {"activity database", GetSAMActivitySDBEnum, {0, 2}},
      {"workload", GetSAMWorkLoadEnum, {3}},
      {"event node", GetSAMEventNodeEnum, {4}},
      {"subset node", GetSAMSubsetNodeEnum, {5}},
      {"drill-down", GetSAMDrillDownEnum, {0, 14, 15, 1, 19, 20}},
      {"process", GetSAMProcessEnum, {6, -1}},
      {"Excel report", GetPrExcelReportEnum, {11, -1}},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    IUnknown* made = nullptr;
    ASSERT_TRUE(k.list(made));
    CComPtr<IUnknown> hold;
    // Attach takes over the reference that came with the list without adding one; a plain
    // assignment would leave one reference too many. The query below then holds its own.
    hold.Attach(made);
    CComQIPtr<IEnumFORMATETC> formats(made);
    ASSERT_TRUE(formats);
    std::vector<WORD> expected, got;
    // Translates the table's numbers into registered words: {6, -1} becomes the word of format 6
    // followed by the framework's.
    for (int f : k.formats) expected.push_back(f < 0 ? framework : PrSamCFFormat::Instance()->GetFormat(f));
    FORMATETC one{};
    ULONG fetched = 0;
    while (formats->Next(1, &one, &fetched) == S_OK && fetched == 1) got.push_back(one.cfFormat);
    // Comparing whole vectors makes order and repetition count too. The drill-down list must
    // enumerate 0, 14, 15, 1, 19, 20 in just that sequence.
    EXPECT_EQ(got, expected);
  }

  // A new descriptor: integers -1, empty lists and text, no new window.
  const PrSamInfo fresh;
  EXPECT_EQ(fresh.m_nFirst, -1);
  EXPECT_EQ(fresh.m_nSecond, -1);
  EXPECT_EQ(fresh.m_nThird, -1);
  EXPECT_TRUE(fresh.m_DBFiles.empty() && fresh.m_ResultFiles.empty() && fresh.m_strSelectedEvent.IsEmpty());
  EXPECT_EQ(fresh.m_nReuseFirst, 0u);
  EXPECT_EQ(fresh.m_nReuseSecond, 0u);

  // The view signature: "Sampling View Type" under the format given (7 for
  // 0), written once.
  const struct {
    // A registered format word, as the function takes it, whereas stored below is the index for
    // GetFormat. The two are different numbers, hence the translation inside the loop.
    WORD given;
    int stored;
  } signatures[] = {{0, kFmtProcessView}, {PrSamCFFormat::Instance()->GetFormat(kFmtConsumerNode), kFmtConsumerNode}};
  for (const auto& g : signatures) {
    CComPtr<IPrDataObject> data;
    ASSERT_EQ(host::CreateDataObject(&data.p), S_OK);
    ASSERT_TRUE(AppendSamViewSignature(data, g.given));
    // The repeated call must still answer true. It is the count of 1 further down that shows it
    // added no second entry.
    ASSERT_TRUE(AppendSamViewSignature(data, g.given));
    const WORD word = PrSamCFFormat::Instance()->GetFormat(g.stored);
    LONG count = 0;
    data->HasFormat(word, &count);
    EXPECT_EQ(count, 1);
    CComVariant value;
    ASSERT_EQ(data->GetData(word, &value), S_OK);
    // The type is checked before bstrVal is read, because the members of a variant share storage
    // and another type would be taken for a string pointer.
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(oleaut::BstrToUtf8(value.bstrVal), "Sampling View Type");
  }
  EXPECT_FALSE(AppendSamViewSignature(nullptr, 0));

  // Settings sections.
  CString section;
  GetINIThemeGeneralSection(CString("Hotspots"), section);
  EXPECT_EQ(std::string(section.GetString()), "Hotspots-General");
  // Here the section is the first argument, while GetINIThemeGeneralSection takes it last. The
  // parts are joined with hyphens, and the optional fourth argument appends one more part.
  GetINIPresentationSection(section, CString("Hotspots"), CString("Horizontal Bar Chart"));
  EXPECT_EQ(std::string(section.GetString()), "Hotspots-Horizontal Bar Chart");
  GetINIPresentationSection(section, CString("Hotspots"), CString("Horizontal Bar Chart"), CString("Class"));
  EXPECT_EQ(std::string(section.GetString()), "Hotspots-Horizontal Bar Chart-Class");
  SFInfo sfinfo(&kSamplingFactoryId);
  EXPECT_FALSE(GetThemeSection(&sfinfo, section)) << "no create context";
  // The first argument is the theme index. The factory's theme 1 is Threads, which is why the
  // section read back is "Threads-General".
  sfinfo.SetCreateContext(new SFCreateContext(1, 0, true, true, false, nullptr));
  ASSERT_TRUE(GetThemeSection(&sfinfo, section));
  EXPECT_EQ(std::string(section.GetString()), "Threads-General");
  EXPECT_FALSE(GetThemeSection(nullptr, section));

  // The per-result settings file of a descriptor: its second list, else its
  // first.
  PrSamInfo info;
  info.m_DBFiles = {CString((home.path() + "/a.sdb").c_str())};
  CString ini;
  ASSERT_TRUE(GetARINIFile(&info, ini));
  EXPECT_EQ(std::string(ini.GetString()), home.path() + "/a_1.ini");
  // The first list still holds a.sdb, so the new answer proves that the second list takes
  // precedence. The name comes from its first entry and the number from its length: b.tb5 and
  // c.tb5 give "b_2.ini".
  info.m_ResultFiles = {CString((home.path() + "/b.tb5").c_str()), CString((home.path() + "/c.tb5").c_str())};
  ASSERT_TRUE(GetARINIFile(&info, ini));
  EXPECT_EQ(std::string(ini.GetString()), home.path() + "/b_2.ini");
  EXPECT_FALSE(GetARINIFile(static_cast<const PrSamInfo*>(nullptr), ini));
}

// The result presentations' windows (maltrove), as the viewer uses them.
// A window standing for the viewer records the notifications it is sent.
class NotifyRecorder : public CWnd {
 public:
  std::vector<std::pair<UINT, UINT_PTR>> notices;  // (code, idFrom)

 protected:
  // Copies the code and the id, because the header belongs to the sender and need not outlive the
  // call. The message then goes on to CWnd, so the recording doesn't change how it is handled.
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
    notices.emplace_back(hdr->code, hdr->idFrom);
    return CWnd::OnNotify(wParam, lParam, result);
  }
};

// A presentation's header subject that records the commands it runs.
class CommandSubject : public com::ObjectRoot, public ISAMHeaderSubject {
 public:
  using Interfaces = com::InterfaceTable<CommandSubject, ISAMHeaderSubject>;
  std::vector<UINT> executed;
  // The tests compare its growth and not its exact value, which leaves open how many requests one
  // refresh makes.
  int updates = 0;
  HRESULT GetHelpInfo(BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT UpdateCommandUI(CCmdUI* ui) override {
    ++updates;
    ui->Enable(TRUE);
    return S_OK;
  }
  HRESULT ExecuteCommand(UINT id) override {
    executed.push_back(id);
    return S_OK;
  }
  // Failing answers stand for a presentation with no status text and no selection counts; the tool
  // bar test needs only the command calls.
  HRESULT GetStatusText(BSTR*) override { return E_FAIL; }
  HRESULT GetNumOfSelectedItems(LONG*, LONG*, LONG*) override { return E_FAIL; }
};

// Adds a real parent window to the base fixture. The base SetUp has to run first, since it
// prepares the scratch home in which the control library is then registered.
class WindowContracts : public Contracts {
 protected:
  void SetUp() override {
    Contracts::SetUp();
    // The legend's table is the hosted grid control.
    ASSERT_EQ(testkit::RegisterServerLibrary("liboutside_controls.so"), "");
    InitCommonControls();
    ASSERT_TRUE(viewer.CreateEx(0, nullptr, "viewer", WS_OVERLAPPED, 0, 0, 640, 400, nullptr, nullptr));
  }
  void TearDown() override {
    viewer.DestroyWindow();
    // Runs the messages still queued while the recorder object exists, so that none is left over
    // for the next test.
    window::PumpUntilIdle();
  }
  // Creates a window object through its runtime class and hands it over as an owning pointer of
  // the wanted type. An object of another type is deleted and null returned, so callers assert the
  // result before using it.
  template <class T>
  std::unique_ptr<T> Make(CRuntimeClass* cls) {
    CObject* made = cls->CreateObject();
    T* typed = dynamic_cast<T*>(made);
    if (!typed) delete made;
    return std::unique_ptr<T>(typed);
  }
  NotifyRecorder viewer;
};

TEST_F(WindowContracts, ToolBarButtonsHeightAndCommandsThroughItsSubject) {
  std::unique_ptr<SamToolBar> bar = Make<SamToolBar>(RUNTIME_CLASS(SamToolBar));
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->GetHeight(), 0) << "no window yet";
  ASSERT_TRUE(bar->Create(&viewer, 59392));
  // The whole style word is compared, so a bit gained or lost on creation fails the check.
  EXPECT_EQ(static_cast<DWORD>(::GetWindowLongA(bar->m_hWnd, GWL_STYLE)), 0x50801900u);
  int buttons = 0;
  // Adds one for each id that has a button, as CommandToIndex gives a negative index for an
  // unknown id. The range 32835 to 32849 holds 15 ids, so a sum of 15 means none is missing.
  for (UINT id = 32835; id <= 32849; ++id) buttons += bar->GetToolBarCtrl().CommandToIndex(id) >= 0;
  EXPECT_EQ(buttons, 15);
  // Its height is its client height, whatever placed it.
  CRect client;
  bar->GetClientRect(&client);
  EXPECT_EQ(bar->GetHeight(), client.Height());
  // The height is then checked against the client area and not against 28, because a border may
  // take up part of the window.
  bar->MoveWindow(0, 0, 640, 28, FALSE);
  bar->GetClientRect(&client);
  EXPECT_GT(client.Height(), 0);
  EXPECT_EQ(bar->GetHeight(), client.Height());
  bar->SetNotifyTarget(viewer.m_hWnd);
  EXPECT_EQ(bar->GetNotifyTarget(), viewer.m_hWnd);

  // Commands reach the held subject only; a refresh asks it for each button.
  bar->OnToolBarCommand(32841);
  auto* subject = com::ObjectNoLock<CommandSubject>::Create();
  CComPtr<ISAMHeaderSubject> held(subject);
  // Drops the creator's reference, so the smart pointer keeps the subject alive. The raw pointer
  // stays usable for reading the records as long as held exists.
  subject->Release();
  bar->SetSubject(held);
  const int afterSet = subject->updates;
  EXPECT_GT(afterSet, 0) << "setting a subject refreshes";
  bar->RefreshContent();
  EXPECT_GT(subject->updates, afterSet);
  bar->OnToolBarCommand(32841);
  bar->SetSubject(nullptr);
  bar->OnToolBarCommand(32842);
  // Three commands were sent: one before a subject was set, 32841 while it was held, and 32842
  // after it was taken away. Only the middle one may appear.
  EXPECT_EQ(subject->executed, std::vector<UINT>{32841});
  bar->DestroyWindow();
}

TEST_F(WindowContracts, LegendHeightFollowsItsFlagAndEachChangeAsksForALayoutFromItsOwnId) {
  std::unique_ptr<PrViewLegend> legend = Make<PrViewLegend>(RUNTIME_CLASS(PrViewLegend));
  ASSERT_TRUE(legend);
  ASSERT_TRUE(legend->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), &viewer, 59737));
  legend->SetNotifyTarget(viewer.m_hWnd);
  // Each state appears twice in a row. The first row of a pair changes the flag and expects one
  // notice; the second sets the value it already has and expects none.
  const struct {
    bool enable;
    bool enabled;
    int height;
    std::size_t notices;
  } steps[] = {{true, true, 107, 1}, {true, true, 107, 0}, {false, false, 0, 1}, {false, false, 0, 0}};
  EXPECT_FALSE(legend->IsEnable());
  EXPECT_EQ(legend->GetHeight(), 0);
  for (const auto& s : steps) {
    viewer.notices.clear();
    legend->Enable(s.enable);
    // Runs the posted request; counted before this, the notices would still be in the queue.
    window::PumpUntilIdle();
    EXPECT_EQ(legend->IsEnable(), s.enabled);
    EXPECT_EQ(legend->GetHeight(), s.height);
    ASSERT_EQ(viewer.notices.size(), s.notices) << "the request is posted, once per change";
    for (const auto& [code, id] : viewer.notices) {
      EXPECT_EQ(code, 57269u);
      EXPECT_EQ(id, 59737u) << "the legend's own id";
    }
  }
  legend->RefreshColumn(0);  // without a subject: nothing
  legend->DestroyWindow();
}

TEST_F(WindowContracts, NavigatorAnswersItsWidthToTheHiddenWindowsQuestion) {
  CWnd* made = CreateMFCView(RUNTIME_CLASS(SamNavgator), WS_CHILD | WS_VISIBLE, viewer.m_hWnd, 1987);
  auto* navigator = dynamic_cast<SamNavgator*>(made);
  ASSERT_NE(navigator, nullptr);
  EXPECT_EQ(navigator->GetDlgCtrlID(), 1987);
  // The framework's view helper: a client edge, at 0,0, 100 by 100.
  EXPECT_TRUE(::GetWindowLongA(navigator->m_hWnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  CRect placed;
  navigator->GetWindowRect(&placed);
  // GetWindowRect gives screen coordinates, so they are converted before being compared with a
  // position inside the viewer.
  viewer.ScreenToClient(&placed);
  EXPECT_EQ(placed, CRect(0, 0, 100, 100));
  EXPECT_EQ(SFTheme::m_nPrViewSwapNotify, 0xDFFDu);
  SFGenericCWnd* hidden = SFGenericCWnd::Instance();
  const struct {
    HWND from;
    UINT_PTR id;
    LONG_PTR answer;
  } asks[] = {{hidden->GetHandle(), hidden->GetCtrlID(), 20}, {viewer.m_hWnd, hidden->GetCtrlID(), -1}};
  // Both questions carry the same id and differ only in the sender. The hidden window gets 20,
  // while for the viewer the preset -1 stays, so the navigator goes by the window handle too.
  for (const auto& a : asks) {
    SAMNMHDR ask{};
    ask.hdr = NMHDR{a.from, a.id, 57265};
    ask.word4 = -1;
    // SendMessage returns only after the handler has run, so the answer can be read from the local
    // structure straight away.
    navigator->SendMessage(WM_NOTIFY, a.id, reinterpret_cast<LPARAM>(&ask));
    EXPECT_EQ(ask.word4, a.answer);
  }
  navigator->DestroyWindow();  // the view frees itself with its window
}

TEST_F(WindowContracts, SplitterHoldsBothPanesInItsLayoutAndGoesWithItsObject) {
  // Layout 1 stacks the panes and layout 0 sets them side by side. A pane's id is 59648 plus 16
  // for each row plus its column: the second pane is 59648 + 16 = 59664 in row 1, or 59648 + 1 =
  // 59649 in column 1.
  const struct {
    int layout;
    int rows, cols;
    UINT secondId;
  } layouts[] = {{1, 2, 1, 59664}, {0, 1, 2, 59649}};
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.layout);
    CWnd first, second;
    ASSERT_TRUE(first.CreateEx(0, nullptr, "a", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, viewer.m_hWnd, nullptr));
    ASSERT_TRUE(second.CreateEx(0, nullptr, "b", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, viewer.m_hWnd, nullptr));
    auto splitter = std::make_unique<PrSplitterWnd>(viewer.m_hWnd, &first, 100, &second, 250, l.layout);
    // Kept apart from the object, because the handle is tested again after the splitter has been
    // deleted.
    const HWND window = splitter->m_hWnd;
    ASSERT_TRUE(::IsWindow(window));
    EXPECT_EQ(::GetDlgCtrlID(window), 59649);
    EXPECT_EQ(::GetParent(window), viewer.m_hWnd);
    EXPECT_EQ(::GetWindowLongA(window, GWL_STYLE) & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(splitter->GetRowCount(), l.rows);
    EXPECT_EQ(splitter->GetColumnCount(), l.cols);
    EXPECT_EQ(::GetParent(first.m_hWnd), window);
    EXPECT_EQ(::GetParent(second.m_hWnd), window);
    EXPECT_EQ(first.GetDlgCtrlID(), 59648);
    EXPECT_EQ(second.GetDlgCtrlID(), static_cast<int>(l.secondId));
    // The panes leave before the split window goes with its object.
    first.SetParent(&viewer);
    second.SetParent(&viewer);
    // Destroying a window destroys its children with it. The panes are back under the viewer by
    // now, so they survive this and are destroyed one by one below.
    splitter.reset();
    EXPECT_FALSE(::IsWindow(window));
    first.DestroyWindow();
    second.DestroyWindow();
  }
}

// The option tree of the pages: it owns its nodes; each node shows its
// value's image and sets the value when toggled; it never collapses.
class CountedCheckBox : public PrCheckBox {
 public:
  CountedCheckBox(bool* target, int* deleted) : PrCheckBox(target), deleted_(deleted) {}
  // Counts deletions made through the base class pointer, which is how the tree holds its nodes.
  ~CountedCheckBox() override { ++*deleted_; }

 private:
  int* deleted_;
};

TEST_F(WindowContracts, OptionTreeNodesShowAndSetTheirValuesAndGoWithTheTree) {
  bool flag = false;
  // Declared outside the block below, because the nodes keep pointers to these variables and the
  // destructor still writes to the counter as the tree goes.
  int choice = 2, deleted = 0;
  {
    PrOptionTree tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 200), &viewer, 1001));
    ASSERT_NE(PrOptionNode::GetImageList(), nullptr);
    EXPECT_EQ(PrOptionNode::GetImageList(), PrOptionNode::GetImageList()) << "one list for the process";
    // The nodes are created with new and handed to AddItem, which makes the tree their owner;
    // deleting one here as well would free it twice.
    auto* group = new PrOptionNode;
    auto* box = new CountedCheckBox(&flag, &deleted);
    auto* one = new PrOption(1, &choice);
    auto* two = new PrOption(2, &choice);
    HTREEITEM top = tree.AddItem(nullptr, "Group", group);
    ASSERT_NE(top, nullptr);
    for (auto [text, node] : {std::pair<const char*, PrOptionNode*>{"Box", box}, {"One", one}, {"Two", two}})
      ASSERT_NE(tree.AddItem(top, text, node), nullptr) << text;
    tree.ExpandTree();
    EXPECT_EQ(tree.NodeOf(top), group);

    // Images: 0 a heading, 1 ticked, 2 unticked, 3 chosen, 4 not chosen.
    const struct {
      // The node toggled before the row's checks, or null for the state after building. The rows
      // build on each other: toggling One sets the choice to 1, which swaps the images 4, 3 of the
      // two options to 3, 4, and toggling the heading changes nothing.
      PrOptionNode* toggled;
      bool flag;
      int choice;
      // In the order of the nodes array: heading, box, One, Two.
      int images[4];
    } steps[] = {{nullptr, false, 2, {0, 2, 4, 3}},
                 {box, true, 2, {0, 1, 4, 3}},
                 {one, true, 1, {0, 1, 3, 4}},
                 {group, true, 1, {0, 1, 3, 4}},
                 {box, false, 1, {0, 2, 3, 4}}};
    PrOptionNode* nodes[] = {group, box, one, two};
    for (const auto& s : steps) {
      if (s.toggled) s.toggled->DoToggle(&tree);
      EXPECT_EQ(flag, s.flag);
      EXPECT_EQ(choice, s.choice);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(nodes[i]->GetImageIndex(), s.images[i]) << i;
    }
    // The image the control asks for is the node's.
    NMTVDISPINFOA ask{};
    ask.item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    // The question carries the node in lParam, and no item handle is filled in. One is the current
    // choice after the last step, so both images come back as 3.
    ask.item.lParam = reinterpret_cast<LPARAM>(one);
    LRESULT answer = 0;
    tree.OnTreeGetDispInfo(&ask.hdr, &answer);
    EXPECT_EQ(ask.item.iImage, 3);
    EXPECT_EQ(ask.item.iSelectedImage, 3);
    // Collapsing is refused, expanding allowed.
    for (auto [action, refused] : {std::pair<UINT, LRESULT>{TVE_COLLAPSE, 1}, {TVE_EXPAND, 0}}) {
      NMTREEVIEWA expanding{};
      expanding.action = action;
      tree.OnTreeExpanding(&expanding.hdr, &answer);
      // For this notification a nonzero answer stops the tree control from carrying out the
      // action, and zero lets it go on.
      EXPECT_EQ(answer, refused) << action;
    }
    // Still zero here, so toggling and the image questions deleted nothing. The final count is
    // taken after the block, and so covers both the window's end and the tree's destructor.
    EXPECT_EQ(deleted, 0);
    tree.DestroyWindow();
  }
  EXPECT_EQ(deleted, 1) << "the tree deletes its nodes";
}

}  // namespace
