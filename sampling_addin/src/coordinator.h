// SampCoordinator: the second host add-in of the module. Connected, it tells
// the host that the sampling viewer is the viewer of every sampling object
// kind (eight registrations, the object-kind service asked of the shell
// before each). It has no disconnect step, no connection point and sends no
// event.
#pragma once

#include "MaltroveAI/ids.h"
#include "com/object.h"
#include "host_part.h"
#include "oleaut/errorinfo.h"

namespace maltroveai {

class SampCoordinator : public com::ObjectRoot,
                        public ISupportErrorInfo,
                        public ISampCoordinator,
                        public AddinConnection<HostAddinPart> {
 public:
  using Interfaces = com::InterfaceTable<SampCoordinator, ISampCoordinator, com::Via<IDispatch, ISampCoordinator>,
                                         IPrAddin, ISupportErrorInfo>;

  // IDispatch of both dual interfaces: ISampCoordinator's (no members).
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                 UINT* argErr) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == IID_ISampCoordinator ? S_OK : S_FALSE; }

 protected:
  HRESULT OnConnect() override;
};

}  // namespace maltroveai
