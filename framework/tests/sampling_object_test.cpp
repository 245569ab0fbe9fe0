// The framework over the add-in's own sampling object, registered from the
// build as its installer does: infos packed, read, replaced and freed through
// it, and the viewer's road (data source, new presentation, the running data
// source found again, the live presentation reused) on data objects that
// carry it.
#include <dlfcn.h>

#include <string>

#include "fixtures.h"
#include "testkit/testkit.h"

namespace {

// An info that counts its destructions.
int gInfosDeleted = 0;
class CountedInfo : public SFInfo {
 public:
  CountedInfo() : SFInfo(&kFactoryId) {}
  ~CountedInfo() override { ++gInfosDeleted; }
};

class RealSamplingObjectTest : public FrameworkTest {
 protected:
  RealSamplingObjectTest() : FrameworkTest(false) {}
  void SetUp() override {
    gInfosDeleted = 0;
    ASSERT_FALSE(home_.path().empty());
    FrameworkTest::SetUp();
    const std::string failure = testkit::RegisterServerLibrary("libMaltroveAI.so");
    ASSERT_TRUE(failure.empty()) << failure;
    auto* factory = new Factory(nullptr, ".tb", kFactoryId, "f");
    factory->keyForNext = "result.ini";
    SFComponentRepository::Instance()->AddComponentFab(factory);
  }
  // A new data object holding a counted info with that key and context.
  IPrDataObject* Packed(const char* key, SFCreateContext* context) {
    IPrDataObject* ido = nullptr;
    EXPECT_EQ(host::CreateDataObject(&ido), S_OK);
    auto* info = new CountedInfo;
    info->m_strKey = key;
    info->SetCreateContext(context);
    EXPECT_TRUE(PackBREVIKInfo2IDO(ido, info));
    dataObjects.push_back(ido);
    return ido;
  }
  // The file of the library whose code serves the object held under the
  // framework format.
  static std::string HolderLibrary(IPrDataObject* ido) {
    VARIANT v;
    VariantInit(&v);
    if (FAILED(ido->GetData(BrevikCFFormat::Instance()->GetFormat(0), &v)) || v.vt != VT_UNKNOWN || !v.punkVal)
      return "(nothing held)";
    ISAMObject* sam = nullptr;
    v.punkVal->QueryInterface(IID_ISAMObject, reinterpret_cast<void**>(&sam));
    VariantClear(&v);
    if (!sam) return "(no ISAMObject)";
    Dl_info where{};
    const bool found = dladdr(*reinterpret_cast<void**>(sam), &where) != 0 && where.dli_fname;
    sam->Release();
    return found ? std::string(where.dli_fname) : "(unknown)";
  }
  testkit::ScratchHome home_{"brevik-samobject"};
};

TEST_F(RealSamplingObjectTest, PacksReadsAndRunsTheViewerRoadThroughTheAddInsObject) {
  IPrDataObject* first = Packed("result.ini", new SFCreateContext(0, 0, false, false, false, nullptr));
  const std::string holder = HolderLibrary(first);
  EXPECT_NE(holder.find("libMaltroveAI.so"), std::string::npos) << holder;
  SFInfo* lent = GetBREVIKInfoFromIDO(first);
  ASSERT_NE(lent, nullptr);
  EXPECT_NE(dynamic_cast<CountedInfo*>(lent), nullptr);  // the very object packed, not a copy
  EXPECT_EQ(lent->m_strKey, "result.ini");
  EXPECT_TRUE(lent->m_FactoryID == kFactoryId);

  // The repository reads factory and key through it; the index form writes
  // the presentation index into the context it holds.
  SFDataSource* ds = SFComponentRepository::Instance()->GetSFDataSource(first);
  ASSERT_NE(ds, nullptr);
  EXPECT_EQ(ds->GetDataSourceKey(), "result.ini");
  CWnd* chart = ds->QueryPresentation(first, 1, true);
  ASSERT_NE(chart, nullptr);
  EXPECT_TRUE(chart->IsKindOf(RUNTIME_CLASS(ChartView)));
  EXPECT_EQ(GetBREVIKInfoFromIDO(first)->m_pCreateContext->m_nPresentationIndex, 1);

  // A second data object of the same key (in other letter case) asking for the live chart: the running
  // data source and the same window, updated as a reused presentation.
  IPrDataObject* again = Packed("RESULT.INI", new SFCreateContext(0, 1, true, false, false, nullptr));
  ASSERT_EQ(SFComponentRepository::Instance()->GetSFDataSource(again), ds);
  EXPECT_EQ(ds->QueryPresentation(again, 1, false), chart);
  const auto& updates = static_cast<TableView*>(chart)->record->updates;
  ASSERT_FALSE(updates.empty());
  EXPECT_EQ(updates.back(), (Update{nullptr, 0x20000000, chart}));

  // Packing again replaces and frees the old info once; the data object's
  // end frees the one it still holds.
  EXPECT_EQ(gInfosDeleted, 0);
  auto* replacement = new CountedInfo;
  ASSERT_TRUE(PackBREVIKInfo2IDO(again, replacement));
  EXPECT_EQ(gInfosDeleted, 1);
  EXPECT_EQ(GetBREVIKInfoFromIDO(again), replacement);
  std::erase(dataObjects, again);
  again->Release();
  EXPECT_EQ(gInfosDeleted, 2);
}

}  // namespace
