// The host-defined interfaces around a view control and the merge wizard:
// handing a view its data object (IPrHostView), a view asking the host to
// open another one (IPrViewEvents), help file and topic of a view
// (IPrHelpContext), the host's help service (PrHelpService) with the class
// of the help add-in that offers it, and the wizard's run method
// (IPrWizard). Every struct lists its slots in order, IUnknown's first.
//
// The host's child frame and data view are in host/interfaces.h.
//
// Names of slots the host does not name are chosen here once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/interfaces.h"

// The host type library that describes these interfaces.
inline constexpr GUID LIBID_PrHostLib = MakeGuid("{0CCE46E1-F2A0-11D2-8A2C-00400543C539}");

struct IPrHostView : IDispatch {
  // slot 7: show a data object; S_OK, or E_FAIL when the view refuses it.
  virtual HRESULT ShowDataObject(IUnknown* dataObject) = 0;
  // slot 8: one value, one pointer.
  virtual HRESULT SetViewOption(LONG_PTR value, void* data) = 0;
  // slot 9: one out-value.
  virtual HRESULT GetViewOption(LONG* value) = 0;
};
PELORIN_INTERFACE_ID(IPrHostView, "{06680A08-C07C-11D2-9BC8-00A0C96173C9}");

struct IPrViewEvents : IUnknown {
  // slot 3: a view asks the host to open the data object in another view.
  virtual HRESULT OpenDataObject(IUnknown* dataObject) = 0;
};
PELORIN_INTERFACE_ID(IPrViewEvents, "{DCDFE2FC-2825-11D3-9BCD-00A0C96173C9}");

struct IPrHelpContext : IUnknown {
  // slot 3: the view's help file and topic.
  virtual HRESULT GetHelpContext(BSTR* helpFile, LONG* topic) = 0;
  // slot 4: the host's help service for the view to use.
  virtual HRESULT SetHelpService(IUnknown* helpService) = 0;
};
PELORIN_INTERFACE_ID(IPrHelpContext, "{A6317B4A-720B-11D3-A9DB-00A0C96173CA}");

struct PrHelpService : IDispatch {
  // slot 7: shows a topic of a help file.
  virtual HRESULT ShowTopic(BSTR helpFile, LONG topic, LONG command) = 0;
  // slot 8: the What's-This popup of a control; `optional` is omitted as
  // VT_ERROR with DISP_E_PARAMNOTFOUND.
  virtual HRESULT WhatsThis(BSTR helpPath, LONG controlId, LONG topic, LONG contextMenu, VARIANT optional) = 0;
};
PELORIN_INTERFACE_ID(PrHelpService, "{A6317B47-720B-11D3-A9DB-00A0C96173CA}");
// The host's help add-in, which answers PrHelpService.
inline constexpr CLSID CLSID_PrHelpAddin = MakeGuid("{1DEDB613-EF01-11D3-A9F3-00A0C96173CA}");

struct IPrWizard : IDispatch {
  // slot 7: the second argument is the shell, the third the caller's
  // property bag; the others are not read.
  virtual HRESULT Run(LONG_PTR reserved1, IUnknown* shell, IUnknown* bag, LONG_PTR reserved4, LONG_PTR reserved5,
                      LONG_PTR reserved6) = 0;
  // slot 8.
  virtual HRESULT Configure(LONG_PTR reserved) = 0;
};
PELORIN_INTERFACE_ID(IPrWizard, "{8CAAA1EA-C2C8-11D2-8940-00A0C9616F9B}");

namespace host {

// What the help stand-in was asked, in order.
struct HelpCall {
  bool whatsThis = false;  // else show-topic
  std::u16string path;
  LONG controlId = 0;  // What's-This only
  LONG topic = 0;
  LONG flag = 0;  // context-menu flag, or show-topic's command
  VARTYPE optionalType = VT_EMPTY;
  SCODE optionalCode = 0;
};
struct HelpRecord {
  std::vector<HelpCall> calls;
  HRESULT answer = S_OK;  // what every call answers
};
// The help add-in: answers PrHelpService and records into `record`.
HRESULT CreateHelpAddin(std::shared_ptr<HelpRecord> record, IUnknown** out);

}  // namespace host
