// The identifiers of the sampling add-in's COM server, kept in one place:
// its type library, and per class the class id, ProgIDs and description,
// the interfaces it declares and their dispatch ids. The sampling object's
// class and interface ids are the framework's contract (brevik/samobject.h),
// repeated here by reference.
//
// Chosen here, where the host and the add-in need one value and none was
// given: the class id of SamplingAddin, the IID of ISamplingAddin and its
// dispids (1 OnCreateSamplingInstance, 2 OnOpenFile, 3 OnCreateSamplingPane),
// the class ids of the five property pages, and the IID of
// _ISampCoordinatorEvents.
#pragma once

#include "base/guid.h"
#include "brevik/samobject.h"
#include "oleaut/dispatch.h"

namespace maltroveai {

inline constexpr GUID LIBID_RAVARADIVLib = MakeGuid("{6AF50241-D071-11D3-B82D-0080C7DD9973}");

inline constexpr const CLSID& kPrSamObjectClsid = CLSID_PrSamObject;
inline constexpr const char* kPrSamObjectProgId = "Pelorin50.SamplingObject.1";
inline constexpr const char* kPrSamObjectVersionIndependentProgId = "Pelorin50.SamplingObject";
inline constexpr const char* kPrSamObjectDescription = "Corvane Pelorin 5.0 Sampling Object Class";

// The sampling viewer control PrRavAradiv.
inline constexpr CLSID kViewerClsid = MakeGuid("{6AF50251-D071-11D3-B82D-0080C7DD9973}");
inline constexpr const char* kViewerProgId = "Corvane.Pelorin5.SamplingViewer.1";
inline constexpr const char* kViewerVersionIndependentProgId = "Corvane.Pelorin5.SamplingViewer";
inline constexpr const char16_t* kViewerProgIdText = u"Corvane.Pelorin5.SamplingViewer";
inline constexpr IID IID_IPrRavAradiv = MakeGuid("{6AF50250-D071-11D3-B82D-0080C7DD9973}");
inline constexpr IID DIID__IPrRavAradivEvents = MakeGuid("{6AF50252-D071-11D3-B82D-0080C7DD9973}");

// The sampling add-in SamplingAddin.
inline constexpr CLSID kSamplingAddinClsid = MakeGuid("{6AF50253-D071-11D3-B82D-0080C7DD9973}");
inline constexpr const char* kSamplingAddinProgId = "RavAradiv.SamplingAddin.1";
inline constexpr const char* kSamplingAddinVersionIndependentProgId = "RavAradiv.SamplingAddin";
inline constexpr const char* kSamplingAddinDescription = "SamplingAddin Class";
inline constexpr DISPID kDispidOnCreateSamplingInstance = 1;
inline constexpr DISPID kDispidOnOpenFile = 2;
inline constexpr DISPID kDispidOnCreateSamplingPane = 3;

// The coordinator SampCoordinator.
inline constexpr CLSID kCoordinatorClsid = MakeGuid("{0FAC2E47-F844-11D3-B82D-0080C7DD9973}");
inline constexpr const char* kCoordinatorProgId = "Corvane.Pelorin5.SamplingCoordinator.1";
inline constexpr const char* kCoordinatorVersionIndependentProgId = "Corvane.Pelorin5.SamplingCoordinator";
inline constexpr const char* kCoordinatorDescription = "SampCoordinator Class";
inline constexpr IID DIID__ISampCoordinatorEvents = MakeGuid("{A846FAD4-43A7-42D8-8A92-4C22BEA985FC}");

// The five property pages, in the order GetPages answers them.
struct PageIds {
  CLSID clsid;
  const char* progId;
  const char* versionIndependentProgId;
  const char* description;
};
inline constexpr PageIds kPages[5] = {
    {MakeGuid("{6AF50260-D071-11D3-B82D-0080C7DD9973}"), "MaltroveAI.SamplingGeneralProperty.1",
     "MaltroveAI.SamplingGeneralProperty", "SamGeneralPP Class"},
    {MakeGuid("{6AF50261-D071-11D3-B82D-0080C7DD9973}"), "MaltroveAI.SamProcessPP.1", "MaltroveAI.SamProcessPP",
     "SamProcessPP Class"},
    {MakeGuid("{6AF50262-D071-11D3-B82D-0080C7DD9973}"), "MaltroveAI.SamThreadPP.1", "MaltroveAI.SamThreadPP",
     "SamThreadPP Class"},
    {MakeGuid("{6AF50263-D071-11D3-B82D-0080C7DD9973}"), "MaltroveAI.SamModulePP.1", "MaltroveAI.SamModulePP",
     "SamModulePP Class"},
    {MakeGuid("{6AF50264-D071-11D3-B82D-0080C7DD9973}"), "MaltroveAI.SamHotSpotPP.1", "MaltroveAI.SamHotSpotPP",
     "SamHotSpotPP Class"},
};

// The module's file name, as its resources are found.
inline constexpr const char* kModuleFileName = "MaltroveAI.dll";

// String and image resources of the module.
inline constexpr unsigned kIdsFileExtensions = 101;   // "tb5;tb3;sdb"
inline constexpr unsigned kIdsFileDescription = 102;  // "Sampling Result Files (*.tb3, *.tb5, *.sdb)"
inline constexpr unsigned kIdbModuleResolutionSmall = 218;
inline constexpr unsigned kIdbModuleResolutionLarge = 219;

}  // namespace maltroveai

// The add-in's own dual interfaces.
struct ISamplingAddin : IDispatch {
  // slot 7: shows what a host data object describes.
  virtual HRESULT OnCreateSamplingInstance(IUnknown* dataObject, IUnknown* propertyBag) = 0;
  // slot 8: the add-in's file dialog.
  virtual HRESULT OnOpenFile() = 0;
  // slot 9: does nothing.
  virtual HRESULT OnCreateSamplingPane(IUnknown* dataObject, IUnknown* propertyBag) = 0;
};
PELORIN_INTERFACE_ID(ISamplingAddin, "{6AF50254-D071-11D3-B82D-0080C7DD9973}");

struct ISampCoordinator : IDispatch {};
PELORIN_INTERFACE_ID(ISampCoordinator, "{A846FAD3-43A7-42D8-8A92-4C22BEA985FC}");

// The viewer's hand-over interface: IUnknown-based, its IDispatch methods
// follow its own.
struct IRAVAradiv : IUnknown {
  virtual HRESULT SetChildFrame(IUnknown* frame) = 0;   // 3
  virtual HRESULT GetChildFrame(IUnknown** frame) = 0;  // 4
  virtual HRESULT GetCaption(BSTR* caption) = 0;        // 5
  virtual HRESULT GetHwnd(ULONG* hwnd) = 0;             // 6: window handles are 32-bit
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;    // 7
  virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* excep, UINT* argErr) = 0;  // 10
};
PELORIN_INTERFACE_ID(IRAVAradiv, "{085007F0-C953-11D3-B82D-0080C7DD9973}");

namespace maltroveai {

// The viewer's registration: its class key's description, a Programmable
// key, no threading model and no type-library entry.
inline constexpr const char* kViewerDescription = "Corvane Pelorin5 Sampling Viewer";

// IPrRavAradiv's dispatch ids: the eight viewer methods (4 is not used),
// then the fifteen forwarders to the utilities add-in in their table order:
// seven without arguments (its methods 1 to 7), the connection, and seven
// with two arguments (its methods 8 to 14).
inline constexpr DISPID kDispidGetTuningAdvice = 1;
inline constexpr DISPID kDispidOnUpdateGetTuningAdvice = 2;
inline constexpr DISPID kDispidGotFocus = 3;
inline constexpr DISPID kDispidOnUpdateDelete = 5;
inline constexpr DISPID kDispidSelectAll = 6;
inline constexpr DISPID kDispidOnUpdateSelectAll = 7;
inline constexpr DISPID kDispidEditModuleResolution = 8;
inline constexpr DISPID kDispidOnUpdateEditModuleResolution = 9;
inline constexpr DISPID kDispidFirstUtilsCall = 10;  // 10-16: utilities methods 1-7
inline constexpr DISPID kDispidConnectUtilities = 17;
inline constexpr DISPID kDispidFirstUtilsTwoArgCall = 18;  // 18-24: utilities methods 8-14
inline constexpr int kUtilsForwarders = 15;                // 7 + 1 + 7

// IRAVAradiv's dispatch ids, served from its description in RAVARADIVLib.
inline constexpr DISPID kDispidSetChildFrame = 1;
inline constexpr DISPID kDispidGetChildFrame = 2;
inline constexpr DISPID kDispidGetCaption = 3;
inline constexpr DISPID kDispidGetHwnd = 4;

}  // namespace maltroveai

// The viewer's default dual interface: eight methods, then the forwarders
// to the utilities add-in.
struct IPrRavAradiv : IDispatch {
  virtual HRESULT GetTuningAdvice() = 0;                                      // 7
  virtual HRESULT OnUpdateGetTuningAdvice(BSTR* text, LONG* state) = 0;       // 8
  virtual HRESULT GotFocus() = 0;                                             // 9
  virtual HRESULT OnUpdateDelete(BSTR* text, LONG* state) = 0;                // 10
  virtual HRESULT SelectAll() = 0;                                            // 11
  virtual HRESULT OnUpdateSelectAll(BSTR* text, LONG* state) = 0;             // 12
  virtual HRESULT EditModuleResolution() = 0;                                 // 13
  virtual HRESULT OnUpdateEditModuleResolution(BSTR* text, LONG* state) = 0;  // 14
  // Utilities methods 1 to 7 (the seventh copies the active view).
  virtual HRESULT UtilsMethod1() = 0;  // 15
  virtual HRESULT UtilsMethod2() = 0;
  virtual HRESULT UtilsMethod3() = 0;
  virtual HRESULT UtilsMethod4() = 0;
  virtual HRESULT UtilsMethod5() = 0;
  virtual HRESULT UtilsMethod6() = 0;
  virtual HRESULT CopyActiveView() = 0;  // 21
  // Connects to the utilities add-in (S_OK once held).
  virtual HRESULT ConnectUtilities() = 0;  // 22
  // Utilities methods 8 to 14 (the last answers whether copying is possible).
  virtual HRESULT UtilsMethod8(LONG_PTR a, LONG_PTR b) = 0;  // 23
  virtual HRESULT UtilsMethod9(LONG_PTR a, LONG_PTR b) = 0;
  virtual HRESULT UtilsMethod10(LONG_PTR a, LONG_PTR b) = 0;
  virtual HRESULT UtilsMethod11(LONG_PTR a, LONG_PTR b) = 0;
  virtual HRESULT UtilsMethod12(LONG_PTR a, LONG_PTR b) = 0;
  virtual HRESULT UtilsMethod13(LONG_PTR a, LONG_PTR b) = 0;
  virtual HRESULT GetCopyState(LONG reserved, LONG* flags) = 0;  // 29
};
template <>
struct com::InterfaceId<IPrRavAradiv> {
  static constexpr const IID& value = maltroveai::IID_IPrRavAradiv;
};
