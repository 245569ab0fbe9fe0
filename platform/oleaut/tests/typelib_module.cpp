// A module exporting the tests' type library, loaded by LIBID through the
// registry.
#include "test_typelib.h"

extern "C" const oleaut::TypeLibrary* PelorinTypeLibrary() { return &tally::kModuleLibrary; }
