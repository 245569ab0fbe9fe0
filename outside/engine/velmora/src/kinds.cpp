// The column tables, from kinds.def.
#include "kinds.h"

#include <algorithm>
#include <array>

namespace velmora {
namespace {

// Expands kinds.def into one compile-time column table and answers questions about request kinds
// from it. A caller maps a kind to its grouping with GroupingOf, then ColumnsOf returns that
// grouping's stretch of the table as a view, without copying. This relies on each grouping's rows
// standing together, which the static_assert proves at build time.
constexpr ColumnSpec kColumns[] = {
#define VELMORA_COLUMN(grouping, name, type, flags, role, cell) \
  {Grouping::grouping, name, type, flags, Role::role, Cell::cell},
#include "kinds.def"
#undef VELMORA_COLUMN
};

// Each grouping's columns stand together, in the grouping's order.
constexpr bool Contiguous() {
  // Starting at -1 lets only grouping 0 come first. After that a row may stay or step up by one:
  // 0,0,1 passes, while 0,2 and 0,1,0 fail.
  int last = -1;
  for (const ColumnSpec& c : kColumns) {
    const int g = static_cast<int>(c.grouping);
    if (g < last || g > last + 1) return false;
    last = g;
  }
  return last == static_cast<int>(Grouping::Locations);
}
static_assert(Contiguous(), "kinds.def lists the groupings in order, each once");

}  // namespace

std::span<const ColumnSpec> ColumnsOf(Grouping grouping) {
  const auto* first = std::find_if(std::begin(kColumns), std::end(kColumns),
                                   [&](const ColumnSpec& c) { return c.grouping == grouping; });
  const auto* last =
      std::find_if(first, std::end(kColumns), [&](const ColumnSpec& c) { return c.grouping != grouping; });
  return {first, last};
}

Grouping GroupingOf(LONG kind) {
  switch (kind) {
    case kKindThreads:
    case kKindProcessorThreads: return Grouping::Threads;
    case kKindModules:
    case kKindProcessorModules:
    case kKindConsoleModules: return Grouping::Modules;
    case kKindRvaHotspots: return Grouping::RvaHotspots;
    case kKindFunctions: return Grouping::Functions;
    case kKindClasses: return Grouping::Classes;
    case kKindSourceFiles: return Grouping::SourceFiles;
    case kKindLocations: return Grouping::Locations;
    // Unknown kinds would land here too, so a kind must be validated before this call, as
    // Request::SetKind does.
    default: return Grouping::Processes;
  }
}

bool IsProcessorKind(LONG kind) {
  return kind == kKindProcessorProcesses || kind == kKindProcessorThreads || kind == kKindProcessorModules;
}

}  // namespace velmora
