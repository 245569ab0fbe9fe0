// The host add-in part.
#include "host_part.h"

#include "com/runtime.h"

namespace maltroveai {

HRESULT HostAddinPart::ConnectPart(IUnknown* shell, LONG cookie, LONG* connected) {
  // Cleared first, so every failure return reports not connected.
  if (connected) *connected = 0;
  m_nCookie = cookie;
  CComQIPtr<IPrShell> asShell(shell);
  if (!asShell) return E_FAIL;
  m_pShell = asShell;
  // Lets go of a service left from an earlier connection before its pointer is overwritten.
  m_pUIService.Release();
  m_pShell->GetUIService(&m_pUIService.p);
  // The command service is held for the connection; it need not exist.
  m_pCommandService.Release();
  CoCreateInstance(CLSID_PrCommandService, nullptr, 0x17, IID_PrCommandService,
                   reinterpret_cast<void**>(&m_pCommandService.p));
  // Runs last, so the owner's step can already use the shell, the service and the cookie.
  const HRESULT hr = OnConnect();
  if (FAILED(hr)) return hr;
  if (connected) *connected = 1;
  return hr;
}

HRESULT HostAddinPart::DisconnectPart(LONG cookie) {
  // Runs first, while the shell and services are still held; its result is not passed on.
  OnDisconnect(cookie);
  m_pUIService.Release();
  m_pShell.Release();
  m_pAddinManager.Release();
  m_pCommandService.Release();
  return S_OK;
}

IPrAddinManager* HostAddinPart::AddinManager() {
  if (!m_pAddinManager && m_pShell) m_pShell->GetAddinManager(&m_pAddinManager.p);
  return m_pAddinManager;
}

}  // namespace maltroveai
