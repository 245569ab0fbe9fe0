// What the two controls of this library share with its server exports.
#pragma once

#include "base/guid.h"
#include "com/factory.h"
#include "oleaut/variant.h"
#include "window/winuser.h"

namespace hosted {

// Answered only by controls of this library: how the read functions know one.
inline constexpr IID kOwnGrid = MakeGuid("{0C5E2D6A-91B4-4F7A-8E21-6A3C5B7D9F10}");
inline constexpr IID kOwnBarList = MakeGuid("{0C5E2D6A-91B4-4F7A-8E21-6A3C5B7D9F11}");

const com::ServerClass& GridServerClass();
const com::ServerClass& BarListServerClass();

// Event arguments (borrowed for the call: nothing is freed).
inline VARIANT ArgI2(SHORT v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I2;
  x.iVal = v;
  return x;
}
inline VARIANT ArgI4(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}
inline VARIANT ArgR4(float v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_R4;
  x.fltVal = v;
  return x;
}
inline VARIANT ArgUnknown(IUnknown* u) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_UNKNOWN;
  x.punkVal = u;
  return x;
}
inline VARIANT ArgRefI2(SHORT* v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I2 | VT_BYREF;
  x.piVal = v;
  return x;
}
inline VARIANT ArgRefBool(VARIANT_BOOL* v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_BOOL | VT_BYREF;
  x.pboolVal = v;
  return x;
}

// The window procedure of a control class T: the object comes with
// WM_NCCREATE (the creation parameter) and is kept in GWLP_USERDATA until
// WM_NCDESTROY; T::OnMessage gets the messages between.
template <class T>
LRESULT ControlWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    if (cs->lpCreateParams) static_cast<T*>(cs->lpCreateParams)->AttachWindow(hwnd);
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  auto* self = reinterpret_cast<T*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (message == WM_NCDESTROY) SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
  if (!self || message == WM_NCDESTROY) return DefWindowProcA(hwnd, message, wParam, lParam);
  return self->OnMessage(message, wParam, lParam);
}

// Registers a control window class (double clicks, arrow cursor) once.
inline bool RegisterControlClass(const char* name, WNDPROC proc) {
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  return RegisterClassA(&wc) != 0;
}

}  // namespace hosted
