// Packing into host data objects through the registered sampling object,
// the view signature, file-name lists, selection arrays, the request and
// data-object setters against a recording request, and the two cell readers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "brevik/payload.h"
#include "com/runtime.h"
#include "engine_doubles.h"
#include "host/standin.h"
#include "maltrove/data/formats.h"
#include "maltrove/data/packing.h"
#include "oledb/memory_rowset.h"
#include "testkit/testkit.h"

namespace {

using maltrove::TestArrayFaults;

// Number of CountedInfo objects not yet deleted, by which the tests see who deleted a payload.
// They compare it with absolute numbers, so a test must bring it back to zero before it ends.
int gInfosAlive = 0;
class CountedInfo : public PrSamInfo {
 public:
  CountedInfo() { ++gInfosAlive; }
  // The base destructor is virtual, so a deletion through a PrSamInfo pointer is counted too.
  ~CountedInfo() override { --gInfosAlive; }
};

// Turns a kFmt index into the format number that the data object's calls expect; the index itself
// is not a format.
WORD Fmt(int index) { return PrSamCFFormat::Instance()->GetFormat(index); }

LONG Count(IPrDataObject* object, WORD format) {
  // Starts at -1 so that a call that writes nothing cannot be mistaken for a count of zero.
  LONG n = -1;
  object->HasFormat(format, &n);
  return n;
}

// Reads a one-dimensional BSTR array into UTF-8 strings. A null array and one with no elements
// both give an empty list, so a test that must tell them apart checks the pointer or the bound
// itself.
std::vector<std::string> Texts(SAFEARRAY* array) {
  std::vector<std::string> out;
  if (!array) return out;
  LONG lo = 0, hi = -1;
  // With these start values the loop runs zero times if the bounds cannot be read.
  SafeArrayGetLBound(array, 1, &lo);
  SafeArrayGetUBound(array, 1, &hi);
  for (LONG i = lo; i <= hi; ++i) {
    BSTR b = nullptr;
    SafeArrayGetElement(array, &i, &b);
    // A null element gets its own marker, because an empty string would look the same otherwise.
    out.push_back(b ? oleaut::BstrToUtf8(b) : std::string("<null>"));
    // SafeArrayGetElement hands out a copy of the string, which the caller has to free.
    SysFreeString(b);
  }
  return out;
}

// Reads an array of n rows by two columns and joins each row with a bar: "10" and "100" become
// "10|100". Rows are counted from zero, the lower bound the pair arrays are expected to have.
std::vector<std::string> Pairs(SAFEARRAY* array) {
  std::vector<std::string> out;
  if (!array) return out;
  LONG hi = -1;
  SafeArrayGetUBound(array, 1, &hi);
  for (LONG k = 0; k <= hi; ++k) {
    std::string row;
    for (LONG j = 0; j < 2; ++j) {
      // The index lists the first dimension first: the row, then the column.
      LONG at[2] = {k, j};
      BSTR b = nullptr;
      SafeArrayGetElement(array, at, &b);
      if (j) row += '|';
      row += oleaut::BstrToUtf8(b);
      SysFreeString(b);
    }
    out.push_back(row);
  }
  return out;
}

// Gives each test a scratch registry with the add-in's server and the host's data object class
// registered, and one new data object. The registrations come before the creation, which depends
// on them.
class Packing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.path().empty());
    // The helper answers with an error text; an empty one means success.
    const std::string failure = testkit::RegisterServerLibrary("libMaltroveAI.so");
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_EQ(host::RegisterDataObjectClass(), S_OK);
    ASSERT_EQ(host::CreateDataObject(&object_.p), S_OK);
    // The fault settings are shared by the whole process. They are cleared before and after a
    // test, so one that stops halfway cannot make the next one fail.
    TestArrayFaults() = {};
  }
  void TearDown() override { TestArrayFaults() = {}; }
  // Declared before object_, so it is destroyed after it: the data object is released while the
  // scratch home still exists.
  testkit::ScratchHome home_{"maltrove-packing"};
  CComPtr<IPrDataObject> object_;
};

TEST_F(Packing, ASecondPackReplacesAndDeletesTheFirstDescriptor) {
  auto* first = new CountedInfo;
  auto* second = new CountedInfo;
  // A successful pack passes ownership of the descriptor to the data object's side, which is why
  // this test deletes neither of the two.
  ASSERT_TRUE(PackSamUIInfo2IDO(object_, first));
  EXPECT_EQ(GetSamUIInfoFromIDO(object_), first);
  ASSERT_TRUE(PackSamUIInfo2IDO(object_, second));
  // Two were created and one is left, so the second pack deleted the first.
  EXPECT_EQ(gInfosAlive, 1);
  EXPECT_EQ(Count(object_, Fmt(kFmtUIInternalData)), 1);
  EXPECT_EQ(GetSamUIInfoFromIDO(object_), second);
  // The report reader must not take a sampling descriptor for one of its own.
  EXPECT_EQ(GetExcelReportInfoFromIDO(object_), nullptr);

  auto* report = new PrExcelReportInfo;
  ASSERT_TRUE(PackExcelReportInfo2IDO(object_, report));
  EXPECT_EQ(GetExcelReportInfoFromIDO(object_), report);
  object_.Release();
  EXPECT_EQ(gInfosAlive, 0);  // the data object's sampling object deleted it
  EXPECT_FALSE(PackSamUIInfo2IDO(nullptr, second));
}

TEST_F(Packing, AReaderFindsNothingUnderACountOfTwo) {
  ASSERT_TRUE(PackSamUIInfo2IDO(object_, new PrSamInfo));
  // Put directly, not through a pack function, so nothing replaces the first value and the format
  // now holds two.
  CComVariant other(1);
  object_->PutData(Fmt(kFmtUIInternalData), other);
  EXPECT_EQ(Count(object_, Fmt(kFmtUIInternalData)), 2);
  // With two values the reader cannot tell which is the descriptor, so it answers null rather than
  // the first.
  EXPECT_EQ(GetSamUIInfoFromIDO(object_), nullptr);
  EXPECT_EQ(GetSamUIInfoFromIDO(nullptr), nullptr);
}

TEST_F(Packing, ASignatureStandsOncePerViewFormat) {
  // Format 0 stands for the process view. These two calls and the one that names the format leave
  // a single signature.
  EXPECT_TRUE(AppendSamViewSignature(object_, 0));
  EXPECT_TRUE(AppendSamViewSignature(object_, 0));
  EXPECT_TRUE(AppendSamViewSignature(object_, Fmt(kFmtProcessView)));
  EXPECT_EQ(Count(object_, Fmt(kFmtProcessView)), 1);
  EXPECT_TRUE(AppendSamViewSignature(object_, Fmt(kFmtThreadView)));
  EXPECT_EQ(Count(object_, Fmt(kFmtThreadView)), 1);
  CComVariant v;
  object_->GetData(Fmt(kFmtThreadView), &v);
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(oleaut::BstrToUtf8(v.bstrVal), "Sampling View Type");
  EXPECT_FALSE(AppendSamViewSignature(nullptr, 0));
}

TEST_F(Packing, ANewViewObjectCarriesBothPayloadsAndTheProcessSignature) {
  IUnknown* out = nullptr;
  auto* info = new PrSamInfo;
  const GUID id = MakeGuid("{00000005-0000-1111-0000-00000000008C}");
  auto* sfinfo = new SFInfo(&id);
  // On success the new object comes back through out with a reference that the caller must
  // release.
  ASSERT_TRUE(CreateSamViewIDO(out, info, sfinfo));
  ASSERT_NE(out, nullptr);
  // The smart pointer takes its own reference first, so the raw one can be released at once
  // without losing the object.
  CComQIPtr<IPrDataObject> view(out);
  out->Release();
  ASSERT_TRUE(view);
  // The readers give back the very pointers that were packed, not copies.
  EXPECT_EQ(GetSamUIInfoFromIDO(view), info);
  EXPECT_EQ(GetBREVIKInfoFromIDO(view), sfinfo);
  EXPECT_EQ(Count(view, Fmt(kFmtProcessView)), 1);
  EXPECT_EQ(Count(view, Fmt(kFmtThreadView)), 0);
}

// A plain test without the Packing fixture, because that fixture would register the very server
// that has to be absent here.
TEST(PackingWithoutSamplingObject, ANewViewObjectDeletesPayloadsItCannotPack) {
  // A scratch registry without the add-in's server: no sampling object.
  testkit::ScratchHome home("maltrove-nosamobject");
  ASSERT_EQ(host::RegisterDataObjectClass(), S_OK);
  IUnknown* out = nullptr;
  // Creation still succeeds when the payload cannot be packed. The caller has already given the
  // payload away and could not know that it was left over, so the function deletes it, as the
  // count of zero shows.
  ASSERT_TRUE(CreateSamViewIDO(out, new CountedInfo, nullptr));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(gInfosAlive, 0);
  CComQIPtr<IPrDataObject> view(out);
  out->Release();
  EXPECT_EQ(GetSamUIInfoFromIDO(view), nullptr);
  // The signature is put without the sampling object, so it is there even though the payload is
  // not.
  EXPECT_EQ(Count(view, Fmt(kFmtProcessView)), 1);
  auto* kept = new CountedInfo;
  EXPECT_FALSE(PackSamUIInfo2IDO(view, kept));  // a direct pack leaves it with the caller
  EXPECT_EQ(gInfosAlive, 1);
  delete kept;
}

TEST_F(Packing, FileListsGoUnderTheFormatOfTheFirstExtension) {
  const struct {
    std::vector<CString> files;
    int format;  // -1: nothing
  } cases[] = {
      {{"/r/A.TB5", "/r/b.tb5"}, kFmtRawData}, {{"/r/a.tb3"}, kFmtRawData},    {{"/r/a.sdb"}, kFmtDBData},
      {{"/r/a.SDB", "/r/b.tb3"}, kFmtDBData},  {{"/r/a.txt", "/r/b.tb5"}, -1}, {{"/r/noextension"}, -1},
  };
  // The first file's extension decides for the whole list, in either letter case, and later files
  // are not checked against it: "/r/a.SDB" followed by "/r/b.tb3" goes entirely under the database
  // format, while "/r/a.txt" before "/r/b.tb5" puts nothing.
  for (const auto& c : cases) {
    // A new object per case, so the counts start from zero.
    CComPtr<IPrDataObject> object;
    ASSERT_EQ(host::CreateDataObject(&object.p), S_OK);
    EXPECT_EQ(PackAR2PrIDO(&c.files, object), c.format >= 0) << c.files.front().str();
    // Both formats are counted, which also catches a list that went under the wrong one or under
    // both.
    EXPECT_EQ(Count(object, Fmt(kFmtRawData)), c.format == kFmtRawData ? 1 : 0);
    EXPECT_EQ(Count(object, Fmt(kFmtDBData)), c.format == kFmtDBData ? 1 : 0);
    if (c.format < 0) continue;
    CComVariant v;
    object->GetData(Fmt(c.format), &v);
    ASSERT_EQ(v.vt, VT_ARRAY | VT_BSTR);
    std::vector<std::string> expected;
    for (const CString& f : c.files) expected.push_back(f.str());
    EXPECT_EQ(Texts(v.parray), expected);
  }
  const CString one = "/r/single.tb5";
  EXPECT_TRUE(PackAR2PrIDO(&one, object_));
  EXPECT_EQ(Count(object_, Fmt(kFmtRawData)), 1);
  const CString bad = "/r/single.doc";
  EXPECT_FALSE(PackAR2PrIDO(&bad, object_));  // the one-file form answers as the list form
  EXPECT_FALSE(PackAR2PrIDO(static_cast<const CString*>(nullptr), object_));
  const std::vector<CString> empty;
  EXPECT_FALSE(PackAR2PrIDO(&empty, object_));

  // An array that cannot be made puts nothing and answers false.
  CComPtr<IPrDataObject> object;
  ASSERT_EQ(host::CreateDataObject(&object.p), S_OK);
  const std::vector<CString> files = {"/r/a.tb5", "/r/b.tb5"};
  // The first file name goes in and the second put fails, so a half-filled array has to be thrown
  // away, not stored.
  TestArrayFaults().putsBeforeFailure = 1;
  EXPECT_FALSE(PackAR2PrIDO(&files, object));
  EXPECT_EQ(Count(object, Fmt(kFmtRawData)), 0);
  // Now the array itself cannot be created; the variant passed in must keep its old value.
  TestArrayFaults().createsBeforeFailure = 0;
  CComVariant untouched(7);
  EXPECT_FALSE(CreateSafeArray(untouched, files));
  EXPECT_EQ(untouched.vt, VT_I4);

  // An empty text is stored as a single blank, and as a plain string rather than an array.
  EXPECT_TRUE(maltrove::PutDatabaseText("", object));
  CComVariant text;
  object->GetData(Fmt(kFmtDBData), &text);
  ASSERT_EQ(text.vt, VT_BSTR);
  EXPECT_EQ(oleaut::BstrToUtf8(text.bstrVal), " ");
}

// Builds a list item whose fourth text is a path and whose fifth is the name plus ".text", so that
// the texts returned by the selectors can be told apart.
PrSamItem Sel(const char* name, const char* id, const char* path = "", bool selected = true) {
  PrSamItem i(name, id);
  i.m_strFourth = path;
  i.m_strFifth = std::string(name) + ".text";
  i.m_bSelected = selected;
  return i;
}

TEST(SelectionArrays, SelectorsNamesPathsAndPairs) {
  // The unselected item sits in the middle, so code that stops at the first gap, or mixes up list
  // position and output position, gives a wrong result.
  const PrSamItemList items = {Sel("a.exe", "10", "/bin/"), Sel("b.exe", "11", "/opt/", false),
                               Sel("c.exe", "12", "/usr/")};
  const struct {
    int selector;
    std::vector<std::string> texts;
  } selectors[] = {
      {0, {"10", "12"}},       {1, {"a.exe", "c.exe"}},           {2, {"10", "12"}},
      {3, {"/bin/", "/usr/"}}, {4, {"a.exe.text", "c.exe.text"}}, {9, {"<null>", "<null>"}},  // null elements
  };
  // Selectors 0 and 2 both give the identifier, 1 the name, 3 the fourth text and 4 the fifth. An
  // unknown selector such as 9 still gives an element per selected item, but a null one.
  for (const auto& s : selectors) {
    CComVariant v = maltrove::ItemTextArray(items, s.selector);
    ASSERT_EQ(v.vt, VT_ARRAY | VT_BSTR) << s.selector;
    EXPECT_EQ(Texts(v.parray), s.texts) << s.selector;
  }
  // With true the path goes in front of the name: "/bin/" and "a.exe" give "/bin/a.exe".
  SAFEARRAY* names = maltrove::NameArray(items, true);
  EXPECT_EQ(Texts(names), (std::vector<std::string>{"/bin/a.exe", "/usr/c.exe"}));
  // The bare arrays belong to the caller, unlike those inside a CComVariant, which frees its own.
  SafeArrayDestroy(names);

  // All three threads are selected, yet t1 must drop out below because its partner at the same
  // position, b.exe, is not.
  const PrSamItemList threads = {Sel("t0", "100"), Sel("t1", "101"), Sel("t2", "102")};
  // The last argument picks what is paired: true the identifiers, false the names.
  SAFEARRAY* ids = maltrove::PairArray(items, threads, true);
  EXPECT_EQ(Pairs(ids), (std::vector<std::string>{"10|100", "12|102"}));  // the unselected middle item left out
  SafeArrayDestroy(ids);
  SAFEARRAY* pairNames = maltrove::PairArray(items, threads, false);
  EXPECT_EQ(Pairs(pairNames), (std::vector<std::string>{"a.exe|t0", "c.exe|t2"}));
  SafeArrayDestroy(pairNames);
  // A shorter B: only the positions both lists hold.
  const PrSamItemList shortB = {Sel("t0", "100")};
  // a.exe meets t0 at position 0; c.exe at position 2 has no partner and is left out.
  SAFEARRAY* cut = maltrove::PairArray(items, shortB, true);
  EXPECT_EQ(Pairs(cut), (std::vector<std::string>{"10|100"}));
  SafeArrayDestroy(cut);

  // Nothing selected: no VARIANT by selector, zero-element bare arrays.
  PrSamItemList none = items;
  for (auto& i : none) i.m_bSelected = false;
  EXPECT_EQ(maltrove::ItemTextArray(none, 1).vt, VT_EMPTY);
  for (SAFEARRAY* a :
       {maltrove::IdentifierArray(none), maltrove::NameArray(none, false), maltrove::PairArray(none, threads, true)}) {
    ASSERT_NE(a, nullptr);
    // Starts at 0 so that the -1 must come from the call. An upper bound of -1 over a lower bound
    // of 0 means no elements.
    LONG hi = 0;
    SafeArrayGetUBound(a, 1, &hi);
    EXPECT_EQ(hi, -1);
    SafeArrayDestroy(a);
  }
  // A failed put destroys the array: nothing is handed out.
  TestArrayFaults() = {-1, 1};
  EXPECT_EQ(maltrove::IdentifierArray(items), nullptr);
  // Two selected rows of two cells need four puts, so the third fails with the array half filled.
  TestArrayFaults() = {-1, 2};
  EXPECT_EQ(maltrove::PairArray(items, threads, true), nullptr);
  // The very first creation fails, and the variant form then answers empty.
  TestArrayFaults() = {0, -1};
  EXPECT_EQ(maltrove::ItemTextArray(items, 1).vt, VT_EMPTY);
  // Reset by hand, as this test has no fixture to do it.
  TestArrayFaults() = {};
}

TEST(RequestSetters, NamesValuesAndTheirAnswers) {
  const PrSamItemList items = {Sel("a.exe", "10"), Sel("b.exe", "11", "", false)};
  PrSamItemList none = items;
  for (auto& i : none) i.m_bSelected = false;
  auto request = testing_engine::MakeRequest();
  CComPtr<IPrVelmoraRequest2> r(request.get());

  CComBSTR name(u"Pr Process Names");
  EXPECT_TRUE(maltrove::SetRequestParameter(r, name, items, 1));
  ASSERT_EQ(request->received.size(), 1u);
  EXPECT_EQ(request->received[0].name, "Pr Process Names");
  EXPECT_EQ(Texts(request->received[0].value.parray), (std::vector<std::string>{"a.exe"}));
  // Nothing selected, or an array that fails: the request is not touched.
  EXPECT_FALSE(maltrove::SetRequestParameter(r, name, none, 1));
  // No put succeeds, so the array fails at its first element.
  TestArrayFaults() = {-1, 0};
  EXPECT_FALSE(maltrove::SetRequestParameter(r, name, items, 1));
  TestArrayFaults() = {};
  // Only the first call asked the request for a parameter object. The two that failed had built
  // their array first and stopped there.
  EXPECT_EQ(request->created, 1);
  // Only exactly S_OK counts for the selector form; any success for the item form.
  request->addAnswer = S_FALSE;
  // The value reaches the request even so, and is recorded as received[1]; just the answer is
  // false.
  EXPECT_FALSE(maltrove::SetRequestParameter(r, name, items, 0));
  EXPECT_TRUE(maltrove::SetRequestItemParameter(r, CComBSTR(u"Pelorin5 Process Indexes"), true, items, false));
  request->addAnswer = S_OK;
  // The item form passes a zero-element array when nothing is selected, and
  // an array-typed value without an array when the array cannot be made.
  EXPECT_TRUE(maltrove::SetRequestItemParameter(r, CComBSTR(u"Pelorin5 Process Names"), false, none, false));
  TestArrayFaults() = {0, -1};
  EXPECT_TRUE(maltrove::SetRequestPairParameter(r, CComBSTR(u"Pelorin5 Process Thread Indexes"), true, items, items));
  TestArrayFaults() = {};
  // The five are the first call, the S_FALSE pair, the zero-element array and the value without an
  // array. The two calls that stopped early left no record.
  ASSERT_EQ(request->received.size(), 5u);
  EXPECT_EQ(request->received[2].name, "Pelorin5 Process Indexes");
  EXPECT_EQ(Texts(request->received[2].value.parray), (std::vector<std::string>{"10"}));
  EXPECT_EQ(request->received[3].value.vt, VT_ARRAY | VT_BSTR);
  EXPECT_TRUE(Texts(request->received[3].value.parray).empty());
  EXPECT_EQ(request->received[4].value.vt, VT_ARRAY | VT_BSTR);
  // The pointer is checked directly because Texts gives an empty list for a null array as well as
  // for one without elements, the case of received[3].
  EXPECT_EQ(request->received[4].value.parray, nullptr);
  // No parameter object: every form fails.
  request->giveParameters = false;
  EXPECT_FALSE(maltrove::SetRequestParameter(r, name, items, 1));
  EXPECT_FALSE(maltrove::SetRequestItemParameter(r, CComBSTR(u"x"), true, items, false));
  EXPECT_FALSE(maltrove::SetRequestPairParameter(r, CComBSTR(u"x"), true, items, items));
  // A null request is refused as well, before any parameter can be made.
  EXPECT_FALSE(maltrove::SetRequestParameter(nullptr, name, items, 1));
}

TEST(DataObjectSetters, PutNamedValues) {
  CComPtr<IPrDataObject> object;
  ASSERT_EQ(host::CreateDataObject(&object.p), S_OK);
  const PrSamItemList items = {Sel("m.dll", "7", "/lib/")};
  // Selector 3 has the same meaning as in the selection arrays: the item's fourth text, here
  // "/lib/".
  EXPECT_TRUE(maltrove::SetDataObjectValue(object, CComBSTR(u"Module Full Path"), items, 3));
  EXPECT_TRUE(maltrove::SetDataObjectItemValue(object, CComBSTR(u"Module Names"), false, items));
  EXPECT_TRUE(maltrove::SetDataObjectPairValue(object, CComBSTR(u"Pairs"), true, items, items));
  CComVariant v;
  ASSERT_EQ(object->GetDataByName(CComBSTR(u"Module Full Path"), &v), S_OK);
  EXPECT_EQ(Texts(v.parray), (std::vector<std::string>{"/lib/"}));
  CComVariant w;
  ASSERT_EQ(object->GetDataByName(CComBSTR(u"Pairs"), &w), S_OK);
  // The same list on both sides pairs the item with itself.
  EXPECT_EQ(Pairs(w.parray), (std::vector<std::string>{"7|7"}));
  PrSamItemList none = items;
  none[0].m_bSelected = false;
  // With nothing selected there is no value to put, so the answer is false as in the request form.
  EXPECT_FALSE(maltrove::SetDataObjectValue(object, CComBSTR(u"x"), none, 1));
}

using pelorin::oledb::ColumnDesc;
using pelorin::oledb::MemoryCell;

TEST(CellReaders, ValuesAndPaddedTextsByColumnType) {
  std::vector<ColumnDesc> columns = {
      {u"i2", DBTYPE_I2, 2, 0},    {u"i4", DBTYPE_I4, 4, 0},      {u"r8", DBTYPE_R8, 8, 0},
      {u"ui4", DBTYPE_UI4, 4, 0},  {u"wstr", DBTYPE_WSTR, 16, 0}, {u"bstr", DBTYPE_BSTR, 0, 0},
      {u"str", DBTYPE_STR, 16, 0}, {u"r4", DBTYPE_R4, 4, 0},      {u"ui1", DBTYPE_UI1, 1, 0},
      {u"i1", DBTYPE_I1, 1, 0},    {u"ui2", DBTYPE_UI2, 2, 0},
  };
  // Expected texts from python3: "%10d" % v, "%10.0f" % v (0 below -0.0001), "%d".
  const struct {
    std::vector<MemoryCell> row;
    // The r8 text rounds to a whole number: 12.6 gives 13, and the tie 12.5 goes to the even 12.
    // -3.7 lies below -0.0001 and becomes 0, but -0.00005 does not and prints as -0. The ui4 value
    // 0xFFFFFFFF prints as a signed -1. Width 10 is a minimum, so the eleven characters of
    // -2147483648 are not cut. The r4, ui1, i1 and ui2 columns have no text form and stay empty.
    std::vector<std::string> texts;
  } rows[] = {
      {{std::int32_t(-5), std::int32_t(123456), 12.6, std::uint32_t(0xFFFFFFFF), std::u16string(u"mod.dll"),
        std::u16string(u"Ünï"), std::string("abc"), 1.5, std::int32_t(200), std::int32_t(-3), std::int32_t(65535)},
       {"        -5", "    123456", "        13", "-1", "mod.dll", "Ünï", "abc", "", "", "", ""}},
      {{std::int32_t(0), std::int32_t(-1), -3.7, std::uint32_t(7), std::u16string(u""), std::u16string(u"x"),
        std::string(""), 0.0, std::int32_t(0), std::int32_t(0), std::int32_t(0)},
       {"         0", "        -1", "         0", "7", "", "x", "", "", "", "", ""}},
      {{std::int32_t(32767), std::int32_t(-2147483647 - 1), 12.5, std::uint32_t(0), std::u16string(u"a"),
        std::u16string(u""), std::string("z"), 0.0, std::int32_t(0), std::int32_t(0), std::int32_t(0)},
       {"     32767", "-2147483648", "        12", "0", "a", "", "z", "", "", "", ""}},
      {{std::int32_t(1), std::int32_t(1), -0.00005, std::uint32_t(1), std::u16string(u"a"), std::u16string(u"a"),
        std::string("a"), 0.0, std::int32_t(0), std::int32_t(0), std::int32_t(0)},
       {"         1", "         1", "        -0", "1", "a", "a", "a", "", "", "", ""}},
  };
  std::vector<std::vector<MemoryCell>> cells;
  for (const auto& r : rows) cells.push_back(r.row);
  CComPtr<IRowset> rowset;
  // Attach takes over the reference that came with the new rowset; an assignment would add a
  // second one that nobody releases.
  rowset.Attach(pelorin::oledb::CreateMemoryRowset(columns, cells));
  pelorin::oledb::RowsetReader reader;
  ASSERT_EQ(reader.Open(rowset), S_OK);
  for (const auto& r : rows) {
    ASSERT_EQ(reader.Next(), S_OK);
    // Column ordinals start at 1 while the vectors start at 0, hence c + 1 in the call.
    for (std::size_t c = 0; c < columns.size(); ++c)
      EXPECT_EQ(maltrove::GetColumnText(reader, c + 1).str(), r.texts[c]) << "column " << c;
    // Ordinal 0 and one past the eleven columns give an empty text, not an error.
    EXPECT_TRUE(maltrove::GetColumnText(reader, 0).IsEmpty());
    EXPECT_TRUE(maltrove::GetColumnText(reader, 99).IsEmpty());
  }
  // Values of the first row.
  ASSERT_EQ(reader.Restart(), S_OK);
  // Restart goes back before the first row, so a Next is needed before a cell can be read.
  ASSERT_EQ(reader.Next(), S_OK);
  const struct {
    DBORDINAL ordinal;
    // The value's type is not always the column's: i4 comes out as VT_UI4, and i1 and ui2 are
    // widened to VT_I4. Ordinal 7 is missing from the table because STR is refused, as checked
    // further down.
    VARTYPE vt;
  } values[] = {{1, VT_I2},   {2, VT_UI4}, {3, VT_R8},  {4, VT_UI4}, {5, VT_BSTR},
                {6, VT_BSTR}, {8, VT_R4},  {9, VT_UI1}, {10, VT_I4}, {11, VT_I4}};
  for (const auto& v : values) {
    CComVariant out;
    ASSERT_TRUE(maltrove::GetColumnValue(reader, v.ordinal, out, 0)) << v.ordinal;
    EXPECT_EQ(out.vt, v.vt) << v.ordinal;
  }
  CComVariant out;
  ASSERT_TRUE(maltrove::GetColumnValue(reader, 4, out, 0));
  EXPECT_EQ(out.ulVal, 4294967295u);  // a 4-byte -1 reads as the unsigned 32 bits
  // A last argument of 1 asks for hexadecimal text instead of the number: 123456 is 0x1E240.
  ASSERT_TRUE(maltrove::GetColumnValue(reader, 2, out, 1));
  ASSERT_EQ(out.vt, VT_BSTR);
  EXPECT_EQ(oleaut::BstrToUtf8(out.bstrVal), "0x1E240");
  ASSERT_TRUE(maltrove::GetColumnValue(reader, 1, out, 0));
  EXPECT_EQ(out.iVal, -5);
  ASSERT_TRUE(maltrove::GetColumnValue(reader, 10, out, 0));
  EXPECT_EQ(out.lVal, -3);  // sign-extended
  ASSERT_TRUE(maltrove::GetColumnValue(reader, 11, out, 0));
  EXPECT_EQ(out.lVal, 65535);  // zero-extended
  // Holds a known value to show that a refused read leaves the output alone, for a type without a
  // value form and for ordinal 12, one past the last column.
  CComVariant kept(5);
  EXPECT_FALSE(maltrove::GetColumnValue(reader, 7, kept, 0));  // STR has no value form
  EXPECT_FALSE(maltrove::GetColumnValue(reader, 12, kept, 0));
  EXPECT_EQ(kept.vt, VT_I4);
  EXPECT_EQ(kept.lVal, 5);

  // The reader's move passes over rows in one step.
  ASSERT_EQ(reader.Restart(), S_OK);
  // The argument is the number of rows to pass over, not the row to land on: two are skipped and
  // the third, with 32767, is read.
  ASSERT_EQ(reader.Next(2), S_OK);
  EXPECT_EQ(maltrove::GetColumnText(reader, 1).str(), "     32767");
  // From the third of four rows, passing over five more runs off the end.
  EXPECT_EQ(reader.Next(5), DB_S_ENDOFROWSET);
}

// A memory rowset that hands out 4-byte reals and VARIANTs in their own
// form, and fails every cell but the first of the rows it is told to.
class TypedCells : public pelorin::oledb::MemoryRowsetImpl {
 public:
  // Row ids whose cells are to fail, apart from the first cell. Ids count from zero in the order
  // the rows were added.
  std::set<ULONG_PTR> failing;

 protected:
  // Lets the base class find the cell, then changes its answer. v.data is a pointer, so the
  // converted values must outlive this call; they are kept in members and hold until the next cell
  // of the same kind is asked for.
  pelorin::oledb::SourceValue Value(ULONG_PTR row_id, DBORDINAL column) override {
    pelorin::oledb::SourceValue v = MemoryRowsetImpl::Value(row_id, column);
    // Null cells leave here unchanged, so a null in a row listed as failing would still read as
    // null.
    if (v.status != DBSTATUS_S_OK) return v;
    // Column 0 stays readable, which lets a test show that the row itself was fetched and that
    // just its other cells failed.
    if (failing.count(row_id) && column > 0) {
      v.status = DBSTATUS_E_UNAVAILABLE;
    } else if (v.type == DBTYPE_R4) {
      // The base class stores a 4-byte real as a double, so it is narrowed to the width that the
      // column type promises.
      real_ = static_cast<float>(*static_cast<const double*>(v.data));
      v.data = &real_;
    } else if (v.type == DBTYPE_VARIANT) {
      variant_.Clear();
      // A cell with data is an integer; without data the value is text, taken from the wide
      // string.
      if (v.data)
        variant_ = static_cast<int>(*static_cast<const std::int32_t*>(v.data));
      else
        variant_ = std::u16string(v.wide).c_str();
      v.data = &variant_;
    }
    return v;
  }

 private:
  float real_ = 0;
  CComVariant variant_;
};

TEST(CellReaders, ANullOrFailedCellNeverAnswersThePreviousRowsValue) {
  const std::vector<ColumnDesc> columns = {
      {u"i2", DBTYPE_I2, 2, 0},      {u"i4", DBTYPE_I4, 4, 0},       {u"ui4", DBTYPE_UI4, 4, 0},
      {u"r4", DBTYPE_R4, 4, 0},      {u"r8", DBTYPE_R8, 8, 0},       {u"bstr", DBTYPE_BSTR, 0, 0},
      {u"wstr", DBTYPE_WSTR, 16, 0}, {u"var", DBTYPE_VARIANT, 0, 0}, {u"i1", DBTYPE_I1, 1, 0},
      {u"ui1", DBTYPE_UI1, 1, 0},    {u"ui2", DBTYPE_UI2, 2, 0},
  };
  const std::u16string text = u"mod.dll";
  // One kind per column: its value in the rows with one, what it reads as,
  // and its padded text (empty where the text reader has no form for it).
  const struct {
    MemoryCell cell;
    VARTYPE vt;
    double number;  // the value, for the numeric kinds
    const char* text;
  } kinds[] = {
      {std::int32_t(-5), VT_I2, -5, "        -5"},
      {std::int32_t(123456), VT_UI4, 123456, "    123456"},
      {std::uint32_t(7), VT_UI4, 7, "7"},
      {1.5, VT_R4, 1.5, ""},
      {12.6, VT_R8, 12.6, "        13"},
      {text, VT_BSTR, 0, "mod.dll"},
      {text, VT_BSTR, 0, "mod.dll"},
      {std::int32_t(42), VT_I4, 42, ""},
      {std::int32_t(-3), VT_I4, -3, ""},
      {std::int32_t(200), VT_UI1, 200, ""},
      {std::int32_t(65535), VT_I4, 65535, ""},
  };
  // Default-made cells serve as nulls, one per column.
  std::vector<MemoryCell> full, nulls(columns.size());
  for (const auto& k : kinds) full.push_back(k.cell);
  auto* object = pelorin::oledb::RowsetObject<TypedCells>::Create();
  ASSERT_TRUE(object);
  CComPtr<IRowset> rowset;
  // The new object already carries a reference, and Attach takes it over. The raw pointer stays
  // usable for filling the rows as long as rowset holds the object.
  rowset.Attach(static_cast<IRowset*>(object));
  object->SetColumns(columns);
  // The order is the point of the test: nulls follow values, values follow nulls, and the last
  // nulls follow the failed row. A reader that kept an old buffer would show the previous row's
  // value in one of these places.
  for (const auto* row : {&full, &nulls, &full, &full, &nulls}) object->AddRow(*row);
  // Id 3 is the fourth row, which has the same values as the third, so a stale answer there would
  // look right if the test compared values alone.
  object->failing = {3};
  pelorin::oledb::RowsetReader reader;
  ASSERT_EQ(reader.Open(rowset), S_OK);

  // Reads every column of the current row both as value and as text. The output starts as the
  // integer 99, so a read that reports success without writing shows up.
  auto expectValues = [&](const char* row) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      CComVariant out(99);
      ASSERT_TRUE(maltrove::GetColumnValue(reader, c + 1, out, 0)) << row << " column " << c;
      ASSERT_EQ(out.vt, kinds[c].vt) << row << " column " << c;
      if (out.vt == VT_BSTR) {
        EXPECT_EQ(oleaut::BstrToUtf8(out.bstrVal), "mod.dll") << row << " column " << c;
      } else {
        CComVariant number;
        // Numbers of different types are all converted to VT_R8, so that one comparison covers
        // them.
        ASSERT_EQ(VariantChangeType(&number, &out, 0, VT_R8), S_OK);
        EXPECT_FLOAT_EQ(number.dblVal, kinds[c].number) << row << " column " << c;
      }
      EXPECT_EQ(maltrove::GetColumnText(reader, c + 1).str(), kinds[c].text) << row << " column " << c;
    }
  };
  // A null is a successful read that empties the output, in the plain and in the hexadecimal form.
  // This is what sets it apart from a failed cell, which answers false and leaves the output as it
  // was.
  auto expectNulls = [&](const char* row) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      for (SHORT hex : {0, 1}) {
        CComVariant out(99);
        ASSERT_TRUE(maltrove::GetColumnValue(reader, c + 1, out, hex)) << row << " column " << c;
        EXPECT_EQ(out.vt, VT_EMPTY) << row << " column " << c << " hex " << hex;
      }
      EXPECT_EQ(maltrove::GetColumnText(reader, c + 1).str(), "") << row << " column " << c;
    }
  };

  ASSERT_EQ(reader.Next(), S_OK);
  expectValues("first");
  ASSERT_EQ(reader.Next(), S_OK);
  expectNulls("null after values");
  ASSERT_EQ(reader.Next(), S_OK);
  expectValues("values after nulls");
  // A cell the provider could not give reads as unreadable: out untouched.
  ASSERT_EQ(reader.Next(), S_OK);
  CComVariant first;
  // The first cell of the failing row still reads, so the row was fetched and the refusals below
  // concern single cells.
  ASSERT_TRUE(maltrove::GetColumnValue(reader, 1, first, 0));
  EXPECT_EQ(first.iVal, -5);
  for (std::size_t c = 1; c < columns.size(); ++c) {
    CComVariant kept(99);
    EXPECT_FALSE(maltrove::GetColumnValue(reader, c + 1, kept, 0)) << "column " << c;
    EXPECT_EQ(kept.vt, VT_I4) << "column " << c;
    EXPECT_EQ(kept.lVal, 99) << "column " << c;
    // The text reader has no success flag, so a failed cell looks the same here as a null one:
    // empty.
    EXPECT_EQ(maltrove::GetColumnText(reader, c + 1).str(), "") << "column " << c;
  }
  // The reader must recover after a failed row: the next one gives plain nulls, neither errors nor
  // old values.
  ASSERT_EQ(reader.Next(), S_OK);
  expectNulls("null after a failed row");
}

}  // namespace
