// Message-map search, command dispatch by signature kind, command-update
// objects and the shared identity of interface maps.
#include "classlib/cmdtarget.h"

#include "classlib/menu.h"
#include "classlib/services.h"
#include "classlib/wnd.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The entries are not const because AfxCompleteMessageMap writes through lpEntries. This root
  // table holds only its end entry and names no base map, so every search that climbs this far
  // stops here.
  static AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_INTERFACEMAP* CCmdTarget::GetThisInterfaceMap() {
  // A null piid ends an interface table, as AfxSig_end ends a message table.
  static const AFX_INTERFACEMAP_ENTRY entries[] = {{nullptr, 0}};
  static const AFX_INTERFACEMAP map = {nullptr, entries};
  return &map;
}
const AFX_INTERFACEMAP* CCmdTarget::GetInterfaceMap() const { return GetThisInterfaceMap(); }

CCmdTarget::CCmdTarget() = default;
CCmdTarget::~CCmdTarget() = default;

// Fills a slot that a message map keeps free at its end. The first end entry must carry
// kAfxReservedSlot and be followed by another end entry, which then closes the table once the slot
// is overwritten. An entry that is itself of kind AfxSig_end is refused, since it would add no
// handler.
bool AfxCompleteMessageMap(const AFX_MSGMAP* map, const AFX_MSGMAP_ENTRY& entry) {
  if (!map || entry.nSig == AfxSig_end) return false;
  AFX_MSGMAP_ENTRY* e = map->lpEntries;
  while (e->nSig != AfxSig_end) ++e;
  // The first end entry: a reserved slot followed by another end entry.
  if (e->nID != kAfxReservedSlot || e[1].nSig != AfxSig_end) return false;
  *e = entry;
  return true;
}

namespace {
// The id range includes both ends: an entry for 100 to 105 accepts 105 but not 106. Message and
// code must be equal.
bool Matches(const AFX_MSGMAP_ENTRY& e, UINT message, UINT code, UINT id) {
  return e.nMessage == message && e.nCode == code && id >= e.nID && id <= e.nLastID;
}
}  // namespace

// Searches from the given map towards its bases and answers the first match, so a derived entry
// hides a base entry, and an earlier entry in a table hides a later one. ON_WM_ entries hold code
// 0 and ids 0 to 0, so they are found only with zero for both.
const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id) {
  for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e)
      if (Matches(*e, message, code, id)) return e;
    if (!map->pfnGetBaseMap) break;
  }
  return nullptr;
}

// Handlers are cast back from the stored member-pointer type by signature
// kind, the type each was stored from (AfxPmsg), so every call matches it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
BOOL AfxDispatchCmdMsg(CCmdTarget* target, UINT nID, int nCode, AFX_PMSG pfn, void* pExtra, UINT_PTR nSig,
                       AFX_CMDHANDLERINFO* pHandlerInfo) {
  // With pHandlerInfo the call is only a question: the handler is reported, not run, and TRUE
  // means that one exists. DoUpdate relies on this.
  if (pHandlerInfo) {
    pHandlerInfo->pTarget = target;
    pHandlerInfo->pmf = pfn;
    return TRUE;
  }
  auto* notify = static_cast<AFX_NOTIFY*>(pExtra);
  // Handlers that return nothing count as having handled the command. Those that return BOOL
  // decide for themselves, and their FALSE goes back to the caller as not handled.
  switch (nSig) {
    case AfxSig_vv: (target->*pfn)(); return TRUE;
    case AfxSig_bv: return (target->*reinterpret_cast<BOOL (CCmdTarget::*)()>(pfn))();
    case AfxSig_vw: (target->*reinterpret_cast<void (CCmdTarget::*)(UINT)>(pfn))(nID); return TRUE;
    case AfxSig_bw: return (target->*reinterpret_cast<BOOL (CCmdTarget::*)(UINT)>(pfn))(nID);
    case AfxSig_cmdui: {
      auto* ui = static_cast<CCmdUI*>(pExtra);
      // Cleared before the call so that only this handler can ask for further routing by setting
      // it. The answer is the inverse: a flag set again gives FALSE.
      ui->m_bContinueRouting = FALSE;
      (target->*reinterpret_cast<void (CCmdTarget::*)(CCmdUI*)>(pfn))(ui);
      return !ui->m_bContinueRouting;
    }
    case AfxSig_vNMHDRpl:
      // The notification kinds take their arguments from an AFX_NOTIFY in pExtra; without one the
      // handler is not called.
      if (!notify) return FALSE;
      (target->*reinterpret_cast<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(pfn))(notify->pNMHDR, notify->pResult);
      return TRUE;
    case AfxSig_bNMHDRpl:
      if (!notify) return FALSE;
      return (target->*reinterpret_cast<BOOL (CCmdTarget::*)(NMHDR*, LRESULT*)>(pfn))(notify->pNMHDR, notify->pResult);
    case AfxSig_vwNMHDRpl:
      if (!notify) return FALSE;
      (target->*reinterpret_cast<void (CCmdTarget::*)(UINT, NMHDR*, LRESULT*)>(pfn))(nID, notify->pNMHDR,
                                                                                     notify->pResult);
      return TRUE;
    case AfxSig_bwNMHDRpl:
      if (!notify) return FALSE;
      return (target->*reinterpret_cast<BOOL (CCmdTarget::*)(UINT, NMHDR*, LRESULT*)>(pfn))(nID, notify->pNMHDR,
                                                                                            notify->pResult);
  }
  (void)nCode;
  return FALSE;  // a signature kind that commands do not use
}
#pragma GCC diagnostic pop

// Splits nCode into a message (high word) and a notification code (low word), finds the entry and
// dispatches it. A zero high word means WM_COMMAND, so nCode 0 looks up WM_COMMAND with code 0,
// while 0x004EFFFE looks up message 0x4E (WM_NOTIFY) with code 0xFFFE. Map entries must therefore
// hold the 16-bit form of the code.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  UINT message = WM_COMMAND;
  UINT code = static_cast<UINT>(nCode);
  // CN_UPDATE_COMMAND_UI is compared whole and is not split, so it is looked up unchanged under
  // WM_COMMAND.
  if (code != CN_UPDATE_COMMAND_UI) {
    message = HIWORD(code);
    code = LOWORD(code);
    if (message == 0) message = WM_COMMAND;
  }
  const AFX_MSGMAP_ENTRY* e = AfxFindMessageEntry(GetMessageMap(), message, code, nID);
  if (!e) return FALSE;
  return AfxDispatchCmdMsg(this, nID, nCode, e->pfn, pExtra, e->nSig, pHandlerInfo);
}

void CCmdTarget::BeginWaitCursor() { classlib::WaitCursorBegin(); }
void CCmdTarget::EndWaitCursor() { classlib::WaitCursorEnd(); }
void CCmdTarget::RestoreWaitCursor() { classlib::WaitCursorRestore(); }

// Finds the interface in the maps, most derived first, and answers its address as an offset from
// this object, without adding a reference. A request for IUnknown takes the first entry met,
// whatever its id, so one object gives the same IUnknown pointer each time, as COM identity
// requires. The caller must pass a non-null iid; InternalQueryInterface checks that first.
void* CCmdTarget::GetInterface(const IID* iid) {
  const AFX_INTERFACEMAP* mostDerived = GetInterfaceMap();
  bool wantUnknown = iid && *iid == IID_IUnknown;
  for (const AFX_INTERFACEMAP* m = mostDerived; m; m = m->pfnGetBaseMap ? m->pfnGetBaseMap() : nullptr) {
    for (const AFX_INTERFACEMAP_ENTRY* e = m->pEntry; e->piid; ++e)
      if (wantUnknown || *e->piid == *iid) return reinterpret_cast<BYTE*>(this) + e->nOffset;
    if (!m->pfnGetBaseMap) break;
  }
  return nullptr;
}

// Sets *ppv to null on failure and adds a reference only on success, which the caller then has to
// release.
HRESULT CCmdTarget::InternalQueryInterface(const IID* iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = iid ? GetInterface(iid) : nullptr;
  if (!*ppv) return E_NOINTERFACE;
  InternalAddRef();
  return S_OK;
}

ULONG CCmdTarget::InternalAddRef() { return static_cast<ULONG>(__atomic_add_fetch(&m_dwRef, 1, __ATOMIC_SEQ_CST)); }

// The count is kept in a local because OnFinalRelease may delete the object, after which no member
// can be read. Only the step to exactly 0 triggers it; a count below 0 is reported as 0.
ULONG CCmdTarget::InternalRelease() {
  LONG n = __atomic_sub_fetch(&m_dwRef, 1, __ATOMIC_SEQ_CST);
  if (n == 0) OnFinalRelease();
  return static_cast<ULONG>(n < 0 ? 0 : n);
}

// The default needs an object made with new; a class whose lifetime is managed otherwise has to
// override this.
void CCmdTarget::OnFinalRelease() { delete this; }

void CCmdUI::Enable(BOOL on) {
  // Set even when there is no menu or window to change, since DoUpdate reads it to learn that a
  // handler has decided the state.
  m_bEnableChanged = TRUE;
  if (m_pMenu) {
    m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
  } else if (m_pOther) {
    m_pOther->EnableWindow(on);
  }
}

// A menu item knows only checked or not, so 2 shows as checked there, while a window receives the
// value itself in BM_SETCHECK.
void CCmdUI::SetCheck(int check) {
  if (m_pMenu) {
    m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
  } else if (m_pOther) {
    m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check), 0);
  }
}

void CCmdUI::SetText(LPCTSTR text) {
  if (m_pMenu) {
    // ModifyMenu replaces the item's flags, so the check and grey state is read first and passed
    // back with the new text, along with the same command id.
    UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION);
    m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | (state & (MF_CHECKED | MF_GRAYED | MF_DISABLED)), m_nID,
                        text);
  } else if (m_pOther) {
    m_pOther->SetWindowText(text);
  }
}

// Offers the item to the target's update handler and, failing that, derives its enabled state from
// whether the command has a handler. An id of 0 or a null target counts as handled and changes
// nothing. The answer concerns the update handler alone, whatever the fallback did.
BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
  if (m_nID == 0 || !target) return TRUE;
  m_bEnableChanged = FALSE;
  BOOL handled = target->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), this, nullptr);
  // An update handler that called Enable but asked for more routing also ends up here as not
  // handled; m_bEnableChanged keeps its choice from being overwritten.
  if (!handled && disableIfNoHandler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO info{nullptr, nullptr};
    // A command with a handler stays enabled even without an update handler.
    BOOL hasHandler = target->OnCmdMsg(m_nID, static_cast<int>(CN_COMMAND), nullptr, &info);
    Enable(hasHandler);
  }
  return handled;
}
