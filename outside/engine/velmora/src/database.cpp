// Reading a sampling database into a snapshot.
#include "database.h"

#include <sys/stat.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <set>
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

HRESULT LoadSnapshot(const std::string& path, std::shared_ptr<const Snapshot>* out, std::string* error) {
  out->reset();
  jet::Database db;
  jet::Status s = db.Open(path, jet::OpenMode::kReadOnly);
  if (!s.ok()) {
    *error = s.message;
    return VELMORA_E_DATABASE;
  }
  auto snap = std::make_shared<Snapshot>();
  bool ok =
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
  ok = ok && ForEachRow(db,
                        "SELECT FldModuleSectionIndex, FldModuleNameIndex, FldProcessIndex, FldThreadIndex, "
                        "FldEventIndex, FldLoadOffset, FldCodeMode, FldCPU, FldPrivilegeLevel, FldTotalSamples "
                        "FROM TblSamples",
                        error, [&](const jet::Statement& st) {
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
                          cpus.insert(r.cpu);
                          snap->samples.push_back(r);
                        });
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
