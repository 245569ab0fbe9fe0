// The window-only control base in the form without quick activation and
// with stateless persistence: the interfaces it answers, persistence that
// keeps nothing, and the UI-active state the activation verb leaves.
#include <gtest/gtest.h>

#include "com/object.h"
#include "ctlhost/control_base.h"
#include "window/winuser.h"

namespace {

// These tests use a minimal window control through COM as a container would: create it, ask for
// its interfaces, activate it with DoVerb and end the activation again. PlainControl supplies the
// hooks that make, report and destroy its window, while the UI-active state is kept in the base
// and read through UIActive. The class id is passed to the persistence base by address, as a
// template argument, so it must be an object with static storage and cannot be a temporary.
constexpr CLSID kPlainControl = MakeGuid("{0B1C31A6-4D36-4D8B-9D4E-6C7C2C1F5A10}");

class PlainControl : public com::ObjectRoot,
                     public ctlhost::WindowControl,
                     public ctlhost::StatelessPersistence<&kPlainControl> {
 public:
  using Interfaces = com::InterfaceTable<PlainControl, CTLHOST_WINDOW_CONTROL_ENTRIES_WITHOUT_QUICK_ACTIVATE,
                                         IPersistStreamInit, com::Via<IPersist, IPersistStreamInit>>;
  void FinalRelease() { DestroyControlWindow(); }
  HWND ControlWindow() const override { return window_; }
  // CreateWindowEx wants a size, not corners, so the rectangle is turned into one: {0, 0, 200,
  // 100} gives 200 by 100. The result is stored even when it is null, which leaves the control in
  // its windowless state after a failure.
  bool CreateControlWindow(HWND parent, const RECT& r) override {
    window_ = CreateWindowExA(0, "Static", "", WS_CHILD, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                              nullptr, nullptr, nullptr);
    return window_ != nullptr;
  }
  // The handle is cleared after use, so a second call, such as the one from FinalRelease after a
  // deactivation, does nothing.
  void DestroyControlWindow() override {
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
  }
  bool UIActive() const { return IsUIActive(); }

 private:
  HWND window_ = nullptr;
};

TEST(ControlBase, WithoutQuickActivationAndStatelessPersistence) {
  com::Object<PlainControl>* control = nullptr;
  ASSERT_EQ(com::Object<PlainControl>::CreateInstance(&control), S_OK);
  // This pointer owns a reference for the whole test; the raw control pointer is only borrowed
  // from it.
  CComPtr<IUnknown> hold;
  ASSERT_EQ(control->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&hold.p)), S_OK);
  for (const IID& iid : {IID_IOleObject, IID_IViewObjectEx, IID_IOleInPlaceObject, IID_IOleControl,
                         IID_IPersistStreamInit, IID_IPersist}) {
    CComPtr<IUnknown> part;
    EXPECT_EQ(hold->QueryInterface(iid, reinterpret_cast<void**>(&part.p)), S_OK);
  }
  CComPtr<IUnknown> quick;
  EXPECT_EQ(hold->QueryInterface(IID_IQuickActivate, reinterpret_cast<void**>(&quick.p)), E_NOINTERFACE);

  CComQIPtr<IPersistStreamInit> persist(hold.p);
  CLSID clsid{};
  EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, kPlainControl);
  EXPECT_EQ(persist->GetClassID(nullptr), E_POINTER);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  EXPECT_EQ(persist->InitNew(), S_OK);
  EXPECT_EQ(persist->Load(nullptr), S_OK);
  EXPECT_EQ(persist->Save(nullptr, TRUE), S_OK);
  ULARGE_INTEGER size;
  // A non-zero start value, so the zero expected below must have been written by GetSizeMax.
  size.QuadPart = 7;
  EXPECT_EQ(persist->GetSizeMax(&size), S_OK);
  EXPECT_EQ(size.QuadPart, 0u);
}

TEST(ControlBase, TheActivationVerbLeavesTheControlUIActiveUntilDeactivated) {
  HWND parent =
      CreateWindowExA(0, "Static", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  com::Object<PlainControl>* control = nullptr;
  ASSERT_EQ(com::Object<PlainControl>::CreateInstance(&control), S_OK);
  CComPtr<IUnknown> hold;
  control->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&hold.p));
  CComQIPtr<IOleObject> object(hold.p);
  const RECT r{0, 0, 200, 100};
  // In-place activation alone does not make it UI-active.
  ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent, &r), S_OK);
  EXPECT_FALSE(control->UIActive());
  // Each row pairs a trace label with one way to end the activation. The lambdas capture nothing,
  // which is what lets them convert to plain function pointers.
  const struct {
    const char* how;
    HRESULT (*end)(IUnknown*);
  } ends[] = {
      {"UI deactivation", [](IUnknown* c) { return CComQIPtr<IOleInPlaceObject>(c)->UIDeactivate(); }},
      {"in-place deactivation", [](IUnknown* c) { return CComQIPtr<IOleInPlaceObject>(c)->InPlaceDeactivate(); }},
      {"closing", [](IUnknown* c) { return CComQIPtr<IOleObject>(c)->Close(OLECLOSE_NOSAVE); }},
  };
  for (const auto& e : ends) {
    SCOPED_TRACE(e.how);
    // Every round activates again because the previous one cleared the state, so this also shows
    // that the control can be reactivated after Close.
    ASSERT_EQ(object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, nullptr, 0, parent, &r), S_OK);
    EXPECT_TRUE(control->UIActive());
    EXPECT_EQ(e.end(hold), S_OK);
    EXPECT_FALSE(control->UIActive());
  }
  hold.Release();
  DestroyWindow(parent);
}

}  // namespace
