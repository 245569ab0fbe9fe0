// The seeded sample results: a fixed set of ELF32 x86 modules and raw
// results whose samples fall on the modules' instructions, with skewed
// counts, so every run with the same seed writes the same bytes.
//
// The modules (folder "modules/" of a sample set):
//   fractal       the fractal program: C++ functions of two sources
//   libmathx.so   C functions of one source, loaded in two processes
//   libshade.so   C++ functions (a namespaced class) of two sources
//   libblob.so    code without any symbol table
//   kernel.elf    named by the results, never written (its file is missing)
// Processes: fractal (3 threads), shade (2), logd (1) and System (1); two
// events ("Clockticks" and "Instructions Retired (INST_RETIRED.ANY)"); two
// processors (".tb5") or one (".tb3"); privilege level 0 in the kernel, 3
// elsewhere; in ".tb5" the kernel is 64-bit code above 4 GB.
//
// A sample set (WriteSampleSet) is the bundled sample: modules, "run.tb5",
// the second result "compare.tb5" with its 32-bit form "compare.tb3", and
// the marks "run.mrk" with their database "run.mdb".
//
// Costs: O(samples) time; samples are written as they are drawn, so memory
// stays O(modules) whatever the count.
#pragma once

#include <cstdint>
#include <string>

#include "velmora/raw/reader.h"

namespace velmora::tool {

struct ResultOptions {
  std::uint64_t seed = 1;
  std::uint64_t samples = 50'000;
  raw::Format format = raw::Format::kTb5;
};

// Writes the module files into `folder` (made when missing).
bool WriteModules(const std::string& folder, std::string* error);

// Writes a raw result whose modules live in `modules_folder` (an absolute
// path is recorded as the modules' path).
bool WriteResult(const std::string& path, const std::string& modules_folder, const ResultOptions& options,
                 std::string* error);

// The marks database beside a marks file: tblMarks, tblDataMarks and
// tblDataTypes. Marks 1 and 2 hold the raw-data sample counts 900 and 100
// (elapsed 2700 and 300 ms), mark 3 holds 30000 (9000 ms); the counter-data
// type holds 5000 at every mark. The ".mrk" file beside it is written too.
bool WriteMarks(const std::string& mdb_path, std::string* error);

// The bundled sample set in `folder`, "run.tb5" with `samples` samples.
bool WriteSampleSet(const std::string& folder, std::uint64_t samples, std::string* error);

// The clipboard format name of raw sampling data, as marks name it.
inline constexpr const char* kRawDataFormat = "Corvane Pelorin Sampling Raw Data";

}  // namespace velmora::tool
