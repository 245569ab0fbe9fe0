// Three-way comparisons of row values by DBTYPE, used for join keys, the merge
// key, sort keys and filters.
//
// Integers compare by value (signed for DBTYPE_I4, unsigned for DBTYPE_UI4), so
// the order is total and transitive over the full 32-bit range. Reals compare
// by value. Wide text (BSTR, WSTR) compares by Unicode simple case folding, in
// the order of the folded texts' UTF-16 code units, so "é" equals "É" and "ß"
// stays apart from "ss"; narrow text (STR) compares byte by byte,
// case-sensitive, the same in every locale. A null text comes before every
// other text; two nulls are equal. O(length).
#pragma once

#include <cstdint>
#include <string_view>

#include "join_provider/layout.h"
#include "oledb/dbtype.h"

namespace lattisk {

enum class CompareKind : std::uint8_t { None, Int, Uint, Real, WideText, NarrowText, Variant };

// The comparison of a key, sort or filter column of this type; None when the
// type has no comparison (such a key is refused, such a sort key skipped).
CompareKind CompareKindOf(DBTYPE type);

inline int Sign3(auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); }

int CompareWide(const char16_t* a, std::size_t alen, bool anull, const char16_t* b, std::size_t blen, bool bnull);
int CompareNarrow(std::string_view a, bool anull, std::string_view b, bool bnull);

// Compares two output-row slots of the given kind (a BSTR slot holds a pointer,
// a STR slot inline zero-terminated text of at most width bytes).
int CompareSlots(CompareKind kind, const unsigned char* a, const unsigned char* b, std::uint32_t width);

}  // namespace lattisk
