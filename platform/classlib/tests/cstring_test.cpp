// CString operations, as tables of cases.
#include <gtest/gtest.h>

#include <cstring>

#include "classlib/cstring.h"

namespace {

TEST(CString, FindAndSlicesClampInsteadOfFailing) {
  // Indexes run from 0 to 6 with the dot at 3. Mid(-2, 3) gives "run": the start is raised to 0
  // and the count still applies in full from there.
  CString s("run.tb3");
  struct Case {
    CString got;
    const char* want;
  } cases[] = {
      {s.Mid(3), ".tb3"},
      {s.Mid(3, 2), ".t"},
      {s.Mid(-2, 3), "run"},
      {s.Mid(99), ""},
      {s.Left(99), "run.tb3"},
      {s.Left(-1), ""},
      {s.Right(3), "tb3"},
      {s.Right(99), "run.tb3"},
      {s.SpanIncluding("nru"), "run"},
      {s.SpanExcluding("."), "run"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.got, c.want);
  EXPECT_EQ(s.Find('.'), 3);
  EXPECT_EQ(s.Find("tb"), 4);
  EXPECT_EQ(s.Find('r', 1), -1);
  EXPECT_EQ(s.Find("x"), -1);
  EXPECT_EQ(s.Find('r', 99), -1);
  EXPECT_EQ(s.ReverseFind('b'), 5);
  // The earliest position in the string counts, not the order of the set: the dot at 3 comes
  // before the '3' at 6.
  EXPECT_EQ(s.FindOneOf("3."), 3);
}

TEST(CString, EditingOperationsAnswerCountsAndLengths) {
  CString s("a,b,,c");
  EXPECT_EQ(s.Replace(",", ";;"), 3);
  EXPECT_STREQ(s, "a;;b;;;;c");
  // The four semicolons in a row hold two matches of ";;", which with the first one makes 3.
  EXPECT_EQ(s.Replace(";;", ""), 3);
  EXPECT_STREQ(s, "abc");
  EXPECT_EQ(s.Replace("", "x"), 0) << "an empty pattern replaces nothing";
  // From here the text goes abc, aBc, Bc, zzBc, zzBc!, zc!. Insert and Delete answer the new
  // length, and the insert position 99 is pulled back to the end.
  EXPECT_EQ(s.Replace('b', 'B'), 1);
  EXPECT_EQ(s.Remove('a'), 1);
  EXPECT_EQ(s.Insert(0, "zz"), 4);
  EXPECT_EQ(s.Insert(99, '!'), 5);
  EXPECT_STREQ(s, "zzBc!");
  EXPECT_EQ(s.Delete(1, 2), 3);
  EXPECT_STREQ(s, "zc!");
}

TEST(CString, CaseAndTrimmingFoldAsciiOnly) {
  CString s("  \tMixed Ä Case\r\n");
  s.Trim();
  EXPECT_STREQ(s, "Mixed Ä Case");
  s.MakeUpper();
  EXPECT_STREQ(s, "MIXED Ä CASE") << "non-ASCII bytes keep their case";
  EXPECT_EQ(s.CompareNoCase("mixed Ä case"), 0);
  EXPECT_NE(s.CompareNoCase("mixed ä case"), 0) << "only ASCII letters fold";
  // With folding, c sorts before d; an exact comparison would give the opposite sign, since 'a' is
  // 97 and 'A' is 65.
  EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
  EXPECT_GT(CString("b").Compare("a"), 0);
  CString t("xxabcxx");
  t.TrimLeft('x');
  // The argument is a set of characters, not a suffix: x, x and c go, and b stops the trimming.
  t.TrimRight("xc");
  EXPECT_STREQ(t, "ab");
}

TEST(CString, FormatAndBuffers) {
  CString s;
  s.Format("%s%s%s_%d.ini", "C:", "\\runs\\", "run", 2);
  EXPECT_STREQ(s, "C:\\runs\\run_2.ini");
  s.AppendFormat("[%05.1f]", 3.14159);
  EXPECT_STREQ(s, "C:\\runs\\run_2.ini[003.1]");
  CString big;
  big.Format("%0600d", 7);
  EXPECT_EQ(big.GetLength(), 600) << "no fixed-size buffer limits a format";

  CString b("keep");
  char* p = b.GetBuffer(16);
  // Sixteen characters and the terminator; ReleaseBuffer without a length then measures the text
  // up to that terminator.
  std::memcpy(p, "written by a C A", 17);  // a C API filling the buffer
  b.ReleaseBuffer();
  EXPECT_STREQ(b, "written by a C A");
  p = b.GetBuffer(0);
  p[3] = '\0';
  b.ReleaseBuffer();
  EXPECT_STREQ(b, "wri");
  b.GetBufferSetLength(2);
  b.ReleaseBuffer(5);
  EXPECT_EQ(b.GetLength(), 2) << "a length beyond the buffer is clamped";
}

}  // namespace

namespace {

TEST(CString, ConvertsToAndFromOleText) {
  struct Case {
    const char16_t* wide;
    const char* utf8;
  } cases[] = {{u"Sampling", "Sampling"}, {u"Größe €", "Größe €"}, {u"", ""}, {nullptr, ""}};
  for (auto c : cases) {
    CString s(c.wide);
    EXPECT_STREQ(s, c.utf8);
    // The caller owns the returned BSTR and has to free it.
    BSTR b = s.AllocSysString();
    EXPECT_EQ(std::u16string(b, SysStringLen(b)), std::u16string(c.wide ? c.wide : u""));
    SysFreeString(b);
  }
  BSTR held = SysAllocString(u"old");
  // The string behind the pointer is replaced, so held must be read again and is what gets freed
  // below.
  CString("new").SetSysString(&held);
  EXPECT_EQ(std::u16string(held), u"new");
  SysFreeString(held);
}

}  // namespace
