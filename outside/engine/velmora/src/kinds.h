// The groupings of the request kinds and their column tables (kinds.def).
#pragma once

#include <span>
#include <string_view>

#include "oledb/dbtype.h"
#include "velmora/interfaces.h"

namespace velmora {

// Column metadata flag bits.
inline constexpr ULONG kFlagHidden = 0x80;
inline constexpr ULONG kFlagEvent = 0x20;
inline constexpr ULONG kFlagProcessor = 0x20000;

enum class Grouping { Processes, Threads, Modules, RvaHotspots, Functions, Classes, SourceFiles, Locations };

enum class Role { Label, PerSource };

enum class Cell {
  ProcessIndex,
  ProcessName,
  ProcessPid,
  ProcessPath,
  ThreadIndex,
  ThreadName,
  ThreadTid,
  ThreadUserDefined,
  ModuleIndex,
  ModuleName,
  SectionName,
  ModulePath,
  ResolvedModulePath,
  CodeMode,
  ModuleSymbolId,
  DisplayName,
  Rva,
  Size,
  Segment,
  Offset,
  Class,
  FileName,
};

struct ColumnSpec {
  Grouping grouping;
  std::u16string_view name;
  DBTYPE type;
  ULONG flags;
  Role role;
  Cell cell;
};

// The grouping's columns in order.
std::span<const ColumnSpec> ColumnsOf(Grouping grouping);

// The grouping of a request kind (kinds the engine knows only).
Grouping GroupingOf(LONG kind);
// Whether the kind itself asks for processor columns (9, 10, 11).
bool IsProcessorKind(LONG kind);
// Whether the grouping needs the module binaries' symbols.
inline bool NeedsSymbols(Grouping g) {
  return g == Grouping::Functions || g == Grouping::Classes || g == Grouping::SourceFiles || g == Grouping::Locations;
}

}  // namespace velmora
