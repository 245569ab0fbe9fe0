// Test helpers of the dump writer.
#include "test_support.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "os/debug.h"

namespace jotwell::test {
namespace {
// Gives the tests scratch directories, whole-file reads and writes, Python runs, code bytes at low
// addresses and a capture of debug reports. Captured text gathers in one process-wide string under
// one lock, so each new ReportCapture begins by clearing what an earlier one gathered. Directories
// and code mappings belong to their objects and go when those are destroyed.
std::mutex g_reportLock;
std::string g_reports;
}  // namespace

ScratchDir::ScratchDir() {
  const char* home = std::getenv("PELORIN_HOME");
  std::string base = home ? home : "/tmp";
  std::filesystem::create_directories(base);
  std::string pattern = base + "/jotwellXXXXXX";
  // mkdtemp fills in the X's in place, so the pattern holds the real directory name only after
  // this call.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, just as an empty file does.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
  struct stat st;
  // stat follows links: a folder counts as present, a dangling link as absent.
  return ::stat(path.c_str(), &st) == 0;
}

CheckResult RunDumpCheck(const std::string& path, bool json) {
  std::vector<std::string> command{"python3", JOTWELL_DUMPCHECK, path};
  if (json) command.push_back("--json");
  return testkit::RunProgram(std::move(command), testkit::StandardError::kKept);
}

std::string RunPython(const std::string& code, const std::vector<std::string>& args) {
  std::vector<std::string> command{"python3", "-c", code};
  command.insert(command.end(), args.begin(), args.end());
  return testkit::RunProgram(std::move(command), testkit::StandardError::kKept).output;
}

LowCode::LowCode(const std::vector<std::uint8_t>& bytes) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages, and empty code still gets one. With 4096-byte pages, 7 bytes give a
  // body of 4096 and start at offset 4089.
  const std::size_t body = (bytes.size() + page - 1) / page * page + (bytes.empty() ? page : 0);
  mapSize_ = body + page;
  map_ = ::mmap(nullptr, mapSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (map_ == MAP_FAILED) throw std::runtime_error("mmap below 2 GiB failed");
  auto* base = static_cast<std::uint8_t*>(map_);
  ::mprotect(base + body, page, PROT_NONE);
  data_ = base + body - bytes.size();  // the code ends where the guard page starts
  if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
  size_ = static_cast<std::uint32_t>(bytes.size());
}

LowCode::~LowCode() {
  if (map_ && map_ != MAP_FAILED) ::munmap(map_, mapSize_);
}

ReportCapture::ReportCapture() {
  {
    std::lock_guard<std::mutex> lock(g_reportLock);
    g_reports.clear();
  }
  pelorin::os::SetDebugSink([](std::string_view text) {
    std::lock_guard<std::mutex> lock(g_reportLock);
    g_reports += text;
  });
}

ReportCapture::~ReportCapture() { pelorin::os::SetDebugSink(nullptr); }

std::string ReportCapture::Text() const {
  std::lock_guard<std::mutex> lock(g_reportLock);
  return g_reports;
}

bool ReportCapture::Contains(const std::string& operation) const {
  // The tab must follow at once, so the operation has to be given through to its end; a shortened
  // one does not match.
  return Text().find("In Function: " + operation + "\tFile: ") != std::string::npos;
}

}  // namespace jotwell::test
