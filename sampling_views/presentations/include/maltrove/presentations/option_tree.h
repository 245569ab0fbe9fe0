// The option tree of the add-in's property pages: group headings, check
// boxes over a bool and radio choices over an int, each item's state drawn
// with an image of one shared image list that the control asks for at each
// repaint. A click in the selected item's row, the space bar and a selection
// by the mouse toggle the selected item's value; the keyboard moves the
// selection without toggling; nothing ever collapses.
//
// A page attaches the tree to its dialog's tree control, sets
// PrOptionNode::GetImageList() as its normal image list, adds nodes made
// with new (the tree owns them from then on), expands it and forwards the
// five notifications to the handlers. A tree subclassed instead receives four
// of them reflected (the key-down only when the owner forwards it).
#pragma once

#include <map>

#include "classlib_gdi/afxcmn.h"

class PrOptionNode {
 public:
  PrOptionNode() = default;
  PrOptionNode(const PrOptionNode&) = default;
  PrOptionNode& operator=(const PrOptionNode&) = default;
  // The image that shows the node's state.
  virtual int GetImageIndex();
  // Changes the bound value and repaints `tree`; a heading does nothing.
  virtual void DoToggle(CTreeCtrl* tree);
  // Declared after the two operations, so their slots stay the first two:
  // nodes are deleted through this class.
  virtual ~PrOptionNode() = default;

  // The process's one image list (made at the first call, never destroyed
  // by a tree): 0 a heading, 1 ticked, 2 unticked, 3 chosen, 4 not chosen.
  static CImageList* GetImageList();
};

class PrCheckBox : public PrOptionNode {
 public:
  explicit PrCheckBox(bool* target) : m_pTarget(target) {}
  PrCheckBox(const PrCheckBox&) = default;
  PrCheckBox& operator=(const PrCheckBox&) = default;
  int GetImageIndex() override;
  void DoToggle(CTreeCtrl* tree) override;
  bool* m_pTarget;
};

class PrOption : public PrOptionNode {
 public:
  PrOption(int value, int* target) : m_pTarget(target), m_nValue(value) {}
  PrOption(const PrOption&) = default;
  PrOption& operator=(const PrOption&) = default;
  int GetImageIndex() override;
  void DoToggle(CTreeCtrl* tree) override;
  int* m_pTarget;
  int m_nValue;
};

class PrOptionTree : public CTreeCtrl {
 public:
  PrOptionTree() = default;
  ~PrOptionTree() override;
  PrOptionTree(const PrOptionTree&) = delete;
  PrOptionTree& operator=(const PrOptionTree&) = delete;

  // Inserts `node` under `parent` (null: the root level) with its images
  // asked at each repaint; null when the control refuses the item, and the
  // node stays the caller's.
  HTREEITEM AddItem(HTREEITEM parent, const CString& text, PrOptionNode* node);
  void ExpandTree();
  PrOptionNode* NodeOf(HTREEITEM item) const;

  void OnTreeSelChanged(NMHDR* hdr, LRESULT* result);
  void OnTreeClick(NMHDR* hdr, LRESULT* result);
  void OnTreeKeyPressed(NMHDR* hdr, LRESULT* result);
  void OnTreeGetDispInfo(NMHDR* hdr, LRESULT* result);
  void OnTreeExpanding(NMHDR* hdr, LRESULT* result);

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  void ExpandChildren(HTREEITEM item);
  void Toggle(HTREEITEM item);
  std::map<HTREEITEM, PrOptionNode*> nodes_;
};
