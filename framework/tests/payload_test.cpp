// Payloads and packing: the create context's defaults and copies, the
// format table, and packing into data objects whose format 0 holds the
// sampling object, nothing, something else, or more than one value.
#include <cstring>

#include "classlib/oledata.h"
#include "fixtures.h"
#include "os/memory.h"

namespace {

// Exercises the info payload from several sides: copying, packing into a data object, reading
// back, looking up names and reading a file name from an OLE data object. The packing tests first
// put values under format 0, then pack an info, then read through that same format, so the earlier
// contents decide the outcome. Ownership follows the result: a packed info is left to the data
// object, a refused one is deleted by the test. Unknown wraps a borrowed pointer without adding a
// reference, so its VARIANT must not be cleared.
VARIANT Unknown(IUnknown* p) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = p;
  return v;
}

// Its interface table lists nothing beyond IUnknown, so a query for the sampling interface fails
// on an otherwise valid COM object.
class Probe : public com::ObjectRoot, public IUnknown {
 public:
  using Interfaces = com::InterfaceTable<Probe, IUnknown>;
};

// A data object that cannot tell which formats it has.
class CannotTell : public com::ObjectRoot, public IPrDataObject {
 public:
  using Interfaces = com::InterfaceTable<CannotTell, IPrDataObject>;
// Each use overrides one numbered slot with a failing stub, so that the class can be instantiated.
// The override keyword makes the compiler reject a number the interface does not declare.
#define PAD(n) \
  HRESULT Slot##n() override { return E_NOTIMPL; }
  // clang-format off
  PAD(7) PAD(8) PAD(9) PAD(10) PAD(11) PAD(12) PAD(14) PAD(15) PAD(17)
  PAD(19) PAD(20) PAD(21) PAD(25) PAD(26) PAD(27) PAD(28)
  // clang-format on
#undef PAD
      HRESULT GetTypeInfoCount(UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  // Fails without writing the count, so a caller that ignores the result would go on with whatever
  // its LONG held before.
  HRESULT HasFormat(WORD, LONG*) override { return E_FAIL; }
  HRESULT GetData(WORD, VARIANT*) override { return E_FAIL; }
  // Counts and succeeds, so a pack that went on after the failed HasFormat shows up in puts
  // instead of being hidden by a second failure.
  HRESULT PutData(WORD, VARIANT) override {
    ++puts;
    return S_OK;
  }
  HRESULT PutDataByName(BSTR, VARIANT) override { return E_FAIL; }
  HRESULT FillFrom(IPrDataObject*, LONG) override { return E_FAIL; }
  HRESULT GetAttached(VARIANT*, LONG*) override { return E_FAIL; }
  HRESULT Attach(IDataObject*) override { return E_FAIL; }
  HRESULT GetDataByName(BSTR, VARIANT*) override { return E_FAIL; }
  int puts = 0;
};

TEST(CreateContext, DefaultsCopiesAndPresentationIndex) {
  SFCreateContext d;
  EXPECT_EQ(d.m_nThemeIndex, 0);
  EXPECT_EQ(d.m_pTheme, nullptr);
  EXPECT_EQ(d.m_nPresentationIndex, 0);
  EXPECT_TRUE(d.m_bSearchLive);
  EXPECT_TRUE(d.m_bCreateOnTheme);
  EXPECT_FALSE(d.m_bAnySourceOfFactory);
  // A negative index reads back as 0: given -1, PresentationIndex() returns 0, while 0 and 2 come
  // back unchanged.
  const struct { int given, read; } cases[] = {{-1, 0}, {0, 0}, {2, 2}};
  for (const auto& c : cases)
    EXPECT_EQ(SFCreateContext(0, c.given, true, true, false, nullptr).PresentationIndex(), c.read);

  SFInfo info(&kFactoryId);
  info.m_strKey = "k";
  // The context is handed over to info and not deleted here. Its theme index 3 and presentation
  // index 1 are what the copies are checked for below.
  info.SetCreateContext(new SFCreateContext(3, 1, false, true, true, nullptr));
  SFInfo copy(info);
  ASSERT_NE(copy.m_pCreateContext, nullptr);
  EXPECT_NE(copy.m_pCreateContext, info.m_pCreateContext);  // its own context
  EXPECT_EQ(copy.m_pCreateContext->m_nThemeIndex, 3);
  EXPECT_TRUE(copy.m_FactoryID == kFactoryId);
  SFInfo assigned(nullptr);
  assigned = info;
  // Self-assignment must keep the context. An operator that freed its old context before cloning
  // the source would read freed memory here, because both are the same object.
  assigned = assigned;
  EXPECT_EQ(assigned.m_pCreateContext->m_nPresentationIndex, 1);
  EXPECT_EQ(assigned.m_strKey, "k");
}

TEST(CFFormat, RegistersFourNamesInOrder) {
  BrevikCFFormat* table = BrevikCFFormat::Instance();
  EXPECT_EQ(table, BrevikCFFormat::m_pInstance);
  for (int i = 0; i < BrevikCFFormat::kCount; ++i) {
    // Windows hands out registered clipboard formats from 0xC000 upwards and returns 0 on failure,
    // so this also proves that the registration worked.
    EXPECT_GE(table->GetFormat(i), 0xC000);
    // Registering a name a second time returns the format it already has, which makes the call
    // usable as a lookup.
    EXPECT_EQ(table->GetFormat(i), RegisterClipboardFormatA(kBrevikFormatNames[i]));
  }
  // Index 4 is one past the last of the four names and -1 lies before the first. Both give 0,
  // which is no registered format.
  EXPECT_EQ(table->GetFormat(4), 0);
  EXPECT_EQ(table->GetFormat(-1), 0);
}

TEST_F(FrameworkTest, PackingTakesThePayloadOnlyIntoASamplingObject) {
  const WORD f0 = BrevikCFFormat::Instance()->GetFormat(0);
  com::Object<Probe>* probe = nullptr;
  ASSERT_EQ(com::Object<Probe>::CreateInstance(&probe), S_OK);
  // The test's own reference keeps the probe alive across the data objects that are given it,
  // until the Release after the loop.
  probe->AddRef();
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 7;
  struct Case {
    const char* what;
    std::vector<VARIANT> held;  // values put under format 0 first
    bool packs;
    LONG countAfter;
  };
  // The count tells a refusal from an overwrite. The empty object goes from 0 values to 1 by
  // packing, while the other two start with 1 and must still have 1, because a refused pack adds
  // nothing.
  const std::vector<Case> cases = {
      {"empty", {}, true, 1},
      {"number under the format", {number}, false, 1},
      {"object without the interface", {Unknown(probe)}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IPrDataObject* ido = nullptr;
    ASSERT_EQ(host::CreateDataObject(&ido), S_OK);
    for (const VARIANT& v : c.held) ido->PutData(f0, v);
    // Allocated with new because a successful pack takes it over. Deleting it in that case would
    // free it twice.
    auto* info = new SFInfo(&kFactoryId);
    const bool packed = PackBREVIKInfo2IDO(ido, info);
    EXPECT_EQ(packed, c.packs);
    LONG count = 0;
    ido->HasFormat(f0, &count);
    EXPECT_EQ(count, c.countAfter);
    // Compares pointers: the reader lends the packed info itself, not a copy, and gives null where
    // format 0 holds something else.
    EXPECT_EQ(GetBREVIKInfoFromIDO(ido), c.packs ? info : nullptr);
    if (!packed) delete info;  // still the caller's
    ido->Release();
  }
  probe->Release();

  auto* blind = new com::Object<CannotTell>();
  blind->AddRef();
  auto* info = new SFInfo(nullptr);
  EXPECT_FALSE(PackBREVIKInfo2IDO(blind, info));
  // Packing has to stop at the failed HasFormat, before it stores anything.
  EXPECT_EQ(blind->puts, 0);
  EXPECT_EQ(GetBREVIKInfoFromIDO(blind), nullptr);
  delete info;
  blind->Release();
}

TEST_F(FrameworkTest, ReadingWantsExactlyOneSamplingObject) {
  IPrDataObject* ido = NewDataObject("k", nullptr);
  SFInfo* first = GetBREVIKInfoFromIDO(ido);
  ASSERT_NE(first, nullptr);
  // A second value under the format: readers no longer trust either.
  VARIANT copy;
  ido->GetData(BrevikCFFormat::Instance()->GetFormat(0), &copy);
  // Puts the same value back, so format 0 now holds two entries. Each would be readable alone,
  // which shows that the number of values is what makes the reader return null.
  ido->PutData(BrevikCFFormat::Instance()->GetFormat(0), copy);
  VariantClear(&copy);
  EXPECT_EQ(GetBREVIKInfoFromIDO(ido), nullptr);
  EXPECT_EQ(GetBREVIKInfoFromIDO(nullptr), nullptr);
}

TEST_F(FrameworkTest, InfoLooksUpNamesThroughItsFactory) {
  SFInfo info(&kFactoryId);
  CString threads("Threads"), chart("Chart"), unknown("Nothing");
  // The info stores only the factory's id and resolves it at each lookup, so the same info starts
  // to find names once the factory is registered below.
  EXPECT_EQ(info.GetThemeIDByName(threads), 0);  // no factory yet
  SFComponentRepository::Instance()->AddComponentFab(new Factory(nullptr, ".tb", kFactoryId, "a"));
  // An unknown name gives 0, the same number as the first index, so callers cannot tell the two
  // apart. In the last row the lookup by theme index 0 still finds "Chart" at 1, but the lookup by
  // the unknown theme name gives 0.
  const struct {
    CString theme, pres;
    int themeId, presById, presByName;
  } cases[] = {{"Threads", "Chart", 1, 1, 1}, {"Threads", "Nothing", 1, 0, 0}, {"Nothing", "Chart", 0, 1, 0}};
  for (auto c : cases) {
    EXPECT_EQ(info.GetThemeIDByName(c.theme), c.themeId);
    EXPECT_EQ(info.GetPresentationIDByName(0, c.pres), c.presById);
    EXPECT_EQ(info.GetPresentationIDByName(c.theme, c.pres), c.presByName);
  }
  (void)chart;
  (void)unknown;
}

}  // namespace

namespace {

// An OLE data object offering one text in global memory under a format.
class TextDataObject : public com::ObjectRoot, public IDataObject {
 public:
  using Interfaces = com::InterfaceTable<TextDataObject, IDataObject>;
  // The bytes are served exactly as given and no terminator is added, so each case decides whether
  // its block ends in a zero.
  TextDataObject(CLIPFORMAT format, std::string bytes) : format_(format), bytes_(std::move(bytes)) {}
  // Compares only the clipboard format and ignores the requested medium. Each successful call
  // allocates a new block, so callers never share one.
  HRESULT GetData(FORMATETC* f, STGMEDIUM* m) override {
    if (!f || !m || f->cfFormat != format_) return DV_E_FORMATETC;
    m->tymed = TYMED_HGLOBAL;
    m->hGlobal = GlobalAlloc(GMEM_MOVEABLE, bytes_.size());
    // A moveable block is known by a handle, and only GlobalLock turns that into an address to
    // copy to.
    std::memcpy(GlobalLock(m->hGlobal), bytes_.data(), bytes_.size());
    GlobalUnlock(m->hGlobal);
    // Null tells the receiver to free the block itself, as ReleaseStgMedium does.
    m->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* f) override { return f && f->cfFormat == format_ ? S_OK : DV_E_FORMATETC; }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  CLIPFORMAT format_;
  std::string bytes_;
};

TEST(OleFileName, ReadsTheTextUnderFileNameWithinItsBlock) {
  const CLIPFORMAT fileName = BrevikCFFormat::Instance()->GetFormat(1);
  // The explicit length 13 keeps the zero after the 12 characters of the path. The second text has
  // no zero, so the reader must stop at the end of the block. The third is stored under format 2,
  // so the request for format 1 fails and the result is empty.
  const struct {
    CLIPFORMAT format;
    std::string bytes;
    const char* expect;
  } cases[] = {{fileName, std::string("C:\\r\\run.tb5\0", 13), "C:\\r\\run.tb5"},
               {fileName, "unterminated", "unterminated"},
               {BrevikCFFormat::Instance()->GetFormat(2), std::string("w\0", 2), ""}};
  for (const auto& c : cases) {
    com::Object<TextDataObject>* object = nullptr;
    ASSERT_EQ(com::Object<TextDataObject>::CreateInstance(&object, c.format, c.bytes), S_OK);
    object->AddRef();
    COleDataObject ole;
    // TRUE passes the reference taken above to ole, which releases it when it is destroyed, so the
    // test has no Release of its own.
    ole.Attach(object, TRUE);
    EXPECT_EQ(GetOleFileNameFromIDO(&ole), c.expect);
  }
  EXPECT_EQ(GetOleFileNameFromIDO(nullptr), "");
}

}  // namespace
