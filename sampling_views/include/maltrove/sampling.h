// The sampling component and its factory: PrSampling registers one factory,
// PrSamplingFab (extension ".tb", factory id kSamplingFactoryId), which holds
// the fixed table of the four sampling themes and the presentations of each,
// makes the sampling data source and registers the themes with it.
//
// Table rows name their run-time classes by name and are resolved through
// the class library when the factory is made: a class not (yet) in the
// process leaves its row without a class, and creating a theme or view of
// that row fails cleanly in the framework. Titles come from the library's
// string table each time, compared with names ignoring case.
#pragma once

#include <vector>

#include "base/guid.h"
#include "brevik/component.h"
#include "brevik/theme.h"

// {00000005-0000-1111-0000-00000000008C}
inline constexpr GUID kSamplingFactoryId = MakeGuid("{00000005-0000-1111-0000-00000000008C}");

// Theme and presentation indexes of the table.
enum PrSamThemeIndex : int { kProcessTheme = 0, kThreadTheme = 1, kModuleTheme = 2, kHotspotTheme = 3 };
enum PrSamPresentationIndex : int { kTablePresentation = 0, kBarChartPresentation = 1, kSummaryPresentation = 2 };

class PrSampling : public SFComponent {
  DECLARE_DYNAMIC(PrSampling)
 public:
  PrSampling() = default;
  ~PrSampling() override = default;
  bool InitInstance() override;
  bool ExitInstance() override { return SFComponent::ExitInstance(); }
  DECLARE_MESSAGE_MAP()
};

class PrSamplingFab : public SFComponentFactory {
 public:
  PrSamplingFab(SFComponent* owner, CString extension, GUID* factoryId);
  PrSamplingFab(const PrSamplingFab&) = default;
  PrSamplingFab& operator=(const PrSamplingFab&) = default;
  ~PrSamplingFab() override = default;

  bool DoMakeDataSource(SFDataSource*& out) override;
  bool DoMakeThemes(SFDataSource* dataSource) override;
  bool GetThemesConfig(std::vector<SFRuntimeClass>& themes) override;
  int GetThemeIDFromName(CString& name) override;
  CString GetThemeNameFromID(int theme) override;
  // 0 for an index outside the table.
  unsigned long GetThemePropertyFromID(int theme) override;
  bool GetPresConfig(int theme, std::vector<SFRuntimeClass>& presentations) override;
  int GetPresIDFromName(int theme, CString& name) override;
  CString GetPresNameFromID(int theme, int presentation) override;

 protected:
  void InitThemeAndViewInfo();
  bool GetPresConfig(int theme, std::vector<SFRuntimeClass>*& out);
  // The class the factory makes its data sources of.
  virtual CRuntimeClass* GetDataSourceClass() const;

  std::vector<SFRuntimeClass> m_Themes;
  std::vector<SFRuntimeClass> m_ProcessPresentations;
  std::vector<SFRuntimeClass> m_ThreadPresentations;
  std::vector<SFRuntimeClass> m_ModulePresentations;
  std::vector<SFRuntimeClass> m_HotspotPresentations;
};

namespace maltrove {
// A data source of class `cls`, started: false (out empty) when the class
// makes no data source or its InitInstance fails, and then nothing is kept.
bool MakeDataSource(CRuntimeClass* cls, SFDataSource*& out);
// The run-time class names of a table row (for diagnostics and tests).
const char* ThemeClassName(int theme);
const char* PresentationClassName(int theme, int presentation);
}  // namespace maltrove
