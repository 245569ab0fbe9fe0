// The shared library jotwell: everything lives in jotwell_core, linked whole;
// this unit only gives the library a source of its own.
#include "jotwell/jotwell.h"

static_assert(sizeof(jotwell::kExports) / sizeof(jotwell::kExports[0]) == 16);
