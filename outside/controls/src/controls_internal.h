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
template <class T, class Field>
VARIANT Arg(VARTYPE type, Field VARIANT::*field, T value) {
  VARIANT x;
  VariantInit(&x);
  x.vt = type;
  x.*field = value;
  return x;
}
inline VARIANT ArgI2(SHORT v) { return Arg(VT_I2, &VARIANT::iVal, v); }
inline VARIANT ArgI4(LONG v) { return Arg(VT_I4, &VARIANT::lVal, v); }
inline VARIANT ArgR4(float v) { return Arg(VT_R4, &VARIANT::fltVal, v); }
inline VARIANT ArgUnknown(IUnknown* u) { return Arg(VT_UNKNOWN, &VARIANT::punkVal, u); }
inline VARIANT ArgRefI2(SHORT* v) { return Arg(VT_I2 | VT_BYREF, &VARIANT::piVal, v); }
inline VARIANT ArgRefBool(VARIANT_BOOL* v) { return Arg(VT_BOOL | VT_BYREF, &VARIANT::pboolVal, v); }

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
