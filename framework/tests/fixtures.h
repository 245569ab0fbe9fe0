// Test doubles of the framework's clients: a factory with two themes, a data
// source, themes whose creation steps can be made to fail, and presentation
// views that answer ISAMPresentation and record what the framework asks;
// every object logs its life to one shared log.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "brevik/brevik.h"
#include "com/factory.h"
#include "com/object.h"
#include "com/runtime.h"
#include "host/standin.h"
#include "os/clipboard.h"
#include "window/system.h"

// Kept to process exit: the library's own exit still logs into it.
inline std::vector<std::string>& Log() {
  static auto* log = new std::vector<std::string>;
  return *log;
}
inline bool Logged(const std::string& entry) {
  for (const auto& e : Log())
    if (e == entry) return true;
  return false;
}
inline int Count(const std::string& entry) {
  int n = 0;
  for (const auto& e : Log()) n += e == entry;
  return n;
}

// What the next theme made does in its creation steps.
struct ThemeScript {
  bool create = true;
  bool initialUpdate = true;
};
inline ThemeScript& NextTheme() {
  static ThemeScript s;
  return s;
}

// One update as its receiver got it: a view's UpdateView (from = the sender
// window) or a theme's DoUpdate (from = the data object).
struct Update {
  const void* from = nullptr;
  LONG hint = 0;
  const CObject* object = nullptr;
  bool operator==(const Update&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Update& u) {
  return out << "{" << u.from << ", 0x" << std::hex << u.hint << std::dec << ", " << u.object << "}";
}

class ThemeA : public SFTheme {
  DECLARE_DYNCREATE(ThemeA)
 public:
  ThemeA() { Log().push_back("theme+"); }
  ~ThemeA() override { Log().push_back("theme-"); }
  bool Create(IPrDataObject*) override { return NextTheme().create; }
  bool OnInitalUpdate() override { return NextTheme().initialUpdate; }
  bool OnClose() override {
    Log().push_back("theme.close");
    return true;
  }
  void OnDestroy() override { Log().push_back("theme.destroy"); }
  bool DoUpdate(IPrDataObject* dataObject, LONG hint, CObject* object) override {
    Log().push_back("theme.update " + std::to_string(hint));
    updates.push_back({dataObject, hint, object});
    return true;
  }
  std::vector<Update> updates;
};
class ThemeB : public ThemeA {
  DECLARE_DYNCREATE(ThemeB)
};

// How the next view's window creation goes.
enum class ViewScript { Succeed, RefuseBeforeWindow, FailInCreate };
inline ViewScript& NextView() {
  static ViewScript s = ViewScript::Succeed;
  return s;
}

struct ViewRecord {
  SFTheme* themeFromInit = nullptr;
  HWND initSender = nullptr;
  int activations = 0;
  std::vector<Update> updates;
  int initialUpdates = 0;
  int commands = 0;  // command 40001 handled
};

class TableView : public CView {
  DECLARE_DYNCREATE(TableView)
 public:
  TableView() : record(std::make_shared<ViewRecord>()) { Log().push_back("view+"); }
  ~TableView() override { Log().push_back("view-"); }
  BOOL PreCreateWindow(CREATESTRUCT& cs) override {
    if (NextView() == ViewScript::RefuseBeforeWindow) return FALSE;
    return CView::PreCreateWindow(cs);
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnInitialUpdate() override { ++record->initialUpdates; }
  void OnCommand40001() { ++record->commands; }
  DECLARE_MESSAGE_MAP()

  std::shared_ptr<ViewRecord> record;
  SFTheme* theme = nullptr;

  BEGIN_INTERFACE_PART(Presentation, ISAMPresentation)
  HRESULT GetCaption(BSTR*) override { return E_NOTIMPL; }
  HRESULT Activate() override;
  HRESULT GetNumberOfSelectedRows(LONG*) override { return E_NOTIMPL; }
  HRESULT GetSelectedRows(LONG*, LONG**) override { return E_NOTIMPL; }
  HRESULT Slot7(void*) override { return E_FAIL; }
  HRESULT UpdateView(CWnd* sender, LONG hint, CObject* object) override;
  HRESULT GetParentWindow(CWnd**) override { return E_NOTIMPL; }
  HRESULT NotifyActivated() override { return S_OK; }
  HRESULT ExpandContextMenu(CMenu*) override { return S_OK; }
  HRESULT GetGridWindow(HWND*) override { return E_NOTIMPL; }
  HRESULT GetINIInfo(BSTR*, BSTR*, BSTR*) override { return E_NOTIMPL; }
  HRESULT SelectAll() override { return S_OK; }
  HRESULT GetAllColumnsInfo(LONG, IUnknown**) override { return E_NOTIMPL; }
  HRESULT SetIFilters(LONG, IUnknown*) override { return E_NOTIMPL; }
  HRESULT GetIFilters(LONG, IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetHwnd(HWND*) override { return E_NOTIMPL; }
  END_INTERFACE_PART(Presentation)
  DECLARE_INTERFACE_MAP()
};
class ChartView : public TableView {
  DECLARE_DYNCREATE(ChartView)
};
class SummaryPane : public TableView {
  DECLARE_DYNCREATE(SummaryPane)
};

class Source : public SFDataSource {
 public:
  explicit Source(CString key) : key_(std::move(key)) { Log().push_back("source+ " + key_.str()); }
  ~Source() override { Log().push_back("source- " + key_.str()); }
  CString GetDataSourceKey() override { return key_; }
  bool InitInstance() override {
    Log().push_back("source.init " + key_.str());
    return true;
  }
  bool OnOpenDataSource(IPrDataObject*) override {
    Log().push_back("source.open " + key_.str());
    return true;
  }
  bool OnClose() override {
    Log().push_back("source.close " + key_.str());
    // Closing code that reaches its factory, as a client's may.
    GUID id;
    GetFactoryCLSID(id);
    if (SFComponentRepository::Instance()->GetComponentFactory(&id)) Log().push_back("factory reachable");
    return true;
  }
  void OnDestroy() override { Log().push_back("source.destroy " + key_.str()); }
  // Registration as a factory's DoMakeThemes does it.
  void RegisterThemes();

 private:
  CString key_;
};

inline constexpr GUID kFactoryId = MakeGuid("{11111111-2222-3333-4444-555555555555}");
inline constexpr GUID kOtherFactoryId = MakeGuid("{99999999-2222-3333-4444-555555555555}");

// Formats the two themes answer to.
inline WORD FormatA() { return static_cast<WORD>(RegisterClipboardFormatA("fixture theme A")); }
inline WORD FormatB() { return static_cast<WORD>(RegisterClipboardFormatA("fixture theme B")); }

class Factory : public SFComponentFactory {
 public:
  Factory(SFComponent* owner, const char* extension, GUID id, const char* name)
      : SFComponentFactory(owner, extension, &id), name_(name) {}
  ~Factory() override { Log().push_back("factory- " + name_); }
  bool DoMakeDataSource(SFDataSource*& out) override {
    out = new Source(keyForNext.IsEmpty() ? CString("made") : keyForNext);
    return true;
  }
  bool DoMakeThemes(SFDataSource* ds) override {
    static_cast<Source*>(ds)->RegisterThemes();
    return makeThemes;
  }
  bool GetThemesConfig(std::vector<SFRuntimeClass>&) override { return true; }
  int GetThemeIDFromName(CString& name) override { return name == "Threads" ? 1 : name == "Processes" ? 0 : -1; }
  CString GetThemeNameFromID(int theme) override { return theme == 1 ? "Threads" : "Processes"; }
  unsigned long GetThemePropertyFromID(int) override { return 0; }
  bool GetPresConfig(int, std::vector<SFRuntimeClass>&) override { return true; }
  int GetPresIDFromName(int theme, CString& name) override {
    if (theme < 0) return -1;
    return name.CompareNoCase("Chart") == 0 ? 1 : name.CompareNoCase("Table") == 0 ? 0 : -1;
  }
  CString GetPresNameFromID(int, int p) override { return p == 1 ? "Chart" : "Table"; }

  CString keyForNext;
  bool makeThemes = true;

 private:
  std::string name_;
};

// A stand-in of the add-in's sampling object, served in this process.
class SamObject : public com::ObjectRoot, public ISAMObject {
 public:
  using Interfaces = com::InterfaceTable<SamObject, ISAMObject>;
  ~SamObject() { delete held_; }
  HRESULT GetObject(SFObject** p) override {
    if (!p) return E_POINTER;
    *p = held_;
    return S_OK;
  }
  HRESULT SetObject(SFObject* p) override {
    if (held_ != p) delete held_;
    held_ = p;
    return S_OK;
  }

 private:
  SFObject* held_ = nullptr;
};

// COM, the sampling object's class (the stand-in unless a test registers
// the add-in's own) and a manual clock for one test.
class FrameworkTest : public ::testing::Test {
 protected:
  explicit FrameworkTest(bool standInSamplingObject = true) : standIn_(standInSamplingObject) {}
  void SetUp() override;
  void TearDown() override;
  // A data object carrying an info for the fixture factory.
  IPrDataObject* NewDataObject(const char* key, SFCreateContext* context, const GUID& factory = kFactoryId);
  std::shared_ptr<window::ManualClock> clock;
  DWORD samCookie = 0;
  std::vector<IPrDataObject*> dataObjects;

 private:
  bool standIn_;
};
