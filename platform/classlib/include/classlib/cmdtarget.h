// CCmdTarget: message maps, command routing, command-update objects and
// interface maps.
//
// Message maps are ordered tables searched from the class to its bases; the
// first matching entry wins. Tables are writable so a library can complete
// entries whose control id is only known when it loads: reserve slots with
// ON_RUNTIME_SLOTS(n) and fill them with AfxCompleteMessageMap (each filled
// slot is followed by an end entry, so lookups always stop). Lookups are
// linear in the table sizes along the base chain; nothing is cached, so a
// completed entry takes effect at once.
//
// OnCmdMsg(id, code, extra, info): the message is the high word of `code`
// (WM_COMMAND when the high word is 0 or the code is CN_UPDATE_COMMAND_UI),
// the notification its low word. With `info` set, the handler is only
// reported, not called. A class extends routing by overriding OnCmdMsg and
// passing the command on to the next target when its own map declines.
//
// Interface maps: every interface part of an object shares the object's
// reference count and answers QueryInterface for all parts, so the object
// has one identity (IUnknown is the first part of the most derived map).
#pragma once

#include <cstddef>

#include "classlib/cstring.h"
#include "classlib/object.h"
#include "com/unknown.h"
#include "window/winuser.h"

class CCmdTarget;
class CCmdUI;
class CWnd;
class CMenu;
class CDC;
class CPoint;
struct AFX_EVENTSINKMAP;
struct AFX_EVENT;

using AFX_PMSG = void (CCmdTarget::*)();

inline constexpr UINT CN_COMMAND = 0;
inline constexpr UINT CN_UPDATE_COMMAND_UI = static_cast<UINT>(-1);
inline constexpr UINT WM_REFLECT_BASE = 0xBC00;

// How a handler is called: its signature kind.
enum AfxSig : UINT {
  AfxSig_end = 0,
  AfxSig_vv,         // void ()
  AfxSig_bv,         // BOOL ()
  AfxSig_vw,         // void (UINT id)            command ranges
  AfxSig_bw,         // BOOL (UINT id)            ON_COMMAND_EX
  AfxSig_cmdui,      // void (CCmdUI*)
  AfxSig_vNMHDRpl,   // void (NMHDR*, LRESULT*)
  AfxSig_bNMHDRpl,   // BOOL (NMHDR*, LRESULT*)   reflected _EX
  AfxSig_vwNMHDRpl,  // void (UINT id, NMHDR*, LRESULT*)
  AfxSig_bwNMHDRpl,  // BOOL (UINT id, NMHDR*, LRESULT*)
  AfxSig_lwl,        // LRESULT (WPARAM, LPARAM)  ON_MESSAGE
  AfxSig_is,         // int (LPCREATESTRUCT)
  AfxSig_vwii,       // void (UINT, int, int)     WM_SIZE
  AfxSig_vwp,        // void (UINT, CPoint)       mouse buttons and moves
  AfxSig_bwsp,       // BOOL (UINT, short, CPoint) WM_MOUSEWHEEL
  AfxSig_vWp,        // void (CWnd*, CPoint)      WM_CONTEXTMENU
  AfxSig_vW,         // void (CWnd*)              WM_SETFOCUS, WM_KILLFOCUS
  AfxSig_vwWb,       // void (UINT, CWnd*, BOOL)  WM_ACTIVATE
  AfxSig_bD,         // BOOL (CDC*)               WM_ERASEBKGND
  AfxSig_vt,         // void (UINT_PTR)           WM_TIMER
  AfxSig_vwww,       // void (UINT, UINT, UINT)   keys and characters
  AfxSig_bHELPINFO,  // BOOL (HELPINFO*)
  AfxSig_bWww,       // BOOL (CWnd*, UINT, UINT)  WM_SETCURSOR
  AfxSig_iWww,       // int (CWnd*, UINT, UINT)   WM_MOUSEACTIVATE
  AfxSig_vbw,        // void (BOOL, UINT)         WM_SHOWWINDOW
  AfxSig_vb,         // void (BOOL)               WM_ENABLE
  AfxSig_vPOS,       // void (WINDOWPOS*)         WM_WINDOWPOSCHANGED
  AfxSig_vMwb,       // void (CMenu*, UINT, BOOL) WM_INITMENUPOPUP
  AfxSig_vww,        // void (UINT, UINT)         WM_SYSCOMMAND-like pairs
  AfxSig_vwwS,       // void (UINT, UINT, CScrollBar*) WM_HSCROLL, WM_VSCROLL
};

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nCode;    // control code, notification code, or 0
  UINT nID;      // first control id (0 for window messages)
  UINT nLastID;  // last control id of a range
  UINT_PTR nSig;
  AFX_PMSG pfn;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  AFX_MSGMAP_ENTRY* lpEntries;
};

// A reserved slot: an end entry that AfxCompleteMessageMap may fill.
inline constexpr UINT kAfxReservedSlot = 0xFFFFFFFFu;

// Writes an entry into the first free reserved slot of the map; false when
// none is left (the map is unchanged).
bool AfxCompleteMessageMap(const AFX_MSGMAP* map, const AFX_MSGMAP_ENTRY& entry);
// The first entry of the map chain that matches, or null.
const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id);

// Handlers of every signature are stored as one member-pointer type and cast
// back by their signature kind before the call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
template <class PMF>
AFX_PMSG AfxPmsg(PMF pmf) {
  return reinterpret_cast<AFX_PMSG>(pmf);
}
#pragma GCC diagnostic pop

#define DECLARE_MESSAGE_MAP()                       \
 public:                                            \
  static const AFX_MSGMAP* GetThisMessageMap();     \
                                                    \
 protected:                                         \
  const AFX_MSGMAP* GetMessageMap() const override; \
                                                    \
 public:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass = theClass;                                                     \
    using TheBaseClass = baseClass;                                                 \
    static AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                   \
  { 0, 0, 0, 0, AfxSig_end, nullptr }                                                       \
  }                                                                                         \
  ;                                                                                         \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, _messageEntries}; \
  (void)sizeof(ThisClass);                                                                  \
  return &messageMap;                                                                       \
  }

// Slots for entries completed at load time.
#define ON_RUNTIME_SLOT {0, 0, kAfxReservedSlot, 0, AfxSig_end, nullptr},
#define ON_RUNTIME_SLOTS_2 ON_RUNTIME_SLOT ON_RUNTIME_SLOT
#define ON_RUNTIME_SLOTS_4 ON_RUNTIME_SLOTS_2 ON_RUNTIME_SLOTS_2
#define ON_RUNTIME_SLOTS_8 ON_RUNTIME_SLOTS_4 ON_RUNTIME_SLOTS_4
#define ON_RUNTIME_SLOTS_16 ON_RUNTIME_SLOTS_8 ON_RUNTIME_SLOTS_8

#define PELORIN_PMF(type, fn) AfxPmsg(static_cast<type>(&ThisClass::fn))

#define ON_COMMAND(id, fn) \
  {WM_COMMAND,             \
   CN_COMMAND,             \
   static_cast<UINT>(id),  \
   static_cast<UINT>(id),  \
   AfxSig_vv,              \
   PELORIN_PMF(void(CCmdTarget::*)(), fn)},
#define ON_COMMAND_EX(id, fn) \
  {WM_COMMAND,                \
   CN_COMMAND,                \
   static_cast<UINT>(id),     \
   static_cast<UINT>(id),     \
   AfxSig_bw,                 \
   PELORIN_PMF(BOOL(CCmdTarget::*)(UINT), fn)},
#define ON_COMMAND_RANGE(id, idLast, fn) \
  {WM_COMMAND,                           \
   CN_COMMAND,                           \
   static_cast<UINT>(id),                \
   static_cast<UINT>(idLast),            \
   AfxSig_vw,                            \
   PELORIN_PMF(void(CCmdTarget::*)(UINT), fn)},
#define ON_UPDATE_COMMAND_UI(id, fn) \
  {WM_COMMAND,                       \
   CN_UPDATE_COMMAND_UI,             \
   static_cast<UINT>(id),            \
   static_cast<UINT>(id),            \
   AfxSig_cmdui,                     \
   PELORIN_PMF(void(CCmdTarget::*)(CCmdUI*), fn)},
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, fn) \
  {WM_COMMAND,                                     \
   CN_UPDATE_COMMAND_UI,                           \
   static_cast<UINT>(id),                          \
   static_cast<UINT>(idLast),                      \
   AfxSig_cmdui,                                   \
   PELORIN_PMF(void(CCmdTarget::*)(CCmdUI*), fn)},
#define ON_CONTROL(code, id, fn)                                                                         \
  {WM_COMMAND, static_cast<UINT>(static_cast<WORD>(code)), static_cast<UINT>(id), static_cast<UINT>(id), \
   AfxSig_vv,  PELORIN_PMF(void(CCmdTarget::*)(), fn)},
#define ON_CONTROL_RANGE(code, id, idLast, fn)                                                               \
  {WM_COMMAND, static_cast<UINT>(static_cast<WORD>(code)), static_cast<UINT>(id), static_cast<UINT>(idLast), \
   AfxSig_vw,  PELORIN_PMF(void(CCmdTarget::*)(UINT), fn)},
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_NOTIFY(code, id, fn)                \
  {WM_NOTIFY,                                  \
   static_cast<UINT>(static_cast<WORD>(code)), \
   static_cast<UINT>(id),                      \
   static_cast<UINT>(id),                      \
   AfxSig_vNMHDRpl,                            \
   PELORIN_PMF(void(CCmdTarget::*)(NMHDR*, LRESULT*), fn)},
#define ON_NOTIFY_RANGE(code, id, idLast, fn)  \
  {WM_NOTIFY,                                  \
   static_cast<UINT>(static_cast<WORD>(code)), \
   static_cast<UINT>(id),                      \
   static_cast<UINT>(idLast),                  \
   AfxSig_vwNMHDRpl,                           \
   PELORIN_PMF(void(CCmdTarget::*)(UINT, NMHDR*, LRESULT*), fn)},
#define ON_NOTIFY_EX(code, id, fn)             \
  {WM_NOTIFY,                                  \
   static_cast<UINT>(static_cast<WORD>(code)), \
   static_cast<UINT>(id),                      \
   static_cast<UINT>(id),                      \
   AfxSig_bwNMHDRpl,                           \
   PELORIN_PMF(BOOL(CCmdTarget::*)(UINT, NMHDR*, LRESULT*), fn)},
#define ON_NOTIFY_REFLECT(code, fn)            \
  {WM_REFLECT_BASE + WM_NOTIFY,                \
   static_cast<UINT>(static_cast<WORD>(code)), \
   0,                                          \
   0,                                          \
   AfxSig_vNMHDRpl,                            \
   PELORIN_PMF(void(CCmdTarget::*)(NMHDR*, LRESULT*), fn)},
#define ON_NOTIFY_REFLECT_EX(code, fn)         \
  {WM_REFLECT_BASE + WM_NOTIFY,                \
   static_cast<UINT>(static_cast<WORD>(code)), \
   0,                                          \
   0,                                          \
   AfxSig_bNMHDRpl,                            \
   PELORIN_PMF(BOOL(CCmdTarget::*)(NMHDR*, LRESULT*), fn)},
#define ON_CONTROL_REFLECT(code, fn)                                                                   \
  {WM_REFLECT_BASE + WM_COMMAND,          static_cast<UINT>(static_cast<WORD>(code)), 0, 0, AfxSig_vv, \
   PELORIN_PMF(void(CCmdTarget::*)(), fn)},
#define ON_MESSAGE(message, fn) \
  {static_cast<UINT>(message), 0, 0, 0, AfxSig_lwl, PELORIN_PMF(LRESULT(CCmdTarget::*)(WPARAM, LPARAM), fn)},

// An entry built at run time (for AfxCompleteMessageMap): WM_NOTIFY with a
// control-id range known only when the library loads.
template <class T>
AFX_MSGMAP_ENTRY AfxNotifyEntry(UINT code, UINT firstId, UINT lastId, void (T::*fn)(NMHDR*, LRESULT*)) {
  return {WM_NOTIFY,       static_cast<UINT>(static_cast<WORD>(code)),
          firstId,         lastId,
          AfxSig_vNMHDRpl, AfxPmsg(static_cast<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(fn))};
}
template <class T>
AFX_MSGMAP_ENTRY AfxNotifyRangeEntry(UINT code, UINT firstId, UINT lastId, void (T::*fn)(UINT, NMHDR*, LRESULT*)) {
  return {WM_NOTIFY,        static_cast<UINT>(static_cast<WORD>(code)),
          firstId,          lastId,
          AfxSig_vwNMHDRpl, AfxPmsg(static_cast<void (CCmdTarget::*)(UINT, NMHDR*, LRESULT*)>(fn))};
}

// What WM_NOTIFY hands OnCmdMsg as its extra argument.
struct AFX_NOTIFY {
  LRESULT* pResult;
  NMHDR* pNMHDR;
};

// Filled by OnCmdMsg when asked only whether a handler exists.
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget;
  AFX_PMSG pmf;
};

struct AFX_INTERFACEMAP_ENTRY {
  const IID* piid;  // null ends the table
  std::size_t nOffset;
};
struct AFX_INTERFACEMAP {
  const AFX_INTERFACEMAP* (*pfnGetBaseMap)();
  const AFX_INTERFACEMAP_ENTRY* pEntry;
};

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget();
  ~CCmdTarget() override;

  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor();

  // Reference counting and interfaces (one identity for all parts).
  ULONG InternalAddRef();
  ULONG InternalRelease();
  HRESULT InternalQueryInterface(const IID* iid, void** ppv);
  ULONG ExternalAddRef() { return InternalAddRef(); }
  ULONG ExternalRelease() { return InternalRelease(); }
  HRESULT ExternalQueryInterface(const IID* iid, void** ppv) { return InternalQueryInterface(iid, ppv); }
  // The part that implements the interface, or null; IUnknown is the first
  // part of the most derived map.
  void* GetInterface(const IID* iid);
  IUnknown* GetControllingUnknown() { return static_cast<IUnknown*>(GetInterface(&IID_IUnknown)); }
  // Called when the count reaches 0: deletes the object.
  virtual void OnFinalRelease();
  LONG m_dwRef = 1;

  static const AFX_MSGMAP* GetThisMessageMap();
  static const AFX_INTERFACEMAP* GetThisInterfaceMap();
  static const AFX_EVENTSINKMAP* GetThisEventSinkMap();
  // An event of the hosted control `ctrlId`, looked up in the event-sink map
  // (see classlib/olectl.h); answers whether a handler took it.
  virtual BOOL OnEvent(UINT ctrlId, AFX_EVENT* event);

 protected:
  virtual const AFX_MSGMAP* GetMessageMap() const;
  virtual const AFX_INTERFACEMAP* GetInterfaceMap() const;
  virtual const AFX_EVENTSINKMAP* GetEventSinkMap() const;
  friend class CWnd;
};

// Calls the handler of an entry by its signature kind; answers what the
// routing answers (TRUE unless an _EX handler declined).
BOOL AfxDispatchCmdMsg(CCmdTarget* target, UINT nID, int nCode, AFX_PMSG pfn, void* pExtra, UINT_PTR nSig,
                       AFX_CMDHANDLERINFO* pHandlerInfo);

// Enable, check and text for one menu item, toolbar button or pane, asked of
// the command's handler chain before the user sees it.
class CCmdUI {
 public:
  CCmdUI() = default;
  virtual ~CCmdUI() = default;
  UINT m_nID = 0;
  UINT m_nIndex = 0;
  CMenu* m_pMenu = nullptr;
  CMenu* m_pSubMenu = nullptr;
  CWnd* m_pOther = nullptr;  // the bar or control being updated
  UINT m_nIndexMax = 0;
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;

  virtual void Enable(BOOL on = TRUE);
  virtual void SetCheck(int check = 1);
  virtual void SetRadio(BOOL on = TRUE) { SetCheck(on ? 1 : 0); }
  virtual void SetText(LPCTSTR text);
  void ContinueRouting() { m_bContinueRouting = TRUE; }
  // Asks the target; disables the item when no handler takes it and
  // `disableIfNoHandler` is set. Answers whether a handler took it.
  BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);
};

// Interface parts.
#define DECLARE_INTERFACE_MAP()                             \
 public:                                                    \
  static const AFX_INTERFACEMAP* GetThisInterfaceMap();     \
                                                            \
 protected:                                                 \
  const AFX_INTERFACEMAP* GetInterfaceMap() const override; \
                                                            \
 public:

#define BEGIN_INTERFACE_MAP(theClass, baseClass)                                              \
  const AFX_INTERFACEMAP* theClass::GetInterfaceMap() const { return GetThisInterfaceMap(); } \
  const AFX_INTERFACEMAP* theClass::GetThisInterfaceMap() {                                   \
    using ThisClass = theClass;                                                               \
    using TheBaseClass = baseClass;                                                           \
    _Pragma("GCC diagnostic push") _Pragma(                                                   \
        "GCC diagnostic ignored \"-Winvalid-offsetof\"") static const AFX_INTERFACEMAP_ENTRY _interfaceEntries[] = {
#define INTERFACE_PART(theClass, iid, localClass) {&(iid), offsetof(theClass, m_x##localClass)},
#define END_INTERFACE_MAP()                                                                                       \
  { nullptr, 0 }                                                                                                  \
  }                                                                                                               \
  ;                                                                                                               \
  _Pragma("GCC diagnostic pop") static const AFX_INTERFACEMAP interfaceMap = {&TheBaseClass::GetThisInterfaceMap, \
                                                                              _interfaceEntries};                 \
  (void)sizeof(ThisClass);                                                                                        \
  return &interfaceMap;                                                                                           \
  }

#define BEGIN_INTERFACE_PART(localClass, baseInterface)      \
  class X##localClass : public baseInterface {               \
   public:                                                   \
    HRESULT QueryInterface(REFIID iid, void** ppv) override; \
    ULONG AddRef() override;                                 \
    ULONG Release() override;
#define END_INTERFACE_PART(localClass) \
  }                                    \
  m_x##localClass;                     \
  friend class X##localClass;

// Inside a part's method: pThis is the owning object.
#define METHOD_PROLOGUE(theClass, localClass)                                                               \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") theClass* pThis = \
      reinterpret_cast<theClass*>(reinterpret_cast<BYTE*>(this) - offsetof(theClass, m_x##localClass));     \
  _Pragma("GCC diagnostic pop")(void) pThis;

// The three IUnknown methods of a part, delegating to the owner.
#define IMPLEMENT_INTERFACE_PART_UNKNOWN(theClass, localClass)              \
  HRESULT theClass::X##localClass::QueryInterface(REFIID iid, void** ppv) { \
    METHOD_PROLOGUE(theClass, localClass)                                   \
    return pThis->ExternalQueryInterface(&iid, ppv);                        \
  }                                                                         \
  ULONG theClass::X##localClass::AddRef() {                                 \
    METHOD_PROLOGUE(theClass, localClass)                                   \
    return pThis->ExternalAddRef();                                         \
  }                                                                         \
  ULONG theClass::X##localClass::Release() {                                \
    METHOD_PROLOGUE(theClass, localClass)                                   \
    return pThis->ExternalRelease();                                        \
  }
