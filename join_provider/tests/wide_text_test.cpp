// Wide-text keys from outside: joins, sorts and filters asked of the
// registered server through COM (the join manager by ProgID, BuildRowset, the
// joined rowset's post-join operations), over keys that differ in case beyond
// A to Z. The peer is SQLite with a collation whose folding comes from ICU
// (u_foldCase, the simple case folding), so neither the folding data nor the
// join logic is the provider's own.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <random>

#include "base/text.h"
#include "com/runtime.h"
#include "join_provider/lattisk.h"
#include "join_provider/row_store.h"
#include "oleaut/bstr.h"
#include "oleaut/safearray.h"
#include "oledb/memory_rowset.h"
#include "oledb/reader.h"
#include "oracle_sql.h"
#include "post_join.h"

namespace lattisk {
namespace {

using namespace lattisk::testing;
using pelorin::oledb::MemoryCell;

// The peer's folding: each code point through ICU, the folded texts compared
// by UTF-16 code units.
std::u16string IcuFold(std::u16string_view s) {
  std::u16string out;
  for (int32_t i = 0; i < int32_t(s.size());) {
    UChar32 c;
    U16_NEXT(s.data(), i, int32_t(s.size()), c);
    c = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    if (U_IS_BMP(c))
      out.push_back(char16_t(c));
    else {
      out.push_back(char16_t(U16_LEAD(c)));
      out.push_back(char16_t(U16_TRAIL(c)));
    }
  }
  return out;
}
int PeerCompare(std::u16string_view a, std::u16string_view b) {
  const int c = IcuFold(a).compare(IcuFold(b));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
int SqlFoldCollation(void*, int alen, const void* a, int blen, const void* b) {
  return PeerCompare({static_cast<const char16_t*>(a), std::size_t(alen) / 2},
                     {static_cast<const char16_t*>(b), std::size_t(blen) / 2});
}

// The text of one output value, as the oracle's rows carry it.
std::u16string KeyText(const Out& o) { return Utf8ToUtf16(std::get<std::string>(o)); }

// Letters with their case variants: ASCII, Latin-1, the Kelvin and Angstrom
// signs, long s, sharp s and its capital, Greek final sigma, micro and ohm,
// Cyrillic, title-case digraphs, Cherokee (whose small letters fold to the
// capitals) and Deseret (outside the BMP). Dotted capital I and dotless i have
// no simple folding and stay apart from i.
const std::vector<std::vector<std::u16string>> kLetters = {
    {u"a", u"A"},
    {u"k", u"K", u"\u212A"},
    {u"s", u"S", u"\u017F"},
    {u"\u00E9", u"\u00C9"},
    {u"\u00E0", u"\u00C0"},
    {u"\u00E5", u"\u00C5", u"\u212B"},
    {u"\u00DF", u"\u1E9E"},
    {u"\u03C3", u"\u03A3", u"\u03C2"},
    {u"\u03BC", u"\u039C", u"\u00B5"},
    {u"\u03C9", u"\u03A9", u"\u2126"},
    {u"\u0436", u"\u0416"},
    {u"\u01C6", u"\u01C5", u"\u01C4"},
    {u"\u13A0", u"\uAB70"},
    {u"\U00010428", u"\U00010400"},
    {u"i", u"I"},
    {u"\u0130"},
    {u"\u0131"},
    {u"z", u"Z"},
};

// A table (k, v) of rows keyed by words of the pool, each letter in a random
// case, sorted by the peer's order (equal keys keep their drawn order).
std::vector<std::vector<MemoryValue>> CaseTable(std::mt19937& rng, const std::vector<std::vector<int>>& words,
                                                int rows) {
  std::vector<std::vector<MemoryValue>> out;
  for (int r = 0; r < rows; ++r) {
    std::u16string key;
    for (int letter : words[rng() % words.size()]) {
      const auto& variants = kLetters[std::size_t(letter)];
      key += variants[rng() % variants.size()];
    }
    out.push_back({key, std::int32_t(rng() % 2000) - 1000});
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) {
    return PeerCompare(std::get<std::u16string>(x[0]), std::get<std::u16string>(y[0])) < 0;
  });
  return out;
}

CComPtr<IRowset> MemoryTable(DBTYPE key_type, const std::vector<std::vector<MemoryValue>>& rows) {
  std::vector<std::vector<MemoryCell>> cells;
  for (const auto& r : rows) {
    const auto& k = std::get<std::u16string>(r[0]);
    cells.push_back(
        {key_type == DBTYPE_STR ? MemoryCell(Utf16ToUtf8(k)) : MemoryCell(k), std::get<std::int32_t>(r[1])});
  }
  CComPtr<IRowset> t;
  t.Attach(pelorin::oledb::CreateMemoryRowset({{u"k", key_type, 16}, {u"v", DBTYPE_I4, 4}}, std::move(cells)));
  return t;
}

struct Joined {
  CComPtr<IPrJoinDescription> description;
  CComPtr<IRowset> rowset;
};

// A join of the tables on column 0, asked of the server the way a consumer
// asks: the manager by ProgID, a description, BuildRowset.
Joined BuildJoin(const char16_t* type, bool on_keys, const std::vector<CComPtr<IRowset>>& tables) {
  Joined j;
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(u"Lattisk.JoinManager.1", &clsid), S_OK);
  CComPtr<IJoinManager> manager;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IJoinManager, reinterpret_cast<void**>(&manager.p)), S_OK);
  if (!manager) return j;
  CComPtr<IUnknown> unk;
  EXPECT_EQ(manager->CreateNewJoin(&unk.p), S_OK);
  j.description = CComQIPtr<IPrJoinDescription>(unk.p);
  if (!j.description) return j;
  for (std::size_t t = 0; t < tables.size(); ++t) {
    BSTR name = oleaut::AllocBstr(std::u16string(u"t").append(Utf8ToUtf16(std::to_string(t))));
    EXPECT_EQ(j.description->AddTable(name, tables[t].p, 0, nullptr), S_OK);
    SysFreeString(name);
  }
  BSTR tname = oleaut::AllocBstr(type);
  EXPECT_EQ(j.description->SetJoinType(tname), S_OK);
  SysFreeString(tname);
  j.description->put_MergeOnKeys(on_keys ? 1 : 0);
  CComPtr<IUnknown> built;
  EXPECT_EQ(j.description->BuildRowset(&built.p), S_OK);
  j.rowset = CComQIPtr<IRowset>(built.p);
  return j;
}

// The rowset's current view, values as the oracle gives them.
Rows ReadRows(IRowset* rowset) {
  Rows rows;
  if (!rowset) return rows;
  rowset->RestartPosition(DB_NULL_HCHAPTER);
  pelorin::oledb::RowsetReader reader;
  EXPECT_EQ(reader.Open(rowset), S_OK);
  while (reader.Next() == S_OK) {
    std::vector<Out> r;
    for (std::size_t c = 0; c < reader.Columns().size(); ++c) {
      switch (reader.Columns()[c].type) {
        case DBTYPE_I4: r.push_back(std::int64_t(*static_cast<const std::int32_t*>(reader.Value(c)))); break;
        case DBTYPE_BSTR:
        case DBTYPE_WSTR: r.push_back(Utf16ToUtf8(reader.Wide(c))); break;
        case DBTYPE_STR: r.push_back(std::string(reader.Narrow(c))); break;
        default: r.emplace_back();
      }
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

std::string Show(const std::vector<Out>& row) {
  std::string s = "(";
  for (const auto& v : row) {
    if (s.size() > 1) s += ", ";
    if (auto* t = std::get_if<std::string>(&v))
      s += '"' + *t + '"';
    else if (auto* i = std::get_if<std::int64_t>(&v))
      s += std::to_string(*i);
    else
      s += "null";
  }
  return s + ")";
}
// The first place two row lists part, for a short failure message.
std::string FirstDifference(const Rows& got, const Rows& want) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "rows " + std::to_string(got.size()) + ", expected " + std::to_string(want.size()) + "; at row " +
         std::to_string(i) + ": " + (i < got.size() ? Show(got[i]) : "none") + ", expected " +
         (i < want.size() ? Show(want[i]) : "none");
}

std::vector<std::vector<MemoryValue>> Keys(std::initializer_list<const char16_t*> keys) {
  std::vector<std::vector<MemoryValue>> rows;
  std::int32_t v = 1;
  for (const char16_t* k : keys) rows.push_back({std::u16string(k), v++});
  return rows;
}

TEST(WideTextKeys, CaseBeyondAsciiMatches) {
  const struct {
    const char* what;
    DBTYPE type;
    std::vector<std::vector<MemoryValue>> t0, t1;
    std::vector<std::string> keys;  // the inner join's keys, as table 0 spells them
  } cases[] = {
      {"e acute against its capital", DBTYPE_WSTR, Keys({u"\u00E9"}), Keys({u"\u00C9"}), {"\u00E9"}},
      {"ASCII as before", DBTYPE_WSTR, Keys({u"a"}), Keys({u"A"}), {"a"}},
      // Folded, "à" < "É" < "Ω" < "Ж"; folded only from A to Z table 0 looks
      // out of order and every row is lost.
      {"a merge over the folded order",
       DBTYPE_WSTR,
       Keys({u"\u00E0", u"\u00C9", u"\u03A9", u"\u0416"}),
       Keys({u"\u00C0", u"\u00E9", u"\u03C9", u"\u0436"}),
       {"\u00E0", "\u00C9", "\u03A9", "\u0416"}},
      {"sigma in three forms",
       DBTYPE_WSTR,
       Keys({u"\u03A3a", u"\u03C3b"}),
       Keys({u"\u03C2A", u"\u03A3B"}),
       {"\u03A3a", "\u03C3b"}},
      {"outside the BMP", DBTYPE_WSTR, Keys({u"\U00010400"}), Keys({u"\U00010428"}), {"\U00010400"}},
      {"Kelvin sign", DBTYPE_WSTR, Keys({u"\u212A"}), Keys({u"k"}), {"\u212A"}},
      {"sharp s is not ss", DBTYPE_WSTR, Keys({u"\u00DF"}), Keys({u"ss"}), {}},
      {"dotted capital I has no simple fold", DBTYPE_WSTR, Keys({u"\u0130"}), Keys({u"i"}), {}},
      {"narrow text stays byte by byte", DBTYPE_STR, Keys({u"\u00E9"}), Keys({u"\u00C9"}), {}},
      {"narrow text, the same bytes", DBTYPE_STR, Keys({u"\u00E9"}), Keys({u"\u00E9"}), {"\u00E9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Joined j = BuildJoin(u"Inner", false, {MemoryTable(c.type, c.t0), MemoryTable(c.type, c.t1)});
    ASSERT_TRUE(j.rowset);
    std::vector<std::string> keys;
    for (const auto& r : ReadRows(j.rowset.p)) keys.push_back(std::get<std::string>(r[0]));
    EXPECT_EQ(keys, c.keys);
  }
}

// Generated tables through every merge join, then sorts and filters of the
// result, each checked against the peer.
TEST(WideTextKeys, GeneratedJoinsSortsAndFiltersAgreeWithThePeer) {
  const struct {
    const char16_t* name;
    Case oracle;
  } types[] = {{u"Inner", {JoinType::Inner}},
               {u"Outer", {JoinType::Outer}},
               {u"Outer", {JoinType::Outer, true}},
               {u"Left", {JoinType::Left}},
               {u"LeftAggregate", {JoinType::LeftAggregate}}};
  int differing = 0;
  for (const auto& type : types)
    for (int n : {2, 3})
      for (unsigned seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed * 7919 + unsigned(type.oracle.type) * 31 + unsigned(type.oracle.on_keys) * 7 +
                         unsigned(n));
        std::vector<std::vector<int>> words(std::size_t(rng() % 30) + 5);
        for (auto& w : words) {
          w.resize(rng() % 3 + 1);
          for (int& l : w) l = int(rng() % kLetters.size());
        }
        Sql sql;
        ASSERT_EQ(sqlite3_create_collation_v2(sql.Handle(), "UFOLD", SQLITE_UTF16, nullptr, SqlFoldCollation, nullptr),
                  SQLITE_OK);
        // SQLite 3.40's Bloom filter for joins hashes the key bytes whatever the
        // collation, so it drops rows whose keys are equal only under UFOLD.
        constexpr unsigned kSqliteBloomFilter = 0x00080000;
        sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, sql.Handle(), kSqliteBloomFilter);
        std::vector<CComPtr<IRowset>> tables;
        for (int t = 0; t < n; ++t) {
          auto rows = CaseTable(rng, words, int(rng() % 150) + 20);
          sql.Load(std::string("t").append(std::to_string(t)), {"k TEXT COLLATE UFOLD", "v INTEGER"}, rows);
          tables.push_back(MemoryTable(DBTYPE_WSTR, rows));
        }
        SCOPED_TRACE(::testing::Message() << "type " << int(type.oracle.type) << " on keys " << type.oracle.on_keys
                                          << " tables " << n << " seed " << seed);
        Joined j = BuildJoin(type.name, type.oracle.on_keys, tables);
        ASSERT_TRUE(j.rowset);
        const Rows expected = sql.Query(OracleSql(type.oracle, n));
        const Rows joined = ReadRows(j.rowset.p);
        EXPECT_TRUE(joined == expected) << FirstDifference(joined, expected);
        differing += joined != expected;
        if (joined.empty()) continue;

        CComQIPtr<IPostJoinOperations> post(j.rowset.p);
        ASSERT_TRUE(post);
        // Filtered against a key of the result in a new case: the rows of the
        // join's own order (nothing sorted yet) that the peer's comparison passes.
        std::u16string ref = KeyText(joined[rng() % joined.size()][0]);
        for (char16_t& u : ref) u = rng() % 2 ? char16_t(u_toupper(u)) : u;
        const struct {
          LONG op;
          bool (*pass)(int);
        } filters[] = {{OP_EQ, [](int c) { return c == 0; }}, {OP_LT, [](int c) { return c < 0; }}, {OP_GE, [](int c) {
                                                                                                       return c >= 0;
                                                                                                     }}};
        for (const auto& f : filters) {
          ASSERT_EQ(post->ResetFilters(), S_OK);
          VARIANT v;
          VariantInit(&v);
          v.vt = VT_BSTR;
          v.bstrVal = oleaut::AllocBstr(ref);
          ASSERT_EQ(post->AddSimpleFilter(0, f.op, v, 0, OP_NOOP), S_OK);
          VariantClear(&v);
          ASSERT_EQ(post->RebuildRowset(), S_OK);
          Rows want;
          for (const auto& r : joined)
            if (f.pass(PeerCompare(KeyText(r[0]), ref))) want.push_back(r);
          const Rows got = ReadRows(j.rowset.p);
          EXPECT_TRUE(got == want) << "operator " << f.op << " against " << Utf16ToUtf8(ref) << ": "
                                   << FirstDifference(got, want);
        }

        // Sorted by the key, ascending then descending: the peer's order, the
        // same rows.
        ASSERT_EQ(post->ResetFilters(), S_OK);
        for (LONG ascending : {1, 0}) {
          ASSERT_EQ(SortByColumn(post, 0, ascending), S_OK);
          ASSERT_EQ(post->RebuildRowset(), S_OK);
          Rows sorted = ReadRows(j.rowset.p);
          EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(),
                                     [&](const auto& x, const auto& y) {
                                       const int c = PeerCompare(KeyText(x[0]), KeyText(y[0]));
                                       return ascending ? c < 0 : c > 0;
                                     }))
              << "ascending " << ascending;
          Rows a = sorted, b = joined;
          std::sort(a.begin(), a.end());
          std::sort(b.begin(), b.end());
          EXPECT_TRUE(a == b) << FirstDifference(a, b);
        }
      }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace lattisk
