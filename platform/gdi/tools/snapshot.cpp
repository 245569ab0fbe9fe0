// pelorin-snapshot: renders a window of any library of the project to PNG.
//
//   pelorin-snapshot LIBRARY FUNCTION OUT.png [WIDTH HEIGHT]
//
// LIBRARY is a shared library (a path, or a file name looked up beside this
// program); FUNCTION is an exported `extern "C" HWND FUNCTION(void)` that
// creates the window to show. The window is sized when WIDTH and HEIGHT are
// given, the queue is pumped until idle, and the picture is written.
// Exit status: 0 written, 1 the window could not be made, 2 bad arguments or
// the file could not be written.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gdi/render.h"
#include "window/system.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: pelorin-snapshot LIBRARY FUNCTION OUT.png [WIDTH HEIGHT]\n");
  return 2;
}

bool ParseSize(const char* text, int* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!end || *end || v <= 0 || v > 16384) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) return Usage();
  std::string library = argv[1];
  int width = 0, height = 0;
  if (argc == 6 && (!ParseSize(argv[4], &width) || !ParseSize(argv[5], &height))) return Usage();
  void* lib = dlopen(library.c_str(), RTLD_NOW);
  if (!lib && library.find('/') == std::string::npos) {
    if (const char* bin = std::getenv("PELORIN_BIN"))
      lib = dlopen((std::string(bin) + "/" + library).c_str(), RTLD_NOW);
  }
  if (!lib) {
    std::fprintf(stderr, "pelorin-snapshot: cannot load %s: %s\n", library.c_str(), dlerror());
    return 1;
  }
  using Factory = HWND (*)();
  auto factory = reinterpret_cast<Factory>(dlsym(lib, argv[2]));
  if (!factory) {
    std::fprintf(stderr, "pelorin-snapshot: %s has no function %s\n", library.c_str(), argv[2]);
    return 1;
  }
  HWND hwnd = factory();
  if (!IsWindow(hwnd)) {
    std::fprintf(stderr, "pelorin-snapshot: %s made no window\n", argv[2]);
    return 1;
  }
  if (width) SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  window::PumpUntilIdle();
  std::string error;
  if (!gdi::SnapshotWindow(hwnd, argv[3], &error)) {
    std::fprintf(stderr, "pelorin-snapshot: %s\n", error.c_str());
    return 2;
  }
  DestroyWindow(hwnd);
  return 0;
}
