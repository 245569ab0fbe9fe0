// The picture combo box dropped in a top-level frame: pictures with white
// made transparent, the selected entry in highlight colours, a disabled
// entry in grey ink, an entry whose picture is missing drawn with its text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "controls/models.h"
#include "gdi/render.h"
#include "maltrove/presentations/image_combo.h"

namespace {

// Keeps where each entry of the dropped list was drawn.
class RecordingCombo : public SamImageComboBox {
 public:
  void DrawItem(DRAWITEMSTRUCT* item) override {
    if (item->itemID != static_cast<UINT>(-1) && !(item->itemState & ODS_COMBOBOXEDIT))
      rects[item->itemID] = item->rcItem;
    SamImageComboBox::DrawItem(item);
  }
  std::map<UINT, RECT> rects;
};

class ComboFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_BTNFACE)),
                               "Hotspots - Group by", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 200, nullptr,
                               nullptr));
    font.CreateFont(13, 0, 0, 0, 400, 0, 0, 0, 0, 4, 0, 2, 0, "MS Sans Serif");
    // The group-by bar's list: child, visible, border, vertical scroll bar,
    // tab stop, drop-down list, owner-drawn fixed-height entries.
    ASSERT_TRUE(combo.CreateEx(0, "ComboBox", "", 0x50A10013, CRect(60, 4, 200, 180), &frame, 59648));
    combo.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font.m_hObject), TRUE);
    ASSERT_TRUE(combo.AddItem(0, "Function", 1053, 4, true));
    ASSERT_TRUE(combo.AddItem(1, "Relative Virtual Address (RVA)", 1054, 3, false));
    ASSERT_TRUE(combo.AddItem(2, "Source File", 1055, 6, true));
    ASSERT_TRUE(combo.AddItem(3, "Class", 1056, 5, true));
    ASSERT_TRUE(combo.AddItem(4, "No Picture", 1099, 7, true));
  }
  void TearDown() override { frame.DestroyWindow(); }

  // Pixels of entry `i` (in the frame's picture) near `color` on every
  // channel, in columns x0..x1 and the first `rows` rows of the entry.
  int Count(const gdi::Image& image, UINT i, int x0, int x1, COLORREF color, int tolerance, int rows = 100) {
    const RECT r = combo.rects.at(i);
    // The entries are drawn in the dropped list's own window.
    const controls::ComboModel* model = controls::ComboOf(combo.m_hWnd);
    CRect c;
    ::GetWindowRect(model && model->list ? model->list : combo.m_hWnd, &c);
    CRect f;
    frame.GetWindowRect(&f);
    const int ox = c.left - f.left, oy = GetSystemMetrics(SM_CYCAPTION) + c.top - f.top;
    int n = 0;
    for (int y = r.top; y < r.bottom && y < r.top + rows; ++y)
      for (int x = r.left + x0; x < r.left + x1 && x < r.right; ++x) {
        const COLORREF p = image.At(ox + x, oy + y);
        n += std::abs(GetRValue(p) - GetRValue(color)) <= tolerance &&
             std::abs(GetGValue(p) - GetGValue(color)) <= tolerance &&
             std::abs(GetBValue(p) - GetBValue(color)) <= tolerance;
      }
    return n;
  }

  CWnd frame;
  CFont font;
  RecordingCombo combo;
};

TEST_F(ComboFrame, RecordsCarryTheirDataAndEntriesWithoutOneAreRefused) {
  SamImageComboBox::Record record;
  ASSERT_TRUE(combo.GetItemRecord(1, record));
  EXPECT_EQ(record.text.str(), "Relative Virtual Address (RVA)");
  EXPECT_EQ(record.bitmapId, 1054u);
  EXPECT_EQ(record.data, 3u);
  EXPECT_FALSE(record.enabled);
  combo.EnableItem(1, true);
  ASSERT_TRUE(combo.GetItemRecord(1, record));
  EXPECT_TRUE(record.enabled);
  EXPECT_FALSE(combo.GetItemRecord(9, record));
  // An entry inserted before the others keeps its own record.
  ASSERT_TRUE(combo.AddItem(0, "First", 1053, 9, true));
  ASSERT_TRUE(combo.GetItemRecord(0, record));
  EXPECT_EQ(record.data, 9u);
  ASSERT_TRUE(combo.GetItemRecord(1, record));
  EXPECT_EQ(record.data, 4u);
}

TEST_F(ComboFrame, DroppedListShowsPicturesHighlightAndTheGreyDisabledEntry) {
  combo.SetCurSel(2);
  CRect client;
  combo.GetClientRect(&client);
  combo.ShowDropDown(TRUE);
  EXPECT_GE(combo.GetDroppedWidth(), client.Width()) << "at least as wide as the control";
  CClientDC dc(&combo);
  CFont* old = dc.SelectObject(&font);
  const int widest = dc.GetTextExtent(CString("Relative Virtual Address (RVA)")).cx;
  dc.SelectObject(old);
  // The text starts past the picture column, so the list is that much wider
  // than the widest text: the longest entry is not cut.
  ASSERT_GT(widest + 25, client.Width()) << "the longest entry must not fit the control for this case";
  EXPECT_EQ(combo.GetDroppedWidth(), widest + 20 + 5);

  const gdi::Image image = gdi::RenderWindow(frame.m_hWnd);
  ASSERT_EQ(combo.rects.size(), 5u);
  const COLORREF grey = GetSysColor(COLOR_GRAYTEXT), highlight = GetSysColor(COLOR_HIGHLIGHT);
  EXPECT_GT(Count(image, 1, 20, 200, grey, 30), 30) << "the disabled entry's grey ink";
  EXPECT_EQ(Count(image, 1, 20, 200, RGB(0, 0, 0), 30), 0) << "no black ink on it";
  EXPECT_GT(Count(image, 0, 20, 200, RGB(0, 0, 0), 30), 20) << "an enabled entry's black ink";
  EXPECT_GT(Count(image, 2, 20, 200, highlight, 0), 200) << "the selected entry on the highlight colour";
  EXPECT_GT(Count(image, 2, 20, 200, GetSysColor(COLOR_HIGHLIGHTTEXT), 40), 20);
  // Pictures: drawn ink in their 16 x 15 pixels; the selected one's white
  // shows the highlight colour.
  EXPECT_GT(Count(image, 0, 0, 16, RGB(0, 0, 0), 0), 10);
  EXPECT_GT(Count(image, 2, 0, 16, highlight, 0), 10);
  EXPECT_EQ(Count(image, 2, 0, 16, RGB(255, 255, 255), 0, 15), 0);
  // The last characters of the longest entry, ")" of "(RVA)", are drawn.
  const RECT longest = combo.rects.at(1);
  EXPECT_GE(longest.right - longest.left, 20 + widest);
  EXPECT_GT(Count(image, 1, 20 + widest - 4, 20 + widest, grey, 30), 3) << "the end of the longest text";
  // The missing picture leaves its place blank, the text still drawn.
  EXPECT_EQ(Count(image, 4, 0, 16, RGB(0, 0, 0), 60), 0);
  EXPECT_GT(Count(image, 4, 20, 200, RGB(0, 0, 0), 30), 20);

  const char* bin = std::getenv("PELORIN_BIN");
  ASSERT_NE(bin, nullptr);
  std::string error;
  ASSERT_TRUE(gdi::WritePng(image, std::string(bin) + "/../image_combo_dropped.png", &error)) << error;
}

}  // namespace
