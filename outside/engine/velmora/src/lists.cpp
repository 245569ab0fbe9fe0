// The numbered lists of a data source and its statements.
//
// List 18: one row per processor of the result (uint). List 21: the activity
// summary of the largest summary index: c1 summary index, c2 root-file
// index, c3 total samples, c4 start time (date), c5 duration ms, c6
// architecture, c7 memory, c8 platform, c9 0 (the processor comes from list
// 25), c10 hardware threads per package, c11 packages, c12 processors
// available, c13 host, c14 comment, c15 platform description, c16 IP
// address. List 24: (privilege level, total samples) of that summary. List
// 25: processor 0's description: p1 processor, p2 speed MHz, p3 L2 cache,
// p4 signature, p5-p7 the other words of the first query (p7 the feature
// bits), p8-p11 the second query's. List 26: (event name, privilege level,
// processor, samples), one row per combination with samples.
#include <map>
#include <tuple>

#include "base/text.h"
#include "builder.h"
#include "data_source.h"
#include "database.h"
#include "jet/store.h"
#include "jet_oledb/jet_oledb.h"
#include "oledb/memory_rowset.h"

namespace velmora {
namespace {

using pelorin::oledb::ColumnDesc;
using pelorin::oledb::MemoryCell;

// Answers a data source's numbered lists and runs statements against its database file. OpenList
// has BuildList collect column descriptions and cells, which become an in-memory rowset handed out
// inside an EngineList. The processor and event lists come from the cached snapshot, while the
// others run one SELECT on a read-only connection. The methods that change the database open a
// connection of their own, local to the call, and rely on the snapshot cache noticing the changed
// file.
class EngineList : public com::ObjectRoot, public host::NoDispatch<IPrEngineList> {
 public:
  using Interfaces = com::InterfaceTable<EngineList, IPrEngineList, com::Via<IDispatch, IPrEngineList>>;
  CComPtr<IRowset> rows;
  HRESULT GetRows(IUnknown** out) override {
    if (!out) return E_POINTER;
    *out = rows.p;
    // The caller gets its own reference to the one rowset kept here; a second call returns the
    // same object, not a fresh copy.
    if (*out) (*out)->AddRef();
    return rows ? S_OK : E_FAIL;
  }
  VELMORA_PAD(7) VELMORA_PAD(8)
};

ColumnDesc Col(std::u16string name, DBTYPE type) {
  ColumnDesc d;
  d.name = std::move(name);
  d.type = type;
  // 255 for text matches the cut Text255 makes; dates and doubles take 8 bytes, the integer types
  // 4.
  d.size = type == DBTYPE_WSTR ? 255 : type == DBTYPE_DATE || type == DBTYPE_R8 ? 8 : 4;
  return d;
}

// Runs a plain statement of the engine's own and hands each row to `row`.
template <class Fn>
HRESULT Query(jet::Database& db, const char* sql, Fn row) {
  jet::Statement st;
  jet::Status s = db.Prepare(sql, &st);
  if (!s.ok()) return VELMORA_E_DATABASE;
  while (st.Step(&s)) row(st);
  // The loop ends both after the last row and on an error, and only the status tells them apart.
  // Rows handed out before an error have already reached the callback, so the caller must drop
  // them when this fails.
  return s.ok() ? S_OK : VELMORA_E_DATABASE;
}

std::int32_t I32(const jet::Statement& st, int c) { return static_cast<std::int32_t>(st.Integer(c)); }
std::u16string Text255(const jet::Statement& st, int c) { return std::u16string(st.Text16(c).substr(0, 255)); }

HRESULT BuildList(const std::u16string& database, LONG number, IRowset** out) {
  const std::string path = Utf16ToUtf8(database);
  std::vector<ColumnDesc> columns;
  std::vector<std::vector<MemoryCell>> rows;
  if (number == kListEventColumns || number == kListEventPrivilegeLevels) {
    std::shared_ptr<const Snapshot> snap;
    std::string error;
    if (FAILED(CachedSnapshot(path, &snap, &error))) return VELMORA_E_DATABASE;
    if (number == kListEventColumns) {
      columns = {Col(u"Processor", DBTYPE_UI4)};
      for (std::int32_t cpu : snap->processors) rows.push_back({static_cast<std::uint32_t>(cpu)});
    } else {
      columns = {Col(u"EventName", DBTYPE_WSTR), Col(u"PrivilegeLevel", DBTYPE_UI4), Col(u"Processor", DBTYPE_UI4),
                 Col(u"Samples", DBTYPE_UI4)};
      // The key order is also the row order: event position, then privilege level, then processor.
      // Counts are summed as doubles and cut to whole numbers only at the end, so three rows of
      // 0.5 give 1, where cutting each row first would give 0.
      std::map<std::tuple<int, std::int32_t, std::int32_t>, double> sums;
      for (const SampleRow& r : snap->samples) {
        const int e = snap->EventPosition(r.event);
        // A sample whose event index has no event row has no name to show and is left out of the
        // sums.
        if (e >= 0) sums[{e, r.privilege_level, r.cpu}] += r.count;
      }
      for (const auto& [key, samples] : sums)
        rows.push_back({snap->events[static_cast<size_t>(std::get<0>(key))].name.substr(0, 255),
                        static_cast<std::uint32_t>(std::get<1>(key)), static_cast<std::uint32_t>(std::get<2>(key)),
                        static_cast<std::uint32_t>(samples)});
    }
  } else {
    jet::Database db;
    if (!db.Open(path, jet::OpenMode::kReadOnly).ok()) return VELMORA_E_DATABASE;
    HRESULT hr = S_OK;
    if (number == kListSummary) {
      // Column 4 is the date, 13 to 16 are texts and the rest are integers; the cells pushed below
      // must follow the same order and types.
      for (int i = 1; i <= 16; ++i)
        columns.push_back(Col(u"c" + Utf8ToUtf16(std::to_string(i)), i == 4    ? DBTYPE_DATE
                                                                     : i >= 13 ? DBTYPE_WSTR
                                                                               : DBTYPE_I4));
      hr = Query(db,
                 "SELECT FldActivitySummaryIndex, FldRootFileIndex, FldTotalSamples, FldStartTime, "
                 "FldCollectionDurationInMilliseconds, FldCPUArchitecture, FldMemory, FldPlatform, "
                 "FldNumHWTreadsPerPackage, FldNumCPUPackages, FldNumAvailableCPUsToOS, FldHostComputerName, "
                 "FldComment, FldPlatformDescription, FldIP_Address FROM TblActivitySummary "
                 "ORDER BY FldActivitySummaryIndex DESC LIMIT 1",
                 [&](const jet::Statement& st) {
                   // The query gives 15 columns for 16 cells, because c9 is the constant 0. Up to
                   // c8 a cell reads the query column one below its number, and from c10 on two
                   // below: c8 reads column 7, c10 reads column 8.
                   rows.push_back({I32(st, 0), I32(st, 1), I32(st, 2), st.Real(3), I32(st, 4), I32(st, 5), I32(st, 6),
                                   I32(st, 7), std::int32_t{0}, I32(st, 8), I32(st, 9), I32(st, 10), Text255(st, 11),
                                   Text255(st, 12), Text255(st, 13), Text255(st, 14)});
                 });
    } else if (number == kListPrivilegeLevels) {
      columns = {Col(u"PrivilegeLevel", DBTYPE_I4), Col(u"TotalSamples", DBTYPE_I4)};
      // The subquery picks the same summary as the activity summary list, the one with the largest
      // index. With no summary at all Max gives null, which equals nothing, so the list has its
      // columns but no rows.
      hr = Query(db,
                 "SELECT FldPrivilegeLevel, FldTotalSamples FROM TblPrivilegeLevelSummary "
                 "WHERE FldActivitySummaryIndex = (SELECT Max(FldActivitySummaryIndex) FROM TblActivitySummary) "
                 "ORDER BY FldPrivilegeLevel",
                 [&](const jet::Statement& st) {
                   rows.push_back({I32(st, 0), I32(st, 1)});
                 });
    } else if (number == kListProcessor) {
      for (int i = 1; i <= 11; ++i) columns.push_back(Col(u"p" + Utf8ToUtf16(std::to_string(i)), DBTYPE_I4));
      // Takes the lowest processor number present, so a database without a row for processor 0
      // still answers with another processor's description.
      hr = Query(db,
                 "SELECT FldCPU, FldCPURawSpeedMHz, FldL2CacheSize, FldEAX_1, FldEBX_1, FldECX_1, FldEDX_1, FldEAX_2, "
                 "FldEBX_2, FldECX_2, FldEDX_2 FROM TblCPUDescription ORDER BY FldCPU LIMIT 1",
                 [&](const jet::Statement& st) {
                   std::vector<MemoryCell> row;
                   for (int c = 0; c < 11; ++c) row.emplace_back(I32(st, c));
                   rows.push_back(std::move(row));
                 });
    } else {
      // Reached only after the file has been opened, so an unknown number on a file that can't be
      // opened gives VELMORA_E_DATABASE instead.
      return E_INVALIDARG;
    }
    // Rows collected before the failure are dropped here; a partial list is never returned.
    if (FAILED(hr)) return hr;
  }
  *out = pelorin::oledb::CreateMemoryRowset(std::move(columns), std::move(rows));
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT DataSource::OpenList(LONG number, IPrEngineList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  CComPtr<IRowset> rows;
  HRESULT hr = BuildList(database_, number, &rows.p);
  if (FAILED(hr)) return hr;
  com::Object<EngineList>* l = nullptr;
  if (FAILED(hr = com::Object<EngineList>::CreateInstance(&l))) return hr;
  // This is the reference the caller receives. The object takes its own reference to the rowset
  // below, so the local pointer can let go on return.
  l->AddRef();
  l->rows = rows;
  *list = l;
  return S_OK;
}

HRESULT DataSource::ExecuteSql(BSTR statement, IUnknown** rowset) {
  if (rowset) *rowset = nullptr;
  if (!statement) return E_INVALIDARG;
  jet::Database db;
  const std::string path = Utf16ToUtf8(database_);
  jet::Status s = db.Open(path, jet::OpenMode::kReadWrite);
  // Writing is tried first so that statements that change data can work; a file that only opens
  // for reading can still be queried.
  if (!s.ok()) s = db.Open(path, jet::OpenMode::kReadOnly);
  if (!s.ok()) return VELMORA_E_DATABASE;
  IRowset* rows = nullptr;
  s = jet_oledb::ExecuteJet(db, oleaut::BstrView(statement), rowset ? &rows : nullptr);
  if (!s.ok()) return jet_oledb::ResultOf(s);
  if (rowset)
    *rowset = rows;
  else if (rows)
    rows->Release();
  return S_OK;
}

// Finds the threads by their names in the snapshot, ignoring case, then updates them by index.
// `renamed` is set to true on success and otherwise left alone, so a caller can pass one flag
// through several sources and learn whether at least one had a match.
HRESULT DataSource::RenameThreads(std::u16string_view process, std::u16string_view thread,
                                  std::u16string_view user_defined, std::u16string_view name, bool* renamed) {
  const std::string path = Utf16ToUtf8(database_);
  std::shared_ptr<const Snapshot> snap;
  std::string error;
  if (FAILED(CachedSnapshot(path, &snap, &error))) return VELMORA_E_DATABASE;
  std::vector<std::int32_t> matches;
  for (const ThreadRow& t : snap->threads) {
    const ProcessRow* p = snap->Process(t.process);
    // The thread is compared by the name ThreadNameOf gives, not by a raw column, and the
    // user-defined text must match as well.
    if (p && EqualsNoCase(p->name, process) && EqualsNoCase(ThreadNameOf(&t), thread) &&
        EqualsNoCase(t.user_defined, user_defined))
      matches.push_back(t.index);
  }
  // Leaving before the file is opened for writing means a source without such a thread need not be
  // writable.
  if (matches.empty()) return S_OK;
  jet::Database db;
  if (!db.Open(path, jet::OpenMode::kReadWrite).ok()) return VELMORA_E_DATABASE;
  jet::Statement st;
  if (!db.Prepare("UPDATE TblThreads SET FldUserDefinedName = ?1 WHERE FldThreadIndex = ?2", &st).ok())
    return VELMORA_E_DATABASE;
  // One transaction covers the matches, so when several threads share the name either all of them
  // are renamed or none.
  if (!db.Begin().ok()) return VELMORA_E_DATABASE;
  for (std::int32_t index : matches) {
    // The statement is prepared once and run per thread, so it has to be reset before it takes new
    // values.
    st.Reset();
    if (!st.BindText(1, name).ok() || !st.BindInteger(2, index).ok() || !st.Run().ok()) {
      // The statement is finalized before the transaction ends, here and before the commit, so it
      // is no longer open on the connection at that point.
      st.Finalize();
      db.Rollback();
      return E_FAIL;
    }
  }
  st.Finalize();
  // No cache is cleared here: CachedSnapshot is keyed by file size and modification time, so the
  // write itself is what makes the next call read the new names.
  if (!db.Commit().ok()) return VELMORA_E_DATABASE;
  *renamed = true;
  return S_OK;
}

// Stores the chosen binary for the module with this name and folder. `stored` is only ever raised
// to true, so it can be carried across several sources.
HRESULT DataSource::SetBinaryPath(std::u16string_view name, std::u16string_view folder, std::u16string_view binary,
                                  bool* stored) {
  jet::Database db;
  if (!db.Open(Utf16ToUtf8(database_), jet::OpenMode::kReadWrite).ok()) return VELMORA_E_DATABASE;
  jet::Statement st;
  if (!db.Prepare("UPDATE TblModuleNames SET FldBinaryPath = ?1 WHERE FldName = ?2 AND FldPath = ?3", &st).ok() ||
      !st.BindText(1, binary).ok() || !st.BindText(2, name).ok() || !st.BindText(3, folder).ok())
    return VELMORA_E_DATABASE;
  if (!st.Run().ok()) return E_FAIL;  // a path longer than the column takes
  // The update also succeeds when no row matches, so a separate count tells whether this database
  // has the module at all.
  jet::Statement count;
  if (db.Prepare("SELECT Count(*) FROM TblModuleNames WHERE FldName = ?1 AND FldPath = ?2", &count).ok() &&
      count.BindText(1, name).ok() && count.BindText(2, folder).ok()) {
    jet::Status s;
    if (count.Step(&s) && count.Integer(0) > 0) *stored = true;
  }
  return S_OK;
}

}  // namespace velmora
