// The interfaces of embedded controls and property pages, every slot in
// order: a control answers IOleObject, the in-place and view interfaces and
// IOleControl; its container answers IOleClientSite, IOleInPlaceSite and the
// in-place frame and window; a property page answers IPropertyPage and its
// frame IPropertyPageSite. Declarations only: implementations live with the
// class library's control support and with the hosts.
//
// Interfaces named only as parameters (IMoniker, IOleContainer, IEnumOLEVERB,
// IDropTarget) are declared incomplete: nothing here calls them.
#pragma once

#include "com/data.h"
#include "com/unknown.h"
#include "os/types.h"
#include "window/winuser.h"

// Each interface is an abstract struct whose virtual functions sit in COM slot order, so a pointer
// obtained through QueryInterface can be called from either side of the control and container
// boundary. A host gives a control its site through IOleObject and runs a verb; the control then
// asks that site for its window, frame and rectangles through IOleInPlaceSite. Property pages work
// the same way with their own site. The forward declarations let interfaces name each other in
// both directions, and types used only through pointers can stay incomplete. Adding, removing or
// reordering a virtual shifts the slots of that interface and those derived from it.
struct IOleContainer;
struct IEnumOLEVERB;
struct IDropTarget;
struct IOleInPlaceUIWindow;
struct IOleInPlaceFrame;
struct IOleClientSite;
struct IPropertyPageSite;
struct LOGPALETTE;
struct QACONTAINER;
struct QACONTROL;
struct HACCEL__;
using HACCEL = HACCEL__*;
using HOLEMENU = HGLOBAL;

using SIZEL = SIZE;
using LPSIZEL = SIZE*;
using RECTL = RECT;
using LPRECTL = RECT*;
using LPCRECTL = const RECT*;
using POINTL = POINT;
using BORDERWIDTHS = RECT;
using LPBORDERWIDTHS = RECT*;
using LPCBORDERWIDTHS = const RECT*;

// The caller sets cb to the structure's size before passing it to GetWindowContext. The haccel
// table stays the container's; cAccelEntries gives its number of entries.
struct OLEINPLACEFRAMEINFO {
  UINT cb;
  BOOL fMDIApp;
  HWND hwndFrame;
  HACCEL haccel;
  UINT cAccelEntries;
};
using LPOLEINPLACEFRAMEINFO = OLEINPLACEFRAMEINFO*;

// Counts of menus per group in the shared menu bar. The container fills elements 0, 2 and 4 during
// InsertMenus and the object fills 1, 3 and 5, so neither side may overwrite the other's.
struct OLEMENUGROUPWIDTHS {
  LONG width[6];
};
using LPOLEMENUGROUPWIDTHS = OLEMENUGROUPWIDTHS*;

// Filled by IOleControl::GetControlInfo, which tells the container which mnemonics the control
// wants; cAccel counts the entries of hAccel.
struct CONTROLINFO {
  ULONG cb;
  HACCEL hAccel;
  USHORT cAccel;
  DWORD dwFlags;
};

// Input to GetNaturalExtent: dwExtentMode says whether sizelProposed is a size to fill or one to
// adjust to a natural fit.
struct DVEXTENTINFO {
  ULONG cb;
  DWORD dwExtentMode;  // DVEXTENT_*
  SIZEL sizelProposed;
};

struct PROPPAGEINFO {
  ULONG cb;
  LPOLESTR pszTitle;      // task memory, freed by the caller
  // Pixels here, whereas OLE extents passed as SIZEL are in hundredths of a millimetre. Both are
  // the same C++ type, so mixing them compiles: 96 pixels at 96 dpi is an extent of 2540.
  SIZE size;              // pixels
  LPOLESTR pszDocString;  // task memory or null
  LPOLESTR pszHelpFile;   // task memory or null
  DWORD dwHelpContext;
};

// Verbs.
inline constexpr LONG OLEIVERB_PRIMARY = 0;
// Predefined verbs are negative, which leaves the positive numbers to verbs an object defines
// itself; the parameter of DoVerb must therefore stay signed.
inline constexpr LONG OLEIVERB_SHOW = -1;
inline constexpr LONG OLEIVERB_OPEN = -2;
inline constexpr LONG OLEIVERB_HIDE = -3;
inline constexpr LONG OLEIVERB_UIACTIVATE = -4;
inline constexpr LONG OLEIVERB_INPLACEACTIVATE = -5;
inline constexpr LONG OLEIVERB_DISCARDUNDOSTATE = -6;

// Values for IOleObject::Close. WindowControl ignores the choice, since it destroys its window and
// has nothing to save there.
inline constexpr DWORD OLECLOSE_SAVEIFDIRTY = 0;
inline constexpr DWORD OLECLOSE_NOSAVE = 1;
inline constexpr DWORD OLECLOSE_PROMPTSAVE = 2;

// These are alternatives, not bits: 3 names the full moniker and is not a combination of 1 and 2.
inline constexpr DWORD OLEWHICHMK_CONTAINER = 1;
inline constexpr DWORD OLEWHICHMK_OBJREL = 2;
inline constexpr DWORD OLEWHICHMK_OBJFULL = 3;
inline constexpr DWORD OLEGETMONIKER_ONLYIFTHERE = 1;
inline constexpr DWORD OLEGETMONIKER_FORCEASSIGN = 2;

// Selects one form of the name for GetUserType; again 3 is a separate choice, not FULL with SHORT.
inline constexpr DWORD USERCLASSTYPE_FULL = 1;
inline constexpr DWORD USERCLASSTYPE_SHORT = 2;
inline constexpr DWORD USERCLASSTYPE_APPNAME = 3;

// One bit each, combined in the result of GetMiscStatus. WindowControl reports 0x1 | 0x10 | 0x80 |
// 0x100 | 0x20000, which is 0x20191.
inline constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1;
inline constexpr DWORD OLEMISC_ONLYICONIC = 0x2;
inline constexpr DWORD OLEMISC_INSERTNOTREPLACE = 0x4;
inline constexpr DWORD OLEMISC_STATIC = 0x8;
inline constexpr DWORD OLEMISC_CANTLINKINSIDE = 0x10;
inline constexpr DWORD OLEMISC_CANLINKBYOLE1 = 0x20;
inline constexpr DWORD OLEMISC_ISLINKOBJECT = 0x40;
inline constexpr DWORD OLEMISC_INSIDEOUT = 0x80;
inline constexpr DWORD OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
inline constexpr DWORD OLEMISC_RENDERINGISDEVICEINDEPENDENT = 0x200;
inline constexpr DWORD OLEMISC_INVISIBLEATRUNTIME = 0x400;
inline constexpr DWORD OLEMISC_ALWAYSRUN = 0x800;
inline constexpr DWORD OLEMISC_ACTSLIKEBUTTON = 0x1000;
inline constexpr DWORD OLEMISC_ACTSLIKELABEL = 0x2000;
inline constexpr DWORD OLEMISC_NOUIACTIVATE = 0x4000;
inline constexpr DWORD OLEMISC_ALIGNABLE = 0x8000;
inline constexpr DWORD OLEMISC_SIMPLEFRAME = 0x10000;
inline constexpr DWORD OLEMISC_SETCLIENTSITEFIRST = 0x20000;
inline constexpr DWORD OLEMISC_IMEMODE = 0x40000;
inline constexpr DWORD OLEMISC_IGNOREACTIVATEWHENVISIBLE = 0x80000;
inline constexpr DWORD OLEMISC_WANTSTOMENUMERGE = 0x100000;
inline constexpr DWORD OLEMISC_SUPPORTSMULTILEVELUNDO = 0x200000;

// View status values are bits: WindowControl answers OPAQUE | SOLIDBKGND, that is 3. The HITRESULT
// and DVEXTENT values after them are plain alternatives, to be compared with == rather than
// masked.
inline constexpr DWORD VIEWSTATUS_OPAQUE = 1;
inline constexpr DWORD VIEWSTATUS_SOLIDBKGND = 2;
inline constexpr DWORD VIEWSTATUS_DVASPECTOPAQUE = 4;
inline constexpr DWORD VIEWSTATUS_DVASPECTTRANSPARENT = 8;
inline constexpr DWORD HITRESULT_OUTSIDE = 0;
inline constexpr DWORD HITRESULT_TRANSPARENT = 1;
inline constexpr DWORD HITRESULT_CLOSE = 2;
inline constexpr DWORD HITRESULT_HIT = 3;
inline constexpr DWORD DVEXTENT_CONTENT = 0;
inline constexpr DWORD DVEXTENT_INTEGRAL = 1;

// Bits a page passes to IPropertyPageSite::OnStatusChange, so its frame can update its state, such
// as the Apply button.
inline constexpr DWORD PROPPAGESTATUS_DIRTY = 0x1;
inline constexpr DWORD PROPPAGESTATUS_VALIDATE = 0x2;
inline constexpr DWORD PROPPAGESTATUS_CLEAN = 0x4;

// A control inherits this base twice, through its in-place object and its active object, because
// the inheritance is not virtual. One GetWindow override serves both, but a conversion to
// IOleWindow must name the path, as the com::Via entry in the control's interface table does.
struct IOleWindow : IUnknown {
  virtual HRESULT GetWindow(HWND* phwnd) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL fEnterMode) = 0;
};
// Ties the type to its published identifier. The identifier stands for this exact slot list, so a
// changed list would need a new interface with a new identifier.
PELORIN_INTERFACE_ID(IOleWindow, "{00000114-0000-0000-C000-000000000046}");

struct IOleInPlaceObject : IOleWindow {
  // Leaves the in-place state altogether, which includes UI activation; UIDeactivate ends only the
  // latter. WindowControl destroys its window here but keeps it in UIDeactivate.
  virtual HRESULT InPlaceDeactivate() = 0;
  virtual HRESULT UIDeactivate() = 0;
  virtual HRESULT SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) = 0;
  virtual HRESULT ReactivateAndUndo() = 0;
};
PELORIN_INTERFACE_ID(IOleInPlaceObject, "{00000113-0000-0000-C000-000000000046}");

struct IOleInPlaceObjectWindowless : IOleInPlaceObject {
  // For an object without its own window, the container forwards messages here. S_FALSE means not
  // handled, so the container does its default processing; only with S_OK is plResult the answer.
  virtual HRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plResult) = 0;
  virtual HRESULT GetDropTarget(IDropTarget** ppDropTarget) = 0;
};
PELORIN_INTERFACE_ID(IOleInPlaceObjectWindowless, "{1C2056CC-5EF4-101B-8BC8-00AA003E3B29}");

struct IOleInPlaceActiveObject : IOleWindow {
  // S_OK means the keystroke was consumed; S_FALSE hands it back to the caller's message loop.
  virtual HRESULT TranslateAccelerator(LPMSG lpmsg) = 0;
  virtual HRESULT OnFrameWindowActivate(BOOL fActivate) = 0;
  virtual HRESULT OnDocWindowActivate(BOOL fActivate) = 0;
  // This parameter and SetActiveObject of IOleInPlaceUIWindow refer to each other's interfaces, so
  // no ordering of the two definitions would do without a forward declaration.
  virtual HRESULT ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow, BOOL fFrameWindow) = 0;
  virtual HRESULT EnableModeless(BOOL fEnable) = 0;
};
PELORIN_INTERFACE_ID(IOleInPlaceActiveObject, "{00000117-0000-0000-C000-000000000046}");

struct IOleInPlaceUIWindow : IOleWindow {
  virtual HRESULT GetBorder(LPRECT lprectBorder) = 0;
  // The RECT carries four widths, not corners: a top of 30 asks for a strip 30 high along the
  // upper edge. This call only asks; SetBorderSpace takes the space.
  virtual HRESULT RequestBorderSpace(LPCBORDERWIDTHS pborderwidths) = 0;
  virtual HRESULT SetBorderSpace(LPCBORDERWIDTHS pborderwidths) = 0;
  virtual HRESULT SetActiveObject(IOleInPlaceActiveObject* pActiveObject, LPCOLESTR pszObjName) = 0;
};
PELORIN_INTERFACE_ID(IOleInPlaceUIWindow, "{00000115-0000-0000-C000-000000000046}");

// Slots continue after the bases: IUnknown has 0 to 2, IOleWindow 3 and 4, IOleInPlaceUIWindow 5
// to 8, so InsertMenus is slot 9 and TranslateAccelerator slot 14.
struct IOleInPlaceFrame : IOleInPlaceUIWindow {
  virtual HRESULT InsertMenus(HMENU hmenuShared, LPOLEMENUGROUPWIDTHS lpMenuWidths) = 0;
  virtual HRESULT SetMenu(HMENU hmenuShared, HOLEMENU holemenu, HWND hwndActiveObject) = 0;
  virtual HRESULT RemoveMenus(HMENU hmenuShared) = 0;
  virtual HRESULT SetStatusText(LPCOLESTR pszStatusText) = 0;
  virtual HRESULT EnableModeless(BOOL fEnable) = 0;
  // Unlike the active object's method of the same name, this one also takes the command identifier
  // wID.
  virtual HRESULT TranslateAccelerator(LPMSG lpmsg, WORD wID) = 0;
};
PELORIN_INTERFACE_ID(IOleInPlaceFrame, "{00000116-0000-0000-C000-000000000046}");

struct IOleInPlaceSite : IOleWindow {
  // The control asks this first and goes on only with S_OK; S_FALSE is a refusal although it
  // passes a SUCCEEDED test. OnInPlaceActivate then comes before OnUIActivate, and deactivation
  // reports in the reverse order.
  virtual HRESULT CanInPlaceActivate() = 0;
  virtual HRESULT OnInPlaceActivate() = 0;
  virtual HRESULT OnUIActivate() = 0;
  // The frame and document pointers come back counted, so the caller releases them. ppDoc may
  // yield null when the document window is the frame window.
  virtual HRESULT GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                                   LPRECT lprcClipRect, LPOLEINPLACEFRAMEINFO lpFrameInfo) = 0;
  virtual HRESULT Scroll(SIZE scrollExtant) = 0;
  virtual HRESULT OnUIDeactivate(BOOL fUndoable) = 0;
  virtual HRESULT OnInPlaceDeactivate() = 0;
  virtual HRESULT DiscardUndoState() = 0;
  virtual HRESULT DeactivateAndUndo() = 0;
  // A control requests a new rectangle here; the site answers by calling SetObjectRects on it, so
  // the control can be re-entered during the call.
  virtual HRESULT OnPosRectChange(LPCRECT lprcPosRect) = 0;
};
PELORIN_INTERFACE_ID(IOleInPlaceSite, "{00000119-0000-0000-C000-000000000046}");

struct IOleClientSite : IUnknown {
  virtual HRESULT SaveObject() = 0;
  virtual HRESULT GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) = 0;
  virtual HRESULT GetContainer(IOleContainer** ppContainer) = 0;
  virtual HRESULT ShowObject() = 0;
  virtual HRESULT OnShowWindow(BOOL fShow) = 0;
  virtual HRESULT RequestNewObjectLayout() = 0;
};
PELORIN_INTERFACE_ID(IOleClientSite, "{00000118-0000-0000-C000-000000000046}");

struct IOleObject : IUnknown {
  // Null detaches the object from its site. WindowControl holds the site by counted reference, so
  // a container that also holds the control must break this cycle when it closes it.
  virtual HRESULT SetClientSite(IOleClientSite* pClientSite) = 0;
  virtual HRESULT GetClientSite(IOleClientSite** ppClientSite) = 0;
  virtual HRESULT SetHostNames(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) = 0;
  virtual HRESULT Close(DWORD dwSaveOption) = 0;
  virtual HRESULT SetMoniker(DWORD dwWhichMoniker, IMoniker* pmk) = 0;
  virtual HRESULT GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) = 0;
  virtual HRESULT InitFromData(IDataObject* pDataObject, BOOL fCreation, DWORD dwReserved) = 0;
  virtual HRESULT GetClipboardData(DWORD dwReserved, IDataObject** ppDataObject) = 0;
  // lprcPosRect is in client coordinates of hwndParent. In WindowControl the show and activation
  // verbs create the window from these two arguments, or move and show an existing one.
  virtual HRESULT DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite, LONG lindex, HWND hwndParent,
                         LPCRECT lprcPosRect) = 0;
  virtual HRESULT EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) = 0;
  virtual HRESULT Update() = 0;
  virtual HRESULT IsUpToDate() = 0;
  virtual HRESULT GetUserClassID(CLSID* pClsid) = 0;
  virtual HRESULT GetUserType(DWORD dwFormOfType, LPOLESTR* pszUserType) = 0;
  virtual HRESULT SetExtent(DWORD dwDrawAspect, SIZEL* psizel) = 0;
  // Differs from IViewObject2::GetExtent only in its parameters. A class with both interfaces must
  // override both; WindowControl forwards the longer form to this one.
  virtual HRESULT GetExtent(DWORD dwDrawAspect, SIZEL* psizel) = 0;
  virtual HRESULT Advise(IAdviseSink* pAdvSink, DWORD* pdwConnection) = 0;
  virtual HRESULT Unadvise(DWORD dwConnection) = 0;
  virtual HRESULT EnumAdvise(IEnumSTATDATA** ppenumAdvise) = 0;
  virtual HRESULT GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) = 0;
  virtual HRESULT SetColorScheme(LOGPALETTE* pLogpal) = 0;
};
PELORIN_INTERFACE_ID(IOleObject, "{00000112-0000-0000-C000-000000000046}");

struct IOleControl : IUnknown {
  virtual HRESULT GetControlInfo(CONTROLINFO* pCI) = 0;
  virtual HRESULT OnMnemonic(MSG* pMsg) = 0;
  virtual HRESULT OnAmbientPropertyChange(LONG dispID) = 0;
  // Freezes nest: a TRUE needs its own matching FALSE before events flow again.
  virtual HRESULT FreezeEvents(BOOL bFreeze) = 0;
};
PELORIN_INTERFACE_ID(IOleControl, "{B196B288-BAB4-101A-B69C-00AA00341D07}");

struct IViewObject : IUnknown {
  // pfnContinue may be null; otherwise a long drawing calls it with dwContinue and stops when it
  // returns FALSE.
  virtual HRESULT Draw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcTargetDev,
                       HDC hdcDraw, LPCRECTL lprcBounds, LPCRECTL lprcWBounds, BOOL (*pfnContinue)(ULONG_PTR),
                       ULONG_PTR dwContinue) = 0;
  virtual HRESULT GetColorSet(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hicTargetDev,
                              LOGPALETTE** ppColorSet) = 0;
  // The key stored in pdwFreeze is what Unfreeze needs to lift this freeze.
  virtual HRESULT Freeze(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DWORD* pdwFreeze) = 0;
  virtual HRESULT Unfreeze(DWORD dwFreeze) = 0;
  virtual HRESULT SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* pAdvSink) = 0;
  virtual HRESULT GetAdvise(DWORD* pAspects, DWORD* pAdvf, IAdviseSink** ppAdvSink) = 0;
};
PELORIN_INTERFACE_ID(IViewObject, "{0000010D-0000-0000-C000-000000000046}");

struct IViewObject2 : IViewObject {
  virtual HRESULT GetExtent(DWORD dwDrawAspect, LONG lindex, DVTARGETDEVICE* ptd, LPSIZEL lpsizel) = 0;
};
PELORIN_INTERFACE_ID(IViewObject2, "{00000127-0000-0000-C000-000000000046}");

struct IViewObjectEx : IViewObject2 {
  virtual HRESULT GetRect(DWORD dwAspect, LPRECTL pRect) = 0;
  virtual HRESULT GetViewStatus(DWORD* pdwStatus) = 0;
  // The verdict is in pHitResult, as a HITRESULT value, while the HRESULT only says whether the
  // query worked.
  virtual HRESULT QueryHitPoint(DWORD dwAspect, LPCRECT pRectBounds, POINT ptlLoc, LONG lCloseHint,
                                DWORD* pHitResult) = 0;
  virtual HRESULT QueryHitRect(DWORD dwAspect, LPCRECT pRectBounds, LPCRECT pRectLoc, LONG lCloseHint,
                               DWORD* pHitResult) = 0;
  virtual HRESULT GetNaturalExtent(DWORD dwAspect, LONG lindex, DVTARGETDEVICE* ptd, HDC hicTargetDev,
                                   DVEXTENTINFO* pExtentInfo, LPSIZEL pSizel) = 0;
};
PELORIN_INTERFACE_ID(IViewObjectEx, "{3AF24292-0C96-11CE-A0CF-00AA00600AB8}");

// Bundles the setup of a control into one call. WindowControl returns E_NOTIMPL from
// QuickActivate, yet its content extent methods work, sharing the extent kept by IOleObject.
struct IQuickActivate : IUnknown {
  virtual HRESULT QuickActivate(QACONTAINER* pQaContainer, QACONTROL* pQaControl) = 0;
  virtual HRESULT SetContentExtent(LPSIZEL pSizel) = 0;
  virtual HRESULT GetContentExtent(LPSIZEL pSizel) = 0;
};
PELORIN_INTERFACE_ID(IQuickActivate, "{CF51ED10-62FE-11CF-BF86-00A0C9034836}");

// A frame sets the site and the objects before Activate creates the page's window; Show and Move
// need that window.
struct IPropertyPage : IUnknown {
  virtual HRESULT SetPageSite(IPropertyPageSite* pPageSite) = 0;
  virtual HRESULT Activate(HWND hWndParent, LPCRECT pRect, BOOL bModal) = 0;
  virtual HRESULT Deactivate() = 0;
  virtual HRESULT GetPageInfo(PROPPAGEINFO* pPageInfo) = 0;
  // cObjects counts the entries of ppUnk. A page that keeps the pointers adds its own references,
  // and a count of 0 tells it to release them.
  virtual HRESULT SetObjects(ULONG cObjects, IUnknown** ppUnk) = 0;
  virtual HRESULT Show(UINT nCmdShow) = 0;
  virtual HRESULT Move(LPCRECT pRect) = 0;
  // The answer is the HRESULT itself: S_OK for dirty, S_FALSE for unchanged, so SUCCEEDED cannot
  // tell them apart.
  virtual HRESULT IsPageDirty() = 0;
  virtual HRESULT Apply() = 0;
  virtual HRESULT Help(LPCOLESTR pszHelpDir) = 0;
  virtual HRESULT TranslateAccelerator(MSG* pMsg) = 0;
};
PELORIN_INTERFACE_ID(IPropertyPage, "{B196B28D-BAB4-101A-B69C-00AA00341D07}");

struct IPropertyPageSite : IUnknown {
  virtual HRESULT OnStatusChange(DWORD dwFlags) = 0;
  virtual HRESULT GetLocaleID(LCID* pLocaleID) = 0;
  virtual HRESULT GetPageContainer(IUnknown** ppUnk) = 0;
  // Takes keystrokes the page did not use, so the frame can handle its own, such as tabbing out of
  // the page.
  virtual HRESULT TranslateAccelerator(MSG* pMsg) = 0;
};
PELORIN_INTERFACE_ID(IPropertyPageSite, "{B196B28C-BAB4-101A-B69C-00AA00341D07}");
