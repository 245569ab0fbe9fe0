// Reading a sampling database into a snapshot.
#include "database.h"

#include <sys/stat.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>

#include "jet/store.h"
#include "velmora/interfaces.h"

namespace velmora {
namespace {

// Runs `sql` and calls `row` for each row; false with *error on a failure.
template <class Fn>
bool ForEachRow(jet::Database& db, const char* sql, std::string* error, Fn row) {
  jet::Statement st;
  jet::Status s = db.Prepare(sql, &st);
  if (!s.ok()) {
    *error = s.message;
    return false;
  }
  while (st.Step(&s)) row(st);
  if (!s.ok()) {
    *error = s.message;
    return false;
  }
  return true;
}

std::int32_t I32(const jet::Statement& st, int c) { return static_cast<std::int32_t>(st.Integer(c)); }
std::u16string Text(const jet::Statement& st, int c) { return std::u16string(st.Text16(c)); }

std::uint64_t ParseHex(std::u16string_view t) {
  std::uint64_t v = 0;
  for (char16_t c : t) {
    int d = c >= u'0' && c <= u'9'   ? c - u'0'
            : c >= u'a' && c <= u'f' ? c - u'a' + 10
            : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                     : -1;
    if (d < 0) break;
    v = (v << 4) | static_cast<std::uint64_t>(d);
  }
  return v;
}

}  // namespace

void Snapshot::Index() {
  auto build = [](auto& map, const auto& rows) {
    map.clear();
    map.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) map.try_emplace(rows[i].index, i);
  };
  build(process_at_, processes);
  build(thread_at_, threads);
  build(module_at_, modules);
  build(section_at_, sections);
  build(event_at_, events);
}

int Snapshot::EventPosition(std::int32_t index) const {
  auto it = event_at_.find(index);
  return it == event_at_.end() ? -1 : static_cast<int>(it->second);
}

int Snapshot::ProcessorPosition(std::int32_t cpu) const {
  auto it = std::lower_bound(processors.begin(), processors.end(), cpu);
  return it != processors.end() && *it == cpu ? static_cast<int>(it - processors.begin()) : -1;
}

namespace {

constexpr const char* kSampleColumns =
    "SELECT FldModuleSectionIndex, FldModuleNameIndex, FldProcessIndex, FldThreadIndex, FldEventIndex, FldLoadOffset, "
    "FldCodeMode, FldCPU, FldPrivilegeLevel, FldTotalSamples FROM TblSamples";

// The sample rows of one stretch of the table, in table order.
struct SamplePart {
  std::int64_t first = 0, last = -1;  // rowids from first to last
  std::vector<SampleRow> rows;
  std::set<std::int32_t> cpus;
  bool done = false;
  std::string error;
};

SampleRow SampleOf(const jet::Statement& st) {
  SampleRow r;
  r.section = I32(st, 0);
  r.module = I32(st, 1);
  r.process = I32(st, 2);
  r.thread = I32(st, 3);
  r.event = I32(st, 4);
  r.rva = static_cast<std::uint32_t>(st.Integer(5));
  r.code_mode = I32(st, 6);
  r.cpu = I32(st, 7);
  r.privilege_level = I32(st, 8);
  r.count = static_cast<double>(st.Integer(9));
  return r;
}

// Reads the part's rows on `db`; false with part->error on a failure.
bool ReadPart(jet::Database& db, SamplePart* part) {
  const std::string sql = std::string(kSampleColumns) + " WHERE rowid BETWEEN ?1 AND ?2";
  jet::Statement st;
  jet::Status s = db.Prepare(sql, &st);
  if (s.ok()) s = st.BindInteger(1, part->first);
  if (s.ok()) s = st.BindInteger(2, part->last);
  // A stretch holds at most one row a rowid; room for that many, within
  // reason, saves growing the rows while they come.
  part->rows.reserve(
      static_cast<std::size_t>(std::min<__int128>(static_cast<__int128>(part->last) - part->first + 1, 1 << 16)));
  if (s.ok())
    while (st.Step(&s)) {
      part->rows.push_back(SampleOf(st));
      part->cpus.insert(part->rows.back().cpu);
    }
  if (!s.ok()) {
    part->error = s.message;
    part->rows.clear();
    part->cpus.clear();
    return false;
  }
  part->done = true;
  return true;
}

// True when the file of `db`, inside a read transaction, keeps a rollback
// journal: a writer then cannot commit until the transaction ends. The mode
// cannot change while the transaction lasts (a change needs the file alone).
// False too when the mode cannot be read: one connection is always sound.
bool RollbackJournal(jet::Database& db) {
  jet::Statement mode;
  jet::Status s = db.Prepare("SELECT journal_mode FROM pragma_journal_mode", &mode);
  if (!s.ok() || !mode.Step(&s)) return false;
  const std::u16string_view name = mode.Text16(0);
  return name == u"delete" || name == u"truncate" || name == u"persist";
}

// Rows per part below which one connection reads the whole table.
constexpr std::int64_t kRowsPerPart = 4096;
constexpr int kMostParts = 4;

// The samples, read in up to `parts` stretches of rowids at once (0: as many
// as the table's size calls for, up to four): the first on the loader's own
// connection, each other on a connection of its own opened on the file. The
// loader's connection holds a read transaction throughout; in a file with a
// rollback journal that keeps any writer from committing while it lasts, so
// every connection reads the file as it was when the load began. A file in
// write-ahead-log mode lets a writer commit meanwhile, and each connection
// would read the snapshot of its own first read: such a file is read on the
// loader's connection alone. A stretch another connection could not read is
// read on the loader's afterwards. The rows come out in table order however
// many parts read them.
class SampleReader {
 public:
  SampleReader() = default;
  SampleReader(const SampleReader&) = delete;
  SampleReader& operator=(const SampleReader&) = delete;
  ~SampleReader() { Join(); }

  // Finds the table's rowids on `db` and starts reading every stretch but
  // the first; false with *error when the table cannot be read.
  bool Start(jet::Database& db, const std::string& path, int parts, std::string* error) {
    path_ = path;
    jet::Statement bounds;
    // Each bound alone is one look-up in the table's tree; asked together
    // they would be a scan.
    jet::Status s =
        db.Prepare("SELECT (SELECT min(rowid) FROM TblSamples), (SELECT max(rowid) FROM TblSamples)", &bounds);
    std::int64_t low = 0, high = -1;
    if (s.ok() && bounds.Step(&s) && bounds.Kind(0) == jet::ValueKind::kInteger) {
      low = bounds.Integer(0);
      high = bounds.Integer(1);
    }
    bounds.Finalize();
    if (!s.ok()) {
      *error = s.message;
      return false;
    }
    if (parts != 1 && !RollbackJournal(db)) parts = 1;
    // Wide enough for any two rowids.
    const __int128 span = high >= low ? static_cast<__int128>(high) - low + 1 : 0;
    if (parts <= 0) {
      const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
      parts = static_cast<int>(std::clamp<__int128>(span / kRowsPerPart, 1, std::min<int>(kMostParts, cores)));
    }
    parts = static_cast<int>(std::clamp<__int128>(parts, 1, std::max<__int128>(span, 1)));
    stretch_.assign(static_cast<std::size_t>(parts), SamplePart{});
    for (int i = 0; i < parts; ++i) {
      stretch_[static_cast<std::size_t>(i)].first = static_cast<std::int64_t>(low + span * i / parts);
      stretch_[static_cast<std::size_t>(i)].last = static_cast<std::int64_t>(low + span * (i + 1) / parts - 1);
    }
    readers_.reserve(stretch_.size());
    for (std::size_t i = 1; i < stretch_.size(); ++i) {
      try {
        readers_.emplace_back([this, part = &stretch_[i]] { ReadApart(part); });
      } catch (const std::system_error&) {
        break;  // no more threads: the parts left are read by Finish
      }
    }
    return true;
  }

  // Reads the first stretch on `db`, waits for the others and hands every
  // row to *snap in table order.
  bool Finish(jet::Database& db, Snapshot* snap, std::set<std::int32_t>* cpus, std::string* error) {
    if (!stretch_.empty()) ReadPart(db, &stretch_[0]);
    Join();
    std::size_t total = 0;
    for (SamplePart& part : stretch_) {
      if (!part.done && !ReadPart(db, &part)) {
        *error = part.error;
        return false;
      }
      total += part.rows.size();
    }
    snap->samples.reserve(total);
    for (SamplePart& part : stretch_) {
      snap->samples.insert(snap->samples.end(), part.rows.begin(), part.rows.end());
      cpus->insert(part.cpus.begin(), part.cpus.end());
    }
    return true;
  }

 private:
  void ReadApart(SamplePart* part) {
    try {
      jet::Database own;
      if (own.Open(path_, jet::OpenMode::kReadOnly).ok()) ReadPart(own, part);
    } catch (const std::bad_alloc&) {
      part->rows = {};  // read again by Finish
      part->cpus.clear();
      part->done = false;
    }
  }
  void Join() {
    for (std::thread& t : readers_) t.join();
    readers_.clear();
  }

  std::string path_;
  std::vector<SamplePart> stretch_;  // sized before any reader starts
  std::vector<std::thread> readers_;
};

}  // namespace

HRESULT LoadSnapshot(const std::string& path, std::shared_ptr<const Snapshot>* out, std::string* error, int parts) {
  out->reset();
  jet::Database db;
  jet::Status s = db.Open(path, jet::OpenMode::kReadOnly);
  if (s.ok()) s = db.Begin();
  if (!s.ok()) {
    *error = s.message;
    return VELMORA_E_DATABASE;
  }
  auto snap = std::make_shared<Snapshot>();
  // The sample table's readers start first, so their connections open while
  // the small tables are read here. A file whose sample table lacks a column
  // the engine reads fails before any starts.
  SampleReader samples;
  bool ok = ForEachRow(db, (std::string(kSampleColumns) + " LIMIT 0").c_str(), error, [](const jet::Statement&) {}) &&
            samples.Start(db, path, parts, error);
  ok = ok &&
       ForEachRow(db, "SELECT FldProcessIndex, FldPID, FldPath, FldName FROM TblProcesses ORDER BY FldProcessIndex",
                  error,
                  [&](const jet::Statement& st) {
                    snap->processes.push_back({I32(st, 0), I32(st, 1), Text(st, 2), Text(st, 3)});
                  }) &&
       ForEachRow(db,
                  "SELECT FldThreadIndex, FldProcessIndex, FldTID, FldUserDefinedName, FldUserDefined FROM TblThreads "
                  "ORDER BY FldThreadIndex",
                  error,
                  [&](const jet::Statement& st) {
                    snap->threads.push_back({I32(st, 0), I32(st, 1), I32(st, 2), Text(st, 3), Text(st, 4)});
                  }) &&
       ForEachRow(db,
                  "SELECT FldModuleNameIndex, FldPath, FldName, FldBinaryPath, FldModuleSymbolId FROM TblModuleNames "
                  "ORDER BY FldModuleNameIndex",
                  error,
                  [&](const jet::Statement& st) {
                    snap->modules.push_back({I32(st, 0), Text(st, 1), Text(st, 2), Text(st, 3), Text(st, 4)});
                  }) &&
       ForEachRow(db,
                  "SELECT FldModuleSectionIndex, FldModuleNameIndex, FldProcessIndex, FldSectionNumber, "
                  "FldSectionName, FldCodeMode, FldLoadAddress, FldSize FROM TblModuleSections "
                  "ORDER BY FldModuleSectionIndex",
                  error,
                  [&](const jet::Statement& st) {
                    snap->sections.push_back({I32(st, 0), I32(st, 1), I32(st, 2), I32(st, 3), Text(st, 4), I32(st, 5),
                                              ParseHex(st.Text16(6)), static_cast<std::uint32_t>(st.Integer(7))});
                  }) &&
       ForEachRow(db, "SELECT FldEventIndex, FldEventName, FldSampleRate FROM TblEvents ORDER BY FldEventIndex", error,
                  [&](const jet::Statement& st) {
                    snap->events.push_back({I32(st, 0), Text(st, 1), I32(st, 2)});
                  });
  std::set<std::int32_t> cpus;
  ok = ok && samples.Finish(db, snap.get(), &cpus, error);
  db.Rollback();
  if (!ok) return VELMORA_E_DATABASE;
  snap->processors.assign(cpus.begin(), cpus.end());
  snap->Index();
  *out = std::move(snap);
  return S_OK;
}

namespace {

struct CacheEntry {
  std::string path;
  std::int64_t size = 0, mtime = 0;
  std::shared_ptr<const Snapshot> snapshot;
};
constexpr size_t kCachedFiles = 8;
std::mutex g_snapshot_lock;
std::list<CacheEntry> g_snapshots;  // most recent first; guarded by g_snapshot_lock

}  // namespace

HRESULT CachedSnapshot(const std::string& path, std::shared_ptr<const Snapshot>* out, std::string* error) {
  out->reset();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "no such file: " + path;
    return VELMORA_E_DATABASE;
  }
  const std::int64_t size = st.st_size;
  const std::int64_t mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  {
    std::lock_guard lock(g_snapshot_lock);
    for (auto it = g_snapshots.begin(); it != g_snapshots.end(); ++it)
      if (it->path == path && it->size == size && it->mtime == mtime) {
        *out = it->snapshot;
        g_snapshots.splice(g_snapshots.begin(), g_snapshots, it);
        return S_OK;
      }
  }
  std::shared_ptr<const Snapshot> snap;
  HRESULT hr = LoadSnapshot(path, &snap, error);
  if (FAILED(hr)) return hr;
  std::lock_guard lock(g_snapshot_lock);
  std::erase_if(g_snapshots, [&](const CacheEntry& e) { return e.path == path; });
  g_snapshots.push_front({path, size, mtime, snap});
  if (g_snapshots.size() > kCachedFiles) g_snapshots.pop_back();
  *out = std::move(snap);
  return S_OK;
}

}  // namespace velmora
