// What each control holds, as plain data a test (or a caller) reads without
// pixels: items, states, selection, tracking. The controls keep exactly this
// and paint from it; the accessors answer null for a window that is not a
// live control of that kind. Read on the control's own thread.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "controls/commctrl.h"

namespace controls {

struct HeaderItem {
  std::string text;
  int width = 0;
  int fmt = 0;
  int image = -1;
  LPARAM lParam = 0;
};
struct HeaderModel {
  std::vector<HeaderItem> items;  // by index
  std::vector<int> order;         // display order: indices left to right
  HIMAGELIST images = nullptr;
  int tracking = -1;  // item whose divider is being dragged
  int trackStartWidth = 0;
  int pressed = -1;  // item pressed as a button
  bool dragging = false;
};

struct TreeNode {
  std::string text;
  bool textCallback = false;
  int image = 0;
  int selectedImage = 0;
  UINT state = 0;  // TVIS_*, the state image index in bits 12-15
  LPARAM lParam = 0;
  int children = 0;  // I_CHILDRENCALLBACK is not used here: 0 or 1 as set
  HTREEITEM parent = nullptr;
  std::vector<HTREEITEM> kids;
  std::size_t walk = 0;  // where the last step among the kids ended
};
struct TreeModel {
  std::vector<HTREEITEM> roots;
  std::size_t rootWalk = 0;  // the same for the roots
  HTREEITEM selected = nullptr;
  HIMAGELIST normal = nullptr;
  HIMAGELIST stateImages = nullptr;  // given, or the check boxes' own
  bool ownCheckImages = false;
  int top = 0;  // first visible row
  int indent = 19;
  int itemHeight = 16;
  std::unordered_map<HTREEITEM, TreeNode> nodes;  // every item by handle
  const TreeNode* Node(HTREEITEM item) const {
    auto it = nodes.find(item);
    return it == nodes.end() ? nullptr : &it->second;
  }
};

struct ToolbarButton {
  int bitmap = 0;
  int command = 0;
  BYTE state = TBSTATE_ENABLED;
  BYTE style = BTNS_BUTTON;
  DWORD_PTR data = 0;
  std::string text;
};
struct ToolbarModel {
  std::vector<ToolbarButton> buttons;
  std::vector<std::string> strings;  // TB_ADDSTRING pool
  SIZE bitmapSize{16, 15};
  SIZE buttonSize{23, 22};
  HIMAGELIST images = nullptr;  // the bitmap strips, cut to the bitmap size
  DWORD extendedStyle = 0;
  HWND tooltip = nullptr;
  HWND owner = nullptr;  // where WM_COMMAND goes (the parent unless set)
  int pressed = -1;
};

struct TooltipTool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE hinst = nullptr;
  std::string text;
  bool callback = false;
  LPARAM lParam = 0;
};
struct TooltipModel {
  std::vector<TooltipTool> tools;
  int initialMs = 500;
  int autopopMs = 5000;
  int reshowMs = 100;
  int maxWidth = -1;
  bool active = true;
  int hot = -1;        // tool under the mouse
  bool shown = false;  // the tip window is up
  std::string shownText;
};

struct StatusModel {
  std::vector<int> rights;  // right edge of each part (-1: to the end)
  std::vector<std::string> texts;
  std::vector<WPARAM> kinds;  // SBT_* of each part
  bool simple = false;
  std::string simpleText;
};

struct TabModel {
  struct Item {
    std::string text;
    int image = -1;
    LPARAM lParam = 0;
  };
  std::vector<Item> items;
  int current = -1;
  HIMAGELIST images = nullptr;
};

struct SplitterModel {
  int rows = 1;
  int columns = 1;
  std::vector<int> rowSizes;
  std::vector<int> columnSizes;
  int tracking = -1;  // the bar being dragged: rows first, then columns; -1 none
  int trackAt = 0;    // where the tracker is drawn now
};

// Owner-drawn and plain combo boxes: what this layer adds to the window
// system's list model.
struct ComboModel {
  bool dropped = false;
  int droppedWidth = 0;
  bool extendedUi = false;
  int itemHeight = 0;
  int editHeight = 0;
  HWND list = nullptr;  // the dropped list's window while dropped
};

struct ListViewItem {
  std::vector<std::string> texts;  // column 0 is the item's own text
  int image = -1;
  UINT state = 0;  // LVIS_*
  LPARAM lParam = 0;
};
struct ListViewModel {
  struct Column {
    std::string text;
    int width = 60;
    int fmt = LVCFMT_LEFT;
  };
  std::vector<Column> columns;
  std::vector<ListViewItem> items;
  HIMAGELIST small = nullptr;
  HIMAGELIST normal = nullptr;
  HWND header = nullptr;
  int top = 0;  // first visible row
  int rowHeight = 17;
  DWORD extendedStyle = 0;
};

const HeaderModel* HeaderOf(HWND hwnd);
const ListViewModel* ListViewOf(HWND hwnd);
const TreeModel* TreeOf(HWND hwnd);
const ToolbarModel* ToolbarOf(HWND hwnd);
const TooltipModel* TooltipOf(HWND hwnd);
const StatusModel* StatusOf(HWND hwnd);
const TabModel* TabOf(HWND hwnd);
const SplitterModel* SplitterOf(HWND hwnd);
const ComboModel* ComboOf(HWND hwnd);

}  // namespace controls

// A dialog of the sample: a tree, a toolbar, a header and a status bar, made
// for looking at (pelorin-snapshot libpelorin_controls.so PelorinControlsSample).
extern "C" HWND PelorinControlsSample();
