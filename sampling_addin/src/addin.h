// SamplingAddin: the sampling add-in the host loads, one per process.
//
// Connecting initialises the sampling component, registers the add-in as
// the creator of every sampling object kind (and the viewer for drill-downs),
// registers the navigator's three node types, adds the Module Resolution
// command, hands the shell to the sampling views and subscribes to the
// workspace manager's events. The host then opens result files through it
// (its own file dialog, or IPrFileOpener) and hands it data objects to show
// (OnCreateSamplingInstance), which it completes into sampling views and
// opens in child frames holding the sampling viewer, reusing a presentation
// already shown when the create context asks for it. When the workspace
// removes a result, the add-in deletes the result's raw files and their
// databases.
//
// The host's thread only; no locks of its own.
#pragma once

#include <string>
#include <vector>

#include "MaltroveAI/ids.h"
#include "com/connection.h"
#include "com/object.h"
#include "com/persist.h"
#include "frames.h"
#include "host_part.h"
#include "maltrove/excel_report/excel_report.h"
#include "maltrove/sampling.h"
#include "oleaut/errorinfo.h"

namespace maltroveai {

// The module's counted shell, set at connect and emptied at disconnect.
CComPtr<IPrShell> ModuleShell();
void SetModuleShell(IPrShell* shell);
// The module file's full path ("" when it cannot be told).
std::string ModuleFilePath();

class SamplingAddin : public com::ObjectRoot,
                      public ISupportErrorInfo,
                      public ISpecifyPropertyPages,
                      public IPrNodeHandler,
                      public IPrFileOpener,
                      public ISamplingAddin,
                      public AddinConnection<HostAddinPart>,
                      public IPrFileTypeProvider,
                      public IPrWorkspaceEvents,
                      public FrameOwner {
 public:
  using Interfaces = com::InterfaceTable<SamplingAddin, ISamplingAddin, com::Via<IDispatch, ISamplingAddin>,
                                         IPrNodeHandler, ISupportErrorInfo, IPrAddin, IPrFileTypeProvider,
                                         IPrFileOpener, ISpecifyPropertyPages, IPrWorkspaceEvents>;
  SamplingAddin();
  ~SamplingAddin();

  // IDispatch, one for every dual interface: ISamplingAddin's members.
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                 UINT* argErr) override;

  // ISupportErrorInfo, ISpecifyPropertyPages
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
  HRESULT GetPages(CAUUID* pages) override;

  // IPrNodeHandler
  HRESULT Method7(LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method8(LONG_PTR, LONG_PTR, LONG_PTR, IUnknown** out) override;
  HRESULT Method9(LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method10(LONG_PTR, LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method11(LONG_PTR, LONG* out) override;
  HRESULT Method12(LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  HRESULT Method13(LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR) override {
    return E_NOTIMPL;
  }
  HRESULT Method14(LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }

  // IPrFileOpener
  HRESULT OpenFile(BSTR path) override;
  HRESULT ClaimFile(BSTR path, LONG* claim) override;

  // ISamplingAddin
  HRESULT OnCreateSamplingInstance(IUnknown* dataObject, IUnknown* propertyBag) override;
  HRESULT OnOpenFile() override;
  HRESULT OnCreateSamplingPane(IUnknown*, IUnknown*) override { return S_OK; }

  // IPrFileTypeProvider
  HRESULT GetFileType(LONG index, BSTR* extensions, BSTR* description, BSTR* progId) override;
  HRESULT GetFileTypeCount(LONG* count) override;

  // IPrWorkspaceEvents
  HRESULT Event3(LONG_PTR, LONG_PTR) override { return S_OK; }
  HRESULT Event4(LONG_PTR) override { return S_OK; }
  HRESULT Event5(LONG_PTR) override { return S_OK; }
  HRESULT Event6(LONG_PTR) override { return S_OK; }
  HRESULT Event7(LONG_PTR, LONG_PTR) override { return S_OK; }
  HRESULT Event8(LONG_PTR, LONG_PTR) override { return S_OK; }
  HRESULT Event9(LONG_PTR, LONG_PTR) override { return S_OK; }
  HRESULT ResultRemoved(IUnknown* result, LONG_PTR unused) override;
  HRESULT Event11(LONG_PTR, LONG* out) override;

  // FrameOwner
  IPrUIService* FrameService() override { return UIService(); }
  LONG FrameCookie() override { return Cookie(); }
  HRESULT OnFrameCreated(IUnknown* frame) override;

  // The open path: one data object for the paths, shown through
  // OnCreateSamplingInstance; true when it answered a success code.
  bool OpenPaths(const std::vector<std::string>& paths);

 protected:
  HRESULT OnConnect() override;
  HRESULT OnDisconnect(LONG cookie) override;

 private:
  void RegisterCreators();
  void RegisterNodeTypes();
  void AddModuleResolution();
  void SubscribeWorkspace();
  CComPtr<IUnknown> FindAddinByClass(REFCLSID clsid);
  // Opens a sampling view or Excel report data object.
  HRESULT OpenView(IPrDataObject* w);
  bool ReuseRunningWindow(IPrDataObject* w, SFCreateContext* context);
  bool CreateOnGivenTheme(IPrDataObject* w, SFCreateContext* context);
  bool ReuseLivePresentation(IPrDataObject* w, SFCreateContext* context, bool newWindow);

  PrSampling m_Sampling;
  PrExcelReport m_ExcelReport;
  CComPtr<IUnknown> m_pParentFrame;  // the parent of the current tabbed open
  CComPtr<IConnectionPoint> m_pWorkspaceSource;
  DWORD m_nWorkspaceCookie = 0;
  bool m_bTabbed = false;
};

}  // namespace maltroveai
