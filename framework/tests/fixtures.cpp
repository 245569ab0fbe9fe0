// The test doubles' bodies.
#include "fixtures.h"

// Lets the framework create the test themes and views by run-time class and gives them their
// behaviour. A view records activations, updates and the theme handed to it in a WM_NOTIFY
// message, and reports back to that theme when its window is destroyed. FrameworkTest brackets
// each test: SetUp resets the log and scripts, installs a manual clock and starts COM, and
// TearDown undoes this after closing windows and repository.
IMPLEMENT_DYNCREATE(ThemeA, SFTheme)
IMPLEMENT_DYNCREATE(ThemeB, ThemeA)
IMPLEMENT_DYNCREATE(TableView, CView)
IMPLEMENT_DYNCREATE(ChartView, TableView)
IMPLEMENT_DYNCREATE(SummaryPane, TableView)

BEGIN_MESSAGE_MAP(TableView, CView)
ON_COMMAND(40001, OnCommand40001)
END_MESSAGE_MAP()

BEGIN_INTERFACE_MAP(TableView, CView)
INTERFACE_PART(TableView, IID_ISAMPresentation, Presentation)
END_INTERFACE_MAP()
IMPLEMENT_INTERFACE_PART_UNKNOWN(TableView, Presentation)

HRESULT TableView::XPresentation::Activate() {
  METHOD_PROLOGUE(TableView, Presentation)
  ++pThis->record->activations;
  return S_OK;
}

HRESULT TableView::XPresentation::UpdateView(CWnd* sender, LONG hint, CObject* object) {
  METHOD_PROLOGUE(TableView, Presentation)
  pThis->record->updates.push_back({sender, hint, object});
  return S_OK;
}

LRESULT TableView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Returning -1 from WM_CREATE makes the window creation fail.
  if (message == WM_CREATE && NextView() == ViewScript::FailInCreate) return -1;
  if (message == WM_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr->code == SFTheme::m_nPrViewInitNotify) {
      record->initSender = hdr->hwndFrom;
      // The theme pointer lies directly behind the NMHDR, hence hdr + 1.
      record->themeFromInit = *reinterpret_cast<SFTheme**>(hdr + 1);
      theme = record->themeFromInit;
      return 1;
    }
  }
  if (message == WM_DESTROY && theme) {
    SFTheme* t = theme;
    // Cleared before the call, so the view is handed to RemoveView only once.
    theme = nullptr;
    t->RemoveView(this);
  }
  return CView::WindowProc(message, wParam, lParam);
}

void Source::RegisterThemes() {
  static SFRuntimeClass themeA{RUNTIME_CLASS(ThemeA), 100, kSFSamplingTheme};
  static SFRuntimeClass themeB{RUNTIME_CLASS(ThemeB), 101, 0};
  static SFRuntimeClass table{RUNTIME_CLASS(TableView), 200, kSFMainView};
  static SFRuntimeClass chart{RUNTIME_CLASS(ChartView), 201, kSFMainView};
  static SFRuntimeClass summary{RUNTIME_CLASS(SummaryPane), 202, kSFAuxiliaryView};
  std::vector<WORD> a{FormatA()};
  std::vector<WORD> b{FormatB()};
  // The 3 is the number of presentation pointers that follow and must match them. Their order
  // fixes the indexes: table 0, chart 1, summary 2.
  AddTheme(&a, &themeA, 3, &table, &chart, &summary);
  std::vector<SFRuntimeClass> presB{table, chart};
  AddTheme(&b, &themeB, &presB);
}

void FrameworkTest::SetUp() {
  Log().clear();
  NextTheme() = ThemeScript{};
  NextView() = ViewScript::Succeed;
  clock = std::make_shared<window::ManualClock>();
  window::SetClock(clock);
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  if (!standIn_) return;
  class SamFactory : public com::FactoryRoot {
   public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
      if (outer) return CLASS_E_NOAGGREGATION;
      return com::Object<SamObject>::CreateInstance(riid, out);
    }
  };
  auto* f = com::ObjectNoLock<SamFactory>::Create();
  ASSERT_EQ(CoRegisterClassObject(CLSID_PrSamObject, static_cast<IClassFactory*>(f), CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &samCookie),
            S_OK);
  // The registration keeps its own reference until TearDown revokes it.
  f->Release();
}

void FrameworkTest::TearDown() {
  for (IPrDataObject* d : dataObjects) d->Release();
  dataObjects.clear();
  // As the library's exit: the hidden window (and the presentations still
  // inside it) first, then the repository.
  SFGenericCWnd::Cleanup();
  SFComponentRepository::CleanUp();
  window::PumpUntilIdle();
  if (samCookie) CoRevokeClassObject(samCookie);
  CoUninitialize();
  window::SetClock(nullptr);
}

IPrDataObject* FrameworkTest::NewDataObject(const char* key, SFCreateContext* context, const GUID& factory) {
  IPrDataObject* ido = nullptr;
  EXPECT_EQ(host::CreateDataObject(&ido), S_OK);
  auto* info = new SFInfo(&factory);
  info->m_strKey = key;
  info->SetCreateContext(context);
  EXPECT_TRUE(PackBREVIKInfo2IDO(ido, info));
  // TearDown releases the object, so callers must not.
  dataObjects.push_back(ido);
  return ido;
}
