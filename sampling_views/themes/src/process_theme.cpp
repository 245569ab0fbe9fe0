// The process theme.
#include "maltrove/themes/process_theme.h"

#include "classlib/module.h"
#include "com/runtime.h"
#include "maltrove/data/column_keys.h"
#include "maltrove/data/settings.h"
#include "maltrove/module.h"

IMPLEMENT_DYNCREATE(PrSamProcessTheme, PrSamTheme)
BEGIN_MESSAGE_MAP(PrSamProcessTheme, PrSamTheme)
END_MESSAGE_MAP()

namespace {
constexpr UINT kStrProcesses = 1011;
constexpr int kKeyProcessName = 1;
constexpr int kKeyProcessID = 12;
constexpr long kHelpID = 3500;
constexpr short kHexFormat = 1;

CString Key(int index) {
  CString key;
  PrSamColumnKeys::Instance()->GetKey(index, key);
  return key;
}
}  // namespace

PrSamProcessTheme::PrSamProcessTheme() {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  m_strThemeName = AfxLoadString(kStrProcesses);
  m_strFocusColName = Key(kKeyProcessName);
}

bool PrSamProcessTheme::DoUpdate(IPrDataObject* dataObject, LONG hint, CObject* object) {
  PrSamTheme::DoUpdate(dataObject, hint, object);
  return DoRefresh();
}

bool PrSamProcessTheme::DoRefresh() {
  PrSamTheme::DoRefresh();
  const bool ok = QueryRowset();
  if (ok) UpdateAllViews(nullptr, kHintNewRowset, nullptr);
  return ok;
}

bool PrSamProcessTheme::GetThemeF1HelpID(long* id) {
  if (id) *id = kHelpID;
  return true;
}

bool PrSamProcessTheme::UpdateDataFormats() {
  if (!PrSamTheme::UpdateDataFormats()) return true;
  bool hex = false;
  SerializePIDAsHexSetting(hex, false);
  if (!hex) return true;
  CString key = Key(kKeyProcessID);
  std::vector<long> positions;
  FindColNamePositions(&key, positions);
  for (long position : positions)
    if (position >= 1 && static_cast<std::size_t>(position) <= m_DataFormats.size())
      m_DataFormats[static_cast<std::size_t>(position - 1)] = kHexFormat;
  return true;
}

CComPtr<IPrVelmoraRequest2> PrSamProcessTheme::MakeRequest(CComPtr<IPrVelmoraRequest2>& slot, LONG kind,
                                                           bool metered) {
  if (slot) return slot;
  CComPtr<IPrDataObject> dataObject = GetThemeIPrDO();
  CComPtr<IPrVelmoraRequest2> request;
  if (FAILED(CoCreateInstance(CLSID_PrVelmoraRequest, nullptr, CLSCTX_ALL, IID_IPrVelmoraRequest2,
                              reinterpret_cast<void**>(&request.p))) ||
      !request)
    return {};
  request->SetKind(kind);
  slot = request;  // kept first: the meter below asks for this very request
  if (metered) PREPARE_PROGRESS_METER(static_cast<UINT>(GetThemeMessage()), 0, 100);
  request->AddDataObject(dataObject);
  if (metered) CLEAN_PROGRESS_METER();
  return slot;
}

CComPtr<IPrVelmoraRequest2> PrSamProcessTheme::GetProcessorVelmoraRequest() {
  return MakeRequest(m_pProcessorRequest, kKindProcessorProcesses, true);
}

CComPtr<IPrVelmoraRequest2> PrSamProcessTheme::GetGeneralVelmoraRequest() {
  return MakeRequest(m_pGeneralRequest, kKindProcesses, false);
}
