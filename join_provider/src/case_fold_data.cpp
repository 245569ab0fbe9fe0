// The simple case-folding table, generated at build time from the Unicode
// data file (see tools/gen_case_fold.py).
#include "case_fold.h"

namespace lattisk {

const CaseFoldEntry kCaseFolds[] = {
#include "case_fold.inc"
};
const std::size_t kCaseFoldCount = sizeof kCaseFolds / sizeof kCaseFolds[0];

}  // namespace lattisk
