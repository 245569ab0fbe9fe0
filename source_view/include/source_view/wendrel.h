// The source view consumer: the class SVGeneralConsumer of the Wendrel
// server, its default interface ISVGeneralConsumer (dual; dispatch ids
// 0x11-0x23 as its type library WENDRELLib gives them) and the identifiers
// of the library.
#pragma once

#include "oleaut/dispatch.h"

inline constexpr CLSID CLSID_SVGeneralConsumer = MakeGuid("{EF7A5ABD-5D3D-405A-B177-BF2F23D3C1D7}");
inline constexpr GUID LIBID_WENDRELLib = MakeGuid("{C9B0B7BE-84F9-4184-A500-CF242FD5AA6F}");

struct ISVGeneralConsumer : IDispatch {
  virtual HRESULT SetShellReference(IUnknown* pShell) = 0;
  virtual HRESULT SetVisualProperties(VARIANT_BOOL bRedraw) = 0;
  virtual HRESULT SetHighlightScheme(VARIANT_BOOL bRedraw) = 0;
  virtual HRESULT GetTuningAdvice() = 0;
  virtual HRESULT Find() = 0;
  virtual HRESULT SelectAll() = 0;
  virtual HRESULT Export() = 0;
  virtual HRESULT Print() = 0;
  virtual HRESULT Copy() = 0;
  virtual HRESULT OnUpdateCopy(BSTR* newText, LONG* stateFlag) = 0;
  virtual HRESULT FindNext() = 0;
  virtual HRESULT OnUpdateFindNext(BSTR* pText, LONG* pState) = 0;
};
PELORIN_INTERFACE_ID(ISVGeneralConsumer, "{614C72DE-F01A-4A7A-9DE0-83039FA58985}");

namespace wendrel {
// Dispatch ids of ISVGeneralConsumer.
enum : DISPID {
  kDispSetShellReference = 0x11,
  kDispSetVisualProperties = 0x12,
  kDispSetHighlightScheme = 0x19,
  kDispGetTuningAdvice = 0x1A,
  kDispFind = 0x1B,
  kDispSelectAll = 0x1C,
  kDispExport = 0x1D,
  kDispPrint = 0x1E,
  kDispCopy = 0x1F,
  kDispOnUpdateCopy = 0x20,
  kDispFindNext = 0x22,
  kDispOnUpdateFindNext = 0x23,
};
}  // namespace wendrel
