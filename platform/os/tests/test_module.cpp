// A small library loaded by the kernel-layer tests: it registers clipboard
// formats from a second module and lets the tests find its own file.
#include "os/clipboard.h"
#include "os/module.h"

extern "C" __attribute__((visibility("default"))) UINT TestModuleRegisterFormat(const char* name) {
  return RegisterClipboardFormat(name);
}

extern "C" __attribute__((visibility("default"))) const char* TestModuleOwnPath() {
  static std::string path = pelorin::os::ModulePathFromAddress(reinterpret_cast<const void*>(&TestModuleOwnPath));
  return path.c_str();
}
