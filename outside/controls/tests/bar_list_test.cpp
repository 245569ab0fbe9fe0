// The bar-list chart through its slots, its packed and wide queries, hit
// tests, the paint event before the bars, scrolling, tooltip and clicks,
// and its picture.
#include <cmath>
#include <functional>

#include "fixture.h"
#include "hosted_controls/bar_list.h"

namespace {

using namespace controls_test;
using hosted::BarListView;

// Pixels are compared with these colours exactly, so they must differ from each other, from the
// white plot and from the band.
constexpr COLORREF kRed = RGB(200, 40, 40);
constexpr COLORREF kBlue = RGB(40, 80, 200);
constexpr COLORREF kBand = RGB(255, 250, 205);  // what the container paints under the bars

// Each test starts from a freshly hosted control. Load gives the chart a known grid, tests then
// act through the interface, and View or Pixel reads back what the chart made of it.
class BarList : public HostedControl {
 protected:
  void SetUp() override {
    Host(CLSID_BarListControl, "Hot spots - Modules (bars)", 640, 420);
    chart_ = control_;
    ASSERT_TRUE(chart_);
    LONG h = 0;
    ASSERT_EQ(chart_->GetWindow(&h), S_OK);
    // A window handle has 32 significant bits, so it can travel as a LONG. Going through LONG_PTR
    // widens it to pointer size before the cast.
    hwnd_ = reinterpret_cast<HWND>(static_cast<LONG_PTR>(h));
    ASSERT_TRUE(::IsWindow(hwnd_));
  }
  // Two series over `points` rows; row d has bar values (100 - d, 50 - d/2).
  void Load(int points, int rowsPerPage) {
    LONG out = 0;
    // Clearing first means that sizes and values from an earlier layout cannot carry over into
    // this one.
    ASSERT_EQ(chart_->ClearData(0x0FFFFFFF), S_OK);
    ASSERT_EQ(chart_->DataLayout(1, 2, points, &out), S_OK);
    EXPECT_EQ(out, points);
    chart_->DataLayout(3, 2, 0, &out);
    CComPtr<IChartSeriesCollection> series;
    ASSERT_EQ(chart_->GetSeriesCollection(&series), S_OK);
    const COLORREF colors[] = {kRed, kBlue};
    for (LONG s = 0; s < 2; ++s) {
      CComPtr<IChartSeries> one;
      ASSERT_EQ(series->Item(s, &one), S_OK);
      one->put_FillColor(static_cast<LONG>(colors[s]));
      one->put_LineColor(static_cast<LONG>(colors[s]));
      one->put_Width(90);
      one->put_Visible(VARIANT_TRUE);
    }
    CComPtr<IChartAxisCollection> axes;
    ASSERT_EQ(chart_->GetAxisCollection(&axes), S_OK);
    CComPtr<IChartAxis> value, category;
    axes->Item(0, &value);
    axes->Item(2, &category);
    value->put_Maximum(100.0);
    // The category range sets how many rows a page shows: with 10, each row's band is a tenth of
    // the plot height.
    category->SetRange(0.0, rowsPerPage);
    chart_->SetScrolling(VARIANT_TRUE);
    for (int d = 0; d < std::min(points, 200); ++d) {
      chart_->SetValue(0, d, 100.0 - d);
      // Dividing by 2.0 keeps the halves: row 3 gets 97 in series 0 and 48.5 in series 1.
      chart_->SetValue(1, d, 50.0 - d / 2.0);
    }
    chart_->Redraw(1);
  }
  // The view is a copy taken at the moment of the call, so a test must call this again after it
  // changes the chart.
  BarListView View() {
    BarListView v;
    EXPECT_TRUE(hosted::ReadBarList(chart_, &v));
    return v;
  }
  // Rows are counted from 1 on the category axis: display index d is at coordinate d + 1.0, and
  // value 0.0 is where the bars begin.
  POINT Pixel(double coordinate, double value) {
    LONG x = 0, y = 0;
    EXPECT_EQ(chart_->DataToPixel(coordinate, value, &x, &y), S_OK);
    return POINT{x, y};
  }
  // Without `hr` the query has to succeed. A caller that expects a refusal passes `hr` and judges
  // the result itself.
  CComVariant Query(LONG code, const VARIANT& in, HRESULT* hr = nullptr) {
    CComVariant out;
    HRESULT r = chart_->Query(code, in, &out);
    if (hr)
      *hr = r;
    else
      EXPECT_EQ(r, S_OK) << code;
    return out;
  }
  void ScrollTo(int first) {
    while (View().first < first) chart_->ScrollStep(0);
  }

  CComQIPtr<IBarListControl> chart_;
  HWND hwnd_ = nullptr;
};

TEST_F(BarList, OperationsBySlot) {
  using GetFn = HRESULT (*)(IBarListControl*, LONG*);
  // A COM interface pointer points at an object whose first field is its table of functions. Slots
  // count from 0, with QueryInterface, AddRef and Release in 0 to 2, and the object goes in as the
  // first argument.
  void** vtable = *reinterpret_cast<void***>(chart_.get());
  LONG h = 0;
  ASSERT_EQ(reinterpret_cast<GetFn>(vtable[9])(chart_.get(), &h), S_OK) << "slot 9 is the window";
  EXPECT_EQ(reinterpret_cast<HWND>(static_cast<LONG_PTR>(h)), hwnd_);

  Load(12, 5);
  // `call` returns S_OK when the operation did what the case wants, even if that was a refusal.
  // `check` then gets a view taken after the call.
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
    std::function<void(const BarListView&)> check;
  };
  // The cases run in this order on one chart, and each sees what the earlier ones left. The value
  // 7.5 is set once and looked for again after the layout call, and the case that empties the grid
  // has to be last.
  const Case cases[] = {
      {"228 sizes the grid", [&] { return S_OK; },
       [](const BarListView& v) {
         EXPECT_EQ(v.series, 2);
         EXPECT_EQ(v.points, 12);
       }},
      {"187 sets a value", [&] { return chart_->SetValue(1, 11, 7.5); },
       [](const BarListView& v) { EXPECT_EQ(v.values[1 * 12 + 11], 7.5); }},
      {"187 refuses a point past the grid",
       [&] { return chart_->SetValue(0, 12, 1) == DISP_E_BADINDEX ? S_OK : E_FAIL; }, [](const BarListView&) {}},
      {"228 with (0, 0) keeps the sizes",
       [&] {
         LONG n = 0;
         HRESULT hr = chart_->DataLayout(1, 0, 0, &n);
         // Sizes of zero change nothing, and the call still reports the present 12 points.
         EXPECT_EQ(n, 12);
         return hr;
       },
       [](const BarListView& v) { EXPECT_EQ(v.values[1 * 12 + 11], 7.5); }},
      {"143 series properties",
       [&] {
         CComPtr<IChartSeriesCollection> c;
         chart_->GetSeriesCollection(&c);
         CComPtr<IChartSeries> s;
         c->Item(1, &s);
         s->put_Grouped(1);
         s->put_Width(60);
         return s->put_Visible(VARIANT_FALSE);
       },
       [&](const BarListView& v) {
         EXPECT_FALSE(v.seriesView[1].visible);
         EXPECT_TRUE(v.seriesView[1].grouped);
         EXPECT_EQ(v.seriesView[1].widthPercent, 60);
         CComPtr<IChartSeriesCollection> c;
         chart_->GetSeriesCollection(&c);
         CComPtr<IChartSeries> s;
         // Two series take the indices 0 and 1, so 2 is the first index refused.
         EXPECT_EQ(c->Item(2, &s), DISP_E_BADINDEX);
         c->Item(1, &s);
         // The series is put back as Load left it, for the cases that follow. `v` was copied
         // before this and does not change.
         s->put_Grouped(0);
         s->put_Width(90);
         s->put_Visible(VARIANT_TRUE);
       }},
      {"144 axis properties",
       [&] {
         CComPtr<IChartAxisCollection> c;
         chart_->GetAxisCollection(&c);
         CComPtr<IChartAxis> a;
         c->Item(0, &a);
         // The refused base has to leave the axis usable: the valid base set next is the one the
         // view shows, beside the maxima from Load.
         EXPECT_EQ(a->put_LogBase(0.5), E_INVALIDARG);
         return a->put_LogBase(10.0);
       },
       [&](const BarListView& v) {
         EXPECT_EQ(v.logBase, 10.0);
         EXPECT_EQ(v.valueMax, 100.0);
         EXPECT_EQ(v.categoryMax, 5.0);
       }},
      {"appearance properties are kept by slot",
       [&] {
         chart_->put_Gap(20);
         chart_->put_BackColor(0x40000000);
         chart_->put_TooltipDelay(35);
         return chart_->SetPadding(2, 0);
       },
       [](const BarListView& v) {
         // `props` is indexed by slot number, so the gap is found at 13, the back colour at 57 and
         // the tooltip delay at 138.
         EXPECT_EQ(v.props[13], 20);
         EXPECT_EQ(v.props[57], 0x40000000);
         EXPECT_EQ(v.props[138], 35);
       }},
      {"150 and the other text objects",
       [&] {
         CComPtr<IChartText> t;
         HRESULT hr = chart_->GetFootnote(&t);
         return SUCCEEDED(hr) ? t->put_Visible(0) : hr;
       },
       [](const BarListView&) {}},
      {"140 scrolling off fits every point", [&] { return chart_->SetScrolling(VARIANT_FALSE); },
       [&](const BarListView& v) {
         EXPECT_FALSE(v.scrolling);
         // With scrolling off all 12 points are shown instead of the page of 5. Scrolling is then
         // turned on again for the later cases.
         EXPECT_EQ(v.shown, 12);
         chart_->SetScrolling(VARIANT_TRUE);
       }},
      {"253 with the value bit zeroes the values", [&] { return chart_->ClearData(0x08000000); },
       [](const BarListView& v) {
         // This bit alone clears the values and leaves the grid its size, unlike the next case,
         // where the points and series go too.
         EXPECT_EQ(v.points, 12);
         EXPECT_EQ(v.values[0], 0.0);
       }},
      {"253 with every bit empties the grid", [&] { return chart_->ClearData(0x0FFFFFFF); },
       [](const BarListView& v) {
         EXPECT_EQ(v.points, 0);
         EXPECT_EQ(v.series, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), S_OK);
    c.check(View());
  }
}

// Query 9 packs ((points - shown) << 16) | first while both fit 16 bits; past
// that it refuses and 109 answers the same range unpacked. Query 3 packs a
// row's position; 103 takes and answers any row.
TEST_F(BarList, VisibleRangeAndPositionsPackedAndWide) {
  struct Case {
    int points, page, first;
    bool packs;
  };
  // The third and fourth cases sit on either side of the limit: 65545 - 10 = 65535 still fits 16
  // bits, 65546 - 10 = 65536 does not. In the second and third, `first` is also as far as the
  // chart can scroll, points - page.
  const Case cases[] = {{40, 10, 0, true},
                        {40, 10, 30, true},
                        {65545, 10, 65535, true},
                        {65546, 10, 0, false},
                        {100000, 10, 70000, false}};
  CComVariant two(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    LONG out = 0;
    chart_->ClearData(0x0FFFFFFF);
    chart_->DataLayout(1, 1, c.points, &out);
    CComPtr<IChartAxisCollection> axes;
    chart_->GetAxisCollection(&axes);
    CComPtr<IChartAxis> category;
    axes->Item(2, &category);
    category->SetRange(0, c.page);
    // One step moves the view by one row, so `first` steps from the bottom lead to row `first`;
    // the check after it stops the test if scrolling ended early.
    for (int i = 0; i < c.first; ++i) chart_->ScrollStep(0);
    ASSERT_EQ(View().first, c.first);
    const long long hidden = c.points - c.page;
    HRESULT hr = S_OK;
    CComVariant packed = Query(hosted::kVisibleRange, two, &hr);
    if (c.packs) {
      ASSERT_EQ(hr, S_OK);
      ASSERT_EQ(packed.vt, VT_I4);
      // The value is made unsigned before it is shifted. With both halves 65535 the packed LONG is
      // -1, and a signed shift would smear the sign bit into the hidden count.
      const ULONG v = static_cast<ULONG>(packed.lVal);
      EXPECT_EQ(v & 0xFFFF, static_cast<ULONG>(c.first));
      EXPECT_EQ(static_cast<long long>(v >> 16), hidden);
      EXPECT_EQ(c.points - static_cast<int>(v >> 16), c.page) << "what the view reads back as the count";
    } else {
      EXPECT_EQ(hr, E_BOUNDS);
    }
    CComVariant wide = Query(hosted::kVisibleRangeWide, two);
    ASSERT_EQ(wide.vt, VT_I8);
    // The wide form has the same order with 32 bits a half: for the last case, 70000 in the low
    // half and 99990 in the high half.
    EXPECT_EQ(wide.llVal & 0xFFFFFFFF, c.first);
    EXPECT_EQ(wide.llVal >> 32, hidden);

    // The first visible row's position, both ways, and 342 agree.
    const int row = c.first;
    const POINT expect = Pixel(row + 1.0, 0.0);
    CComVariant rowWide(static_cast<LONGLONG>(row));
    CComVariant pos = Query(hosted::kRowPositionWide, rowWide);
    ASSERT_EQ(pos.vt, VT_I8);
    // The row's y is in the high half and its x in the low one; the casts to LONG bring back the
    // sign of each.
    EXPECT_EQ(static_cast<LONG>(pos.llVal >> 32), expect.y);
    EXPECT_EQ(static_cast<LONG>(pos.llVal & 0xFFFFFFFF), expect.x);
    // The packed query has only 16 bits for the row, so row 70000 is asked for in the wide form
    // alone. Row 0 of the 65546-point grid goes both ways, although that grid's range was refused.
    if (row <= 0xFFFF) {
      CComVariant in(static_cast<int>((static_cast<ULONG>(row) << 16) | 0xFFFF));
      CComVariant p16 = Query(hosted::kRowPosition, in);
      ASSERT_EQ(p16.vt, VT_I4);
      EXPECT_EQ(static_cast<SHORT>(static_cast<ULONG>(p16.lVal) >> 16), expect.y);
      EXPECT_EQ(static_cast<SHORT>(p16.lVal & 0xFFFF), expect.x);
    }
  }
  // Row 5 would be an ordinary row, but the grid is emptied before the query. The call still
  // succeeds and reports 9999 for both x and y.
  CComVariant outside(static_cast<int>((5u << 16) | 0xFFFF));
  chart_->ClearData(0x0FFFFFFF);
  CComVariant none = Query(hosted::kRowPosition, outside);
  EXPECT_EQ(static_cast<SHORT>(none.lVal & 0xFFFF), 9999) << "a row outside the grid";
  EXPECT_EQ(static_cast<SHORT>(static_cast<ULONG>(none.lVal) >> 16), 9999);
}

// Display index 0 is the bottom band; each visible series lies in its row's
// band; hits at a bar's centre and last pixel are on the bar, one pixel past
// its end is the band, the strip is the axis.
TEST_F(BarList, RowsGrowUpwardAndHitsFindBarsByTheirEdges) {
  Load(40, 10);
  gdi::RenderWindow(frame_.m_hWnd);
  const BarListView v = View();
  RECT client;
  ::GetClientRect(hwnd_, &client);
  const double plotBottom = client.bottom - hosted::kBarAxisStrip;
  EXPECT_NEAR(v.pitch, plotBottom / 10.0, 1e-9);
  for (int d = 0; d < 10; ++d) {
    SCOPED_TRACE(d);
    // Pixel y grows downward while rows grow upward, so band d starts d pitches above the plot's
    // bottom: row 0 rests on the axis strip.
    const double bandBottom = plotBottom - d * v.pitch, bandTop = bandBottom - v.pitch;
    POINT centre = Pixel(d + 1.0, 0.0);
    EXPECT_NEAR(centre.y, (bandTop + bandBottom) / 2, 1.0);
    for (LONG s = 0; s < 2; ++s) {
      RECT bar = hosted::BarRect(chart_, s, d);
      // The pitch need not be a whole number of pixels, so a bar's edge may be rounded up to half
      // a pixel outside its band.
      EXPECT_GE(bar.top, bandTop - 0.5);
      EXPECT_LE(bar.bottom, bandBottom + 0.5);
      EXPECT_GT(bar.right, bar.left);
    }
    // A RECT's bottom is exclusive, so equal edges mean that the bars touch without overlapping.
    EXPECT_LE(hosted::BarRect(chart_, 0, d).bottom, hosted::BarRect(chart_, 1, d).top) << "series 0 above series 1";
  }
  EXPECT_GT(Pixel(1.0, 0).y, Pixel(2.0, 0).y) << "display index 0 at the bottom";

  RECT bar = hosted::BarRect(chart_, 1, 3);
  // `third` is the series of the bar that was hit, and -1 where there is no bar; `point` is the
  // row, and -1 outside the plot.
  struct Hit {
    const char* what;
    POINT at;
    LONG part, point, third;
  };
  const Hit hits[] = {
      {"centre", {(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2}, hosted::kPartBar, 3, 1},
      {"last pixel", {bar.right - 1, bar.bottom - 1}, hosted::kPartBar, 3, 1},
      {"first pixel", {bar.left, bar.top}, hosted::kPartBar, 3, 1},
      {"past the end", {bar.right, (bar.top + bar.bottom) / 2}, hosted::kPartBand, 3, -1},
      {"axis strip", {20, static_cast<LONG>(client.bottom) - 5}, hosted::kPartAxis, -1, -1},
      {"outside", {-1, 5}, hosted::kPartNone, -1, -1},
  };
  for (const Hit& h : hits) {
    // No case expects -9, so an output that HitTest leaves unset shows up, even where -1 is the
    // answer.
    LONG part = -9, point = -9, third = -9;
    ASSERT_EQ(chart_->HitTest(h.at.x, h.at.y, &part, &point, &third), S_OK);
    EXPECT_EQ(part, h.part) << h.what;
    EXPECT_EQ(point, h.point) << h.what;
    EXPECT_EQ(third, h.third) << h.what;
  }
}

// Event 19 comes before the bars: what the container paints on the lent
// context lies under them, and the chart does not paint its plot again.
TEST_F(BarList, Event19BeforeTheBarsOnTheLentContext) {
  Load(40, 10);
  // -1 tells an event that never came from one that came with no bars drawn yet.
  int barsWhen19 = -1;
  bool fill = true;
  POINT probe{-1, -1};  // a plot pixel as the container finds it in event 19
  COLORREF seen = CLR_INVALID;
  onEvent = [&](DISPID id, DISPPARAMS*) {
    if (id != hosted::kBarPaint) return;
    barsWhen19 = View().barsDrawn;
    CComVariant none;
    CComVariant dc = Query(hosted::kLendDc, none);
    // A fatal check inside a lambda leaves only the lambda; the test itself goes on.
    ASSERT_EQ(dc.vt, VT_I4);
    HDC hdc = reinterpret_cast<HDC>(static_cast<LONG_PTR>(dc.lVal));
    // The pixel has to be read before the fill below, or it would show this paint's fill instead
    // of what the chart had put there.
    if (probe.x >= 0) seen = GetPixel(hdc, probe.x, probe.y);
    RECT all;
    ::GetClientRect(hwnd_, &all);
    all.bottom -= hosted::kBarAxisStrip;
    HBRUSH b = CreateSolidBrush(kBand);
    if (fill) FillRect(hdc, &all, b);
    DeleteObject(b);
    // The context is only lent, so it goes back, in the variant it came in, before the handler
    // returns and the bars are drawn.
    Query(hosted::kReturnDc, dc);
  };
  gdi::Image img = gdi::RenderWindow(frame_.m_hWnd);
  ASSERT_GE(barsWhen19, 0) << "19 was raised";
  EXPECT_EQ(barsWhen19, 0) << "before any bar of this paint";
  // Ten visible rows with two series each make 20 bars.
  EXPECT_EQ(View().barsDrawn, 20);
  RECT client;
  frame_.GetClientRect(&client);
  // The image holds the whole frame and the bar rectangles are in client coordinates; `dy` is the
  // height of what lies above the client area.
  const int dy = img.height - client.bottom;
  RECT bar = hosted::BarRect(chart_, 1, 2);
  EXPECT_EQ(img.At((bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2 + dy), kBlue) << "a bar over the fill";
  EXPECT_EQ(img.At(bar.right + 20, (bar.top + bar.bottom) / 2 + dy), kBand) << "the container's fill kept";

  // The chart fills its plot white before 19, unless it has no back colour
  // of its own: then the plot is the container's alone.
  probe = POINT{bar.right + 20, (bar.top + bar.bottom) / 2};
  gdi::RenderWindow(frame_.m_hWnd);
  EXPECT_EQ(seen, RGB(255, 255, 255));
  chart_->put_BackColor(0x40000000);
  // With the handler's fill off, band colour found in the next paint can only be left from the
  // paint before.
  fill = false;
  gdi::RenderWindow(frame_.m_hWnd);
  EXPECT_EQ(seen, kBand) << "the last paint's fill, not painted over";
}

// Scrolling a step raises 20 with the new first point; the wheel and the keys
// scroll the same way; clicks and the tooltip raise their events.
TEST_F(BarList, ScrollingClicksAndTooltip) {
  Load(40, 10);
  chart_->ScrollStep(1);
  EXPECT_TRUE(events.empty()) << "nothing below display index 0";
  chart_->ScrollStep(0);
  ASSERT_EQ(Ids(), (std::vector<DISPID>{hosted::kBarViewChanged}));
  EXPECT_EQ(events[0].args[2], "i4:1");
  ::SetFocus(hwnd_);
  POINT mid{200, 100};
  ::ClientToScreen(hwnd_, &mid);
  window::input::MouseWheel(120, mid);
  window::PumpUntilIdle(false);
  EXPECT_EQ(View().first, 2) << "the wheel away from the user scrolls up";
  Key(VK_DOWN);
  EXPECT_EQ(View().first, 1);

  onEvent = [&](DISPID id, DISPPARAMS* p) {
    // rgvarg holds the arguments last first, while the recorded `args` run in declared order: of
    // four arguments, args[2] is rgvarg[1], the row.
    if (id == hosted::kBarTooltip)
      chart_->SetTooltipText(CComBSTR(("row " + std::to_string(p->rgvarg[1].lVal)).c_str()));
  };
  events.clear();
  gdi::RenderWindow(frame_.m_hWnd);
  RECT bar = hosted::BarRect(chart_, 0, 4);
  POINT on{(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2};
  POINT screen = on;
  ::ClientToScreen(hwnd_, &screen);
  window::input::MouseMove(screen);
  window::PumpUntilIdle(false);
  // Paints may come at any point here, so their events are dropped before the order of the others
  // is compared.
  std::erase_if(events, [](const Event& e) { return e.id == hosted::kBarPaint; });
  ASSERT_EQ(Ids(), (std::vector<DISPID>{hosted::kBarMouseMove, hosted::kBarTooltip}));
  EXPECT_EQ(events[1].args, (std::vector<std::string>{"i2:3", "i2:0", "i4:4", "byref"}));
  EXPECT_EQ(View().tooltip, u"row 4");
  events.clear();
  Click(hwnd_, on);
  std::erase_if(events, [](const Event& e) { return e.id == hosted::kBarPaint; });
  ASSERT_EQ(Ids(), (std::vector<DISPID>{hosted::kBarButtonDown, hosted::kBarButtonUp}));
  EXPECT_EQ(events[0].args[2], "i4:4");
  EXPECT_EQ(events[0].args[3], "i2:3");
  EXPECT_EQ(events[1].args[0], "i2:" + std::to_string(on.x));
  events.clear();
  Mouse(hwnd_, WM_RBUTTONUP, on);
  Mouse(hwnd_, WM_LBUTTONDBLCLK, on);
  std::erase_if(events, [](const Event& e) { return e.id == hosted::kBarPaint; });
  ASSERT_EQ(Ids(), (std::vector<DISPID>{hosted::kBarRightClick, hosted::kBarDoubleClick}));
  EXPECT_EQ(events[1].args[3], "i4:4");
}

// Two series in a captioned frame with the container's plot and a band:
// bars in their colours, the axis strip with its labels.
TEST_F(BarList, PictureOfTwoSeries) {
  chart_->put_Gap(20);
  chart_->put_BarStyle(2);
  chart_->put_Divisions(5);
  chart_->put_AxisFontHeight(13);
  Load(30, 8);
  onEvent = [&](DISPID id, DISPPARAMS*) {
    if (id != hosted::kBarPaint) return;
    CComVariant none;
    CComVariant dc = Query(hosted::kLendDc, none);
    HDC hdc = reinterpret_cast<HDC>(static_cast<LONG_PTR>(dc.lVal));
    // A selection band over display index 2, as the bar-chart view draws one.
    POINT y = Pixel(3.0, 0.0);
    const int h = static_cast<int>(View().pitch);
    // The band is one pitch high and lies 2 pixels below centred: with h = 40 and a centre at 100
    // it runs from 82 to 122.
    RECT band{5, y.y - h / 2 + 2, 600, y.y - h / 2 + 2 + h};
    HBRUSH b = CreateSolidBrush(RGB(0xC0, 0xC0, 0xE0));
    FillRect(hdc, &band, b);
    DeleteObject(b);
    Query(hosted::kReturnDc, dc);
  };
  const std::string png = Snapshot("bar_list_two_series.png");
  gdi::Image img = gdi::RenderWindow(frame_.m_hWnd);
  RECT client;
  frame_.GetClientRect(&client);
  const int dy = img.height - client.bottom;
  RECT red = hosted::BarRect(chart_, 0, 0), blue = hosted::BarRect(chart_, 1, 0);
  EXPECT_EQ(img.At((red.left + red.right) / 2, (red.top + red.bottom) / 2 + dy), kRed);
  EXPECT_EQ(img.At((blue.left + blue.right) / 2, (blue.top + blue.bottom) / 2 + dy), kBlue);
  RECT banded = hosted::BarRect(chart_, 1, 2);
  // Row 2 of series 1 has the value 49 of 100, so its bar ends near the middle, and 10 pixels on
  // is still inside the band, which reaches x = 600.
  EXPECT_EQ(img.At(banded.right + 10, (banded.top + banded.bottom) / 2 + dy), RGB(0xC0, 0xC0, 0xE0)) << "the band";
  EXPECT_EQ(img.At(300, 5 + dy), RGB(255, 255, 255)) << "the plot";
  // The axis strip: button face with dark label ink in its lower part, at
  // the start, the middle and the end of the axis.
  const int stripTop = client.bottom - hosted::kBarAxisStrip + dy;
  EXPECT_EQ(img.At(300, stripTop + 1), GetSysColor(COLOR_BTNFACE));
  // Counts dark pixels, those with a red part below 90, from 6 pixels below the strip's top. The
  // tests ask for more than 5, so a stray pixel does not pass for a label.
  auto inkIn = [&](int x0, int x1) {
    int ink = 0;
    for (int x = x0; x < x1; ++x)
      for (int y = stripTop + 6; y < img.height; ++y)
        if (GetRValue(img.At(x, y)) < 90) ++ink;
    return ink;
  };
  EXPECT_GT(inkIn(0, 30), 5) << "the 0 label";
  // Five divisions of a maximum of 100 put labels 20 apart, so 40 is at two fifths of the width.
  EXPECT_GT(inkIn(client.right * 2 / 5 - 15, client.right * 2 / 5 + 15), 5) << "the 40 label";
  EXPECT_GT(inkIn(client.right - 40, client.right), 5) << "the last label, inside the strip";
  // The saved file is checked only where python3 with zlib can be run; elsewhere this part is
  // skipped and the test does not fail.
  if (std::system("python3 -c 'import zlib' 2>/dev/null") == 0) {
    auto lines = Probe(png, {{(red.left + red.right) / 2, (red.top + red.bottom) / 2 + dy}});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], Rgba(kRed));
  }
}

}  // namespace
