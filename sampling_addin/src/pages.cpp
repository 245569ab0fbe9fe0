// The option pages: values, their trees and the page windows.
#include "MaltroveAI/pages.h"

#include "brevik/component.h"
#include "classlib/module.h"
#include "com/runtime.h"
#include "maltrove/data/settings.h"
#include "maltrove/sampling.h"

namespace maltroveai {
namespace {

// The themes offered as the default view, and the presentations offered as
// a theme's default one.
constexpr DWORD kDefaultViewTheme = 0x20000000;
// A bit tested in each presentation's m_dwType; the ones without it are left out of the combo.
constexpr DWORD kOfferedPresentation = 0x80000000;

// Grouping texts of the Hotspot page's bar-chart sections, in their order.
constexpr UINT kGroupingStrings[] = {151, 152, 153, 154};
// The Hotspot tree's group headings of the same groupings.
constexpr UINT kGroupingHeadings[] = {147, 148, 149, 150};

// Null when the repository or the factory is missing. The pages carry on without one: the combo
// stays empty and the values are still loaded.
SFComponentFactory* SamplingFactory() {
  GUID id = kSamplingFactoryId;
  SFComponentRepository* repository = SFComponentRepository::Instance();
  return repository ? repository->GetComponentFactory(&id) : nullptr;
}

// An id with no string gives an empty text, as the result of LoadString is not looked at.
CString String(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

}  // namespace

// ---- General values ----

void GeneralOptions::Load() {
  // The same functions serve both directions: the last argument false reads into the variable,
  // true writes it out.
  SerializeDefaultThemeState(theme, false);
  bool tabbed = false;
  SerializeTabbedWindowState(tabbed, false);
  // The number is the radio choice used in Rows: 2 for tabbed, 3 for not tabbed.
  openAs = tabbed ? 2 : 3;
  bool reuseWindow = false;
  SerializeReuseExistingWindowState(reuseWindow, false);
  // The choice runs opposite to the flag: a stored true becomes 0, the first radio of its group,
  // and Save turns 0 back into true.
  reuse = reuseWindow ? 0 : 1;
  SerializeRememberSetting(remember, false);
  SerializeBarChartAutoScaling(autoScale, false);
  SerializeDisplayTBxNameState(fileNameInLegend, false);
  SerializePIDAsHexSetting(pidHex, false);
  SerializeTIDAsHexSetting(tidHex, false);
  SerializeDisplayEventsPercentage(percentages, false);
  SerializeDisplayTotalSamples(counts, false);
  int stored = 1;
  SerializeThreadOption(stored, false);
  // Moves the stored number to the radio values: 1 becomes 4 and 2 becomes 5. Save subtracts the
  // same 3.
  thread = stored + 3;
}

// Writes the theme passed in, not the `theme` member, which keeps what Load read.
void GeneralOptions::Save(const CString& selectedTheme) const {
  CString text = selectedTheme;
  SerializeDefaultThemeState(text, true);
  bool tabbed = openAs == 2;
  SerializeTabbedWindowState(tabbed, true);
  bool reuseWindow = reuse == 0;
  SerializeReuseExistingWindowState(reuseWindow, true);
  // The serializers take changeable references and this method is const, so copies are passed. The
  // order here must match the indexes used below.
  bool v[] = {remember, autoScale, fileNameInLegend, pidHex, tidHex, percentages, counts};
  SerializeRememberSetting(v[0], true);
  SerializeBarChartAutoScaling(v[1], true);
  SerializeDisplayTBxNameState(v[2], true);
  SerializePIDAsHexSetting(v[3], true);
  SerializeTIDAsHexSetting(v[4], true);
  SerializeDisplayEventsPercentage(v[5], true);
  SerializeDisplayTotalSamples(v[6], true);
  int stored = thread - 3;
  SerializeThreadOption(stored, true);
}

// The second value of a row is the index of its parent row in this same list, or -1 for the root:
// 8, 11 and 14 are the rows of texts 219, 137 and 140. A row put in before them shifts those
// numbers. The rows point at this object's members, so it must stay in place while a tree uses
// them.
std::vector<OptionRow> GeneralOptions::Rows() {
  using K = OptionRow::Kind;
  return {
      {135, -1, K::kGroup},
      {136, 0, K::kCheck, &remember},
      {224, 0, K::kCheck, &autoScale},
      {223, 0, K::kCheck, &fileNameInLegend},
      {165, 0, K::kCheck, &pidHex},
      {166, 0, K::kCheck, &tidHex},
      {216, 0, K::kCheck, &counts},
      {217, 0, K::kCheck, &percentages},
      {219, 0, K::kGroup},
      {220, 8, K::kRadio, nullptr, &thread, 4},
      {221, 8, K::kRadio, nullptr, &thread, 5},
      {137, 0, K::kGroup},
      {138, 11, K::kRadio, nullptr, &reuse, 0},
      {139, 11, K::kRadio, nullptr, &reuse, 1},
      {140, 0, K::kGroup},
      {141, 14, K::kRadio, nullptr, &openAs, 3},
      {142, 14, K::kRadio, nullptr, &openAs, 2},
  };
}

// ---- Theme values ----

void ViewOptions::BuildSections(SFComponentFactory* factory) {
  // Emptied first, so a second call does not add to the charts of the first.
  charts.clear();
  generalSection.Empty();
  tableSection.Empty();
  if (!factory) {
    // No sections: the values still load and save, under an empty name.
    charts.resize(themeIndex == kHotspotTheme ? 4 : 1);
    return;
  }
  const CString theme = factory->GetThemeNameFromID(themeIndex);
  GetINIThemeGeneralSection(theme, generalSection);
  const CString table = String(kTableString);
  const CString chart = String(kBarChartString);
  if (themeIndex == kHotspotTheme) {
    // One chart section for each grouping, in the order of kGroupingHeadings, because Rows pairs
    // headings and charts by index.
    for (UINT grouping : kGroupingStrings) {
      BarChart c;
      GetINIPresentationSection(c.section, theme, chart, String(grouping));
      charts.push_back(c);
    }
    return;
  }
  // The other themes have a table section and a single chart section; for the Hotspot theme the
  // table section stays empty.
  GetINIPresentationSection(tableSection, theme, table);
  BarChart c;
  GetINIPresentationSection(c.section, theme, chart);
  charts.push_back(c);
}

// BuildSections must have run before: it sets the section names read here and the number of
// charts.
void ViewOptions::Load() {
  // The general file as the data core names it now, made when missing.
  const CString file = GetGeneralINIFile();
  SerializeDefaultPresState(&file, &generalSection, presentation, false);
  SerializeShowSummaryPanelState(&file, &generalSection, summary, false);
  SerializeShowLegendState(&file, &generalSection, legend, false);
  for (BarChart& c : charts) {
    SerializeBCFitToWindowState(&file, &c.section, c.fit, false);
    SerializeBCLogScaleState(&file, &c.section, c.log, false);
  }
  if (themeIndex == kModuleTheme) SerializeModuleHierGridState(&file, &tableSection, hierarchical, false);
}

// The presentation written is the one passed in, not the member. The locals are there because the
// serializers take changeable references and this method is const.
void ViewOptions::Save(const CString& selectedPresentation) const {
  const CString file = GetGeneralINIFile();
  CString text = selectedPresentation;
  SerializeDefaultPresState(&file, &generalSection, text, true);
  bool s = summary, l = legend;
  SerializeShowSummaryPanelState(&file, &generalSection, s, true);
  SerializeShowLegendState(&file, &generalSection, l, true);
  for (const BarChart& c : charts) {
    bool fit = c.fit, log = c.log;
    SerializeBCFitToWindowState(&file, &c.section, fit, true);
    SerializeBCLogScaleState(&file, &c.section, log, true);
  }
  if (themeIndex == kModuleTheme) {
    bool h = hierarchical;
    SerializeModuleHierGridState(&file, &tableSection, h, true);
  }
}

std::vector<OptionRow> ViewOptions::Rows() {
  using K = OptionRow::Kind;
  // Indexed by the theme number, in the same order as kThemePages; the two must be changed
  // together.
  static constexpr UINT kRoots[] = {kProcessTitle, kThreadTitle, kModuleTitle, kHotspotTitle};
  std::vector<OptionRow> rows = {
      {kRoots[themeIndex], -1, K::kGroup},
      {156, 0, K::kCheck, &summary},
      {146, 0, K::kCheck, &legend},
  };
  // Adds a chart group and its two check boxes, whose parent is the index the group has just
  // received. The rows keep pointers into `charts`, so rebuilding the sections later would leave
  // them pointing at freed entries.
  auto chartGroup = [&](int parent, BarChart& c) {
    rows.push_back({kBarChartString, parent, K::kGroup});
    const int group = static_cast<int>(rows.size()) - 1;
    rows.push_back({144, group, K::kCheck, &c.fit});
    rows.push_back({145, group, K::kCheck, &c.log});
  };
  if (themeIndex == kHotspotTheme) {
    for (std::size_t i = 0; i < charts.size() && i < 4; ++i) {
      // Each grouping adds four rows: the first heading is row 3, its chart group row 4 and the
      // check boxes rows 5 and 6, so the next heading is row 7.
      rows.push_back({kGroupingHeadings[i], 0, K::kGroup});
      chartGroup(static_cast<int>(rows.size()) - 1, charts[i]);
    }
    return rows;
  }
  if (themeIndex == kModuleTheme) {
    rows.push_back({kTableString, 0, K::kGroup});
    // The size is taken before this row is added, so it names the table group: row 3, with this
    // check box as row 4 and the chart group following as row 5.
    rows.push_back({157, static_cast<int>(rows.size()) - 1, K::kCheck, &hierarchical});
  }
  if (!charts.empty()) chartGroup(0, charts[0]);
  return rows;
}

// ---- The page base ----

BEGIN_MESSAGE_MAP(SamPropertyPage, COlePropertyPage)
ON_MESSAGE(WM_HELP, OnHelpRequest)
ON_CONTROL_RANGE(CBN_SELCHANGE, kGeneralCombo, kViewCombo, OnComboChange)
END_MESSAGE_MAP()

SamPropertyPage::SamPropertyPage(UINT dialog, UINT title, DWORD helpContext, UINT comboId, UINT treeId, LONG comboTopic)
    : COlePropertyPage(dialog, title), m_nComboId(comboId), m_nTreeId(treeId), m_nComboTopic(comboTopic) {
  // Makes MFC look for the page's dialog and strings in this module rather than in the host.
  SetModuleState(AfxGetStaticModuleState());
  SetHelpInfo(kHelpFileString, helpContext);
}

SamPropertyPage::~SamPropertyPage() {
  // The window goes first and takes its child controls along; detaching then leaves the two
  // wrappers no handle to act on when they are destroyed.
  if (m_hWnd) DestroyWindow();
  m_Tree.Detach();
  m_Combo.Detach();
}

// The topic number that OnHelpRequest passes on for a control; 0 for anything but the combo and
// the tree.
LONG SamPropertyPage::TopicOf(int controlId) const {
  if (controlId == static_cast<int>(m_nComboId)) return m_nComboTopic;
  if (controlId == static_cast<int>(m_nTreeId)) return 1332;
  return 0;
}

CString SamPropertyPage::GroupName() const { return String(kGeneralTitle); }

void SamPropertyPage::SelectEntry(const CString& text) { m_Combo.SelectString(-1, text); }

// Created on first need and then kept. After a failure the pointer is still null, so the next call
// tries again.
bool SamPropertyPage::EnsureHelpService() {
  if (m_pHelp) return true;
  CoCreateInstance(CLSID_PrHelpAddin, nullptr, CLSCTX_ALL, IidOf<PrHelpService>(),
                   reinterpret_cast<void**>(&m_pHelp.p));
  return m_pHelp != nullptr;
}

BOOL SamPropertyPage::OnInitDialog() {
  HWND tree = ::GetDlgItem(m_hWnd, static_cast<int>(m_nTreeId));
  HWND combo = ::GetDlgItem(m_hWnd, static_cast<int>(m_nComboId));
  // Both controls are attached or neither is: when one is missing, the other is let go and the
  // base class finishes the dialog without a tree.
  if (!tree || !combo || !m_Tree.Attach(tree) || !m_Combo.Attach(combo)) {
    m_Tree.Detach();
    m_Combo.Detach();
    return COlePropertyPage::OnInitDialog();
  }
  m_Tree.SetImageList(PrOptionNode::GetImageList(), TVSIL_NORMAL);
  SFComponentFactory* factory = SamplingFactory();
  // The order matters: the combo is filled first because LoadValues selects among its entries, and
  // on the theme pages filling it also builds the sections to load from. The tree comes last, over
  // values already loaded.
  FillCombo(factory);
  if (m_strHelpFile.IsEmpty()) m_strHelpFile = String(kHelpFileString);
  EnsureHelpService();
  LoadValues(factory);
  BuildTree();
  // FALSE tells the dialog manager not to set the focus itself.
  return FALSE;
}

// items[i] is the tree item of row i, which is how a later row finds its parent; a parent must
// therefore stand before its children in the list. Parent -1, or a parent the tree refused, puts
// the item at the top level.
void SamPropertyPage::BuildTree() {
  std::vector<OptionRow> rows = Rows();
  std::vector<HTREEITEM> items(rows.size(), nullptr);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const OptionRow& r = rows[i];
    PrOptionNode* node = nullptr;
    switch (r.kind) {
      case OptionRow::kGroup: node = new PrOptionNode(); break;
      case OptionRow::kCheck: node = new PrCheckBox(r.flag); break;
      case OptionRow::kRadio: node = new PrOption(r.value, r.choice); break;
    }
    HTREEITEM parent = r.parent >= 0 ? items[static_cast<std::size_t>(r.parent)] : nullptr;
    items[i] = m_Tree.AddItem(parent, String(r.text), node);
    if (!items[i]) delete node;  // refused: the node stays ours
  }
  m_Tree.ExpandTree();
}

void SamPropertyPage::OnApply() {
  CString selected;
  // -1 stands for no combo or nothing selected; the text passed on is then empty.
  const int i = m_Combo.m_hWnd ? m_Combo.GetCurSel() : -1;
  if (i >= 0) m_Combo.GetLBText(i, selected);
  SaveValues(selected);
}

// Needs both the help service and the request's data, else it does nothing. A request for the
// tree, for instance, goes out with the tree's control id and topic 1332.
LRESULT SamPropertyPage::OnHelpRequest(WPARAM, LPARAM lParam) {
  const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
  if (!info || !EnsureHelpService()) return 0;
  if (m_strHelpFile.IsEmpty()) m_strHelpFile = String(kHelpFileString);
  const CString path = m_strHelpFile + "::/Sampling_Whats_This.txt";
  CComBSTR wide(Utf8ToUtf16(static_cast<LPCTSTR>(path)).c_str());
  VARIANT absent;
  VariantInit(&absent);
  // An error variant with this code is how Automation marks an optional argument as left out.
  absent.vt = VT_ERROR;
  absent.scode = DISP_E_PARAMNOTFOUND;
  m_pHelp->WhatsThis(wide, info->iCtrlId, TopicOf(info->iCtrlId), 0, absent);
  return 0;
}

BOOL SamPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  // The tree's notifications go to its handlers from here, before any
  // reflection to the tree, so the page sees the clicks and keys it marks
  // itself dirty on.
  if (!hdr || !m_Tree.m_hWnd || hdr->hwndFrom != m_Tree.m_hWnd)
    return COlePropertyPage::OnNotify(wParam, lParam, result);
  LRESULT local = 0;
  // The caller may pass no result, so the tree's handlers are given a local one to write to.
  LRESULT* r = result ? result : &local;
  switch (hdr->code) {
    case TVN_SELCHANGED: m_Tree.OnTreeSelChanged(hdr, r); return TRUE;
    case TVN_KEYDOWN:
      m_Tree.OnTreeKeyPressed(hdr, r);
      SetModifiedFlag(TRUE);
      return TRUE;
    case NM_CLICK:
      m_Tree.OnTreeClick(hdr, r);
      SetModifiedFlag(TRUE);
      return TRUE;
    case TVN_ITEMEXPANDING: m_Tree.OnTreeExpanding(hdr, r); return TRUE;
    case TVN_GETDISPINFO: m_Tree.OnTreeGetDispInfo(hdr, r); return TRUE;
    default: return COlePropertyPage::OnNotify(wParam, lParam, result);
  }
}

// The message map covers a range of ids, so the page reacts only to its own combo.
void SamPropertyPage::OnComboChange(UINT id) {
  if (id == m_nComboId) SetModifiedFlag(TRUE);
}

// ---- General page ----

SamGeneralPP::SamGeneralPP()
    : SamPropertyPage(kGeneralDialog, kGeneralTitle, 1300, kGeneralCombo, kGeneralTree, 1331) {}

// A theme's position in the configuration is also its id, so the index is used unchanged even when
// themes before it are not offered.
void SamGeneralPP::FillCombo(SFComponentFactory* factory) {
  std::vector<SFRuntimeClass> themes;
  if (!factory || !factory->GetThemesConfig(themes)) return;
  for (std::size_t i = 0; i < themes.size(); ++i)
    if (themes[i].m_dwType & kDefaultViewTheme) Combo().AddString(factory->GetThemeNameFromID(static_cast<int>(i)));
}

void SamGeneralPP::LoadValues(SFComponentFactory* factory) {
  values.Load();
  // A stored theme that is empty or no longer among the entries is replaced by theme 0 for the
  // selection; the loaded value itself is not changed.
  CString text = values.theme;
  if (text.IsEmpty() || Combo().FindStringExact(-1, text) < 0)
    text = factory ? factory->GetThemeNameFromID(0) : CString();
  if (!text.IsEmpty()) SelectEntry(text);
}

void SamGeneralPP::SaveValues(const CString& selected) { values.Save(selected); }

// ---- Theme pages ----

namespace {
struct ThemePage {
  UINT dialog, title;
  DWORD context;
};
// Indexed by the theme number handed to SamViewPP.
constexpr ThemePage kThemePages[] = {
    {kProcessDialog, kProcessTitle, 1305},
    {kThreadDialog, kThreadTitle, 1310},
    {kModuleDialog, kModuleTitle, 1315},
    {kHotspotDialog, kHotspotTitle, 1320},
};
}  // namespace

// The theme number indexes the table before the body runs, so it must be 0 to 3.
SamViewPP::SamViewPP(int theme)
    : SamPropertyPage(kThemePages[theme].dialog, kThemePages[theme].title, kThemePages[theme].context, kViewCombo,
                      kViewTree, 1333) {
  values.themeIndex = theme;
}

void SamViewPP::FillCombo(SFComponentFactory* factory) {
  // Done before the factory test, so that without a factory the charts still exist, with empty
  // names, when the values are loaded and the tree is built.
  values.BuildSections(factory);
  std::vector<SFRuntimeClass> presentations;
  if (!factory || !factory->GetPresConfig(values.themeIndex, presentations)) return;
  for (std::size_t i = 0; i < presentations.size(); ++i)
    if (presentations[i].m_dwType & kOfferedPresentation)
      Combo().AddString(factory->GetPresNameFromID(values.themeIndex, static_cast<int>(i)));
}

void SamViewPP::LoadValues(SFComponentFactory* factory) {
  values.Load();
  CString text = values.presentation;
  if (text.IsEmpty() || Combo().FindStringExact(-1, text) < 0)
    text = factory ? factory->GetPresNameFromID(0, 0) : CString();
  if (!text.IsEmpty()) SelectEntry(text);
}

void SamViewPP::SaveValues(const CString& selected) { values.Save(selected); }

}  // namespace maltroveai
