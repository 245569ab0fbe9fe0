// Builds the table of one request kind over the snapshots of its data
// sources, under a selection.
//
// Per data source: its samples that the selection and the processor choice
// keep are grouped by the grouping's key (process; thread; module section;
// module, address and code mode; module, function and code mode; module and
// class; module and source file; module, address and code mode), counting
// per event (and per processor). The rows of several sources are then joined
// on their label cells (kinds.def), each source's own columns beside its
// events.
//
// Row order: the first event column (of the first data source) descending,
// then the label cells in column order ascending (texts by code unit,
// numbers by value), then the first source's identifier. Unknown entities
// (an index no row of its table has) read "Unknown"; samples outside every
// function read "[unknown]", functions without a class "[no class]".
//
// Symbol groupings answer VELMORA_E_NOMODULEFILE when no module with samples
// has a binary, VELMORA_E_NOFUNCTIONS when none gives functions,
// VELMORA_E_NOCLASSES / VELMORA_E_NOSOURCES when none has a class / a source
// file. The binaries whose symbols were read are listed in the table, so a
// caller can tell when they changed. Costs: O(samples + rows log rows).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "database.h"
#include "kinds.h"
#include "selection.h"
#include "table.h"

namespace velmora {

struct BuildOptions {
  Grouping grouping = Grouping::Processes;
  bool processor_columns = false;
  std::optional<std::int32_t> only_processor;  // count this processor only
};

HRESULT BuildTable(const std::vector<std::shared_ptr<const Snapshot>>& sources, const Selection& selection,
                   const BuildOptions& options, Table* out);

// The shown name of a thread: the name it was given, else "Thread <tid>"
// ("Unknown" for none).
std::u16string ThreadNameOf(const ThreadRow* thread);
// A thread's user-defined text (its "ThreadUserDefined" cell).
std::u16string_view ThreadUserDefinedOf(const ThreadRow* thread);

// The binary a module's symbols come from: its chosen binary, else its
// folder and name (UTF-8).
std::string BinaryPathOf(const ModuleRow& module);

}  // namespace velmora
