// The presentation double of the theme tests.
#include "presentation_double.h"

#include <algorithm>

#include "com/runtime.h"

namespace theme_doubles {

// Answers the presentation interface from public fields that a test sets beforehand. The nested
// Sam part reaches its outer object through METHOD_PROLOGUE and reads selected, viewer or answers
// there at call time, so a changed field shows in the next call.
IMPLEMENT_DYNCREATE(Presentation, CWnd)
BEGIN_INTERFACE_MAP(Presentation, CWnd)
INTERFACE_PART(Presentation, IID_ISAMPresentation, Sam)
END_INTERFACE_MAP()
IMPLEMENT_INTERFACE_PART_UNKNOWN(Presentation, Sam)

HRESULT Presentation::XSam::GetNumberOfSelectedRows(LONG* count) {
  METHOD_PROLOGUE(Presentation, Sam)
  if (!pThis->answers) return E_FAIL;
  *count = static_cast<LONG>(pThis->selected.size());
  return S_OK;
}

// Hands out a CoTaskMemAlloc copy that the caller has to free. The one extra element keeps the
// request above zero bytes when nothing is selected.
HRESULT Presentation::XSam::GetSelectedRows(LONG* count, LONG** rows) {
  METHOD_PROLOGUE(Presentation, Sam)
  *count = static_cast<LONG>(pThis->selected.size());
  *rows = static_cast<LONG*>(CoTaskMemAlloc(sizeof(LONG) * (pThis->selected.size() + 1)));
  std::copy(pThis->selected.begin(), pThis->selected.end(), *rows);
  return S_OK;
}

HRESULT Presentation::XSam::GetParentWindow(CWnd** parent) {
  METHOD_PROLOGUE(Presentation, Sam)
  *parent = pThis->viewer;
  return pThis->viewer ? S_OK : E_FAIL;
}

HRESULT Presentation::XSam::ExpandContextMenu(CMenu* menu) {
  menu->AppendMenu(MF_STRING, kOwnMenuEntry, "Presentation Entry");
  return S_OK;
}

HRESULT Presentation::XSam::SelectAll() {
  METHOD_PROLOGUE(Presentation, Sam)
  ++pThis->selectAll;
  return S_OK;
}

}  // namespace theme_doubles
