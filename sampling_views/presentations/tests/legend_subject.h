// A presentation's legend subject for the tests that show a legend: titles
// and rows as set, calls counted, and the rows a bar chart of two event
// series gives.
#pragma once

#include <vector>

#include "com/object.h"
#include "maltrove/presentations/legend.h"

namespace windows_test {

// A presentation's legend subject: titles and rows as set, calls counted.
class LegendSubject : public com::ObjectRoot, public ISAMLegendSubject {
 public:
  using Interfaces = com::InterfaceTable<LegendSubject, ISAMLegendSubject>;
  std::vector<CString> titles;
  std::vector<LegendRow> rows;
  std::vector<LONG> keys;
  int columnCalls = 0;
  HRESULT GetLegendColumns(std::vector<CString>* out, std::vector<CString>* second) override {
    ++columnCalls;
    *out = titles;
    second->clear();
    return S_OK;
  }
  HRESULT GetLegendRows(std::vector<LegendRow>* out, std::vector<LONG>* outKeys, std::vector<LONG>*) override {
    *out = rows;
    *outKeys = keys;
    return S_OK;
  }
  HRESULT Slot5(LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Slot6(LONG_PTR) override { return E_NOTIMPL; }
};

// Two event series of a bar chart, as the chart's legend gives them.
inline void BarChartLegend(LegendSubject& s) {
  s.titles = {"Pr Color Format", "Pr CheckBox Format", "Pr SortInd Format", "Event", "Samples", "Scale"};
  s.rows = {{"Clockticks", "1 ", "2 ", "Clockticks", "12,345", " 1.00000000000x"},
            {"Instructions Retired", "0 ", "0 ", "Instructions Retired", "9,876", " 0.00100000000x"}};
  s.keys = {0, 1};
}

}  // namespace windows_test
