// A small raw result built in code: two processes, three threads, two
// modules loaded in both processes, two events, two processors, and a
// handful of samples whose distinct rows and totals the tests know.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmora/raw/reader.h"

namespace velmora::raw::testing {

struct Fixture {
  RawTables tables;
  std::vector<Sample> samples;
};

// `format` decides the records; a ".tb3" fixture has one processor and
// 32-bit sections.
Fixture MakeFixture(Format format);
// Writes the fixture; fails the calling test on error.
void WriteFixture(const Fixture& fixture, const std::string& path);
std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace velmora::raw::testing
