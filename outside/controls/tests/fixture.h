// What the control tests share: the server registered from the build, a
// captioned top-level frame hosting a control through the class library's
// control site, the control's events recorded with their arguments, real
// mouse and key input, and pictures of the frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "classlib/olectl.h"
#include "com/ptr.h"
#include "ctlhost/axhost.h"
#include "gdi/render.h"
#include "hosted_controls/grid.h"
#include "oleaut/bstr.h"
#include "testkit/testkit.h"
#include "window/system.h"

namespace controls_test {

// One event as the control fired it: its id and its arguments as texts
// ("i4:3", "i2:1", "r4:12.5", "unk", "byref").
struct Event {
  DISPID id;
  std::vector<std::string> args;
};

inline std::string ArgText(const VARIANT& v) {
  char buf[64];
  switch (v.vt) {
    case VT_I2: std::snprintf(buf, sizeof buf, "i2:%d", v.iVal); return buf;
    case VT_I4: std::snprintf(buf, sizeof buf, "i4:%d", static_cast<int>(v.lVal)); return buf;
    case VT_R4: std::snprintf(buf, sizeof buf, "r4:%g", static_cast<double>(v.fltVal)); return buf;
    case VT_R8: std::snprintf(buf, sizeof buf, "r8:%g", v.dblVal); return buf;
    case VT_UNKNOWN:
    case VT_DISPATCH: return "unk";
    default: return (v.vt & VT_BYREF) ? "byref" : "vt:" + std::to_string(v.vt);
  }
}

// A captioned frame of a real size with a control in a site window filling
// its client area. Events go to `events`; `onEvent` may answer them (set a
// by-reference argument) before they are recorded.
class HostedControl : public ::testing::Test {
 protected:
  void Host(const CLSID& clsid, const char* caption, int width, int height) {
    const std::string failure = testkit::RegisterServerLibrary("liboutside_controls.so");
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_TRUE(
        frame_.CreateEx(0, nullptr, caption, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr));
    CRect client;
    frame_.GetClientRect(&client);
    ASSERT_TRUE(site_.CreateControl(clsid, "", WS_VISIBLE, client, &frame_, 0xE900));
    control_ = site_.GetControlUnknown();
    ASSERT_NE(control_, nullptr);
    connection_ = ctlhost::EventConnection::Connect(control_, [this](DISPID id, DISPPARAMS* p) {
      if (onEvent) onEvent(id, p);
      Event e{id, {}};
      for (UINT i = 0; i < p->cArgs; ++i) e.args.push_back(ArgText(p->rgvarg[p->cArgs - 1 - i]));
      events.push_back(std::move(e));
      return S_OK;
    });
    ASSERT_NE(connection_, nullptr);
  }
  void TearDown() override {
    connection_.reset();
    site_.DestroyWindow();
    frame_.DestroyWindow();
    window::PumpUntilIdle(false);
  }

  std::vector<DISPID> Ids() const {
    std::vector<DISPID> out;
    for (const Event& e : events) out.push_back(e.id);
    return out;
  }
  // Real input at a point of `hwnd`'s client area, delivered at once.
  static void Mouse(HWND hwnd, UINT message, POINT client) {
    ::ClientToScreen(hwnd, &client);
    window::input::MouseButton(message, client);
    window::PumpUntilIdle(false);
  }
  static void Click(HWND hwnd, POINT client) {
    Mouse(hwnd, WM_LBUTTONDOWN, client);
    Mouse(hwnd, WM_LBUTTONUP, client);
  }
  static void Key(int vk) {
    window::input::KeyDown(vk);
    window::input::KeyUp(vk);
    window::PumpUntilIdle(false);
  }
  // The frame's picture written beside the build's programs.
  std::string Snapshot(const std::string& name) {
    const std::string path = testkit::ProgramFolder() + "/../" + name;
    std::string error;
    EXPECT_TRUE(gdi::SnapshotWindow(frame_.m_hWnd, path, &error)) << error;
    return path;
  }

  testkit::ScratchHome home_{"hosted_controls"};  // COM started, a registry of its own
  CWnd frame_;
  CWnd site_;
  IUnknown* control_ = nullptr;
  std::vector<Event> events;
  std::function<void(DISPID, DISPPARAMS*)> onEvent;

 private:
  std::unique_ptr<ctlhost::EventConnection> connection_;
};

// Pixels of a PNG read by the independent reader at client points: the
// size line, then "r g b a" per point.
inline std::vector<std::string> Probe(const std::string& png, const std::vector<POINT>& points) {
  std::vector<std::string> at;
  for (const POINT& p : points) at.push_back(std::to_string(p.x).append(",").append(std::to_string(p.y)));
  return testkit::ProbePng(png, at);
}

// The user's click on the header of a grid's column, at its screen point as
// the mouse gives it; the messages it posts are handled.
inline void ClickGridHeader(IGridControl* grid, LONG column) {
  hosted::ClickGridHeader(grid, column);
  window::PumpUntilIdle(false);
}

using testkit::Rgba;

}  // namespace controls_test
