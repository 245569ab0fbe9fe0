// Dump file names, the names file, and moving objects to another directory.
#include "Names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "Agent.h"
#include "JITFile.h"
#include "Process.h"
#include "Report.h"
#include "jotwell/jotwell.h"
#include "os/sync.h"
#include "profile/profile.h"

namespace jotwell {
namespace {

std::mutex g_tickLock;
std::function<std::uint32_t()> g_ticks;

std::uint32_t TickCount() {
  {
    std::lock_guard<std::mutex> lock(g_tickLock);
    // The source runs with g_tickLock held, so it must not call SetTickSource.
    if (g_ticks) return g_ticks();
  }
  return GetTickCount();
}

std::string FileNamePart(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// A stored dump path is used only when it names a plain file directly inside
// the directory: anything else would let the names file steer writes elsewhere.
bool InsideDirectory(const std::string& value, const std::string& directory) {
  // The directory must end in a slash, or "/d" would also match "/dx". With "/d/", the value
  // "/d/a.jit" passes, while "/d/" and "/d/s/a.jit" do not.
  if (value.size() <= directory.size() || value.compare(0, directory.size(), directory) != 0) return false;
  std::string rest = value.substr(directory.size());
  return rest.find('/') == std::string::npos && rest != "." && rest != ".." && value.size() < JOTWELL_MAX_PATH;
}

// True when a registered object already writes that dump path.
bool InUse(const std::string& dumpPath) {
  ProcessState& p = Process();
  std::lock_guard<std::recursive_mutex> lock(p.tableLock);
  for (const auto& object : p.table) {
    if (object->dumpPath == dumpPath) return true;
  }
  return false;
}

// For directory "/d/", module "m.dll", tick 0x1A2B and system "pc" the result is
// "/d/m.dll.00001A2B_pc.jit".
std::string NewDumpName(const std::string& directory, const std::string& moduleName) {
  const std::string system = SystemName();
  std::uint32_t tick = TickCount();
  // Two modules of one file name named within one tick would share a file.
  for (;;) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", tick);
    std::string name = directory + moduleName + "." + hex + (system.empty() ? "" : "_" + system) + ".jit";
    // Both checks are needed: a registered object may hold a path whose file has not been made
    // yet.
    if (!Exists(name) && !InUse(name)) return name;
    ++tick;
  }
}

// A missing file or key gives an empty text. A value too long for the buffer is cut to 260 bytes,
// a length that InsideDirectory refuses.
std::string ReadNamesFile(const std::string& namesFile, const std::string& key) {
  char value[JOTWELL_MAX_PATH + 1] = {};
  GetPrivateProfileString(kNamesSection, key.c_str(), "", value, sizeof value, namesFile.c_str());
  return value;
}

}  // namespace

namespace testing {
void SetTickSource(std::function<std::uint32_t()> ticks) {
  std::lock_guard<std::mutex> lock(g_tickLock);
  g_ticks = std::move(ticks);
}
}  // namespace testing

std::string WithSlash(const std::string& directory) {
  return (!directory.empty() && directory.back() == '/') ? directory : directory + "/";
}

// Null means the paths were refused. An object with an empty dumpPath means there was no module or
// directory, or no temporary file could be made; callers have to check for both.
std::unique_ptr<DumpFile> MakeObject(const std::string& modulePath, const std::string& directory,
                                     std::uint32_t key, bool temporaryName) {
  auto object = std::make_unique<DumpFile>(key);
  if (modulePath.empty() || directory.empty()) return object;
  const std::string dir = WithSlash(FullPath(directory));
  if (dir == "/") {
    JOTWELL_REPORT("Qmv_SetFileName: dump files are never written to the root folder");
    return nullptr;
  }
  const std::string full = FullPath(modulePath);
  const std::string name = FileNamePart(full);
  // Room for the dump name's own part: ".XXXXXXXX_<system>.jit".
  if (full.size() >= JOTWELL_MAX_PATH || dir.size() + name.size() + 14 + SystemName().size() >= JOTWELL_MAX_PATH) {
    // The 14 in the check is 1 for the dot, 8 hex digits, 1 for the underscore and 4 for ".jit". A
    // folder of 200 bytes, a name of 40 and a system name of 5 give 259, the longest that passes.
    JOTWELL_REPORT("Qmv_SetFileName: path too long");
    return nullptr;
  }
  object->modulePath = modulePath;
  // The dump path is not known yet, so the lock is named after the directory and the module's file
  // name. It is held from the lookup to the write below, so two processes registering the same
  // module agree on one dump name.
  object->Lock().CreateMutex(dir + name);
  FileLockGuard guard(object->Lock());
  if (temporaryName) {
    std::string pattern = dir + name + "XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
      JOTWELL_REPORT_SYS("Qmv_SetFileName: temporary file", errno);
      return object;
    }
    ::close(fd);
    object->dumpPath = pattern;
    // A temporary dump gets no entry in the names file, and its relative path is the full path.
    object->relativePath = pattern;
    return object;
  }
  const std::string namesFile = dir + kNamesFile;
  std::string dumpPath = ReadNamesFile(namesFile, full);
  if (!dumpPath.empty() && !InsideDirectory(dumpPath, dir)) {
    JOTWELL_REPORT("Qmv_SetFileName: names.ini names a file outside the JIT files directory");
    // An emptied path falls into the next branch, which picks a new name and overwrites the
    // refused entry.
    dumpPath.clear();
  }
  if (dumpPath.empty()) {
    dumpPath = NewDumpName(dir, name);
    WritePrivateProfileString(kNamesSection, full.c_str(), dumpPath.c_str(), namesFile.c_str());
  }
  object->dumpPath = dumpPath;
  // Cutting off the directory works for both sources: a stored path has passed InsideDirectory,
  // and a new one was built from dir.
  object->relativePath = kRelativePrefix + dumpPath.substr(dir.size());
  return object;
}

// Null with failed unset means there was nothing to move; null with failed set means the move was
// given up. Otherwise the result is the new object, for the caller to put in place of the old.
std::unique_ptr<DumpFile> MoveObject(DumpFile& from, const std::string& directory, bool temporaryName,
                                     bool* failed) {
  *failed = false;
  if (directory.empty() || from.dumpPath.empty()) return nullptr;
  const std::string dir = WithSlash(FullPath(directory));
  FileLockGuard fromGuard(from.Lock());
  // The directory is unchanged when the dump's file name placed in it gives the present path
  // again.
  if (dir + FileNamePart(from.dumpPath) == from.dumpPath) return nullptr;
  std::unique_ptr<DumpFile> to = MakeObject(from.modulePath, dir, from.Key(), temporaryName);
  if (!to || to->dumpPath.empty()) {
    *failed = true;
    return nullptr;
  }
  // MakeObject gave up its lock on returning, so it is taken again here and held while the
  // sections are copied.
  FileLockGuard toGuard(to->Lock());
  // A module whose dump file was never made has nothing to move.
  if (!from.IsOpen() && !Exists(from.dumpPath)) return to;
  const std::uint32_t count = from.Count();
  if (count == 0 && !from.IsOpen()) {
    *failed = true;  // the old file cannot be read: nothing may be claimed as moved
    return nullptr;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const SectionHeader& h = from.Header(i);
    std::vector<std::uint8_t> code, lines, source, cls, extra;
    auto text = [&](std::uint32_t word, std::vector<std::uint8_t>* bytes) {
      // Offset 0 stands for no text and becomes a single zero byte, so the section gets an empty
      // string and not a null pointer.
      if (h.w[word] == 0) {
        bytes->assign(1, 0);
        return true;
      }
      if (!from.ReadItem(h.w[word], bytes, 1u << 16)) return false;
      bytes->push_back(0);  // a damaged item without its zero still ends here
      return true;
    };
    // The size is compared as well, because a read that succeeds with fewer bytes would leave
    // codeSize larger than the buffer.
    bool ok = from.ReadItem(h.w[kWordCode], &code, h.w[kWordCodeSize]) && code.size() == h.w[kWordCodeSize] &&
              text(kWordSource, &source) && text(kWordClass, &cls);
    if (ok && h.w[kWordLineTable] != 0) ok = from.ReadItem(h.w[kWordLineTable], &lines, 0x7FFFFFFF);
    if (ok && h.w[kWordExtra] != 0) ok = from.ReadItem(h.w[kWordExtra], &extra, 0x7FFFFFFF);
    SectionInput in;
    in.id = from.IdAt(i);
    in.codeAddress = h.w[kWordCodeAddress];
    // The pointers in this record refer to the vectors of this pass, so they hold until the end of
    // the loop body.
    in.code = code.data();
    in.codeSize = h.w[kWordCodeSize];
    in.signature = h.w[kWordSignature];
    in.fullName = from.Name(i);
    in.lineCount = h.w[kWordLineCount];
    // An entry takes 8 bytes, so 10 lines need exactly 80; with another size the table is left out
    // while the count stays.
    in.lineTable = lines.size() == std::size_t{in.lineCount} * 8 ? lines.data() : nullptr;
    in.sourceFile = reinterpret_cast<const char*>(source.data());
    in.className = reinterpret_cast<const char*>(cls.data());
    in.extra = extra.empty() ? nullptr : extra.data();
    in.extraSize = static_cast<std::uint32_t>(extra.size());
    in.check = true;
    // One section that cannot be read or written ends the whole move, so a partly filled object is
    // not handed back.
    if (!ok || to->WriteSection(in) <= 0) {
      JOTWELL_REPORT("Qmv_SetJITFilesDirectory: a section could not be copied");
      *failed = true;
      return nullptr;
    }
  }
  return to;
}

}  // namespace jotwell
