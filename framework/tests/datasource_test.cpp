// Data sources: theme registration and the format table, presentations made
// and reused per create context, their windows and notifications, the close
// chain, and failures on the way that leave nothing half made.
#include <functional>

#include "fixtures.h"

namespace {

// Tests a data source with two themes, from their registration to the closing of the last window.
// SetUp obtains ds from the repository through a factory; Ask packs theme, presentation and reuse
// flags into a create context, and Query passes that context to QueryPresentation. The windows
// that come back are TableViews, whose record, together with the shared log, shows what the
// framework asked of them. The running table owns ds and frees it once its last theme has closed,
// unless automatic clean-up is off, so a test must not use ds after that point.
class DataSourceTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    SFComponentRepository::Instance()->AddComponentFab(new Factory(nullptr, ".tb", kFactoryId, "f"));
    ds = SFComponentRepository::Instance()->GetSFDataSource(NewDataObject("r", nullptr));
    ASSERT_NE(ds, nullptr);
  }
  // Looks the pointer up in the table, so it can be asked even after ds has been freed.
  bool Running() { return SFComponentRepository::Instance()->m_RunningTable.Contains(ds); }
  // A data object naming theme and presentation through a create context.
  IPrDataObject* Ask(int theme, int pres, bool searchLive, bool createOnTheme, SFTheme* on = nullptr) {
    return NewDataObject("r", new SFCreateContext(theme, pres, searchLive, createOnTheme, false, on));
  }
  CWnd* Query(IPrDataObject* ido, bool create = true) {
    return ds->QueryPresentation(GetBREVIKInfoFromIDO(ido)->m_pCreateContext, create, ido, nullptr);
  }
  SFDataSource* ds = nullptr;
};

TEST_F(DataSourceTest, RegistrationKeepsConfigurationsAndTheFirstThemeOfAFormat) {
  // The counts come from Source::RegisterThemes: theme 0 has table, chart and summary, theme 1 has
  // table and chart.
  ASSERT_EQ(ds->GetThemeConfigs().size(), 2u);
  EXPECT_EQ(ds->GetThemeConfigs()[0]->m_ViewConfigs.size(), 3u);
  EXPECT_EQ(ds->GetThemeConfigs()[0]->m_ViewConfigs[2].GetType(), kSFAuxiliaryView);
  EXPECT_EQ(ds->GetThemeConfigs()[1]->m_ViewConfigs.size(), 2u);
  EXPECT_EQ(ds->GetDefaultTheme(), RUNTIME_CLASS(ThemeA));
  EXPECT_EQ(ds->FindThemeID(RUNTIME_CLASS(ThemeB)), 1);
  EXPECT_EQ(ds->FindThemeID(RUNTIME_CLASS(TableView)), -1);

  // Format 0xC0F5 for theme 0 and 0xC0F2 for theme 1; 0xC0F2 again for theme 0.
  struct Probe : Source {
    using Source::Source;
    // Opens GetTheme to the test through a derived type.
    int ThemeOf(IPrDataObject* d) { return GetTheme(d); }
  };
  SFRuntimeClass t{RUNTIME_CLASS(ThemeA), 1, 0};
  std::vector<WORD> high{0xC0F5}, low{0xC0F2};
  Probe own("own");
  // All three registrations use the same class without presentations, so only the index returned
  // tells them apart.
  own.AddTheme(&high, &t, 0);
  own.AddTheme(&low, &t, 0);
  own.AddTheme(&low, &t, 0);
  struct Case {
    std::vector<WORD> carried;
    int theme;
  };
  // No format, or an unknown one such as 0xC0F9, gives theme 0. 0xC0F2 stays with theme 1 although
  // a third theme was registered for it later. With both formats carried the answer is theme 1,
  // even though 0xC0F5 was registered and put first, so neither of those orders decides.
  const Case cases[] = {{{}, 0}, {{0xC0F5}, 0}, {{0xC0F2}, 1}, {{0xC0F5, 0xC0F2}, 1}, {{0xC0F9}, 0}};
  for (const Case& c : cases) {
    IPrDataObject* ido = nullptr;
    host::CreateDataObject(&ido);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    for (WORD f : c.carried) ido->PutData(f, v);
    EXPECT_EQ(own.ThemeOf(ido), c.theme);
    ido->Release();
  }
}

// A default can be set only where there is more than one entry to choose from, and only to a class
// registered in that role: TableView is no theme and ThemeB no presentation. A refused call leaves
// the earlier default in place.
TEST_F(DataSourceTest, DefaultThemeAndPresentationNeedAChoice) {
  Source one("one");
  SFRuntimeClass t{RUNTIME_CLASS(ThemeA), 1, 0};
  SFRuntimeClass v{RUNTIME_CLASS(TableView), 2, kSFMainView};
  one.AddTheme(nullptr, &t, 1, &v);
  EXPECT_FALSE(one.SetDefaultTheme(RUNTIME_CLASS(ThemeA)));  // only one theme
  EXPECT_FALSE(one.SetDefaultPresentation(RUNTIME_CLASS(ThemeA), RUNTIME_CLASS(TableView)));
  EXPECT_TRUE(ds->SetDefaultTheme(RUNTIME_CLASS(ThemeB)));
  EXPECT_FALSE(ds->SetDefaultTheme(RUNTIME_CLASS(TableView)));
  EXPECT_EQ(ds->GetDefaultTheme(), RUNTIME_CLASS(ThemeB));
  EXPECT_TRUE(ds->SetDefaultPresentation(RUNTIME_CLASS(ThemeA), RUNTIME_CLASS(ChartView)));
  EXPECT_FALSE(ds->SetDefaultPresentation(RUNTIME_CLASS(ThemeA), RUNTIME_CLASS(ThemeB)));
}

TEST_F(DataSourceTest, NewPresentationIsAChildOfTheHiddenWindowAndGetsItsTheme) {
  // Presentation 2 of theme 0 is SummaryPane, the auxiliary view.
  CWnd* w = Query(Ask(0, 2, false, false));
  ASSERT_NE(w, nullptr);
  auto* view = static_cast<TableView*>(w);
  EXPECT_TRUE(view->IsKindOf(RUNTIME_CLASS(SummaryPane)));
  SFGenericCWnd* hidden = SFGenericCWnd::Instance();
  EXPECT_EQ(::GetParent(view->GetSafeHwnd()), hidden->GetHandle());
  // The control id is 0xE900 plus the presentation index, here 0xE900 + 2.
  EXPECT_EQ(view->GetDlgCtrlID(), 0xE902);
  // The mask is WS_CHILD (0x40000000), WS_VISIBLE (0x10000000) and WS_CLIPCHILDREN (0x02000000);
  // comparing with the whole mask demands all three.
  EXPECT_EQ(view->GetStyle() & 0x52000000u, 0x52000000u);
  EXPECT_TRUE(view->GetExStyle() & WS_EX_CLIENTEDGE);
  // The record was filled by TableView::WindowProc when the view-init notification arrived, so
  // this shows who sent it and which theme it carried.
  EXPECT_EQ(view->record->initSender, hidden->GetHandle());
  ASSERT_NE(view->record->themeFromInit, nullptr);
  EXPECT_EQ(view->record->themeFromInit, ds->GetFirstLivedTheme());
  EXPECT_EQ(view->record->initialUpdates, 1);
  EXPECT_TRUE(ds->IsHooked(view->GetSafeHwnd()));
  // An auxiliary view does not become the last active one.
  EXPECT_EQ(ds->GetFirstLivedTheme()->GetLastActiveView(), nullptr);
  EXPECT_EQ(ds->GetFirstLivedTheme()->GetObjectType(), 0);
}

TEST_F(DataSourceTest, QueryPresentationReusesCreatesOnThemeOrMakesANewTheme) {
  CWnd* first = Query(Ask(0, 0, false, false));
  ASSERT_NE(first, nullptr);
  SFTheme* theme = ds->GetFirstLivedTheme();
  ASSERT_EQ(ds->GetLivedThemes().size(), 1u);
  auto record = static_cast<TableView*>(first)->record;

  // onTheme makes the context name the first theme; create is the separate argument that allows
  // QueryPresentation to make something.
  struct Case {
    const char* what;
    int theme, pres;
    bool searchLive, createOnTheme, onTheme, create;
    const char* expect;  // "same", "new view", "new theme", "none"
  };
  // The cases share one data source and depend on their order. "Nothing live, no creation" needs
  // presentation 1 not to exist yet, and "new view" then makes it. The case after that turns the
  // search off, since it would otherwise find that live view. The last case searches too, but no
  // presentation of theme 1 is live, so a theme is made.
  const Case cases[] = {
      {"live one reused", 0, 0, true, true, false, true, "same"},
      {"live one reused through the named theme", 0, 0, true, true, true, true, "same"},
      {"-1 reads as presentation 0", 0, -1, true, false, false, true, "same"},
      {"nothing live, no creation", 0, 1, true, false, false, false, "none"},
      {"search off, no creation", 0, 0, false, false, false, false, "none"},
      {"new presentation on the named theme", 0, 1, true, true, true, true, "new view"},
      {"new theme when no theme is named", 0, 1, false, true, false, true, "new theme"},
      {"other theme index", 1, 0, true, true, false, true, "new theme"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Counted anew for each case, because views and themes made by earlier cases stay alive.
    const std::size_t themes = ds->GetLivedThemes().size();
    const std::size_t views = theme->GetPresentations().size();
    const int activations = record->activations;
    CWnd* got = Query(Ask(c.theme, c.pres, c.searchLive, c.createOnTheme, c.onTheme ? theme : nullptr), c.create);
    const std::string expect = c.expect;
    if (expect == "same") {
      EXPECT_EQ(got, first);
      EXPECT_EQ(record->activations, activations + 1);
      // No sender; the found window travels as the object.
      ASSERT_FALSE(record->updates.empty());
      EXPECT_EQ(record->updates.back(), (Update{nullptr, 0x20000000, first}));
    } else if (expect == "none") {
      EXPECT_EQ(got, nullptr);
      EXPECT_EQ(ds->GetLivedThemes().size(), themes);
    } else if (expect == "new view") {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(theme->GetPresentations().size(), views + 1);
      EXPECT_EQ(ds->GetLivedThemes().size(), themes);
      EXPECT_EQ(got->GetDlgCtrlID(), static_cast<int>(0xE900 + c.pres));
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(ds->GetLivedThemes().size(), themes + 1);
    }
  }
}

TEST_F(DataSourceTest, IndexAndNameFormsAskTheContextOrTheCarriedTheme) {
  IPrDataObject* ido = Ask(0, 0, true, true);
  CWnd* byIndex = ds->QueryPresentation(ido, 1, true);
  ASSERT_NE(byIndex, nullptr);
  EXPECT_TRUE(byIndex->IsKindOf(RUNTIME_CLASS(ChartView)));
  // The index passed to the call replaces the 0 that Ask had put into the context.
  EXPECT_EQ(GetBREVIKInfoFromIDO(ido)->m_pCreateContext->m_nPresentationIndex, 1);
  CString chart("chart");
  // Factory::GetPresIDFromName compares without case, so "chart" gives index 1, the view made
  // above.
  EXPECT_EQ(ds->QueryPresentation(ido, chart, true), byIndex);  // found live by name
  CString empty;
  const std::size_t themes = ds->GetLivedThemes().size();
  // Succeeds although create is false. The search finds no live presentation 0, since only the
  // chart exists so far.
  CWnd* forced = ds->QueryPresentation(ido, empty, false);  // empty name: presentation 0, created
  ASSERT_NE(forced, nullptr);
  // ChartView derives from TableView, so the second check is needed to rule out a chart.
  EXPECT_TRUE(forced->IsKindOf(RUNTIME_CLASS(TableView)) && !forced->IsKindOf(RUNTIME_CLASS(ChartView)));
  EXPECT_EQ(ds->GetLivedThemes().size(), themes + 1);  // no theme named: a new one

  // Without a create context the theme comes from the carried formats.
  IPrDataObject* plain = NewDataObject("r", nullptr);
  VARIANT v;
  VariantInit(&v);
  // An empty value is enough: the presence of the format selects theme 1.
  plain->PutData(FormatB(), v);
  CWnd* onB = ds->QueryPresentation(plain, 0, true);
  ASSERT_NE(onB, nullptr);
  EXPECT_EQ(static_cast<TableView*>(onB)->record->themeFromInit->GetObjectType(), 1);
  // With creation refused, only the live search can return a window here.
  CWnd* again = ds->QueryPresentation(plain, 0, false);  // found live: updated with 0, 0, 0
  EXPECT_EQ(again, onB);
  ASSERT_FALSE(static_cast<TableView*>(onB)->record->updates.empty());
  EXPECT_EQ(static_cast<TableView*>(onB)->record->updates.back(), (Update{nullptr, 0, nullptr}));
}

TEST_F(DataSourceTest, ClosingTheLastPresentationRemovesThemeAndDataSource) {
  CWnd* a = Query(Ask(0, 0, false, false));
  CWnd* b = Query(Ask(1, 0, false, false));
  ASSERT_TRUE(a && b);
  ASSERT_EQ(ds->GetLivedThemes().size(), 2u);
  // The handle is kept aside because destroying the window also frees the view object.
  HWND ha = a->GetSafeHwnd();
  Log().clear();
  a->DestroyWindow();
  EXPECT_FALSE(::IsWindow(ha));
  EXPECT_FALSE(ds->IsHooked(ha));
  EXPECT_EQ(ds->GetLivedThemes().size(), 1u);
  // While its window is being destroyed the view calls RemoveView. The theme has then lost its
  // only view and is closed and freed before the view object itself goes. No source entry appears
  // because theme 1 is still alive.
  EXPECT_EQ(Log(), (std::vector<std::string>{"theme.close", "theme.destroy", "theme-", "view-"}));
  EXPECT_TRUE(Running());
  Log().clear();
  // This was the last view of the last theme, so the data source is closed and freed as well.
  b->DestroyWindow();
  EXPECT_FALSE(Running());
  EXPECT_EQ(Count("source- made"), 1);
}

TEST_F(DataSourceTest, AutomaticCleanUpOffKeepsTheEmptyDataSource) {
  // Without this, destroying the only view would free ds and the checks after it would read a dead
  // object.
  ds->SetAutomaticCleanUp(false);
  CWnd* a = Query(Ask(0, 0, false, false));
  ASSERT_NE(a, nullptr);
  a->DestroyWindow();
  EXPECT_TRUE(ds->GetLivedThemes().empty());
  EXPECT_TRUE(Running());
}

TEST_F(DataSourceTest, FailuresLeaveNoThemeNoViewAndTheDataSourceRunning) {
  struct Case {
    const char* what;
    ThemeScript theme;
    ViewScript view;
    int viewsMade;
  };
  // The theme scripts are {create, initialUpdate}. Both theme failures come before a view is
  // constructed, hence 0 views; in the other two cases the view object exists and must be freed
  // again.
  const Case cases[] = {
      {"theme refuses Create", {false, true}, ViewScript::Succeed, 0},
      {"theme fails its first fill", {true, false}, ViewScript::Succeed, 0},
      {"view refuses before its window", {true, true}, ViewScript::RefuseBeforeWindow, 1},
      {"view's window fails in WM_CREATE", {true, true}, ViewScript::FailInCreate, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Log().clear();
    // Both scripts stay set until overwritten, so each case assigns both and the final request
    // resets them.
    NextTheme() = c.theme;
    NextView() = c.view;
    EXPECT_EQ(Query(Ask(0, 0, false, false)), nullptr);
    EXPECT_TRUE(ds->GetLivedThemes().empty());
    EXPECT_TRUE(Running());  // the caller still holds it
    // One construction and one destruction per case: nothing leaks and nothing is freed twice.
    EXPECT_EQ(Count("theme+"), 1);
    EXPECT_EQ(Count("theme-"), 1);
    EXPECT_EQ(Count("view+"), c.viewsMade);
    EXPECT_EQ(Count("view-"), c.viewsMade);
  }
  // The data source still works afterwards.
  NextTheme() = ThemeScript{};
  NextView() = ViewScript::Succeed;
  EXPECT_NE(Query(Ask(0, 0, false, false)), nullptr);
}

TEST_F(DataSourceTest, UpdateAllViewsReachesEveryLiveWindowWithItsOwnWindow) {
  CWnd* a = Query(Ask(0, 0, false, false));
  SFTheme* theme = ds->GetFirstLivedTheme();
  CWnd* b = Query(Ask(0, 1, true, true, theme));
  ASSERT_TRUE(a && b);
  // a is passed as the sender, yet each view is expected to receive its own window instead.
  theme->UpdateAllViews(a, 0x80000000, nullptr);
  for (CWnd* w : {a, b}) {
    auto* r = static_cast<TableView*>(w)->record.get();
    ASSERT_FALSE(r->updates.empty());
    EXPECT_EQ(r->updates.back(), (Update{w, static_cast<LONG>(0x80000000), nullptr}));
  }
  const std::size_t before = static_cast<TableView*>(a)->record->updates.size();
  // The hint 1 would show up as an additional update if an unmatched release were acted on.
  theme->EndUpdateLock(true, a, 1, nullptr);  // no lock taken: nothing
  EXPECT_EQ(static_cast<TableView*>(a)->record->updates.size(), before);
  theme->BeginUpdateLock();
  theme->EndUpdateLock(true, a, 1, nullptr);
  // Exactly one update follows the matched release.
  EXPECT_EQ(static_cast<TableView*>(a)->record->updates.size(), before + 1);
}

// Every update the framework hands on, as (sender, hint, object) in the order
// its receiver reads them: a reused presentation gets no sender and itself as
// the object; theme updates name each view's own window; data-source
// notifications pass the data object, hint and object through.
TEST_F(DataSourceTest, EveryUpdateArrivesAsSenderHintAndObject) {
  CWnd* a = Query(Ask(0, 0, false, false));
  ASSERT_NE(a, nullptr);
  auto* themeA = static_cast<ThemeA*>(ds->GetFirstLivedTheme());
  CWnd* b = Query(Ask(0, 1, true, true, themeA));
  CWnd* c = Query(Ask(1, 0, false, false));
  ASSERT_TRUE(b && c);
  ASSERT_EQ(ds->GetLivedThemes().size(), 2u);
  // ThemeB derives from ThemeA, so the cast also holds for the theme made second.
  auto* themeB = static_cast<ThemeA*>(ds->GetLivedThemes()[1]);
  IPrDataObject* plain = NewDataObject("r", nullptr);  // no create context: the carried format picks theme 1
  VARIANT v;
  VariantInit(&v);
  plain->PutData(FormatB(), v);
  // Only its address matters: it shows that the object pointer is passed on unchanged.
  struct Marker : CObject {
  } marker;
  const LONG full = static_cast<LONG>(0xC0000000u);
  auto views = [&](CWnd* w) { return &static_cast<TableView*>(w)->record->updates; };

  struct Case {
    const char* what;
    std::function<void()> run;
    // The updates expected at each receiver; an empty list means that it must get none.
    std::vector<Update> a, b, c, themeA, themeB;
  };
  const Case cases[] = {
      {"live presentation reused by the context's theme index",
       [&] { Query(Ask(0, 1, true, false)); },
       {},
       {{nullptr, 0x20000000, b}},
       {},
       {},
       {}},
      {"live presentation reused on the context's theme",
       [&] { Query(Ask(0, 0, true, true, themeA)); },
       {{nullptr, 0x20000000, a}},
       {},
       {},
       {},
       {}},
      {"live presentation found by index without a context",
       [&] { ds->QueryPresentation(plain, 0, false); },
       {},
       {},
       {{nullptr, 0, nullptr}},
       {},
       {}},
      {"theme updates its views",
       [&] { themeA->UpdateAllViews(b, static_cast<LONG>(0x80000000u), &marker); },
       {{a, static_cast<LONG>(0x80000000u), &marker}},
       {{b, static_cast<LONG>(0x80000000u), &marker}},
       {},
       {},
       {}},
      {"theme update held and released",
       [&] {
         themeA->BeginUpdateLock();
         // The sender is null here, but the views still get their own windows, with hint and
         // object unchanged.
         themeA->EndUpdateLock(true, nullptr, full, &marker);
       },
       {{a, full, &marker}},
       {{b, full, &marker}},
       {},
       {},
       {}},
      {"data source notifies its themes",
       [&] { ds->Notify(plain, 7, &marker); },
       {},
       {},
       {},
       {{plain, 7, &marker}},
       {{plain, 7, &marker}}},
      {"data source notify held and released",
       [&] {
         ds->BeginNotifyLock();
         // Takes no hint or object, so the themes receive 0 and null along with the data object.
         ds->EndNotifyLock(true, plain);
       },
       {},
       {},
       {},
       {{plain, 0, nullptr}},
       {{plain, 0, nullptr}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Drops what creation and the previous case recorded, so the comparisons below see this case
    // alone. They compare whole lists and so also catch extra updates.
    for (CWnd* w : {a, b, c}) views(w)->clear();
    themeA->updates.clear();
    themeB->updates.clear();
    k.run();
    EXPECT_EQ(*views(a), k.a);
    EXPECT_EQ(*views(b), k.b);
    EXPECT_EQ(*views(c), k.c);
    EXPECT_EQ(themeA->updates, k.themeA);
    EXPECT_EQ(themeB->updates, k.themeB);
  }
}

TEST_F(DataSourceTest, NotifyHandsTheUpdateToEveryThemeAndKeepsThem) {
  ASSERT_NE(Query(Ask(0, 0, false, false)), nullptr);
  ASSERT_NE(Query(Ask(1, 0, false, false)), nullptr);
  Log().clear();
  ds->EndNotifyLock(true, nullptr);  // no lock: nothing
  EXPECT_TRUE(Log().empty());
  ds->BeginNotifyLock();
  ds->EndNotifyLock(true, nullptr);
  // One entry for each of the two themes, both with hint 0.
  EXPECT_EQ(Count("theme.update 0"), 2);
  EXPECT_EQ(ds->GetLivedThemes().size(), 2u);
}

}  // namespace

namespace {

TEST_F(DataSourceTest, ClosingTheDataSourceClosesTheWindowsOfItsThemes) {
  CWnd* a = Query(Ask(0, 0, false, false));
  CWnd* b = Query(Ask(0, 1, true, true, ds->GetFirstLivedTheme()));
  ASSERT_TRUE(a && b);
  HWND ha = a->GetSafeHwnd(), hb = b->GetSafeHwnd();
  HWND frame = CreateWindowExA(0, AfxDefaultWndClass(), "", WS_VISIBLE, 0, 0, 9, 9, nullptr, nullptr, nullptr, nullptr);
  // b is no longer a child of the hidden window, so closing must find it through its theme and not
  // through the window tree.
  b->SetParent(CWnd::FromHandle(frame));  // one of them moved into a viewer's window
  Log().clear();
  EXPECT_TRUE(SFComponentRepository::Instance()->m_RunningTable.RemoveDataSource(ds));
  EXPECT_FALSE(::IsWindow(ha));
  EXPECT_FALSE(::IsWindow(hb));
  EXPECT_EQ(Count("view-"), 2);
  EXPECT_EQ(Count("theme-"), 1);
  EXPECT_EQ(Count("source- made"), 1);
  // The frame belongs to the test, not to the data source, so it is still there to destroy.
  DestroyWindow(frame);
}

}  // namespace

namespace {

TEST_F(DataSourceTest, RemovePresentationFreesTheViewOnce) {
  CWnd* a = Query(Ask(0, 0, false, false));
  SFTheme* theme = ds->GetFirstLivedTheme();
  CWnd* b = Query(Ask(0, 1, true, true, theme));
  ASSERT_TRUE(a && b);
  HWND hb = b->GetSafeHwnd();
  Log().clear();
  EXPECT_TRUE(theme->RemovePresentation(b));
  EXPECT_FALSE(::IsWindow(hb));
  EXPECT_EQ(Count("view-"), 1);
  EXPECT_EQ(theme->GetPresentations().size(), 1u);
  // b has been freed by now, so the pointer may only be compared with the list and not followed.
  EXPECT_FALSE(theme->RemovePresentation(b));  // no longer listed: untouched
  // Lives on the stack, so it must not be freed by the theme. Its own "view-" is logged only at
  // the end of the test, after the count below.
  TableView stranger;
  EXPECT_FALSE(theme->RemovePresentation(&stranger));
  EXPECT_EQ(Count("view-"), 1);
}

}  // namespace
