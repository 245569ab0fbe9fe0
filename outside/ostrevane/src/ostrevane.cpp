// The resource library Ostrevane: loaded by the sampling views and otherwise
// unused, so it exports nothing and runs nothing when it loads.
