// What the engine reads of one sampling database: its processes, threads,
// modules, module sections, events, processors and sample rows, held in
// memory once per data source (a snapshot) so repeated executes do not read
// the file again.
//
// Loading runs one plain SELECT per table (no aggregation: the rows of every
// kind are computed here, so an SQL aggregate over the same file stays an
// independent check), the sample table's in stretches read side by side.
// O(rows) time and memory. Rows naming an index that no
// row of its table has are kept; their label cells read as unknown.
//
// Failure: a file that is missing, not a database, or lacks a table or column
// the engine reads gives VELMORA_E_DATABASE with a message; nothing is kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/types.h"

namespace velmora {

struct ProcessRow {
  std::int32_t index = 0;
  std::int32_t pid = 0;
  std::u16string path;  // folder, ending in "/"
  std::u16string name;
};

struct ThreadRow {
  std::int32_t index = 0;
  std::int32_t process = 0;  // process index
  std::int32_t tid = 0;
  std::u16string user_defined_name;  // the shown name once renamed (FldUserDefinedName)
  std::u16string user_defined;       // FldUserDefined
};

struct ModuleRow {
  std::int32_t index = 0;
  std::u16string path;  // folder, ending in "/"
  std::u16string name;
  std::u16string binary_path;  // the module's binary chosen by the engineer ("" when none)
  std::u16string symbol_id;
};

struct SectionRow {
  std::int32_t index = 0;
  std::int32_t module = 0;
  std::int32_t process = 0;
  std::int32_t number = 0;
  std::u16string name;
  std::int32_t code_mode = 0;
  std::uint64_t load_address = 0;
  std::uint32_t size = 0;
};

struct EventRow {
  std::int32_t index = 0;
  std::u16string name;
  std::int32_t sample_rate = 0;
};

struct SampleRow {
  std::int32_t section = 0;
  std::int32_t module = 0;
  std::int32_t process = 0;
  std::int32_t thread = 0;
  std::int32_t event = 0;
  std::uint32_t rva = 0;  // relative to the module's image base
  std::int32_t code_mode = 0;
  std::int32_t cpu = 0;
  std::int32_t privilege_level = 0;
  double count = 0;
};

class Snapshot {
 public:
  std::vector<ProcessRow> processes;
  std::vector<ThreadRow> threads;
  std::vector<ModuleRow> modules;
  std::vector<SectionRow> sections;
  std::vector<EventRow> events;          // by event index
  std::vector<std::int32_t> processors;  // distinct processor numbers, ascending
  std::vector<SampleRow> samples;

  // Rows by their index column; null for an index no row has.
  const ProcessRow* Process(std::int32_t index) const { return Find(process_at_, processes, index); }
  const ThreadRow* Thread(std::int32_t index) const { return Find(thread_at_, threads, index); }
  const ModuleRow* Module(std::int32_t index) const { return Find(module_at_, modules, index); }
  const SectionRow* Section(std::int32_t index) const { return Find(section_at_, sections, index); }
  // Position of an event in `events`, -1 when none.
  int EventPosition(std::int32_t index) const;
  // Position of a processor in `processors`, -1 when none.
  int ProcessorPosition(std::int32_t cpu) const;

  // After the vectors are filled: builds the look-ups.
  void Index();

 private:
  template <class Row>
  static const Row* Find(const std::unordered_map<std::int32_t, size_t>& at, const std::vector<Row>& rows,
                         std::int32_t index) {
    auto it = at.find(index);
    return it == at.end() ? nullptr : &rows[it->second];
  }
  std::unordered_map<std::int32_t, size_t> process_at_, thread_at_, module_at_, section_at_, event_at_;
};

// Reads the database at `path` (UTF-8). S_OK with *out, or VELMORA_E_DATABASE
// with *error. The sample rows, by far the most, are read in `parts`
// stretches of the table at once, each on a connection of its own (0: one
// part per 4096 rows, up to four and no more than the processor count); a
// file in write-ahead-log mode, which a writer may commit to meanwhile, is
// read on one connection. The snapshot is the same however many parts read
// it, and holds one state of the file.
HRESULT LoadSnapshot(const std::string& path, std::shared_ptr<const Snapshot>* out, std::string* error, int parts = 0);

// As LoadSnapshot, through a process-wide cache of the last few files read,
// keyed by (path, size, modification time): a file written since is read
// again. Thread-safe.
HRESULT CachedSnapshot(const std::string& path, std::shared_ptr<const Snapshot>* out, std::string* error);

}  // namespace velmora
