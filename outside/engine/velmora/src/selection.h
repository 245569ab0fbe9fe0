// What a request's named parameters select, level by level.
//
// Rules (the same for every kind):
// - An item matches any element of its list; the levels (process, thread
//   pairs or thread names, module, section, zoom) are ANDed.
// - A level given as identifiers is read as identifiers when every element
//   parses as a decimal integer after trimming blanks ("   12" is 12);
//   otherwise the level falls back to its names. Names compare without case.
// - A pair array restricts (process, thread) pairs; its two columns need not
//   be as long as any other array.
// - "Pr Thread User Defined" is a level of its own: a thread's user-defined
//   text (its "ThreadUserDefined" cell) must be one of its elements, whatever
//   the thread names or pairs select.
// - No elements, or no array (VT_EMPTY, a null array), restrict nothing.
// - A name set twice keeps its last value (the parameter set does that).
// - Names the engine does not know are ignored.
// - An array of more than kMaxSelectionItems elements is refused
//   (VELMORA_E_TOOMANYITEMS).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine.h"

namespace velmora {

inline constexpr size_t kMaxSelectionItems = 65536;

// A set of names compared without case.
struct NameSet {
  std::set<std::u16string> folded;  // ASCII lower case
  bool Contains(std::u16string_view name) const;
  bool empty() const { return folded.empty(); }
};

struct Selection {
  // Each level: empty optional = no restriction.
  std::optional<std::set<std::int32_t>> process_ids;
  std::optional<NameSet> process_names;
  std::optional<std::set<std::pair<std::int32_t, std::int32_t>>> thread_id_pairs;        // (process, thread) indexes
  std::optional<std::set<std::pair<std::u16string, std::u16string>>> thread_name_pairs;  // folded names
  std::optional<NameSet> thread_names;
  std::optional<NameSet> thread_user_defined;  // FldUserDefined texts
  std::optional<std::set<std::int32_t>> module_ids;
  std::optional<NameSet> module_names;
  std::optional<NameSet> module_full_paths;  // folder + name
  std::optional<NameSet> section_names;
  std::optional<NameSet> functions;  // zoom: function display names
  std::optional<NameSet> classes;    // zoom: class names
  std::optional<NameSet> sources;    // zoom: source-file names

  bool HasZoom() const { return functions || classes || sources; }
};

// Reads the parameters. S_OK, or VELMORA_E_TOOMANYITEMS.
HRESULT ReadSelection(const ParameterSet& parameters, Selection* out);

// Folds ASCII letters to lower case.
std::u16string Fold(std::u16string_view text);

}  // namespace velmora
