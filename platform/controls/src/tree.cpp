// The tree view: items under TVI_ROOT with text (or text and images asked of
// the parent through TVN_GETDISPINFO), images, states and state images;
// insertion first, last, after an item or sorted (case-blind); expand and
// collapse (TVN_ITEMEXPANDING refusable, TVN_ITEMEXPANDED); selection
// (TVN_SELCHANGING refusable, TVN_SELCHANGED with the action: by mouse or by
// keyboard); hit test down to the state icon; check boxes that appear when
// TVS_CHECKBOXES is set, even after creation.
//
// A click sends NM_CLICK to the parent first; only then does the control
// flip the clicked box or change the selection (a non-zero answer stops it).
// Rows are `itemHeight` tall from the first visible one; an item at depth d
// starts at d * indent (one indent more with lines at root), then the state
// icon, the image and the label.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/text.h"
#include "common.h"

namespace controls::detail {
namespace {

// Item handles are counted numbers, not addresses: they are looked up in `nodes` and must not be
// dereferenced. The counter is shared by the trees, so a handle from one is not found in another,
// and it starts well away from null.
std::atomic<UINT_PTR> gNextItem{0x1000};

TreeModel& M(HWND h) { return Ensure<TreeModel>(h); }
DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }

// The parent must already be known to exist, since indexing the map would add an empty node for an
// unknown handle. Insert checks this first.
std::vector<HTREEITEM>& Siblings(TreeModel& m, HTREEITEM parent) {
  if (!parent || parent == TVI_ROOT) return m.roots;
  return m.nodes[parent].kids;
}

TreeNode* NodeOf(TreeModel& m, HTREEITEM i) {
  auto it = m.nodes.find(i);
  return it == m.nodes.end() ? nullptr : &it->second;
}

// The check boxes: a state image list of the box unchecked (1) and checked
// (2), and every item without a state image starts unchecked.
void SyncCheckBoxes(HWND h, TreeModel& m) {
  // `ownCheckImages` marks the work as done, so the call costs little and TreeProc can make it for
  // each message it handles itself; that is how a style set after creation is noticed. A state
  // image list given by the program takes precedence.
  if (!(StyleOf(h) & TVS_CHECKBOXES) || m.ownCheckImages || m.stateImages) return;
  m.ownCheckImages = true;
  for (auto& [item, node] : m.nodes)
    if (!(node.state & TVIS_STATEIMAGEMASK)) node.state |= INDEXTOSTATEIMAGEMASK(1);
}
bool HasStateIcons(HWND h, const TreeModel& m) {
  return m.stateImages || ((StyleOf(h) & TVS_CHECKBOXES) && m.ownCheckImages);
}

// Walks depth first, parents before their children, and skips what lies under a collapsed item.
// The position in the result is the item's row number, counted from the top of the tree and not
// from the scrolled view.
void Visible(const TreeModel& m, const std::vector<HTREEITEM>& level, std::vector<HTREEITEM>& out) {
  for (HTREEITEM i : level) {
    out.push_back(i);
    const TreeNode* n = m.Node(i);
    if (n && (n->state & TVIS_EXPANDED)) Visible(m, n->kids, out);
  }
}
std::vector<HTREEITEM> VisibleItems(const TreeModel& m) {
  std::vector<HTREEITEM> v;
  Visible(m, m.roots, v);
  return v;
}

// Counts the steps up to the root level: an item in `roots` has depth 0, its child 1.
int Depth(const TreeModel& m, HTREEITEM i) {
  int d = 0;
  for (const TreeNode* n = m.Node(i); n && n->parent; n = m.Node(n->parent)) ++d;
  return d;
}

// The horizontal edges run left to right in client coordinates, each area ending where the next
// begins. An area that is not in use has no width, because its two edges are equal.
struct Row {
  HTREEITEM item = nullptr;
  int y = 0;
  int button = 0;  // left edge of the button area
  int state = 0;   // left edge of the state icon
  int image = 0;
  int label = 0;
  int labelRight = 0;
};

int ImageWidth(HIMAGELIST l) {
  int cx = 0, cy = 0;
  return l && ImageList_GetIconSize(l, &cx, &cy) ? cx : 0;
}

std::string TextOf(HWND h, HTREEITEM item, const TreeNode& n) {
  if (!n.textCallback) return n.text;
  NMTVDISPINFOA di{};
  char buf[260] = {};
  // The parent may write into `buf` or point `pszText` at a string of its own, so the answer is
  // read through the pointer. It is copied on return because `buf` ends with this call.
  di.item.mask = TVIF_TEXT;
  di.item.hItem = item;
  di.item.pszText = buf;
  di.item.cchTextMax = sizeof buf;
  di.item.lParam = n.lParam;
  Notify(h, TVN_GETDISPINFOA, &di.hdr);
  return di.item.pszText ? std::string(di.item.pszText) : std::string();
}

// The one place that decides where the parts of a row lie; painting, hit testing and
// TVM_GETITEMRECT share it, so what is drawn and what is clicked agree. Pass a null `measure` to
// skip the text width.
Row Layout(HWND h, TreeModel& m, HTREEITEM item, int rowIndex, HDC measure) {
  Row r;
  r.item = item;
  // Rows above the first visible one get a negative position. With `top` 2 and a height of 16, row
  // 5 starts at 48.
  r.y = (rowIndex - m.top) * m.itemHeight;
  bool atRoot = (StyleOf(h) & TVS_LINESATROOT) && (StyleOf(h) & (TVS_HASLINES | TVS_HASBUTTONS));
  // With an indent of 19 and lines at root, an item at depth 1 has its button area from 19 and its
  // state icon from 38; with check boxes of 16 and no images the label starts at 54.
  int x = Depth(m, item) * m.indent + (atRoot ? m.indent : 0);
  // Negative for a root item when there are no lines at root. PaintTree takes that as no room for
  // a line or button.
  r.button = x - m.indent;
  r.state = x;
  int stateW = HasStateIcons(h, m) ? (m.stateImages ? ImageWidth(m.stateImages) : 16) : 0;
  r.image = r.state + stateW;
  r.label = r.image + (m.normal ? ImageWidth(m.normal) + 3 : 0);
  const TreeNode* n = m.Node(item);
  int textW = n && measure ? TextWidth(measure, TextOf(h, item, *n)) : 0;
  // The 4 extra pixels leave 2 on each side of the text, which PaintTree draws from 2 pixels
  // inside the label.
  r.labelRight = r.label + textW + 4;
  return r;
}

// Gives a memory DC with the control's font for measuring outside of painting. The caller must
// hand both the DC and `old` to FreeMeasure.
HDC MeasureDc(HWND h, HGDIOBJ* old) {
  HDC dc = CreateCompatibleDC(nullptr);
  *old = SelectObject(dc, FontOf(h));
  return dc;
}
void FreeMeasure(HDC dc, HGDIOBJ old) {
  // The first object goes back in before the DC is deleted, so the font is not left selected.
  SelectObject(dc, old);
  DeleteDC(dc);
}

HTREEITEM HitTest(HWND h, TreeModel& m, POINT p, UINT* flags) {
  RECT c;
  GetClientRect(h, &c);
  auto vis = VisibleItems(m);
  // Division rounds toward zero, so a point just above the window would count as the first row;
  // negative heights are therefore turned away separately. `itemHeight` must not be zero, which
  // the code that sets it sees to.
  int row = p.y >= 0 ? p.y / m.itemHeight + m.top : -1;
  if (p.y < 0 || p.x < 0 || p.x >= c.right || p.y >= c.bottom || row < 0 || row >= static_cast<int>(vis.size())) {
    *flags = TVHT_NOWHERE;
    return nullptr;
  }
  HGDIOBJ old;
  HDC dc = MeasureDc(h, &old);
  Row r = Layout(h, m, vis[static_cast<std::size_t>(row)], row, dc);
  FreeMeasure(dc, old);
  // Tests run from left to right against the right edge of each area, so an area without width
  // cannot be hit: if state and image edges are both 38, a point at 38 fails the state test and
  // goes on to the icon or label.
  if (p.x < r.button)
    *flags = TVHT_ONITEMINDENT;
  else if (p.x < r.state)
    *flags = (StyleOf(h) & TVS_HASBUTTONS) ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
  else if (p.x < r.image)
    *flags = TVHT_ONITEMSTATEICON;
  else if (p.x < r.label)
    *flags = TVHT_ONITEMICON;
  else if (p.x < r.labelRight)
    *flags = TVHT_ONITEMLABEL;
  else
    *flags = TVHT_ONITEMRIGHT;
  return r.item;
}

void FillItem(HWND h, const TreeNode& n, TVITEMA& out) {
  if (out.mask & TVIF_TEXT) CopyOut(TextOf(h, out.hItem, n), out.pszText, out.cchTextMax);
  if (out.mask & TVIF_IMAGE) out.iImage = n.image;
  if (out.mask & TVIF_SELECTEDIMAGE) out.iSelectedImage = n.selectedImage;
  if (out.mask & TVIF_PARAM) out.lParam = n.lParam;
  // A zero mask asks for the whole state.
  if (out.mask & TVIF_STATE) out.state = n.state & (out.stateMask ? out.stateMask : 0xFFFFFFFF);
  // Real children outweigh the count the program declared, which matters just while there are
  // none.
  if (out.mask & TVIF_CHILDREN) out.cChildren = n.kids.empty() ? n.children : 1;
}

// Touches just the fields named in `mask`, so the same code serves a new node and a change to an
// existing one.
void ApplyItem(TreeNode& n, const TVITEMA& in) {
  if (in.mask & TVIF_TEXT) {
    n.textCallback = in.pszText == LPSTR_TEXTCALLBACKA;
    n.text = n.textCallback || !in.pszText ? std::string() : std::string(in.pszText);
  }
  if (in.mask & TVIF_IMAGE) n.image = in.iImage;
  if (in.mask & TVIF_SELECTEDIMAGE) n.selectedImage = in.iSelectedImage;
  if (in.mask & TVIF_PARAM) n.lParam = in.lParam;
  // Bits outside `stateMask` keep their value. A mask of 0xF000 with state 0x2000 changes the
  // state image to 2 and leaves, say, the expanded bit alone.
  if (in.mask & TVIF_STATE) n.state = (n.state & ~in.stateMask) | (in.state & in.stateMask);
  if (in.mask & TVIF_CHILDREN) n.children = in.cChildren;
}

// A snapshot by value for notifications. The node may be null, as when nothing was selected
// before; then the fields beyond the handle stay zero. The text is left out of the mask.
TVITEMA Describe(HTREEITEM item, const TreeNode* n) {
  TVITEMA t{};
  t.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  t.hItem = item;
  if (n) {
    t.state = n->state;
    t.stateMask = 0xFFFF;
    t.lParam = n->lParam;
    t.iImage = n->image;
    t.iSelectedImage = n->selectedImage;
  }
  return t;
}

// Selection with its two notifications; answers whether it moved.
bool Select(HWND h, HTREEITEM item, UINT action) {
  auto& m = M(h);
  // Selecting the selected item succeeds without notifying anyone. A null item is allowed and
  // clears the selection.
  if (item == m.selected) return true;
  if (item && !NodeOf(m, item)) return false;
  NMTREEVIEWA nm{};
  nm.action = action;
  nm.itemOld = Describe(m.selected, m.Node(m.selected));
  nm.itemNew = Describe(item, m.Node(item));
  if (Notify(h, TVN_SELCHANGINGA, &nm.hdr)) return false;
  // The handler of TVN_SELCHANGING may have deleted items or the whole window, so the model and
  // both nodes are looked up again before they are changed.
  auto* again = Find<TreeModel>(h);
  if (!again) return false;
  if (TreeNode* old = NodeOf(*again, again->selected)) old->state &= ~TVIS_SELECTED;
  again->selected = item;
  if (TreeNode* n = NodeOf(*again, item)) n->state |= TVIS_SELECTED;
  // Described again so that the parent sees the new item with its selected bit set. The old item
  // keeps its description from before the move.
  nm.itemNew = Describe(item, again->Node(item));
  Notify(h, TVN_SELCHANGEDA, &nm.hdr);
  InvalidateRect(h, nullptr, TRUE);
  return true;
}

// Expands, collapses or toggles; `notify` sends the two notifications.
bool Expand(HWND h, HTREEITEM item, WPARAM action, bool notify) {
  auto& m = M(h);
  TreeNode* n = NodeOf(m, item);
  if (!n) return false;
  // The low two bits hold the kind of action; TVE_COLLAPSERESET is a separate flag above them. A
  // kind of zero is refused below.
  WPARAM kind = action & 0x3;
  bool expanded = n->state & TVIS_EXPANDED;
  bool want = kind == TVE_EXPAND ? true : kind == TVE_COLLAPSE ? false : !expanded;
  if (kind != TVE_EXPAND && kind != TVE_COLLAPSE && kind != TVE_TOGGLE) return false;
  // Nothing to do counts as success and sends no notifications. With the reset flag the call goes
  // on, since it still has a bit to clear.
  if (want == expanded && !(action & TVE_COLLAPSERESET)) return true;
  // An item without children that declared some passes this test, so the parent can insert them
  // while it handles TVN_ITEMEXPANDING.
  if (n->kids.empty() && n->children == 0 && want) return false;
  // The parent hears what will happen (a toggle resolved to expand or
  // collapse), so it can refuse collapsing without refusing expansion.
  UINT resolved = static_cast<UINT>((want ? TVE_EXPAND : TVE_COLLAPSE) | (action & TVE_COLLAPSERESET));
  if (notify) {
    NMTREEVIEWA nm{};
    nm.action = resolved;
    nm.itemNew = Describe(item, n);
    if (Notify(h, TVN_ITEMEXPANDINGA, &nm.hdr)) return false;
    // The handler may have inserted or deleted items, so the node found earlier is not relied on.
    n = NodeOf(M(h), item);
    if (!n) return false;
  }
  if (want)
    n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  else
    n->state &= ~TVIS_EXPANDED;
  // With this bit gone, the next TVM_EXPAND that opens the item notifies the parent again.
  if (action & TVE_COLLAPSERESET) n->state &= ~TVIS_EXPANDEDONCE;
  if (notify) {
    NMTREEVIEWA nm{};
    nm.action = resolved;
    nm.itemNew = Describe(item, n);
    Notify(h, TVN_ITEMEXPANDEDA, &nm.hdr);
  }
  // Collapsing over the selection moves it to the collapsed item.
  if (!want) {
    auto& mm = M(h);
    // Climbs from the selection toward the root. A node whose parent is `item` means the selection
    // lies somewhere below it; if `item` itself is selected there is no match and nothing moves.
    for (HTREEITEM s = mm.selected; s; s = mm.Node(s) ? mm.Node(s)->parent : nullptr)
      if (mm.Node(s) && mm.Node(s)->parent == item) {
        Select(h, item, TVC_UNKNOWN);
        break;
      }
  }
  InvalidateRect(h, nullptr, TRUE);
  return true;
}

// Changes the state image and sends no notification of its own; on a mouse click the parent has
// had NM_CLICK before this runs.
void ToggleBox(HWND h, HTREEITEM item) {
  auto& m = M(h);
  TreeNode* n = NodeOf(m, item);
  if (!n) return;
  // The state image index is kept in bits 12 to 15: state 0x1000 is index 1, unchecked, and
  // becomes 0x2000, index 2, checked.
  UINT idx = (n->state & TVIS_STATEIMAGEMASK) >> 12;
  UINT next = idx == 2 ? 1 : 2;
  if (m.stateImages && !m.ownCheckImages) {
    int count = ImageList_GetImageCount(m.stateImages);
    next = count > 0 ? (idx % static_cast<UINT>(count)) + 1 : idx;
  }
  n->state = (n->state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(next);
  InvalidateRect(h, nullptr, TRUE);
}

// Removes the nodes but not the handle in the parent's `kids` or in `roots`; the caller takes that
// out. Children go before their parent.
void DeleteSubtree(HWND h, TreeModel& m, HTREEITEM item) {
  TreeNode* n = NodeOf(m, item);
  if (!n) return;
  // Iterates over a copy of the list, as the notifications below let the parent window run code
  // that may change it.
  for (HTREEITEM k : std::vector<HTREEITEM>(n->kids)) DeleteSubtree(h, m, k);
  NMTREEVIEWA nm{};
  nm.itemOld = Describe(item, n);
  // Sent while the node still exists, and with its `lParam`, so that the parent can release what
  // it attached to the item.
  Notify(h, TVN_DELETEITEMA, &nm.hdr);
  auto* mm = Find<TreeModel>(h);
  if (!mm) return;
  // The selection is dropped without TVN_SELCHANGING or TVN_SELCHANGED.
  if (mm->selected == item) mm->selected = nullptr;
  mm->nodes.erase(item);
}

HTREEITEM Insert(HWND h, const TVINSERTSTRUCTA& ins) {
  auto& m = M(h);
  HTREEITEM parent = ins.hParent == TVI_ROOT ? nullptr : ins.hParent;
  // An unknown parent is refused before a handle is used up or a node is stored.
  if (parent && !NodeOf(m, parent)) return nullptr;
  auto item = reinterpret_cast<HTREEITEM>(gNextItem++);
  TreeNode n;
  n.parent = parent;
  ApplyItem(n, ins.item);
  if ((StyleOf(h) & TVS_CHECKBOXES) && m.ownCheckImages && !(n.state & TVIS_STATEIMAGEMASK))
    n.state |= INDEXTOSTATEIMAGEMASK(1);
  // A new item cannot arrive selected; otherwise a second node could carry the bit without Select
  // having moved `selected`.
  n.state &= ~TVIS_SELECTED;
  // Copied now because the node is moved into the map on the next line, while the sorted insertion
  // still needs the text.
  std::string key = n.text;
  m.nodes[item] = std::move(n);
  auto& sib = Siblings(m, parent);
  HTREEITEM after = ins.hInsertAfter;
  // The end of the list is the default, and stays so for TVI_LAST, for null and for an `after`
  // that is not among these siblings.
  std::size_t at = sib.size();
  if (after == TVI_FIRST) {
    at = 0;
  } else if (after == TVI_SORT) {
    // After the last sibling whose text is not greater. Siblings that came
    // in sorted stay in order, so halving finds the place a walk from the
    // first would.
    auto place = std::upper_bound(sib.begin(), sib.end(), key, [&](const std::string& k, HTREEITEM s) {
      // Compares stored texts, so an item whose text comes from the parent counts as empty. Among
      // a, c, c, inserting C gives place 3, behind its equals.
      return CompareNoCase(k, m.nodes[s].text) < 0;
    });
    at = static_cast<std::size_t>(place - sib.begin());
  } else if (after && after != TVI_LAST) {
    auto it = std::find(sib.begin(), sib.end(), after);
    if (it != sib.end()) at = static_cast<std::size_t>(it - sib.begin()) + 1;
  }
  sib.insert(sib.begin() + static_cast<std::ptrdiff_t>(at), item);
  InvalidateRect(h, nullptr, TRUE);
  return item;
}

// The sibling `step` places from `item`. Each sibling list remembers where
// its last step ended, so a walk over the siblings one by one finds each
// place at once; a place not remembered is searched.
HTREEITEM Sibling(TreeModel& m, HTREEITEM item, int step) {
  TreeNode* n = NodeOf(m, item);
  if (!n) return nullptr;
  TreeNode* parent = n->parent ? NodeOf(m, n->parent) : nullptr;
  if (n->parent && !parent) return nullptr;
  const std::vector<HTREEITEM>& s = parent ? parent->kids : m.roots;
  std::size_t& walk = parent ? parent->walk : m.rootWalk;
  std::size_t at = walk;
  // The remembered place is a hint and is checked before use. Insertions, deletions and sorting
  // need not update it: if another item stands there, the list is searched.
  if (at >= s.size() || s[at] != item) {
    auto it = std::find(s.begin(), s.end(), item);
    if (it == s.end()) return nullptr;
    at = static_cast<std::size_t>(it - s.begin());
  }
  // Signed, so that a step back from the first sibling gives -1 and is caught by the range test.
  const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(at) + step;
  if (i < 0 || i >= static_cast<std::ptrdiff_t>(s.size())) return nullptr;
  // Remembers the place of the answer, not of `item`, because the next call in a walk usually
  // starts from that answer. Running off either end leaves the old place.
  walk = static_cast<std::size_t>(i);
  return s[walk];
}

HTREEITEM Next(TreeModel& m, WPARAM code, HTREEITEM item) {
  switch (code) {
    case TVGN_ROOT: return m.roots.empty() ? nullptr : m.roots.front();
    case TVGN_NEXT: return Sibling(m, item, 1);
    case TVGN_PREVIOUS: return Sibling(m, item, -1);
    case TVGN_PARENT: {
      TreeNode* n = NodeOf(m, item);
      return n ? n->parent : nullptr;
    }
    case TVGN_CHILD: {
      // Null and TVI_ROOT both ask for the first root item. Asking for a first child sets the
      // remembered place to 0, ready for the TVGN_NEXT calls that tend to follow.
      if (!item || item == TVI_ROOT) {
        m.rootWalk = 0;
        return m.roots.empty() ? nullptr : m.roots.front();
      }
      TreeNode* n = NodeOf(m, item);
      if (!n || n->kids.empty()) return nullptr;
      n->walk = 0;
      return n->kids.front();
    }
    case TVGN_CARET: return m.selected;
    case TVGN_FIRSTVISIBLE: {
      const auto vis = VisibleItems(m);
      return m.top < static_cast<int>(vis.size()) ? vis[static_cast<std::size_t>(m.top)] : nullptr;
    }
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      const auto vis = VisibleItems(m);
      auto it = std::find(vis.begin(), vis.end(), item);
      // An item under a collapsed parent is not in the list and so has no visible neighbours.
      if (it == vis.end()) return nullptr;
      if (code == TVGN_NEXTVISIBLE) return it + 1 == vis.end() ? nullptr : *(it + 1);
      return it == vis.begin() ? nullptr : *(it - 1);
    }
  }
  return nullptr;
}

// Opens the ancestors, then scrolls as little as needed to bring the row into view.
void EnsureVisible(HWND h, HTREEITEM item) {
  std::vector<HTREEITEM> up;
  {
    auto& m = M(h);
    // Gathers handles rather than node pointers, because the expansions that follow notify the
    // parent window, which may change the tree.
    for (TreeNode* n = NodeOf(m, item); n && n->parent; n = NodeOf(m, n->parent)) up.push_back(n->parent);
  }
  // The list was built from the nearest ancestor up, so going through it backwards opens the
  // outermost first.
  for (auto it = up.rbegin(); it != up.rend(); ++it) {
    const TreeNode* p = M(h).Node(*it);
    if (p && !(p->state & TVIS_EXPANDED)) Expand(h, *it, TVE_EXPAND, true);
  }
  auto& mm = M(h);
  auto vis = VisibleItems(mm);
  auto it = std::find(vis.begin(), vis.end(), item);
  // Reached when the item does not exist or the parent refused to open one of its ancestors.
  if (it == vis.end()) return;
  int row = static_cast<int>(it - vis.begin());
  RECT c;
  GetClientRect(h, &c);
  // Counts whole rows and at least one, so a very low window still scrolls to the item.
  int rows = std::max(1, static_cast<int>(c.bottom) / mm.itemHeight);
  // An item above the view becomes the first row, one below it the last: with 10 rows from `top`
  // 0, row 12 sets `top` to 3.
  if (row < mm.top)
    mm.top = row;
  else if (row >= mm.top + rows)
    mm.top = row - rows + 1;
}

void DrawCheckBox(HDC dc, int x, int y, bool checked) {
  // The box is 13 pixels square and starts 1 pixel in, which fits the 16 pixels Layout sets aside
  // for it.
  RECT box{x + 1, y, x + 14, y + 13};
  FillSolid(dc, box, GetSysColor(COLOR_WINDOW));
  RECT e = box;
  DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT);
  if (!checked) return;
  // A tick: two strokes three pixels thick.
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
  HGDIOBJ old = SelectObject(dc, pen);
  for (int k = 0; k < 3; ++k) {
    MoveToEx(dc, x + 4, y + 5 + k, nullptr);
    LineTo(dc, x + 6, y + 7 + k);
    LineTo(dc, x + 11, y + 2 + k);
  }
  // The pen must be out of the DC before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void PaintTree(HWND h) {
  Paint p(h);
  auto& m = M(h);
  SyncCheckBoxes(h, m);
  DWORD style = StyleOf(h);
  FillSolid(p.dc, p.client, GetSysColor(COLOR_WINDOW));
  SetBkMode(p.dc, TRANSPARENT);
  auto vis = VisibleItems(m);
  bool focused = GetFocus() == h;
  HBRUSH dots = CreateHatchBrush(HS_HORIZONTAL, GetSysColor(COLOR_GRAYTEXT));
  for (int row = m.top; row < static_cast<int>(vis.size()); ++row) {
    HTREEITEM item = vis[static_cast<std::size_t>(row)];
    Row r = Layout(h, m, item, row, p.dc);
    // Rows come in order from the top, so the first one below the client area ends the work.
    if (r.y >= p.client.bottom) break;
    TreeNode* n = NodeOf(m, item);
    int mid = r.y + m.itemHeight / 2;
    bool hasKids = !n->kids.empty() || n->children;
    if ((style & TVS_HASLINES) && r.button >= 0) {
      RECT hl{r.button + m.indent / 2, mid, r.state, mid + 1};
      FillSolid(p.dc, hl, GetSysColor(COLOR_GRAYTEXT));
      // Asking for the next sibling also moves the remembered place in the sibling list. This
      // changes no answers and helps the following row when it is that sibling.
      bool last = Next(m, TVGN_NEXT, item) == nullptr;
      // The vertical line stops at mid-row for the last sibling and otherwise runs the full height
      // to meet the line of the row below.
      RECT vl{r.button + m.indent / 2, r.y, r.button + m.indent / 2 + 1, last ? mid : r.y + m.itemHeight};
      FillSolid(p.dc, vl, GetSysColor(COLOR_GRAYTEXT));
    }
    if ((style & TVS_HASBUTTONS) && hasKids && r.button >= 0) {
      int cx = r.button + m.indent / 2;
      // Nine pixels square, centred on `cx` and `mid`. It is filled first so that the lines do not
      // show through the sign.
      RECT b{cx - 4, mid - 4, cx + 5, mid + 5};
      FillSolid(p.dc, b, GetSysColor(COLOR_WINDOW));
      FrameRect(p.dc, &b, GetSysColorBrush(COLOR_GRAYTEXT));
      RECT minus{cx - 2, mid, cx + 3, mid + 1};
      FillSolid(p.dc, minus, GetSysColor(COLOR_WINDOWTEXT));
      // The horizontal stroke is there in both cases; a collapsed item gets the vertical one as
      // well, which makes the minus a plus.
      if (!(n->state & TVIS_EXPANDED)) {
        RECT plus{cx, mid - 2, cx + 1, mid + 3};
        FillSolid(p.dc, plus, GetSysColor(COLOR_WINDOWTEXT));
      }
    }
    UINT stateIndex = (n->state & TVIS_STATEIMAGEMASK) >> 12;
    // Index 0 means no icon for this item, though Layout still keeps its space so that the labels
    // line up.
    if (HasStateIcons(h, m) && stateIndex) {
      if (m.stateImages)
        ImageList_Draw(m.stateImages, static_cast<int>(stateIndex), p.dc, r.state, r.y, ILD_TRANSPARENT);
      else
        DrawCheckBox(p.dc, r.state, r.y + (m.itemHeight - 13) / 2, stateIndex == 2);
    }
    bool selected = item == m.selected;
    if (m.normal) {
      int image = selected ? n->selectedImage : n->image;
      // The parent is asked at each painting and the answer is not stored, so it can change the
      // image by having the row redrawn.
      if (image == I_IMAGECALLBACK) {
        NMTVDISPINFOA di{};
        di.item.mask = selected ? TVIF_SELECTEDIMAGE : TVIF_IMAGE;
        di.item.hItem = item;
        di.item.lParam = n->lParam;
        Notify(h, TVN_GETDISPINFOA, &di.hdr);
        image = selected ? di.item.iSelectedImage : di.item.iImage;
      }
      ImageList_Draw(m.normal, image, p.dc, r.image, r.y, ILD_TRANSPARENT);
    }
    RECT label{r.label, r.y, r.labelRight, r.y + m.itemHeight};
    // Without the focus the selection is drawn in grey, and just when TVS_SHOWSELALWAYS asks for
    // it.
    if (selected && (focused || (style & TVS_SHOWSELALWAYS))) {
      FillSolid(p.dc, label, GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
      SetTextColor(p.dc, GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    } else {
      SetTextColor(p.dc, GetSysColor(COLOR_WINDOWTEXT));
    }
    RECT text{label.left + 2, label.top, label.right, label.bottom};
    std::string t = TextOf(h, item, *n);
    DrawTextA(p.dc, t.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (selected && focused) DrawFocusRect(p.dc, &label);
  }
  DeleteObject(dots);
}

void Click(HWND h, POINT p) {
  auto& m = M(h);
  SyncCheckBoxes(h, m);
  UINT flags;
  // Taken before the focus change and NM_CLICK, both of which let the parent run code that may
  // scroll or alter the tree, so the click counts for the item the user saw.
  HTREEITEM item = HitTest(h, m, p, &flags);
  if (GetFocus() != h) SetFocus(h);
  NMHDR hdr{};
  if (Notify(h, NM_CLICK, &hdr)) return;
  auto* again = Find<TreeModel>(h);
  // The parent may have deleted the item, or the window, while handling the click.
  if (!again || !item || !again->Node(item)) return;
  if (flags == TVHT_ONITEMSTATEICON && HasStateIcons(h, *again)) {
    ToggleBox(h, item);
    return;
  }
  if (flags == TVHT_ONITEMBUTTON) {
    Expand(h, item, TVE_TOGGLE, true);
    return;
  }
  // TVHT_ONITEM combines icon, label and state icon. A click in the indent or below the last row
  // leaves the selection as it is.
  if (flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT)) Select(h, item, TVC_BYMOUSE);
}

void Key(HWND h, WPARAM vk) {
  NMTVKEYDOWN kd{};
  kd.wVKey = static_cast<WORD>(vk);
  // The answer is not used, so the key takes effect whatever the parent returns. The model and the
  // selection are read after it, as the handler may have changed both.
  Notify(h, TVN_KEYDOWN, &kd.hdr);
  auto* m = Find<TreeModel>(h);
  if (!m) return;
  HTREEITEM cur = m->selected;
  switch (vk) {
    case VK_DOWN:
    case VK_UP: {
      // With nothing selected, either arrow goes to the first root item.
      HTREEITEM next =
          cur ? Next(*m, vk == VK_DOWN ? TVGN_NEXTVISIBLE : TVGN_PREVIOUSVISIBLE, cur) : Next(*m, TVGN_ROOT, nullptr);
      if (next) Select(h, next, TVC_BYKEYBOARD);
      break;
    }
    case VK_HOME:
      if (HTREEITEM first = Next(*m, TVGN_ROOT, nullptr)) Select(h, first, TVC_BYKEYBOARD);
      break;
    case VK_LEFT:
      if (const TreeNode* n = m->Node(cur)) {
        // An open item closes first; pressing the key again goes to its parent. On a closed root
        // item nothing happens.
        if (n->state & TVIS_EXPANDED)
          Expand(h, cur, TVE_COLLAPSE, true);
        else if (n->parent)
          Select(h, n->parent, TVC_BYKEYBOARD);
      }
      break;
    case VK_RIGHT:
      if (const TreeNode* n = m->Node(cur)) {
        // The mirror of the left arrow: open first, then step to the first child. An item that
        // only declares children also tries to open, giving the parent the chance to insert them.
        if (!(n->state & TVIS_EXPANDED) && (!n->kids.empty() || n->children))
          Expand(h, cur, TVE_EXPAND, true);
        else if (!n->kids.empty())
          Select(h, n->kids.front(), TVC_BYKEYBOARD);
      }
      break;
    case VK_SPACE:
      SyncCheckBoxes(h, *m);
      if (cur && HasStateIcons(h, *m)) ToggleBox(h, cur);
      break;
  }
  // Runs after other keys too, so a keystroke brings a selection that was scrolled away back into
  // view.
  if (auto* mm = Find<TreeModel>(h); mm && mm->selected) EnsureVisible(h, mm->selected);
}

LRESULT TreeProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  LRESULT res;
  if (CommonMessage(h, msg, w, l, &res)) {
    // Rows follow the font's height (and never shrink below the images).
    if (msg == WM_SETFONT)
      if (auto* m = Find<TreeModel>(h)) {
        int cx = 0, cy = 0;
        // Without a normal image list the height is zero and drops out of the maximum. A line
        // height of 13 gives rows of 16, one of 20 gives 22, and images 32 high give 32.
        if (!(m->normal && ImageList_GetIconSize(m->normal, &cx, &cy))) cy = 0;
        m->itemHeight = std::max({16, LineHeight(h) + 2, cy});
      }
    return res;
  }
  auto& m = M(h);
  SyncCheckBoxes(h, m);
  switch (msg) {
    case WM_CREATE: m.itemHeight = std::max(16, LineHeight(h) + 2); return 0;
    case TVM_INSERTITEMA: {
      auto* ins = reinterpret_cast<const TVINSERTSTRUCTA*>(l);
      return ins ? reinterpret_cast<LRESULT>(Insert(h, *ins)) : 0;
    }
    case TVM_DELETEITEM: {
      auto item = reinterpret_cast<HTREEITEM>(l);
      // Null or TVI_ROOT empties the tree. DeleteSubtree removes nodes but no list entries, so
      // `roots` is walked as a copy and cleared afterwards.
      if (!item || item == TVI_ROOT) {
        for (HTREEITEM r : std::vector<HTREEITEM>(m.roots)) DeleteSubtree(h, M(h), r);
        M(h).roots.clear();
        M(h).top = 0;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
      }
      TreeNode* n = NodeOf(m, item);
      if (!n) return FALSE;
      // Read now, as the node is gone once the subtree is deleted and its parent is needed to
      // clean up the sibling list.
      HTREEITEM parent = n->parent;
      DeleteSubtree(h, m, item);
      auto& mm = M(h);
      auto& sib = parent ? mm.nodes[parent].kids : mm.roots;
      sib.erase(std::remove(sib.begin(), sib.end(), item), sib.end());
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TVM_EXPAND: {
      auto item = reinterpret_cast<HTREEITEM>(l);
      TreeNode* n = NodeOf(m, item);
      // The parent hears of a programmatic expansion only the first time.
      bool notify = n && !(n->state & TVIS_EXPANDEDONCE) && (w & 0x3) != TVE_COLLAPSE;
      return Expand(h, item, w, notify) ? TRUE : FALSE;
    }
    case TVM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(l);
      if (!rect) return FALSE;
      HTREEITEM item;
      // Copied as bytes because a RECT need not be aligned for a handle. It has to happen before
      // the same memory receives the answer.
      std::memcpy(&item, rect, sizeof item);  // the caller puts the item in the rectangle
      auto vis = VisibleItems(m);
      auto it = std::find(vis.begin(), vis.end(), item);
      // An item under a collapsed parent has no rectangle. One that is merely scrolled out gets
      // its position outside the client area.
      if (it == vis.end()) return FALSE;
      int row = static_cast<int>(it - vis.begin());
      HGDIOBJ old;
      HDC dc = MeasureDc(h, &old);
      Row r = Layout(h, m, item, row, dc);
      FreeMeasure(dc, old);
      RECT c;
      GetClientRect(h, &c);
      *rect = w ? RECT{r.label, r.y, r.labelRight, r.y + m.itemHeight} : RECT{0, r.y, c.right, r.y + m.itemHeight};
      return TRUE;
    }
    case TVM_GETCOUNT: return static_cast<LRESULT>(m.nodes.size());
    case TVM_GETINDENT: return m.indent;
    case TVM_SETINDENT:
      m.indent = std::max(static_cast<int>(w), 0);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TVM_GETITEMHEIGHT: return m.itemHeight;
    case TVM_SETITEMHEIGHT: {
      int old = m.itemHeight;
      // Zero and negative heights are ignored, which keeps the divisions by `itemHeight` valid.
      if (static_cast<int>(w) > 0) m.itemHeight = static_cast<int>(w);
      return old;
    }
    case TVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(w == TVSIL_STATE ? m.stateImages : m.normal);
    case TVM_SETIMAGELIST: {
      auto list = reinterpret_cast<HIMAGELIST>(l);
      HIMAGELIST old;
      if (w == TVSIL_STATE) {
        old = std::exchange(m.stateImages, list);
        // A program's list replaces the built-in boxes. If the list is taken away again while
        // TVS_CHECKBOXES is set, SyncCheckBoxes brings them back with the next message.
        m.ownCheckImages = false;
      } else {
        old = std::exchange(m.normal, list);
        int cx = 0, cy = 0;
        // Rows grow to hold the images but do not shrink for smaller ones.
        if (list && ImageList_GetIconSize(list, &cx, &cy)) m.itemHeight = std::max(m.itemHeight, cy);
      }
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM: return reinterpret_cast<LRESULT>(Next(m, w, reinterpret_cast<HTREEITEM>(l)));
    case TVM_SELECTITEM:
      if (w == TVGN_CARET) return Select(h, reinterpret_cast<HTREEITEM>(l), TVC_UNKNOWN) ? TRUE : FALSE;
      if (w == TVGN_FIRSTVISIBLE) {
        auto vis = VisibleItems(m);
        // Scrolls to the item without opening its ancestors, so a hidden item fails here;
        // TVM_ENSUREVISIBLE is the message that opens them.
        auto it = std::find(vis.begin(), vis.end(), reinterpret_cast<HTREEITEM>(l));
        if (it == vis.end()) return FALSE;
        m.top = static_cast<int>(it - vis.begin());
        return TRUE;
      }
      return FALSE;
    case TVM_GETITEMA: {
      auto* item = reinterpret_cast<TVITEMA*>(l);
      if (!item) return FALSE;
      const TreeNode* n = m.Node(item->hItem);
      if (!n) return FALSE;
      FillItem(h, *n, *item);
      return TRUE;
    }
    case TVM_SETITEMA: {
      auto* item = reinterpret_cast<const TVITEMA*>(l);
      if (!item) return FALSE;
      TreeNode* n = NodeOf(m, item->hItem);
      if (!n) return FALSE;
      TVITEMA in = *item;
      in.stateMask &= ~TVIS_SELECTED;  // selection moves only through TVM_SELECTITEM
      ApplyItem(*n, in);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TVM_GETITEMSTATE: {
      const TreeNode* n = m.Node(reinterpret_cast<HTREEITEM>(w));
      return n ? static_cast<LRESULT>(n->state & static_cast<UINT>(l)) : 0;
    }
    case TVM_GETVISIBLECOUNT: {
      RECT c;
      GetClientRect(h, &c);
      // Whole rows that fit, not the number of items: 100 pixels with rows of 16 give 6.
      return c.bottom / m.itemHeight;
    }
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(l);
      if (!info) return 0;
      info->hItem = HitTest(h, m, info->pt, &info->flags);
      return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_SORTCHILDREN: {
      auto item = reinterpret_cast<HTREEITEM>(l);
      auto& sib = item && item != TVI_ROOT ? m.nodes[item].kids : m.roots;
      // Stable, so texts that differ only in case keep their order. The order is the one TVI_SORT
      // relies on when it halves the list, and callback items again count as empty.
      std::stable_sort(sib.begin(), sib.end(),
                       [&](HTREEITEM a, HTREEITEM b) { return CompareNoCase(m.nodes[a].text, m.nodes[b].text) < 0; });
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TVM_ENSUREVISIBLE: EnsureVisible(h, reinterpret_cast<HTREEITEM>(l)); return TRUE;
    case WM_LBUTTONDOWN: Click(h, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}); return 0;
    case WM_LBUTTONDBLCLK: {
      NMHDR hdr{};
      if (Notify(h, NM_DBLCLK, &hdr)) return 0;
      UINT flags;
      HTREEITEM item = HitTest(h, M(h), POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}, &flags);
      // The button and the indent are not part of TVHT_ONITEM, so a double click there does not
      // toggle the item.
      if (item && (flags & TVHT_ONITEM)) Expand(h, item, TVE_TOGGLE, true);
      return 0;
    }
    case WM_RBUTTONDOWN: {
      NMHDR hdr{};
      // The selection stays where it is; what a right click means is left to the parent.
      Notify(h, NM_RCLICK, &hdr);
      return 0;
    }
    case WM_KEYDOWN: Key(h, w); return 0;
    case WM_SETFOCUS: {
      NMHDR hdr{};
      Notify(h, NM_SETFOCUS, &hdr);
      // The colour of the selection and the focus rectangle depend on the focus, so gaining or
      // losing it repaints.
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_KILLFOCUS: {
      NMHDR hdr{};
      Notify(h, NM_KILLFOCUS, &hdr);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      int rows = static_cast<int>(VisibleItems(m).size());
      // One notch of the wheel moves three rows, away from the user being up. The upper bound is
      // held at zero or more, so an empty tree still gives the clamp a valid range.
      m.top = std::clamp(m.top - GET_WHEEL_DELTA_WPARAM(w) / WHEEL_DELTA * 3, 0, std::max(0, rows - 1));
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_GETDLGCODE: return 0x0001 | 0x0004;  // arrows and all keys
    case WM_PAINT: PaintTree(h); return 0;
    case WM_DESTROY:
      // Sends TVN_DELETEITEM for the items still in the tree, so the parent can release their data
      // when the window is closed without emptying it first.
      for (HTREEITEM r : std::vector<HTREEITEM>(m.roots)) DeleteSubtree(h, M(h), r);
      return 0;
  }
  return DefWindowProcA(h, msg, w, l);
}

}  // namespace

void RegisterTree() { RegisterControlClass(WC_TREEVIEW, TreeProc); }

}  // namespace controls::detail

// The pointer is to const: callers can inspect the tree's state through it, while changes go
// through the window's messages.
const controls::TreeModel* controls::TreeOf(HWND hwnd) { return detail::ModelOf<TreeModel>(hwnd, WC_TREEVIEW); }
