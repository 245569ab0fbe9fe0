// The recording parent window of the control tests.
#include "recorder.h"

namespace testing_support {

namespace {
// Maps each live parent window to its Recorder, since the window procedure is a captureless lambda
// that receives only an HWND.
std::map<HWND, Recorder*>& Live() {
  static std::map<HWND, Recorder*> m;
  return m;
}
const char* ClassName() {
  static bool once = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      auto it = Live().find(h);
      // Messages sent while CreateWindowExA is still running arrive before the constructor has
      // filled the map, so they get default handling.
      if (it == Live().end()) return DefWindowProcA(h, m, w, l);
      Recorder* r = it->second;
      if (m == WM_NOTIFY || m == WM_COMMAND) {
        Event e{};
        e.message = m;
        if (m == WM_NOTIFY) {
          auto* hdr = reinterpret_cast<NMHDR*>(l);
          e.code = hdr->code;
          e.id = hdr->idFrom;
          e.from = hdr->hwndFrom;
        } else {
          e.code = HIWORD(w);
          e.id = LOWORD(w);
          e.from = reinterpret_cast<HWND>(l);
        }
        if (r->onEvent) r->onEvent(e, l);
        // The event is stored after onEvent has run, so what the hook writes into it is kept. The
        // answer is then looked up by the code as the hook left it.
        r->events.push_back(e);
        auto a = r->answers.find(e.code);
        return a == r->answers.end() ? 0 : a->second;
      }
      return DefWindowProcA(h, m, w, l);
    };
    wc.lpszClassName = "ControlsTestParent";
    return RegisterClassA(&wc) != 0;
  }();
  (void)once;
  return "ControlsTestParent";
}
}  // namespace

Recorder::Recorder(int width, int height) {
  InitCommonControls();  // as every program using the controls does first
  hwnd_ = CreateWindowExA(0, ClassName(), "", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr, nullptr,
                          nullptr);
  Live()[hwnd_] = this;
}
Recorder::~Recorder() {
  // The map entry outlives the window, so notifications sent during destruction are still
  // recorded.
  DestroyWindow(hwnd_);
  Live().erase(hwnd_);
}

std::vector<UINT> Recorder::Codes() const {
  std::vector<UINT> out;
  for (const auto& e : events) out.push_back(e.code);
  return out;
}

}  // namespace testing_support
