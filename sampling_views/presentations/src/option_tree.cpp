// The option tree and its nodes.
#include "maltrove/presentations/option_tree.h"

#include "classlib/module.h"
#include "maltrove/module.h"

namespace {
// LoadBitmap looks this id up in the resources of the module that AFX_MANAGE_STATE makes current,
// so the state switch in GetImageList has to come before the load.
constexpr UINT kOptionPictures = 1049;
}  // namespace

// Nodes.

int PrOptionNode::GetImageIndex() { return 0; }
// A plain node always shows picture 0 and ignores toggling; check boxes and options override both
// methods.
void PrOptionNode::DoToggle(CTreeCtrl*) {}

// The list is built on the first call and shared by all nodes from then on.
CImageList* PrOptionNode::GetImageList() {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  static CImageList* list = [] {
    auto* made = new CImageList;
    made->Create(16, 15, ILC_MASK | ILC_COLOR24, 0, 5);
    CBitmap bitmap;
    // White becomes the transparent colour. The strip is cut into cells 16 wide, and GetImageIndex
    // returns positions in it.
    if (bitmap.LoadBitmap(kOptionPictures)) made->Add(&bitmap, RGB(255, 255, 255));
    bitmap.DeleteObject();
    return made;
  }();
  return list;
}

int PrCheckBox::GetImageIndex() { return *m_pTarget ? 1 : 2; }

// The picture is worked out from the target at drawing time, so flipping the value and repainting
// is enough.
void PrCheckBox::DoToggle(CTreeCtrl* tree) {
  *m_pTarget = !*m_pTarget;
  if (tree) tree->InvalidateRect(nullptr, TRUE);
}

// Options that share a target act as a radio group. With the target at 2, the node whose value is
// 2 returns 3 and the others return 4.
int PrOption::GetImageIndex() { return *m_pTarget == m_nValue ? 3 : 4; }

void PrOption::DoToggle(CTreeCtrl* tree) {
  // Toggling the chosen option leaves it chosen; only picking another one moves the mark.
  if (*m_pTarget == m_nValue) return;
  *m_pTarget = m_nValue;
  // The whole tree is repainted because the option that lost the mark changes its picture too.
  if (tree) tree->InvalidateRect(nullptr, TRUE);
}

// The tree.

BEGIN_MESSAGE_MAP(PrOptionTree, CTreeCtrl)
ON_NOTIFY_REFLECT(TVN_GETDISPINFOA, OnTreeGetDispInfo)
ON_NOTIFY_REFLECT(NM_CLICK, OnTreeClick)
ON_NOTIFY_REFLECT(TVN_SELCHANGEDA, OnTreeSelChanged)
ON_NOTIFY_REFLECT(TVN_ITEMEXPANDINGA, OnTreeExpanding)
END_MESSAGE_MAP()

PrOptionTree::~PrOptionTree() {
  // The tree owns each node that AddItem recorded.
  for (auto& [item, node] : nodes_) delete node;
  nodes_.clear();
  if (m_hWnd) DestroyWindow();
}

HTREEITEM PrOptionTree::AddItem(HTREEITEM parent, const CString& text, PrOptionNode* node) {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  TVINSERTSTRUCT insert{};
  insert.hParent = parent;
  insert.hInsertAfter = nullptr;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_SELECTEDIMAGE;  // 0x27
  insert.item.pszText = const_cast<char*>(static_cast<const char*>(text));
  // The control asks through TVN_GETDISPINFO instead of storing a picture, so it follows the
  // target's present value.
  insert.item.iImage = I_IMAGECALLBACK;
  insert.item.iSelectedImage = I_IMAGECALLBACK;
  insert.item.lParam = reinterpret_cast<LPARAM>(node);
  HTREEITEM item = InsertItem(&insert);
  // A node whose insert failed is not recorded, so the destructor will not delete it.
  if (item) nodes_[item] = node;
  return item;
}

PrOptionNode* PrOptionTree::NodeOf(HTREEITEM item) const {
  auto it = nodes_.find(item);
  return it == nodes_.end() ? nullptr : it->second;
}

void PrOptionTree::ExpandChildren(HTREEITEM item) {
  for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) {
    Expand(child, TVE_EXPAND);
    ExpandChildren(child);
  }
}

void PrOptionTree::ExpandTree() {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  HTREEITEM root = GetRootItem();
  if (!root) return;
  // Only the first top-level item and its descendants are opened.
  ExpandChildren(root);
  Expand(root, TVE_EXPAND);
}

void PrOptionTree::Toggle(HTREEITEM item) {
  if (!item) return;
  if (auto* node = reinterpret_cast<PrOptionNode*>(GetItemData(item))) node->DoToggle(this);
}

void PrOptionTree::OnTreeSelChanged(NMHDR* hdr, LRESULT*) {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  auto* change = reinterpret_cast<NMTREEVIEWA*>(hdr);
  // Arrow keys only move the selection; other causes toggle the newly selected item.
  if (change->action == TVC_BYKEYBOARD) return;
  Toggle(change->itemNew.hItem);
}

// Clicking the row that is already selected raises no selection change, so that toggle is done
// here.
void PrOptionTree::OnTreeClick(NMHDR*, LRESULT*) {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  POINT cursor;
  if (!::GetCursorPos(&cursor)) return;
  HTREEITEM selected = GetSelectedItem();
  if (!selected) return;
  CRect row;
  if (!GetItemRect(selected, &row, FALSE)) return;
  // GetItemRect gives client coordinates while the cursor position is in screen coordinates.
  ClientToScreen(&row);
  if (row.PtInRect(cursor)) Toggle(selected);
}

void PrOptionTree::OnTreeKeyPressed(NMHDR* hdr, LRESULT*) {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  if (reinterpret_cast<NMTVKEYDOWN*>(hdr)->wVKey == VK_SPACE) Toggle(GetSelectedItem());
}

void PrOptionTree::OnTreeGetDispInfo(NMHDR* hdr, LRESULT*) {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  TVITEMA& item = reinterpret_cast<NMTVDISPINFOA*>(hdr)->item;
  auto* node = reinterpret_cast<PrOptionNode*>(item.lParam);
  if (!node) return;
  // Only the fields named in the mask are wanted, and both get the same picture so that selecting
  // an item does not alter it.
  if (item.mask & TVIF_SELECTEDIMAGE) item.iSelectedImage = node->GetImageIndex();
  if (item.mask & TVIF_IMAGE) item.iImage = node->GetImageIndex();
}

// A nonzero result refuses the action, which keeps opened branches open; plain expansion gets 0
// and goes ahead.
void PrOptionTree::OnTreeExpanding(NMHDR* hdr, LRESULT* result) {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  const UINT action = reinterpret_cast<NMTREEVIEWA*>(hdr)->action;
  *result = (action == TVE_COLLAPSE || action == TVE_TOGGLE || action == TVE_COLLAPSERESET) ? 1 : 0;
}
