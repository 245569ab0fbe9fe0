// The five option pages of the sampling views: General (the "General"
// section of "sampling.ini") and one page per theme (its general section
// and its presentations' sections). Each page is a COM class answering
// IPropertyPage and the host's IPrPageGroup, over a dialog of this library
// with a combo box and an option tree whose nodes are bound to the page's
// own values. Values are read when the dialog opens and written on Apply,
// overwriting what others wrote meanwhile.
//
// The option trees are tables of (item, parent, node) rows built over the
// values; the values and their load and save orders are plain structs, so
// each can be checked without a window.
#pragma once

#include <vector>

#include "MaltroveAI/ids.h"
#include "base/text.h"
#include "oleaut/bstr.h"
#include "oleaut/smart.h"
#include "classlib/ctrls.h"
#include "classlib/proppage.h"
#include "com/object.h"
#include "host/views.h"
#include "maltrove/presentations/option_tree.h"

class SFComponentFactory;

// The host's page grouping: the title of the page this one belongs under.
struct IPrPageGroup : IUnknown {
  // slot 3: a new text in *group ("" for a page of its own); E_POINTER for null.
  virtual HRESULT GetPageGroup(BSTR* group) = 0;
};
PELORIN_INTERFACE_ID(IPrPageGroup, "{51D5A271-54C3-11D3-A9D8-00A0C96173CA}");

namespace maltroveai {

// The pages' classes, in the order the add-in offers them.
inline constexpr const CLSID& CLSID_SamGeneralPP = kPages[0].clsid;
inline constexpr const CLSID& CLSID_SamProcessPP = kPages[1].clsid;
inline constexpr const CLSID& CLSID_SamThreadPP = kPages[2].clsid;
inline constexpr const CLSID& CLSID_SamModulePP = kPages[3].clsid;
inline constexpr const CLSID& CLSID_SamHotSpotPP = kPages[4].clsid;

// Strings and controls of the pages.
enum PageResource : UINT {
  kGeneralDialog = 133,
  kProcessDialog = 134,
  kThreadDialog = 137,
  kModuleDialog = 138,
  kHotspotDialog = 139,
  kGeneralTitle = 109,
  kProcessTitle = 114,
  kHelpFileString = 115,
  kThreadTitle = 119,
  kModuleTitle = 124,
  kHotspotTitle = 129,
  kTableString = 133,
  kBarChartString = 134,
  kGeneralCombo = 201,
  kGeneralTree = 204,
  kViewCombo = 205,
  kViewTree = 206,
};

// One row of an option tree: its text (a string id), its parent (an index
// of an earlier row, -1 for none) and the node it makes: a heading, a check
// box over `flag`, or the radio choice `value` over `choice`.
struct OptionRow {
  enum Kind { kGroup, kCheck, kRadio };
  UINT text;
  int parent;
  Kind kind;
  bool* flag = nullptr;
  int* choice = nullptr;
  int value = 0;
};

// The General page's values.
struct GeneralOptions {
  bool remember = false;
  bool autoScale = false;
  bool fileNameInLegend = false;
  bool pidHex = false;
  bool tidHex = false;
  bool counts = false;
  bool percentages = false;
  int reuse = 0;   // 0 reuse the window, 1 open a new one
  int openAs = 3;  // 2 tabbed with the parent, 3 a new window
  int thread = 4;  // 4 display thread information, 5 do not; the stored value plus 3
  CString theme;   // "Default Theme" as read

  void Load();
  // `theme` is the combo box's selected text.
  void Save(const CString& selectedTheme) const;
  std::vector<OptionRow> Rows();
};

// A theme page's values and the sections they live in.
struct ViewOptions {
  struct BarChart {
    CString section;
    bool fit = false;
    bool log = false;
  };
  int themeIndex = 0;
  CString generalSection;
  CString tableSection;
  std::vector<BarChart> charts;  // one, or one per grouping on the Hotspot page
  bool summary = false;
  bool legend = false;
  bool hierarchical = false;  // Module page only
  CString presentation;       // "Default Presentation" as read

  // The sections of the theme (none without the factory).
  void BuildSections(SFComponentFactory* factory);
  void Load();
  void Save(const CString& selectedPresentation) const;
  std::vector<OptionRow> Rows();
};

// What every page shares: the dialog, the combo box and the tree, help,
// the dirty state.
class SamPropertyPage : public COlePropertyPage {
 public:
  SamPropertyPage(UINT dialog, UINT title, DWORD helpContext, UINT comboId, UINT treeId, LONG comboTopic);
  ~SamPropertyPage() override;
  CComboBox& Combo() { return m_Combo; }
  PrOptionTree& Tree() { return m_Tree; }
  // The help topic of a control of the page (0 for any other).
  LONG TopicOf(int controlId) const;
  // The title of the page this one is grouped under ("" for none).
  virtual CString GroupName() const;

 protected:
  BOOL OnInitDialog() override;
  void OnApply() override;
  virtual void FillCombo(SFComponentFactory* factory) = 0;
  // Reads the values and selects the combo box's entry.
  virtual void LoadValues(SFComponentFactory* factory) = 0;
  virtual void SaveValues(const CString& selected) = 0;
  virtual std::vector<OptionRow> Rows() = 0;
  // Selects the first entry beginning with `text`.
  void SelectEntry(const CString& text);

  LRESULT OnHelpRequest(WPARAM, LPARAM lParam);
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnComboChange(UINT id);
  DECLARE_MESSAGE_MAP()

 private:
  void BuildTree();
  bool EnsureHelpService();
  UINT m_nComboId;
  UINT m_nTreeId;
  LONG m_nComboTopic;
  CComboBox m_Combo;
  PrOptionTree m_Tree;
  CComPtr<PrHelpService> m_pHelp;
  CString m_strHelpFile;
};

class SamGeneralPP : public SamPropertyPage {
 public:
  SamGeneralPP();
  GeneralOptions values;
  CString GroupName() const override { return CString(); }

 protected:
  void FillCombo(SFComponentFactory* factory) override;
  void LoadValues(SFComponentFactory* factory) override;
  void SaveValues(const CString& selected) override;
  std::vector<OptionRow> Rows() override { return values.Rows(); }
};

class SamViewPP : public SamPropertyPage {
 public:
  // theme: 0 Processes, 1 Threads, 2 Modules, 3 Hotspots.
  explicit SamViewPP(int theme);
  ViewOptions values;

 protected:
  void FillCombo(SFComponentFactory* factory) override;
  void LoadValues(SFComponentFactory* factory) override;
  void SaveValues(const CString& selected) override;
  std::vector<OptionRow> Rows() override { return values.Rows(); }
};

// The page's COM face: IPropertyPage and IPrPageGroup in that order.
template <class PageClass>
class SamPageObject : public com::ObjectRoot, public PropertyPageFace, public IPrPageGroup {
 public:
  using Interfaces = com::InterfaceTable<SamPageObject, IPropertyPage, IPrPageGroup>;
  template <class... A>
  explicit SamPageObject(A&&... args) : page_(std::forward<A>(args)...) {}
  HRESULT GetPageGroup(BSTR* group) override {
    if (!group) return E_POINTER;
    AFX_MAINTAIN_STATE2 state(AfxGetStaticModuleState());
    *group = SysAllocString(Utf8ToUtf16(static_cast<LPCTSTR>(page_.GroupName())).c_str());
    return *group ? S_OK : E_OUTOFMEMORY;
  }
  PageClass& Inner() { return page_; }

 protected:
  COlePropertyPage& Page() override { return page_; }

 private:
  PageClass page_;
};

// The creatable classes.
class SamGeneralPPObject : public SamPageObject<SamGeneralPP> {
 public:
  SamGeneralPPObject() = default;
};
template <int Theme>
class SamThemePPObject : public SamPageObject<SamViewPP> {
 public:
  SamThemePPObject() : SamPageObject<SamViewPP>(Theme) {}
};
using SamProcessPP = SamThemePPObject<0>;
using SamThreadPP = SamThemePPObject<1>;
using SamModulePP = SamThemePPObject<2>;
using SamHotSpotPP = SamThemePPObject<3>;

}  // namespace maltroveai
