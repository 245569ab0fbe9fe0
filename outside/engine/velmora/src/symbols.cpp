// Reading module symbols through the module-file server, with a cache.
#include "symbols.h"

#include <cxxabi.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

#include "base/text.h"
#include "com/ptr.h"
#include "com/runtime.h"
#include "modulefileserver/module_file_server.h"

namespace velmora {
namespace {

// Size and modification time are part of the key, so a file that changes in either is read again
// instead of being answered from its earlier entry.
struct FileKey {
  std::string path;
  std::int64_t size = 0;
  std::int64_t mtime = 0;
  bool operator<(const FileKey& o) const { return std::tie(path, size, mtime) < std::tie(o.path, o.size, o.mtime); }
};

// Failures are cached as well as successes; symbols stays null unless state is kReady.
struct Entry {
  SymbolState state = SymbolState::kNoFile;
  std::shared_ptr<const ModuleSymbols> symbols;
};

std::mutex g_cache_lock;
std::map<FileKey, Entry> g_cache;  // guarded by g_cache_lock

// Returns the raw name when it is not a mangled one: "_ZN1A1fEv" becomes "A::f()", while "main"
// stays as it is.
std::u16string Demangle(const std::u16string& raw) {
  const std::string narrow = Utf16ToUtf8(raw);
  int status = 0;
  char* text = abi::__cxa_demangle(narrow.c_str(), nullptr, nullptr, &status);
  if (status != 0 || !text) {
    std::free(text);
    return raw;
  }
  std::u16string out = Utf8ToUtf16(text);
  // __cxa_demangle allocates its result with malloc, so it must be released with free.
  std::free(text);
  return out;
}

// The state records how far reading got: kNoFile until the file opens, kNoFunctions until at least
// one function is kept, then kReady. Each early return hands back the state reached so far.
Entry Read(const std::string& path) {
  Entry e;
  CComPtr<IModuleFileServer> server;
  if (FAILED(CoCreateInstance(CLSID_ModuleFileServer, nullptr, CLSCTX_INPROC_SERVER, IID_IModuleFileServer,
                              reinterpret_cast<void**>(&server.p))) ||
      server->OpenNarrow(path.c_str()) != S_OK)
    return e;
  e.state = SymbolState::kNoFunctions;
  DWORD count = 0;
  if (server->LoadSymbols(modfile::kSymbolQuery, &count) != S_OK) return e;
  auto symbols = std::make_shared<ModuleSymbols>();
  for (DWORD i = 0; i < count; ++i) {
    BSTR name = nullptr;
    DWORD flags = 0, segment = 0, offset = 0, size = 0;
    if (server->GetSymbol(i, &name, &flags, &segment, &offset, &size) != S_OK) continue;
    std::u16string raw(oleaut::BstrView(name));
    SysFreeString(name);
    ULONGLONG flat = 0;
    // Keeps functions that have a name and a flat address that fits the 32-bit rva; the test on
    // flat runs only after ToFlat has succeeded.
    if (!(flags & modfile::kSymbolFunction) || raw.empty() || server->ToFlat(segment, offset, &flat) != S_OK ||
        flat > 0xffffffffull)
      continue;
    Function f;
    f.rva = static_cast<std::uint32_t>(flat);
    f.size = size;
    f.segment = static_cast<std::int32_t>(segment);
    f.offset = offset;
    f.name = Demangle(raw);
    // Works on the demangled name, so it must follow Demangle.
    f.cls = ClassOf(f.name);
    BSTR source = nullptr;
    if (server->GetSymbolSource(i, &source) == S_OK) f.file = oleaut::BstrView(source);
    SysFreeString(source);
    symbols->functions.push_back(std::move(f));
  }
  auto& fs = symbols->functions;
  // The sort must be stable: functions sharing a start keep the server's order, and unique below
  // then retains the first. ModuleSymbols::At also relies on this ordering for its binary search.
  std::stable_sort(fs.begin(), fs.end(), [](const Function& a, const Function& b) { return a.rva < b.rva; });
  // One function per start (the first named); sizes the file left out run to
  // the next function of the segment.
  fs.erase(std::unique(fs.begin(), fs.end(), [](const Function& a, const Function& b) { return a.rva == b.rva; }),
           fs.end());
  for (size_t i = 0; i < fs.size(); ++i) {
    // With starts 0x100 and 0x140 in one segment, the first gets size 0x40. The last function of a
    // segment has no such neighbour and gets 1, so At matches only its first byte.
    if (fs[i].size == 0)
      fs[i].size = i + 1 < fs.size() && fs[i + 1].segment == fs[i].segment ? fs[i + 1].rva - fs[i].rva : 1;
    symbols->has_classes |= !fs[i].cls.empty();
    symbols->has_files |= !fs[i].file.empty();
  }
  if (fs.empty()) return e;
  e.state = SymbolState::kReady;
  e.symbols = std::move(symbols);
  return e;
}

}  // namespace

// Finds the first function starting after rva and steps back one. For a function at 0x100 of size
// 0x20, 0x11f matches and 0x120 gives null, as does an address before the first function.
const Function* ModuleSymbols::At(std::uint32_t rva) const {
  auto it = std::upper_bound(functions.begin(), functions.end(), rva,
                             [](std::uint32_t r, const Function& f) { return r < f.rva; });
  if (it == functions.begin()) return nullptr;
  --it;
  // The subtraction cannot wrap because it->rva is at most rva here, whereas adding start and size
  // could overflow.
  return rva - it->rva < it->size ? &*it : nullptr;
}

// Cuts at the last "::" outside angle brackets: "ns::A<x::B>::f(int)" gives "ns::A<x::B>" and
// "main()" gives an empty text. Namespaces are not told apart from classes, so "ns::f()" gives
// "ns".
std::u16string ClassOf(std::u16string_view d) {
  // The name part: up to the parameter list at depth 0.
  int angle = 0;
  size_t end = d.size();
  for (size_t i = 0; i < d.size(); ++i) {
    if (d[i] == u'<')
      ++angle;
    else if (d[i] == u'>' && angle > 0)
      --angle;
    else if (d[i] == u'(' && angle == 0) {
      end = i;
      break;
    }
  }
  size_t last = std::u16string_view::npos;
  angle = 0;
  for (size_t i = 0; i + 1 < end; ++i) {
    if (d[i] == u'<')
      ++angle;
    else if (d[i] == u'>' && angle > 0)
      --angle;
    else if (angle == 0 && d[i] == u':' && d[i + 1] == u':')
      last = i++;
  }
  return last == std::u16string_view::npos ? std::u16string() : std::u16string(d.substr(0, last));
}

SymbolState LookUpSymbols(const std::string& path, std::shared_ptr<const ModuleSymbols>* out) {
  out->reset();
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return SymbolState::kNoFile;
  // The time is held in nanoseconds, 2 s and 5 ns being 2000000005, so two writes within one
  // second can still differ.
  FileKey key{path, static_cast<std::int64_t>(st.st_size),
              static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  {
    std::lock_guard lock(g_cache_lock);
    auto it = g_cache.find(key);
    if (it != g_cache.end()) {
      *out = it->second.symbols;
      return it->second.state;
    }
  }
  // Reading happens without the lock so that a slow file does not hold up other lookups. Two
  // threads may then read the same file; emplace keeps the entry stored first, and both return
  // that one.
  Entry e = Read(path);
  std::lock_guard lock(g_cache_lock);
  auto [it, added] = g_cache.emplace(std::move(key), std::move(e));
  *out = it->second.symbols;
  return it->second.state;
}

}  // namespace velmora
