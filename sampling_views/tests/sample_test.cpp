// The bundled sample result end to end: opened through the framework as the
// add-in packs it, then asked of the data engine with the views' own
// parameters, column iterators, column keys and cell readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "brevik/brevik.h"
#include "com/runtime.h"
#include "host/standin.h"
#include "maltrove/data/column_keys.h"
#include "maltrove/data/iterators.h"
#include "maltrove/data/packing.h"
#include "maltrove/data/settings.h"
#include "maltrove/datasource.h"
#include "maltrove/module.h"
#include "maltrove/sampling.h"
#include "rowset_columns/rowset_columns.h"
#include "sample_open.h"
#include "testkit/testkit.h"

#ifndef MALTROVE_SAMPLE_DIR
#define MALTROVE_SAMPLE_DIR ""
#endif

namespace {

namespace fs = std::filesystem;

class BundledSample : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.path().empty());
    for (const char* server :
         {"libMaltroveAI.so", "libvelmora.so", "liboutside_rowset_columns.so", "liboutside_modulefileserver.so"}) {
      const std::string failure = testkit::RegisterServerLibrary(server);
      ASSERT_TRUE(failure.empty()) << failure;
    }
    ASSERT_EQ(host::RegisterDataObjectClass(), S_OK);
    CString profile = CString(home_.path()) + "/";
    SetShellUserProfileDir(profile);
    // A copy of the sample, so its settings file is made beside the copy.
    runs_ = home_.path() + "/runs";
    ASSERT_EQ(sample_open::CopySample(MALTROVE_SAMPLE_DIR, runs_), "");
  }
  testkit::ScratchHome home_{"maltrove-sample"};
  std::string runs_;
};

// The ordinal of the column named by a key, or 0.
DBORDINAL OrdinalOf(const pelorin::oledb::RowsetReader& reader, int key) {
  CString name;
  PrSamColumnKeys::Instance()->GetKey(key, name);
  for (const auto& c : reader.Columns())
    if (c.name == name.str()) return c.ordinal;
  return 0;
}

TEST_F(BundledSample, OpensThroughTheFrameworkAndQueriesTheEngine) {
  ASSERT_TRUE(sample_open::StartSampling());

  // What the add-in packs when the result opens.
  CString key;
  CComPtr<IPrDataObject> object;
  auto* source = sample_open::OpenSample(runs_, object, &key);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->GetDataSourceKey(), key);
  EXPECT_EQ(source->GetSDBFiles(), std::vector<CString>{CString(runs_ + "/run.sdb")});
  EXPECT_EQ(source->GetThemeConfigs().size(), 4u);
  EXPECT_EQ(source->GetResultINIFile(), CString(runs_ + "/run_1.ini"));
  EXPECT_TRUE(fs::exists(runs_ + "/run_1.ini"));

  // The process rows of the result.
  CComPtr<IPrVelmoraRequest2> request;
  ASSERT_EQ(CoCreateInstance(CLSID_PrVelmoraRequest, nullptr, CLSCTX_ALL, IID_IPrVelmoraRequest2,
                             reinterpret_cast<void**>(&request.p)),
            S_OK);
  ASSERT_EQ(request->SetKind(kKindProcesses), S_OK);
  ASSERT_EQ(request->AddDataObject(object), S_OK);
  CComPtr<IUnknown> result;
  ASSERT_EQ(request->Execute(&result), S_OK);
  pelorin::oledb::RowsetReader reader;
  ASSERT_EQ(reader.Open(result), S_OK);
  const DBORDINAL nameColumn = OrdinalOf(reader, 1);
  ASSERT_GT(nameColumn, 0u);
  std::set<std::string> names;
  while (reader.Next() == S_OK) names.insert(maltrove::GetColumnText(reader, nameColumn).str());
  ASSERT_GE(names.size(), 2u);

  EventColumnIterator events;
  events.SetFor(result);
  ASSERT_GE(events.GetNumOfElement(), 1);
  events.First();
  CString eventName, title;
  ASSERT_TRUE(events.GetCurrentColumn(eventName, title, nullptr));
  EXPECT_FALSE(eventName.IsEmpty());
  LabelColumnIterator labels;
  labels.SetFor(result);
  EXPECT_EQ(labels.GetNumOfElement(), 3);  // name, id and path; the hidden index column is left out

  // Narrowed to one process by the views' own parameters, both families.
  const std::string chosen = *names.begin();
  PrSamItemList processes = {PrSamItem(chosen.c_str(), "")};
  ASSERT_TRUE(maltrove::SetRequestItemParameter(request, CComBSTR(u"Pelorin5 Process Names"), false, processes, false));
  ASSERT_TRUE(maltrove::SetRequestParameter(request, CComBSTR(u"Pr Process Names"), processes, 1));
  CComPtr<IUnknown> narrowed;
  ASSERT_EQ(request->Execute(&narrowed), S_OK);
  pelorin::oledb::RowsetReader one;
  ASSERT_EQ(one.Open(narrowed), S_OK);
  int rows = 0;
  while (one.Next() == S_OK) {
    EXPECT_EQ(maltrove::GetColumnText(one, OrdinalOf(one, 1)).str(), chosen);
    ++rows;
  }
  EXPECT_EQ(rows, 1);

  // The sampling queries read the engine's summary lists and thread-id test.
  CComPtr<IPrDataSourceCollection1> sources;
  ASSERT_EQ(request->GetDataSourceCollection(&sources), S_OK);
  CComPtr<IPrDataSource1> first;
  ASSERT_EQ(sources->Item(0, &first), S_OK);
  PrSamSDBInfo summary;
  ASSERT_TRUE(source->FindARInfoByDataSource(first, &summary, nullptr));
  EXPECT_EQ(summary.m_strTotalSamples, "50000");
  source->UpdateMultipleThreadState(sources);
  EXPECT_TRUE(source->GetMultipleThreadState());
}

}  // namespace
