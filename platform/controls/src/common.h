// Private helpers every control shares: per-window state kept beside the
// window system's record (dropped at WM_NCDESTROY), the font a control was
// given, notifications to the parent, and a painting scope.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "controls/commctrl.h"
#include "controls/models.h"

namespace controls::detail {

struct StateBase {
  virtual ~StateBase() = default;
};
template <class Model>
struct State : StateBase {
  Model model;
};

std::map<HWND, std::unique_ptr<StateBase>>& States();
std::recursive_mutex& StatesMutex();

template <class Model>
Model* Find(HWND hwnd) {
  std::lock_guard lock(StatesMutex());
  auto it = States().find(hwnd);
  if (it == States().end()) return nullptr;
  auto* s = dynamic_cast<State<Model>*>(it->second.get());
  return s ? &s->model : nullptr;
}
template <class Model>
Model& Ensure(HWND hwnd) {
  std::lock_guard lock(StatesMutex());
  if (Model* m = Find<Model>(hwnd)) return *m;
  auto s = std::make_unique<State<Model>>();
  Model& m = s->model;
  States()[hwnd] = std::move(s);
  return m;
}
void Drop(HWND hwnd);
// The model of a live control of class `className`, else null.
bool IsClass(HWND hwnd, const char* className);
template <class Model>
const Model* ModelOf(HWND hwnd, const char* className) {
  return IsClass(hwnd, className) ? Find<Model>(hwnd) : nullptr;
}

// WM_SETFONT / WM_GETFONT for every control (and the wrapped built-ins).
void SetFontOf(HWND hwnd, HFONT font);
HFONT FontOf(HWND hwnd);
// Answers true (and the result) when the message is one of the shared ones.
bool CommonMessage(HWND hwnd, UINT m, WPARAM w, LPARAM l, LRESULT* result);

// Sends WM_NOTIFY to `to` (the parent when null) with the header filled in.
LRESULT Notify(HWND from, UINT code, NMHDR* header, HWND to = nullptr);
void Command(HWND from, WORD code, HWND to = nullptr);

// BeginPaint with the control's font selected; EndPaint when it goes.
struct Paint {
  HWND hwnd;
  PAINTSTRUCT ps{};
  HDC dc;
  HGDIOBJ oldFont = nullptr;
  RECT client{};
  explicit Paint(HWND h);
  ~Paint();
};

// Copies a text into a caller's buffer of `size` bytes (always terminated).
void CopyOut(const std::string& text, LPSTR buffer, int size);
// Text height of the control's font.
int LineHeight(HWND hwnd);
int TextWidth(HDC dc, const std::string& text);
// A small filled triangle pointing up or down (sort arrows, combo buttons).
void Arrow(HDC dc, int cx, int cy, bool up, COLORREF colour);
void FillSolid(HDC dc, const RECT& r, COLORREF colour);

void RegisterControlClass(const char* name, WNDPROC proc);

}  // namespace controls::detail
