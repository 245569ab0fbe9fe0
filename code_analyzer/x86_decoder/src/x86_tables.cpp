// Data only: the generated tables (see x86_tables.h).
#include "x86_tables.h"

#include "x86_tables.inc"
