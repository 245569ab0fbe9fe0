// SVGeneralConsumer: the composite control that hosts the source-view
// control (dialog 201, item 202), forwards the source-view commands to it by
// position, answers the host's view, data-view and help interfaces, relays
// the hosted control's open-view request to its IPrViewEvents sinks, and
// tells its class factory when it goes.
//
// State: window_ (the composite dialog) and hosted_ (item 202) exist from
// the client site on; control_ is held from window creation until
// CloseSourceView. Every call runs on the creating thread.
#pragma once

#include <functional>
#include <memory>

#include "com/connection.h"
#include "com/object.h"
#include "ctlhost/axhost.h"
#include "ctlhost/control_base.h"
#include "ctlhost/factory.h"
#include "host/data_view.h"
#include "host/views.h"
#include "oleaut/errorinfo.h"
#include "source_view/wendrel.h"
#include "source_view_control/source_view_control.h"

namespace wendrel {

// Answered only by consumers: how the factory finds the object it made.
inline constexpr IID kOwnConsumer = MakeGuid("{1AB25B7C-519C-4BAE-8F9E-20E81E92B767}");

// The 16-byte init stream of item 202: 0, 0x300, then the extent
// 4604 x 2064 HIMETRIC.
inline constexpr BYTE kHostedInitStream[16] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00,
                                               0xFC, 0x11, 0x00, 0x00, 0x10, 0x08, 0x00, 0x00};
inline constexpr UINT kCompositeDialog = 201;
inline constexpr WORD kHostedItem = 202;

// ISVGeneralConsumer's dispatch through the WENDRELLib table.
class ConsumerDispatch : public ISVGeneralConsumer {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** out) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT* argErr) override;
};

// IPrHostView's dispatch through the host's type library.
class HostViewDispatch : public IPrHostView {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** out) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT* argErr) override;
};

// The data view has no dispatch of its own.
class DataViewDispatch : public host::DataViewPlaceholders {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** out) override;
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};

class SVGeneralConsumer : public com::ObjectRoot,
                          public ConsumerDispatch,
                          public ctlhost::WindowControl,
                          public ISupportErrorInfo,
                          public HostViewDispatch,
                          public DataViewDispatch,
                          public com::ConnectionPointContainer,
                          public IPrHelpContext {
 public:
  using Interfaces = com::InterfaceTable<SVGeneralConsumer, ISVGeneralConsumer, com::Via<IDispatch, ISVGeneralConsumer>,
                                         CTLHOST_WINDOW_CONTROL_ENTRIES, ISupportErrorInfo, IPrHostView,
                                         com::AnswerAs<&IID_IPrDataView, IPrDataView>, IConnectionPointContainer,
                                         IPrHelpContext, com::AnswerAs<&kOwnConsumer, ISVGeneralConsumer>>;
  SVGeneralConsumer();
  void FinalRelease();

  // Set by the class factory that made the consumer.
  void AttachFactory(ctlhost::ControlFactory* factory, LONG identity) {
    factory_ = factory;
    identity_ = identity;
  }

  // ISVGeneralConsumer
  HRESULT SetShellReference(IUnknown* pShell) override;
  HRESULT SetVisualProperties(VARIANT_BOOL bRedraw) override;
  HRESULT SetHighlightScheme(VARIANT_BOOL bRedraw) override;
  HRESULT GetTuningAdvice() override;
  HRESULT Find() override;
  HRESULT SelectAll() override;
  HRESULT Export() override;
  HRESULT Print() override;
  HRESULT Copy() override;
  HRESULT OnUpdateCopy(BSTR* newText, LONG* stateFlag) override;
  HRESULT FindNext() override;
  HRESULT OnUpdateFindNext(BSTR* pText, LONG* pState) override;
  // Operations after the twelve methods.
  virtual HRESULT RefreshSourceView(LONG_PTR unused);
  virtual HRESULT CloseSourceView();

  // The control window (WindowControl)
  HWND ControlWindow() const override { return window_; }
  bool CreateControlWindow(HWND parent, const RECT& rect) override;
  void DestroyControlWindow() override;
  HRESULT SetClientSite(IOleClientSite* site) override;

  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // IPrHostView
  HRESULT ShowDataObject(IUnknown* dataObject) override;
  HRESULT SetViewOption(LONG_PTR, void*) override { return E_NOTIMPL; }
  HRESULT GetViewOption(LONG* value) override;

  // IPrHelpContext
  HRESULT GetHelpContext(BSTR* helpFile, LONG* topic) override;
  HRESULT SetHelpService(IUnknown* helpService) override;

  // IPrDataView
  HRESULT ViewNames(VARIANT* names) override;
  HRESULT ViewKinds(LONG kind, VARIANT* kinds) override;
  HRESULT Columns(LONG_PTR which, IUnknown** columns) override;
  HRESULT GetValue(LONG_PTR a, SHORT b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f, LONG* value) override;
  HRESULT SetValue(LONG_PTR a, SHORT b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f, LONG_PTR g) override;
  HRESULT Method22(LONG_PTR a, LONG_PTR b, LONG_PTR c, LONG_PTR d, LONG_PTR e, LONG_PTR f, LONG_PTR g) override;

 private:
  static INT_PTR DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog(HWND dialog);
  HRESULT OnHostedEvent(DISPID id, DISPPARAMS* params);
  HRESULT Forward(HRESULT (ISourceViewControl::*method)());
  void FocusHosted() {
    if (hosted_) SendMessageA(hosted_, WM_SETFOCUS, 0, 0);
  }
  // The hosted control's data view, or the reason there is none.
  HRESULT HostedDataView(IPrDataView** out);
  // Asks the hosted control for its data view at every call and makes one.
  HRESULT ForwardDataView(const std::function<HRESULT(IPrDataView*)>& call, bool focusAfter);

  HWND window_ = nullptr;
  HWND hosted_ = nullptr;
  RECT creationRect_{};  // where the window being created goes
  CComPtr<ISourceViewControl> control_;
  LONG width_ = 0;
  LONG height_ = 0;
  COLORREF background_ = 0;
  CComPtr<ISourceViewConnector> connector_;
  CComPtr<IPrShell> shell_;
  CComPtr<IUnknown> helpService_;
  ctlhost::ControlFactory* factory_ = nullptr;  // not counted: the module keeps it
  LONG identity_ = 0;
  com::ConnectionPoint viewEvents_;
  std::unique_ptr<ctlhost::EventConnection> hostedEvents_;
};

}  // namespace wendrel
