// The collections: arrays, lists with positions, hash maps.
#include <gtest/gtest.h>

#include <set>

#include "classlib/collections.h"

namespace {

TEST(Collections, ArrayIndexesOutOfRangeNeverCorrupt) {
  // Traced through the calls: one, two; then one, half, two; writing at index 5 then grows the
  // array to six and leaves empty strings at 3 and 4, so GetAt(4) reads "".
  CStringArray a;
  a.Add("one");
  a.Add("two");
  a.InsertAt(1, "half");
  a.SetAtGrow(5, "six");
  EXPECT_EQ(a.GetSize(), 6);
  EXPECT_STREQ(a.GetAt(1), "half");
  EXPECT_STREQ(a.GetAt(4), "");
  // Ten elements are asked for but three exist from index 3 on, so the count is cut to the tail
  // and three remain.
  a.RemoveAt(3, 10);
  EXPECT_EQ(a.GetSize(), 3);
  EXPECT_STREQ(a.GetAt(-1), "") << "a bad index reads a default value";
  a.SetAt(7, "ignored");
  a.RemoveAt(9);
  EXPECT_EQ(a.GetSize(), 3);
  CDWordArray d;
  d.SetSize(3);
  EXPECT_EQ(d.GetAt(2), 0u);
}

TEST(Collections, ListPositionsSurviveOtherRemovals) {
  CStringList l;
  POSITION b = l.AddTail("b");
  l.AddHead("a");
  POSITION c = l.AddTail("c");
  // b still names its element although the list has changed at both ends since AddTail returned
  // it.
  l.InsertAfter(b, "b2");
  l.InsertBefore(l.GetHeadPosition(), "start");
  l.RemoveAt(c);
  std::vector<std::string> seen;
  // GetNext answers the element at p and moves p on; p turns null after the tail, which ends the
  // loop.
  for (POSITION p = l.GetHeadPosition(); p;) seen.push_back(l.GetNext(p).str());
  EXPECT_EQ(seen, (std::vector<std::string>{"start", "a", "b", "b2"}));
  EXPECT_STREQ(l.GetAt(b), "b");
  EXPECT_EQ(l.Find("b2"), l.FindIndex(3));
  EXPECT_EQ(l.Find("zz"), nullptr);
  EXPECT_STREQ(l.RemoveTail(), "b2");
  EXPECT_STREQ(l.RemoveHead(), "start");
  EXPECT_EQ(l.GetCount(), 2);
}

TEST(Collections, MapsLookUpRemoveAndVisitEveryEntryOnce) {
  CMapStringToPtr m(10);
  int values[50];
  for (int i = 0; i < 50; ++i) {
    CString k;
    k.Format("key%d", i);
    m.SetAt(k, &values[i]);
  }
  // key7 is already present, so its value is replaced and the count stays at 50.
  m.SetAt("key7", &values[0]);
  EXPECT_EQ(m.GetCount(), 50);
  void* v = nullptr;
  ASSERT_TRUE(m.Lookup("key7", v));
  EXPECT_EQ(v, &values[0]);
  EXPECT_FALSE(m.Lookup("KEY7", v)) << "keys compare exactly";
  EXPECT_TRUE(m.RemoveKey("key8"));
  EXPECT_FALSE(m.RemoveKey("key8"));
  std::set<std::string> keys;
  CString k;
  for (POSITION p = m.GetStartPosition(); p;) {
    m.GetNextAssoc(p, k, v);
    keys.insert(k.str());
  }
  // Fifty keys less the removed key8.
  EXPECT_EQ(keys.size(), 49u);
  EXPECT_FALSE(keys.count("key8"));
  CMapPtrToPtr hooks(10);
  hooks[&values[1]] = &values[2];
  EXPECT_TRUE(hooks.Lookup(&values[1], v));
  hooks.RemoveAll();
  EXPECT_EQ(hooks.GetStartPosition(), nullptr);
}

}  // namespace
