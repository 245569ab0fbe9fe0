// The sampling component and factory: title look-ups, the theme table and
// its registration on a data source, data sources made and refused, and one
// result opened through the framework.
#include <gtest/gtest.h>

#include <array>

#include "brevik/brevik.h"
#include "com/runtime.h"
#include "host/standin.h"
#include "maltrove/data/formats.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "maltrove/datasource.h"
#include "maltrove/module.h"
#include "maltrove/sampling.h"
#include "testkit/testkit.h"

// A data source whose start fails; counts its objects.
int gFailingAlive = 0;
// Stands in for a data source that is constructed but refuses to start. The constructor and
// destructor keep gFailingAlive equal to the number of living objects, so a test can tell whether
// the factory deleted the one it made.
class FailingSource : public PrSamDataSource {
  DECLARE_DYNCREATE(FailingSource)
 public:
  FailingSource() { ++gFailingAlive; }
  ~FailingSource() override { --gFailingAlive; }
  bool InitInstance() override { return false; }
};
// Supplies the runtime class through which the factory can create this type without naming it.
IMPLEMENT_DYNCREATE(FailingSource, PrSamDataSource)

namespace {

// Changes just the class the factory instantiates, so the creation and clean-up under test remain
// those of PrSamplingFab.
class FailingFab : public PrSamplingFab {
 public:
  using PrSamplingFab::PrSamplingFab;

 protected:
  CRuntimeClass* GetDataSourceClass() const override { return RUNTIME_CLASS(FailingSource); }
};

// Opens the data source's protected format look-up.
class OpenSource : public PrSamDataSource {
 public:
  using SFDataSource::GetTheme;
};

// Returns a copy, giving each test a GUID of its own whose address it can pass to the factory.
GUID FactoryId() { return kSamplingFactoryId; }

// Themes are numbered 0 processes, 1 threads, 2 modules, 3 hotspots. Names must match in full
// apart from case: "Hotspot" without its final s gives -1, as does an empty name. Look-ups from
// number to name answer an unknown number with an empty string.
TEST(SamplingFab, LooksTitlesUpIgnoringCase) {
  GUID id = FactoryId();
  PrSamplingFab fab(nullptr, ".tb", &id);
  const struct {
    const char* name;
    int theme;
  } themes[] = {{"modules", 2}, {"PROCESSES", 0}, {"Threads", 1}, {"hotspots", 3}, {"Hotspot", -1}, {"", -1}};
  for (const auto& t : themes) {
    CString name = t.name;
    EXPECT_EQ(fab.GetThemeIDFromName(name), t.theme) << t.name;
  }
  const struct {
    int theme;
    const char* name;
    int presentation;
  } presentations[] = {{0, "table", 0},  {1, "Selection Summary", 2}, {3, "HORIZONTAL BAR CHART", 1},
                       {4, "Table", -1}, {-1, "Table", -1},           {2, "Chart", -1}};
  // A presentation is looked up within a theme, so a valid title such as "Table" still gives -1
  // when the theme is 4 or -1. "Chart" alone fails too, since part of a title is no match.
  for (const auto& p : presentations) {
    CString name = p.name;
    EXPECT_EQ(fab.GetPresIDFromName(p.theme, name), p.presentation) << p.theme << " " << p.name;
  }
  EXPECT_EQ(fab.GetThemeNameFromID(3), "Hotspots");
  EXPECT_EQ(fab.GetThemeNameFromID(4), "");
  EXPECT_EQ(fab.GetPresNameFromID(2, 1), "Horizontal Bar Chart");
  EXPECT_EQ(fab.GetPresNameFromID(3, 3), "");
  EXPECT_EQ(fab.GetPresNameFromID(4, 0), "");
  EXPECT_EQ(fab.GetThemePropertyFromID(0), kSFSamplingTheme);
  // Theme 1 exists but has no property bits, so its 0 looks the same as the answer for the unknown
  // theme 7; a caller can't use this value to test whether a theme exists.
  EXPECT_EQ(fab.GetThemePropertyFromID(1), 0u);
  EXPECT_EQ(fab.GetThemePropertyFromID(2), kSFSamplingTheme);
  EXPECT_EQ(fab.GetThemePropertyFromID(7), 0u);

  // The table starts with one entry to show that a failed look-up empties it instead of leaving
  // old rows behind.
  std::vector<SFRuntimeClass> table = {SFRuntimeClass{nullptr, 1, 1}};
  EXPECT_FALSE(fab.GetPresConfig(5, table));
  EXPECT_TRUE(table.empty());
  ASSERT_TRUE(fab.GetPresConfig(2, table));
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].m_nResourceID, 1008u);
  EXPECT_EQ(table[2].m_dwType, kSFAuxiliaryView);
  // The table still holds the three presentations from the call above; a size of 4 rather than 7
  // shows that the contents are replaced, not appended to.
  ASSERT_TRUE(fab.GetThemesConfig(table));
  EXPECT_EQ(table.size(), 4u);
  EXPECT_STREQ(maltrove::PresentationClassName(3, 1), "HotSpotBarChartList");

  // The factory id's bytes as stored (python3 uuid bytes_le).
  const std::array<BYTE, 16> expected = {0x05, 0, 0, 0, 0, 0, 0x11, 0x11, 0, 0, 0, 0, 0, 0, 0, 0x8C};
  EXPECT_EQ(GuidBytes(fab.GetFactoryID()), expected);
}

TEST(SamplingFab, RegistersTheFourThemesInOrderWithTheirViewFormats) {
  GUID id = FactoryId();
  PrSamplingFab fab(nullptr, ".tb", &id);
  OpenSource source;
  ASSERT_TRUE(fab.DoMakeThemes(&source));
  const auto& configs = source.GetThemeConfigs();
  ASSERT_EQ(configs.size(), 4u);
  for (int t = 0; t < 4; ++t) {
    // Resource IDs run from 1011 to 1014 in theme order, while the second view of each theme
    // shares 1010.
    EXPECT_EQ(configs[static_cast<std::size_t>(t)]->m_nThemeResourceID, static_cast<DWORD>(1011 + t));
    ASSERT_EQ(configs[static_cast<std::size_t>(t)]->m_ViewConfigs.size(), 3u);
    EXPECT_EQ(configs[static_cast<std::size_t>(t)]->m_ViewConfigs[1].GetResourceID(), 1010u);
  }
  // Listed in theme order, so the position in this array is also the theme index that GetTheme
  // must return.
  const int viewFormats[4] = {kFmtProcessView, kFmtThreadView, kFmtModuleView, kFmtFunctionView};
  for (int t = 0; t < 4; ++t) {
    CComPtr<IPrDataObject> object;
    // A new data object per theme, so that it carries one view signature and the match can't come
    // from an earlier round.
    ASSERT_EQ(host::CreateDataObject(&object.p), S_OK);
    AppendSamViewSignature(object, PrSamCFFormat::Instance()->GetFormat(viewFormats[t]));
    EXPECT_EQ(source.GetTheme(object), t);
  }
}

TEST(SamplingFab, MakesDataSourcesAndDeletesOneThatFailsToStart) {
  GUID id = FactoryId();
  PrSamplingFab fab(nullptr, ".tb", &id);
  SFDataSource* made = nullptr;
  ASSERT_TRUE(fab.DoMakeDataSource(made));
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<PrSamDataSource*>(made), nullptr);
  // The factory hands over a started data source that nothing else here owns, so the test deletes
  // it.
  delete made;

  FailingFab failing(nullptr, ".tb", &id);
  // A non-null marker that is never dereferenced: it proves that a failed call sets the output to
  // null instead of leaving the caller's old pointer.
  made = reinterpret_cast<SFDataSource*>(1);
  EXPECT_FALSE(failing.DoMakeDataSource(made));
  EXPECT_EQ(made, nullptr);
  // Zero means the object that failed to start was also destroyed.
  EXPECT_EQ(gFailingAlive, 0);
}

TEST(Sampling, OpensAResultThroughTheFramework) {
  testkit::ScratchHome home("maltrove-open");
  const std::string failure = testkit::RegisterServerLibrary("libMaltroveAI.so");
  ASSERT_TRUE(failure.empty()) << failure;
  ASSERT_EQ(host::RegisterDataObjectClass(), S_OK);
  CString profile = CString(home.path()) + "/";
  // Points the user profile at the scratch folder, so profile paths resolve there and not in the
  // real home.
  SetShellUserProfileDir(profile);

  // Kept for the process, as the add-in keeps it: the factory names it.
  static PrSampling component;
  // The component must start before the look-up below, which expects to find the factory in the
  // repository by its ID.
  ASSERT_TRUE(component.InitInstance());
  GUID id = FactoryId();
  SFComponentFactory* factory = SFComponentRepository::Instance()->GetComponentFactory(&id);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->GetExtension(), ".tb");

  // What the add-in packs for an opened result.
  const CString result = CString(home.path()) + "/runs/run.tb5";
  auto* info = new PrSamInfo;
  info->m_ResultFiles = {result};
  info->m_strSelectedEvent = "Clockticks";
  // Just the folder is made; the test writes no run.tb5 or run.sdb. The paths checked later follow
  // from the result's name, and the folder has to exist for run_1.ini to be created in it.
  std::filesystem::create_directories(home.path() + "/runs");
  auto* sfinfo = new SFInfo(&id);
  // Fills in the create context, which is where the theme index and the section name
  // "Modules-General" checked below come from.
  ASSERT_TRUE(RestoreDefaultTheme(info, sfinfo));
  ASSERT_NE(sfinfo->GetCreateContext(), nullptr);
  EXPECT_EQ(sfinfo->GetCreateContext()->m_nThemeIndex, kModuleTheme);  // "Default Theme" Modules
  CString section;
  EXPECT_TRUE(GetThemeSection(sfinfo, section));
  EXPECT_EQ(section, "Modules-General");
  CString keyText = GetARKeyText(&info->m_ResultFiles);
  CString event = "Clockticks";
  // The key combines the result files with the selected event and must be in sfinfo before
  // packing, because the data source opened from the object is expected to report the same key.
  CreateSamDataSourceCookie(&sfinfo->m_strKey, &keyText, &event);
  IUnknown* out = nullptr;
  ASSERT_TRUE(CreateSamViewIDO(out, info, sfinfo));
  CComQIPtr<IPrDataObject> object(out);
  // The smart pointer holds its own reference, so the one returned through out is given back here.
  out->Release();

  SFDataSource* source = SFComponentRepository::Instance()->GetSFDataSource(object);
  auto* sampling = dynamic_cast<PrSamDataSource*>(source);
  ASSERT_NE(sampling, nullptr);
  EXPECT_EQ(sampling->GetDataSourceKey(), sfinfo->m_strKey);
  // The database path is the result path with its extension changed from .tb5 to .sdb, in the same
  // folder.
  EXPECT_EQ(sampling->GetSDBFiles(), std::vector<CString>{CString(home.path() + "/runs/run.sdb")});
  EXPECT_EQ(sampling->GetSelectedEvent(), "Clockticks");
  EXPECT_EQ(sampling->GetThemeConfigs().size(), 4u);
  EXPECT_EQ(sampling->GetResultINIFile(), CString(home.path() + "/runs/run_1.ini"));
  EXPECT_TRUE(std::filesystem::exists(home.path() + "/runs/run_1.ini"));
  // The same data object finds the running data source again.
  EXPECT_EQ(SFComponentRepository::Instance()->GetSFDataSource(object), source);
  // The theme classes are not in this library yet: asking for a view fails
  // cleanly and the data source stays.
  EXPECT_EQ(source->QueryPresentation(sfinfo->GetCreateContext(), true, object, sfinfo), nullptr);
  EXPECT_TRUE(SFComponentRepository::Instance()->m_RunningTable.Contains(source));
}

}  // namespace
