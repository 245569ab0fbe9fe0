// The tool bar's and the legend's view of a presentation: ISAMHeaderSubject
// and ISAMLegendSubject, in slot order. Every presentation carries both in
// its interface map beside the framework's ISAMPresentation and the host's
// IPrDataView; all share the view's identity and reference count.
#pragma once

#include <vector>

#include "classlib/cstring.h"
#include "com/unknown.h"
#include "oleaut/bstr.h"

class CCmdUI;

struct ISAMHeaderSubject : IUnknown {
  // The theme's help file and help id; without a theme both 0 and E_FAIL.
  virtual HRESULT GetHelpInfo(BSTR* helpFile, LONG* helpId) = 0;  // slot 3
  // Enabled and checked state of one tool-bar command (32835 to 32849).
  virtual HRESULT UpdateCommandUI(CCmdUI* state) = 0;  // slot 4
  // Runs one tool-bar button.
  virtual HRESULT ExecuteCommand(UINT id) = 0;  // slot 5
  // The view's status text; E_FAIL when it has none.
  virtual HRESULT GetStatusText(BSTR* text) = 0;  // slot 6
  // The theme's three selection counts; without a theme all -1 and E_FAIL.
  virtual HRESULT GetNumOfSelectedItems(LONG* first, LONG* second, LONG* third) = 0;  // slot 7
};
PELORIN_INTERFACE_ID(ISAMHeaderSubject, "{4480CE0B-4BF8-4822-86AA-6A0850554C61}");

// One legend row: its texts, one per legend column.
using LegendRow = std::vector<CString>;

struct ISAMLegendSubject : IUnknown {
  // The legend's column titles (emptied first) and a second list some
  // presentations fill; true S_OK, false E_FAIL.
  virtual HRESULT GetLegendColumns(std::vector<CString>* titles, std::vector<CString>* second) = 0;  // slot 3
  // One row per data source, the rows' keys (left empty by presentations
  // whose rows carry none) and a third list no presentation fills.
  virtual HRESULT GetLegendRows(std::vector<LegendRow>* rows, std::vector<LONG>* keys,
                                std::vector<LONG>* third) = 0;  // slot 4
  virtual HRESULT Slot5(LONG_PTR word) = 0;                     // slot 5
  virtual HRESULT Slot6(LONG_PTR word) = 0;                     // slot 6
};
PELORIN_INTERFACE_ID(ISAMLegendSubject, "{F2B61EAC-97B5-4822-86AA-6A0850554C61}");
