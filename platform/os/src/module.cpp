// Modules over the dynamic loader (see os/module.h).
#include "os/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/text.h"
#include "os/debug.h"
#include "os/error.h"

namespace {

// Loads, finds and names modules through the dynamic loader. A requested name is expanded into
// several spellings, which Open tries in turn, checking each file's image before a real load.
// Module handles are the loader's own, so its reference counts decide how long a library stays: a
// lookup either gives back the count it took or passes it to the caller.
bool EndsWithDll(const std::string& name) {
  return name.size() > 4 && EqualsNoCase(std::string_view(name).substr(name.size() - 4), ".dll");
}

// The spellings to try for a library name, in order.
std::vector<std::string> Candidates(const std::string& name) {
  std::vector<std::string> out{name};
  if (EndsWithDll(name)) {
    auto slash = name.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    // For "lib/Foo.dll" the folder is "lib/" and the stem is 11 - 4 - 4 = 3 characters, "Foo",
    // giving "lib/Foo.so" and "lib/libFoo.so".
    std::string stem = name.substr(folder.size(), name.size() - folder.size() - 4);
    out.push_back(folder + stem + ".so");
    out.push_back(folder + "lib" + stem + ".so");
  }
  if (name.find('/') == std::string::npos) {
    if (const char* bin = std::getenv("PELORIN_BIN"); bin && *bin) {
      // The count is fixed before the loop because the loop appends to the same list. The
      // spellings under PELORIN_BIN therefore come last, in the same order.
      std::size_t n = out.size();
      for (std::size_t i = 0; i < n; ++i) out.push_back(std::string(bin) + "/" + out[i]);
    }
  }
  return out;
}

// A library is loaded only after its file passed the image check; the first
// spelling whose file exists decides, so a damaged file fails the load with
// *error set instead of a later spelling being taken.
HMODULE Open(LPCSTR name, int extra_flags, std::string* reason, DWORD* error = nullptr) {
  if (!name || !*name) return nullptr;
  for (const auto& candidate : Candidates(name)) {
    // With RTLD_NOLOAD the loader only looks among libraries already mapped, so there is no file
    // to check.
    if (!(extra_flags & RTLD_NOLOAD)) {
      std::string why;
      const DWORD checked = pelorin::os::CheckLibraryImage(candidate, &why);
      if (checked == ERROR_MOD_NOT_FOUND) {
        // The first reason is kept, since it concerns the spelling the caller asked for; a failed
        // image check below replaces it because it ends the search.
        if (reason && reason->empty()) *reason = candidate + ": " + why;
        continue;
      }
      if (checked != ERROR_SUCCESS) {
        if (reason) *reason = candidate + ": " + why;
        if (error) *error = checked;
        return nullptr;
      }
    }
    if (void* h = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL | extra_flags)) return h;
    if (reason && reason->empty()) {
      const char* why = dlerror();
      if (why) *reason = why;
    }
  }
  return nullptr;
}

std::string ProgramPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink writes no terminator, so the string is built from the returned length; a failure
  // gives an empty path.
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

HMODULE LoadLibrary(LPCSTR lpLibFileName) {
  std::string reason;
  DWORD error = ERROR_MOD_NOT_FOUND;
  HMODULE h = Open(lpLibFileName, 0, &reason, &error);
  if (!h) {
    SetLastError(error);
    OutputDebugString(("LoadLibrary: " + reason + "\n").c_str());
  }
  return h;
}

BOOL FreeLibrary(HMODULE hLibModule) {
  if (!hLibModule || dlclose(hLibModule) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (!lpProcName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Without a module the search starts from the program itself and covers the libraries loaded
  // with it.
  void* module = hModule ? hModule : dlopen(nullptr, RTLD_NOW);
  dlerror();
  void* sym = dlsym(module, lpProcName);
  // A symbol whose value is null is reported as not found too.
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

DWORD GetModuleFileName(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  if (!lpFilename || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::string path;
  void* program = dlopen(nullptr, RTLD_NOW);
  // The loader returns the same handle each time for the program, so comparing handles recognises
  // it.
  if (!hModule || hModule == program) {
    path = ProgramPath();
  } else {
    link_map* map = nullptr;
    if (dlinfo(hModule, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    path = map->l_name;
    // The loader lists the main program under an empty name.
    if (path.empty()) path = ProgramPath();
  }
  if (char* real = realpath(path.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  // In a buffer of 8, a path of 7 characters fits and returns 7; one of 10 is cut to 7 characters
  // plus the terminator and returns 8, so a result equal to nSize means truncation.
  if (path.size() + 1 > nSize) {
    std::memcpy(lpFilename, path.data(), nSize - 1);
    lpFilename[nSize - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::memcpy(lpFilename, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

HMODULE GetModuleHandle(LPCSTR lpModuleName) {
  if (!lpModuleName) return dlopen(nullptr, RTLD_NOW);
  HMODULE h = Open(lpModuleName, RTLD_NOLOAD, nullptr);
  if (!h) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // The handle returned carries no count of its own, so it is valid only while something else
  // keeps the library loaded.
  dlclose(h);  // RTLD_NOLOAD counted it once more; the library stays loaded
  return h;
}

BOOL GetModuleHandleEx(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule) {
  if (!phModule) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phModule = nullptr;
  HMODULE h = nullptr;
  // With this flag lpModuleName is not text but an address inside the wanted module.
  if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    std::string path = pelorin::os::ModulePathFromAddress(lpModuleName);
    if (!path.empty()) h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    // The program opened by path is swapped for the handle GetModuleHandle(nullptr) gives, so that
    // both calls agree.
    if (h && path == ProgramPath()) {
      dlclose(h);
      h = dlopen(nullptr, RTLD_NOW);
    }
  } else {
    h = lpModuleName ? Open(lpModuleName, RTLD_NOLOAD, nullptr) : dlopen(nullptr, RTLD_NOW);
  }
  if (!h) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  // A pinned module keeps the count just taken for good; otherwise the count
  // stays for the caller to free unless it asked for none.
  if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))
    dlclose(h);
  *phModule = h;
  return TRUE;
}

namespace pelorin::os {
std::string ModulePathFromAddress(const void* address) {
  Dl_info info{};
  if (!address || !dladdr(address, &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  // The loader's name may be relative or pass through links; resolving it lets GetModuleHandleEx
  // compare it with the program's path.
  if (char* real = realpath(path.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  return path;
}
}  // namespace pelorin::os
