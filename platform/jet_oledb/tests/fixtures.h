// Databases the face's tests read: a sampling database written through the
// record layer, and a marks database written through the store.
//
// Sampling database: two activity summaries (1 and 2, thread ids recorded in
// both unless `thread_ids_missing`), privilege levels 0, 3 and 20 of summary
// 2 and level 0 of summary 1, two help files, four events (two that differ
// only from "(" on; one whose help file does not exist), and four modules:
//   1 "C:\Windows\" "kernel.dll"  id "Not available"
//   2 "C:\odd\"quote\" "FldName" id ""
//   3 "C:\apps\"       "FldPath"  id "42"
//   4 "C:\apps\"       "it's.dll" id ""
// Marks database: marks 1 (counts 900) and 2 (100) under the sampling data's
// clipboard format, both with a larger count (5000) under another format,
// mark 3 under the other format only; elapsed times 1000, 4000 and 9000 ms.
#pragma once

#include <string>

namespace jet_oledb_test {

inline constexpr char kRawDataFormat[] = "Corvane Pelorin Sampling Raw Data";

// Empty on success, else what failed.
std::string WriteSamplingDatabase(const std::string& path, bool thread_ids_missing = false);
std::string WriteMarksDatabase(const std::string& path);

}  // namespace jet_oledb_test
