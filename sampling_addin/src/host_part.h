// The host add-in part shared by the sampling add-in and the coordinator:
// the IPrAddin connection (connect keeps the shell, its user-interface
// service and a command service, runs the owner's own connect step and
// reports connected; disconnect runs the owner's step and lets everything
// go), the add-in manager asked of the shell once and kept, and the
// connection cookie the host gave.
#pragma once

#include "com/ptr.h"
#include "host/addins.h"

namespace maltroveai {

class HostAddinPart {
 public:
  virtual ~HostAddinPart() = default;

  // IPrAddin slots 7 and 8, with the owner's steps.
  HRESULT ConnectPart(IUnknown* shell, LONG cookie, LONG* connected);
  HRESULT DisconnectPart(LONG cookie);

  IPrShell* Shell() const { return m_pShell; }
  IPrUIService* UIService() const { return m_pUIService; }
  // Asked of the shell (slot 8) on first need and kept; null without one.
  IPrAddinManager* AddinManager();
  LONG Cookie() const { return m_nCookie; }

 protected:
  virtual HRESULT OnConnect() = 0;
  virtual HRESULT OnDisconnect(LONG) { return S_OK; }

 private:
  CComPtr<IUnknown> m_pCommandService;
  CComPtr<IPrUIService> m_pUIService;
  CComPtr<IPrShell> m_pShell;
  CComPtr<IPrAddinManager> m_pAddinManager;
  LONG m_nCookie = 0;
};

// The IPrAddin face of an owner deriving from HostAddinPart.
template <class Base>
class AddinConnection : public Base, public IPrAddin {
 public:
  HRESULT Connect(IUnknown* shell, LONG cookie, LONG* connected) override {
    return this->ConnectPart(shell, cookie, connected);
  }
  HRESULT Disconnect(LONG cookie) override { return this->DisconnectPart(cookie); }
};

}  // namespace maltroveai
