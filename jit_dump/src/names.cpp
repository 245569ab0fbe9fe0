// Dump file names, the names file, and moving objects to another directory.
#include "names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <map>
#include <set>

#include "agent.h"
#include "jit_file.h"
#include "report.h"
#include "jotwell/jotwell.h"
#include "os/error.h"
#include "os/sync.h"
#include "profile/profile.h"

namespace jotwell {
namespace {

std::mutex g_tickLock;
std::function<std::uint32_t()> g_ticks;

std::uint32_t TickCount() {
  {
    std::lock_guard<std::mutex> lock(g_tickLock);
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
  if (value.size() <= directory.size() || value.compare(0, directory.size(), directory) != 0) return false;
  std::string rest = value.substr(directory.size());
  return rest.find('/') == std::string::npos && rest != "." && rest != ".." && value.size() < JOTWELL_MAX_PATH;
}

// Dump paths held by this process's objects, with a count each. Kept under a
// lock of its own, which nothing else is taken under: names are made while
// file locks are held. Never freed: objects let go of their names at exit.
struct Claims {
  std::mutex lock;
  std::map<std::string, int> paths;
};

Claims& TheClaims() {
  static Claims* claims = new Claims;
  return *claims;
}

// Holds a dump path until the last object that uses it lets it go.
std::shared_ptr<const void> Claim(const std::string& dumpPath) {
  Claims& c = TheClaims();
  {
    std::lock_guard<std::mutex> lock(c.lock);
    ++c.paths[dumpPath];
  }
  return std::shared_ptr<const void>(new std::string(dumpPath), [](const std::string* path) {
    Claims& c = TheClaims();
    {
      std::lock_guard<std::mutex> lock(c.lock);
      auto it = c.paths.find(*path);
      if (it != c.paths.end() && --it->second == 0) c.paths.erase(it);
    }
    delete path;
  });
}

bool Claimed(const std::string& dumpPath) {
  Claims& c = TheClaims();
  std::lock_guard<std::mutex> lock(c.lock);
  return c.paths.count(dumpPath) != 0;
}

// Names files found unusable, reported once each.
std::mutex g_unusableLock;
std::set<std::string> g_unusableReported;

std::string DumpName(const std::string& directory, const std::string& moduleName, std::uint32_t number,
                     const std::string& system) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", number);
  return directory + moduleName + "." + hex + (system.empty() ? "" : "_" + system) + ".jit";
}

std::string NewDumpName(const std::string& directory, const std::string& moduleName) {
  const std::string system = SystemName();
  std::uint32_t tick = TickCount();
  // Two modules of one file name named within one tick would share a file.
  for (;;) {
    std::string name = DumpName(directory, moduleName, tick, system);
    if (!Exists(name) && !Claimed(name)) return name;
    ++tick;
  }
}

// The name of a module's dump file when the names file cannot be used: the
// eight digits are a hash (FNV-1a) of the module's full path, so every run of
// the module finds the same file.
std::string StableDumpName(const std::string& directory, const std::string& moduleName, const std::string& fullPath) {
  std::uint32_t hash = 2166136261u;
  for (char c : fullPath) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return DumpName(directory, moduleName, hash, SystemName());
}

std::string ReadNamesFile(const std::string& namesFile, const std::string& key) {
  char value[JOTWELL_MAX_PATH + 1] = {};
  GetPrivateProfileString(kNamesSection, key.c_str(), "", value, sizeof value, namesFile.c_str());
  return value;
}

// Why a stored dump path is refused, or null when it may be used. A stored
// file that is not a dump file is set aside first.
const char* Refusal(const std::string& value, const std::string& directory) {
  if (!InsideDirectory(value, directory)) return "names.ini names a file outside the JIT files directory";
  if (FileNamePart(value) == kNamesFile) return "names.ini names itself as a dump file";
  struct stat st;
  if (::lstat(value.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return "names.ini names a link, a folder or another thing that is not a plain file";
  }
  if (IsForeignFile(value)) {
    const std::string aside = SetAside(value);
    if (!aside.empty()) JOTWELL_REPORT(("Qmv_SetFileName: not a valid dump file, set aside as " + aside).c_str());
    return "names.ini names a file that is not a dump file";
  }
  return nullptr;
}

// The dump path of a module (full path F, file name N) in directory: the one
// the names file gives, unless refused or equal to `refused`, else a new one
// recorded there. Looked up and made under the names file's own named
// mutex, so writers of one module in several processes agree on one file.
struct ResolvedPath {
  std::string path;
  std::shared_ptr<const void> claim;
};

ResolvedPath ResolveDumpPath(const std::string& dir, const std::string& full, const std::string& name,
                             const std::string& refused) {
  const std::string namesFile = dir + kNamesFile;
  FileLock namesLock;
  namesLock.CreateMutex(namesFile);
  FileLockGuard guard(namesLock);
  SetLastError(ERROR_SUCCESS);
  std::string dumpPath = ReadNamesFile(namesFile, full);
  const DWORD error = GetLastError();
  if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) {
    {
      std::lock_guard<std::mutex> lock(g_unusableLock);
      if (g_unusableReported.insert(namesFile).second) {
        JOTWELL_REPORT_SYS(
            ("Qmv_SetFileName: " + namesFile + " cannot be read; dump files are named from their module path").c_str(),
            error == ERROR_FILE_TOO_LARGE ? EFBIG : EIO);
      }
    }
    dumpPath = StableDumpName(dir, name, full);
    return {dumpPath, Claim(dumpPath)};
  }
  if (!dumpPath.empty()) {
    const char* why = dumpPath == refused ? "" : Refusal(dumpPath, dir);
    if (why != nullptr) {
      if (*why) JOTWELL_REPORT((std::string("Qmv_SetFileName: ") + why).c_str());
      dumpPath.clear();
    }
  }
  if (dumpPath.empty()) {
    dumpPath = NewDumpName(dir, name);
    WritePrivateProfileString(kNamesSection, full.c_str(), dumpPath.c_str(), namesFile.c_str());
  }
  return {dumpPath, Claim(dumpPath)};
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

std::unique_ptr<DumpFile> MakeObject(const std::string& modulePath, const std::string& directory, std::uint32_t key,
                                     bool temporaryName) {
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
    JOTWELL_REPORT("Qmv_SetFileName: path too long");
    return nullptr;
  }
  object->modulePath = modulePath;
  if (temporaryName) {
    std::string pattern = dir + name + "XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
      JOTWELL_REPORT_SYS("Qmv_SetFileName: temporary file", errno);
      return object;
    }
    ::close(fd);
    object->dumpPath = pattern;
    object->relativePath = pattern;
    object->Lock().CreateMutex(pattern);
    return object;
  }
  // The lock is named from the dump file, not from the module: the names file
  // maps spellings of a module that differ in case to one dump file.
  ResolvedPath resolved = ResolveDumpPath(dir, full, name, {});
  object->dumpPath = resolved.path;
  object->nameClaim = std::move(resolved.claim);
  object->relativePath = kRelativePrefix + object->dumpPath.substr(dir.size());
  object->Lock().CreateMutex(object->dumpPath);
  object->renamer = [dir, full, name](DumpFile& o, const std::string& refused) {
    ResolvedPath now = ResolveDumpPath(dir, full, name, refused);
    if (now.path != o.dumpPath) {
      o.dumpPath = now.path;
      o.relativePath = kRelativePrefix + now.path.substr(dir.size());
      o.Lock().SwitchMutex(now.path);
    }
    o.nameClaim = std::move(now.claim);
    return true;
  };
  return object;
}

std::unique_ptr<DumpFile> MoveObject(DumpFile& from, const std::string& directory, bool temporaryName, bool* failed) {
  *failed = false;
  if (directory.empty() || from.dumpPath.empty()) return nullptr;
  const std::string dir = WithSlash(FullPath(directory));
  FileLockGuard fromGuard(from.Lock());
  if (dir + FileNamePart(from.dumpPath) == from.dumpPath) return nullptr;
  std::unique_ptr<DumpFile> to = MakeObject(from.modulePath, dir, from.Key(), temporaryName);
  if (!to || to->dumpPath.empty()) {
    *failed = true;
    return nullptr;
  }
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
      if (h.w[word] == 0) {
        bytes->assign(1, 0);
        return true;
      }
      if (!from.ReadItem(h.w[word], bytes, 1u << 16)) return false;
      bytes->push_back(0);  // a damaged item without its zero still ends here
      return true;
    };
    bool ok = from.ReadItem(h.w[kWordCode], &code, h.w[kWordCodeSize]) && code.size() == h.w[kWordCodeSize] &&
              text(kWordSource, &source) && text(kWordClass, &cls);
    if (ok && h.w[kWordLineTable] != 0) ok = from.ReadItem(h.w[kWordLineTable], &lines, 0x7FFFFFFF);
    if (ok && h.w[kWordExtra] != 0) ok = from.ReadItem(h.w[kWordExtra], &extra, 0x7FFFFFFF);
    SectionInput in;
    in.id = from.IdAt(i);
    in.codeAddress = h.w[kWordCodeAddress];
    in.code = code.data();
    in.codeSize = h.w[kWordCodeSize];
    in.signature = h.w[kWordSignature];
    in.fullName = from.Name(i);
    in.lineCount = h.w[kWordLineCount];
    in.lineTable = lines.size() == std::size_t{in.lineCount} * 8 ? lines.data() : nullptr;
    in.sourceFile = reinterpret_cast<const char*>(source.data());
    in.className = reinterpret_cast<const char*>(cls.data());
    in.extra = extra.empty() ? nullptr : extra.data();
    in.extraSize = static_cast<std::uint32_t>(extra.size());
    in.check = true;
    if (!ok || to->WriteSection(in) <= 0) {
      JOTWELL_REPORT("Qmv_SetJITFilesDirectory: a section could not be copied");
      *failed = true;
      return nullptr;
    }
  }
  return to;
}

}  // namespace jotwell
