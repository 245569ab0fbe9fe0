// Shared by the window tests: registers a test window class once.
#pragma once

#include "window/winuser.h"

// True when the class exists with this procedure (registered now or before).
inline bool EnsureTestClass(const char* name, WNDPROC proc) {
  WNDCLASSA existing;
  if (GetClassInfoA(nullptr, name, &existing)) return existing.lpfnWndProc == proc;
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  return RegisterClassA(&wc) != 0;
}
