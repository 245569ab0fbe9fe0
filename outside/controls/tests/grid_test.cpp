// The grid control through its interface slots, its mouse and keys, its
// events, group rows, editing, the drop target and its picture.
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "classlib/droptarget.h"
#include "classlib_gdi/picture.h"
#include "event_ratio/event_ratio.h"
#include "com/object.h"
#include "fixture.h"
#include "host/standin.h"
#include "hosted_controls/grid.h"
#include "oleaut/safearray.h"

namespace {

using namespace controls_test;
using hosted::GridView;

// Makes a VT_I4 value, the type SelectedData expects of row data; a row whose data has another
// type is reported there as -1.
CComVariant Int(LONG v) { return CComVariant(static_cast<int>(v)); }
CComVariant Text(const char* s) { return CComVariant(s); }

// Fixture for the grid tests. SetUp hosts the control in a frame and takes its interface and
// window; Fill and AddRows load a table whose row data tells where each row began; SelectedData,
// CellText and View read the state back. CellCentre and HeaderCentre turn row and column numbers,
// which count from 1, into client points of hwnd_ for the mouse helpers.
class Grid : public HostedControl {
 protected:
  // An ASSERT that fails inside Host returns from Host alone and this method goes on. When Host
  // gave up before it had a control, control_ is still null, grid_ becomes null with it, and the
  // check below stops the test there.
  void SetUp() override {
    Host(CLSID_GridControl, "Hot spots - Functions", 640, 420);
    grid_ = control_;
    ASSERT_TRUE(grid_);
    ASSERT_EQ(grid_->Initialize(), S_OK);
    LONG h = 0;
    ASSERT_EQ(grid_->GetWindow(&h), S_OK);
    // The interface hands the window over as a LONG. It is widened to pointer size before the cast
    // to a handle, and IsWindow confirms that the result names a real window.
    hwnd_ = reinterpret_cast<HWND>(static_cast<LONG_PTR>(h));
    ASSERT_TRUE(::IsWindow(hwnd_));
  }
  // Columns "Module", "Samples", "CPU %" and rows of (name, samples, percent).
  void Fill(const std::vector<std::tuple<const char*, LONG, double>>& rows) {
    // Works on a grid without columns: ColumnCount gives the number the next column will take, 1
    // when there is none, so a grid that still has columns fails the ASSERT in the first pass.
    // Tests that fill twice call Clear first.
    const char* titles[] = {"Module", "Samples", "CPU %"};
    for (LONG c = 1; c <= 3; ++c) {
      LONG next = 0;
      grid_->ColumnCount(&next);
      ASSERT_EQ(next, c);
      ASSERT_EQ(grid_->InsertColumn(next, CComBSTR(titles[c - 1])), S_OK);
      // Column data is the column number less one, so a search for data 2 finds column 3.
      grid_->SetColumnData(c, Int(c - 1));
    }
    grid_->SetValueKind(2, hosted::kWhole);
    grid_->SetNumberFormat(2, CComBSTR("#,###"));
    grid_->SetValueKind(3, hosted::kReal);
    grid_->SetNumberFormat(3, CComBSTR("#,###.##"));
    // Marks the two number columns as value columns. This decides the first header click: a value
    // column starts descending, while the unmarked text column starts ascending.
    grid_->SetValueColumn(2, 1);
    grid_->SetValueColumn(3, 1);
    AddRows(rows);
  }
  // Writes from row 1 on, over whatever rows are there; a cell past the last row appends rows. Row
  // data is the index in the given list, so a row can still be recognised after a sort: in
  // kModules, app.exe carries 1 wherever it is shown.
  void AddRows(const std::vector<std::tuple<const char*, LONG, double>>& rows) {
    LONG r = 1;
    for (const auto& [name, samples, percent] : rows) {
      grid_->SetCell(r, 1, Text(name));
      grid_->SetCell(r, 2, Int(samples));
      grid_->SetCell(r, 3, CComVariant(percent));
      grid_->SetRowData(r, Int(r - 1));
      ++r;
    }
  }
  // Returns a copy of the grid's state at this moment, so it has to be read again after a change.
  // Its lists count from 0 while the grid's operations count from 1: expanded[3] belongs to row 4
  // and selected[2] to row 3.
  GridView View() {
    GridView v{};
    EXPECT_TRUE(hosted::ReadGrid(grid_, &v));
    return v;
  }
  // Gives the text as shown, with number format and scale applied; row 0 gives the column's title.
  // The string belongs to the caller, so it is freed once it has been converted.
  std::string CellText(LONG r, LONG c) {
    BSTR t = nullptr;
    EXPECT_EQ(grid_->GetCellText(r, c, &t), S_OK);
    std::string s = oleaut::BstrToUtf8(t);
    SysFreeString(t);
    return s;
  }
  // Row data of the selected rows, walked with the row cursor (operation 15).
  std::vector<LONG> SelectedData() {
    std::vector<LONG> out;
    // Zero stands before the first row. A call that finds a selected row moves the cursor to it
    // and returns S_OK; any other result ends the walk, so the data comes out in display order.
    LONG cursor = 0;
    while (grid_->NextSelectedRow(&cursor) == S_OK) {
      CComVariant d;
      grid_->GetRowData(cursor, &d);
      // Group rows have empty row data and come out as -1, which keeps them apart from data rows,
      // whose numbers in these tests start at 0.
      out.push_back(d.vt == VT_I4 ? d.lVal : -1);
    }
    return out;
  }
  // The point is in client coordinates of hwnd_. The row has to be in view: a child of a collapsed
  // group, for one, has a rectangle whose bottom is 0, and a click there would land elsewhere.
  POINT CellCentre(LONG r, LONG c) {
    RECT rc = hosted::GridCellRect(grid_, r, c);
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  }
  POINT HeaderCentre(LONG c) {
    RECT rc = hosted::GridHeaderRect(grid_, c);
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  }

  // Holds a reference of its own, whereas control_ in the base is a bare pointer. As a member of
  // the derived class it is released after TearDown has destroyed the windows but before home_
  // goes, so COM is still started at that time.
  CComQIPtr<IGridControl> grid_;
  HWND hwnd_ = nullptr;
};

// The rows are in order by neither name nor number, so a sort shows. Descending by samples gives
// app.exe, libc.so, kernel.dll, zlib.dll; ascending by name gives app.exe, kernel.dll, libc.so,
// zlib.dll. Their row data is 0 to 3 in the order written here.
const std::vector<std::tuple<const char*, LONG, double>> kModules = {
    {"kernel.dll", 1200, 12.5}, {"app.exe", 56000, 56.0}, {"libc.so", 31000, 31.0}, {"zlib.dll", 500, 0.5}};

// Operation N sits in vtable slot N: calls through the raw table land on the
// operation the callers name by slot.
TEST_F(Grid, OperationNIsVtableSlotN) {
  Fill(kModules);
  grid_->SelectRows(2, 3, 1);
  using CountFn = HRESULT (*)(IGridControl*, LONG*);
  // The first word of the object behind an interface pointer is the address of its function table.
  // A function taken from there needs the interface pointer passed explicitly, as the first
  // argument of CountFn.
  void** vtable = *reinterpret_cast<void***>(grid_.get());
  struct Case {
    int slot;
    LONG expected;
  };
  // With three columns, four rows and rows 2 and 3 selected, slot 7 gives 4 as the number of the
  // next column, slot 17 the four rows, slot 18 the last column and slot 19 the two selected rows.
  const Case cases[] = {{7, 4}, {17, 4}, {18, 3}, {19, 2}};
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a call that returns S_OK without writing its result
    // still fails.
    LONG got = -1;
    EXPECT_EQ(reinterpret_cast<CountFn>(vtable[c.slot])(grid_.get(), &got), S_OK) << c.slot;
    EXPECT_EQ(got, c.expected) << "slot " << c.slot;
  }
  EXPECT_EQ(grid_->Reserved10(), E_NOTIMPL) << "a padded slot";
}

// The operations by slot, one case each: the call and what the grid holds after it.
TEST_F(Grid, OperationsBySlot) {
  Fill(kModules);
  struct Case {
    const char* what;
    // Returns S_OK when the operation behaved as wanted. A case about a refusal turns the expected
    // error into S_OK and anything else into E_FAIL, so the loop at the end can treat the cases
    // alike.
    std::function<HRESULT()> call;
    std::function<void()> check;
  };
  // The cases run in this order on one grid, and later ones lean on earlier ones: the colour range
  // case needs the element colour set under 11, the sort case the name written under 99, and the
  // case of bad indexes the grid emptied under 8. Moving or dropping a case can break those after
  // it. Cases that disturb the table put back what later ones need.
  const Case cases[] = {
      {"9 finds a column by its data",
       [&] {
         // Data 2 belongs to column 3. No column carries 7, and the result then goes back to 0,
         // not left at the 3 found before. The returned code is that of the first search.
         LONG c = -1;
         HRESULT hr = grid_->FindColumnByData(Int(2), &c);
         EXPECT_EQ(c, 3);
         grid_->FindColumnByData(Int(7), &c);
         EXPECT_EQ(c, 0);
         return hr;
       },
       [] {}},
      {"11 sets element colours", [&] { return grid_->SetElementColor(1, 0xEEEEEE); },
       [&] { EXPECT_EQ(View().elementColors[0], 0xEEEEEEu); }},
      {"11 refuses an unknown kind", [&] { return grid_->SetElementColor(9, 1) == DISP_E_BADINDEX ? S_OK : E_FAIL; },
       [] {}},
      {"23 title",
       [&] {
         CComBSTR t;
         HRESULT hr = grid_->GetColumnTitle(2, &t);
         EXPECT_EQ(oleaut::BstrToUtf8(t), "Samples");
         return hr;
       },
       [] {}},
      {"26/27 hidden flag and 21 hidden cursor",
       [&] {
         // Hidden in the order 3, 1, yet the cursor walk gives 1, 3: it goes by column number, not
         // by the time of hiding.
         grid_->SetHidden(3, 1);
         return grid_->SetHidden(1, 1);
       },
       [&] {
         LONG h = 0, cursor = 0;
         grid_->GetHidden(3, &h);
         EXPECT_EQ(h, 1);
         std::vector<LONG> hidden;
         // Zero is both the start of the walk and its end, so the loop needs no other test.
         for (grid_->NextHiddenColumn(&cursor); cursor; grid_->NextHiddenColumn(&cursor)) hidden.push_back(cursor);
         EXPECT_EQ(hidden, (std::vector<LONG>{1, 3}));
         grid_->SetHidden(1, 0);
         grid_->SetHidden(3, 0);
       }},
      {"28/29 column data", [&] { return grid_->SetColumnData(2, Text("samples")); },
       [&] {
         CComVariant d;
         grid_->GetColumnData(2, &d);
         EXPECT_EQ(d.vt, VT_BSTR);
       }},
      {"34/35 a cell past the last row appends rows", [&] { return grid_->SetCell(6, 2, Int(9)); },
       [&] {
         LONG n = 0;
         grid_->RowCount(&n);
         EXPECT_EQ(n, 6);
         CComVariant v;
         grid_->GetCell(6, 2, &v);
         EXPECT_EQ(v.lVal, 9);
         // Writing row 6 into four rows made row 5 as well. The rows are loaded afresh so that the
         // later cases find the four modules again; the columns and their formats stay.
         grid_->RemoveAllRows();
         AddRows(kModules);
       }},
      {"36/37/101 display positions", [&] { return grid_->MoveColumn(3, 1); },
       [&] {
         // Moving column 3 to position 1 gives the order 3, 1, 2, so position 2 holds column 1.
         // Position 9 does not exist and gives 0 without an error being looked for. The last call
         // puts 1, 2, 3 back.
         LONG p = 0, c = 0;
         grid_->GetDisplayPosition(3, &p);
         EXPECT_EQ(p, 1);
         grid_->ColumnAtPosition(2, &c);
         EXPECT_EQ(c, 1);
         grid_->ColumnAtPosition(9, &c);
         EXPECT_EQ(c, 0);
         EXPECT_EQ(View().order, (std::vector<int>{3, 1, 2}));
         grid_->MoveColumn(3, 3);
       }},
      {"37 refuses a position past the last",
       [&] { return grid_->MoveColumn(1, 4) == DISP_E_BADINDEX ? S_OK : E_FAIL; }, [] {}},
      {"88 redraw off paints nothing", [&] { return grid_->SetRedraw(0); },
       [&] {
         // The rendering makes the grid paint; with redraw off the painted row count has to come
         // out as 0. Redraw is turned on again for the cases that follow.
         gdi::RenderWindow(frame_.m_hWnd);
         EXPECT_EQ(View().paintedRows, 0);
         grid_->SetRedraw(1);
       }},
      {"92 colours a range cut to the grid", [&] { return grid_->SetRangeBackColor(0, 99, 2, 2, 0xDDDDDD); },
       [&] {
         // Rows 0 to 99 are cut to the rows there are. A colour given to a range wins over the
         // alternating element colour, which still shows in column 1 beside it.
         EXPECT_EQ(hosted::GridCellBackColor(grid_, 1, 2), 0xDDDDDDu);
         EXPECT_EQ(hosted::GridCellBackColor(grid_, 1, 1), 0xEEEEEEu) << "odd rows in element colour 1";
         EXPECT_EQ(hosted::GridCellBackColor(grid_, 2, 1), 0xFFFFFFu) << "even rows in element colour 2";
       }},
      {"99/100/67 texts", [&] { return grid_->SetCellText(1, 1, CComBSTR("ntdll.dll")); },
       [&] {
         // The same cell has two texts: 1200 as the bare value and 1,200 through the number
         // format. Row 0 is the title row.
         CComBSTR t;
         grid_->GetCellValueText(1, 2, &t);
         EXPECT_EQ(oleaut::BstrToUtf8(t), "1200");
         EXPECT_EQ(CellText(1, 2), "1,200");
         EXPECT_EQ(CellText(1, 1), "ntdll.dll");
         EXPECT_EQ(CellText(0, 3), "CPU %");
       }},
      {"116/132 number format", [&] { return grid_->SetNumberFormat(3, CComBSTR("#.##")); },
       [&] {
         CComBSTR f;
         grid_->GetNumberFormat(3, &f);
         EXPECT_EQ(oleaut::BstrToUtf8(f), "#.##");
         // The digits after the point are optional in this format: 56.0 loses its zeros and the
         // point with them.
         EXPECT_EQ(CellText(2, 3), "56");
       }},
      {"128/129 scale shows value x factor", [&] { return grid_->SetScale(2, static_cast<double>(0.001f)); },
       [&] {
         // The factor is a float widened to double, about 0.00100000005, and has to come back as
         // exactly that double. 56000 times it is about 56.0000027, which two optional decimals
         // show as 56. Scale and format are then put back.
         double f = 0;
         grid_->GetScale(2, &f);
         EXPECT_EQ(f, static_cast<double>(0.001f));
         grid_->SetNumberFormat(2, CComBSTR("#.##"));
         EXPECT_EQ(CellText(2, 2), "56");
         grid_->SetScale(2, 1.0);
         grid_->SetNumberFormat(2, CComBSTR("#,###"));
       }},
      {"24 hexadecimal kind", [&] { return grid_->SetValueKind(2, hosted::kHex); },
       [&] {
         // Row 4 holds 500, which is 1 x 256 + 15 x 16 + 4, hence 1F4.
         EXPECT_EQ(CellText(4, 2), "0x1F4");
         grid_->SetValueKind(2, hosted::kWhole);
       }},
      {"61 locates a row by its data",
       [&] {
         LONG r = -1;
         HRESULT hr = grid_->FindRowByData(Int(2), &r);
         EXPECT_EQ(r, 3);
         grid_->FindRowByData(Int(40), &r);
         EXPECT_EQ(r, 0);
         return hr;
       },
       [] {}},
      {"91 finds a value after a cell",
       [&] {
         // LIBC finds libc.so in row 3: in this call a part of the text is enough, and the 0 in
         // the fourth argument sets letter case aside.
         LONG r = -1, c = -1;
         HRESULT hr = grid_->FindValue(Text("LIBC"), &r, &c, 0, 0);
         EXPECT_EQ(r, 3);
         EXPECT_EQ(c, 1);
         grid_->FindValue(Text("LIBC"), &r, &c, 1, 0);
         EXPECT_EQ(r, 0) << "case kept when asked";
         return hr;
       },
       [] {}},
      {"20/19/15 selection", [&] { return grid_->SelectRows(4, 2, 1); },
       [&] {
         // The range was given backwards, from 4 to 2, and still selects rows 2 to 4, whose data
         // is 1 to 3. Taking row 3 out again leaves 1 and 3.
         LONG n = 0;
         grid_->SelectedCount(&n);
         EXPECT_EQ(n, 3);
         EXPECT_EQ(SelectedData(), (std::vector<LONG>{1, 2, 3}));
         grid_->SelectRows(3, 3, 0);
         EXPECT_EQ(SelectedData(), (std::vector<LONG>{1, 3}));
       }},
      {"151 selects by row data",
       [&] {
         // The cursor goes to the row of the first value; a value no row
         // carries is passed over.
         SAFEARRAY* a = SafeArrayCreateVector(VT_VARIANT, 0, 3);
         // Data 3 is carried by row 4, data 0 by row 1 and 99 by no row. The rows selected by the
         // case before are replaced, not added to.
         const int values[] = {3, 0, 99};
         for (LONG i = 0; i < 3; ++i) {
           // SafeArrayPutElement copies the value into the array, so v may go at the end of the
           // pass. The array stays the caller's, and VariantClear below frees it with its
           // elements.
           CComVariant v(values[i]);
           SafeArrayPutElement(a, &i, &v);
         }
         VARIANT arr;
         VariantInit(&arr);
         arr.vt = VT_ARRAY | VT_VARIANT;
         arr.parray = a;
         HRESULT hr = grid_->SelectRowsByData(arr);
         VariantClear(&arr);
         return hr;
       },
       [&] {
         EXPECT_EQ(SelectedData(), (std::vector<LONG>{0, 3}));
         CComVariant atCursor;
         grid_->GetRowData(View().cursor, &atCursor);
         EXPECT_EQ(atCursor.lVal, 3);
         // A plain number in place of an array is refused.
         EXPECT_EQ(grid_->SelectRowsByData(Int(1)), DISP_E_TYPEMISMATCH);
       }},
      {"39 sorts without events",
       [&] {
         // Cleared here so that the empty list found afterwards speaks of this sort alone.
         events.clear();
         return grid_->Sort(2, 1, 1);
       },
       [&] {
         // Descending by samples: 56000, 31000, 1200, 500. The row renamed to ntdll.dll goes from
         // row 1 to row 3 and takes its selection along, so selected[2] is set.
         EXPECT_EQ(CellText(1, 1), "app.exe");
         EXPECT_EQ(CellText(4, 1), "zlib.dll");
         EXPECT_TRUE(events.empty());
         EXPECT_EQ(CellText(3, 1), "ntdll.dll") << "renamed above";
         EXPECT_EQ(SelectedData(), (std::vector<LONG>{0, 3})) << "the selection moves with its rows";
         EXPECT_TRUE(View().selected[2]);
       }},
      {"56 removes the rows, keeps the columns", [&] { return grid_->RemoveAllRows(); },
       [&] {
         LONG n = -1, c = -1;
         grid_->RowCount(&n);
         grid_->LastColumn(&c);
         EXPECT_EQ(n, 0);
         EXPECT_EQ(c, 3);
       }},
      {"8 clears everything", [&] { return grid_->Clear(); },
       [&] {
         LONG next = 0;
         grid_->ColumnCount(&next);
         EXPECT_EQ(next, 1) << "the next column is 1 again";
       }},
      {"bad indexes",
       [&] {
         // There are no rows or columns now, so even cell 1, 1 is out of range. Column numbers
         // start at 1, which is why inserting at 0 is refused.
         CComVariant v;
         EXPECT_EQ(grid_->GetCell(1, 1, &v), DISP_E_BADINDEX);
         EXPECT_EQ(grid_->InsertColumn(0, CComBSTR("x")), DISP_E_BADINDEX);
         EXPECT_EQ(grid_->GetValueKind(1, nullptr), E_POINTER);
         return S_OK;
       },
       [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A failed call does not stop the loop: the check and the remaining cases still run, with the
    // trace naming the case.
    EXPECT_EQ(c.call(), S_OK);
    c.check();
  }
}

// Number texts against python's own formatting of the same values.
TEST(GridNumbers, FormatsAgreeWithPython) {
  struct Case {
    double value;
    LONG kind;
    const char* format;
    const char* python;  // an expression of v
  };
  // Some results worked out: 1234567.891 rounds to 1,234,568; -1234.5678 gives -1,234.57; 1234.5
  // gives 1,234.5, its last zero dropped; 999.999 rounds up to 1000.00 and is shown as 1000; 3.25
  // gives 3.250, since a 0 in the format keeps its digit where # lets it go.
  const Case cases[] = {
      {1234567, 1, "#,###", "format(round(v), ',')"},
      {1234567.891, 1, "#,###", "format(round(v), ',')"},
      {-1234.5678, 3, "#,###.##", "format(v, ',.2f').rstrip('0').rstrip('.')"},
      {1234.5, 3, "#,###.##", "format(v, ',.2f').rstrip('0').rstrip('.')"},
      {12.0, 3, "#.##", "format(v, '.2f').rstrip('0').rstrip('.')"},
      {0.126, 3, "#.##", "format(v, '.2f').rstrip('0').rstrip('.')"},
      {999.999, 3, "#.##", "format(v, '.2f').rstrip('0').rstrip('.')"},
      {0.0, 1, "#,###", "format(round(v), ',')"},
      {255, 2, "", "'0x%X' % round(v)"},
      {3.25, 3, "#.000", "format(v, '.3f')"},
  };
  if (std::system("python3 -c 'pass' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  for (const Case& c : cases) {
    char cmd[256];
    // Seventeen significant digits are enough for Python to read back exactly the same double. The
    // expressions use single quotes only, because the shell gets the program between double
    // quotes.
    std::snprintf(cmd, sizeof cmd, "python3 -c \"v=%.17g; print(%s)\"", c.value, c.python);
    FILE* f = popen(cmd, "r");
    ASSERT_NE(f, nullptr);
    char out[128] = {};
    ASSERT_NE(std::fgets(out, sizeof out, f), nullptr);
    pclose(f);
    // Python's print ends with a newline, which is taken off before the texts are compared.
    std::string expected(out);
    while (!expected.empty() && expected.back() == '\n') expected.pop_back();
    EXPECT_EQ(Utf16ToUtf8(hosted::FormatGridNumber(c.value, c.kind, Utf8ToUtf16(c.format))), expected)
        << c.value << " " << c.format;
  }
  EXPECT_EQ(hosted::FormatGridNumber(std::nan(""), 3, u"#.##"), u"") << "no text for a value that is no number";
}

// A text column sorts letter case aside, as sqlite3 orders by NOCASE, both
// ways; texts equal but for case keep their order.
TEST_F(Grid, TextsSortLetterCaseAside) {
  // NOCASE compares ASCII capitals as small letters. The bracket and the underscore lie between
  // the capitals and the small letters in the character table, so they come before every letter;
  // folding to capitals instead would put them last. The names [x].dll and _init.o are there to
  // show the difference.
  struct Case {
    std::vector<const char*> names;
    std::vector<std::string> tie;  // equal but for case, in the order they come
  } cases[] = {
      {{"beta.dll", "Alpha.exe", "gamma.so", "DELTA.sys", "alpha2.dll", "_init.o", "Zeta.dll", "zed.dll", "Beta.DLL",
        "[x].dll"},
       {"beta.dll", "Beta.DLL"}},
      // A long shared beginning, and texts that differ only past it and
      // past eight letters more.
      {{"libmodule_render_tile_cache.so", "libmodule_render_tile_cacheX.so", "LIBMODULE_render_tile_cache.s",
        "libmodule_render_tile_cache_v2.so", "libmodule_Render_tile_cachE.so", "libmodule_render_tile_cachd.so",
        "libmodule_render_tile_c.so", "libmodule_render_tile_cache_v10.so"},
       {"libmodule_render_tile_cache.so", "libmodule_Render_tile_cachE.so"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.front());
    // Fill insists that the next column is 1, so the columns of the previous case have to go
    // first.
    grid_->Clear();
    std::vector<std::tuple<const char*, LONG, double>> rows;
    for (const char* n : c.names) rows.emplace_back(n, 1, 1.0);
    Fill(rows);
    for (const char* order : {"ASC", "DESC"}) {
      SCOPED_TRACE(order);
      // sqlite3 orders equal keys as it likes: the pair equal but for case
      // is compared apart from it.
      const std::string program =
          "import sqlite3, sys\n"
          "db = sqlite3.connect(':memory:')\n"
          "db.execute('CREATE TABLE t(n TEXT)')\n"
          "db.executemany('INSERT INTO t VALUES (?)', [(n,) for n in sys.argv[3:]])\n"
          "print(','.join(r[0] for r in db.execute('SELECT n FROM t WHERE lower(n) != ? ORDER BY n COLLATE NOCASE ' "
          "+ sys.argv[1], (sys.argv[2].lower(),))))";
      // After -c the program sees the order as argv[1], a name of the tied pair as argv[2] and all
      // names from argv[3] on. The query leaves out names that equal argv[2] in small letters,
      // which takes out both names of the pair.
      std::vector<std::string> args = {"/usr/bin/python3", "-c", program, order, c.tie.front()};
      args.insert(args.end(), c.names.begin(), c.names.end());
      const testkit::ProgramOutcome python = testkit::RunProgram(args);
      if (python.status != 0) GTEST_SKIP() << "python3 is not available";
      std::string expected = python.output;
      while (!expected.empty() && expected.back() == '\n') expected.pop_back();
      // The descending sort starts from the ascending order just shown. The tied pair must come
      // out the same way round both times, so a descending sort may not simply reverse the rows.
      ASSERT_EQ(grid_->Sort(1, std::string(order) == "DESC" ? 1 : 0, 1), S_OK);
      std::string shown;
      std::vector<std::string> tie;
      for (LONG r = 1; r <= static_cast<LONG>(c.names.size()); ++r) {
        const std::string t = CellText(r, 1);
        // The tied names are collected on their own and the rest joined with commas just as the
        // Python program prints them, so the two lists can be compared as one string.
        if (std::find(c.tie.begin(), c.tie.end(), t) != c.tie.end()) {
          tie.push_back(t);
          continue;
        }
        shown += shown.empty() ? t : "," + t;
      }
      EXPECT_EQ(shown, expected);
      EXPECT_EQ(tie, c.tie) << "in the order they came";
    }
  }
}

// A column's cells read back as written, with their types, whatever mix the
// column was given: numbers of one type, texts (a null one, texts written
// over many times), a type changing half way, a cell left out, an empty
// cell written over a number, objects.
TEST_F(Grid, CellsReadBackAsWrittenWhateverTheColumnHolds) {
  // The grid itself serves as the object to store. Setting p directly adds no reference, so AddRef
  // supplies the one that the smart pointer releases at the end.
  CComPtr<IUnknown> object;
  object.p = static_cast<IUnknown*>(static_cast<IGridControl*>(grid_));
  object.p->AddRef();
  auto real = [](double d) { return CComVariant(d); };
  // Gives a VT_UI4 value. 4000000000 is beyond the signed 32-bit limit of 2147483647, so a column
  // that kept it as signed would hand back another number or type.
  auto unsigned4 = [](ULONG u) { return CComVariant(static_cast<UINT>(u)); };
  // A string value whose pointer is null, which is not the same as Text with no characters: the
  // test asks that the pointer comes back null too.
  CComVariant nullText;
  nullText.vt = VT_BSTR;
  nullText.bstrVal = nullptr;
  struct Case {
    const char* name;
    std::vector<std::pair<LONG, CComVariant>> writes;  // (row, value), in order
  };
  // A row may be written more than once and the last write counts: in the first case row 2 ends as
  // 7, and in the eighth row 1 ends empty though it held a number.
  const Case cases[] = {
      {"reals", {{1, real(1.5)}, {2, real(-0.0)}, {3, real(1e300)}, {2, real(7)}}},
      {"unsigned", {{1, unsigned4(4000000000u)}, {2, unsigned4(0)}}},
      {"texts", {{1, Text("alpha")}, {2, nullText}, {3, Text("")}, {1, Text("beta, longer than it was")}}},
      {"numbers then a text", {{1, Int(3)}, {2, Int(4)}, {3, Text("five")}, {4, real(6.25)}}},
      {"texts then a number", {{1, Text("one")}, {2, Int(2)}, {1, Text("uno")}}},
      {"a cell left out", {{1, Int(1)}, {3, Int(3)}}},
      {"a text left out", {{2, Text("second")}, {4, Text("fourth")}}},
      {"an empty over a number", {{1, real(1)}, {2, real(2)}, {1, CComVariant()}}},
      {"objects", {{1, CComVariant(object.p)}, {2, Int(2)}, {1, CComVariant(object.p)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    grid_->Clear();
    grid_->InsertColumn(1, CComBSTR("Value"));
    grid_->InsertColumn(2, CComBSTR("Other"));
    // Points at the values inside the case, which outlive the loop. A later write to a row
    // replaces the earlier pointer, so the map holds the last value of each row written.
    std::map<LONG, const CComVariant*> expected;
    for (const auto& [row, value] : c.writes) {
      ASSERT_EQ(grid_->SetCell(row, 1, value), S_OK);
      // The second column gets the row number in just the rows written, to show that a change of
      // type in column 1 leaves its neighbour alone.
      grid_->SetCell(row, 2, Int(row));
      expected[row] = &value;
    }
    LONG rows = 0;
    grid_->RowCount(&rows);
    // The grid is as long as the highest row written, with gaps filled by empty cells: writes to
    // rows 2 and 4 make four rows, and rows 1 and 3 read back empty.
    ASSERT_EQ(rows, expected.rbegin()->first);
    for (LONG r = 1; r <= rows; ++r) {
      CComVariant got;
      ASSERT_EQ(grid_->GetCell(r, 1, &got), S_OK);
      // A plain copy that borrows its string or object from the case; it must not be cleared, or
      // the case's own value would be freed twice.
      const VARIANT want = expected.count(r) ? static_cast<VARIANT>(*expected[r]) : CComVariant();
      EXPECT_EQ(got.vt, want.vt) << "row " << r;
      if (want.vt == VT_BSTR) {
        // By COM's convention a null string stands for an empty one, so comparing characters would
        // not tell the two apart. The pointers are compared for that reason.
        EXPECT_EQ(got.bstrVal == nullptr, want.bstrVal == nullptr) << "row " << r;
        EXPECT_EQ(oleaut::BstrToUtf8(got.bstrVal), oleaut::BstrToUtf8(want.bstrVal)) << "row " << r;
      } else if (want.vt == VT_UNKNOWN) {
        EXPECT_EQ(got.punkVal, want.punkVal);
      } else if (want.vt != VT_EMPTY) {
        EXPECT_EQ(VarCmp(&got, const_cast<VARIANT*>(&want), 0, 0), VARCMP_EQ) << "row " << r;
      }
      CComVariant other;
      grid_->GetCell(r, 2, &other);
      EXPECT_EQ(other.vt == VT_I4 ? other.lVal : 0, expected.count(r) ? r : 0);
    }
  }
  // Texts written over and over: the last of each row stays, through the
  // column packing its texts again.
  grid_->Clear();
  grid_->InsertColumn(1, CComBSTR("Name"));
  // Twelve rounds over 3000 rows write 36000 texts, of which 3000 are current at the end. Row 1500
  // must read "row 1500 round 11".
  for (int round = 0; round < 12; ++round)
    for (LONG r = 1; r <= 3000; ++r)
      grid_->SetCell(r, 1, Text(("row " + std::to_string(r) + " round " + std::to_string(round)).c_str()));
  for (LONG r : {1, 1500, 3000}) EXPECT_EQ(CellText(r, 1), "row " + std::to_string(r) + " round 11");
  grid_->RemoveAllRows();
  // Writing row 2 makes row 1 as well. That cell held a text before the rows were removed and must
  // now be empty.
  grid_->SetCell(2, 1, Int(5));
  CComVariant first;
  grid_->GetCell(1, 1, &first);
  EXPECT_EQ(first.vt, VT_EMPTY) << "nothing left of the rows removed";
  // Columns made after a clear start empty, whatever the columns before held.
  grid_->Clear();
  grid_->InsertColumn(1, CComBSTR("Again"));
  grid_->InsertColumn(2, CComBSTR("More"));
  // Makes two rows with one cell filled, so row 1 has to be empty in both columns.
  grid_->SetCell(2, 2, Text("two"));
  for (LONG c : {1, 2}) {
    CComVariant again;
    grid_->GetCell(1, c, &again);
    EXPECT_EQ(again.vt, VT_EMPTY) << "column " << c;
  }
  EXPECT_EQ(CellText(2, 2), "two");
}

// Sorts of many rows (past the few a comparison sort is kept for) order as
// std::stable_sort of the (key, row) pairs in the order shown before:
// negative numbers, -0 beside 0, infinities, many equal keys, in reals and
// in whole numbers, a scale that turns the order round, a column with an
// empty cell among its numbers, NaN (first ascending, as an empty cell),
// reals that are all whole, whole reals past 2^53, most rows close together
// beside one far away, and reals spread over many powers of two.
double MixedKey(LONG r) {
  // Rows 97, 291 and so on get -0.0, rows 194, 388 and so on 0.0. The two compare equal, so they
  // must stay in the order they were shown in; a sort that went by the bits of the number would
  // part them.
  if (r % 97 == 0) return r % 2 ? -0.0 : 0.0;
  if (r == 500) return HUGE_VAL;
  if (r == 501) return -HUGE_VAL;
  // Gives whole numbers from -30 to 30, raised by 0.25 in rows divisible by 3. Row 1 gives 20 and
  // row 3 gives -1.75. With at most 122 such keys for 3000 rows, equal keys are common and the
  // stability of the sort shows.
  return static_cast<double>((r * 7919) % 61) - 30.0 + (r % 3 ? 0.0 : 0.25);
}

TEST_F(Grid, LongSortsOrderAsAStableSortOfThePairs) {
  constexpr LONG kRows = 3000;
  using Value = double (*)(LONG);
  struct Case {
    const char* name;
    // For VT_I4 the key is cast to LONG, which is undefined for an infinity; the case of whole
    // numbers therefore uses the row number where MixedKey is infinite.
    VARTYPE type;
    double scale;
    bool withEmpty;
    Value value;
  } cases[] = {
      {"reals", VT_R8, 1.0, false, MixedKey},
      {"whole numbers", VT_I4, 1.0, false,
       [](LONG r) { return std::floor(std::isinf(MixedKey(r)) ? r : MixedKey(r)); }},
      {"reals scaled by -2", VT_R8, -2.0, false, MixedKey},
      {"an empty cell", VT_R8, 1.0, true, MixedKey},
      {"every key equal", VT_R8, 1.0, false, [](LONG) { return 1.5; }},
      {"NaN among the reals", VT_R8, 1.0, false,
       [](LONG r) { return r % 101 == 0 ? std::nan("") : static_cast<double>((r * 7919) % 61) - 30.5; }},
      {"whole reals", VT_R8, 1.0, false, [](LONG r) { return static_cast<double>((r * 7919) % 3001) - 1500.0; }},
      {"whole reals past 2^53", VT_R8, 1.0, false,
       [](LONG r) { return std::ldexp(static_cast<double>(r % 37), 60) - static_cast<double>(r % 5); }},
      {"most rows close together", VT_R8, 1.0, false,
       [](LONG r) { return r == 1234 ? 1e12 : static_cast<double>((r * 7919) % 200 / 50); }},
      {"reals over many powers of two", VT_R8, 1.0, false,
       [](LONG r) { return std::ldexp(1.0 + (r * 7919 % 1000) * 0.0007071067811865476, r % 45 - 20); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    grid_->Clear();
    grid_->InsertColumn(1, CComBSTR("Key"));
    // Sorting goes by value times factor. With -2 a key of -30 counts as 60 and comes last
    // ascending, although it is the smallest number stored.
    grid_->SetScale(1, c.scale);
    std::vector<std::pair<std::pair<int, double>, LONG>> pairs;  // ((0 empty or NaN, 1 number), key), row; as shown
    for (LONG r = 1; r <= kRows; ++r) {
      const double d = c.value(r);
      if (!(c.withEmpty && r == 77)) {
        CComVariant v(d);
        if (c.type == VT_I4) v = Int(static_cast<LONG>(d));
        grid_->SetCell(r, 1, v);
      }
      grid_->SetRowData(r, Int(r));
      // NaN must not enter the pairs as a key: it compares false with everything, which breaks the
      // ordering std::stable_sort relies on. Like the empty cell of row 77 it becomes (0, 0),
      // which sorts below any (1, key) and ties with its like.
      const bool none = (c.withEmpty && r == 77) || std::isnan(d);
      pairs.push_back({none ? std::pair(0, 0.0) : std::pair(1, d * c.scale), r});
    }
    // The pairs are not reset between the passes, just as the grid is not, so each sort starts
    // from the order the previous one left and equal keys carry that order on.
    for (int order : {1, 0, 1}) {
      SCOPED_TRACE(order);
      // Compares the keys and never the rows. Descending swaps the operands instead of reversing
      // the result, so equal keys keep their order in both directions.
      std::stable_sort(pairs.begin(), pairs.end(),
                       [order](const auto& a, const auto& b) { return order ? b.first < a.first : a.first < b.first; });
      ASSERT_EQ(grid_->Sort(1, order, 0), S_OK);
      std::vector<LONG> shown, want;
      for (LONG r = 1; r <= kRows; ++r) {
        CComVariant d;
        grid_->GetRowData(r, &d);
        shown.push_back(d.lVal);
        want.push_back(pairs[static_cast<std::size_t>(r - 1)].second);
      }
      EXPECT_EQ(shown, want);
    }
  }
}

// The selection moves with its rows through sorts: walked with the row
// cursor it comes in display order, with a few rows selected (found where
// they are stored) or many; a selection by row data takes, of the rows that
// carry one number, the first shown.
TEST_F(Grid, TheSelectionFollowsItsRowsThroughSorts) {
  constexpr LONG kRows = 3000;
  grid_->InsertColumn(1, CComBSTR("Key"));
  for (LONG r = 1; r <= kRows; ++r) {
    grid_->SetCell(r, 1, CComVariant(static_cast<double>((r * 7919) % 613)));
    grid_->SetRowData(r, Int(r));
  }
  auto shownData = [&] {
    std::vector<LONG> data;
    for (LONG r = 1; r <= kRows; ++r) {
      CComVariant d;
      grid_->GetRowData(r, &d);
      data.push_back(d.lVal);
    }
    return data;
  };
  for (int count : {1, 8, 9, 200}) {
    SCOPED_TRACE(count);
    grid_->Sort(1, 0, 0);
    // The whole range with 0 takes the selection off, so the rows chosen in the previous pass do
    // not count.
    grid_->SelectRows(1, kRows, 0);
    std::set<LONG> chosen;
    for (int i = 0; i < count; ++i) {
      // 811 shares no factor with 3000, so the rows chosen in a pass are all different. For a
      // count of 8 the first are rows 9 and 820.
      const LONG r = 1 + (i * 811 + count) % kRows;
      grid_->SelectRows(r, r, 1);
      // The grid is already sorted here, so the row's number is not its data; the data is what can
      // be followed through the sorts to come.
      CComVariant d;
      grid_->GetRowData(r, &d);
      chosen.insert(d.lVal);
    }
    for (int order : {1, 0}) {
      grid_->Sort(1, order, 0);
      std::vector<LONG> want;
      // Walks the rows as shown and keeps the chosen ones, which gives both the expected set and
      // its expected order.
      for (LONG d : shownData())
        if (chosen.count(d)) want.push_back(d);
      EXPECT_EQ(SelectedData(), want) << "order " << order;
    }
  }
  // Two rows carrying 7: the one shown first is selected, before and after
  // a sort that turns them round.
  grid_->SetRowData(2000, Int(7));
  for (int order : {0, 1}) {
    SCOPED_TRACE(order);
    grid_->Sort(1, order, 0);
    const std::vector<LONG> shown = shownData();
    // The position in the list counts from 0, the grid's rows from 1.
    const LONG first = static_cast<LONG>(std::find(shown.begin(), shown.end(), 7) - shown.begin()) + 1;
    SAFEARRAY* a = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    LONG at = 0;
    CComVariant seven(7);
    SafeArrayPutElement(a, &at, &seven);
    VARIANT arr;
    VariantInit(&arr);
    arr.vt = VT_ARRAY | VT_VARIANT;
    arr.parray = a;
    EXPECT_EQ(grid_->SelectRowsByData(arr), S_OK);
    VariantClear(&arr);
    LONG selected = 0;
    grid_->SelectedCount(&selected);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(View().cursor, first);
    // The walk has to reach the same row as the cursor in the view: with one row selected, its
    // first step gives it.
    LONG cursor = 0;
    ASSERT_EQ(grid_->NextSelectedRow(&cursor), S_OK);
    EXPECT_EQ(cursor, first);
  }
}

// Back colours given to a whole column at once and then to part of it stay
// with their rows through a sort; a row added later has none of them.
TEST_F(Grid, BackColoursOfAWholeColumnAndOfPartOfIt) {
  constexpr LONG kRows = 40;
  grid_->InsertColumn(1, CComBSTR("Key"));
  grid_->InsertColumn(2, CComBSTR("Shaded"));
  for (LONG r = 1; r <= kRows; ++r) {
    // 17 and 40 share no factor, so the keys are the numbers 0 to 39, each once. Row 1 gets 17 and
    // row 40 gets 0, so a sort really moves the rows and leaves no ties.
    grid_->SetCell(r, 1, Int((r * 17) % kRows));
    grid_->SetRowData(r, Int(r));
  }
  auto colourOf = [&](LONG data) {  // the back colour of the row carrying data, column 2
    LONG rows = 0;
    grid_->RowCount(&rows);
    for (LONG r = 1; r <= rows; ++r) {
      CComVariant d;
      grid_->GetRowData(r, &d);
      if (d.lVal == data) return hosted::GridCellBackColor(grid_, r, 2);
    }
    // Returned when no row carries the data, so a lost row fails the comparison with the expected
    // colour.
    return static_cast<COLORREF>(CLR_INVALID);
  };
  ASSERT_EQ(grid_->SetRangeBackColor(1, kRows, 2, 2, 0xDDDDDD), S_OK);
  // The grid is not sorted yet, so rows 2 and 3 are the ones carrying data 2 and 3. After the
  // sorts the colour is looked for by that data, not by position.
  ASSERT_EQ(grid_->SetRangeBackColor(2, 3, 2, 2, 0x123456), S_OK);
  for (int order : {0, 1}) {
    SCOPED_TRACE(order);
    ASSERT_EQ(grid_->Sort(1, order, 0), S_OK);
    for (LONG data = 1; data <= kRows; ++data)
      EXPECT_EQ(colourOf(data), data == 2 || data == 3 ? 0x123456u : 0xDDDDDDu) << data;
  }
  grid_->SetCell(kRows + 1, 1, Int(0));
  grid_->SetRowData(kRows + 1, Int(kRows + 1));
  grid_->SetCell(kRows + 2, 1, Int(0));
  grid_->SetRowData(kRows + 2, Int(kRows + 2));
  for (LONG data : {kRows + 1, kRows + 2}) {
    EXPECT_NE(colourOf(data), 0xDDDDDDu) << "a row added after the column was coloured";
    EXPECT_NE(colourOf(data), 0x123456u);
  }
  // The range now takes in the two added rows as well, and one colour has to replace all three
  // earlier states: shaded, partly recoloured and without a colour.
  ASSERT_EQ(grid_->SetRangeBackColor(1, kRows + 2, 2, 2, 0xABCDEF), S_OK);
  for (LONG data = 1; data <= kRows + 2; ++data) EXPECT_EQ(colourOf(data), 0xABCDEFu) << data;
}

// A row's cells handed over at once (operation 154, the table views' fill):
// values moved in and left empty, texts given as characters copied, the
// row data moved, rows past the last appended; a bad column writes nothing.
TEST_F(Grid, SetRowMovesARowsCellsIn) {
  Fill(kModules);
  // The cell made from this text points at its characters and gives their number, so the string
  // has to live until SetRow has run.
  const std::u16string name = u"ntdll.dll";
  // Wraps a value without copying what it refers to: a string inside has one owner, and that
  // ownership passes to the cell.
  auto cellOf = [](const VARIANT& v) { return hosted::GridCell{v, nullptr, 0}; };
  // Detach moves the content out of the CComVariant, whose destructor then has nothing to free.
  // The plain VARIANT returned owns it until the grid takes it.
  auto detached = [](CComVariant v) {
    VARIANT out;
    VariantInit(&out);
    v.Detach(&out);
    return out;
  };
  const VARIANT samples = detached(CComVariant(static_cast<UINT>(70000)));
  // Owns a string and so may be handed to the grid once. The plain numbers own nothing, which is
  // why samples can stand in several cells.
  const VARIANT moved = detached(CComVariant("moved.dll"));
  const VARIANT percent = detached(CComVariant(2.5));
  struct Case {
    const char* name;
    LONG row;
    std::vector<LONG> columns;
    std::vector<hosted::GridCell> cells;
    HRESULT result;
    std::vector<std::string> texts;  // of the row's three cells after
  };
  // Not const, because SetRow empties the cells it is given.
  std::vector<Case> cases;
  cases.push_back({"a new row, a text given as characters",
                   5,
                   {1, 2, 3},
                   {{VARIANT{}, name.data(), static_cast<ULONG>(name.size())}, cellOf(samples), cellOf(percent)},
                   S_OK,
                   {"ntdll.dll", "70,000", "2.5"}});
  cases.push_back({"a row written over, a text moved", 2, {1}, {cellOf(moved)}, S_OK, {"moved.dll", "56,000", "56"}});
  cases.push_back(
      {"a bad column", 3, {2, 9}, {cellOf(samples), cellOf(samples)}, DISP_E_BADINDEX, {"libc.so", "31,000", "31"}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Row data of 40 plus the row number cannot be mistaken for what Fill wrote, which is the row
    // number less one.
    CComVariant data = Int(40 + c.row);
    // Through the table slot 154, as the fill calls it.
    using SetRowFn = HRESULT (*)(IGridControl*, LONG, LONG, const LONG*, hosted::GridCell*, VARIANT*);
    void** vtable = *reinterpret_cast<void***>(grid_.get());
    EXPECT_EQ(reinterpret_cast<SetRowFn>(vtable[154])(grid_.get(), c.row, static_cast<LONG>(c.columns.size()),
                                                      c.columns.data(), c.cells.data(), &data),
              c.result);
    // For the bad column the first cell aims at column 2, which exists, yet row 3 must keep
    // 31,000: the columns have to be checked before the first cell is written.
    for (LONG col = 1; col <= 3; ++col) EXPECT_EQ(CellText(c.row, col), c.texts[static_cast<std::size_t>(col - 1)]);
    CComVariant rowData;
    grid_->GetRowData(c.row, &rowData);
    if (c.result == S_OK) {
      for (const hosted::GridCell& cell : c.cells) EXPECT_EQ(cell.value.vt, VT_EMPTY) << "moved in";
      EXPECT_EQ(data.vt, VT_EMPTY);
      EXPECT_EQ(rowData.lVal, 40 + c.row);
    } else {
      EXPECT_EQ(c.cells[0].value.vt, VT_UI4) << "left to the caller";
      EXPECT_EQ(rowData.lVal, c.row - 1);
    }
  }
  LONG rows = 0;
  grid_->RowCount(&rows);
  EXPECT_EQ(rows, 5) << "row 5 appended";
  CComVariant cell;
  grid_->GetCell(5, 1, &cell);
  EXPECT_EQ(cell.vt, VT_BSTR);
  cell.Clear();
  grid_->GetCell(4, 2, &cell);
  // Row 5 brought an unsigned number into column 2; the numbers already in that column keep their
  // signed type.
  EXPECT_EQ(cell.vt, VT_I4) << "the rows before kept";
  EXPECT_EQ(grid_->SetRow(0, 0, nullptr, nullptr, nullptr), DISP_E_BADINDEX);
  // A count below zero is an invalid argument, while a count of one with null arrays is a null
  // pointer error. A count of zero with row 0 fails on the row.
  EXPECT_EQ(grid_->SetRow(1, -1, nullptr, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(grid_->SetRow(1, 1, nullptr, nullptr, nullptr), E_POINTER);
}

// A click selects one row, Shift extends from the anchor, Ctrl toggles; the
// keys move the cursor and extend with Shift. Each change raises 3.
TEST_F(Grid, MultiSelectionByMouseAndKeys) {
  Fill({{"a", 1, 1}, {"b", 2, 2}, {"c", 3, 3}, {"d", 4, 4}, {"e", 5, 5}, {"f", 6, 6}});
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<LONG> selected;  // row data
  };
  // The steps build on one another: selection, cursor and anchor carry over. Row data is the row
  // number less one. The Ctrl click on row 3 removes 2 from 1 to 4 and leaves the cursor there, so
  // Down selects row 4 alone, and two extensions then reach row 6.
  const Step steps[] = {
      {"click row 2", [&] { Click(hwnd_, CellCentre(2, 1)); }, {1}},
      {"shift-click row 5",
       [&] {
         window::input::SetKeyDown(VK_SHIFT, true);
         Click(hwnd_, CellCentre(5, 2));
         // The key has to be let go within the step, or the next click or key would still be taken
         // with Shift held.
         window::input::SetKeyDown(VK_SHIFT, false);
       },
       {1, 2, 3, 4}},
      {"ctrl-click row 3",
       [&] {
         window::input::SetKeyDown(VK_CONTROL, true);
         Click(hwnd_, CellCentre(3, 1));
         window::input::SetKeyDown(VK_CONTROL, false);
       },
       {1, 3, 4}},
      {"down from row 3", [&] { Key(VK_DOWN); }, {3}},
      {"shift-down twice",
       [&] {
         window::input::SetKeyDown(VK_SHIFT, true);
         Key(VK_DOWN);
         Key(VK_DOWN);
         window::input::SetKeyDown(VK_SHIFT, false);
       },
       {3, 4, 5}},
      {"end", [&] { Key(VK_END); }, {5}},
      {"ctrl-A",
       [&] {
         window::input::SetKeyDown(VK_CONTROL, true);
         Key('A');
         window::input::SetKeyDown(VK_CONTROL, false);
       },
       {0, 1, 2, 3, 4, 5}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    events.clear();
    s.act();
    EXPECT_EQ(SelectedData(), s.selected);
    EXPECT_NE(std::find(Ids().begin(), Ids().end(), hosted::kGridSelectionChanged), Ids().end());
  }
  // Without multiple selection a shift-click selects one row.
  grid_->SetMultiSelect(0);
  window::input::SetKeyDown(VK_SHIFT, true);
  Click(hwnd_, CellCentre(2, 1));
  window::input::SetKeyDown(VK_SHIFT, false);
  EXPECT_EQ(SelectedData(), (std::vector<LONG>{1}));
}

// A header click sorts: 19 before with (column, order, 1), 14 after; the
// same header again flips the order. The key event carries the code by
// reference, and a handler that clears it stops the grid.
TEST_F(Grid, HeaderClickSortsBetweenEvents19And14) {
  Fill(kModules);
  // Stays 0 when event 19 never comes, becomes 1 when the handler still finds kernel.dll in row 1,
  // and 2 when the rows have moved already.
  LONG sortedFirstSeen = 0;
  onEvent = [&](DISPID id, DISPPARAMS*) {
    if (id == hosted::kGridSorting) {
      BSTR t = nullptr;
      grid_->GetCellText(1, 1, &t);
      sortedFirstSeen = oleaut::BstrToUtf8(t) == "kernel.dll" ? 1 : 2;
      SysFreeString(t);
    }
  };
  Click(hwnd_, HeaderCentre(2));
  ASSERT_EQ(Ids(), (std::vector<DISPID>{19, 14}));
  EXPECT_EQ(sortedFirstSeen, 1) << "19 comes before the rows move";
  EXPECT_EQ(events[0].args, (std::vector<std::string>{"i4:2", "i4:1", "i2:1"}))
      << "a value column sorts descending first";
  EXPECT_EQ(events[1].args, events[0].args);
  EXPECT_EQ(CellText(1, 1), "app.exe");
  events.clear();
  Click(hwnd_, HeaderCentre(2));
  ASSERT_EQ(Ids(), (std::vector<DISPID>{19, 14}));
  // The second click turns the order to ascending, so the 500 samples of zlib.dll come first.
  EXPECT_EQ(events[0].args[1], "i4:0");
  EXPECT_EQ(CellText(1, 1), "zlib.dll");
  events.clear();
  Click(hwnd_, HeaderCentre(1));
  EXPECT_EQ(events[0].args[1], "i4:0") << "a text column sorts ascending first";
  EXPECT_EQ(CellText(1, 1), "app.exe");

  events.clear();
  onEvent = [](DISPID id, DISPPARAMS* p) {
    // COM passes arguments last first, so index 2 of three is the first one, the key code. Writing
    // 0 through it tells the grid to ignore the key.
    if (id == hosted::kGridKey) *p->rgvarg[2].piVal = 0;
  };
  // Selects row 1, which holds app.exe with data 1 after the sort by name. Its events are dropped,
  // so the list afterwards has the key's alone: 16 and no change of selection.
  Click(hwnd_, CellCentre(1, 1));
  events.clear();
  Key(VK_DOWN);
  ASSERT_EQ(Ids(), (std::vector<DISPID>{16}));
  EXPECT_EQ(events[0].args, (std::vector<std::string>{"byref", "i2:0", "i2:0"}));
  EXPECT_EQ(SelectedData(), (std::vector<LONG>{1})) << "the handler took the key";
}

// Group rows: empty row data, child counts, sums, the evaluator's ratio
// cells, expansion by the box and by keys.
class RatioEvaluator : public com::ObjectRoot, public ICustomEvaluator {
 public:
  using Interfaces = com::InterfaceTable<RatioEvaluator, ICustomEvaluator>;
  // Takes an array of doubles and divides the second by the first. The answer is an array with one
  // value, which passes to the caller, who has to clear it. The results argument is initialised,
  // not cleared, so anything it held before is not freed.
  HRESULT Evaluate(VARIANT values, VARIANT* results) override {
    LONG i = 0, j = 1;
    double a = 0, b = 0;
    SafeArrayGetElement(values.parray, &i, &a);
    SafeArrayGetElement(values.parray, &j, &b);
    SAFEARRAY* out = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    // A first value of zero gives 0 instead of a division by zero.
    CComVariant ratio(a ? b / a : 0.0);
    SafeArrayPutElement(out, &i, &ratio);
    VariantInit(results);
    results->vt = VT_ARRAY | VT_VARIANT;
    results->parray = out;
    return S_OK;
  }
};

// Packs the numbers into an array of VARIANTs counted from 0. The caller owns the result and has
// to clear it.
VARIANT IdArray(std::vector<LONG> ids) {
  SAFEARRAY* a = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(ids.size()));
  for (LONG i = 0; i < static_cast<LONG>(ids.size()); ++i) {
    CComVariant v(static_cast<int>(ids[static_cast<std::size_t>(i)]));
    SafeArrayPutElement(a, &i, &v);
  }
  VARIANT arr;
  VariantInit(&arr);
  arr.vt = VT_ARRAY | VT_VARIANT;
  arr.parray = a;
  return arr;
}

TEST_F(Grid, GroupRowsSumTheirChildrenAndTakeRatioCellsFromTheEvaluator) {
  // Module, cycles, instructions, ratio; one row per process.
  const char* titles[] = {"Module", "Cycles", "Instructions", "IPC"};
  for (LONG c = 1; c <= 4; ++c) grid_->InsertColumn(c, CComBSTR(titles[c - 1]));
  struct R {
    const char* module;
    LONG cycles, instructions;
  };
  const R rows[] = {
      {"b.dll", 100, 150}, {"a.exe", 40, 20}, {"b.dll", 300, 450}, {"a.exe", 60, 80}, {"b.dll", 600, 300}};
  LONG r = 1;
  for (const R& row : rows) {
    grid_->SetCell(r, 1, Text(row.module));
    grid_->SetCell(r, 2, Int(row.cycles));
    grid_->SetCell(r, 3, Int(row.instructions));
    grid_->SetRowData(r, Int(r - 1));
    ++r;
  }
  grid_->SetGroupColumn(1, 1, 0xB7B7FF, 0);
  grid_->SetAggregate(2, 1);
  grid_->SetAggregate(3, 1);
  grid_->SetValueKind(4, hosted::kReal);
  grid_->SetNumberFormat(4, CComBSTR("#.##"));
  CComPtr<ICustomEvaluator> evaluator;
  // Attach takes over the reference without adding one, so the smart pointer's release is the
  // matching one.
  evaluator.Attach(com::ObjectNoLock<RatioEvaluator>::Create());
  VARIANT events4 = IdArray({2, 3}), formats4 = IdArray({4});
  // Columns 2 and 3 supply the evaluator's two inputs, in that order, and column 4 shows its
  // answer, so the ratio is instructions over cycles. The arrays are cleared right after the call.
  ASSERT_EQ(grid_->SetEvaluator(reinterpret_cast<LONG_PTR>(evaluator.get()), events4, formats4), S_OK);
  VariantClear(&events4);
  VariantClear(&formats4);
  // The sort by module puts the a.exe rows before those of b.dll and keeps the rows within a
  // module in their order. ArrangeGroups then adds a group row above each module, which makes
  // seven rows out of five.
  ASSERT_EQ(grid_->Sort(1, 0, 1), S_OK);
  ASSERT_EQ(grid_->ArrangeGroups(), S_OK);

  LONG n = 0;
  grid_->RowCount(&n);
  ASSERT_EQ(n, 7) << "two group rows over five data rows";
  struct Expect {
    LONG row;
    bool group;
    LONG children;
    const char* cycles;
    const char* ipc;
  };
  // The ratio is taken from the sums: a.exe has 40 + 60 = 100 cycles and 20 + 80 = 100
  // instructions, giving 1; b.dll has 1000 cycles and 150 + 450 + 300 = 900 instructions, giving
  // 0.9. Adding up or averaging the ratios of the rows would give other numbers.
  const Expect expect[] = {{1, true, 2, "100", "1"},
                           {2, false, 0, "40", ""},
                           {3, false, 0, "60", ""},
                           {4, true, 3, "1,000", "0.9"},
                           {5, false, 0, "100", ""}};
  grid_->SetNumberFormat(2, CComBSTR("#,###"));
  grid_->SetValueKind(2, hosted::kWhole);
  for (const Expect& e : expect) {
    SCOPED_TRACE(e.row);
    CComVariant data;
    grid_->GetRowData(e.row, &data);
    EXPECT_EQ(data.vt == VT_EMPTY, e.group);
    LONG children = -1;
    grid_->GetChildCount(e.row, &children);
    EXPECT_EQ(children, e.children);
    EXPECT_EQ(CellText(e.row, 2), e.cycles);
    EXPECT_EQ(CellText(e.row, 4), e.ipc);
  }
  EXPECT_EQ(CellText(4, 1), "b.dll");
  EXPECT_EQ(hosted::GridCellBackColor(grid_, 1, 3), 0xB7B7FFu);

  // Collapsed at first: the page shows the two group rows only.
  GridView v = View();
  EXPECT_FALSE(v.expanded[0]);
  EXPECT_EQ(hosted::GridCellRect(grid_, 2, 1).bottom, 0) << "a child of a collapsed group is not in view";
  RECT box = hosted::GridCellRect(grid_, 1, 1);
  // Seven pixels in from the cell's left edge lies on the expansion box, where a click opens the
  // group.
  Click(hwnd_, POINT{box.left + 7, (box.top + box.bottom) / 2});
  EXPECT_TRUE(View().expanded[0]) << "the box opens the group";
  EXPECT_NE(hosted::GridCellRect(grid_, 2, 1).bottom, 0);
  Click(hwnd_, CellCentre(4, 2));
  Key(VK_RIGHT);
  EXPECT_TRUE(View().expanded[3]) << "Right opens the group under the cursor";
  Key(VK_LEFT);
  EXPECT_FALSE(View().expanded[3]);
  ASSERT_EQ(grid_->EnsureRowVisible(5), S_OK);
  EXPECT_TRUE(View().expanded[3]) << "bringing a child into view opens its group";
  EXPECT_NE(hosted::GridCellRect(grid_, 5, 1).bottom, 0);

  // A user sort by cycles keeps the groups together.
  grid_->SetValueColumn(2, 1);
  Click(hwnd_, HeaderCentre(2));
  EXPECT_EQ(CellText(1, 1), "b.dll") << "the larger group first";
  EXPECT_EQ(CellText(2, 2), "600") << "its children sorted among themselves";
}

// Editing: a double click on an editable cell raises 20, Enter raises 10
// with the typed text in the cell; a cell of another column raises 1.
TEST_F(Grid, EditingRaises20Then10) {
  Fill(kModules);
  grid_->SetEditable(1, 1);
  Mouse(hwnd_, WM_LBUTTONDBLCLK, CellCentre(2, 1));
  ASSERT_EQ(Ids().back(), hosted::kGridEditBegins);
  EXPECT_EQ(events.back().args, (std::vector<std::string>{"i4:2", "i4:1"}));
  ASSERT_TRUE(View().editing);
  // The editor is a window of its own that holds the focus. The test reads and sets its text
  // directly, and the keys sent afterwards reach it, not the grid.
  HWND edit = ::GetFocus();
  ASSERT_NE(edit, hwnd_);
  char buf[64] = {};
  ::GetWindowTextA(edit, buf, sizeof buf);
  EXPECT_STREQ(buf, "app.exe") << "the editor starts with the cell's text";
  ::SetWindowTextA(edit, "main.exe");
  events.clear();
  Key(VK_RETURN);
  ASSERT_EQ(Ids(), (std::vector<DISPID>{hosted::kGridEditEnded}));
  EXPECT_EQ(events[0].args, (std::vector<std::string>{"i4:2", "i4:1"}));
  EXPECT_EQ(CellText(2, 1), "main.exe");
  EXPECT_FALSE(View().editing);
  EXPECT_EQ(::GetFocus(), hwnd_);

  events.clear();
  // The click makes row 3, column 1 the current cell, which F2 then opens. It raises events of its
  // own, so only the last event is looked at below.
  Click(hwnd_, CellCentre(3, 1));
  Key(VK_F2);
  ASSERT_TRUE(View().editing);
  ::SetWindowTextA(::GetFocus(), "typed");
  Key(VK_ESCAPE);
  EXPECT_EQ(Ids().back(), hosted::kGridEditEnded);
  EXPECT_EQ(CellText(3, 1), "libc.so") << "Escape keeps the old text";

  events.clear();
  // Column 2 was not made editable, so the same double click reports itself and opens no editor.
  Mouse(hwnd_, WM_LBUTTONDBLCLK, CellCentre(2, 2));
  EXPECT_EQ(Ids(), (std::vector<DISPID>{hosted::kGridDoubleClick}));
  LONG row = 0, column = 0, on = 0;
  grid_->GetHitInfo(&row, &column, &on);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 2);
  EXPECT_EQ(on, 1);
}

// A tick box or picture cell raises only 9 on a click and changes nothing;
// other cells raise 7, 3 and 9.
TEST_F(Grid, ATickBoxOrPictureClickRaisesOnly9) {
  grid_->InsertColumn(1, CComBSTR(""));
  grid_->InsertColumn(2, CComBSTR(""));
  grid_->InsertColumn(3, CComBSTR("Event"));
  grid_->SetValueKind(1, hosted::kTickBox);
  grid_->SetValueKind(2, hosted::kPicture);
  gdi::Image dot;
  dot.width = dot.height = 16;
  dot.pixels.assign(256, 0xFF2040C0u);
  PICTDESC desc{};
  desc.cbSizeofstruct = sizeof desc;
  desc.picType = PICTYPE_ICON;
  desc.icon.hicon = gdi::CreateIconFromImage(dot);
  CComPtr<IPictureDisp> picture;
  // TRUE hands the icon over to the picture, which destroys it with itself; the test must not
  // destroy it too.
  ASSERT_EQ(OleCreatePictureIndirect(&desc, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(&picture)), S_OK);
  for (LONG r = 1; r <= 2; ++r) {
    // Row 1 holds 1 and row 2 holds 0 as 16-bit numbers. The clicks go to row 2, so a grid that
    // ticked the box by itself would show up as a value other than 0.
    grid_->SetCell(r, 1, CComVariant(static_cast<SHORT>(r == 1)));
    grid_->SetCell(r, 2, CComVariant(static_cast<IDispatch*>(picture.get())));
    grid_->SetCell(r, 3, Text(r == 1 ? "Cycles" : "Instructions"));
    grid_->SetRowData(r, Int(10 + r));
  }
  for (LONG c : {1, 2}) {
    events.clear();
    Click(hwnd_, CellCentre(2, c));
    ASSERT_EQ(Ids(), (std::vector<DISPID>{hosted::kGridMouseUp})) << c;
    EXPECT_EQ(events[0].args[0], "i2:1");
    LONG row = 0, column = 0, on = 0;
    grid_->GetHitInfo(&row, &column, &on);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, c);
    CComVariant tick;
    grid_->GetCell(2, 1, &tick);
    EXPECT_EQ(tick.iVal, 0) << "the grid leaves the value to the cell's owner";
    EXPECT_EQ(SelectedData(), std::vector<LONG>{});
  }
  events.clear();
  Click(hwnd_, CellCentre(1, 3));
  EXPECT_EQ(Ids(), (std::vector<DISPID>{hosted::kGridMouseDown, hosted::kGridSelectionChanged, hosted::kGridMouseUp}));
}

// A result dragged over the grid asks 22 (the object and an accept flag)
// and, when accepted, drops with 4; refused, nothing drops.
TEST_F(Grid, ADraggedDataObjectRaises22Then4) {
  Fill(kModules);
  ASSERT_EQ(host::RegisterDataObjectClass(), S_OK);
  CComPtr<IPrDataObject> result;
  ASSERT_EQ(host::CreateDataObject(&result), S_OK);
  CComQIPtr<IDataObject> data(result.get());
  ASSERT_TRUE(data);
  bool accept = true;
  IUnknown* seen = nullptr;
  onEvent = [&](DISPID id, DISPPARAMS* p) {
    if (id == hosted::kGridDropTest) {
      // With two arguments stored last first, index 1 is the dragged object and index 0 the accept
      // flag. The pointer is kept without a reference; result keeps the object alive for the whole
      // test.
      seen = p->rgvarg[1].punkVal;
      *p->rgvarg[0].pboolVal = accept ? VARIANT_TRUE : VARIANT_FALSE;
    }
  };
  POINT at = CellCentre(2, 2);
  ::ClientToScreen(hwnd_, &at);
  EXPECT_EQ(classlib::DragOverWindow(data, at, 0), DROPEFFECT_COPY);
  ASSERT_EQ(Ids(), (std::vector<DISPID>{22, 22, 4})) << "enter and over ask, then the drop";
  // Asks the object seen for the interface that result holds, so that two pointers of the same
  // interface are compared; pointers to different interfaces of one object may differ.
  CComQIPtr<IPrDataObject> asked(seen);
  EXPECT_EQ(asked.get(), result.get()) << "the receiver reaches the dragged result";
  events.clear();
  accept = false;
  EXPECT_EQ(classlib::DragOverWindow(data, at, 0), DROPEFFECT_NONE);
  EXPECT_EQ(Ids(), (std::vector<DISPID>{22, 22}));
  host::RevokeDataObjectClass();
}

// The grid paints only the rows in view, however many rows it holds.
TEST_F(Grid, PaintsOnlyTheRowsInView) {
  // An empty list makes the three columns and no rows.
  Fill({});
  for (LONG r = 1; r <= 20000; ++r) {
    grid_->SetCell(r, 1, Text("row"));
    grid_->SetCell(r, 2, Int(r));
  }
  gdi::RenderWindow(frame_.m_hWnd);
  RECT client;
  ::GetClientRect(hwnd_, &client);
  // The whole rows that fit below the header; the division drops the rest. One more may be
  // painted, cut off at the lower edge, so the count has to be page or page + 1.
  const int page = (client.bottom - hosted::kGridHeaderHeight) / hosted::kGridRowHeight;
  EXPECT_LE(View().paintedRows, page + 1);
  EXPECT_GE(View().paintedRows, page);
  grid_->EnsureRowVisible(15000);
  ::SetFocus(hwnd_);
  // Kept as it is before the wheel turns, to compare the top row with afterwards. Row 15000 has to
  // lie among the page rows that start at topRow.
  GridView v = View();
  EXPECT_LE(v.topRow, 15000);
  EXPECT_GT(v.topRow + page, 15000);
  // The wheel is sent at a screen point, so the cell's centre is converted first. Row 15000 was
  // just brought into view, which gives it a usable rectangle.
  window::input::MouseWheel(-120, [&] {
    POINT p = CellCentre(15000, 1);
    ::ClientToScreen(hwnd_, &p);
    return p;
  }());
  window::PumpUntilIdle(false);
  EXPECT_EQ(View().topRow, v.topRow + 3) << "the wheel scrolls three rows";
}

// Columns wider than the grid scroll sideways: a bar under the rows (the
// page one row shorter), its arrows, its track and the arrow keys move the
// columns; the header, cells, clicks and the picture follow.
TEST_F(Grid, ColumnsWiderThanTheGridScrollSideways) {
  const char* titles[] = {"Module",
                          "Clockticks %(1)",
                          "Clockticks Samples(1)",
                          "Instructions Retired (INST_RETIRED.ANY) %(1)",
                          "Instructions Retired (INST_RETIRED.ANY) Samples(1)",
                          "ModulePath"};
  for (LONG c = 1; c <= 6; ++c) grid_->InsertColumn(c, CComBSTR(titles[c - 1]));
  for (LONG r = 1; r <= 30; ++r) {
    grid_->SetCell(r, 1, Text(("module_" + std::to_string(r) + ".so").c_str()));
    for (LONG c = 2; c <= 5; ++c) grid_->SetCell(r, c, Int(r * 100 + c));
    grid_->SetCell(r, 6, Text("/usr/lib/x86_64-linux-gnu/"));
    grid_->SetRowData(r, Int(r - 1));
  }
  grid_->Refresh(0);
  RECT client;
  ::GetClientRect(hwnd_, &client);
  const int cells = client.right - hosted::kGridScrollWidth;  // 30 rows: the vertical bar shows
  int total = 0;
  for (LONG c = 1; c <= 6; ++c) total += View().columns[static_cast<size_t>(c - 1)].width;
  ASSERT_GT(total, client.right) << "the columns are wider than the grid";
  EXPECT_EQ(View().leftPixel, 0);
  EXPECT_GT(hosted::GridHeaderRect(grid_, 6).right, cells) << "the last column past the right edge";
  gdi::RenderWindow(frame_.m_hWnd);
  const int page = (client.bottom - hosted::kGridHeaderHeight - hosted::kGridScrollWidth) / hosted::kGridRowHeight;
  EXPECT_LE(View().paintedRows, page + 1) << "the bar takes a row's room";

  // Points on the two arrow buttons, 8 pixels in from the bar's ends. The bar stops at cells, not
  // at the client's right edge, because the vertical bar takes that strip.
  const POINT right{cells - 8, client.bottom - 8}, left{8, client.bottom - 8};
  Click(hwnd_, right);
  EXPECT_EQ(View().leftPixel, 20) << "the right arrow";
  Key(VK_RIGHT);
  EXPECT_EQ(View().leftPixel, 40) << "the right arrow key";
  Click(hwnd_, left);
  EXPECT_EQ(View().leftPixel, 20);
  EXPECT_EQ(hosted::GridHeaderRect(grid_, 1).left, -20) << "the header moves with the columns";
  // Clicks on the track near its right end move on until the columns can go no further; those left
  // over change nothing. The limit is the total width less the visible width.
  for (int i = 0; i < 10; ++i) Click(hwnd_, POINT{cells - 30, client.bottom - 8});  // the track
  EXPECT_EQ(View().leftPixel, total - cells) << "no further than the last column";
  const RECT last = hosted::GridHeaderRect(grid_, 6);
  EXPECT_EQ(last.right, cells) << "the last column ends at the bar";

  // A click on a cell of the last column reaches that cell.
  Click(hwnd_, CellCentre(2, 6));
  LONG row = 0, column = 0, onCell = 0;
  grid_->GetHitInfo(&row, &column, &onCell);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 6);
  EXPECT_EQ(SelectedData(), std::vector<LONG>{1});

  const std::string png = Snapshot("grid_scrolled_sideways.png");
  gdi::Image img = gdi::RenderWindow(frame_.m_hWnd);
  RECT frameClient;
  frame_.GetClientRect(&frameClient);
  // The picture includes the caption while the cell rectangles are in client coordinates, so the
  // difference in height is added to y. The grid fills the client area from its top left corner,
  // so x needs no change.
  const int dy = img.height - frameClient.bottom;
  auto at = [&](POINT p) { return img.At(p.x, p.y + dy); };
  const int bar = client.bottom - hosted::kGridScrollWidth / 2;
  EXPECT_EQ(at({cells - hosted::kGridScrollWidth - 4, bar}), GetSysColor(COLOR_BTNFACE))
      << "the thumb at the right end of the track";
  EXPECT_EQ(at({hosted::kGridScrollWidth + 4, bar}), 0xE8E8E8u) << "the track left of it";
  EXPECT_EQ(at({last.right - 1, hosted::kGridHeaderHeight + 5}), 0xC0C0C0u) << "the last column's grid line";
  if (std::system("python3 -c 'import zlib' 2>/dev/null") == 0) {
    // Probe reads the file by picture coordinates, so dy is added by hand here. The answer has the
    // size line first and then a line for the one point.
    auto lines = Probe(png, {{last.right - 1, hosted::kGridHeaderHeight + 5 + dy}});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], Rgba(0xC0C0C0));
  }
}

// The grid with group rows, a sorted shaded column and a selection, in a
// captioned frame: header buttons, grid lines, shading, selection, group
// colour and text ink where they belong.
TEST_F(Grid, PictureOfAGroupedSortedTable) {
  const char* titles[] = {"Module", "Process", "Samples", "CPU %"};
  for (LONG c = 1; c <= 4; ++c) grid_->InsertColumn(c, CComBSTR(titles[c - 1]));
  grid_->SetValueKind(3, hosted::kWhole);
  grid_->SetNumberFormat(3, CComBSTR("#,###"));
  grid_->SetValueKind(4, hosted::kReal);
  grid_->SetNumberFormat(4, CComBSTR("#,###.##"));
  grid_->SetValueColumn(3, 1);
  grid_->SetValueColumn(4, 1);
  // Both element colours are the same, so the expected back colour of a plain cell does not depend
  // on whether its row is odd or even.
  grid_->SetElementColor(1, 0xEEEEEE);
  grid_->SetElementColor(2, 0xEEEEEE);
  struct R {
    const char* module;
    const char* process;
    LONG samples;
  };
  const R rows[] = {{"ntoskrnl.exe", "System", 18342},   {"ntoskrnl.exe", "render.exe", 9120},
                    {"render.exe", "render.exe", 25760}, {"msvcrt.dll", "render.exe", 4410},
                    {"msvcrt.dll", "indexer.exe", 1290}, {"d3d9.dll", "render.exe", 7710},
                    {"hal.dll", "System", 2204},         {"kernel32.dll", "indexer.exe", 911}};
  LONG total = 0;
  for (const R& r : rows) total += r.samples;
  LONG n = 1;
  for (const R& r : rows) {
    grid_->SetCell(n, 1, Text(r.module));
    grid_->SetCell(n, 2, Text(r.process));
    grid_->SetCell(n, 3, Int(r.samples));
    grid_->SetCell(n, 4, CComVariant(100.0 * r.samples / total));
    grid_->SetRowData(n, Int(n - 1));
    ++n;
  }
  grid_->SetGroupColumn(1, 1, 0xB7B7FF, 0);
  grid_->SetAggregate(3, 1);
  grid_->SetAggregate(4, 1);
  // Groups come by their sums: ntoskrnl.exe with 18342 + 9120 = 27462 stands above render.exe with
  // 25760, although that one has the largest single row. The points below depend on the first
  // group having two children.
  grid_->Sort(3, 1, 1);
  grid_->ArrangeGroups();
  grid_->Refresh(0);
  Click(hwnd_, CellCentre(1, 1) /* box column's text area */);
  RECT box = hosted::GridCellRect(grid_, 1, 1);
  Click(hwnd_, POINT{box.left + 7, (box.top + box.bottom) / 2});  // open the first group
  LONG rowCount = 0;
  grid_->RowCount(&rowCount);
  // Coloured after the groups are arranged, so that the row count takes in the group rows and the
  // range reaches the last row.
  grid_->SetRangeBackColor(1, rowCount, 3, 3, 0xDDDDDD);
  // Leaves row 2 unselected for the checks of shading and plain colour, and row 3 selected for the
  // check of the highlight.
  Click(hwnd_, CellCentre(3, 2));  // select its second child

  const std::string png = Snapshot("grid_grouped.png");
  gdi::Image img = gdi::RenderWindow(frame_.m_hWnd);
  RECT client;
  frame_.GetClientRect(&client);
  const int dy = img.height - client.bottom;  // the caption above the client area
  ASSERT_GT(dy, 0) << "pictured with its caption";
  auto at = [&](POINT p) { return img.At(p.x, p.y + dy); };
  // Rows: 1 the open group, 2 and 3 its children, 4 the next (closed) group.
  RECT shaded = hosted::GridCellRect(grid_, 2, 3);  // a child, in the sorted column
  RECT plain = hosted::GridCellRect(grid_, 4, 2);
  RECT selected = hosted::GridCellRect(grid_, 3, 2);
  RECT group = hosted::GridCellRect(grid_, 1, 2);
  RECT header = hosted::GridHeaderRect(grid_, 2);
  ASSERT_GT(plain.bottom, 0);
  // Two pixels inside the corner is clear of the text and of the grid lines, which lie on the
  // cell's last column and last row of pixels.
  EXPECT_EQ(at({shaded.left + 2, shaded.top + 2}), 0xDDDDDDu) << "the sorted column shaded";
  EXPECT_EQ(at({plain.right - 4, plain.top + 2}), 0xB7B7FFu) << "a group row in its colour";
  RECT child = hosted::GridCellRect(grid_, 2, 2);
  EXPECT_EQ(at({child.right - 4, child.top + 2}), 0xEEEEEEu) << "0xEEEEEE beside the 0xDDDDDD column";
  EXPECT_EQ(at({child.right - 1, child.top + 5}), 0xC0C0C0u) << "a grid line between cells";
  EXPECT_EQ(at({child.left + 5, child.bottom - 1}), 0xC0C0C0u) << "a grid line below the row";
  EXPECT_EQ(at({selected.right - 4, selected.top + 2}), GetSysColor(COLOR_HIGHLIGHT)) << "the selection";
  EXPECT_EQ(at({group.left + 2, group.top + 2}), 0xB7B7FFu);
  EXPECT_EQ(at({header.left + 3, header.top + 5}), GetSysColor(COLOR_BTNFACE)) << "a header button";
  EXPECT_EQ(at({header.left + 1, header.top + 5}), GetSysColor(COLOR_BTNHIGHLIGHT)) << "its raised edge";
  EXPECT_EQ(at({header.right - 1, header.top + 5}), GetSysColor(COLOR_3DDKSHADOW)) << "and its shadow";
  // Text ink: some dark pixels inside the text of the first group's name.
  int ink = 0;
  // Looks at the last 60 pixels of column 1 in the first group's row, left of column 2. The check
  // on x keeps the loop inside the picture when that column is narrower.
  for (int x = group.left - 60; x < group.left; ++x)
    for (int y = group.top + 4; y < group.bottom - 4; ++y)
      if (x >= 0 && GetRValue(at({x, y})) < 80) ++ink;
  EXPECT_GT(ink, 10) << "the module name is written";
  // The independent reader agrees on two of the points.
  if (std::system("python3 -c 'import zlib' 2>/dev/null") == 0) {
    auto lines = Probe(png, {{shaded.left + 2, shaded.top + 2 + dy}, {selected.right - 4, selected.top + 2 + dy}});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], Rgba(0xDDDDDD));
    EXPECT_EQ(lines[2], Rgba(GetSysColor(COLOR_HIGHLIGHT)));
  }
}

// A name being edited in place, pictured.
TEST_F(Grid, PictureOfACellBeingEdited) {
  frame_.SetWindowText("Threads");
  const char* titles[] = {"ThreadName", "TID", "Samples"};
  for (LONG c = 1; c <= 3; ++c) grid_->InsertColumn(c, CComBSTR(titles[c - 1]));
  grid_->SetValueKind(3, hosted::kWhole);
  grid_->SetNumberFormat(3, CComBSTR("#,###"));
  grid_->SetValueColumn(3, 1);
  grid_->SetEditable(1, 1);
  const char* names[] = {"Main Thread", "Worker 1", "Worker 2", "Timer", "IO completion"};
  for (LONG r = 1; r <= 5; ++r) {
    grid_->SetCell(r, 1, Text(names[r - 1]));
    grid_->SetCell(r, 2, Int(4100 + 12 * static_cast<int>(r)));
    grid_->SetCell(r, 3, Int(90000 / static_cast<int>(r)));
    grid_->SetRowData(r, Int(r - 1));
  }
  grid_->Refresh(0);
  Mouse(hwnd_, WM_LBUTTONDBLCLK, CellCentre(2, 1));
  HWND edit = ::GetFocus();
  ASSERT_TRUE(View().editing);
  ::SetWindowTextA(edit, "Render worker");
  Snapshot("grid_editing.png");
  gdi::Image img = gdi::RenderWindow(frame_.m_hWnd);
  RECT client;
  frame_.GetClientRect(&client);
  const int dy = img.height - client.bottom;
  RECT cell = hosted::GridCellRect(grid_, 2, 1);
  // The point lies near the cell's right edge, past the end of the typed text, so it shows the
  // editor's background and no letter.
  EXPECT_EQ(img.At(cell.right - 6, cell.top + 4 + dy), GetSysColor(COLOR_WINDOW)) << "the editor over the cell";
  // Ends the edit, so the test does not leave an open editor to TearDown.
  Key(VK_RETURN);
}

}  // namespace
