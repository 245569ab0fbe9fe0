// The selection pane, its tree and its description box.
#include "maltrove/presentations/selection_pane.h"

#include "brevik/windows.h"
#include "classlib/module.h"
#include "maltrove/module.h"
#include "maltrove/presentations/navigator.h"
#include "maltrove/themes/notifications.h"

namespace {

constexpr UINT kThreadViewText = 61447;
constexpr UINT kModuleViewText = 61446;
constexpr UINT kHotspotViewText = 61448;
// Other items carry their index in nodes_, which is 0 or more, so -1 marks the root without a
// clash and makes NodeOf return null for it.
constexpr LPARAM kRootData = -1;
// The face is a raster face whose smallest cell is 13 pixels high, as the
// caption strips say; the drawing layer is given that size.
constexpr int kPaneFontHeight = 13;

// The old font is released first, so the function can be called again on a font that is already
// made.
void MakePaneFont(CFont& font) {
  font.DeleteObject();
  font.CreateFont(kPaneFontHeight, 0, 0, 0, 400, 0, 0, 0, 0, 4, 0, 2, 0, "MS Sans Serif");
}

// The window does not take ownership of the font, so the CFont must outlive its use there. TRUE
// asks for an immediate redraw.
void SetFontOf(CWnd& window, CFont& font) {
  window.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(font)), TRUE);
}

// The argument travels in word4. For a selection request that is the address of the structure to
// fill, and the level comes back in word5.
SAMNMHDR FromHiddenWindow(UINT code, LONG_PTR first) {
  SAMNMHDR n = maltrove::NotifyHeader(code);
  n.word4 = first;
  return n;
}

}  // namespace

// The tree.

BEGIN_MESSAGE_MAP(SamNavTree, CTreeCtrl)
ON_WM_CREATE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

SamNavTree::~SamNavTree() { delete images_; }

int SamNavTree::OnCreate(LPCREATESTRUCT cs) {
  if (CTreeCtrl::OnCreate(cs) == -1) return -1;
  const LONG style = GetWindowLongA(m_hWnd, GWL_STYLE);
  // The check box style is added once the control exists and before any item is inserted, as the
  // tree control requires for ticks to be set reliably.
  SetWindowLongA(m_hWnd, GWL_STYLE, style | static_cast<LONG>(TVS_CHECKBOXES));
  SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  return 0;
}

void SamNavTree::OnDestroy() {
  CTreeCtrl::OnDestroy();
  // A tree control does not free its image list, so that is done here after the control has shut
  // down. Clearing the pointer keeps the destructor from freeing it twice.
  delete images_;
  images_ = nullptr;
}

// A node is identified by its serialized text, so two items that serialize alike count as the same
// node in FindNode.
std::string SamNavTree::KeyOf(const PrSamItem& item) {
  CString text;
  const_cast<PrSamItem&>(item).SerializeText(text, false);
  return std::string(static_cast<const char*>(text));
}

// Leaves an empty tree of kind kNone. The items go before nodes_ because each item holds an index
// into it.
void SamNavTree::RemoveAll() {
  kind_ = kNone;
  if (m_hWnd) DeleteAllItems();
  nodes_.clear();
  keys_.clear();
  ticks_.Clear();
  if (!m_hWnd) return;
  AFX_MANAGE_STATE(maltrove::ModuleState());
  auto* fresh = new CImageList;
  fresh->Create(16, 16, ILC_MASK | ILC_COLOR24, 12, 4);
  // Pictures are used by position: 0 for the root, 1 for a process, 2 for a thread and 3 for a
  // module. The bitmaps must therefore load in this order.
  for (UINT id = kFirstBitmap; id < kFirstBitmap + 4; ++id) {
    CBitmap bitmap;
    if (bitmap.LoadBitmap(id)) fresh->Add(&bitmap, RGB(255, 255, 255));
  }
  // The control is given the new list before the old one is deleted, so it does not hold a freed
  // list in between.
  SetImageList(fresh, TVSIL_NORMAL);
  delete images_;
  images_ = fresh;
}

HTREEITEM SamNavTree::Insert(const CString& text, HTREEITEM parent, int image, LPARAM data, bool ticked) {
  // Siblings are sorted by text, so the order on screen can differ from the order in nodes_; the
  // item data is what links the two.
  HTREEITEM item = InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, text, image, image, 0, 0, data,
                              parent, TVI_SORT);
  if (item) SetCheck(item, ticked);
  return item;
}

int SamNavTree::AddNode(const PrSamItem& item, int kind, HTREEITEM parent, int image) {
  // The index is taken before the push, so it equals the position the node is about to get, and
  // the same number goes into the item data and the key map.
  const int index = static_cast<int>(nodes_.size());
  HTREEITEM added = Insert(item.m_strFirst, parent, image, index, item.m_bSelected);
  nodes_.push_back(Node{added, item, kind});
  keys_.emplace(KeyOf(item), index);  // the first node under a key keeps it
  return index;
}

int SamNavTree::FindNode(const PrSamItem& item) const {
  auto it = keys_.find(KeyOf(item));
  return it == keys_.end() ? -1 : it->second;
}

// A process created here only to hold a thread or module is marked kParentProcess, which
// GetContent does not collect as a kProcess entry.
int SamNavTree::ProcessNode(const PrSamItem& process) {
  const int found = FindNode(process);
  return found >= 0 ? found : AddNode(process, kParentProcess, GetRootItem(), 1);
}

int SamNavTree::ThreadNode(const PrSamItem& process, const PrSamItem& thread) {
  const int found = FindNode(thread);
  if (found >= 0) return found;
  const int parent = ProcessNode(process);
  // Nodes are handed around as indexes, not pointers, because AddNode can grow nodes_ and move its
  // elements.
  return AddNode(thread, kThread, nodes_[static_cast<std::size_t>(parent)].item, 2);
}

void SamNavTree::AddProcesses(const PrSamItemList& processes) {
  for (const PrSamItem& p : processes)
    if (FindNode(p) < 0) AddNode(p, kProcess, GetRootItem(), 1);
}

void SamNavTree::AddThreads(const PrSamItemList& processes, const PrSamItemList& threads) {
  // The lists run in parallel: threads[i] belongs to processes[i]. With three processes and two
  // threads, only the first two pairs are used.
  const std::size_t n = std::min(processes.size(), threads.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int parent = ProcessNode(processes[i]);
    AddNode(threads[i], kThread, nodes_[static_cast<std::size_t>(parent)].item, 2);
  }
}

// Entry i of each list describes one module. With threads present the module goes under its
// thread, otherwise directly under its process. A module already in the tree, or one without a
// matching parent entry, is skipped.
void SamNavTree::AddModules(const PrSamItemList& processes, const PrSamItemList& threads,
                            const PrSamItemList& modules) {
  for (std::size_t i = 0; i < modules.size(); ++i) {
    if (FindNode(modules[i]) >= 0) continue;
    int parent = -1;
    if (!threads.empty()) {
      if (i >= threads.size() || i >= processes.size()) continue;
      parent = ThreadNode(processes[i], threads[i]);
    } else {
      if (i >= processes.size()) continue;
      parent = ProcessNode(processes[i]);
    }
    AddNode(modules[i], kModule, nodes_[static_cast<std::size_t>(parent)].item, 3);
  }
}

// Rebuilds the tree from a selection. Null just clears it and returns false; a selection with no
// entries returns true but leaves no root.
bool SamNavTree::SetContent(const PrSamInfo* info, int level) {
  RemoveAll();
  if (!info) return false;
  info_ = *info;
  // The most detailed list that has entries decides the view: modules before threads, threads
  // before processes.
  if (info->m_Modules.GetItemCount() > 0)
    kind_ = kModules;
  else if (info->m_Threads.GetItemCount() > 0)
    kind_ = kThreads;
  else if (info->m_Processes.GetItemCount() > 0)
    kind_ = kProcesses;
  else
    return true;

  AFX_MANAGE_STATE(maltrove::ModuleState());
  // For a level other than 3, 4 or 5 the root gets an empty label.
  CString rootText;
  if (level == 3)
    rootText.LoadString(kThreadViewText);
  else if (level == 4)
    rootText.LoadString(kModuleViewText);
  else if (level == 5)
    rootText.LoadString(kHotspotViewText);
  // The root has to come first, since the process nodes are hung under GetRootItem.
  Insert(rootText, TVI_ROOT, 0, kRootData, true);

  if (kind_ == kProcesses) {
    AddProcesses(info->m_Processes.m_Processes);
  } else if (kind_ == kThreads) {
    AddProcesses(info->m_Threads.m_Processes);
    AddThreads(info->m_Threads.m_Processes, info->m_Threads.m_Threads);
  } else {
    const PrSamModuleObjects& m = info->m_Modules;
    // Processes are added before their threads and modules, so ProcessNode finds them and need not
    // create kParentProcess nodes.
    AddProcesses(m.m_Processes);
    if (!m.m_Threads.empty()) AddThreads(m.m_Processes, m.m_Threads);
    AddModules(m.m_Processes, m.m_Threads, m.m_Modules);
  }
  // ticks_ keeps the indexes of the nodes ticked at load time. If nodes 0 and 2 arrive selected,
  // it holds 0 and 2, and IsChanged compares later edits with that.
  ticks_.Clear();
  if (!nodes_.empty()) ticks_.Init(static_cast<int>(nodes_.size()), 0);
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i].data.m_bSelected) ticks_ += static_cast<int>(i);
  ExpandTree();
  return true;
}

SamNavTree::Node* SamNavTree::NodeOf(HTREEITEM item) {
  const auto data = static_cast<LPARAM>(GetItemData(item));
  // Rejects the root's -1 as well as indexes past the end.
  if (data < 0 || data >= static_cast<LPARAM>(nodes_.size())) return nullptr;
  return &nodes_[static_cast<std::size_t>(data)];
}

// Changes the descendants but not the item itself. The box and m_bSelected are set together
// because IsChanged and GetContent read only the flag.
void SamNavTree::SetSubtree(HTREEITEM item, bool ticked) {
  for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) {
    SetCheck(child, ticked);
    if (Node* n = NodeOf(child)) n->data.m_bSelected = ticked;
    SetSubtree(child, ticked);
  }
}

int SamNavTree::TickedChildren(HTREEITEM item) const {
  int n = 0;
  for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) n += GetCheck(child) ? 1 : 0;
  return n;
}

// Unticks `item` when it has at most one ticked child, its own ancestors
// first by the same rule.
void SamNavTree::UntickAncestor(HTREEITEM item) {
  // The limit is one, not zero, because the child losing its tick still counts: the control flips
  // a clicked box only after NM_CLICK, and each ancestor is unticked after the recursion. If root
  // has P and Q ticked and P's only ticked child is cleared, root counts 2 and stays ticked while
  // P counts 1 and is unticked.
  if (!item || TickedChildren(item) > 1) return;
  UntickAncestor(GetParentItem(item));
  SetCheck(item, FALSE);
  if (Node* n = NodeOf(item)) n->data.m_bSelected = false;
}

// Applies a click on an item's box to the rest of the tree. The item's own box is not set here,
// since the control flips it once the click notification returns.
void SamNavTree::ToggleItemState(HTREEITEM item) {
  if (!item) return;
  if (static_cast<LPARAM>(GetItemData(item)) == kRootData) {
    if (GetParentItem(item)) return;
    // GetCheck still gives the state before the click, so its opposite is what the whole tree
    // should take on.
    SetSubtree(item, !GetCheck(item));
    return;
  }
  Node* node = NodeOf(item);
  if (!node) return;
  node->data.m_bSelected = !node->data.m_bSelected;
  const bool ticked = node->data.m_bSelected;
  SetSubtree(item, ticked);
  if (ticked) {
    // A ticked item needs every ancestor ticked, up to and including the root, which has a box but
    // no node.
    for (HTREEITEM up = GetParentItem(item); up; up = GetParentItem(up)) {
      SetCheck(up, TRUE);
      if (Node* n = NodeOf(up)) n->data.m_bSelected = true;
    }
  } else {
    UntickAncestor(GetParentItem(item));
  }
}

// The flags are compared with the state at load, so ticking a box and clearing it again counts as
// no change.
bool SamNavTree::IsChanged() const {
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i].data.m_bSelected != ((ticks_ == static_cast<int>(i)) != 0)) return true;
  return false;
}

// Writes the edited tree back as parallel lists in the shape SetContent reads. Entries are
// appended, so the caller should pass an empty structure. Returns false when nothing is loaded.
bool SamNavTree::GetContent(PrSamInfo* info) const {
  if (kind_ == kNone || !info) return false;
  auto parentOf = [&](const Node& n) -> const Node* {
    const auto data = static_cast<LPARAM>(GetItemData(GetParentItem(n.item)));
    if (data < 0 || data >= static_cast<LPARAM>(nodes_.size())) return nullptr;
    return &nodes_[static_cast<std::size_t>(data)];
  };
  for (const Node& n : nodes_) {
    if (kind_ == kProcesses && n.kind == kProcess) {
      info->m_Processes.m_Processes.push_back(n.data);
    } else if (kind_ == kThreads && n.kind == kThread) {
      info->m_Threads.m_Threads.push_back(n.data);
      if (const Node* p = parentOf(n)) {
        PrSamItem process = p->data;
        // The copy of the process takes the thread's flag, not its own, so entry i of both lists
        // says the same. A ticked process with one cleared thread is listed as cleared in that
        // thread's entry.
        process.m_bSelected = n.data.m_bSelected;
        info->m_Threads.m_Processes.push_back(process);
      }
    } else if (kind_ == kModules && n.kind == kModule) {
      info->m_Modules.m_Modules.push_back(n.data);
      const Node* p = parentOf(n);
      if (!p) continue;
      // Under a thread all three lists get an entry; directly under a process m_Threads stays
      // empty, which is how SetContent tells the two layouts apart.
      if (p->kind == kThread) {
        PrSamItem thread = p->data;
        thread.m_bSelected = n.data.m_bSelected;
        info->m_Modules.m_Threads.push_back(thread);
        if (const Node* pp = parentOf(*p)) {
          PrSamItem process = pp->data;
          process.m_bSelected = n.data.m_bSelected;
          info->m_Modules.m_Processes.push_back(process);
        }
      } else {
        PrSamItem process = p->data;
        process.m_bSelected = n.data.m_bSelected;
        info->m_Modules.m_Processes.push_back(process);
      }
    }
  }
  return true;
}

void SamNavTree::ExpandChildren(HTREEITEM item) {
  for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) {
    Expand(child, TVE_EXPAND);
    ExpandChildren(child);
  }
}

void SamNavTree::ExpandTree() {
  HTREEITEM root = GetRootItem();
  if (!root) return;
  ExpandChildren(root);
  Expand(root, TVE_EXPAND);
}

// The description box.

IMPLEMENT_DYNCREATE(CDescription, CWnd)

BEGIN_MESSAGE_MAP(CDescription, CWnd)
ON_WM_SIZE()
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CDescription::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                          CCreateContext* context) {
  if (!CWnd::Create(className, windowName, style, rect, parent, id, context)) return FALSE;
  MakePaneFont(font_);
  if (!edit_.Create(0x50001844, CRect(), this, kEditId)) return FALSE;
  SetFontOf(edit_, font_);
  edit_.SetWindowText("");
  return TRUE;
}

void CDescription::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // A size message can arrive before the edit box exists, hence the check. The margin is 8 on each
  // side, and a width of 10 gives 0 instead of a negative size.
  if (edit_.m_hWnd) edit_.MoveWindow(8, 8, std::max(0, cx - 16), std::max(0, cy - 16));
}

void CDescription::OnPaint() {
  // The paint context is created before the early return because it validates the window; without
  // it Windows would keep sending WM_PAINT.
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
  // The frame is drawn 5 pixels in, just outside the edit box that starts at 8, so the box does
  // not cover it.
  client.DeflateRect(5, 5);
  CBrush grey(GetSysColor(COLOR_GRAYTEXT));
  dc.FrameRect(&client, &grey);
}

// The pane.

IMPLEMENT_DYNCREATE(SamSelection, CView)

BEGIN_MESSAGE_MAP(SamSelection, CView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_BN_CLICKED(SamSelection::kSyncId, OnSync)
ON_BN_CLICKED(SamSelection::kCancelId, OnCancel)
ON_NOTIFY(NM_CLICK, SamSelection::kTreeId, OnTreeClick)
ON_NOTIFY(NM_KILLFOCUS, SamSelection::kTreeId, OnTreeKillFocus)
END_MESSAGE_MAP()

SamSelection::~SamSelection() = default;

// Returning -1 makes the creation of the pane fail, so OnCreate does so as soon as one child
// cannot be made.
int SamSelection::OnCreate(LPCREATESTRUCT cs) {
  if (CView::OnCreate(cs) == -1) return -1;
  if (tree_.m_hWnd) return 0;
  AFX_MANAGE_STATE(maltrove::ModuleState());
  MakePaneFont(font_);
  if (!tree_.Create(kTreeStyle, CRect(), this, kTreeId)) return -1;
  if (!sync_.CreateEx(WS_EX_CLIENTEDGE, "Button", "Sync", 0x50000000, CRect(), this, kSyncId)) return -1;
  if (!cancel_.CreateEx(WS_EX_CLIENTEDGE, "Button", "Cancel", 0x50000000, CRect(), this, kCancelId)) return -1;
  SetFontOf(sync_, font_);
  SetFontOf(cancel_, font_);
  description_ = DYNAMIC_DOWNCAST(CDescription, RUNTIME_CLASS(CDescription)->CreateObject());
  if (!description_ || !description_->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(), this, kDescriptionId)) {
    delete description_;
    // Cleared so that OnSize, which tests this pointer, does not touch the deleted box.
    description_ = nullptr;
    return -1;
  }
  UpdateUIStates();
  return 0;
}

void SamSelection::OnSize(UINT type, int w, int h) {
  CView::OnSize(type, w, h);
  // Sizes can arrive before OnCreate has made all the children, and there is nothing to lay out
  // until then.
  if (!tree_.m_hWnd || !description_ || !description_->m_hWnd || h <= 0) return;
  if (h <= kTreeOnlyHeight) {
    sync_.ShowWindow(SW_HIDE);
    cancel_.ShowWindow(SW_HIDE);
    description_->ShowWindow(SW_HIDE);
    tree_.MoveWindow(0, 0, w, h);
    return;
  }
  // The lowest 100 pixels are kept for 25 of buttons and 75 of description. At height 300 the tree
  // ends at 200, the buttons at 225 and the box at 300. kTreeOnlyHeight must not drop below 100,
  // or the tree's height could turn negative.
  tree_.MoveWindow(0, 0, w, h - 100);
  sync_.MoveWindow(0, h - 100, w / 2, 25);
  cancel_.MoveWindow(w / 2, h - 100, w / 2, 25);
  description_->MoveWindow(0, h - 75, w, 75);
  sync_.ShowWindow(SW_SHOW);
  cancel_.ShowWindow(SW_SHOW);
  description_->ShowWindow(SW_SHOW);
}

bool SamSelection::SetSubject(HWND subject) {
  subject_ = subject;
  return RefreshContent();
}

// The tree is emptied before the subject is asked, so a missing or destroyed subject leaves it
// empty and the result false.
bool SamSelection::RefreshContent() {
  RemoveAll();
  PrSamInfo info;
  int level = -1;
  const bool read = GetCurrentSelectionFromSubject(info, &level);
  if (read) tree_.SetContent(&info, level);
  UpdateUIStates();
  return read;
}

void SamSelection::RemoveAll() {
  tree_.SetContent(nullptr, -1);
  UpdateUIStates();
}

bool SamSelection::GetCurrentSelectionFromSubject(PrSamInfo& info, int* level) {
  if (!subject_ || !::IsWindow(subject_)) return false;
  // Passing the address of the caller's structure works because SendMessage returns only after the
  // subject has handled the request.
  SAMNMHDR request = FromHiddenWindow(SAMN_GETCURRENTSELECTION, reinterpret_cast<LONG_PTR>(&info));
  ::SendMessageA(subject_, WM_NOTIFY, request.hdr.idFrom, reinterpret_cast<LPARAM>(&request));
  if (level) *level = static_cast<int>(request.word5);
  return true;
}

void SamSelection::UpdateUIStates() {
  // Sync is enabled only while the ticks differ from those loaded.
  if (sync_.m_hWnd) sync_.EnableWindow(tree_.IsChanged());
}

void SamSelection::OnSync() {
  if (!subject_) return;
  PrSamInfo edited;
  // An empty tree has no content to give, so nothing is sent to the subject.
  if (!tree_.GetContent(&edited)) return;
  SAMNMHDR sync = FromHiddenWindow(SAMN_SYNCSELECTION, reinterpret_cast<LONG_PTR>(&edited));
  ::SendMessageA(subject_, WM_NOTIFY, sync.hdr.idFrom, reinterpret_cast<LPARAM>(&sync));
  // Reading the selection back rebuilds the tree and takes a new set of ticks to compare against.
  RefreshContent();
}

// The edits are not undone here; the parent window is told of the cancel through WM_COMMAND.
void SamSelection::OnCancel() {
  ::SendMessageA(::GetParent(m_hWnd), WM_COMMAND, kNavigatorCancel,
                 reinterpret_cast<LPARAM>(SFGenericCWnd::Instance()->GetHandle()));
}

void SamSelection::OnTreeClick(NMHDR*, LRESULT*) {
  POINT cursor;
  if (!::GetCursorPos(&cursor)) return;
  ::ScreenToClient(m_hWnd, &cursor);
  UINT flags = 0;
  // The point is relative to the pane, which serves for the tree because OnSize places the tree at
  // the pane's origin.
  HTREEITEM item = tree_.HitTest(CPoint(cursor), &flags);
  // Only a hit on the check box changes ticks; a click on the label or picture just selects.
  if (item && (flags & TVHT_ONITEMSTATEICON)) tree_.ToggleItemState(item);
  UpdateUIStates();
}

void SamSelection::OnTreeKillFocus(NMHDR*, LRESULT*) {}
