// The navigator's "Selected Items" panel: a tree with tick boxes of the
// processes, threads and modules the active presentation rests on, "Sync"
// and "Cancel" buttons and a read-only description box. The pane reads the
// presentation's selection with SAMN_GETCURRENTSELECTION, lets the user
// untick and tick items and hands the edited selection back with
// SAMN_SYNCSELECTION; "Cancel" closes the navigator.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "brevik/bitvector.h"
#include "classlib/view.h"
#include "classlib_gdi/afxcmn.h"
#include "maltrove/data/descriptor.h"

// The tree: one node entry per process, thread or module item; the tick
// states are those of the entries, remembered at each build.
class SamNavTree : public CTreeCtrl {
 public:
  enum Kind { kNone = -1, kProcesses = 0, kThreads = 1, kModules = 2 };
  enum NodeKind { kParentProcess = 0, kProcess = 1, kThread = 2, kModule = 3 };
  struct Node {
    HTREEITEM item = nullptr;
    PrSamItem data;
    int kind = kParentProcess;
  };
  static constexpr UINT kFirstBitmap = 1072;  // the root, a process, a thread, a module

  SamNavTree() = default;
  ~SamNavTree() override;
  bool SetContent(const PrSamInfo* info, int level);
  bool GetContent(PrSamInfo* info) const;
  bool IsChanged() const;
  void ToggleItemState(HTREEITEM item);
  void ExpandTree();
  void RemoveAll();

  int GetKind() const { return kind_; }
  const std::vector<Node>& Nodes() const { return nodes_; }
  const SFBitVector& Remembered() const { return ticks_; }

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  static std::string KeyOf(const PrSamItem& item);
  HTREEITEM Insert(const CString& text, HTREEITEM parent, int image, LPARAM data, bool ticked);
  int AddNode(const PrSamItem& item, int kind, HTREEITEM parent, int image);
  int FindNode(const PrSamItem& item) const;
  int ProcessNode(const PrSamItem& process);
  int ThreadNode(const PrSamItem& process, const PrSamItem& thread);
  void AddProcesses(const PrSamItemList& processes);
  void AddThreads(const PrSamItemList& processes, const PrSamItemList& threads);
  void AddModules(const PrSamItemList& processes, const PrSamItemList& threads, const PrSamItemList& modules);
  void SetSubtree(HTREEITEM item, bool ticked);
  void UntickAncestor(HTREEITEM item);
  int TickedChildren(HTREEITEM item) const;
  void ExpandChildren(HTREEITEM item);
  Node* NodeOf(HTREEITEM item);

  PrSamInfo info_;
  int kind_ = kNone;
  std::vector<Node> nodes_;
  std::map<std::string, int> keys_;
  SFBitVector ticks_;
  CImageList* images_ = nullptr;
};

// The read-only box below the buttons.
class CDescription : public CWnd {
  DECLARE_DYNCREATE(CDescription)
 public:
  static constexpr UINT kEditId = 59651;
  BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  CEdit& Edit() { return edit_; }

 protected:
  void OnSize(UINT type, int cx, int cy);
  void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  CFont font_;
  CEdit edit_;
};

class SamSelection : public CView {
  DECLARE_DYNCREATE(SamSelection)
 public:
  static constexpr UINT kTreeId = 59648;
  static constexpr UINT kSyncId = 59649;
  static constexpr UINT kCancelId = 59650;
  static constexpr UINT kDescriptionId = 59651;
  static constexpr DWORD kTreeStyle = 0x10010A13;
  // At this height or less only the tree shows.
  static constexpr int kTreeOnlyHeight = 115;

  SamSelection() = default;
  ~SamSelection() override;
  bool SetSubject(HWND subject);
  bool RefreshContent();
  void RemoveAll();
  bool GetCurrentSelectionFromSubject(PrSamInfo& info, int* level);
  void UpdateUIStates();

  SamNavTree& Tree() { return tree_; }
  CButton& SyncButton() { return sync_; }
  CButton& CancelButton() { return cancel_; }
  CDescription* Description() { return description_; }
  HWND GetSubject() const { return subject_; }

 protected:
  void OnDraw(CDC*) override {}
  int OnCreate(LPCREATESTRUCT cs);
  void OnSize(UINT type, int cx, int cy);
  void OnSync();
  void OnCancel();
  void OnTreeClick(NMHDR* hdr, LRESULT* result);
  void OnTreeKillFocus(NMHDR* hdr, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  SamNavTree tree_;
  CButton sync_;
  CButton cancel_;
  CDescription* description_ = nullptr;
  HWND subject_ = nullptr;
  CFont font_;
};
