// A parent window for control tests: it records every WM_NOTIFY and
// WM_COMMAND it receives, in order, with what the control reported at that
// moment, and answers chosen notification codes with a chosen result (to
// refuse a change).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "controls/commctrl.h"
#include "controls/models.h"

namespace testing_support {

struct Event {
  UINT message;  // WM_NOTIFY or WM_COMMAND
  UINT code;     // notification code, or the command's high word
  UINT_PTR id;   // idFrom, or the command's low word
  HWND from;
  LPARAM detail = 0;  // what `onEvent` chose to note (a state read at the moment)
};

class Recorder {
 public:
  Recorder(int width = 400, int height = 300);
  ~Recorder();
  HWND hwnd() const { return hwnd_; }
  std::vector<Event> events;
  std::map<UINT, LRESULT> answers;  // code -> result
  // Called for each event before it is recorded; may fill `detail` or
  // edit the notification record.
  std::function<void(Event&, LPARAM)> onEvent;
  std::vector<UINT> Codes() const;
  void Clear() { events.clear(); }

 private:
  HWND hwnd_;
  static LRESULT Proc(HWND, UINT, WPARAM, LPARAM);
};

}  // namespace testing_support
