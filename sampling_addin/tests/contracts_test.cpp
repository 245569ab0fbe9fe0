// What the add-in relies on of the view framework and of the sampling views,
// checked against the real libraries, one table per library: the factory
// look-ups, the payload packers and readers, the keys, the default create
// context, the settings' boolean rule and the path helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brevik/component.h"
#include "brevik/payload.h"
#include "brevik/windows.h"
#include "host/standin.h"
#include "maltrove/data/descriptor.h"
#include "maltrove/data/formats.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "maltrove/datasource.h"
#include "maltrove/module.h"
#include "maltrove/sampling.h"
#include "oleaut/smart.h"
#include "testkit/testkit.h"

namespace {

class Contracts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testkit::RegisterServerLibrary("libMaltroveAI.so"), "");
    CString profile((home.path() + "/").c_str());
    SetShellUserProfileDir(profile);
    sampling.InitInstance();
  }
  testkit::ScratchHome home{"contracts"};
  PrSampling sampling;
};

// The view framework (brevik).
TEST_F(Contracts, FrameworkFactoryLookupsAndPayloads) {
  SFComponentRepository* repository = SFComponentRepository::Instance();
  ASSERT_NE(repository, nullptr);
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
  for (const auto& t : themes) {
    EXPECT_EQ(std::string(factory->GetThemeNameFromID(t.theme).GetString()), t.name);
    EXPECT_EQ(factory->GetThemePropertyFromID(t.theme) & 0x20000000ul, t.property) << t.name;
    CString table("table"), bars("Horizontal Bar Chart"), bogus("Pie");
    EXPECT_EQ(factory->GetPresIDFromName(t.theme, table), 0) << "names compare without case";
    EXPECT_EQ(factory->GetPresIDFromName(t.theme, bars), 1);
    EXPECT_EQ(factory->GetPresIDFromName(t.theme, bogus), -1);
  }

  // Payloads: packed, then lent back; absent formats lend nothing.
  CComPtr<IPrDataObject> data;
  ASSERT_EQ(host::CreateDataObject(&data.p), S_OK);
  EXPECT_EQ(GetBREVIKInfoFromIDO(data), nullptr);
  auto* info = new SFInfo(&kSamplingFactoryId);
  info->m_strKey = "k;";
  ASSERT_TRUE(PackBREVIKInfo2IDO(data, info));
  EXPECT_EQ(GetBREVIKInfoFromIDO(data), info);

  // Paths.
  const struct {
    const char* path;
    const char *drive, *folder, *name, *ext;
  } paths[] = {{"/r/run.tb5", "", "/r/", "run", ".tb5"}, {"run", "", "", "run", ""}, {"/a.b/c", "", "/a.b/", "c", ""}};
  for (const auto& p : paths) {
    CString drive, folder, name, ext;
    SplitFullPath(p.path, &drive, &folder, &name, &ext);
    EXPECT_EQ(std::string(folder.GetString()), p.folder) << p.path;
    EXPECT_EQ(std::string(name.GetString()), p.name) << p.path;
    EXPECT_EQ(std::string(ext.GetString()), p.ext) << p.path;
  }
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
    int format;
  } packs[] = {{{"r.TB5"}, true, kFmtRawData},
               {{"r.tb3", "x.sdb"}, true, kFmtRawData},
               {{"d.Sdb"}, true, kFmtDBData},
               {{"r.tb4"}, false, -1},
               {{}, false, -1}};
  for (const auto& p : packs) {
    CComPtr<IPrDataObject> d;
    ASSERT_EQ(host::CreateDataObject(&d.p), S_OK);
    EXPECT_EQ(PackAR2PrIDO(&p.files, d), p.packed);
    if (p.packed) {
      LONG n = 0;
      d->HasFormat(PrSamCFFormat::Instance()->GetFormat(p.format), &n);
      EXPECT_EQ(n, 1);
    }
  }
  EXPECT_FALSE(PackAR2PrIDO(&packs[0].files, CComPtr<IPrDataObject>()));

  CString key, first("a"), second("b");
  ASSERT_TRUE(CreateSamDataSourceCookie(&key, &first, &second));
  EXPECT_EQ(std::string(key.GetString()), "a;b");
  ASSERT_TRUE(CreateSamDataSourceCookie(&key, &first, nullptr));
  EXPECT_EQ(std::string(key.GetString()), "a;");
  EXPECT_FALSE(CreateSamDataSourceCookie(&key, nullptr, &second));

  // The default create context: live presentation and given theme on, the
  // running window off.
  PrSamInfo info;
  info.m_DBFiles.emplace_back((home.path() + "/run.tb5").c_str());
  SFInfo sfinfo(&kSamplingFactoryId);
  ASSERT_TRUE(RestoreDefaultTheme(&info, &sfinfo));
  ASSERT_NE(sfinfo.GetCreateContext(), nullptr);
  EXPECT_TRUE(sfinfo.GetCreateContext()->m_bSearchLive);
  EXPECT_TRUE(sfinfo.GetCreateContext()->m_bCreateOnTheme);
  EXPECT_FALSE(sfinfo.GetCreateContext()->m_bAnySourceOfFactory);
  // Its theme: the "Default Theme" setting's.
  CString theme;
  SerializeDefaultThemeState(theme, false);
  GUID id = kSamplingFactoryId;
  EXPECT_EQ(sfinfo.GetCreateContext()->m_nThemeIndex,
            SFComponentRepository::Instance()->GetComponentFactory(&id)->GetThemeIDFromName(theme));

  // The per-result settings file, and the add-in's key text of a list.
  const std::vector<CString> list = {CString((home.path() + "/run.tb5").c_str())};
  EXPECT_EQ(std::string(GetARINIFile(&list).GetString()), home.path() + "/run_1.ini");
  EXPECT_EQ(std::string(GetARKeyText(&list).GetString()), home.path() + "/run_1.ini\n" + home.path() + "/run");

  // A boolean setting reads true only for "Yes", in any case.
  const struct {
    const char* stored;
    bool read;
  } booleans[] = {{"Yes", true}, {"YES", true}, {"yes", true}, {"No", false}, {"1", false}, {"", false}};
  for (const auto& b : booleans) {
    CString file = GetGeneralINIFile(), section("General"), name("Tabbed Window"), value(b.stored);
    ASSERT_TRUE(SerializeToINI(file, section, name, value, true));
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
    int option = 0;
    SerializeThreadOption(option, false);
    EXPECT_EQ(option, t.read) << t.stored;
  }
}

}  // namespace
