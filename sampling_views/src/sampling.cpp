// The sampling component, its factory and the theme table.
#include "maltrove/sampling.h"

#include "brevik/datasource.h"
#include "com/runtime.h"
#include "maltrove/data/formats.h"
#include "maltrove/datasource.h"
#include "maltrove/module.h"

// Sets up the sampling component, which adds one factory for ".tb" when it starts. The factory
// turns constant tables of class names, title ids and types into run-time class rows while it is
// constructed. DoMakeThemes later hands those rows to a data source, and the lookups by id or
// title read the same rows. A theme's id is its position, so the tables must stay in one order.
// Titles are loaded from the library's resources when asked for.
IMPLEMENT_DYNAMIC(PrSampling, SFComponent)
BEGIN_MESSAGE_MAP(PrSampling, SFComponent)
END_MESSAGE_MAP()

namespace {

// Holds a class by its name, so the tables need no header of the theme or view classes.
struct Row {
  const char* className;
  DWORD stringId;
  DWORD type;
};

// String ids of the titles.
constexpr DWORD kTable = 1008, kBarChart = 1010, kSummary = 1023;

// One index walks these rows, kPresentationRows, kViewFormats and the list in
// InitThemeAndViewInfo, so a theme must be moved or added in all four together.
const Row kThemeRows[] = {
    {"PrSamProcessTheme", 1011, kSFSamplingTheme},
    {"PrSamThreadTheme", 1012, 0},
    {"PrSamModuleTheme", 1013, kSFSamplingTheme},
    {"PrSamFunctionTheme", 1014, 0},
};

const Row kPresentationRows[4][3] = {
    {{"PrList", kTable, kSFMainView},
     {"PrBarChartList", kBarChart, kSFMainView},
     {"SummaryPane", kSummary, kSFAuxiliaryView}},
    {{"PrThreadList", kTable, kSFMainView},
     {"PrBarChartList", kBarChart, kSFMainView},
     {"SummaryPane", kSummary, kSFAuxiliaryView}},
    {{"ModuleGridView", kTable, kSFMainView},
     {"ModuleBarChart", kBarChart, kSFMainView},
     {"SummaryPane", kSummary, kSFAuxiliaryView}},
    {{"HotSpotGridView", kTable, kSFMainView},
     {"HotSpotBarChartList", kBarChart, kSFMainView},
     {"SummaryPane", kSummary, kSFAuxiliaryView}},
};

// The view format each theme is registered under.
constexpr int kViewFormats[4] = {kFmtProcessView, kFmtThreadView, kFmtModuleView, kFmtFunctionView};

// The class is looked up by text, so renaming a class without changing its row still builds and
// shows up at run time.
SFRuntimeClass Resolve(const Row& row) {
  return SFRuntimeClass{CRuntimeClass::FromName(row.className), row.stringId, row.type};
}

CString Title(DWORD stringId) {
  // Makes the library's own module state current, so that the string comes from its resources and
  // not from those of the calling program.
  AFX_MANAGE_STATE(maltrove::ModuleState());
  return AfxLoadString(stringId);
}

// Loads the titles one by one and compares without regard to case. The first match wins, and -1
// means none.
int FindTitle(const std::vector<SFRuntimeClass>& rows, const CString& name) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (Title(rows[i].m_nResourceID).CompareNoCase(name) == 0) return static_cast<int>(i);
  return -1;
}

}  // namespace

bool PrSampling::InitInstance() {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (!SFComponent::InitInstance()) return false;
  GUID id = kSamplingFactoryId;
  AddFactory(new PrSamplingFab(this, ".tb", &id));
  return true;
}

PrSamplingFab::PrSamplingFab(SFComponent* owner, CString extension, GUID* factoryId)
    : SFComponentFactory(owner, extension, factoryId) {
  // Done during construction, so that ids and titles can be asked for as soon as the factory
  // exists.
  InitThemeAndViewInfo();
}

// Appends to the vectors without clearing them, so it must run once per factory; a second run
// would double the rows.
void PrSamplingFab::InitThemeAndViewInfo() {
  std::vector<SFRuntimeClass>* tables[4] = {&m_ProcessPresentations, &m_ThreadPresentations, &m_ModulePresentations,
                                            &m_HotspotPresentations};
  for (int t = 0; t < 4; ++t) {
    m_Themes.push_back(Resolve(kThemeRows[t]));
    for (const Row& row : kPresentationRows[t]) tables[t]->push_back(Resolve(row));
  }
}

CRuntimeClass* PrSamplingFab::GetDataSourceClass() const { return CRuntimeClass::FromName("PrSamDataSource"); }

bool PrSamplingFab::DoMakeDataSource(SFDataSource*& out) { return maltrove::MakeDataSource(GetDataSourceClass(), out); }

bool PrSamplingFab::DoMakeThemes(SFDataSource* dataSource) {
  if (!dataSource) return false;
  for (int t = 0; t < 4; ++t) {
    // A theme is registered under a single view format. This list lives for one pass of the loop,
    // while the theme and presentation rows belong to the factory.
    std::vector<WORD> formats = {PrSamCFFormat::Instance()->GetFormat(kViewFormats[t])};
    std::vector<SFRuntimeClass>* presentations = nullptr;
    GetPresConfig(t, presentations);
    dataSource->AddTheme(&formats, &m_Themes[static_cast<std::size_t>(t)], presentations);
  }
  return true;
}

bool PrSamplingFab::GetThemesConfig(std::vector<SFRuntimeClass>& themes) {
  themes = m_Themes;
  return true;
}

int PrSamplingFab::GetThemeIDFromName(CString& name) { return FindTitle(m_Themes, name); }

CString PrSamplingFab::GetThemeNameFromID(int theme) {
  if (theme < 0 || theme >= static_cast<int>(m_Themes.size())) return CString();
  return Title(m_Themes[static_cast<std::size_t>(theme)].m_nResourceID);
}

// The thread and function themes have type 0 as well, so a result of 0 does not tell a bad id from
// those two.
unsigned long PrSamplingFab::GetThemePropertyFromID(int theme) {
  if (theme < 0 || theme >= static_cast<int>(m_Themes.size())) return 0;
  return m_Themes[static_cast<std::size_t>(theme)].m_dwType;
}

// Hands out the factory's own vector, not a copy, so changes made through the pointer change the
// factory. An unknown theme sets the pointer to null.
bool PrSamplingFab::GetPresConfig(int theme, std::vector<SFRuntimeClass>*& out) {
  switch (theme) {
    case kProcessTheme: out = &m_ProcessPresentations; return true;
    case kThreadTheme: out = &m_ThreadPresentations; return true;
    case kModuleTheme: out = &m_ModulePresentations; return true;
    case kHotspotTheme: out = &m_HotspotPresentations; return true;
    default: out = nullptr; return false;
  }
}

// The copying form: the caller may change its list freely, and an unknown theme leaves that list
// empty.
bool PrSamplingFab::GetPresConfig(int theme, std::vector<SFRuntimeClass>& presentations) {
  std::vector<SFRuntimeClass>* table = nullptr;
  if (!GetPresConfig(theme, table)) {
    presentations.clear();
    return false;
  }
  presentations = *table;
  return true;
}

int PrSamplingFab::GetPresIDFromName(int theme, CString& name) {
  std::vector<SFRuntimeClass>* table = nullptr;
  if (!GetPresConfig(theme, table)) return -1;
  return FindTitle(*table, name);
}

CString PrSamplingFab::GetPresNameFromID(int theme, int presentation) {
  std::vector<SFRuntimeClass>* table = nullptr;
  // The theme is checked first, because `table` is null for an unknown one and the size test would
  // then read through it.
  if (!GetPresConfig(theme, table) || presentation < 0 || presentation >= static_cast<int>(table->size()))
    return CString();
  return Title((*table)[static_cast<std::size_t>(presentation)].m_nResourceID);
}

namespace maltrove {
// On success the caller owns the new data source. On failure `out` stays null and whatever was
// created has been deleted.
bool MakeDataSource(CRuntimeClass* cls, SFDataSource*& out) {
  out = nullptr;
  CObject* object = cls ? cls->CreateObject() : nullptr;
  auto* source = dynamic_cast<SFDataSource*>(object);
  // Covers an unknown class, a failed creation and an object of another type; deleting a null
  // pointer does nothing.
  if (!source) {
    delete object;
    return false;
  }
  if (!source->InitInstance()) {
    delete source;
    return false;
  }
  out = source;
  return true;
}

// Reads the constant rows directly, so it works without a factory; an id outside the table gives
// null.
const char* ThemeClassName(int theme) { return theme >= 0 && theme < 4 ? kThemeRows[theme].className : nullptr; }
const char* PresentationClassName(int theme, int presentation) {
  if (theme < 0 || theme >= 4 || presentation < 0 || presentation >= 3) return nullptr;
  return kPresentationRows[theme][presentation].className;
}
}  // namespace maltrove
