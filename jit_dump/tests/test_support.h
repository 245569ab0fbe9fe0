// Helpers of the dump writer's tests: scratch folders, file bytes, the
// independent Python reader, code placed below 2 GiB, and report capture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace jotwell::test {

// A fresh folder under the test's home, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool FileExists(const std::string& path);

// The reader's exit status (0 when it found the file sound) and its output:
// the file's problems, or the sections as JSON with json.
using CheckResult = testkit::ProgramOutcome;
CheckResult RunDumpCheck(const std::string& path, bool json = false);
// Runs a python3 snippet with argv[1..]; its standard output.
std::string RunPython(const std::string& code, const std::vector<std::string>& args);

// Memory below 2 GiB (the dump file keeps 32-bit code addresses), released
// with the object. Followed by an inaccessible page, so a read past the end
// faults.
class LowCode {
 public:
  explicit LowCode(const std::vector<std::uint8_t>& bytes);
  ~LowCode();
  const std::uint8_t* data() const { return data_; }
  std::uint8_t* mutable_data() { return data_; }
  std::uint32_t size() const { return size_; }
  std::uint32_t address() const { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data_)); }

 private:
  void* map_ = nullptr;
  std::size_t mapSize_ = 0;
  std::uint8_t* data_ = nullptr;
  std::uint32_t size_ = 0;
};

// Collects the writer's failure reports while alive.
class ReportCapture {
 public:
  ReportCapture();
  ~ReportCapture();
  std::string Text() const;
  bool Contains(const std::string& operation) const;
};

}  // namespace jotwell::test
