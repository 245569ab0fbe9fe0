// A theme's notifications to the viewer and the two notifications the
// selection pane sends to it.
#include "brevik/presentation.h"
#include "brevik/windows.h"
#include "classlib/menu.h"
#include "classlib/wnd.h"
#include "maltrove/data/descriptor.h"
#include "maltrove/themes/theme.h"

namespace maltrove {

// Carries a theme's requests to the viewer as WM_NOTIFY messages whose sender fields name a shared
// hidden window. Outgoing methods build a header here, put an argument in word4 where there is
// one, and pass it to NotifyAddin, which reaches the viewer through the last active view. The send
// is synchronous, so headers and payloads can live on the stack and replies come back in the same
// words. OnSamGetCurrentSelection, OnSyncSelection and OnSamNavigate serve the other direction,
// reading or answering in the words of an incoming header.
SAMNMHDR NotifyHeader(UINT code) {
  SAMNMHDR header;
  SFGenericCWnd* hidden = SFGenericCWnd::Instance();
  header.hdr.hwndFrom = hidden->GetHandle();
  header.hdr.idFrom = hidden->GetCtrlID();
  header.hdr.code = code;
  return header;
}

}  // namespace maltrove

namespace {

SAMNMHDR* Words(NMHDR* header) { return reinterpret_cast<SAMNMHDR*>(header); }

}  // namespace

LRESULT PrSamTheme::NotifyAddin(NMHDR* header) {
  CWnd* view = GetLastActiveView();
  if (!header || !view) return 0;
  HWND viewer = nullptr;
  {
    CComPtr<ISAMPresentation> presentation;
    // Assigning to p takes over the returned reference without adding one, and the CComPtr
    // releases it at the closing brace. Only the window handle leaves the block.
    presentation.p = brevik::QueryPresentationInterface(view);
    CWnd* parent = nullptr;
    if (!presentation || FAILED(presentation->GetParentWindow(&parent)) || !parent) return 0;
    viewer = parent->GetSafeHwnd();
  }  // the presentation is let go before the send, which may close it
  return ::SendMessageA(viewer, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

namespace {

// A notification without payload.
LRESULT Plain(PrSamTheme& theme, UINT code) {
  SAMNMHDR header = maltrove::NotifyHeader(code);
  return theme.NotifyAddin(&header.hdr);
}

}  // namespace

void PrSamTheme::SetFrameTitle() {
  const CString caption = GetCaption();
  SAMNMHDR header = maltrove::NotifyHeader(SAMN_SETFRAMETITLE);
  // The receiver gets a pointer into the local caption, valid only until NotifyAddin returns.
  header.word4 = reinterpret_cast<LONG_PTR>(caption.GetString());
  NotifyAddin(&header.hdr);
}

LRESULT PrSamTheme::NotifyAddinUpdateStatusBar() {
  Plain(*this, SAMN_UPDATESTATUSBAR);
  return 0;
}

LRESULT PrSamTheme::NotifyAddinUpdateUIInfo() {
  Plain(*this, SAMN_UPDATEUIINFO);
  return 0;
}

void PrSamTheme::UpdateToolBarState() { Plain(*this, SAMN_UPDATETOOLBAR); }

void PrSamTheme::OnToggleLegendTableState() { Plain(*this, SAMN_TOGGLELEGEND); }

void PrSamTheme::MakeLegendTblVisible() { Plain(*this, SAMN_SHOWLEGEND); }

void PrSamTheme::UpdateLegendTable() { Plain(*this, SAMN_UPDATELEGEND); }

void PrSamTheme::UpdateLegendCol(int column) {
  // This check is itself a round trip to the viewer, so a visible legend costs two sends and a
  // hidden one costs one.
  if (!IsLegendTblVisible()) return;
  SAMNMHDR header = maltrove::NotifyHeader(SAMN_UPDATELEGENDCOLUMN);
  header.word4 = column;
  NotifyAddin(&header.hdr);
}

void PrSamTheme::MakeLegendItemVisible(long row) {
  if (!IsLegendTblVisible()) return;
  SAMNMHDR header = maltrove::NotifyHeader(SAMN_SHOWLEGENDROW);
  header.word4 = row;
  NotifyAddin(&header.hdr);
}

bool PrSamTheme::IsLegendTblVisible() {
  SAMNMHDR header = maltrove::NotifyHeader(SAMN_ISLEGENDVISIBLE);
  NotifyAddin(&header.hdr);
  // Only the low byte of the reply counts: 0x0001 means visible, 0x0100 does not.
  return (header.word4 & 0xFF) != 0;
}

void PrSamTheme::UpdateLegendTblState(CMenu* menu) {
  SAMNMHDR header = maltrove::NotifyHeader(SAMN_ISLEGENDVISIBLE);
  NotifyAddin(&header.hdr);
  if (menu) menu->CheckMenuItem(ID_SAM_LEGEND, MF_BYCOMMAND | (header.word4 != 0 ? MF_CHECKED : MF_UNCHECKED));
}

IUnknown* PrSamTheme::GetActiveIPrChildFrame() {
  SAMNMHDR header = maltrove::NotifyHeader(SAMN_GETCHILDFRAME);
  NotifyAddin(&header.hdr);
  return reinterpret_cast<IUnknown*>(header.word4);
}

void PrSamTheme::OnSamGetCurrentSelection(NMHDR* header, LRESULT*) {
  if (!header) return;
  SAMNMHDR* words = Words(header);
  // The level starts at 0 because GetSelectedPath may return without setting it, as the process
  // theme does for a null descriptor.
  int level = 0;
  GetSelectedPath(reinterpret_cast<PrSamInfo*>(words->word4), level);
  words->word5 = level;
}

void PrSamTheme::OnSyncSelection(NMHDR* header, LRESULT*) {
  if (!header) return;
  SAMNMHDR* words = Words(header);
  words->word5 = 0;
  // The base declines the sync. The mask clears only the low byte, so 0x1201 becomes 0x1200;
  // themes that accept a selection override this and set the byte to 1.
  words->word6 &= ~static_cast<LONG_PTR>(0xFF);  // nothing applied
}

void PrSamTheme::OnSamNavigate(NMHDR* header, LRESULT*) {
  if (header) OnNavigate(static_cast<unsigned long>(Words(header)->word4));
}

bool PrSamTheme::SendDataObject(IPrDataObject* dataObject) {
  // The send may end the theme's life, so the weak token is taken beforehand and kept on the
  // stack. After a false result the caller must not touch the theme.
  const std::weak_ptr<const bool> life = LifeToken();
  SAMNMHDR header = maltrove::NotifyHeader(SAMN_OPENDATAOBJECT);
  header.word4 = reinterpret_cast<LONG_PTR>(dataObject);
  NotifyAddin(&header.hdr);
  return IsAlive(life);
}
