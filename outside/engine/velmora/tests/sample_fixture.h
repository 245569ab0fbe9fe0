// A small result built through the real path: an ELF32 module with symbols
// (as --32, ld -m elf_i386), a stripped one, one whose binary is missing, a
// raw ".tb5" result written with the raw writer and converted into its
// database. The samples, their counts and where they fall are fixed, so the
// tests know every total.
//
// Processes: P1 "app" (pid 100), P2 "db" (pid 200). Threads: T1, T2 of P1
// (tid 11, 12), T3 of P2 (tid 21). Modules: M1 "app" (symbols: _start,
// Foo::bar(), ns::Baz::quux(int), helper, then 0x40 bytes outside any
// function), M2 "libmissing.so" (no binary), M3 "stripped" (no symbols).
// Sections: S1 = M1 in P1, S2 = M2 in P1, S3 = M2 in P2, S4 = M3 in P2.
// Events: "Clockticks", "Instructions Retired (Ring 3)". Processors 0, 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oledb/reader.h"
#include "testkit/testkit.h"

namespace velmora_test {

struct FunctionRva {
  std::uint32_t start = 0, bar = 0, quux = 0, helper = 0, outside = 0;
};

struct SampleFixture {
  std::string folder;    // holds everything
  std::string raw;       // the ".tb5"
  std::string database;  // its converted ".sdb"
  std::string app;       // M1's binary
  FunctionRva rva;       // function starts of M1 (outside: an address in no function)
};

// Builds the fixture in `folder`; fails the calling test on error.
SampleFixture MakeSampleFixture(const std::string& folder);

// A rowset read whole: column names, types and each row's cells as text
// ("NULL" for no value; numbers in decimal, reals as "%g").
struct ReadTable {
  std::vector<std::string> names;
  std::vector<DBTYPE> types;
  std::vector<std::vector<std::string>> rows;
  int Column(const std::string& name) const;  // first of that name, -1 none
  std::string Cell(size_t row, const std::string& column) const;
};
ReadTable ReadWhole(IUnknown* rowset);

}  // namespace velmora_test
