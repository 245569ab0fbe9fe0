// The OLE control interfaces of a control whose only presence is one child
// window: view, in-place (windowless form included), active object, control,
// object and quick activation. A control class derives from WindowControl
// (besides com::ObjectRoot and its own interfaces) and lists these in its
// interface table; it supplies the window through CreateControlWindow and
// ControlWindow.
//
// What works: the client site is kept (counted) and handed out again;
// DoVerb with the show and activation verbs creates the window inside the
// given parent at the given rectangle (or moves and shows the one there);
// SetObjectRects moves it; InPlaceDeactivate and Close destroy it; the
// extent is kept; the UI-activation verb leaves the control UI-active until
// it is UI- or in-place deactivated or closed (IsUIActive). Drawing, advise
// sinks, monikers, verbs lists and quick activation are not served
// (E_NOTIMPL, OLE_E_ADVISENOTSUPPORTED).
//
// A control that offers no quick activation lists
// CTLHOST_WINDOW_CONTROL_ENTRIES_WITHOUT_QUICK_ACTIVATE instead (it still
// derives from WindowControl; IQuickActivate is then never answered). A
// control without persistent properties derives from StatelessPersistence
// as well and lists IPersistStreamInit and IPersist: loading and saving do
// nothing, the size is 0 and the class id is the control's.
#pragma once

#include "com/persist.h"
#include "com/ptr.h"
#include "ctlhost/control.h"

// The interface-table entries of WindowControl, in the order a control
// answers them: com::InterfaceTable<T, ..., CTLHOST_WINDOW_CONTROL_ENTRIES, ...>.
#define CTLHOST_WINDOW_CONTROL_ENTRIES CTLHOST_WINDOW_CONTROL_ENTRIES_WITHOUT_QUICK_ACTIVATE, IQuickActivate
// The same entries without IQuickActivate.
#define CTLHOST_WINDOW_CONTROL_ENTRIES_WITHOUT_QUICK_ACTIVATE                                     \
  IViewObjectEx, ::com::Via<IViewObject2, IViewObjectEx>, ::com::Via<IViewObject, IViewObjectEx>, \
      IOleInPlaceObjectWindowless, ::com::Via<IOleInPlaceObject, IOleInPlaceObjectWindowless>,    \
      ::com::Via<IOleWindow, IOleInPlaceObjectWindowless>, IOleInPlaceActiveObject, IOleControl, IOleObject

namespace ctlhost {

class WindowControl : public IViewObjectEx,
                      public IOleInPlaceObjectWindowless,
                      public IOleInPlaceActiveObject,
                      public IOleControl,
                      public IOleObject,
                      public IQuickActivate {
 public:
  // The control's window, or null while it has none.
  virtual HWND ControlWindow() const = 0;
  // Makes the window as a child of parent at rect; false when it cannot.
  virtual bool CreateControlWindow(HWND parent, const RECT& rect) = 0;
  // Destroys the window (when there is one).
  virtual void DestroyControlWindow() {
    if (HWND w = ControlWindow()) DestroyWindow(w);
  }

  // IViewObject, IViewObject2, IViewObjectEx
  HRESULT Draw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC, LPCRECTL, LPCRECTL, BOOL (*)(ULONG_PTR),
               ULONG_PTR) override {
    return E_NOTIMPL;
  }
  HRESULT GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE**) override { return E_NOTIMPL; }
  HRESULT Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
  HRESULT Unfreeze(DWORD) override { return E_NOTIMPL; }
  HRESULT SetAdvise(DWORD, DWORD, IAdviseSink*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT GetAdvise(DWORD*, DWORD*, IAdviseSink**) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT GetExtent(DWORD, LONG, DVTARGETDEVICE*, LPSIZEL size) override { return GetExtent(0, size); }
  HRESULT GetRect(DWORD, LPRECTL) override { return E_NOTIMPL; }
  HRESULT GetViewStatus(DWORD* status) override {
    if (!status) return E_POINTER;
    *status = VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;
    return S_OK;
  }
  HRESULT QueryHitPoint(DWORD, LPCRECT, POINT, LONG, DWORD*) override { return E_NOTIMPL; }
  HRESULT QueryHitRect(DWORD, LPCRECT, LPCRECT, LONG, DWORD*) override { return E_NOTIMPL; }
  HRESULT GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO*, LPSIZEL) override { return E_NOTIMPL; }

  // IOleWindow, IOleInPlaceObject(Windowless), IOleInPlaceActiveObject
  HRESULT GetWindow(HWND* window) override;
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT InPlaceDeactivate() override {
    uiActive_ = false;
    DestroyControlWindow();
    return S_OK;
  }
  HRESULT UIDeactivate() override {
    uiActive_ = false;
    return S_OK;
  }
  HRESULT SetObjectRects(LPCRECT position, LPCRECT clip) override;
  HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT*) override { return S_FALSE; }
  HRESULT GetDropTarget(IDropTarget**) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(LPMSG) override { return S_FALSE; }
  HRESULT OnFrameWindowActivate(BOOL) override { return S_OK; }
  HRESULT OnDocWindowActivate(BOOL) override { return S_OK; }
  HRESULT ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  HRESULT EnableModeless(BOOL) override { return S_OK; }

  // IOleControl
  HRESULT GetControlInfo(CONTROLINFO*) override { return E_NOTIMPL; }
  HRESULT OnMnemonic(MSG*) override { return E_NOTIMPL; }
  HRESULT OnAmbientPropertyChange(LONG) override { return S_OK; }
  HRESULT FreezeEvents(BOOL) override { return S_OK; }

  // IOleObject
  HRESULT SetClientSite(IOleClientSite* site) override {
    site_ = site;
    return S_OK;
  }
  HRESULT GetClientSite(IOleClientSite** site) override { return site_.CopyTo(site); }
  HRESULT SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  HRESULT Close(DWORD) override {
    uiActive_ = false;
    DestroyControlWindow();
    return S_OK;
  }
  HRESULT SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  HRESULT GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  HRESULT InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  HRESULT GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
  HRESULT DoVerb(LONG verb, LPMSG, IOleClientSite*, LONG, HWND parent, LPCRECT rect) override;
  HRESULT EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
  HRESULT Update() override { return S_OK; }
  HRESULT IsUpToDate() override { return S_OK; }
  HRESULT GetUserClassID(CLSID*) override { return E_NOTIMPL; }
  HRESULT GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
  HRESULT SetExtent(DWORD, SIZEL* size) override {
    if (!size) return E_POINTER;
    extent_ = *size;
    return S_OK;
  }
  HRESULT GetExtent(DWORD, SIZEL* size) override {
    if (!size) return E_POINTER;
    *size = extent_;
    return S_OK;
  }
  HRESULT Advise(IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT Unadvise(DWORD) override { return OLE_E_NOCONNECTION; }
  HRESULT EnumAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT GetMiscStatus(DWORD, DWORD* status) override {
    if (!status) return E_POINTER;
    *status = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE |
              OLEMISC_SETCLIENTSITEFIRST;
    return S_OK;
  }
  HRESULT SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

  // IQuickActivate
  HRESULT QuickActivate(QACONTAINER*, QACONTROL*) override { return E_NOTIMPL; }
  HRESULT SetContentExtent(LPSIZEL size) override { return SetExtent(0, size); }
  HRESULT GetContentExtent(LPSIZEL size) override { return GetExtent(0, size); }

 protected:
  ~WindowControl() = default;
  IOleClientSite* ClientSite() const { return site_.get(); }
  void DropClientSite() { site_.Release(); }
  // Whether the UI-activation verb made the control UI-active.
  bool IsUIActive() const { return uiActive_; }

 private:
  CComPtr<IOleClientSite> site_;
  SIZEL extent_{0, 0};
  bool uiActive_ = false;
};

// IPersistStreamInit and IPersist of a control that keeps no properties.
template <const CLSID* Clsid>
class StatelessPersistence : public IPersistStreamInit {
 public:
  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = *Clsid;
    return S_OK;
  }
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(IStream*) override { return S_OK; }
  HRESULT Save(IStream*, BOOL) override { return S_OK; }
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
    if (!size) return E_POINTER;
    size->QuadPart = 0;
    return S_OK;
  }
  HRESULT InitNew() override { return S_OK; }

 protected:
  ~StatelessPersistence() = default;
};

}  // namespace ctlhost
