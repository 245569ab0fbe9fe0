// The hosted bar-list chart (BarListControl): horizontal bars of a grid of
// values (series x points), one row band per point, in one child window
// with a value axis in a 27-pixel strip at the bottom.
//
// Geometry: the plot is the client area above the axis strip. Display
// index 0 is the bottom row; rows grow upward. With scrolling on (140), a
// page shows as many points as the category axis range (82) spans, from the
// first visible point up; with scrolling off all points share the plot.
// Point p lies at data coordinate p + 1 (operation 342), in the middle of
// its band: y(X) = plot bottom - (X - first - 0.5) * pitch, pitch = plot
// height / page. In a band, the visible series take slots from top to
// bottom: a series whose group flag is set shares the slot of the series
// before it (its bar continues where that one's ended); any other series
// opens a slot. A bar is (series width %) of its slot, and the slots take
// (100 - gap %) of the band.
//
// Paint order: the plot is filled white (not with back colour 0x40000000,
// none of its own: then the container alone paints it), event 19 is raised
// (the container paints on the lent device context: background, selection
// bands), then the bars, the axis strip and the tooltip are drawn over that.
// The chart never paints its plot again after event 19.
//
// Slot N of IBarListControl is operation N; unused slots answer E_NOTIMPL.
// Properties whose meaning the callers leave open, as this chart takes them
// (the values the bar-chart view gives in brackets):
//   13 gap % of a band left empty [20]        21 frame: 0 none, 3 a sunken edge [3]
//   23 tick length in pixels [2]              25 value grid lines 0/1 [0]
//   27 value-axis divisions [5]               31 bar style: 2 flat with an outline [2]
//   33 legend shown 0/1 (no legend is drawn) [0]   39 depth in pixels [0]
//   57 back colour, 0x40000000: none of its own [0x40000000]
//   63 most decimals of an axis label [3]     65 title shown 0/1 [0]
//   86 bar scale % of the plot width at the axis maximum [100]
//   92 axis label font height in pixels [13]
//  138 tooltip delay in tens of milliseconds [35]
//  169 value labels 0/1 [0]  171 series names 0/1 [0]  173 stacked 0/1 [0]
//  175 horizontal 0/1 (bars are always horizontal) [1]  177 data table 0/1 [0]
//  230 SetPadding(side, pixels): 0 left, 1 top, 2 right, 3 bottom [(2, 0)]
//  148, 150, 151, 154: the title, footnote and two axis-title text objects;
//       their property 24 is visibility (none is drawn while 0).
//
// Operations:
//    9  GetWindow(out hwnd)
//   59  SetTooltipText(text)          the text the chart's own tooltip shows (set while answering event 31)
//  140  SetScrolling(flag)
//  143  GetSeriesCollection, 144 GetAxisCollection: item i is the collection's slot 8
//       (axes: 0 the value axis, 1 unused, 2 the category axis)
//  187  SetValue(series, point, value)
//  228  DataLayout(code, a, b, out n): 1 with (series, points) sizes the grid (values 0.0); 1 with (0, 0)
//       changes nothing; 3 with (series, 0) makes the series objects; answers the point count
//  229  Redraw(what): 1 values, 3 appearance
//  235  ScrollStep(direction): 1 down (toward display index 0), 0 up; raises 20
//  237  Query(code, in, out):
//         9  in the 4-byte integer 2: the visible range ((points - shown) << 16) | first, a 4-byte
//            integer; past 65,535 in either half it cannot be packed and answers E_BOUNDS
//       109  the same range unpacked: an 8-byte integer ((points - shown) << 32) | first
//         3  in (row << 16) | 0xFFFF: the row's position, x in the low and y in the high 16 bits, signed;
//            a row outside the grid answers (9999, 9999)
//       103  in the row as a 4- or 8-byte integer: an 8-byte integer (y << 32) | (x & 0xFFFFFFFF)
//         0  lends the chart's device context (the paint context during event 19) as a 4-byte integer
//         1  in that integer: takes it back
//  248  RefreshAxes()
//  253  ClearData(mask): 0x08000000 the values only (to 0.0); any other bit as well: the points and
//       series too, and the first visible point goes back to 0
//  256  HitTest(x, y, out part, out point, out third): 3 on a bar (third = series), 4 in a row's band
//       beside the bars (third = -1), 5 in the axis strip, 0 elsewhere; point = display index or -1
//  342  DataToPixel(point coordinate, value, out x, out y)
// Series properties: 32 fill colour, 48 outline colour, 40 width % of the slot, 58 visible, 60 group flag.
// Axis properties: 10 maximum (0: the largest value), 18 log base (0 linear), 40 the least band height in
// fit mode below which bands draw no outline, 66 labels shown 0/1, 82 range (minimum, maximum).
//
// Events (DIID_BarListControlEvents): 1 double click (short x, short y, short part, long point, short*);
// 19 paint (short width, short height, long first, short*); 20 view changed (short reason: 1 scroll,
// 2 resize, 3 data; short 0, long first, short*); 21 button down (short x, short y, long point, short part,
// long series, short*); 22 mouse move (short x, short y, short*); 23 left button up (short x, short y,
// short*); 24 right button up (short x, short y, short*); 25 key (short code, short shift, short*);
// 31 tooltip wanted (short part, short series, long point, short*): the handler sets the text with 59.
#pragma once

#include <string>
#include <vector>

#include "base/guid.h"
#include "gdi/wingdi.h"
#include "hosted_controls/grid.h"
#include "oleaut/dispatch.h"

inline constexpr CLSID CLSID_BarListControl = MakeGuid("{608E8B11-3690-11D1-8FD4-00AA00BD091C}");
inline constexpr IID DIID_BarListControlEvents = MakeGuid("{5E3C7A81-2B6D-4F0E-9C41-7D2A90B1E3F5}");

struct IChartSeries : IDispatch {
  // clang-format off
  HOSTED_RESERVED(7) HOSTED_RESERVED(8) HOSTED_RESERVED(9) HOSTED_RESERVED(10) HOSTED_RESERVED(11)
  HOSTED_RESERVED(12) HOSTED_RESERVED(13) HOSTED_RESERVED(14) HOSTED_RESERVED(15) HOSTED_RESERVED(16)
  HOSTED_RESERVED(17) HOSTED_RESERVED(18) HOSTED_RESERVED(19) HOSTED_RESERVED(20) HOSTED_RESERVED(21)
  HOSTED_RESERVED(22) HOSTED_RESERVED(23) HOSTED_RESERVED(24) HOSTED_RESERVED(25) HOSTED_RESERVED(26)
  HOSTED_RESERVED(27) HOSTED_RESERVED(28) HOSTED_RESERVED(29) HOSTED_RESERVED(30) HOSTED_RESERVED(31)
      // clang-format on
      virtual HRESULT put_FillColor(LONG color) = 0;  // 32

  // clang-format off
  HOSTED_RESERVED(33) HOSTED_RESERVED(34) HOSTED_RESERVED(35) HOSTED_RESERVED(36) HOSTED_RESERVED(37)
  HOSTED_RESERVED(38) HOSTED_RESERVED(39)
      // clang-format on
      virtual HRESULT put_Width(LONG percent) = 0;  // 40

  // clang-format off
  HOSTED_RESERVED(41) HOSTED_RESERVED(42) HOSTED_RESERVED(43) HOSTED_RESERVED(44) HOSTED_RESERVED(45)
  HOSTED_RESERVED(46) HOSTED_RESERVED(47)
      // clang-format on
      virtual HRESULT put_LineColor(LONG color) = 0;  // 48

  // clang-format off
  HOSTED_RESERVED(49) HOSTED_RESERVED(50) HOSTED_RESERVED(51) HOSTED_RESERVED(52) HOSTED_RESERVED(53)
  HOSTED_RESERVED(54) HOSTED_RESERVED(55) HOSTED_RESERVED(56) HOSTED_RESERVED(57)
      // clang-format on
      virtual HRESULT put_Visible(VARIANT_BOOL visible) = 0;  // 58

  // clang-format off
  HOSTED_RESERVED(59)
  // clang-format on
  virtual HRESULT put_Grouped(LONG flag) = 0;  // 60
};
PELORIN_INTERFACE_ID(IChartSeries, "{1D3266C1-745C-11D0-9223-00A0244D2920}");

struct IChartSeriesCollection : IDispatch {
  virtual HRESULT get_Count(LONG* count) = 0;                   // 7
  virtual HRESULT Item(LONG index, IChartSeries** series) = 0;  // 8
};
PELORIN_INTERFACE_ID(IChartSeriesCollection, "{1D3266D1-745C-11D0-9223-00A0244D2920}");

struct IChartAxis : IDispatch {
  // clang-format off
  HOSTED_RESERVED(7) HOSTED_RESERVED(8) HOSTED_RESERVED(9)
      // clang-format on
      virtual HRESULT put_Maximum(DOUBLE value) = 0;  // 10

  // clang-format off
  HOSTED_RESERVED(11) HOSTED_RESERVED(12) HOSTED_RESERVED(13) HOSTED_RESERVED(14) HOSTED_RESERVED(15)
  HOSTED_RESERVED(16) HOSTED_RESERVED(17)
      // clang-format on
      virtual HRESULT put_LogBase(DOUBLE base) = 0;  // 18

  // clang-format off
  HOSTED_RESERVED(19) HOSTED_RESERVED(20) HOSTED_RESERVED(21) HOSTED_RESERVED(22) HOSTED_RESERVED(23)
  HOSTED_RESERVED(24) HOSTED_RESERVED(25) HOSTED_RESERVED(26) HOSTED_RESERVED(27) HOSTED_RESERVED(28)
  HOSTED_RESERVED(29) HOSTED_RESERVED(30) HOSTED_RESERVED(31) HOSTED_RESERVED(32) HOSTED_RESERVED(33)
  HOSTED_RESERVED(34) HOSTED_RESERVED(35) HOSTED_RESERVED(36) HOSTED_RESERVED(37) HOSTED_RESERVED(38)
  HOSTED_RESERVED(39)
      // clang-format on
      virtual HRESULT put_MinimumBand(DOUBLE pixels) = 0;  // 40

  // clang-format off
  HOSTED_RESERVED(41) HOSTED_RESERVED(42) HOSTED_RESERVED(43) HOSTED_RESERVED(44) HOSTED_RESERVED(45)
  HOSTED_RESERVED(46) HOSTED_RESERVED(47) HOSTED_RESERVED(48) HOSTED_RESERVED(49) HOSTED_RESERVED(50)
  HOSTED_RESERVED(51) HOSTED_RESERVED(52) HOSTED_RESERVED(53) HOSTED_RESERVED(54) HOSTED_RESERVED(55)
  HOSTED_RESERVED(56) HOSTED_RESERVED(57) HOSTED_RESERVED(58) HOSTED_RESERVED(59) HOSTED_RESERVED(60)
  HOSTED_RESERVED(61) HOSTED_RESERVED(62) HOSTED_RESERVED(63) HOSTED_RESERVED(64) HOSTED_RESERVED(65)
      // clang-format on
      virtual HRESULT put_ShowLabels(LONG flag) = 0;  // 66

  // clang-format off
  HOSTED_RESERVED(67) HOSTED_RESERVED(68) HOSTED_RESERVED(69) HOSTED_RESERVED(70) HOSTED_RESERVED(71)
  HOSTED_RESERVED(72) HOSTED_RESERVED(73) HOSTED_RESERVED(74) HOSTED_RESERVED(75) HOSTED_RESERVED(76)
  HOSTED_RESERVED(77) HOSTED_RESERVED(78) HOSTED_RESERVED(79) HOSTED_RESERVED(80) HOSTED_RESERVED(81)
      // clang-format on
      virtual HRESULT SetRange(DOUBLE minimum, DOUBLE maximum) = 0;  // 82
};
PELORIN_INTERFACE_ID(IChartAxis, "{1D3266C2-745C-11D0-9223-00A0244D2920}");

struct IChartAxisCollection : IDispatch {
  virtual HRESULT get_Count(LONG* count) = 0;               // 7
  virtual HRESULT Item(LONG index, IChartAxis** axis) = 0;  // 8
};
PELORIN_INTERFACE_ID(IChartAxisCollection, "{1D3266D2-745C-11D0-9223-00A0244D2920}");

struct IChartText : IDispatch {
  // clang-format off
  HOSTED_RESERVED(7) HOSTED_RESERVED(8) HOSTED_RESERVED(9) HOSTED_RESERVED(10) HOSTED_RESERVED(11)
  HOSTED_RESERVED(12) HOSTED_RESERVED(13) HOSTED_RESERVED(14) HOSTED_RESERVED(15) HOSTED_RESERVED(16)
  HOSTED_RESERVED(17) HOSTED_RESERVED(18) HOSTED_RESERVED(19) HOSTED_RESERVED(20) HOSTED_RESERVED(21)
  HOSTED_RESERVED(22) HOSTED_RESERVED(23)
      // clang-format on
      virtual HRESULT put_Visible(LONG flag) = 0;  // 24
};
PELORIN_INTERFACE_ID(IChartText, "{9F37C448-98F3-11D1-9C3B-00A0244D2920}");

#define HOSTED_PROPERTY(n, name) virtual HRESULT name(LONG value) = 0;  // n

struct IBarListControl : IDispatch {
  // clang-format off
  HOSTED_RESERVED(7) HOSTED_RESERVED(8)
      // clang-format on
      virtual HRESULT GetWindow(LONG* hwnd) = 0;  // 9

  // clang-format off
  HOSTED_RESERVED(10) HOSTED_RESERVED(11) HOSTED_RESERVED(12)
      // clang-format on
      HOSTED_PROPERTY(13, put_Gap)
      // clang-format off
  HOSTED_RESERVED(14) HOSTED_RESERVED(15) HOSTED_RESERVED(16) HOSTED_RESERVED(17) HOSTED_RESERVED(18)
  HOSTED_RESERVED(19) HOSTED_RESERVED(20)
      // clang-format on
      HOSTED_PROPERTY(21, put_Frame)
      // clang-format off
  HOSTED_RESERVED(22)
      // clang-format on
      HOSTED_PROPERTY(23, put_TickLength)
      // clang-format off
  HOSTED_RESERVED(24)
      // clang-format on
      HOSTED_PROPERTY(25, put_GridLines)
      // clang-format off
  HOSTED_RESERVED(26)
      // clang-format on
      HOSTED_PROPERTY(27, put_Divisions)
      // clang-format off
  HOSTED_RESERVED(28) HOSTED_RESERVED(29) HOSTED_RESERVED(30)
      // clang-format on
      HOSTED_PROPERTY(31, put_BarStyle)
      // clang-format off
  HOSTED_RESERVED(32)
      // clang-format on
      HOSTED_PROPERTY(33, put_Legend)
      // clang-format off
  HOSTED_RESERVED(34) HOSTED_RESERVED(35) HOSTED_RESERVED(36) HOSTED_RESERVED(37) HOSTED_RESERVED(38)
      // clang-format on
      HOSTED_PROPERTY(39, put_Depth)
      // clang-format off
  HOSTED_RESERVED(40) HOSTED_RESERVED(41) HOSTED_RESERVED(42) HOSTED_RESERVED(43) HOSTED_RESERVED(44)
  HOSTED_RESERVED(45) HOSTED_RESERVED(46) HOSTED_RESERVED(47) HOSTED_RESERVED(48) HOSTED_RESERVED(49)
  HOSTED_RESERVED(50) HOSTED_RESERVED(51) HOSTED_RESERVED(52) HOSTED_RESERVED(53) HOSTED_RESERVED(54)
  HOSTED_RESERVED(55) HOSTED_RESERVED(56)
      // clang-format on
      HOSTED_PROPERTY(57, put_BackColor)
      // clang-format off
  HOSTED_RESERVED(58)
      // clang-format on
      virtual HRESULT SetTooltipText(BSTR text) = 0;  // 59

  // clang-format off
  HOSTED_RESERVED(60) HOSTED_RESERVED(61) HOSTED_RESERVED(62)
      // clang-format on
      HOSTED_PROPERTY(63, put_LabelDecimals)
      // clang-format off
  HOSTED_RESERVED(64)
      // clang-format on
      HOSTED_PROPERTY(65, put_Title)
      // clang-format off
  HOSTED_RESERVED(66) HOSTED_RESERVED(67) HOSTED_RESERVED(68) HOSTED_RESERVED(69) HOSTED_RESERVED(70)
  HOSTED_RESERVED(71) HOSTED_RESERVED(72) HOSTED_RESERVED(73) HOSTED_RESERVED(74) HOSTED_RESERVED(75)
  HOSTED_RESERVED(76) HOSTED_RESERVED(77) HOSTED_RESERVED(78) HOSTED_RESERVED(79) HOSTED_RESERVED(80)
  HOSTED_RESERVED(81) HOSTED_RESERVED(82) HOSTED_RESERVED(83) HOSTED_RESERVED(84) HOSTED_RESERVED(85)
      // clang-format on
      HOSTED_PROPERTY(86, put_BarScale)
      // clang-format off
  HOSTED_RESERVED(87) HOSTED_RESERVED(88) HOSTED_RESERVED(89) HOSTED_RESERVED(90) HOSTED_RESERVED(91)
      // clang-format on
      HOSTED_PROPERTY(92, put_AxisFontHeight)
      // clang-format off
  HOSTED_RESERVED(93) HOSTED_RESERVED(94) HOSTED_RESERVED(95) HOSTED_RESERVED(96) HOSTED_RESERVED(97)
  HOSTED_RESERVED(98) HOSTED_RESERVED(99) HOSTED_RESERVED(100) HOSTED_RESERVED(101) HOSTED_RESERVED(102)
  HOSTED_RESERVED(103) HOSTED_RESERVED(104) HOSTED_RESERVED(105) HOSTED_RESERVED(106) HOSTED_RESERVED(107)
  HOSTED_RESERVED(108) HOSTED_RESERVED(109) HOSTED_RESERVED(110) HOSTED_RESERVED(111) HOSTED_RESERVED(112)
  HOSTED_RESERVED(113) HOSTED_RESERVED(114) HOSTED_RESERVED(115) HOSTED_RESERVED(116) HOSTED_RESERVED(117)
  HOSTED_RESERVED(118) HOSTED_RESERVED(119) HOSTED_RESERVED(120) HOSTED_RESERVED(121) HOSTED_RESERVED(122)
  HOSTED_RESERVED(123) HOSTED_RESERVED(124) HOSTED_RESERVED(125) HOSTED_RESERVED(126) HOSTED_RESERVED(127)
  HOSTED_RESERVED(128) HOSTED_RESERVED(129) HOSTED_RESERVED(130) HOSTED_RESERVED(131) HOSTED_RESERVED(132)
  HOSTED_RESERVED(133) HOSTED_RESERVED(134) HOSTED_RESERVED(135) HOSTED_RESERVED(136) HOSTED_RESERVED(137)
      // clang-format on
      HOSTED_PROPERTY(138, put_TooltipDelay)
      // clang-format off
  HOSTED_RESERVED(139)
      // clang-format on
      virtual HRESULT SetScrolling(VARIANT_BOOL on) = 0;  // 140

  // clang-format off
  HOSTED_RESERVED(141) HOSTED_RESERVED(142)
      // clang-format on
      virtual HRESULT GetSeriesCollection(IChartSeriesCollection** series) = 0;  // 143
  virtual HRESULT GetAxisCollection(IChartAxisCollection** axes) = 0;            // 144

  // clang-format off
  HOSTED_RESERVED(145) HOSTED_RESERVED(146) HOSTED_RESERVED(147)
      // clang-format on
      virtual HRESULT GetTitle(IChartText** text) = 0;  // 148

  // clang-format off
  HOSTED_RESERVED(149)
  // clang-format on
  virtual HRESULT GetFootnote(IChartText** text) = 0;        // 150
  virtual HRESULT GetValueAxisTitle(IChartText** text) = 0;  // 151

  // clang-format off
  HOSTED_RESERVED(152) HOSTED_RESERVED(153)
      // clang-format on
      virtual HRESULT GetCategoryAxisTitle(IChartText** text) = 0;  // 154

  // clang-format off
  HOSTED_RESERVED(155) HOSTED_RESERVED(156) HOSTED_RESERVED(157) HOSTED_RESERVED(158) HOSTED_RESERVED(159)
  HOSTED_RESERVED(160) HOSTED_RESERVED(161) HOSTED_RESERVED(162) HOSTED_RESERVED(163) HOSTED_RESERVED(164)
  HOSTED_RESERVED(165) HOSTED_RESERVED(166) HOSTED_RESERVED(167) HOSTED_RESERVED(168)
      // clang-format on
      HOSTED_PROPERTY(169, put_ValueLabels)
      // clang-format off
  HOSTED_RESERVED(170)
      // clang-format on
      HOSTED_PROPERTY(171, put_SeriesNames)
      // clang-format off
  HOSTED_RESERVED(172)
      // clang-format on
      HOSTED_PROPERTY(173, put_Stacked)
      // clang-format off
  HOSTED_RESERVED(174)
      // clang-format on
      HOSTED_PROPERTY(175, put_Horizontal)
      // clang-format off
  HOSTED_RESERVED(176)
      // clang-format on
      HOSTED_PROPERTY(177, put_DataTable)
      // clang-format off
  HOSTED_RESERVED(178) HOSTED_RESERVED(179) HOSTED_RESERVED(180) HOSTED_RESERVED(181) HOSTED_RESERVED(182)
  HOSTED_RESERVED(183) HOSTED_RESERVED(184) HOSTED_RESERVED(185) HOSTED_RESERVED(186)
      // clang-format on
      virtual HRESULT SetValue(LONG series, LONG point, DOUBLE value) = 0;  // 187

  // clang-format off
  HOSTED_RESERVED(188) HOSTED_RESERVED(189) HOSTED_RESERVED(190) HOSTED_RESERVED(191) HOSTED_RESERVED(192)
  HOSTED_RESERVED(193) HOSTED_RESERVED(194) HOSTED_RESERVED(195) HOSTED_RESERVED(196) HOSTED_RESERVED(197)
  HOSTED_RESERVED(198) HOSTED_RESERVED(199) HOSTED_RESERVED(200) HOSTED_RESERVED(201) HOSTED_RESERVED(202)
  HOSTED_RESERVED(203) HOSTED_RESERVED(204) HOSTED_RESERVED(205) HOSTED_RESERVED(206) HOSTED_RESERVED(207)
  HOSTED_RESERVED(208) HOSTED_RESERVED(209) HOSTED_RESERVED(210) HOSTED_RESERVED(211) HOSTED_RESERVED(212)
  HOSTED_RESERVED(213) HOSTED_RESERVED(214) HOSTED_RESERVED(215) HOSTED_RESERVED(216) HOSTED_RESERVED(217)
  HOSTED_RESERVED(218) HOSTED_RESERVED(219) HOSTED_RESERVED(220) HOSTED_RESERVED(221) HOSTED_RESERVED(222)
  HOSTED_RESERVED(223) HOSTED_RESERVED(224) HOSTED_RESERVED(225) HOSTED_RESERVED(226) HOSTED_RESERVED(227)
      // clang-format on
      virtual HRESULT DataLayout(LONG code, LONG a, LONG b, LONG* out) = 0;  // 228
  virtual HRESULT Redraw(LONG what) = 0;                                     // 229
  virtual HRESULT SetPadding(LONG side, LONG pixels) = 0;                    // 230

  // clang-format off
  HOSTED_RESERVED(231) HOSTED_RESERVED(232) HOSTED_RESERVED(233) HOSTED_RESERVED(234)
      // clang-format on
      virtual HRESULT ScrollStep(LONG direction) = 0;  // 235

  // clang-format off
  HOSTED_RESERVED(236)
  // clang-format on
  virtual HRESULT Query(LONG code, VARIANT in, VARIANT* out) = 0;  // 237

  // clang-format off
  HOSTED_RESERVED(238) HOSTED_RESERVED(239) HOSTED_RESERVED(240) HOSTED_RESERVED(241) HOSTED_RESERVED(242)
  HOSTED_RESERVED(243) HOSTED_RESERVED(244) HOSTED_RESERVED(245) HOSTED_RESERVED(246) HOSTED_RESERVED(247)
      // clang-format on
      virtual HRESULT RefreshAxes() = 0;  // 248

  // clang-format off
  HOSTED_RESERVED(249) HOSTED_RESERVED(250) HOSTED_RESERVED(251) HOSTED_RESERVED(252)
      // clang-format on
      virtual HRESULT ClearData(LONG mask) = 0;  // 253

  // clang-format off
  HOSTED_RESERVED(254) HOSTED_RESERVED(255)
      // clang-format on
      virtual HRESULT HitTest(LONG x, LONG y, LONG* part, LONG* point, LONG* third) = 0;  // 256

  // clang-format off
  HOSTED_RESERVED(257) HOSTED_RESERVED(258) HOSTED_RESERVED(259) HOSTED_RESERVED(260) HOSTED_RESERVED(261)
  HOSTED_RESERVED(262) HOSTED_RESERVED(263) HOSTED_RESERVED(264) HOSTED_RESERVED(265) HOSTED_RESERVED(266)
  HOSTED_RESERVED(267) HOSTED_RESERVED(268) HOSTED_RESERVED(269) HOSTED_RESERVED(270) HOSTED_RESERVED(271)
  HOSTED_RESERVED(272) HOSTED_RESERVED(273) HOSTED_RESERVED(274) HOSTED_RESERVED(275) HOSTED_RESERVED(276)
  HOSTED_RESERVED(277) HOSTED_RESERVED(278) HOSTED_RESERVED(279) HOSTED_RESERVED(280) HOSTED_RESERVED(281)
  HOSTED_RESERVED(282) HOSTED_RESERVED(283) HOSTED_RESERVED(284) HOSTED_RESERVED(285) HOSTED_RESERVED(286)
  HOSTED_RESERVED(287) HOSTED_RESERVED(288) HOSTED_RESERVED(289) HOSTED_RESERVED(290) HOSTED_RESERVED(291)
  HOSTED_RESERVED(292) HOSTED_RESERVED(293) HOSTED_RESERVED(294) HOSTED_RESERVED(295) HOSTED_RESERVED(296)
  HOSTED_RESERVED(297) HOSTED_RESERVED(298) HOSTED_RESERVED(299) HOSTED_RESERVED(300) HOSTED_RESERVED(301)
  HOSTED_RESERVED(302) HOSTED_RESERVED(303) HOSTED_RESERVED(304) HOSTED_RESERVED(305) HOSTED_RESERVED(306)
  HOSTED_RESERVED(307) HOSTED_RESERVED(308) HOSTED_RESERVED(309) HOSTED_RESERVED(310) HOSTED_RESERVED(311)
  HOSTED_RESERVED(312) HOSTED_RESERVED(313) HOSTED_RESERVED(314) HOSTED_RESERVED(315) HOSTED_RESERVED(316)
  HOSTED_RESERVED(317) HOSTED_RESERVED(318) HOSTED_RESERVED(319) HOSTED_RESERVED(320) HOSTED_RESERVED(321)
  HOSTED_RESERVED(322) HOSTED_RESERVED(323) HOSTED_RESERVED(324) HOSTED_RESERVED(325) HOSTED_RESERVED(326)
  HOSTED_RESERVED(327) HOSTED_RESERVED(328) HOSTED_RESERVED(329) HOSTED_RESERVED(330) HOSTED_RESERVED(331)
  HOSTED_RESERVED(332) HOSTED_RESERVED(333) HOSTED_RESERVED(334) HOSTED_RESERVED(335) HOSTED_RESERVED(336)
  HOSTED_RESERVED(337) HOSTED_RESERVED(338) HOSTED_RESERVED(339) HOSTED_RESERVED(340) HOSTED_RESERVED(341)
      // clang-format on
      virtual HRESULT DataToPixel(DOUBLE point, DOUBLE value, LONG* x, LONG* y) = 0;  // 342
};
PELORIN_INTERFACE_ID(IBarListControl, "{608E8B10-3690-11D1-8FD4-00AA00BD091C}");

namespace hosted {

enum BarListEvent : DISPID {
  kBarDoubleClick = 1,
  kBarPaint = 19,
  kBarViewChanged = 20,
  kBarButtonDown = 21,
  kBarMouseMove = 22,
  kBarButtonUp = 23,
  kBarRightClick = 24,
  kBarKey = 25,
  kBarTooltip = 31,
};

// Query codes of operation 237 (3 and 9 are the packed forms, 103 and 109 the wide ones).
enum BarListQuery : LONG {
  kLendDc = 0,
  kReturnDc = 1,
  kRowPosition = 3,
  kVisibleRange = 9,
  kRowPositionWide = 103,
  kVisibleRangeWide = 109
};
// Part codes of operation 256.
enum BarListPart : LONG { kPartNone = 0, kPartBar = 3, kPartBand = 4, kPartAxis = 5 };

inline constexpr int kBarAxisStrip = 27;

struct BarSeriesView {
  COLORREF fill, line;
  int widthPercent;
  bool visible;
  bool grouped;
};
struct BarListView {
  int series = 0, points = 0;
  std::vector<double> values;  // series-major: values[s * points + p]
  std::vector<BarSeriesView> seriesView;
  int first = 0;     // first visible point
  int shown = 0;     // points in view
  double pitch = 0;  // band height in pixels
  bool scrolling = true;
  double valueMax = 0, logBase = 0;
  double categoryMin = 0, categoryMax = 0;
  std::u16string tooltip;   // the text shown now ("" none)
  int barsDrawn = 0;        // bars drawn by the last paint
  std::vector<long> props;  // appearance properties by slot (0 when never set), up to 230
};
bool ReadBarList(IUnknown* control, BarListView* view);
// The rectangle of point p's bar of series s as last laid out (empty when not drawn).
RECT BarRect(IUnknown* control, LONG series, LONG point);

}  // namespace hosted
