// What the view benchmarks share: COM started on this thread and classes of
// server libraries beside this program made creatable in it, each through
// its library's DllGetClassObject, as the registry would make them.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "com/runtime.h"

namespace bench {

// Each (library file, class id) pair; a library or class that cannot be had
// is left out (the benchmark then reports the missing object).
inline void RegisterServerClasses(std::initializer_list<std::pair<const char*, const CLSID*>> classes) {
  CoInitialize(nullptr);
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder(self, n > 0 ? static_cast<std::size_t>(n) : 0);
  folder = folder.substr(0, folder.rfind('/') + 1);
  using GetClass = HRESULT (*)(REFCLSID, REFIID, void**);
  for (auto [file, clsid] : classes) {
    void* lib = dlopen((folder + file).c_str(), RTLD_NOW | RTLD_LOCAL);
    auto get = lib ? reinterpret_cast<GetClass>(dlsym(lib, "DllGetClassObject")) : nullptr;
    IClassFactory* f = nullptr;
    DWORD cookie = 0;
    if (get && SUCCEEDED(get(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&f)))) {
      CoRegisterClassObject(*clsid, f, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
      f->Release();
    }
  }
}

}  // namespace bench
