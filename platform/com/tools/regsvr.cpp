// pelorin-regsvr: calls a server library's DllRegisterServer, or with -u its
// DllUnregisterServer, and reports the outcome.
//
//   pelorin-regsvr [-u] [-s] <library>
//
// -s keeps quiet on success. Exit status: 0 on success, 1 for a usage error,
// 2 when the library does not load, 3 when it lacks the entry point, 4 when
// the entry point answers a failure (its HRESULT is printed).
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/hresult.h"
#include "com/runtime.h"
#include "os/error.h"
#include "os/module.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: pelorin-regsvr [-u] [-s] <library>\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false, silent = false;
  const char* library = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-u") == 0)
      unregister = true;
    else if (std::strcmp(argv[i], "-s") == 0)
      silent = true;
    else if (argv[i][0] == '-' || library)
      return Usage();
    else
      library = argv[i];
  }
  if (!library) return Usage();

  // A path without a slash would be searched for by the loader; the library
  // named here is the file given, so make it a path.
  std::string path = library;
  if (path.find('/') == std::string::npos) path = "./" + path;
  std::string why;
  if (pelorin::os::CheckLibraryImage(path, &why) != ERROR_SUCCESS) {
    std::fprintf(stderr, "pelorin-regsvr: cannot load %s: %s\n", library, why.c_str());
    return 2;
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "pelorin-regsvr: cannot load %s: %s\n", library, dlerror());
    return 2;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto fn = reinterpret_cast<HRESULT (*)()>(dlsym(handle, entry));
  if (!fn) {
    std::fprintf(stderr, "pelorin-regsvr: %s has no %s\n", library, entry);
    dlclose(handle);
    return 3;
  }
  CoInitialize(nullptr);
  const HRESULT hr = fn();
  CoUninitialize();
  dlclose(handle);
  if (FAILED(hr)) {
    const std::string_view name = HResultName(hr);
    std::fprintf(stderr, "pelorin-regsvr: %s in %s failed: 0x%08X%s%.*s\n", entry, library, static_cast<unsigned>(hr),
                 name.empty() ? "" : " ", static_cast<int>(name.size()), name.data());
    return 4;
  }
  if (!silent) std::printf("%s in %s succeeded.\n", entry, library);
  return 0;
}
