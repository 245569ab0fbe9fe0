// The COM face: descriptions and the manager, the execute step over in-memory
// input rowsets, reading the joined rowset back through the consumer reader,
// named values and post-join operations through their interfaces.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (its allocator bypasses malloc's statistics).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "base/text.h"
#include "com/runtime.h"
#include "description.h"
#include "joined_rowset.h"
#include "oleaut/bstr.h"
#include "oleaut/safearray.h"
#include "oledb/memory_rowset.h"
#include "post_join.h"

namespace lattisk {
namespace {

using pelorin::oledb::ColumnDesc;
using pelorin::oledb::CreateMemoryRowset;
using pelorin::oledb::MemoryCell;
using pelorin::oledb::RowsetReader;

// Owns one BSTR and frees it on scope exit. Passed as a temporary, it lives to the end of the full
// expression, so the string outlasts the call it is an argument of.
struct Bstr {
  explicit Bstr(std::u16string_view t) : b(oleaut::AllocBstr(t)) {}
  ~Bstr() { SysFreeString(b); }
  operator BSTR() const { return b; }
  BSTR b;
};

// The key is column 0 and the value column 1, both 4-byte integers as ReadAll expects. Rows keep
// the order given, and the callers list them in ascending key order.
CComPtr<IRowset> KeyValue(std::vector<std::pair<std::int32_t, std::int32_t>> rows, std::u16string value) {
  std::vector<std::vector<MemoryCell>> r;
  for (auto [k, v] : rows) r.push_back({k, v});
  CComPtr<IRowset> out;
  // Attach takes over the returned reference without an AddRef; out then releases it.
  out.Attach(CreateMemoryRowset({{u"Key", DBTYPE_I4, 4}, {value, DBTYPE_I4, 4}}, std::move(r)));
  return out;
}

// Creates the object directly, bypassing the manager, so it carries no join number. EXPECT is used
// because gtest's ASSERT macros need a function returning void.
CComPtr<IPrJoinDescription> NewDescription() {
  CComPtr<IPrJoinDescription> d;
  EXPECT_EQ(com::Object<PrJoinDescription>::CreateInstance(IID_IPrJoinDescription, reinterpret_cast<void**>(&d.p)),
            S_OK);
  return d;
}

// Reads from the rowset's current position and leaves it at the end, so a second read of the same
// rowset needs RestartPosition first. Any result other than S_OK ends the loop.
std::vector<std::string> ReadAll(IRowset* rowset) {
  RowsetReader reader;
  EXPECT_EQ(reader.Open(rowset), S_OK);
  std::vector<std::string> rows;
  while (reader.Next() == S_OK) {
    std::string row;
    for (std::size_t c = 0; c < reader.Columns().size(); ++c) {
      std::int32_t v;
      std::memcpy(&v, reader.Value(c), 4);
      row.append(c ? "," : "").append(std::to_string(v));
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(Description, DefaultsAndResolution) {
  auto d = NewDescription();
  // These start at values other than the ones expected below, so a getter that wrote nothing would
  // fail the check.
  ULONG range = 0, map = 0, type = 0;
  LONG number = 0, flag = 5, cache = 0;
  d->GetRBAInfo(&range, &map);
  d->get_JoinNumber(&number);
  d->get_JoinType(&type);
  d->GetMismatchFlag(&flag);
  EXPECT_EQ(range, 255u);
  EXPECT_EQ(map, 255u);
  EXPECT_EQ(number, -1);
  EXPECT_EQ(type, 1u);
  EXPECT_EQ(flag, 0);
  // The setter accepts 0, yet the getter still reports 1.
  EXPECT_EQ(d->put_m_UseCache(0), S_OK);
  d->get_m_UseCache(&cache);
  EXPECT_EQ(cache, 1);
  EXPECT_EQ(d->SetJoinType(Bstr(u"outer")), S_OK);
  d->get_JoinType(&type);
  EXPECT_EQ(type, 2u);
  EXPECT_EQ(d->SetJoinType(Bstr(u"Full")), E_INVALIDARG);
  // A refused name leaves the earlier type, 2, in place.
  d->get_JoinType(&type);
  EXPECT_EQ(type, 2u);

  auto t0 = KeyValue({{1, 1}}, u"Count");
  // Names compare exactly: "count" does not find "Count".
  EXPECT_EQ(d->AddTable(Bstr(u"t0"), t0.p, -1, Bstr(u"count")), E_INVALIDARG);
  // With columns 0 and 1, index 2 is one past the end. Index -1, as in the neighbouring calls,
  // means the column is looked up by name.
  EXPECT_EQ(d->AddTable(Bstr(u"t0"), t0.p, 2, nullptr), E_INVALIDARG);
  EXPECT_EQ(d->AddTable(Bstr(u"t0"), t0.p, -1, Bstr(u"Key")), S_OK);
  // "T0" finds the table added as "t0", so table names match regardless of case, unlike the column
  // name in AddTable.
  EXPECT_EQ(d->AddSortColumn(-1, Bstr(u"Count"), nullptr, Bstr(u"T0"), 0), S_OK);
  EXPECT_EQ(d->AddSortColumn(0, nullptr, nullptr, Bstr(u"nope"), 0), E_INVALIDARG);
  LONG t = 0, c = 0, asc = 1;
  USHORT ct = 0;
  ASSERT_EQ(d->GetSortKeyByIndex(0, &t, &c, &ct, &asc), S_OK);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(ct, DBTYPE_I4);
  EXPECT_EQ(asc, 0);
  // Key 0 is the only one: the refused AddSortColumn added nothing.
  EXPECT_EQ(d->GetSortKeyByIndex(1, &t, &c, &ct, &asc), E_INVALIDARG);
  // A keys array naming the column count itself adds nothing.
  VARIANT keys;
  VariantInit(&keys);
  keys.vt = VT_ARRAY | VT_I4;
  keys.parray = SafeArrayCreateVector(VT_I4, 0, 1);
  LONG i = 0, two = 2;
  SafeArrayPutElement(keys.parray, &i, &two);
  EXPECT_EQ(d->AddTableEx(Bstr(u"t1"), t0.p, keys), E_FAIL);
  LONG tables = 0;
  d->GetNumOfTables(&tables);
  EXPECT_EQ(tables, 1);
  // The array belongs to keys. Passing a VARIANT by value copies only the pointer, so it is freed
  // here, once.
  VariantClear(&keys);
}

TEST(Manager, NumbersJoinsAndReleasesThem) {
  CComPtr<IJoinManager> m, again;
  ASSERT_EQ(GetJoinManager(&m.p), S_OK);
  ASSERT_EQ(GetJoinManager(&again.p), S_OK);
  EXPECT_EQ(m.p, again.p);  // one manager per process
  CComPtr<IUnknown> a, b;
  ASSERT_EQ(m->CreateNewJoin(&a.p), S_OK);
  ASSERT_EQ(m->CreateNewJoin(&b.p), S_OK);
  CComQIPtr<IPrJoinDescription> da(a.p), db(b.p);
  LONG na = 0, nb = 0;
  da->get_JoinNumber(&na);
  db->get_JoinNumber(&nb);
  // Compared relative to na because the manager outlives a single test, so the first number
  // depends on what ran before.
  EXPECT_EQ(nb, na + 1);
  CComPtr<IUnknown> found;
  EXPECT_EQ(m->GetJoinDescription(nb, &found.p), S_OK);
  // Passing &found.p writes straight over the raw pointer, so the held reference must be dropped
  // before reuse or it would leak.
  found.Release();
  EXPECT_EQ(m->GetJoinDescription(nb + 1, &found.p), E_INVALIDARG);
  EXPECT_EQ(m->ReleaseJoin(nb + 1), E_INVALIDARG);
  EXPECT_EQ(m->ReleaseJoin(na), S_OK);
  EXPECT_EQ(m->GetJoinDescription(na, &found.p), E_INVALIDARG);
}

TEST(JoinedRowset, ExecutesTheNamedJoinAndServesItsRows) {
  CComPtr<IJoinManager> m;
  ASSERT_EQ(GetJoinManager(&m.p), S_OK);
  CComPtr<IUnknown> unk;
  ASSERT_EQ(m->CreateNewJoin(&unk.p), S_OK);
  CComQIPtr<IPrJoinDescription> d(unk.p);
  auto t0 = KeyValue({{1, 10}, {2, 20}, {2, 21}, {4, 40}}, u"a");
  auto t1 = KeyValue({{2, 200}, {3, 300}, {4, 400}}, u"b");
  ASSERT_EQ(d->AddTable(Bstr(u"t0"), t0.p, 0, nullptr), S_OK);
  ASSERT_EQ(d->AddTable(Bstr(u"t1"), t1.p, 0, nullptr), S_OK);
  ASSERT_EQ(d->SetJoinType(Bstr(u"Outer")), S_OK);
  LONG number = 0;
  d->get_JoinNumber(&number);

  CComPtr<IUnknown> built;
  ASSERT_EQ(d->BuildRowset(&built.p), S_OK);
  CComQIPtr<IRowset> rowset(built.p);
  ASSERT_TRUE(rowset);
  // Repeated keys pair by occurrence: the first 2 of t0 meets 200, the second finds no partner and
  // gets 0. Key 3 exists only in t1, so t0's value is 0.
  EXPECT_EQ(ReadAll(rowset.p), (std::vector<std::string>{"1,10,0", "2,20,200", "2,21,0", "3,0,300", "4,40,400"}));

  // Command texts with a column selection, run by number through the manager.
  CComPtr<IRowset> selected;
  const std::string text = "Select 1 From Table 1 In_Join_Number " + std::to_string(number);
  ASSERT_EQ(ExecuteJoin(text, nullptr, &selected.p), S_OK);
  EXPECT_EQ(ReadAll(selected.p), (std::vector<std::string>{"1,10,0", "2,20,200", "2,21,0", "3,0,300", "4,40,400"}));
  IRowset* none = nullptr;
  // With a null description and no join number in the text, nothing tells which join to run.
  EXPECT_EQ(ExecuteJoin("Select 1 From Table 0", nullptr, &none), E_FAIL);
  EXPECT_EQ(ExecuteJoin("apples", nullptr, &none), E_FAIL);
  EXPECT_EQ(none, nullptr);

  CComQIPtr<IPrNamedValues> named(rowset.p);
  ASSERT_TRUE(named);
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(named->GetValue(Bstr(u"size"), &v), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 5);
  // A marker value: an unknown name returns S_OK and must leave the variant as it was.
  v.vt = VT_I2;
  v.iVal = 77;
  EXPECT_EQ(named->GetValue(Bstr(u"Width"), &v), S_OK);
  EXPECT_EQ(v.vt, VT_I2);
  EXPECT_EQ(v.iVal, 77);
  ASSERT_EQ(named->GetValue(Bstr(u"EventRatioCookie"), &v), S_OK);
  EXPECT_EQ(v.vt, VT_UI4);
  EXPECT_EQ(v.ulVal, 0xFFFFFFFFu);

  // Sort by output column 1 descending, filter, then back to the join order.
  CComQIPtr<IPostJoinOperations> post(rowset.p);
  ASSERT_TRUE(post);
  ASSERT_EQ(lattisk::testing::SortByColumn(post, 1, 0), S_OK);
  ASSERT_EQ(post->RebuildRowset(), S_OK);
  // The previous ReadAll ran to the end, so without this the next one would start there.
  rowset->RestartPosition(DB_NULL_HCHAPTER);
  // Column 1 runs 40, 21, 20, 10, 0; key 3 comes last through its filled-in 0.
  EXPECT_EQ(ReadAll(rowset.p), (std::vector<std::string>{"4,40,400", "2,21,0", "2,20,200", "1,10,0", "3,0,300"}));
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_I4;
  ref.lVal = 15;
  ASSERT_EQ(post->AddSimpleFilter(1, OP_GT, ref, 0, OP_NOOP), S_OK);
  ref.vt = VT_R8;
  ref.dblVal = 1.0;
  // Had this filter been kept, the row 2,21,0 would be missing after the rebuild, as its column 2
  // is not above 1.
  EXPECT_EQ(post->AddSimpleFilter(2, OP_GT, ref, 0, OP_AND), E_INVALIDARG);  // a real for an integer column
  ASSERT_EQ(post->RebuildRowset(), S_OK);
  rowset->RestartPosition(DB_NULL_HCHAPTER);
  EXPECT_EQ(ReadAll(rowset.p), (std::vector<std::string>{"4,40,400", "2,21,0", "2,20,200"}));
  EXPECT_EQ(post->CloseSnapshot(0), E_NOTIMPL);
  EXPECT_EQ(post->GotoSnapshot(7), E_INVALIDARG);
  // Undoes the sort along with the filter, and here no RebuildRowset is needed before reading.
  ASSERT_EQ(post->ResetFilters(), S_OK);
  rowset->RestartPosition(DB_NULL_HCHAPTER);
  EXPECT_EQ(ReadAll(rowset.p), (std::vector<std::string>{"1,10,0", "2,20,200", "2,21,0", "3,0,300", "4,40,400"}));
}

TEST(JoinedRowset, RefusalsOfTheExecuteStep) {
  auto empty = NewDescription();
  IRowset* out = nullptr;
  EXPECT_EQ(ExecuteJoin("0", empty.p, &out), E_UNEXPECTED);  // no tables
  auto rba = NewDescription();
  // A column merely named "len" does not become the range column.
  auto t0 = KeyValue({{1, 1}}, u"len");
  ASSERT_EQ(rba->AddTable(Bstr(u"t0"), t0.p, 0, nullptr), S_OK);
  ASSERT_EQ(rba->SetJoinType(Bstr(u"RBA")), S_OK);
  EXPECT_EQ(ExecuteJoin("0", rba.p, &out), E_INVALIDARG);  // no range column
  // Unlike SetJoinType, this setter takes an unknown type; the refusal comes only at execution.
  ASSERT_EQ(rba->put_JoinType(42), S_OK);
  EXPECT_EQ(ExecuteJoin("0", rba.p, &out), E_INVALIDARG);  // no such join type
  EXPECT_EQ(out, nullptr);
}

// Bytes the heap holds for the program right now.
std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  // Counts bytes in allocated blocks rather than process size, which may stay high after frees.
  return mallinfo2().uordblks;
#endif
}

TEST(JoinedRowset, ManyJoinsOpenedAndReleasedKeepMemoryFlat) {
  CComPtr<IJoinManager> m;
  ASSERT_EQ(GetJoinManager(&m.p), S_OK);
  // A failed ASSERT leaves only this lambda, not the test.
  auto round = [&] {
    CComPtr<IUnknown> unk;
    ASSERT_EQ(m->CreateNewJoin(&unk.p), S_OK);
    CComQIPtr<IPrJoinDescription> d(unk.p);
    auto t0 = KeyValue({{1, 1}, {2, 2}}, u"v");
    ASSERT_EQ(d->AddTable(Bstr(u"t0"), t0.p, 0, nullptr), S_OK);
    CComPtr<IUnknown> rowset;
    ASSERT_EQ(d->BuildRowset(&rowset.p), S_OK);
    LONG number = 0;
    d->get_JoinNumber(&number);
    // Drops the manager's hold on the join; the local pointers release theirs when the round ends.
    ASSERT_EQ(m->ReleaseJoin(number), S_OK);
  };
  // Warm-up rounds, so that one-time allocations fall before the baseline.
  for (int i = 0; i < 50; ++i) round();
  const std::size_t before = HeapInUse();
  // The limit allows about 82 bytes a round (32768 / 400), while keeping a kilobyte per join would
  // add some 400 KB.
  for (int i = 0; i < 400; ++i) round();
  // One kept join costs more than a kilobyte (description, rowset, row
  // store, input table); what may grow is the manager's list of numbers.
  EXPECT_LT(HeapInUse(), before + 32 * 1024);
}

}  // namespace
}  // namespace lattisk
