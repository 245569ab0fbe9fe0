// Selections the theme windows' tests hand out as a presentation would, and
// the presentation window that answers the selection pane.
#pragma once

#include <functional>
#include <vector>

#include "brevik/windows.h"
#include "classlib_gdi/afxgdi.h"
#include "com/object.h"
#include "maltrove/data/descriptor.h"
#include "maltrove/themes/notifications.h"

namespace windows_test {

inline PrSamItem Item(const char* name, const char* id, bool selected = true) {
  PrSamItem item(name, id);
  item.m_bSelected = selected;
  return item;
}

// Processes only: "notepad.exe" twice (one node), "explorer.exe" unselected.
inline PrSamInfo ProcessSelection() {
  PrSamInfo info;
  info.m_Processes.m_Processes = {Item("notepad.exe", "1200"), Item("explorer.exe", "88", false),
                                  Item("notepad.exe", "1200")};
  return info;
}

// Threads, the first one twice (two nodes: threads are not merged).
inline PrSamInfo ThreadSelection() {
  PrSamInfo info;
  info.m_Threads.m_Processes = {Item("render.exe", "400"), Item("render.exe", "400"), Item("mixer.exe", "512")};
  info.m_Threads.m_Threads = {Item("Thread 7", "7"), Item("Thread 7", "7"), Item("Thread 9", "9")};
  return info;
}

// Modules without threads, the first one twice (one node: modules merge).
inline PrSamInfo ModuleSelection() {
  PrSamInfo info;
  info.m_Modules.m_Processes = {Item("render.exe", "400"), Item("render.exe", "400"), Item("mixer.exe", "512")};
  info.m_Modules.m_Modules = {Item("libgl.so", "1"), Item("libgl.so", "1"), Item("libc.so", "2")};
  return info;
}

// Modules under threads.
inline PrSamInfo ModuleThreadSelection() {
  PrSamInfo info;
  info.m_Modules.m_Processes = {Item("render.exe", "400"), Item("render.exe", "400")};
  info.m_Modules.m_Threads = {Item("Thread 7", "7"), Item("Thread 8", "8")};
  info.m_Modules.m_Modules = {Item("libgl.so", "1", false), Item("libc.so", "2", false)};
  return info;
}

// A presentation's window: answers the current selection with `selection`
// at `level`, records what Sync hands back, and counts requests whose header
// does not name the hidden window (they get no answer).
class SubjectWindow : public CWnd {
 public:
  PrSamInfo selection;
  int level = 3;
  std::vector<PrSamInfo> synced;
  int requests = 0;
  int forged = 0;

  bool Make(CWnd* parent) {
    return CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_WINDOW)), "presentation",
                    WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), parent, 59648) != FALSE;
  }

 protected:
  BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
    auto* n = reinterpret_cast<SAMNMHDR*>(lParam);
    SFGenericCWnd* hidden = SFGenericCWnd::Instance();
    if (n->hdr.code != SAMN_GETCURRENTSELECTION && n->hdr.code != SAMN_SYNCSELECTION) return FALSE;
    if (n->hdr.hwndFrom != hidden->GetHandle() || n->hdr.idFrom != hidden->GetCtrlID()) {
      ++forged;
      return FALSE;
    }
    if (n->hdr.code == SAMN_GETCURRENTSELECTION) {
      ++requests;
      *reinterpret_cast<PrSamInfo*>(n->word4) = selection;
      n->word5 = level;
    } else {
      synced.push_back(*reinterpret_cast<PrSamInfo*>(n->word4));
    }
    *result = 0;
    return TRUE;
  }
};

}  // namespace windows_test
