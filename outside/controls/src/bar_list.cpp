// The bar-list chart: its data, series, axes and text objects, its window
// (painting, hit tests, scrolling, tooltip) and its events.
#include <algorithm>
#include <cmath>
#include <memory>

#include "base/text.h"
#include "com/connection.h"
#include "com/factory.h"
#include "com/object.h"
#include "controls_internal.h"
#include "ctlhost/control_base.h"
#include "hosted_controls/bar_list.h"
#include "own_control.h"
#include "oleaut/bstr.h"
#include "oleaut/no_typeinfo.h"

namespace hosted {

namespace {

constexpr const char* kClassName = "PelorinBarListControl";
constexpr int kProps = 231;
constexpr long kNoBackColor = 0x40000000;  // property 57: the plot has no colour of its own

// How one series is drawn: width is the percentage of its slot that a bar fills, and grouped makes
// the bar continue in the slot of the visible series before it instead of opening its own.
struct Series {
  COLORREF fill = RGB(0, 0, 255);
  COLORREF line = RGB(0, 0, 128);
  int width = 90;
  bool visible = true;
  bool grouped = false;
};

// The drawing code reads maximum, logBase and labels from axis 0, the value axis, and the range
// and minimumBand from axis 2, the category axis. A maximum of 0 means take it from the data, and
// a logBase of 0 means a linear scale.
struct Axis {
  double maximum = 0;
  double logBase = 0;
  double minimumBand = 0;
  bool labels = true;
  double rangeMin = 0, rangeMax = 0;
};

// Everything the chart's objects share; the series and axis objects keep it
// alive while anyone holds them.
struct State {
  int points = 0;
  std::vector<Series> series;
  // The cell of series s, point p sits at s * points + p; with 10 points, series 2, point 3 is
  // cell 23. The vector must hold series.size() * points entries, so a change to either count has
  // to resize it too.
  std::vector<double> values;  // series-major
  Axis axes[3];
  long props[kProps] = {};
  bool textVisible[4] = {true, true, true, true};
  bool scrolling = true;
  int padding[4] = {0, 0, 0, 0};
  // Null while there is no window, which turns Invalidate into a no-op for child objects that
  // outlive the control.
  HWND hwnd = nullptr;
  // The largest finite value, kept as values are set (stale: made again when read).
  double largest = 0;
  // Set when the old maximum may be gone; AxisMaximum then rescans the grid and clears it.
  bool largestStale = false;
  void Invalidate() const {
    // No background erase is requested, as WM_ERASEBKGND is answered without drawing and Paint
    // covers the area itself.
    if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
  }
  // Does no bounds check; callers test both indexes first, as SetValue does.
  double& Value(int s, int p) { return values[static_cast<std::size_t>(s) * points + p]; }
};

using oleaut::NoTypeInfo;

// Refers to its series by index and not by pointer, because resizing the vector can move the
// elements. The index is checked on each write, so an object held after the series list shrank
// fails cleanly; if the list grows again, the object works on whatever series then has that index.
class SeriesObject : public com::ObjectRoot, public NoTypeInfo<IChartSeries> {
 public:
  using Interfaces = com::InterfaceTable<SeriesObject, IChartSeries, com::Via<IDispatch, IChartSeries>>;
  void Init(std::shared_ptr<State> state, int index) {
    state_ = std::move(state);
    index_ = index;
  }
  HRESULT put_FillColor(LONG c) override {
    // The top byte is masked off so that the brush gets a plain RGB value: 0x120000FF is stored as
    // 0x0000FF, pure red.
    return Set([&](Series& s) { s.fill = static_cast<COLORREF>(c) & 0xFFFFFF; });
  }
  HRESULT put_Width(LONG percent) override {
    // Out-of-range percentages are pulled to 1..100 and not refused, so 0 gives 1 and 250 gives
    // 100.
    return Set([&](Series& s) { s.width = std::clamp<LONG>(percent, 1, 100); });
  }
  HRESULT put_LineColor(LONG c) override {
    return Set([&](Series& s) { s.line = static_cast<COLORREF>(c) & 0xFFFFFF; });
  }
  HRESULT put_Visible(VARIANT_BOOL v) override {
    return Set([&](Series& s) { s.visible = v != VARIANT_FALSE; });
  }
  HRESULT put_Grouped(LONG flag) override {
    return Set([&](Series& s) { s.grouped = flag != 0; });
  }

 private:
  // Shared path of the setters: check the index, apply the change, then ask for a repaint.
  template <class F>
  HRESULT Set(F f) {
    if (index_ >= static_cast<int>(state_->series.size())) return DISP_E_BADINDEX;  // the series went away
    f(state_->series[static_cast<std::size_t>(index_)]);
    state_->Invalidate();
    return S_OK;
  }
  std::shared_ptr<State> state_;
  int index_ = 0;
};

// Writes straight into State::axes. The array has a fixed size and AxisCollection::Item admits
// indexes 0 to 2 alone, so unlike SeriesObject no check is needed on later writes.
class AxisObject : public com::ObjectRoot, public NoTypeInfo<IChartAxis> {
 public:
  using Interfaces = com::InterfaceTable<AxisObject, IChartAxis, com::Via<IDispatch, IChartAxis>>;
  void Init(std::shared_ptr<State> state, int index) {
    state_ = std::move(state);
    index_ = index;
  }
  HRESULT put_Maximum(DOUBLE v) override {
    return Set([&](Axis& a) { a.maximum = v; });
  }
  HRESULT put_LogBase(DOUBLE v) override {
    // Zero switches back to a linear scale. A base of 1 has a logarithm of zero, which ValueX
    // would divide by, and smaller bases are refused with it.
    if (v != 0 && v <= 1) return E_INVALIDARG;
    return Set([&](Axis& a) { a.logBase = v; });
  }
  HRESULT put_MinimumBand(DOUBLE v) override {
    return Set([&](Axis& a) { a.minimumBand = v; });
  }
  HRESULT put_ShowLabels(LONG flag) override {
    return Set([&](Axis& a) { a.labels = flag != 0; });
  }
  HRESULT SetRange(DOUBLE minimum, DOUBLE maximum) override {
    // Written as a negated comparison so that a NaN on either side is refused as well. Equal
    // bounds pass; Shown then still gives a page of one point.
    if (!(maximum >= minimum)) return E_INVALIDARG;
    return Set([&](Axis& a) {
      a.rangeMin = minimum;
      a.rangeMax = maximum;
    });
  }

 private:
  template <class F>
  HRESULT Set(F f) {
    f(state_->axes[index_]);
    state_->Invalidate();
    return S_OK;
  }
  std::shared_ptr<State> state_;
  int index_ = 0;
};

class TextObject : public com::ObjectRoot, public NoTypeInfo<IChartText> {
 public:
  using Interfaces = com::InterfaceTable<TextObject, IChartText, com::Via<IDispatch, IChartText>>;
  void Init(std::shared_ptr<State> state, int index) {
    state_ = std::move(state);
    index_ = index;
  }
  HRESULT put_Visible(LONG flag) override {
    state_->textVisible[index_] = flag != 0;
    return S_OK;
  }

 private:
  std::shared_ptr<State> state_;
  int index_ = 0;
};

// Creates a child object over the shared state and hands the caller one reference. The out pointer
// is cleared before anything can fail, so a failed call leaves null there.
template <class Object, class I>
HRESULT MakeChild(std::shared_ptr<State> state, int index, I** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  com::Object<Object>* o = nullptr;
  HRESULT hr = com::Object<Object>::CreateInstance(&o);
  if (FAILED(hr)) return hr;
  o->Init(std::move(state), index);
  o->AddRef();
  *out = o;
  return S_OK;
}

class SeriesCollection : public com::ObjectRoot, public NoTypeInfo<IChartSeriesCollection> {
 public:
  using Interfaces =
      com::InterfaceTable<SeriesCollection, IChartSeriesCollection, com::Via<IDispatch, IChartSeriesCollection>>;
  // The index is ignored; the parameter is there because MakeChild calls Init with the same two
  // arguments for each class.
  void Init(std::shared_ptr<State> state, int) { state_ = std::move(state); }
  HRESULT get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(state_->series.size());
    return S_OK;
  }
  HRESULT Item(LONG index, IChartSeries** series) override {
    if (index < 0 || index >= static_cast<LONG>(state_->series.size())) {
      // MakeChild is not reached on this path, so the out pointer has to be cleared here.
      if (series) *series = nullptr;
      return DISP_E_BADINDEX;
    }
    return MakeChild<SeriesObject>(state_, index, series);
  }

 private:
  std::shared_ptr<State> state_;
};

class AxisCollection : public com::ObjectRoot, public NoTypeInfo<IChartAxisCollection> {
 public:
  using Interfaces =
      com::InterfaceTable<AxisCollection, IChartAxisCollection, com::Via<IDispatch, IChartAxisCollection>>;
  void Init(std::shared_ptr<State> state, int) { state_ = std::move(state); }
  HRESULT get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    *count = 3;
    return S_OK;
  }
  HRESULT Item(LONG index, IChartAxis** axis) override {
    if (index < 0 || index > 2) {
      if (axis) *axis = nullptr;
      return DISP_E_BADINDEX;
    }
    return MakeChild<AxisObject>(state_, index, axis);
  }

 private:
  std::shared_ptr<State> state_;
};

// Ties the data in State to a window. The scroll position first_ and the tooltip fields live here,
// while data and settings live in State, where the child objects can change them. Geometry is not
// cached: painting, hit tests and queries each derive it from Plot, Pitch and LayoutOf, so they
// agree on where a bar is.
class BarListControl : public com::ObjectRoot,
                       public NoTypeInfo<IBarListControl>,
                       public ctlhost::WindowControl,
                       public com::ConnectionPointContainer {
 public:
  using Interfaces = com::InterfaceTable<BarListControl, IBarListControl, com::Via<IDispatch, IBarListControl>,
                                         CTLHOST_WINDOW_CONTROL_ENTRIES, IConnectionPointContainer,
                                         com::AnswerAs<&kOwnBarList, IBarListControl>>;
  BarListControl() : point_(static_cast<IBarListControl*>(this), this, DIID_BarListControlEvents) {
    AddConnectionPoint(&point_);
    // A range of 0 to 10 makes the first page ten points long.
    state_->axes[2].rangeMin = 0;
    state_->axes[2].rangeMax = 10;
    state_->props[13] = 20;
    state_->props[27] = 5;
    state_->props[63] = 3;
    // The plot width is multiplied by this percentage, so leaving it at zero would give every bar
    // no length.
    state_->props[86] = 100;
    state_->props[92] = 13;
  }
  void FinalRelease() {
    // Sinks are disconnected before the window is destroyed, so messages that arrive during the
    // destruction cannot raise events to them.
    point_.UnadviseAll();
    DestroyControlWindow();
    if (axisFont_) DeleteObject(axisFont_);
  }

  HWND ControlWindow() const override { return hwnd_; }
  bool CreateControlWindow(HWND parent, const RECT& r) override {
    // A function-local static registers the window class once, however many controls are created.
    static const bool registered = RegisterControlClass(kClassName, &ControlWindowProcedure<BarListControl>);
    (void)registered;
    hwnd_ = CreateWindowExA(0, kClassName, "", WS_CHILD | WS_TABSTOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                            parent, nullptr, nullptr, this);
    // Set after creation returns, so an Invalidate during creation does nothing.
    state_->hwnd = hwnd_;
    return hwnd_ != nullptr;
  }
  void DestroyControlWindow() override {
    if (hwnd_) DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    // Child objects share this State and may live on, so the handle must be cleared here too, or
    // they would invalidate a window that no longer exists.
    state_->hwnd = nullptr;
  }

  // IBarListControl
  HRESULT GetWindow(LONG* hwnd) override {
    if (!hwnd) return E_POINTER;
    *hwnd = static_cast<LONG>(reinterpret_cast<LONG_PTR>(hwnd_));
    return S_OK;
  }
// Each setter stores its value unchecked under the property number and repaints. Gap, tick length,
// divisions, decimals and font height are clamped where they are read, so props can hold values
// outside the range that is drawn.
#define BAR_PROP(n, name)             \
  HRESULT name(LONG value) override { \
    state_->props[n] = value;         \
    state_->Invalidate();             \
    return S_OK;                      \
  }
  BAR_PROP(13, put_Gap)
  BAR_PROP(21, put_Frame)
  BAR_PROP(23, put_TickLength)
  BAR_PROP(25, put_GridLines)
  BAR_PROP(27, put_Divisions)
  BAR_PROP(31, put_BarStyle)
  BAR_PROP(33, put_Legend)
  BAR_PROP(39, put_Depth)
  BAR_PROP(57, put_BackColor)
  BAR_PROP(63, put_LabelDecimals)
  BAR_PROP(65, put_Title)
  BAR_PROP(86, put_BarScale)
  BAR_PROP(92, put_AxisFontHeight)
  BAR_PROP(138, put_TooltipDelay)
  BAR_PROP(169, put_ValueLabels)
  BAR_PROP(171, put_SeriesNames)
  BAR_PROP(173, put_Stacked)
  BAR_PROP(175, put_Horizontal)
  BAR_PROP(177, put_DataTable)
#undef BAR_PROP
  HRESULT SetTooltipText(BSTR text) override {
    // Meant to be called from inside the tooltip event: WM_MOUSEMOVE clears the text, fires the
    // event, and looks at the text again when the event returns.
    tipText_ = std::u16string(oleaut::BstrView(text));
    state_->Invalidate();
    return S_OK;
  }
  HRESULT SetScrolling(VARIANT_BOOL on) override {
    state_->scrolling = on != VARIANT_FALSE;
    // With scrolling off Shown equals the point count, so this brings first_ back to 0.
    Clamp();
    state_->Invalidate();
    return S_OK;
  }
  HRESULT GetSeriesCollection(IChartSeriesCollection** out) override {
    return MakeChild<SeriesCollection>(state_, 0, out);
  }
  HRESULT GetAxisCollection(IChartAxisCollection** out) override { return MakeChild<AxisCollection>(state_, 0, out); }
  HRESULT GetTitle(IChartText** out) override { return MakeChild<TextObject>(state_, 0, out); }
  HRESULT GetFootnote(IChartText** out) override { return MakeChild<TextObject>(state_, 1, out); }
  HRESULT GetValueAxisTitle(IChartText** out) override { return MakeChild<TextObject>(state_, 2, out); }
  HRESULT GetCategoryAxisTitle(IChartText** out) override { return MakeChild<TextObject>(state_, 3, out); }
  // Stores one cell and keeps the running maximum without scanning the grid. With 4, 9 and 7
  // stored, raising 7 to 12 sets largest to 12 at once, while lowering 9 to 2 marks it stale and
  // the next AxisMaximum finds 7. NaN and infinities are stored but do not count as the largest.
  // There is no repaint here; Redraw does that after a batch.
  HRESULT SetValue(LONG series, LONG point, DOUBLE value) override {
    if (series < 0 || series >= static_cast<LONG>(state_->series.size()) || point < 0 || point >= state_->points)
      return DISP_E_BADINDEX;
    double& cell = state_->Value(series, point);
    if (std::isfinite(value) && value >= state_->largest)
      state_->largest = value;
    else if (cell == state_->largest && value != cell)
      state_->largestStale = true;
    cell = value;
    return S_OK;
  }
  // Code 1 sets a series and b points and zeroes the grid, or with both zero changes nothing and
  // just reports the point count. Code 3 changes the number of series and keeps the points. Series
  // that survive either resize keep their colours and flags.
  HRESULT DataLayout(LONG code, LONG a, LONG b, LONG* out) override {
    if (code == 1 && (a || b)) {
      if (a < 0 || b < 0) return E_INVALIDARG;
      state_->series.resize(static_cast<std::size_t>(a));
      state_->points = b;
      state_->values.assign(static_cast<std::size_t>(a) * static_cast<std::size_t>(b), 0.0);
      state_->largestStale = true;
      Clamp();
    } else if (code == 3) {
      if (a < 0) return E_INVALIDARG;
      state_->series.resize(static_cast<std::size_t>(a));
      // Because the grid is series-major and points is unchanged, resizing at the end keeps the
      // remaining series intact: going from 2 to 3 series of 4 points appends 4 zeros to the 8
      // values.
      state_->values.resize(static_cast<std::size_t>(a) * static_cast<std::size_t>(state_->points), 0.0);
      state_->largestStale = true;
    } else if (code != 1) {
      return E_INVALIDARG;
    }
    if (out) *out = state_->points;
    return S_OK;
  }
  HRESULT Redraw(LONG) override {
    state_->Invalidate();
    return S_OK;
  }
  HRESULT SetPadding(LONG side, LONG pixels) override {
    if (side < 0 || side > 3 || pixels < 0) return E_INVALIDARG;
    state_->padding[side] = pixels;
    state_->Invalidate();
    return S_OK;
  }
  HRESULT ScrollStep(LONG direction) override {
    int before = first_;
    // Zero moves to higher points, anything else to lower ones. Point numbers grow upwards on the
    // screen, so zero is the step up.
    first_ += direction ? -1 : 1;
    Clamp();
    // At either end Clamp undoes the step, and then neither a repaint nor an event follows.
    if (first_ != before) {
      state_->Invalidate();
      Fire(kBarViewChanged, {ArgI2(1), ArgI2(0), ArgI4(first_)});
    }
    return S_OK;
  }
  // Answers several questions through one VARIANT. The plain codes pack two 16-bit halves into a
  // VT_I4; the wide ones pack two 32-bit halves into a VT_I8 for charts where 16 bits are too few.
  // VariantInit does not free old contents, so the caller must pass an empty or uninitialised
  // result.
  HRESULT Query(LONG code, VARIANT in, VARIANT* out) override {
    if (!out) return E_POINTER;
    VariantInit(out);
    const long long hidden = state_->points - Shown();
    switch (code) {
      case kVisibleRange:
        // Neither half may spill into the other. With 50 points, 10 shown and first_ at 7, the
        // answer is 0x00280007: 40 points off the page, starting at 7.
        if (hidden > 0xFFFF || first_ > 0xFFFF) return E_BOUNDS;
        out->vt = VT_I4;
        out->lVal = static_cast<LONG>((static_cast<ULONG>(hidden) << 16) | static_cast<ULONG>(first_));
        return S_OK;
      case kVisibleRangeWide:
        out->vt = VT_I8;
        out->llVal = (hidden << 32) | static_cast<long long>(first_);
        return S_OK;
      case kRowPosition: {
        if (in.vt != VT_I4) return DISP_E_TYPEMISMATCH;
        // The row comes in the high word, so row 3 is passed as 0x00030000. The answer has x in
        // the low word and y in the high word.
        const long row = static_cast<long>(static_cast<ULONG>(in.lVal) >> 16);
        POINT p = RowPosition(row);
        out->vt = VT_I4;
        out->lVal = static_cast<LONG>((static_cast<ULONG>(static_cast<USHORT>(p.y)) << 16) | static_cast<USHORT>(p.x));
        return S_OK;
      }
      case kRowPositionWide: {
        long long row;
        if (in.vt == VT_I8)
          row = in.llVal;
        else if (in.vt == VT_I4)
          row = in.lVal;
        else
          return DISP_E_TYPEMISMATCH;
        POINT p = RowPosition(row);
        out->vt = VT_I8;
        // Casting x to ULONG stops a negative x from sign-extending over the y half.
        out->llVal = (static_cast<long long>(p.y) << 32) | static_cast<ULONG>(p.x);
        return S_OK;
      }
      case kLendDc: {
        // During the paint event the container gets the context being painted on, so its drawing
        // lands under the bars. At other times a fresh one is fetched and remembered in lent_
        // until kReturnDc gives it back.
        HDC dc = paintDc_;
        if (!dc) {
          if (!hwnd_) return E_FAIL;
          dc = GetDC(hwnd_);
          lent_.push_back(dc);
        }
        out->vt = VT_I4;
        out->lVal = static_cast<LONG>(reinterpret_cast<LONG_PTR>(dc));
        return S_OK;
      }
      case kReturnDc: {
        if (in.vt != VT_I4) return DISP_E_TYPEMISMATCH;
        HDC dc = reinterpret_cast<HDC>(static_cast<LONG_PTR>(in.lVal));
        // Only contexts fetched by kLendDc are released here. The one for the paint in progress is
        // accepted but left alone, since Paint is still drawing on it.
        auto it = std::find(lent_.begin(), lent_.end(), dc);
        if (it != lent_.end()) {
          ReleaseDC(hwnd_, dc);
          lent_.erase(it);
        } else if (dc != paintDc_) {
          return E_INVALIDARG;
        }
        return S_OK;
      }
      default: return E_INVALIDARG;
    }
  }
  HRESULT RefreshAxes() override {
    state_->Invalidate();
    return S_OK;
  }
  HRESULT ClearData(LONG mask) override {
    // With any bit other than 0x08000000 set, series and points are removed and held series
    // objects start returning DISP_E_BADINDEX. With a mask of 0 or just that bit, the layout stays
    // and the values become zero.
    if (mask & ~0x08000000) {
      state_->series.clear();
      state_->values.clear();
      state_->points = 0;
      first_ = 0;
    } else {
      std::fill(state_->values.begin(), state_->values.end(), 0.0);
    }
    state_->largestStale = true;
    state_->Invalidate();
    return S_OK;
  }
  // Sorts a position into axis strip, band, bar or nothing, in that order of tests. The outputs
  // are preset to none and -1, so a miss still returns S_OK with defined values. Without a window
  // the client area is empty and everything misses.
  HRESULT HitTest(LONG x, LONG y, LONG* part, LONG* point, LONG* third) override {
    if (!part || !point || !third) return E_POINTER;
    *part = kPartNone;
    *point = -1;
    *third = -1;
    RECT c = Client();
    if (x < 0 || y < 0 || x >= c.right || y >= c.bottom) return S_OK;
    if (y >= c.bottom - kBarAxisStrip) {
      *part = kPartAxis;
      return S_OK;
    }
    // Only y decides the band, so a position to the right of a bar still reports its point.
    int d = PointAt(y);
    if (d < 0) return S_OK;
    *point = d;
    *part = kPartBand;
    Layout layout = LayoutOf(d);
    for (const BarSpan& b : layout.bars)
      if (x >= b.rect.left && x < b.rect.right && y >= b.rect.top && y < b.rect.bottom) {
        *part = kPartBar;
        *third = b.series;
        break;
      }
    return S_OK;
  }
  // The point is given as an axis coordinate, where the point with index d is centred at d + 1. A
  // fractional value falls between two bands.
  HRESULT DataToPixel(DOUBLE point, DOUBLE value, LONG* x, LONG* y) override {
    if (!x || !y) return E_POINTER;
    *x = static_cast<LONG>(std::lround(ValueX(value)));
    *y = static_cast<LONG>(std::lround(CoordinateY(point)));
    return S_OK;
  }

  // What tests read.
  void Read(BarListView* v) {
    v->series = static_cast<int>(state_->series.size());
    v->points = state_->points;
    v->values = state_->values;
    v->seriesView.clear();
    for (const Series& s : state_->series) v->seriesView.push_back({s.fill, s.line, s.width, s.visible, s.grouped});
    v->first = first_;
    v->shown = Shown();
    v->pitch = Pitch();
    v->scrolling = state_->scrolling;
    v->valueMax = state_->axes[0].maximum;
    v->logBase = state_->axes[0].logBase;
    v->categoryMin = state_->axes[2].rangeMin;
    v->categoryMax = state_->axes[2].rangeMax;
    // Reported as empty while the tooltip is hidden, even if tipText_ still holds the last text.
    v->tooltip = tipShown_ ? tipText_ : u"";
    v->barsDrawn = barsDrawn_;
    v->props.assign(state_->props, state_->props + kProps);
  }
  RECT BarOf(LONG series, LONG point) {
    Layout layout = LayoutOf(point);
    for (const BarSpan& b : layout.bars)
      if (b.series == series) return b.rect;
    return RECT{0, 0, 0, 0};
  }

 private:
  struct BarSpan {
    int series;
    RECT rect;
  };
  struct Layout {
    std::vector<BarSpan> bars;
  };

  friend LRESULT ControlWindowProcedure<BarListControl>(HWND, UINT, WPARAM, LPARAM);
  void AttachWindow(HWND hwnd) { hwnd_ = hwnd; }
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Read as signed 16-bit values, since coordinates can be negative. They mean something for
    // mouse messages alone.
    const SHORT x = static_cast<SHORT>(GET_X_LPARAM(lParam)), y = static_cast<SHORT>(GET_Y_LPARAM(lParam));
    // Sinks write to this through the reference argument while Fire runs. The key and mouse-move
    // cases read it afterwards.
    SHORT cancel = 0;
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        Paint(dc);
        EndPaint(hwnd_, &ps);
        return 0;
      }
      case WM_PRINTCLIENT: Paint(reinterpret_cast<HDC>(wParam)); return 0;
      // Claims the background is done, which avoids a flash before Paint fills it.
      case WM_ERASEBKGND: return 1;
      case WM_SIZE:
        Clamp();
        state_->Invalidate();
        // A resize is reported with 2 as its first argument, a scroll with 1. This one is sent
        // even when first_ did not change.
        Fire(kBarViewChanged, {ArgI2(2), ArgI2(0), ArgI4(first_)});
        return 0;
      case WM_LBUTTONDOWN: {
        if (GetFocus() != hwnd_) SetFocus(hwnd_);
        LONG part, point, third;
        HitTest(x, y, &part, &point, &third);
        Fire(kBarButtonDown,
             {ArgI2(x), ArgI2(y), ArgI4(point), ArgI2(static_cast<SHORT>(part)), ArgI4(third), ArgRefI2(&cancel)});
        return 0;
      }
      case WM_LBUTTONUP: Fire(kBarButtonUp, {ArgI2(x), ArgI2(y), ArgRefI2(&cancel)}); return 0;
      case WM_RBUTTONUP: Fire(kBarRightClick, {ArgI2(x), ArgI2(y), ArgRefI2(&cancel)}); return 0;
      case WM_LBUTTONDBLCLK: {
        LONG part, point, third;
        HitTest(x, y, &part, &point, &third);
        Fire(kBarDoubleClick, {ArgI2(x), ArgI2(y), ArgI2(static_cast<SHORT>(part)), ArgI4(point), ArgRefI2(&cancel)});
        return 0;
      }
      case WM_MOUSEMOVE: {
        Fire(kBarMouseMove, {ArgI2(x), ArgI2(y), ArgRefI2(&cancel)});
        LONG part, point, third;
        HitTest(x, y, &part, &point, &third);
        if (part == kPartBar) {
          // The tooltip event fires once on entering a bar, not on each move within it. The
          // remembered point and series must be reset on leaving, or coming back to the same bar
          // would not ask again.
          if (point != tipPoint_ || third != tipSeries_) {
            tipPoint_ = point;
            tipSeries_ = third;
            tipText_.clear();
            Fire(kBarTooltip,
                 {ArgI2(static_cast<SHORT>(part)), ArgI2(static_cast<SHORT>(third)), ArgI4(point), ArgRefI2(&cancel)});
          }
          // cancel is shared with the mouse-move event above, so a nonzero value from either event
          // hides the tooltip for this move.
          tipShown_ = !cancel && !tipText_.empty();
          tipAt_ = POINT{x, y};
        } else {
          tipShown_ = false;
          tipPoint_ = tipSeries_ = -1;
        }
        state_->Invalidate();
        return 0;
      }
      case WM_MOUSEWHEEL: ScrollStep(GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? 0 : 1); return 0;
      case WM_KEYDOWN: {
        // Bit 1 stands for Shift and bit 2 for Ctrl; holding both gives 3.
        SHORT shift = static_cast<SHORT>((GetKeyState(VK_SHIFT) < 0 ? 1 : 0) | (GetKeyState(VK_CONTROL) < 0 ? 2 : 0));
        Fire(kBarKey, {ArgI2(static_cast<SHORT>(wParam)), ArgI2(shift), ArgRefI2(&cancel)});
        // A sink that cancels the key also suppresses the built-in scrolling below.
        if (cancel) return 0;
        if (wParam == VK_UP)
          ScrollStep(0);
        else if (wParam == VK_DOWN)
          ScrollStep(1);
        else if (wParam == VK_PRIOR || wParam == VK_NEXT) {
          int before = first_;
          // A page moves one point less than it shows, so one band stays in view: with 10 shown,
          // the step is 9. The lower limit of 1 keeps a one-point page moving.
          first_ += (wParam == VK_PRIOR ? 1 : -1) * std::max(1, Shown() - 1);
          Clamp();
          if (first_ != before) {
            state_->Invalidate();
            Fire(kBarViewChanged, {ArgI2(1), ArgI2(0), ArgI4(first_)});
          }
        }
        return 0;
      }
      // Without this a dialog would take the arrow keys for moving the focus, and they would not
      // reach WM_KEYDOWN.
      case WM_GETDLGCODE: return DLGC_WANTARROWS;
      default: return DefWindowProcA(hwnd_, message, wParam, lParam);
    }
  }

  void Fire(DISPID id, std::initializer_list<VARIANT> args) {
    // The span points into the initializer list, which lives until the end of the caller's
    // statement, so it must not be kept after this call.
    oleaut::FireEvent(point_, id, std::span<const VARIANT>(args.begin(), args.size()));
  }

  RECT Client() const {
    RECT r{0, 0, 0, 0};
    if (hwnd_) GetClientRect(hwnd_, &r);
    return r;
  }
  RECT Plot() const {
    RECT c = Client();
    return RECT{c.left + state_->padding[0], c.top + state_->padding[1], c.right - state_->padding[2],
                std::max(c.top, c.bottom - kBarAxisStrip - state_->padding[3])};
  }
  // Points a page shows.
  int Shown() const {
    if (!state_->scrolling) return state_->points;
    const Axis& cat = state_->axes[2];
    // The small addend absorbs rounding, so a range that comes out as 9.9999999999 still counts as
    // ten. The result is then held between 1 and the point count: ten asked for with four points
    // gives four.
    int page = static_cast<int>(std::floor(cat.rangeMax - cat.rangeMin + 1e-9));
    return std::clamp(page, 1, std::max(1, state_->points));
  }
  // Never below 1, so Pitch can divide by it even when there are no points.
  int Page() const { return std::max(1, state_->scrolling ? Shown() : state_->points); }
  double Pitch() const {
    RECT p = Plot();
    return static_cast<double>(p.bottom - p.top) / Page();
  }
  // Keeps first_ between 0 and the last position with a full page. Call it after anything that
  // moves first_ or reduces the points.
  void Clamp() {
    int maxFirst = std::max(0, state_->points - Shown());
    first_ = std::clamp(first_, 0, maxFirst);
  }
  // Maps an axis coordinate to a pixel, counting up from the plot's bottom. With bottom 200, pitch
  // 20 and first_ 3, coordinate 6 gives 200 - 2.5 * 20 = 150, the middle of the band for index 5.
  double CoordinateY(double coordinate) const {
    RECT p = Plot();
    return p.bottom - (coordinate - first_ - 0.5) * Pitch();
  }
  POINT RowPosition(long long row) const {
    // Rows outside the data get 9999, 9999 as a marker. Rows that exist but are scrolled off still
    // get their calculated position, which may lie outside the window.
    if (row < 0 || row >= state_->points) return POINT{9999, 9999};
    return POINT{Plot().left, static_cast<LONG>(std::lround(CoordinateY(static_cast<double>(row) + 1)))};
  }
  // The display index of the band at y, or -1.
  int PointAt(int y) const {
    RECT p = Plot();
    if (y < p.top || y >= p.bottom) return -1;
    // The inverse of CoordinateY: with bottom 200, pitch 20 and first_ 3, y 150 gives 3 +
    // floor(2.5) = 5. The range test above guarantees a plot with some height, so the pitch is not
    // zero here.
    int d = first_ + static_cast<int>(std::floor((p.bottom - y) / Pitch()));
    return d < state_->points && d < first_ + Page() ? d : -1;
  }
  // The value axis maximum: the one set, else the largest value (one pass
  // over the grid only after a value that was the largest went down).
  double AxisMaximum() const {
    const Axis& a = state_->axes[0];
    if (a.maximum > 0) return a.maximum;
    if (state_->largestStale) {
      double m = 0;
      for (double v : state_->values)
        if (std::isfinite(v)) m = std::max(m, v);
      // Writing from a const method works because state_ is a pointer, so the const does not
      // extend to what it points at.
      state_->largest = m;
      state_->largestStale = false;
    }
    // With no positive value the maximum becomes 1, so ValueX and the axis labels never work with
    // a zero maximum.
    return state_->largest > 0 ? state_->largest : 1.0;
  }
  double ValueX(double v) const {
    RECT p = Plot();
    // The bar scale shrinks or stretches the length that stands for the maximum: at 50, the
    // largest value ends halfway across the plot.
    const double width = (p.right - p.left) * state_->props[86] / 100.0;
    const Axis& a = state_->axes[0];
    double max = AxisMaximum();
    double f;
    if (a.logBase > 1) {
      // The maximum is held just above 1 so that its logarithm is not zero. With base 10 and
      // maximum 1000, the value 10 gives 1 / 3 of the width; values of 1 or less sit at the left
      // edge.
      double top = std::log(std::max(max, 1.0 + 1e-12)) / std::log(a.logBase);
      f = v > 1 ? (std::log(v) / std::log(a.logBase)) / top : 0;
    } else {
      f = v / max;
    }
    if (!std::isfinite(f)) f = 0;
    return p.left + std::clamp(f, 0.0, 1.0) * width;
  }
  // Computes the rectangles for one point, shared by painting, hit tests and BarOf. Each visible
  // series gets a slot in the band, and its bar is centred there. The range test comes first
  // because callers may pass any number and the cell lookup below is unchecked.
  Layout LayoutOf(LONG d) const {
    Layout out;
    if (d < first_ || d >= first_ + Page() || d >= state_->points) return out;
    // Slots: a grouped series shares the slot of the series before it.
    std::vector<int> slotOf(state_->series.size(), -1);
    int slots = 0;
    for (std::size_t s = 0; s < state_->series.size(); ++s) {
      if (!state_->series[s].visible) continue;
      // A grouped series with no visible one before it still opens a slot. For a plain, a grouped
      // and a plain series the slots are 0, 0 and 1.
      if (!(state_->series[s].grouped && slots > 0)) ++slots;
      slotOf[s] = slots - 1;
    }
    if (!slots) return out;
    const double pitch = Pitch();
    const double centre = CoordinateY(d + 1.0);
    // The gap is the percentage of the band left free, at most 90. A pitch of 20 with a gap of 20
    // leaves 16 pixels, so two slots get 8 each, and a width of 90 makes the bars 7.2 thick.
    const double used = pitch * (100 - std::clamp<long>(state_->props[13], 0, 90)) / 100.0;
    const double slotH = used / slots;
    const double top = centre - used / 2;
    // Where the last bar in each slot ended. Starting at the plot's left edge lets a grouped
    // series that opens a slot begin there.
    std::vector<double> ends(static_cast<std::size_t>(slots), Plot().left);
    for (std::size_t s = 0; s < state_->series.size(); ++s) {
      if (slotOf[s] < 0) continue;
      const Series& se = state_->series[s];
      double thick = slotH * se.width / 100.0;
      double y0 = top + slotOf[s] * slotH + (slotH - thick) / 2;
      double v = state_->values[s * static_cast<std::size_t>(state_->points) + static_cast<std::size_t>(d)];
      double x0 = se.grouped ? ends[static_cast<std::size_t>(slotOf[s])] : Plot().left;
      // A grouped bar adds its own length to the end of the previous one: lengths of 40 and 25 end
      // 65 pixels from the left edge.
      double x1 = se.grouped ? x0 + (ValueX(v) - Plot().left) : ValueX(v);
      ends[static_cast<std::size_t>(slotOf[s])] = x1;
      RECT r{static_cast<LONG>(std::lround(x0)), static_cast<LONG>(std::lround(y0)), static_cast<LONG>(std::lround(x1)),
             static_cast<LONG>(std::lround(y0 + std::max(thick, 1.0)))};
      // Zero-length bars are left out, so they are neither painted nor hit, and HitTest reports
      // their place as band.
      if (r.right > r.left) out.bars.push_back({static_cast<int>(s), r});
    }
    return out;
  }

  // Keeps one font and rebuilds it when the clamped height changes. Since the old one is deleted,
  // callers must select it out of their device context again before they return.
  HFONT AxisFont() {
    int h = static_cast<int>(std::clamp<long>(state_->props[92], 6, 40));
    if (!axisFont_ || axisFontHeight_ != h) {
      if (axisFont_) DeleteObject(axisFont_);
      // A negative height asks for the character height without the internal leading.
      axisFont_ = CreateFontA(-h, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                              CLIP_DEFAULT_PRECIS, PROOF_QUALITY, DEFAULT_PITCH, "MS Sans Serif");
      axisFontHeight_ = h;
    }
    return axisFont_;
  }

  void Paint(HDC dc) {
    RECT c = Client();
    RECT plot = Plot();
    // Without a back colour of its own the container paints the plot in event 19.
    if (state_->props[57] != kNoBackColor) FillRect(dc, &plot, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The container paints its background and bands now, under the bars.
    paintDc_ = dc;
    SHORT reserved = 0;
    Fire(kBarPaint,
         {ArgI2(static_cast<SHORT>(c.right)), ArgI2(static_cast<SHORT>(c.bottom)), ArgI4(first_), ArgRefI2(&reserved)});
    paintDc_ = nullptr;
    int drawn = 0;
    // Worked out after the event, so a scroll or data change made by the sink is already taken
    // into account.
    const int last = std::min(state_->points, first_ + Page());
    for (int d = first_; d < last; ++d) {
      Layout layout = LayoutOf(d);
      for (const BarSpan& b : layout.bars) {
        const Series& s = state_->series[static_cast<std::size_t>(b.series)];
        HBRUSH fill = CreateSolidBrush(s.fill);
        FillRect(dc, &b.rect, fill);
        DeleteObject(fill);
        // Bars of 3 pixels or less get no outline, as it would hide most of their fill. With
        // scrolling off, bands narrower than the category axis minimum go without one too.
        if (state_->props[31] == 2 && b.rect.bottom - b.rect.top > 3 &&
            (state_->scrolling || Pitch() >= state_->axes[2].minimumBand)) {
          HBRUSH line = CreateSolidBrush(s.line);
          FrameRect(dc, &b.rect, line);
          DeleteObject(line);
        }
        ++drawn;
      }
    }
    barsDrawn_ = drawn;
    PaintAxis(dc, c, plot);
    if (state_->props[21] == 3) {
      RECT edge = c;
      DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    }
    // Drawn last so that it lies over the bars, the axis strip and the edge.
    if (tipShown_) PaintTooltip(dc, c);
  }

  void PaintAxis(HDC dc, const RECT& c, const RECT& plot) {
    RECT strip{c.left, c.bottom - kBarAxisStrip, c.right, c.bottom};
    FillRect(dc, &strip, GetSysColorBrush(COLOR_BTNFACE));
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, plot.left, strip.top, nullptr);
    LineTo(dc, plot.right, strip.top);
    const int divisions = static_cast<int>(std::clamp<long>(state_->props[27], 1, 20));
    const double max = AxisMaximum();
    const bool log = state_->axes[0].logBase > 1;
    HGDIOBJ oldFont = SelectObject(dc, AxisFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    const int tick = static_cast<int>(std::clamp<long>(state_->props[23], 0, 10)) + 2;
    for (int i = 0; i <= divisions; ++i) {
      // Logarithmic ticks divide the exponent evenly: base 10, maximum 1000 and 3 divisions give
      // 1, 10, 100 and 1000. Linear ticks divide the maximum, so 100 with 5 divisions steps by 20.
      double value = log ? std::pow(state_->axes[0].logBase,
                                    std::log(std::max(max, 1.0)) / std::log(state_->axes[0].logBase) * i / divisions)
                         : max * i / divisions;
      int x = static_cast<int>(std::lround(ValueX(i == 0 && log ? 0 : value)));
      if (log && i == 0) x = plot.left;
      MoveToEx(dc, x, strip.top, nullptr);
      LineTo(dc, x, strip.top + tick);
      if (!state_->axes[0].labels) continue;
      std::string text = Label(log && i == 0 ? 1.0 : value);
      SIZE size{0, 0};
      GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
      int left = x - size.cx / 2;
      left = std::clamp(left, static_cast<int>(c.left) + 2, static_cast<int>(c.right) - size.cx - 2);
      TextOutA(dc, left, strip.top + tick + 2, text.c_str(), static_cast<int>(text.size()));
    }
    // The old objects go back in before the pen is deleted, because GDI objects must not be
    // deleted while selected. The system colour brush is not ours to delete.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  std::string Label(double v) const {
    const int decimals = static_cast<int>(std::clamp<long>(state_->props[63], 0, 6));
    // The pattern gets one # per decimal, so 2 gives #,###.## and 0 leaves out the decimal point.
    std::u16string t = FormatGridNumber(
        v, kReal, decimals ? u"#,###." + std::u16string(static_cast<std::size_t>(decimals), u'#') : u"#,###");
    return Utf16ToUtf8(t);
  }
  void PaintTooltip(HDC dc, const RECT& c) {
    std::string text = Utf16ToUtf8(tipText_);
    HGDIOBJ oldFont = SelectObject(dc, AxisFont());
    RECT measure{0, 0, 400, 0};
    // Measures without drawing; the box then adds 4 pixels on each side and 2 above and below.
    // DT_NOPREFIX keeps an ampersand as a character instead of an underline mark.
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &measure, DT_CALCRECT | DT_NOPREFIX);
    int w = measure.right + 8, h = measure.bottom + 4;
    // Placed right of and below the pointer, then pushed back inside the client area. The inner
    // max keeps the upper bound from going negative when the box is wider than the window.
    int x = std::clamp(static_cast<int>(tipAt_.x) + 12, 0, std::max(0, static_cast<int>(c.right) - w));
    int y = std::clamp(static_cast<int>(tipAt_.y) + 18, 0, std::max(0, static_cast<int>(c.bottom) - h));
    RECT box{x, y, x + w, y + h};
    HBRUSH info = GetSysColorBrush(COLOR_INFOBK);
    FillRect(dc, &box, info);
    FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    SetBkMode(dc, TRANSPARENT);
    RECT t{x + 4, y + 2, x + w - 4, y + h - 2};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_NOPREFIX);
    SelectObject(dc, oldFont);
  }

  // Shared with the child objects handed out, so it can outlive the control.
  std::shared_ptr<State> state_ = std::make_shared<State>();
  com::ConnectionPoint point_;
  HWND hwnd_ = nullptr;
  // Index of the lowest point on the page, which is drawn at the bottom of the plot.
  int first_ = 0;
  HDC paintDc_ = nullptr;
  // Contexts from GetDC that the container has not returned yet.
  std::vector<HDC> lent_;
  std::u16string tipText_;
  bool tipShown_ = false;
  POINT tipAt_{0, 0};
  // The bar the tooltip event was last fired for, or -1 when the pointer is on none.
  LONG tipPoint_ = -1, tipSeries_ = -1;
  int barsDrawn_ = 0;
  HFONT axisFont_ = nullptr;
  int axisFontHeight_ = 0;
};

BarListControl* BarListOf(IUnknown* object) {
  return OwnControlOf<BarListControl, IBarListControl>(object, kOwnBarList);
}

}  // namespace

const com::ServerClass& BarListServerClass() {
  // Built on the first call and kept, so the returned reference stays valid for later callers.
  static const com::ServerClass cls =
      com::MakeServerClass<BarListControl>({&CLSID_BarListControl, "BarListControl Class", "Hosted.BarListControl.1",
                                            "Hosted.BarListControl", "Apartment", nullptr, false});
  return cls;
}

bool ReadBarList(IUnknown* control, BarListView* view) {
  return ReadOwnControl<BarListControl, IBarListControl>(control, kOwnBarList, view);
}

RECT BarRect(IUnknown* control, LONG series, LONG point) {
  BarListControl* b = BarListOf(control);
  return b ? b->BarOf(series, point) : RECT{0, 0, 0, 0};
}

}  // namespace hosted
