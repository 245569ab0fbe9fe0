// The sampling viewer's tool bar.
#include "maltrove/presentations/sam_toolbar.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "classlib/module.h"
#include "maltrove/module.h"

namespace {

// Buttons followed by a separator.
constexpr UINT kSeparatorAfter[] = {32836, 32840, 32843, 32844};
// Check buttons: CPU info, selection summary, legend.
constexpr UINT kCheckButtons[] = {32841, 32842, 32837};
constexpr BYTE kPushStyle = BTNS_AUTOSIZE;                                     // 0x10
constexpr BYTE kCheckStyle = BTNS_CHECK | BTNS_AUTOSIZE;                       // 0x12
// Check-group buttons that stand next to each other exclude one another, so one level is pressed
// at a time. BTNS_SHOWTEXT gives them a visible label.
constexpr BYTE kLevelStyle = BTNS_CHECKGROUP | BTNS_AUTOSIZE | BTNS_SHOWTEXT;  // 0x56
// The text buffer in the tool tip request holds 80 characters, so 79 leaves room for the closing
// null.
constexpr int kToolTipLimit = 79;

}  // namespace

IMPLEMENT_DYNCREATE(SamToolBar, CToolBar)

BEGIN_MESSAGE_MAP(SamToolBar, CToolBar)
ON_UPDATE_COMMAND_UI_RANGE(SamToolBar::kFirstCommand, SamToolBar::kLastCommand, OnUpdateToolBar)
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_MESSAGE(TB_SETBUTTONSIZE, OnSetButtonSize)
ON_MESSAGE(TB_SETBITMAPSIZE, OnSetBitmapSize)
END_MESSAGE_MAP()

SamToolBar::~SamToolBar() = default;

bool SamToolBar::Create(CWnd* parent, UINT id) {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  // The bar style (top alignment, bottom border) travels in the low word,
  // the window style of the control in the high word and the control style.
  const DWORD barStyle = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
  if (!CToolBar::CreateEx(parent, kWindowStyle & 0xFFFF, (kWindowStyle & 0xFFFF0000u) | barStyle, CRect(), id))
    return false;
  // The buttons go in only after CreateEx succeeds, since filling the bar sends messages to its
  // window.
  SetupToolBarContent(parent);
  return true;
}

// The buttons are first described in buttons_, with the level and check buttons overriding the
// defaults of the first loop, and then added to the control in one pass with separators between
// groups.
void SamToolBar::SetupToolBarContent(CWnd* owner) {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  CToolBarCtrl& ctrl = GetToolBarCtrl();
  buttonCount_ = kButtonCount;
  // The picture size must be set before the bitmap is added, because the control uses it to cut
  // the strip into pictures.
  ctrl.SetBitmapSize(CSize(20, 19));
  ctrl.AddBitmap(kButtonCount, kBitmap);
  for (int i = 0; i < kButtonCount; ++i) {
    TBBUTTON& b = buttons_[static_cast<std::size_t>(i)];
    b = TBBUTTON{};
    b.iString = ctrl.AddStrings("\0");
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = kPushStyle;
    b.iBitmap = i;
    // Button i shows picture i and sends kFirstCommand + i, so the strip and the command ids must
    // keep the same order.
    b.idCommand = static_cast<int>(kFirstCommand) + i;
  }
  for (UINT id = kFirstLevelCommand; id <= kLastCommand; ++id) {
    CString text;
    text.LoadString(id);
    std::string pooled(static_cast<const char*>(text));
    // AddStrings reads a list of strings that ends with an additional null, so one terminator is
    // not enough.
    pooled.push_back('\0');
    pooled.push_back('\0');
    TBBUTTON& b = buttons_[id - kFirstCommand];
    b.iString = ctrl.AddStrings(pooled.c_str());
    b.fsStyle = kLevelStyle;
  }
  for (UINT id : kCheckButtons) buttons_[id - kFirstCommand].fsStyle = kCheckStyle;
  for (const TBBUTTON& b : buttons_) {
    ctrl.AddButtons(1, &b);
    // Separators are added to the control but not to buttons_. After the first one, a button's
    // position in the control is one higher than its index in the array, and the gap grows with
    // each further separator.
    if (std::find(std::begin(kSeparatorAfter), std::end(kSeparatorAfter), static_cast<UINT>(b.idCommand)) !=
        std::end(kSeparatorAfter)) {
      TBBUTTON separator{};
      separator.fsState = TBSTATE_ENABLED;
      separator.fsStyle = BTNS_SEP;
      ctrl.AddButtons(1, &separator);
    }
  }
  // With mixed buttons only those styled BTNS_SHOWTEXT draw their text beside the picture, here
  // the level buttons. Buttons that do not fit completely are hidden.
  ctrl.SetExtendedStyle(TBSTYLE_EX_MIXEDBUTTONS | TBSTYLE_EX_HIDECLIPPEDBUTTONS);
  SetBarStyle(CBRS_BORDER_TOP);
  SetBorders(0, 0, 0, 0);
  SetOwner(owner);
}

// Null detaches the bar. RefreshContent then does nothing, so the buttons turn grey only when
// OnUpdateToolBar is next called.
void SamToolBar::SetSubject(ISAMHeaderSubject* subject) {
  subject_ = subject;
  RefreshContent();
}

void SamToolBar::RefreshContent() {
  if (subject_ && m_hWnd) UpdateButtons(this, FALSE);
}

void SamToolBar::OnToolBarCommand(UINT id) {
  if (subject_) subject_->ExecuteCommand(id);
}

int SamToolBar::GetHeight() const {
  if (!m_hWnd || !::IsWindow(m_hWnd)) return 0;
  CRect client;
  ::GetClientRect(m_hWnd, &client);
  return client.Height();
}

// Both arguments are ignored: the bar keeps its present width and a constant height. Before the
// window exists the width is 0.
CSize SamToolBar::CalcFixedLayout(BOOL, BOOL) {
  CRect client;
  if (m_hWnd) GetClientRect(&client);
  return CSize(client.Width(), kFixedHeight);
}

CSize SamToolBar::CalcDynamicLayout(int, DWORD) {
  CRect client;
  if (m_hWnd) GetClientRect(&client);
  return CSize(client.Width(), kDynamicHeight);
}

void SamToolBar::OnUpdateToolBar(CCmdUI* ui) {
  if (subject_)
    subject_->UpdateCommandUI(ui);
  else
    ui->Enable(FALSE);
}

CString SamToolBar::ToolTipText(UINT id) {
  AFX_MANAGE_STATE(maltrove::ModuleState());
  CString text;
  // The tip for a command is stored as a string kToolTipOffset above the command's own id.
  text.LoadString(id + kToolTipOffset);
  if (text.GetLength() > kToolTipLimit) text = text.Left(kToolTipLimit);
  return text;
}

// The tip control may ask in ANSI or in Unicode, so both codes are answered. Other codes, and ids
// outside the bar's command range, go to the base class.
BOOL SamToolBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  const auto id = static_cast<UINT>(wParam);
  if (hdr && id >= kFirstCommand && id <= kLastCommand) {
    if (hdr->code == TTN_NEEDTEXTA) return OnNeedTextA(id, hdr, result);
    if (hdr->code == TTN_NEEDTEXTW) return OnNeedTextW(id, hdr, result);
  }
  return CToolBar::OnNotify(wParam, lParam, result);
}

BOOL SamToolBar::OnNeedTextA(UINT id, NMHDR* hdr, LRESULT* result) {
  auto* request = reinterpret_cast<NMTTDISPINFOA*>(hdr);
  const CString text = ToolTipText(id);
  // At most one less than the buffer size is copied, which leaves the last place for the null
  // written below.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(text.GetLength()), sizeof request->szText - 1);
  std::memcpy(request->szText, static_cast<const char*>(text), n);
  request->szText[n] = '\0';
  request->lpszText = nullptr;
  if (result) *result = 0;
  return TRUE;
}

BOOL SamToolBar::OnNeedTextW(UINT id, NMHDR* hdr, LRESULT* result) {
  auto* request = reinterpret_cast<NMTTDISPINFOW*>(hdr);
  const std::u16string text = Utf8ToUtf16(static_cast<const char*>(ToolTipText(id)));
  // std::size counts characters; sizeof would count bytes and let the copy run past the end of the
  // array.
  const std::size_t n = std::min<std::size_t>(text.size(), std::size(request->szText) - 1);
  std::copy_n(text.begin(), n, request->szText);
  request->szText[n] = u'\0';
  request->lpszText = nullptr;
  if (result) *result = 0;
  return TRUE;
}

BOOL SamToolBar::OnEraseBkgnd(CDC* dc) {
  CRect clip;
  dc->GetClipBox(&clip);
  CBrush face(GetSysColor(COLOR_BTNFACE));
  CBrush* old = dc->SelectObject(&face);
  dc->PatBlt(clip.left, clip.top, clip.Width(), clip.Height(), PATCOPY);
  // The old brush must go back before face is destroyed, since a brush still selected into a
  // device context cannot be deleted properly.
  dc->SelectObject(old);
  UpdateButtons(this, FALSE);
  // TRUE tells Windows that the background is done and needs no further erasing.
  return TRUE;
}

LRESULT SamToolBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
  // A pending show or hide is applied first because it can change the visibility tested next.
  ApplyDelayedShow();
  if (!(GetStyle() & WS_VISIBLE)) return 0;
  CWnd* dock = GetParent();
  // A bar docked in a hidden control bar cannot be seen even if its own style says visible, so the
  // update is skipped.
  if (dock && DYNAMIC_DOWNCAST(CControlBar, dock) && !(dock->GetStyle() & WS_VISIBLE)) return 0;
  UpdateButtons(this, static_cast<BOOL>(wParam));
  return 0;
}

// Both size messages come through here. The flat and transparent styles are switched on only while
// the control handles the message, and the size is remembered only if the control accepts it.
LRESULT SamToolBar::PassSizeRequest(UINT message, LPARAM lParam, CSize* stored) {
  const auto style = static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_STYLE));
  SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(style | TBSTYLE_TRANSPARENT | TBSTYLE_FLAT));
  // The message goes straight to the default procedure; sending it to the window again would come
  // back through the message map to this handler without end.
  const LRESULT accepted = DefWindowProc(message, 0, lParam);
  SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(style));
  // Width is in the low word and height in the high word: 0x00130014 gives 20 by 19.
  if (accepted) *stored = CSize(LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam)));
  return accepted;
}

LRESULT SamToolBar::OnSetButtonSize(WPARAM, LPARAM lParam) {
  return PassSizeRequest(TB_SETBUTTONSIZE, lParam, &buttonSize_);
}
LRESULT SamToolBar::OnSetBitmapSize(WPARAM, LPARAM lParam) {
  return PassSizeRequest(TB_SETBITMAPSIZE, lParam, &imageSize_);
}
