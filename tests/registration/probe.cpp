// registration_probe: creates each class named by a ProgID given on the
// command line, as a program of the user's would, and reports each one.
//
//   registration_probe PROGID...
//
// One line per ProgID on standard output: "created PROGID {CLSID}" or
// "failed PROGID 0xHRESULT step". Exit status 0 when every class was
// created, 1 when one was not, 2 without arguments.
#include <cstdio>
#include <string>

#include "base/guid.h"
#include "com/ptr.h"
#include "com/runtime.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: registration_probe PROGID...\n");
    return 2;
  }
  if (FAILED(CoInitialize(nullptr))) return 1;
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string text = argv[i];
    const std::u16string progId(text.begin(), text.end());
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
    const char* step = "CLSIDFromProgID";
    CComPtr<IUnknown> object;
    if (SUCCEEDED(hr)) {
      step = "CoCreateInstance";
      hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object.p));
      if (SUCCEEDED(hr) && !object) hr = E_POINTER;
    }
    if (FAILED(hr)) {
      std::printf("failed %s 0x%08X %s\n", argv[i], static_cast<unsigned>(hr), step);
      ++failed;
      continue;
    }
    std::printf("created %s %s\n", argv[i], FormatGuid(clsid).c_str());
  }
  CoUninitialize();
  return failed ? 1 : 0;
}
