// A scripted conversation of windows: a parent with children, notifications
// sent and posted, the order handlers run in, the destroy order, and bad
// handles. Every window is recorded by a journal window procedure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/system.h"
#include "window/winuser.h"
#include "test_class.h"

namespace {

// Windows of a registered test class write the messages they receive into a journal, and each test
// compares that journal with the exact sequence it expects. gJournal points at the running
// fixture's vector, so the window procedures record only between SetUp and the end of TearDown. A
// typical test creates windows, clears the journal to drop the creation entries, acts and
// compares. Sent messages are handled before the call returns, while posted ones wait for
// window::PumpUntilIdle. The fixture also compares the live window count before and after, so a
// test must destroy what it creates.
std::vector<std::string>* gJournal = nullptr;

// Keeps at most 63 characters. The buffer starts zeroed, so the result is an empty string if the
// call writes nothing.
std::string Name(HWND h) {
  char buf[64] = {};
  // The record is read directly: a window in WM_NCDESTROY still has its text.
  GetWindowTextA(h, buf, sizeof buf);
  return buf;
}

LRESULT JournalProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  auto note = [&](const char* what) {
    // The name is copied into the entry at once, so the entry stays valid after the window is
    // gone.
    if (gJournal) gJournal->push_back(Name(h) + ":" + what);
  };
  switch (m) {
    case WM_CREATE: note("create"); break;
    case WM_DESTROY: note("destroy"); break;
    case WM_NCDESTROY: note("ncdestroy"); break;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(l);
      note(("notify " + std::to_string(hdr->code) + " from " + Name(hdr->hwndFrom)).c_str());
      // Payload words follow the header; the answer goes into word 4.
      auto* words = reinterpret_cast<LPARAM*>(hdr + 1);
      // With words {3, 4, 0, 0, 0} this stores 7 in the last one. A sender of WM_NOTIFY must
      // therefore supply at least five words behind its header.
      words[4] = words[0] + words[1];
      return 1;
    }
    // The low word is the control id and the high word the notification code, so MAKEWPARAM(12, 5)
    // is noted as "command 12/5".
    case WM_COMMAND: note(("command " + std::to_string(LOWORD(w)) + "/" + std::to_string(HIWORD(w))).c_str()); return 0;
    case WM_APP + 1:
      note("app1");
      // After this call h no longer names a window. The handler still returns 7, which lets a test
      // check that the result reaches the sender.
      if (w) DestroyWindow(h);  // destroys itself inside its own handler
      return 7;
  }
  return DefWindowProcA(h, m, w, l);
}

class Conversation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EnsureTestClass("Journal", JournalProc));
    // Taken before the test makes any window, so the check in TearDown is relative and not upset
    // by windows that already existed.
    baseline_ = window::LiveWindowCount();
    gJournal = &journal_;
  }
  void TearDown() override {
    // Messages still queued are handled while gJournal points at a live vector.
    window::PumpUntilIdle();
    // journal_ dies with the fixture, so a later message must not find the pointer still set.
    gJournal = nullptr;
    EXPECT_EQ(window::LiveWindowCount(), baseline_) << "every window is freed";
  }
  // A window with a parent becomes a child, and its id travels in the menu argument, as the
  // platform defines for child windows. Without a parent it is a top-level window; WS_OVERLAPPED
  // is zero, so the style passes through unchanged.
  HWND Make(const char* name, HWND parent, int id, DWORD style = 0) {
    return CreateWindowExA(0, "Journal", name, style | (parent ? WS_CHILD : WS_OVERLAPPED), 0, 0, 100, 50, parent,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  }
  std::vector<std::string> journal_;
  std::size_t baseline_ = 0;
};

TEST_F(Conversation, SendAndPostRunInPlatformOrderAndDestroyGoesParentFirstThenChildrenFirst) {
  HWND top = Make("top", nullptr, 0);
  HWND a = Make("a", top, 11);
  HWND b = Make("b", top, 12);
  HWND a1 = Make("a1", a, 21);
  ASSERT_TRUE(top && a && b && a1);
  EXPECT_EQ(GetParent(a1), a);
  EXPECT_EQ(GetDlgItem(top, 12), b);
  EXPECT_EQ(GetDlgCtrlID(a1), 21);
  // The newest child is on top of the z-order: b, then a.
  EXPECT_EQ(GetWindow(top, GW_CHILD), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDPREV), b);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), nullptr);

  journal_.clear();
  // The words must directly follow the header, because JournalProc finds them at hdr + 1.
  struct {
    NMHDR hdr;
    LPARAM words[5];
  } note{{a, 11, 57292}, {3, 4, 0, 0, 0}};
  // Posted before the send on purpose: the notification below must still be handled first, since a
  // send does not wait for the queue.
  PostMessageA(top, WM_COMMAND, MAKEWPARAM(12, 5), reinterpret_cast<LPARAM>(b));
  EXPECT_EQ(SendMessageA(top, WM_NOTIFY, 11, reinterpret_cast<LPARAM>(&note)), 1);
  EXPECT_EQ(note.words[4], 7) << "the handler answers through payload word 4";
  // The posted command arrives only when the queue is pumped, after the send.
  EXPECT_EQ(journal_, (std::vector<std::string>{"top:notify 57292 from a"}));
  window::PumpUntilIdle();
  EXPECT_EQ(journal_.back(), "top:command 12/5");

  journal_.clear();
  EXPECT_TRUE(DestroyWindow(top));
  // WM_DESTROY runs from the top down, siblings in z-order (b before a) and a1 after its parent a.
  // WM_NCDESTROY then runs from the bottom up, so a1 comes before a and top is last.
  EXPECT_EQ(journal_, (std::vector<std::string>{"top:destroy", "b:destroy", "a:destroy", "a1:destroy", "b:ncdestroy",
                                                "a1:ncdestroy", "a:ncdestroy", "top:ncdestroy"}));
  for (HWND h : {top, a, b, a1}) EXPECT_FALSE(IsWindow(h));
}

TEST_F(Conversation, OwnedWindowsGoBeforeTheirOwner) {
  HWND owner = Make("owner", nullptr, 0);
  // Without WS_CHILD the window passed as parent becomes the owner.
  HWND popup = CreateWindowExA(0, "Journal", "popup", WS_POPUP, 0, 0, 10, 10, owner, nullptr, nullptr, nullptr);
  ASSERT_TRUE(popup);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
  EXPECT_EQ(GetParent(popup), owner) << "a popup's parent is its owner";
  journal_.clear();
  DestroyWindow(owner);
  // An owned window gets both of its messages before the owner gets its first. This differs from
  // children, whose WM_NCDESTROY falls between the two messages of the parent.
  EXPECT_EQ(journal_,
            (std::vector<std::string>{"popup:destroy", "popup:ncdestroy", "owner:destroy", "owner:ncdestroy"}));
}

TEST_F(Conversation, BadHandlesFailCleanly) {
  HWND never = reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x7FFFFFF0));
  HWND gone = Make("gone", nullptr, 0);
  DestroyWindow(gone);
  // Three kinds of bad handle: one this test never got from a creation call, one whose window is
  // destroyed, and null.
  for (HWND h : {never, gone, static_cast<HWND>(nullptr)}) {
    SCOPED_TRACE(reinterpret_cast<UINT_PTR>(h));
    window::SetLastError(0);
    EXPECT_EQ(SendMessageA(h, WM_APP + 1, 0, 0), 0);
    // Posting to a null handle is a message to the thread on this platform and may succeed, so
    // success counts as an error only for the other two handles.
    EXPECT_FALSE(PostMessageA(h, WM_APP + 1, 0, 0) && h != nullptr);
    EXPECT_FALSE(DestroyWindow(h));
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(SetWindowTextA(h, "x"));
    RECT r;
    EXPECT_FALSE(GetClientRect(h, &r));
    // SetTimer accepts a null window and makes a timer tied to none, so null is left out here.
    if (h) {
      EXPECT_EQ(SetTimer(h, 1, 10, nullptr), 0u);
      EXPECT_EQ(window::LastError(), window::kErrorInvalidWindowHandle);
    }
  }
  // A handle is never issued again once its window is gone.
  HWND next = Make("next", nullptr, 0);
  EXPECT_NE(next, gone);
  DestroyWindow(next);
}

TEST_F(Conversation, PostedMessageToAWindowDestroyedMeanwhileIsDropped) {
  HWND w = Make("w", nullptr, 0);
  ASSERT_TRUE(PostMessageA(w, WM_APP + 1, 0, 0));
  DestroyWindow(w);
  // Drops the entries from creation and destruction, so anything found after the pump could come
  // only from the posted message.
  journal_.clear();
  window::PumpUntilIdle();
  EXPECT_TRUE(journal_.empty());
}

TEST_F(Conversation, WindowDestroyingItselfInsideItsHandler) {
  HWND top = Make("top", nullptr, 0);
  HWND self = Make("self", top, 5);
  journal_.clear();
  // The nonzero WPARAM makes JournalProc destroy the window while this send is still running.
  EXPECT_EQ(SendMessageA(self, WM_APP + 1, 1, 0), 7);
  EXPECT_FALSE(IsWindow(self));
  EXPECT_TRUE(IsWindow(top));
  EXPECT_EQ(journal_, (std::vector<std::string>{"self:app1", "self:destroy", "self:ncdestroy"}));
  EXPECT_EQ(GetWindow(top, GW_CHILD), nullptr);
  DestroyWindow(top);
}

TEST_F(Conversation, TextPropertiesUserDataAndStylesAreStoredAsGiven) {
  // The comparison masks the style to its low 16 bits, where the given value lies.
  HWND w = Make("w", nullptr, 0, 0x0000ABCD);
  EXPECT_EQ(GetWindowLongA(w, GWL_STYLE) & 0xFFFF, 0xABCD) << "styles are stored, never validated";
  int value = 42;
  EXPECT_TRUE(SetPropA(w, "Key", &value));
  EXPECT_EQ(GetPropA(w, "KEY"), &value) << "property names ignore case";
  EXPECT_EQ(RemovePropA(w, "key"), &value);
  EXPECT_EQ(GetPropA(w, "Key"), nullptr);
  SetWindowLongPtrA(w, GWLP_USERDATA, 0x1234);
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 0x1234);
  SetWindowTextA(w, "renamed");
  // Room for three characters and the terminator, so "renamed" reads back as "ren" while the
  // stored text keeps its 7 characters.
  char buf[4];
  EXPECT_EQ(GetWindowTextA(w, buf, sizeof buf), 3) << "the text is cut to the buffer";
  EXPECT_STREQ(buf, "ren");
  EXPECT_EQ(GetWindowTextLengthA(w), 7);
  DestroyWindow(w);
}

TEST_F(Conversation, GeometryOnTheVirtualScreen) {
  HWND top = CreateWindowExA(0, "Journal", "top", WS_OVERLAPPED | WS_VISIBLE, 100, 50, 400, 300, nullptr, nullptr,
                             nullptr, nullptr);
  HWND child = CreateWindowExA(0, "Journal", "child", WS_CHILD | WS_VISIBLE, 10, 20, 30, 40, top,
                               reinterpret_cast<HMENU>(1), nullptr, nullptr);
  RECT r;
  // The child's screen position is its parent's corner plus its own offset: 100 + 10 = 110 and 50
  // + 20 = 70. Its right edge is 110 + 30 = 140.
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 110);
  EXPECT_EQ(r.top, 70);
  EXPECT_EQ(r.right, 140);
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.bottom, 40);
  POINT p{115, 75};
  EXPECT_EQ(WindowFromPoint(p), child);
  // The child starts at 110, 70 on the screen, so 115, 75 becomes 5, 5.
  ScreenToClient(child, &p);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 5);
  POINT q{0, 0};
  MapWindowPoints(child, top, &q, 1);
  EXPECT_EQ(q.x, 10);
  EXPECT_EQ(q.y, 20);
  ShowWindow(child, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(child));
  // A hidden child is skipped by the hit test, and the same point now finds the parent behind it.
  EXPECT_EQ(WindowFromPoint(POINT{115, 75}), top);
  // SetParent moves a window under another one (a pane moved into a viewer).
  HWND other = Make("other", nullptr, 0);
  // The answer is the former parent.
  EXPECT_EQ(SetParent(child, other), top);
  EXPECT_EQ(GetParent(child), other);
  EXPECT_EQ(GetWindow(top, GW_CHILD), nullptr);
  EXPECT_EQ(SetParent(other, child), nullptr) << "a window cannot go under its own child";
  // The child now belongs to other, so this leaves it alive and the next call destroys it.
  DestroyWindow(top);
  DestroyWindow(other);
}

}  // namespace

namespace {

// l points at a CREATESTRUCTA only for the two creation messages. Each condition tests the message
// first, so cs is not read for the rest.
LRESULT RefusingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  auto* cs = reinterpret_cast<CREATESTRUCTA*>(l);
  if (m == WM_NCCREATE && cs->lpszName && std::string(cs->lpszName) == "no-nc") return FALSE;
  if (m == WM_CREATE && cs->lpszName && std::string(cs->lpszName) == "no-create") return -1;
  if (m == WM_DESTROY && gJournal) gJournal->push_back("refused:destroy");
  if (m == WM_NCDESTROY && gJournal) gJournal->push_back("refused:ncdestroy");
  return DefWindowProcA(h, m, w, l);
}

TEST_F(Conversation, CreationFailuresAnswerNullWithAReason) {
  ASSERT_TRUE(EnsureTestClass("Refusing", RefusingProc));
  // Destroyed at once to give the table a parent handle that was valid but no longer is.
  HWND dead = Make("dead", nullptr, 0);
  DestroyWindow(dead);
  struct Case {
    const char* cls;
    const char* name;
    HWND parent;
    DWORD error;  // 0: the procedure refused
    // Shows how far creation got. A refusal in WM_NCCREATE leaves only ncdestroy, one in WM_CREATE
    // leaves destroy and ncdestroy, and a failure before the procedure is called leaves nothing.
    std::vector<std::string> journal;
  } cases[] = {
      {"NoSuchClass", "x", nullptr, window::kErrorCannotFindWndClass, {}},
      {nullptr, "x", nullptr, window::kErrorCannotFindWndClass, {}},
      {"Refusing", "x", dead, window::kErrorInvalidWindowHandle, {}},
      {"Refusing", "no-nc", nullptr, 0, {"refused:ncdestroy"}},
      {"Refusing", "no-create", nullptr, 0, {"refused:destroy", "refused:ncdestroy"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    journal_.clear();
    window::SetLastError(0);
    std::size_t before = window::LiveWindowCount();
    EXPECT_EQ(
        CreateWindowExA(0, c.cls, c.name, c.parent ? WS_CHILD : 0, 0, 0, 10, 10, c.parent, nullptr, nullptr, nullptr),
        nullptr);
    // A refusal by the procedure is listed with 0, and for it the last error is not checked.
    if (c.error) {
      EXPECT_EQ(window::LastError(), c.error);
    }
    EXPECT_EQ(journal_, c.journal);
    EXPECT_EQ(window::LiveWindowCount(), before) << "nothing is left behind";
  }
}

}  // namespace
