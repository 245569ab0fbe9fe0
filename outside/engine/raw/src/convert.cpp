// Raw result to sampling database: the aggregation of samples into distinct
// rows, the database written through the record layer aside and moved into
// place, the freshness check and the cut by sample ordinals.
#include "velmora/raw/convert.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#include "base/hresult.h"
#include "base/text.h"
#include "cindral/cindral.h"
#include "cindral/schema.h"
#include "jet/files.h"
#include "jet/store.h"
#include "velmora/raw/reader.h"

namespace velmora::raw {
namespace {

// Raised when the rules that turn raw files into rows change, so databases
// made by an older converter are rebuilt.
constexpr int kConverterVersion = 1;

// Out of the meter's 1000: the samples pass moves it from 0 to 700, and inserting the sample rows
// moves it through the remaining 300.
constexpr std::uint32_t kReadShare = 700;

// How long EnsureDatabase waits for a database that another connection or
// conversion holds.
constexpr std::chrono::seconds kInUseWait{30};  // thousandths of the meter for the samples pass

// Tolerates a null `error`, so callers pass their own pointer straight through. The false result
// only serves bool functions; HRESULT functions drop it with a comma expression and return their
// own code.
bool SetError(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// The identity of a raw file's bytes: its format, both checksums and its size.
std::string Fingerprint(const RawTables& t, std::uint64_t file_size) {
  char text[64];
  // The magic has no terminator, hence the "%.4s". Both checksums come from the header as stored,
  // so a fingerprint costs no pass over the samples. Including kConverterVersion makes every older
  // database mismatch once that constant is raised.
  std::snprintf(text, sizeof text, "%.4s:%u:%d:%08X:%08X:%llu", t.header.magic, unsigned{t.header.version},
                kConverterVersion, t.header.header_crc, t.header.body_crc, static_cast<unsigned long long>(file_size));
  return text;
}

std::u16string Hex16(std::uint64_t value) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string out(16, u'0');
  // Fills from the right, lowest four bits first, and always yields 16 digits: 0x401000 becomes
  // "0000000000401000". The fixed width makes text order equal numeric order.
  for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
  return out;
}

std::u16string Folder(std::u16string path) {
  // An empty path stays empty; appending the slash there would turn "no folder" into the root
  // folder.
  if (!path.empty() && path.back() != u'/') path.push_back(u'/');
  return path;
}

// One distinct sample row. The process follows from the thread.
struct Row {
  std::uint64_t address;
  // Thread 2 with section 5 packs to 0x0000000200000005. With the thread in the high half, one
  // integer comparison orders by thread first, then section.
  std::uint64_t thread_section;  // thread << 32 | section
  // Event 3, processor 1, privilege 3 and code mode 2 pack to 0x03010302. The order of the bytes
  // is also the sort order of the rows, so rearranging them changes the order of the database.
  std::uint32_t rest;            // event << 24 | processor << 16 | privilege << 8 | code mode
  // Zero marks a free slot in RowCounter, so a stored row has a count of at least 1.
  std::uint32_t count;

  std::uint32_t thread() const { return static_cast<std::uint32_t>(thread_section >> 32); }
  std::uint32_t section() const { return static_cast<std::uint32_t>(thread_section); }
  std::uint8_t event() const { return static_cast<std::uint8_t>(rest >> 24); }
  std::uint8_t processor() const { return static_cast<std::uint8_t>(rest >> 16); }
  std::uint8_t privilege() const { return static_cast<std::uint8_t>(rest >> 8); }
  std::uint8_t code_mode() const { return static_cast<std::uint8_t>(rest); }
};

// Counts samples per distinct row: open addressing, linear probing, a
// power-of-two table kept at most half full.
class RowCounter {
 public:
  // The initial 4096 slots are value-initialised, so every count starts at 0 and reads as free.
  // The size must remain a power of two because slots are picked with `size - 1` as a bit mask.
  RowCounter() : slots_(1 << 12) {}

  void Add(const Sample& s) {
    const std::uint64_t ts = (std::uint64_t{s.thread} << 32) | s.section;
    const std::uint32_t rest = (std::uint32_t{s.event} << 24) | (std::uint32_t{s.processor} << 16) |
                               (std::uint32_t{s.privilege} << 8) | s.code_mode;
    std::size_t mask = slots_.size() - 1;
    // Probing starts at the hash's slot and wraps round through the mask. It ends because at least
    // half the slots are free, so it meets either the same row or an empty slot.
    for (std::size_t i = Hash(s.address, ts, rest) & mask;; i = (i + 1) & mask) {
      Row& r = slots_[i];
      if (r.count == 0) {
        r = {s.address, ts, rest, 1};
        // From 4096 slots, the 2049th distinct row gives 4098 > 4096 and doubles the table to
        // 8192. Grow replaces the storage `r` refers to, so nothing may touch `r` after this call.
        if (++used_ * 2 > slots_.size()) Grow();
        return;
      }
      // The whole key is compared, since different rows can share a hash or be displaced into each
      // other's probe path.
      if (r.address == s.address && r.thread_section == ts && r.rest == rest) {
        ++r.count;
        return;
      }
    }
  }

  // The rows in their database order; the counter is emptied.
  std::vector<Row> TakeSorted() {
    std::vector<Row> rows;
    rows.reserve(used_);
    for (const Row& r : slots_)
      if (r.count) rows.push_back(r);
    // Drops the slots before the database is written, so the hash table and the sorted rows need
    // not both stay in memory. The table then has no slots at all, so Add must not be called on
    // this counter again.
    slots_.clear();
    slots_.shrink_to_fit();
    used_ = 0;
    // Hash order depends on the table's size. Sorting by the full key makes the row order, and so
    // the sample indexes given out later, depend only on the set of distinct rows.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
      if (a.thread_section != b.thread_section) return a.thread_section < b.thread_section;
      if (a.address != b.address) return a.address < b.address;
      return a.rest < b.rest;
    });
    return rows;
  }

 private:
  static std::size_t Hash(std::uint64_t a, std::uint64_t b, std::uint32_t c) {
    // Multiplication binds tighter than `^`, so this mixes three separate terms: the scaled
    // address, the offset and scaled thread and section, and the small fields.
    std::uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full ^ c;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    // Folds the high half down because the mask keeps only the low bits.
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
  void Grow() {
    // `old` is created as the new, doubled table and swapped in; after the swap it holds the
    // previous rows and `slots_` is empty.
    std::vector<Row> old(slots_.size() * 2);
    old.swap(slots_);
    std::size_t mask = slots_.size() - 1;
    for (const Row& r : old) {
      if (!r.count) continue;
      // The mask has one more bit now, so each row needs a new slot. Rows in the old table are
      // already distinct, so the probe looks only for a free slot and compares no keys; `used_`
      // does not change.
      std::size_t i = Hash(r.address, r.thread_section, r.rest) & mask;
      while (slots_[i].count) i = (i + 1) & mask;
      slots_[i] = r;
    }
  }

  std::vector<Row> slots_;
  std::size_t used_ = 0;
};

struct Meter {
  // Held by reference, so the callback must outlive the meter.
  const Progress& progress;
  // An empty callback counts as "go on". Values above 1000 are clamped before they reach the
  // caller.
  bool Report(std::uint32_t done) { return !progress || progress(std::min<std::uint32_t>(done, 1000), 1000); }
};

// What goes into the summary tables beside the rows.
struct RunFacts {
  std::string raw_path;
  std::uint64_t file_size = 0;
  double modified = 0;  // OLE date of the raw file's modification time
  // Half-open range of ordinals. OpenRaw leaves both at 0, so each caller that builds must set
  // `last`; EnsureDatabase relies on `first` remaining 0.
  std::uint64_t first = 0, last = 0;
  std::uint32_t duration_ms = 0;
};

// Keeps the low 32 bits and reads them as signed, so unsigned raw values keep their bit pattern in
// INT columns: 0xFFFFFFFF is stored as -1.
std::int32_t I32(std::uint64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// Writes every table of one database into an open, empty root.
HRESULT WriteTables(Cindral::CindralRoot& db, const RawTables& t, const std::vector<Row>& rows, const RunFacts& run,
                    Meter& meter, std::string* error) {
  using Cindral::PrTActionInsert;
  // Hands the result back unchanged after recording which table failed, so it can wrap an insert
  // inside FAILED(). The callers reduce every insert failure to kDatabaseFailed.
  auto check = [&](HRESULT hr, const char* table) {
    if (FAILED(hr)) SetError(error, std::string("cannot write ") + table);
    return hr;
  };
  // All totals are summed from the aggregated rows and not taken from the header, so for a cut
  // they cover just the chosen range. Using the raw indexes as subscripts relies on the reader
  // having checked them.
  std::vector<std::int64_t> per_event(t.events.size()), per_module(t.modules.size());
  // A map, so the summary rows come out in ascending level and a level without samples gets no
  // row.
  std::map<std::int32_t, std::int64_t> per_level;
  std::int64_t total = 0;
  for (const Row& r : rows) {
    per_event[r.event()] += r.count;
    per_module[t.sections[r.section()].module] += r.count;
    per_level[r.privilege()] += r.count;
    total += r.count;
  }

  // The root file and the summary.
  {
    // "/r/Run.TB5" splits into "/r/" and "Run.TB5". A path without a slash has an empty folder,
    // and the name keeps its original case, unlike the database's name.
    std::size_t slash = run.raw_path.rfind('/');
    std::u16string folder = Utf8ToUtf16(slash == std::string::npos ? "" : run.raw_path.substr(0, slash + 1));
    std::u16string name = Utf8ToUtf16(slash == std::string::npos ? run.raw_path : run.raw_path.substr(slash + 1));
    // This is the value HoldsRun compares to decide whether the database is current, so both sides
    // must build it through Fingerprint.
    std::u16string print = Utf8ToUtf16(Fingerprint(t, run.file_size));
    Cindral::RootFilesRow root;
    root.FldRootFileIndex = 1;
    root.FldPath = folder.c_str();
    root.FldName = name.c_str();
    root.FldDateTime = run.modified;
    root.FldWorkloadID = print.c_str();
    // HoldsRun accepts a database only when these are 0 and the full sample count, so a cut of
    // part of the run does not pass as the run's database.
    root.FldStartSample = I32(run.first);
    root.FldStopSample = I32(run.last);
    if (FAILED(check(db.RootFilesRecord(PrTActionInsert, &root), "TblRootFiles"))) return kDatabaseFailed;
  }
  {
    Cindral::ActivitySummaryRow summary;
    summary.FldActivitySummaryIndex = 1;
    summary.FldRootFileIndex = 1;
    summary.FldHostComputerName = t.host_name.c_str();
    summary.FldComment = t.comment.c_str();
    summary.FldTotalSamples = I32(total);
    // Taken from the run facts and not from the header, because a cut replaces the run's length
    // with the time between its marks.
    summary.FldCollectionDurationInMilliseconds = I32(run.duration_ms);
    summary.FldCPUArchitecture = I32(t.header.cpu_architecture);
    summary.FldIP_Address = t.ip_address.c_str();
    summary.FldThreadIDsAvailable = (t.header.flags & kFlagThreadIdsRecorded) != 0;
    summary.FldStartTime = t.header.start_time;
    summary.FldMemory = I32(t.header.memory_mb);
    summary.FldPlatformDescription = t.platform_description.c_str();
    summary.FldPlatform = I32(t.header.platform);
    summary.FldNumAvailableCPUsToOS = I32(t.processors.size());
    std::vector<std::uint32_t> seen;
    for (const ProcessorRecord& p : t.processors) {
      // Hardware threads count from 0, so the highest number plus one is the count: threads 0 and
      // 1 give 2.
      summary.FldNumHWTreadsPerPackage =
          std::max<std::int32_t>(summary.FldNumHWTreadsPerPackage, I32(p.hardware_thread + 1ull));
      // Counts distinct packages: processors in packages 0, 0, 1, 1 give 2. The linear search is
      // cheap because the format allows at most 256 processors.
      if (std::find(seen.begin(), seen.end(), p.package) == seen.end()) seen.push_back(p.package);
    }
    summary.FldNumCPUPackages = I32(seen.size());
    if (FAILED(check(db.ActivitySummaryRecord(PrTActionInsert, &summary), "TblActivitySummary")))
      return kDatabaseFailed;
    for (const auto& [level, count] : per_level) {
      Cindral::PrivilegeLevelSummaryRow row{summary.FldActivitySummaryIndex, level, I32(count)};
      if (FAILED(check(db.PrivilegeLevelSummaryRecord(PrTActionInsert, &row), "TblPrivilegeLevelSummary")))
        return kDatabaseFailed;
    }
  }
  for (std::size_t i = 0; i < t.processors.size(); ++i) {
    const ProcessorRecord& p = t.processors[i];
    Cindral::CPUDescriptionRow description;
    // Processor numbers stay zero-based here, in the map row and in the sample rows, unlike the
    // other indexes, which are shifted by one.
    description.FldCPU = I32(i);
    description.FldCPURawSpeedMHz = I32(p.speed_mhz);
    description.FldL2CacheSize = I32(p.l2_cache_kb);
    description.FldEAX_1 = I32(p.signature);
    description.FldEDX_1 = I32(p.features);
    Cindral::CPUMapRow map{I32(p.package), I32(p.hardware_thread), I32(i)};
    if (FAILED(check(db.CPUDescriptionRecord(PrTActionInsert, &description), "TblCPUDescription")) ||
        FAILED(check(db.CPUMapRecord(PrTActionInsert, &map), "TblCPUMap")))
      return kDatabaseFailed;
  }

  // Events with their help files.
  std::vector<std::u16string> help_files;
  for (std::size_t i = 0; i < t.events.size(); ++i) {
    const Event& e = t.events[i];
    // Stays 0 for an event without a help file; real help file indexes start at 1.
    std::int32_t help_index = 0;
    if (!e.help_file.empty()) {
      auto it = std::find(help_files.begin(), help_files.end(), e.help_file);
      if (it == help_files.end()) {
        // Appending first makes the list's size the new one-based index. If two events name the
        // same file, the first inserts row 1 and the second finds position 0 and reuses index 1.
        help_files.push_back(e.help_file);
        Cindral::HelpFilesRow help{I32(help_files.size()), e.help_file.c_str()};
        if (FAILED(check(db.HelpFilesRecord(PrTActionInsert, &help), "TblHelpFiles"))) return kDatabaseFailed;
        help_index = help.FldHelpFileIndex;
      } else {
        help_index = I32(it - help_files.begin() + 1);
      }
    }
    Cindral::EventsRow event;
    event.FldEventIndex = I32(i + 1);
    event.FldSampleRate = I32(e.sample_rate);
    event.FldEventName = e.name.c_str();
    event.FldHelpID = I32(e.help_id);
    event.FldHelpFileIndex = help_index;
    event.FldTotalSamples = I32(per_event[i]);
    // Each event gets exactly one activity row, so the event's index serves as both the row's own
    // index and its event reference.
    Cindral::EventActivityRow activity{event.FldEventIndex, event.FldEventIndex, event.FldTotalSamples, true};
    if (FAILED(check(db.EventsRecord(PrTActionInsert, &event), "TblEvents")) ||
        FAILED(check(db.EventActivityRecord(PrTActionInsert, &activity), "TblEventActivity")))
      return kDatabaseFailed;
  }

  for (std::size_t i = 0; i < t.processes.size(); ++i) {
    const Process& p = t.processes[i];
    std::u16string folder = Folder(p.path);
    Cindral::ProcessesRow row{I32(i + 1), I32(p.pid), I32(p.pid_instance), 1, 0, folder.c_str(), p.name.c_str()};
    if (FAILED(check(db.ProcessesRecord(PrTActionInsert, &row), "TblProcesses"))) return kDatabaseFailed;
  }
  for (std::size_t i = 0; i < t.threads.size(); ++i) {
    const Thread& th = t.threads[i];
    Cindral::ThreadsRow row;
    row.FldThreadIndex = I32(i + 1);
    row.FldTID = I32(th.tid);
    row.FldTIDInstance = I32(th.tid_instance);
    // The raw file's indexes count from 0 and the database's from 1. Rows are inserted in table
    // order, so adding one here matches the index the process row was given.
    row.FldProcessIndex = I32(th.process + 1ull);
    row.FldCreateCount = 1;
    if (FAILED(check(db.ThreadsRecord(PrTActionInsert, &row), "TblThreads"))) return kDatabaseFailed;
  }
  for (std::size_t i = 0; i < t.modules.size(); ++i) {
    const Module& m = t.modules[i];
    std::u16string folder = Folder(m.path);
    Cindral::ModuleNamesRow row;
    row.FldModuleNameIndex = I32(i + 1);
    row.FldPath = folder.c_str();
    row.FldName = m.name.c_str();
    row.FldOffsetsAreRVA = true;
    row.FldTotalSamples = I32(per_module[i]);
    row.FldOriginalName = m.name.c_str();
    if (FAILED(check(db.ModuleNamesRecord(PrTActionInsert, &row), "TblModuleNames"))) return kDatabaseFailed;
  }
  for (std::size_t i = 0; i < t.sections.size(); ++i) {
    const Section& s = t.sections[i];
    std::u16string load = Hex16(s.load_address);
    // The values are positional and follow the row's member order, so a change to that struct must
    // be mirrored here.
    Cindral::ModuleSectionsRow row{1,
                                   I32(i + 1),
                                   I32(s.module + 1ull),
                                   I32(s.process + 1ull),
                                   s.number,
                                   s.name.c_str(),
                                   s.code_mode,
                                   load.c_str(),
                                   I32(s.size),
                                   1,
                                   0};
    if (FAILED(check(db.ModuleSectionsRecord(PrTActionInsert, &row), "TblModuleSections"))) return kDatabaseFailed;
  }

  // The sample rows.
  std::u16string eip;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const Section& s = t.sections[r.section()];
    eip = Hex16(r.address);
    Cindral::SamplesRow row;
    row.FldSampleIndex = I32(i + 1);
    row.FldModuleSectionIndex = I32(r.section() + 1ull);
    row.FldModuleNameIndex = I32(s.module + 1ull);
    row.FldProcessIndex = I32(t.threads[r.thread()].process + 1ull);
    row.FldThreadIndex = I32(r.thread() + 1ull);
    row.FldEventIndex = r.event() + 1;
    row.FldEIP64 = eip.c_str();
    // With rva 0x1000, load address 0x7F0000401000 and address 0x7F0000401234 this gives 0x1234.
    // The subtraction cannot wrap because the reader accepts only addresses inside their section.
    row.FldLoadOffset = I32(s.rva + (r.address - s.load_address));
    row.FldCodeMode = r.code_mode();
    row.FldCPU = r.processor();
    row.FldPrivilegeLevel = r.privilege();
    row.FldTotalSamples = I32(r.count);
    if (FAILED(check(db.SamplesRecord(PrTActionInsert, &row), "TblSamples"))) return kDatabaseFailed;
    // Reports once per 32768 rows to keep the callback cheap. With 65536 rows the first report is
    // 700 + 300 * 32768 / 65536 = 850. A false answer stops the inserts, and Build then abandons
    // the file.
    if ((i & 0x7FFF) == 0x7FFF &&
        !meter.Report(kReadShare + static_cast<std::uint32_t>((1000 - kReadShare) * (i + 1) / rows.size())))
      return SetError(error, "cancelled"), E_ABORT;
  }
  return S_OK;
}

double OleDate(const struct stat& st) {
  // OLE dates count days from 30 December 1899, and 25569 is 1 January 1970 on that scale. A
  // modification time of 43200 seconds gives 25569.5. No time zone is applied.
  return 25569.0 + (static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec * 1e-9) / 86400.0;
}

// Reads the raw file's tables; kDatabaseFailed with a message when it is not
// a sound raw result.
HRESULT OpenRaw(const std::string& raw_path, RawReader* reader, RunFacts* run, std::string* error) {
  std::string message;
  auto source = OpenFileSource(raw_path, &message);
  struct stat st {};
  // The source supplies the bytes and stat the modification time. If only stat fails, `message` is
  // empty and a general text is used instead.
  if (!source || ::stat(raw_path.c_str(), &st) != 0) {
    SetError(error, message.empty() ? "cannot read " + raw_path : message);
    return kDatabaseFailed;
  }
  run->raw_path = raw_path;
  // The size must be read before the source is moved into the reader, because the pointer is null
  // afterwards.
  run->file_size = source->Size();
  run->modified = OleDate(st);
  // Success covers the header and tables only. Damage in the samples, including a wrong body
  // checksum, shows up later in ForEachSample.
  if (!reader->Open(std::move(source), true, &message)) {
    SetError(error, raw_path + ": " + message);
    return kDatabaseFailed;
  }
  // The default length; CutToDatabase overwrites it after this call.
  run->duration_ms = reader->tables().header.duration_ms;
  return S_OK;
}

// Aggregates the samples of the run's range and writes the database at
// `database_path`, built aside and renamed into place.
HRESULT Build(RawReader& reader, const RunFacts& run, const std::string& database_path, const Progress& progress,
              std::string* error, bool* in_use = nullptr) {
  Meter meter{progress};
  if (!meter.Report(0)) return SetError(error, "cancelled"), E_ABORT;

  // Claims the target before the samples are read, so a conflict with another holder is reported
  // without the cost of a full pass.
  jet::FileClaim claim;
  std::string sibling;
  jet::Status claimed = claim.Acquire(database_path);
  if (claimed.ok()) claimed = claim.MakeSiblingPath(&sibling);
  if (!claimed.ok()) {
    // Lets EnsureDatabase tell a busy target, worth another try, from a lasting failure. It is
    // written only when the claim fails, so the caller must initialise it to false.
    if (in_use) *in_use = claimed.code == jet::Code::kInUse;
    SetError(error, database_path + ": " + claimed.message);
    return kDatabaseFailed;
  }

  RowCounter counter;
  const std::uint64_t total = reader.sample_count();
  // ForEachSample answers false both for a bad file and when the sink stops it. This flag tells
  // the two apart, giving E_ABORT for a cancel and kDatabaseFailed otherwise.
  bool cancelled = false;
  std::string message;
  bool read = reader.ForEachSample(
      run.first, run.last,
      [&](std::span<const Sample> block, std::uint64_t ordinal) {
        for (const Sample& s : block) counter.Add(s);
        const std::uint64_t done = ordinal + block.size();
        // Progress is measured against the whole file: 250000 of 1000000 samples gives 175. The
        // product is computed in 64 bits, and the test on `total` avoids dividing by zero.
        if (!meter.Report(total ? static_cast<std::uint32_t>(kReadShare * done / total) : 0)) cancelled = true;
        return !cancelled;
      },
      &message);
  // The counts may be used only after a true answer, since the body checksum is not settled until
  // the stream ends.
  if (!read) {
    claim.Abandon();
    if (cancelled) return SetError(error, "cancelled"), E_ABORT;
    SetError(error, run.raw_path + ": " + message);
    return kDatabaseFailed;
  }
  std::vector<Row> rows = counter.TakeSorted();

  HRESULT hr = S_OK;
  {
    Cindral::CindralRoot db;
    hr = db.Create(Utf8ToUtf16(sibling), u"");
    if (FAILED(hr))
      SetError(error, "cannot create " + database_path);
    else
      hr = WriteTables(db, reader.tables(), rows, run, meter, error);
    db.Close();  // commits what was written
    // Close does the commit, so a write failure can surface only here. It is checked only if the
    // inserts succeeded, which keeps the message of an earlier failure.
    if (SUCCEEDED(hr) && FAILED(db.GetLastResult())) {
      SetError(error, "cannot write " + database_path);
      hr = kDatabaseFailed;
    }
  }
  if (FAILED(hr)) {
    claim.Abandon();
    return hr == E_ABORT ? E_ABORT : kDatabaseFailed;
  }
  // Must come after the scope above has closed and destroyed the database, so the file moved into
  // place is complete.
  jet::Status installed = claim.Install();
  if (!installed.ok()) {
    SetError(error, database_path + ": " + installed.message);
    return kDatabaseFailed;
  }
  // The answer is ignored: the database is already installed, so a cancel at this point has no
  // effect.
  meter.Report(1000);
  return S_OK;
}

std::string LowerName(const std::string& path, std::string* folder) {
  std::size_t slash = path.rfind('/');
  *folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = AsciiLower(slash == std::string::npos ? path : path.substr(slash + 1));
  std::size_t dot = name.rfind('.');
  // Removes only the last extension, so "Run.v2.TB5" gives "run.v2". A name whose only dot is its
  // first character is kept whole.
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  return name;
}

}  // namespace

bool IsRawResultPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder, so "/a.tb5/run" does not count as a raw
  // result.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = AsciiLower(path.substr(dot));
  return ext == ".tb3" || ext == ".tb5";
}

std::string DatabasePathFor(const std::string& raw_path) {
  std::string folder;
  std::string name = LowerName(raw_path, &folder);
  return folder + name + ".sdb";
}

namespace {

// Whether the database holds every table of the format at the schema version
// this library writes, and its first root-files row names `fingerprint` over
// the samples [0, count). Read straight through the store: the record layer
// would prepare cursors over every table first, which is most of an open's
// time for a file that is current. Opened for writing as the record layer
// opens it, so a journal left by a killed writer is rolled back, not taken
// for damage.
bool HoldsRun(const std::string& database_path, const std::string& fingerprint, std::uint64_t count) {
  jet::Database db;
  // Any failure to open or query answers false, meaning "rebuild". If the file is merely busy, the
  // claim in Build finds that out.
  if (!db.Open(database_path, jet::OpenMode::kReadWrite).ok()) return false;
  std::vector<jet::Database::TableEntry> tables;
  if (!db.Tables(&tables).ok()) return false;
  for (Cindral::schema::Table t : Cindral::schema::kOpenOrder) {
    const char* name = Cindral::schema::TableAt(t).name;
    if (std::none_of(tables.begin(), tables.end(),
                     [name](const jet::Database::TableEntry& e) { return EqualsNoCase(e.name, name); }))
      return false;
  }
  jet::Statement st;
  jet::Status s;
  if (!db.Prepare("SELECT FldCommonSchemaMajorVersion, FldCommonSchemaMinorVersion FROM TblCommonSchemaVersion "
                  "ORDER BY rowid LIMIT 1",
                  &st)
           .ok() ||
      !st.Step(&s) || st.Integer(0) != Cindral::schema::kMajorVersion ||
      st.Integer(1) != Cindral::schema::kMinorVersion)
    return false;
  // The record layer reads the sample ordinals as 32-bit numbers.
  if (!db.Prepare("SELECT FldWorkloadID, FldStartSample, FldStopSample FROM TblRootFiles ORDER BY rowid LIMIT 1", &st)
           .ok() ||
      !st.Step(&s) || st.Kind(0) != jet::ValueKind::kText)
    return false;
  // The ordinals were stored through I32, so they are narrowed the same way before comparing. The
  // sample count fits a signed 32-bit number, so nothing is lost.
  return st.Text8(0) == fingerprint && static_cast<std::int32_t>(st.Integer(1)) == 0 &&
         static_cast<std::uint64_t>(static_cast<std::int32_t>(st.Integer(2))) == count;
}

}  // namespace

bool IsDatabaseCurrent(const std::string& raw_path, const std::string& database_path) {
  RawReader reader;
  RunFacts run;
  if (FAILED(OpenRaw(raw_path, &reader, &run, nullptr))) return false;
  struct stat st {};
  // A missing path or one that is not a regular file answers false before any attempt to open it
  // as a database.
  if (::stat(database_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return HoldsRun(database_path, Fingerprint(reader.tables(), run.file_size), reader.sample_count());
}

// Builds unconditionally, without a freshness check. It does not wait for a busy target either,
// but fails at once with kDatabaseFailed.
HRESULT ConvertToDatabase(const std::string& raw_path, const std::string& database_path, const Progress& progress,
                          std::string* error) {
  RawReader reader;
  RunFacts run;
  HRESULT hr = OpenRaw(raw_path, &reader, &run, error);
  if (FAILED(hr)) return hr;
  run.first = 0;
  run.last = reader.sample_count();
  return Build(reader, run, database_path, progress, error);
}

HRESULT EnsureDatabase(const std::string& raw_path, const Progress& progress, std::string* database_path,
                       std::string* error) {
  if (!IsRawResultPath(raw_path)) {
    SetError(error, raw_path + " does not name a raw result (.tb3, .tb5)");
    return E_INVALIDARG;
  }
  std::string target = DatabasePathFor(raw_path);
  // A database that is open elsewhere cannot be replaced; when that is
  // another conversion of the same file, its result is waited for.
  const auto give_up = std::chrono::steady_clock::now() + kInUseWait;
  // Freshness is tested again on each turn, so a database finished by another conversion in the
  // meantime ends the loop without a build. An unreadable raw file also enters the loop, where
  // OpenRaw supplies the error.
  while (!IsDatabaseCurrent(raw_path, target)) {
    RawReader reader;
    RunFacts run;
    HRESULT hr = OpenRaw(raw_path, &reader, &run, error);
    if (FAILED(hr)) return hr;
    run.last = reader.sample_count();
    bool in_use = false;
    hr = Build(reader, run, target, progress, error, &in_use);
    if (SUCCEEDED(hr)) break;
    // Only a busy target is retried. The deadline is tested after an attempt, so at least one
    // build is always tried, and on timeout the caller gets that attempt's result.
    if (!in_use || std::chrono::steady_clock::now() >= give_up) return hr;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (database_path) *database_path = target;
  return S_OK;
}

// Unlike EnsureDatabase it neither reuses an existing cut nor waits for a busy one. As an example
// of the reversed duration, marks at 5000 ms and 2000 ms subtract to 4294964296, which is kept as
// 3000.
HRESULT CutToDatabase(const std::string& raw_path, const std::string& folder, std::uint64_t first, std::uint64_t last,
                      std::uint32_t elapsed_ms, const Progress& progress, std::string* database_path,
                      std::string* error) {
  if (first > last) {
    SetError(error, "the range ends before it starts");
    return E_INVALIDARG;
  }
  RawReader reader;
  RunFacts run;
  HRESULT hr = OpenRaw(raw_path, &reader, &run, error);
  if (FAILED(hr)) return hr;
  // `last` is clipped before `first`, which keeps first <= last. In a run of 1000 samples, the
  // range 1200 to 1500 becomes 1000 to 1000 and yields a database without sample rows.
  run.last = std::min(last, reader.sample_count());
  run.first = std::min(first, run.last);
  // The marks' elapsed time is an unsigned difference: marks given later one
  // first wrap it to nearly 2^32 ms.
  run.duration_ms = elapsed_ms >= 0x80000000u ? 0u - elapsed_ms : elapsed_ms;
  std::string raw_folder;
  std::string name = LowerName(raw_path, &raw_folder);
  std::string out = folder.empty() ? raw_folder : folder;
  if (!out.empty() && out.back() != '/') out.push_back('/');
  // Uses the clipped ordinals, so asking for 100 to 5000 in a run of 1000 samples of "Run.TB5"
  // writes "run_100_to_1000.sdb".
  out += name + "_" + std::to_string(run.first) + "_to_" + std::to_string(run.last) + ".sdb";
  hr = Build(reader, run, out, progress, error);
  // The output path is set only on success; after a failure the caller's string is left as it was.
  if (SUCCEEDED(hr) && database_path) *database_path = out;
  return hr;
}

}  // namespace velmora::raw
