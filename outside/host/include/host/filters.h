// The host's filter collection and sorter, as its filter and sort dialogs
// build them and hand them to a presentation, which passes them on unchanged
// to a theme and so to a data engine (IPrFilters and IPrSorter of
// host/interfaces.h are what the engine reads).
//
// Both are creatable by class id once RegisterFilterClasses has run (in-
// process contexts), or directly. The host side fills them through its own
// editing interfaces, which the engine never sees:
// - the filter collection keeps items (column, operator, value, negation) in
//   the order added; Add refuses an empty column or an operator other than
//   "=", "<>", "<", "<=", ">", ">=" and "contains" (compared without case) with
//   E_INVALIDARG; values are deep copies (VariantCopy), released with the
//   collection; Item hands out copies.
// - the sorter keeps keys (column, descending), first key first. Its slot 7
//   gives a new sort object holding a copy of the keys at that moment: the
//   object answers IPrSorter itself (its own slot 7 gives itself), so an
//   engine that keeps it sorts by the keys that were applied even when the
//   dialog edits the sorter again.
// An index out of range answers E_INVALIDARG; a missing out pointer
// E_POINTER. One thread at a time, as the host's user-interface thread
// (sort objects never change, so any thread may read them).
#pragma once

#include "host/interfaces.h"

// The host's editing side of the filter collection.
struct IPrFilterEdit : IUnknown {
  virtual HRESULT Add(BSTR column, BSTR op, VARIANT value, VARIANT_BOOL negated) = 0;
  virtual HRESULT Clear() = 0;
};
PELORIN_INTERFACE_ID(IPrFilterEdit, "{F51EBD52-DA2C-11D3-AFE6-0004AC968AC0}");

// The host's editing side of the sorter.
struct IPrSorterEdit : IUnknown {
  virtual HRESULT AddKey(BSTR column, VARIANT_BOOL descending) = 0;
  virtual HRESULT Clear() = 0;
};
PELORIN_INTERFACE_ID(IPrSorterEdit, "{F51EBD53-DA2C-11D3-AFE6-0004AC968AC0}");

inline constexpr CLSID CLSID_PrFilters = MakeGuid("{F51EBD50-DA2C-11D3-AFE6-0004AC968AC0}");
inline constexpr CLSID CLSID_PrSorter = MakeGuid("{F51EBD51-DA2C-11D3-AFE6-0004AC968AC0}");

namespace host {

// A new empty filter collection / sorter with one reference for the caller.
HRESULT CreateFilters(IPrFilters** out);
HRESULT CreateSorter(IPrSorter** out);
// Makes CLSID_PrFilters and CLSID_PrSorter creatable by CoCreateInstance in
// this process; a second call keeps the first registration.
HRESULT RegisterFilterClasses();
void RevokeFilterClasses();

}  // namespace host
