// Unicode simple case folding (the C and S lines of the Unicode data file
// CaseFolding.txt), the one folding of every wide-text comparison.
//
// FoldCase maps a code point to its simple case fold: ASCII in a branch, every
// other code point by a binary search of the generated table (about 1,450
// entries, so at most 11 probes). A folded code point stays in the plane of
// the code point it came from, so a folded UTF-16 text has as many code units
// as the text. Code points without a folding, surrogates included, map to
// themselves.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lattisk {

struct CaseFoldEntry {
  std::uint32_t code;    // the code point
  std::uint32_t folded;  // its simple case fold
};

// The generated table, ascending by code point.
extern const CaseFoldEntry kCaseFolds[];
extern const std::size_t kCaseFoldCount;

char32_t FoldCase(char32_t c);

}  // namespace lattisk
