// The resource-script parser and module lookup.
#include <gtest/gtest.h>

#include "window/resources.h"
#include "window/system.h"

namespace {

// Covers the path from a resource script's text to the strings, dialogs and menus that the Win32
// calls look up. The first two tests call ParseResourceScript directly and check the parsed tables
// or the exact error text. The others register scripts as modules and read them back through
// LoadStringA and FindModule, including a script that does not parse.
TEST(ResourceScript, ParsesStringsDialogsAndMenus) {
  std::string err;
  auto r = window::ParseResourceScript("x.dll",
                                       "# comment\n"
                                       "STRING 109 \"Sampling\"\n"
                                       "STRING 0x70 \"two\\nlines \\\"quoted\\\"\"\n"
                                       "DIALOG 134 1 2 30 40 STYLE 0x2000 CAPTION \"C\"\n"
                                       "  CONTROL 201 \"ComboBox\" \"\" 1 2 3 4 STYLE 0x00200103\n"
                                       "END\n"
                                       "MENU 5\n  ITEM 7 \"a\"\nEND\n",
                                       &err);
  ASSERT_TRUE(r) << err;
  EXPECT_EQ(r->strings.at(109), "Sampling");
  // The id 0x70 is 112. The script holds a backslash before the n and before each quote, since the
  // literal doubles it, and the parser turns these into a line break and plain quotes.
  EXPECT_EQ(r->strings.at(112), "two\nlines \"quoted\"");
  const auto& d = r->dialogs.at(134);
  EXPECT_EQ(d.style, 0x2000u);
  EXPECT_EQ(d.caption, "C");
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_EQ(d.items[0].className, "ComboBox");
  EXPECT_EQ(d.items[0].style, 0x00200103u);
  EXPECT_EQ(r->menus.at(5).at(0).id, 7u);
}

TEST(ResourceScript, DamagedScriptsSayWhereAndWhat) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"STRING 1 \"open", "line 1: unterminated text"},
      {"STRING x \"a\"", "line 1: STRING needs an id and a text"},
      {"\nDIALOG 1 0 0 10\n", "line 2: DIALOG needs an id, x, y, cx and cy"},
      {"DIALOG 1 0 0 10 10\n  CONTROL 1 \"Button\"\nEND",
       "line 2: CONTROL needs an id, a class, a text, x, y, cx and cy"},
      {"DIALOG 1 0 0 10 10\n", "line 2: missing END"},
      {"MENU 1\n ITEM 2 \"a\" BOLD\nEND", "line 2: unknown item state 'BOLD'"},
      {"ICON 1 \"a.ico\"", "line 1: unknown statement 'ICON'"},
      {"DIALOG 1 0 0 10 10 STYLE\nEND", "line 1: unexpected 'STYLE'"},
  };
  for (auto c : cases) {
    std::string err;
    EXPECT_FALSE(window::ParseResourceScript("bad", c.script, &err)) << c.script;
    EXPECT_EQ(err, c.error) << c.script;
  }
}

TEST(ModuleResources, StringsResolvePerModuleAndModulesAreFoundByName) {
  HINSTANCE a = window::RegisterModuleScript("brevik.dll", "STRING 109 \"framework\"\n");
  HINSTANCE b = window::RegisterModuleScript("MaltroveAI.dll", "STRING 109 \"Sampling\"\n");
  ASSERT_NE(a, b);
  char buf[16];
  // The result is the number of characters without the terminating null.
  EXPECT_EQ(LoadStringA(b, 109, buf, sizeof buf), 8);
  EXPECT_STREQ(buf, "Sampling");
  LoadStringA(a, 109, buf, sizeof buf);
  EXPECT_STREQ(buf, "framework") << "the same id in another module";
  // An unknown id also empties the buffer, so the text of the previous load does not linger.
  EXPECT_EQ(LoadStringA(b, 110, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  // Four bytes hold "Sam" and the null, hence 3.
  EXPECT_EQ(LoadStringA(b, 109, buf, 4), 3) << "cut to the buffer";
  // The lookup ignores the directory, a "lib" prefix, the extension and the case of letters.
  for (const char* name : {"MaltroveAI.dll", "maltroveai", "/opt/x/libMaltroveAI.so", "MALTROVEAI.DLL"})
    EXPECT_EQ(window::FindModule(name), b) << name;
  EXPECT_EQ(window::FindModule("Skelbrook.dll"), nullptr);
  EXPECT_EQ(window::RegisterModuleScript("maltroveai.dll", "STRING 1 \"x\""), b) << "one handle per module";
}

TEST(ModuleResources, DamagedScriptRegistersAnEmptyModule) {
  // STRING lacks its id and text, so parsing fails; the caller still gets a usable handle whose
  // lookups find nothing.
  HINSTANCE h = window::RegisterModuleScript("broken.dll", "STRING");
  ASSERT_NE(h, nullptr);
  char buf[8];
  EXPECT_EQ(LoadStringA(h, 1, buf, sizeof buf), 0);
}

}  // namespace
