// What the tool bar's buttons reach in the views' recording themes, shared
// by the table and chart tests: a button's update as the view set it, and
// the navigator's views and state recorded in the theme's calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/cmdtarget.h"
#include "maltrove/presentations/subjects.h"
#include "maltrove/themes/theme.h"

// A command-state object that records what the view set: -1 for what it
// left alone.
class StateRecorder : public CCmdUI {
 public:
  explicit StateRecorder(UINT id) { m_nID = id; }
  void Enable(BOOL on) override { enabled = on ? 1 : 0; }
  void SetCheck(int check) override { checked = check; }
  int enabled = -1, checked = -1;
};

// What the header subject's update sets for each button: enabled and
// checked as StateRecorder keeps them.
struct ButtonState {
  UINT id;
  int enabled, checked;
};
inline void ExpectButtonStates(ISAMHeaderSubject* subject, const std::vector<ButtonState>& states) {
  for (const ButtonState& s : states) {
    SCOPED_TRACE(s.id);
    StateRecorder ui(s.id);
    EXPECT_EQ(subject->UpdateCommandUI(&ui), S_OK);
    EXPECT_EQ(ui.enabled, s.enabled);
    EXPECT_EQ(ui.checked, s.checked);
  }
}

// A theme whose navigator views and states are recorded in `calls`: the
// view a navigator code opens as "navigate <code>", a state asked for as
// "state <type>" (only type 3 enabled).
template <class Base>
class NavigatorRecording : public Base {
 public:
  bool OpenProcessView(bool) override { return Navigated(2); }
  bool OpenThreadView(bool, bool) override { return Navigated(3); }
  bool OpenModuleView(bool) override { return Navigated(4); }
  bool OpenFunctionView(bool) override { return Navigated(5); }
  using Base::OpenSourceView;
  bool OpenSourceView() override { return Navigated(6); }
  bool QueryViewState(tagNavigatorType type, CCmdUI* state) override {
    calls.push_back("state " + std::to_string(static_cast<int>(type)));
    state->Enable(type == 3);
    return true;
  }

  std::vector<std::string> calls;

 private:
  bool Navigated(int code) {
    calls.push_back("navigate " + std::to_string(code));
    return true;
  }
};
