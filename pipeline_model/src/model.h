// The one model instance and the operations the exported functions share.
// Everything here is single-threaded state; see tessikor.h for the rules.
//
// Invariants: a processor below the capacity has resource arrays for classes
// 1..21 while the model is open, the others none; rename maps exist for all
// 32 processors while open. Pending writes hold copies of their operands, so
// growing the record array never leaves them pointing at freed memory.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tessikor/tessikor.h"

namespace tessikor {

struct ResourceEntry {
  std::int64_t ready = 0;
  std::uint32_t written = 0;
  std::uint32_t writer_address = 0;
  std::uint32_t given_latency = 0;  // 0 when the unit latency table was used
  std::uint8_t writer_port = 0;
  std::uint32_t writer_unit = 0;
  std::uint8_t short_flag = 0;
};

struct PendingWrite {
  TraceRecord operand;  // a copy: the record array may move before the group ends
  std::uint32_t port;
  std::uint32_t latency;
  std::uint32_t short_flag;
};

struct Processor {
  std::int64_t clock = 0;
  std::uint64_t next_ig_delay = 0;
  std::uint32_t current_record = 0;
  std::uint64_t predicates = 0;
  std::uint32_t rotating_iregs = 0;
  std::array<std::vector<ResourceEntry>, kTessikorResourceClasses + 1> resources;  // [class]
  std::vector<PendingWrite> pending;
  std::array<std::vector<std::uint32_t>, kTessikorResourceClasses + 1> rename;  // [class][logical]
};

struct Model {
  bool open = false;
  std::uint32_t capacity = 0;
  std::uint32_t current = 0;
  std::array<TessikorCallback, kTessikorCallbackSlots + 1> callbacks{};  // [slot], 0 unused
  std::intptr_t print_statistics = 0;
  std::array<std::uint64_t, 64> masks{};
  std::array<Processor, kTessikorMaxProcessors> cpus;
  std::array<TessikorStaticRow, kTessikorInstIds> rows{};
  std::array<const KqStaticInfo*, kTessikorInstIds> static_info{};
  std::array<bool, kTessikorPorts> busy{};
  std::vector<TraceRecord> records;  // size() is the capacity, grown by 512
  std::uint32_t filled = 0;          // records written at least once
  std::uint32_t record_limit = UINT32_MAX;
  std::uint32_t pending_limit = UINT32_MAX;
  TessikorGroupContext context{};
  TessikorInstInfo info{};
  TraceList* walk_list = nullptr;
  SectionRecord* walk_section = nullptr;

  Processor& cpu() { return cpus[current]; }
};

Model& TheModel();

// Calls a callback slot if installed.
void Call(std::uint32_t slot, void* first, void* second);
// Callback 6: answers the word it leaves (0 when not installed).
std::uint32_t AskMode();
void FreePorts();
// Appends one record to the list; 7 when the array cannot grow.
std::int32_t Append(TraceList& list, const TraceRecord& record, std::uint32_t* index);

}  // namespace tessikor
