// The rowset layer end to end: the in-memory provider read through the
// consumer reader, the conversions, fetching in both directions, handles and
// accessor checks.
#include <gtest/gtest.h>

#include <cstring>

#include "base/text.h"
#include "com/runtime.h"
#include "oleaut/bstr.h"
#include "oledb/memory_rowset.h"
#include "oledb/reader.h"

namespace pelorin::oledb {
namespace {

// Runs the in-memory rowset through its public interfaces and through RowsetReader, comparing rows
// as joined text or as raw handles. Data starts as memory cells, is converted into the type a
// binding asks for, and is read only after its status says it is not null. Handles are counted: a
// fetch or AddRefRows adds a reference, ReleaseRows takes one away, and a handle at 0 is refused.
// The fetch position is shared by successive calls on one rowset, so the order of calls within a
// test matters.
std::vector<ColumnDesc> Columns() {
  return {{u"id", DBTYPE_I4, 4},      {u"addr", DBTYPE_UI4, 4},   {u"share", DBTYPE_R8, 8},
          {u"module", DBTYPE_STR, 8}, {u"path", DBTYPE_WSTR, 16}, {u"name", DBTYPE_BSTR, 0}};
}

// Attach takes over the reference that creation returns without adding another, so the pointer's
// destructor frees the rowset. The cells cover edge cases: an address above the signed 32-bit
// range, nulls (MemoryCell{}) and, in row 3, a path that is empty but not null.
CComPtr<IRowset> Sample() {
  CComPtr<IRowset> r;
  r.Attach(CreateMemoryRowset(
      Columns(), {{1, 0x80000000u, 0.5, std::string("a.dll"), std::u16string(u"c:\\a"), std::u16string(u"one")},
                  {2, 7u, MemoryCell{}, std::string("b.dll"), std::u16string(u"c:\\b"), MemoryCell{}},
                  {3, 9u, 2.25, std::string("c.dll"), std::u16string(u""), std::u16string(u"three")}}));
  return r;
}

// A binding of the value alone, into 8 bytes at the buffer's start.
DBBINDING ValueBinding(DBORDINAL ordinal, DBTYPE type) {
  // Zeroing leaves the value's offset at 0. With only the value part bound, no status or length is
  // written to the buffer.
  DBBINDING b{};
  b.iOrdinal = ordinal;
  b.dwPart = DBPART_VALUE;
  b.wType = type;
  b.cbMaxLen = 8;
  return b;
}

TEST(RowsetReader, ReadsEveryColumnForwardAndAgain) {
  auto rowset = Sample();
  ASSERT_TRUE(rowset);
  RowsetReader reader;
  ASSERT_EQ(reader.Open(rowset.p), S_OK);
  ASSERT_EQ(reader.Columns().size(), 6u);
  EXPECT_EQ(reader.Columns()[3].name, "module");
  // The second pass proves that Restart leads back to the first row and that nothing from the
  // first pass lingers.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::string> seen;
    while (reader.Next() == S_OK) {
      std::int32_t id;
      std::memcpy(&id, reader.Value(0), 4);
      std::uint32_t addr;
      std::memcpy(&addr, reader.Value(1), 4);
      // The status is tested first, since a null column has no number to read. to_string prints
      // six decimals, so 0.5 becomes 0.500000.
      std::string share =
          reader.Status(2) == DBSTATUS_S_ISNULL ? "null" : std::to_string(*static_cast<const double*>(reader.Value(2)));
      seen.push_back(std::to_string(id) + "|" + std::to_string(addr) + "|" + share + "|" +
                     std::string(reader.Narrow(3)) + "|" + Utf16ToUtf8(reader.Wide(4)) + "|" +
                     (reader.Status(5) == DBSTATUS_S_ISNULL ? "null" : std::string(Utf16ToUtf8(reader.Wide(5)))));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1|2147483648|0.500000|a.dll|c:\\a|one", "2|7|null|b.dll|c:\\b|null",
                                              "3|9|2.250000|c.dll||three"}));
    // The loop has already met the end once; asking again must give the same answer.
    EXPECT_EQ(reader.Next(), DB_S_ENDOFROWSET);
    ASSERT_EQ(reader.Restart(), S_OK);
  }
}

// A null text after a text reads empty, not as the row before left the
// buffer; a text longer than its column reads cut to the column's size.
TEST(RowsetReader, NullAndCutTextsReadAsTheirRowGivesThem) {
  CComPtr<IRowset> rowset;
  rowset.Attach(CreateMemoryRowset({{u"module", DBTYPE_STR, 8}, {u"path", DBTYPE_WSTR, 8}},
                                   {{std::string("a.dll"), std::u16string(u"c:\\a")},
                                    {MemoryCell{}, MemoryCell{}},
                                    {std::string("c.dll"), std::u16string(u"c:\\longer\\path")}}));
  RowsetReader reader;
  ASSERT_EQ(reader.Open(rowset.p), S_OK);
  std::vector<std::string> seen;
  while (reader.Next() == S_OK) seen.push_back(std::string(reader.Narrow(0)) + "|" + Utf16ToUtf8(reader.Wide(1)));
  // The path column holds 8 characters, so c:\longer\path is cut to c:\longe. Row 2 gives a lone
  // bar because both of its texts read empty.
  EXPECT_EQ(seen, (std::vector<std::string>{"a.dll|c:\\a", "|", "c.dll|c:\\longe"}));
}

TEST(Convert, TableOfConversions) {
  const std::int32_t i4 = -5;
  const std::uint32_t ui4 = 0xFFFFFFFFu;
  const double r8 = 2.5;
  // The source value keeps only a pointer to the number, so the locals above must outlive the
  // table of cases.
  auto number = [](DBTYPE t, const void* p) {
    SourceValue v;
    v.type = t;
    v.status = DBSTATUS_S_OK;
    v.data = p;
    return v;
  };
  SourceValue text;
  text.type = DBTYPE_WSTR;
  text.status = DBSTATUS_S_OK;
  text.wide = u"hello";
  // The size limit for text counts the terminating NUL: with a limit of 4, hello becomes hel plus
  // NUL and reports truncation. 0xFFFFFFFF fits as text but not as a signed 32-bit number, so that
  // case overflows.
  struct {
    const char* name;
    SourceValue src;
    DBTYPE to;
    DBLENGTH max;
    DBSTATUS status;
    std::string shown;  // the value as STR, or "" for other checks
  } cases[] = {
      {"i4 to str", number(DBTYPE_I4, &i4), DBTYPE_STR, 16, DBSTATUS_S_OK, "-5"},
      {"ui4 to str", number(DBTYPE_UI4, &ui4), DBTYPE_STR, 16, DBSTATUS_S_OK, "4294967295"},
      {"r8 to str", number(DBTYPE_R8, &r8), DBTYPE_STR, 16, DBSTATUS_S_OK, "2.5"},
      {"wstr to str truncated", text, DBTYPE_STR, 4, DBSTATUS_S_TRUNCATED, "hel"},
      {"ui4 to i4 overflows", number(DBTYPE_UI4, &ui4), DBTYPE_I4, 4, DBSTATUS_E_DATAOVERFLOW, ""},
      {"text to i4 refused", text, DBTYPE_I4, 4, DBSTATUS_E_CANTCONVERTVALUE, ""},
      {"i4 to r8", number(DBTYPE_I4, &i4), DBTYPE_R8, 8, DBSTATUS_S_OK, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    unsigned char buf[32] = {};
    DBLENGTH len = 0;
    EXPECT_EQ(Convert(c.src, c.to, buf, c.max, &len), c.status);
    // An empty expected text skips this comparison, so the i4 to r8 case checks only its status
    // here; its value is checked after the loop.
    if (!c.shown.empty()) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buf)), c.shown);
    }
  }
  double d = 0;
  ASSERT_EQ(Convert(number(DBTYPE_I4, &i4), DBTYPE_R8, &d, 8, nullptr), DBSTATUS_S_OK);
  EXPECT_EQ(d, -5.0);
  // A BSTR is always a fresh copy the consumer frees.
  BSTR a = nullptr, b = nullptr;
  SourceValue bstr;
  bstr.type = DBTYPE_BSTR;
  bstr.status = DBSTATUS_S_OK;
  bstr.wide = u"pool";
  ASSERT_EQ(Convert(bstr, DBTYPE_BSTR, &a, 8, nullptr), DBSTATUS_S_OK);
  ASSERT_EQ(Convert(bstr, DBTYPE_BSTR, &b, 8, nullptr), DBSTATUS_S_OK);
  // Two conversions of one source must give different pointers, as each is freed separately below.
  EXPECT_NE(a, b);
  EXPECT_EQ(oleaut::BstrView(a), u"pool");
  SysFreeString(a);
  SysFreeString(b);
  // The VARIANT goes in uninitialised, so the conversion has to fill it without relying on its old
  // contents. The type stays unsigned, which keeps 4294967295 from turning into -1.
  VARIANT v;
  ASSERT_EQ(Convert(number(DBTYPE_UI4, &ui4), DBTYPE_VARIANT, &v, sizeof v, nullptr), DBSTATUS_S_OK);
  EXPECT_EQ(v.vt, VT_UI4);
  EXPECT_EQ(v.ulVal, ui4);
  EXPECT_FALSE(CanConvert(DBTYPE_WSTR, DBTYPE_I4));
  EXPECT_TRUE(CanConvert(DBTYPE_I4, DBTYPE_BSTR));
}

TEST(RowsetBase, FetchesBackwardsAndKeepsHandleCounts) {
  auto rowset = Sample();
  HROW rows[3];
  // A non-null pointer makes GetNextRows fill this array instead of allocating one.
  HROW* p = rows;
  DBCOUNTITEM got = 0;
  ASSERT_EQ(rowset->GetNextRows(DB_NULL_HCHAPTER, 0, 2, &got, &p), S_OK);
  ASSERT_EQ(got, 2u);
  // Back from after row 2: row 2, then row 1.
  HROW back[2];
  HROW* q = back;
  ASSERT_EQ(rowset->GetNextRows(DB_NULL_HCHAPTER, 0, -2, &got, &q), S_OK);
  EXPECT_EQ(back[0], rows[1]);
  EXPECT_EQ(back[1], rows[0]);
  CComQIPtr<IRowsetIdentity> identity(rowset.p);
  // S_OK and S_FALSE are both success codes, so a SUCCEEDED test could not tell same from
  // different.
  EXPECT_EQ(identity->IsSameRow(back[0], rows[1]), S_OK);
  EXPECT_EQ(identity->IsSameRow(back[0], rows[0]), S_FALSE);
  DBREFCOUNT counts[2];
  // Both rows were fetched twice and stand at 2. Releasing the first array leaves 1 each,
  // releasing the second leaves 0, and one more release is an error.
  ASSERT_EQ(rowset->ReleaseRows(2, rows, nullptr, counts, nullptr), S_OK);
  EXPECT_EQ(counts[0], 1u);
  ASSERT_EQ(rowset->ReleaseRows(2, back, nullptr, counts, nullptr), S_OK);
  EXPECT_EQ(counts[0], 0u);
  EXPECT_EQ(rowset->ReleaseRows(1, back, nullptr, nullptr, nullptr), DB_E_ERRORSOCCURRED);
  // Past the end, and before the start.
  ASSERT_EQ(rowset->GetNextRows(DB_NULL_HCHAPTER, 5, 1, &got, &p), DB_S_ENDOFROWSET);
  EXPECT_EQ(got, 0u);
  // The backward fetch left the position before row 1, and the failed skip of 5 must not move it
  // to the end, or stepping back by 1 would find row 3.
  ASSERT_EQ(rowset->GetNextRows(DB_NULL_HCHAPTER, -1, 1, &got, &p), DB_S_ENDOFROWSET);
}

// Many handles held at once keep their own counts, released in any order;
// a handle released to 0 no longer reads its row.
TEST(RowsetBase, ManyHeldHandlesKeepTheirCounts) {
  constexpr int kRows = 20;
  std::vector<std::vector<MemoryCell>> cells;
  for (int i = 0; i < kRows; ++i) cells.push_back({static_cast<std::int32_t>(i)});
  CComPtr<IRowset> rowset;
  rowset.Attach(CreateMemoryRowset({{u"id", DBTYPE_I4, 4}}, cells));
  HROW rows[kRows];
  HROW* p = rows;
  DBCOUNTITEM got = 0;
  ASSERT_EQ(rowset->GetNextRows(DB_NULL_HCHAPTER, 0, kRows, &got, &p), S_OK);
  ASSERT_EQ(got, static_cast<DBCOUNTITEM>(kRows));
  // A second reference to every third handle.
  std::vector<HROW> again;
  // Takes handles 0, 3, 6 and so on to 18, seven in all, which will outlive the first round of
  // releases.
  for (int i = 0; i < kRows; i += 3) again.push_back(rows[i]);
  std::vector<DBREFCOUNT> counts(again.size());
  ASSERT_EQ(rowset->AddRefRows(again.size(), again.data(), counts.data(), nullptr), S_OK);
  for (DBREFCOUNT n : counts) EXPECT_EQ(n, 2u);
  for (int i = kRows - 1; i >= 0; --i) {
    // 9 is a count no release here can give, so a count left unwritten would show.
    DBREFCOUNT left = 9;
    ASSERT_EQ(rowset->ReleaseRows(1, &rows[i], nullptr, &left, nullptr), S_OK) << i;
    EXPECT_EQ(left, i % 3 == 0 ? 1u : 0u) << i;
  }
  CComQIPtr<IAccessor> accessor(rowset.p);
  const DBBINDING b = ValueBinding(1, DBTYPE_I4);
  HACCESSOR h = 0;
  ASSERT_EQ(accessor->CreateAccessor(DBACCESSOR_ROWDATA, 1, &b, 0, &h, nullptr), S_OK);
  // Handles whose index divides by 3 still hold one reference and read their own id; the others
  // were released to 0 and are refused.
  for (int i = 0; i < kRows; ++i) {
    std::int32_t id = -1;
    EXPECT_EQ(rowset->GetData(rows[i], h, &id), i % 3 == 0 ? S_OK : DB_E_BADROWHANDLE) << i;
    if (i % 3 == 0) {
      EXPECT_EQ(id, i);
    }
  }
  CComQIPtr<IRowsetIdentity> identity(rowset.p);
  EXPECT_EQ(identity->IsSameRow(rows[0], rows[18]), S_FALSE);
  // Both arguments are the same handle, yet the call fails: validity is checked before equality.
  EXPECT_EQ(identity->IsSameRow(rows[1], rows[1]), DB_E_BADROWHANDLE);
  EXPECT_EQ(rowset->ReleaseRows(again.size(), again.data(), nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(rowset->ReleaseRows(1, &rows[0], nullptr, nullptr, nullptr), DB_E_ERRORSOCCURRED);
  accessor->ReleaseAccessor(h, nullptr);
}

TEST(RowsetBase, AccessorsAreChecked) {
  auto rowset = Sample();
  CComQIPtr<IAccessor> accessor(rowset.p);
  // The sample has six columns, so ordinals 0 and 7 fall just outside the range. Ordinal 5 is the
  // wide text path, which cannot become an I4.
  struct {
    DBBINDING b;
    DBACCESSORFLAGS flags;
    HRESULT hr;
    DBBINDSTATUS status;
  } cases[] = {
      {ValueBinding(1, DBTYPE_I4), DBACCESSOR_ROWDATA, S_OK, DBBINDSTATUS_OK},
      {ValueBinding(0, DBTYPE_I4), DBACCESSOR_ROWDATA, DB_E_ERRORSOCCURRED, DBBINDSTATUS_BADORDINAL},
      {ValueBinding(7, DBTYPE_I4), DBACCESSOR_ROWDATA, DB_E_ERRORSOCCURRED, DBBINDSTATUS_BADORDINAL},
      {ValueBinding(5, DBTYPE_I4), DBACCESSOR_ROWDATA, DB_E_ERRORSOCCURRED, DBBINDSTATUS_UNSUPPORTEDCONVERSION},
      {ValueBinding(1, DBTYPE_I4 | DBTYPE_BYREF), DBACCESSOR_ROWDATA, DB_E_ERRORSOCCURRED, DBBINDSTATUS_BADBINDINFO},
      {ValueBinding(1, DBTYPE_I4), DBACCESSOR_ROWDATA | DBACCESSOR_PASSBYREF, DB_E_BADACCESSORFLAGS, DBBINDSTATUS_OK},
  };
  for (auto& c : cases) {
    HACCESSOR h = 0;
    // Starts as OK because bad accessor flags refuse the call as a whole, without blaming the
    // binding.
    DBBINDSTATUS status = DBBINDSTATUS_OK;
    EXPECT_EQ(accessor->CreateAccessor(c.flags, 1, &c.b, 0, &h, &status), c.hr);
    EXPECT_EQ(status, c.status);
    // Only a created accessor has a nonzero handle. Its single reference drops to 0 on release,
    // after which the handle is no longer accepted.
    if (h) {
      DBREFCOUNT left = 9;
      EXPECT_EQ(accessor->ReleaseAccessor(h, &left), S_OK);
      EXPECT_EQ(left, 0u);
      EXPECT_EQ(accessor->ReleaseAccessor(h, &left), DB_E_BADACCESSORHANDLE);
    }
  }
}

// A fetch that runs past either end answers the rows up to it; the handles
// read their own rows, and a row shorter than the columns reads null past its
// last cell.
TEST(RowsetBase, FetchesRunningPastAnEndAndShortRows) {
  CComPtr<IRowset> rowset;
  // The rows hold 5, 1 and 6 cells for six columns: row 1 lacks only its name, while row 2 has an
  // id and nothing else.
  rowset.Attach(CreateMemoryRowset(
      Columns(), {{1, 5u, 0.5, std::string("a.dll"), std::u16string(u"c:\\a")},
                  {2},
                  {3, 9u, 2.25, std::string("cc.dll"), std::u16string(u"c:\\cc"), std::u16string(u"three")}}));
  ASSERT_TRUE(rowset);
  RowsetReader reader;
  ASSERT_EQ(reader.Open(rowset.p), S_OK);
  std::vector<std::string> seen;
  while (reader.Next() == S_OK) {
    std::string line;
    for (std::size_t c = 3; c < 6; ++c) {
      if (reader.Status(c) == DBSTATUS_S_ISNULL)
        line += "null|";
      else
        line += (c == 3 ? std::string(reader.Narrow(c)) : Utf16ToUtf8(reader.Wide(c))) + "|";
    }
    seen.push_back(line);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a.dll|c:\\a|null|", "null|null|null|", "cc.dll|c:\\cc|three|"}));

  struct {
    DBROWCOUNT before;  // rows fetched (and released) first
    DBROWOFFSET offset;
    DBROWCOUNT count;
    HRESULT hr;
    std::vector<HROW> rows;  // the handles fetched: row ids + 1
  } cases[] = {
      {0, 1, 5, DB_S_ENDOFROWSET, {2, 3}},      // forward past the end
      {3, 0, -5, DB_S_ENDOFROWSET, {3, 2, 1}},  // back past the start
      {2, 0, -1, S_OK, {2}},
      {1, -1, 1, S_OK, {1}},
      {0, 3, 2, DB_S_ENDOFROWSET, {}},
      {0, 4, 1, DB_S_ENDOFROWSET, {}},
  };
  // The position lies between rows. With one row fetched first, offset -1 steps back to the start
  // and count 1 reads row 1 again. With three fetched, count -5 gives rows 3, 2 and 1, then meets
  // the start, so the end code comes with three handles.
  for (const auto& c : cases) {
    ASSERT_EQ(rowset->RestartPosition(DB_NULL_HCHAPTER), S_OK);
    HROW first[3];
    HROW* p = first;
    DBCOUNTITEM got = 0;
    if (c.before) {
      ASSERT_EQ(rowset->GetNextRows(DB_NULL_HCHAPTER, 0, c.before, &got, &p), S_OK);
      // Released before the fetch under test, so no references carry over into it or into the next
      // restart.
      ASSERT_EQ(rowset->ReleaseRows(got, first, nullptr, nullptr, nullptr), S_OK);
    }
    // A null pointer asks GetNextRows to allocate the handle array, which the caller frees with
    // CoTaskMemFree; that accepts null when no array came back.
    HROW* out = nullptr;
    got = 9;
    EXPECT_EQ(rowset->GetNextRows(DB_NULL_HCHAPTER, c.offset, c.count, &got, &out), c.hr);
    // The count must have been overwritten, even with 0, because it bounds this range; 0 gives an
    // empty list.
    EXPECT_EQ(std::vector<HROW>(out, out + got), c.rows) << c.before << " " << c.offset << " " << c.count;
    if (got) {
      EXPECT_EQ(rowset->ReleaseRows(got, out, nullptr, nullptr, nullptr), S_OK);
    }
    CoTaskMemFree(out);
  }
}

}  // namespace
}  // namespace pelorin::oledb
