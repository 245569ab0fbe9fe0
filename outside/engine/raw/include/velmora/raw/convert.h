// Converting raw results (format.h) into sampling databases (".sdb"), the
// files every reader of a result works on.
//
// Operations:
// - DatabasePathFor: where a raw file's database lives.
// - EnsureDatabase: the database of a raw file, built when it is missing,
//   stale (made from other bytes, or by an older converter) or incompatible
//   (another schema version, or not a database); otherwise left as it is.
// - ConvertToDatabase: builds a database from a raw file at a given path.
// - CutToDatabase: a database of the samples with ordinals in a range (the
//   subset between two marks).
//
// What a database holds (indexes count from 1, in the raw file's order):
// - TblSamples: one row per distinct (section, process, thread, event,
//   address, code mode, processor, privilege level), FldTotalSamples its
//   count; rows in the order of (thread, section, address, event, processor,
//   privilege level, code mode). FldEIP64 and TblModuleSections.FldLoadAddress
//   are 16 upper-case hexadecimal digits; FldLoadOffset is the sample's RVA
//   (relative to its module's image base, as the module's symbols are);
//   FldCPU is the processor number from 0; FldSelector is 0.
// - TblProcesses, TblThreads, TblModuleNames (FldPath the folder ending in
//   "/", FldOffsetsAreRVA true, FldModuleSymbolId empty, FldTotalSamples the
//   module's count), TblModuleSections, TblEvents with TblHelpFiles and
//   TblEventActivity, TblActivitySummary (one row, index 1),
//   TblPrivilegeLevelSummary (one row per level that has samples),
//   TblCPUDescription and TblCPUMap (one row per processor), TblRootFiles
//   (one row: the raw file's folder and name, its modification time, the
//   fingerprint of its bytes in FldWorkloadID, the ordinal range in
//   FldStartSample and FldStopSample).
//
// Failure: a raw file that fails any check of the reader, a database that
// cannot be written, or a cancel from the progress callback leave no
// database behind (and an existing one as it was). The database is built
// under a fresh name in its folder and renamed into place when complete.
//
// Costs: one pass over the samples (O(distinct rows) memory), then one insert
// per row; checking an existing database reads the raw header and one row.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/types.h"

namespace velmora::raw {

// The answer for a raw result whose database cannot be built or read.
inline constexpr HRESULT kDatabaseFailed = static_cast<HRESULT>(0x80320010u);

// Progress of a conversion, in thousandths (done from 0 to total = 1000);
// answer false to cancel (the conversion then answers E_ABORT). May be empty.
using Progress = std::function<bool(std::uint32_t done, std::uint32_t total)>;

// Whether a path names a raw result by its extension (".tb3", ".tb5", any case).
bool IsRawResultPath(const std::string& path);

// The database of a raw file: its folder as given, its file name in lower
// case (ASCII) with ".sdb" in place of the extension ("/r/Run.TB5" ->
// "/r/run.sdb"); a name without an extension gets ".sdb" appended. This is the
// file the result's removal deletes beside the raw file.
std::string DatabasePathFor(const std::string& raw_path);

// Makes sure DatabasePathFor(raw_path) holds the database of `raw_path`.
// S_OK with *database_path set (also when nothing needed doing);
// kDatabaseFailed when the raw file is not a sound raw result or the database
// cannot be written; E_ABORT when cancelled; E_INVALIDARG for a path that
// does not name a raw result. `error`, when given, gets a message. While the
// stale database is open elsewhere (another process converting the same
// file, or a reader) it waits for it, up to 30 seconds; two conversions of
// one file at once thus both answer S_OK with one database.
HRESULT EnsureDatabase(const std::string& raw_path, const Progress& progress, std::string* database_path,
                       std::string* error = nullptr);

// Whether `database_path` is the current database of `raw_path` (same
// fingerprint, same converter, this schema version, whole range).
bool IsDatabaseCurrent(const std::string& raw_path, const std::string& database_path);

// Builds the database of `raw_path` at `database_path`, replacing what is
// there. Answers as EnsureDatabase.
HRESULT ConvertToDatabase(const std::string& raw_path, const std::string& database_path, const Progress& progress,
                          std::string* error = nullptr);

// The subset builder's cut: a database of the samples with ordinals in
// [first, last) (last clipped to the sample count) in `folder` (empty: the
// raw file's folder), named "<name>_<first>_to_<last>.sdb" from the raw
// file's lower-cased name. `elapsed_ms` becomes the summary's duration; a
// value of 2^31 or more is the unsigned difference of two mark times taken
// in the reverse order, and its magnitude (2^32 - value) is kept instead.
// E_INVALIDARG when first > last; otherwise answers as EnsureDatabase, with
// *database_path the file written.
HRESULT CutToDatabase(const std::string& raw_path, const std::string& folder, std::uint64_t first, std::uint64_t last,
                      std::uint32_t elapsed_ms, const Progress& progress, std::string* database_path,
                      std::string* error = nullptr);

}  // namespace velmora::raw
