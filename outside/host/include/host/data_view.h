// DataViewPlaceholders: the data-view positions no view of this system
// offers, answered once. A view derives from it (directly or through its
// dispatch base) and overrides only the positions it implements: names,
// kinds, columns, values and position 22. Each placeholder answers
// E_NOTIMPL and touches no argument; the two member calls answer empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/interfaces.h"

namespace host {

class DataViewPlaceholders : public IPrDataView {
 public:
  HRESULT Method3(LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method4(LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method6(LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method7(LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method8(LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method9(LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method10(LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method13(LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method14(LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method15(LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method16(LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method17(LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method18(LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method19(LONG_PTR, SHORT, SHORT, SHORT, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method20() override { return E_NOTIMPL; }
  HRESULT Method21(LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method23() override { return E_NOTIMPL; }
  HRESULT Method24(LONG_PTR) override { return E_NOTIMPL; }
  HRESULT ColumnRecords(LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  std::vector<std::string> ViewTexts() override { return {}; }
  std::vector<std::int32_t> ViewNumbers(std::int32_t) override { return {}; }
};

}  // namespace host
