// Shared pieces of the record layer's tests: a fresh database in a scratch
// folder, the record methods as a table of calls (with their parameter lists
// written out as the format's documentation gives them, independently of the
// library's own tables), and python3's sqlite3 module as the reader of files.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "cindral/cindral.h"
#include "jet_testkit/scratch.h"

namespace cindral_test {

using Cindral::CindralRoot;
using Cindral::PrTAction;

inline std::u16string W(const std::string& s) { return Utf8ToUtf16(s); }

struct Param {
  const char* name;
  char type;  // i INT, t CHAR(n), m MEMO, b BIT, d DATETIME
  int size;   // n of CHAR(n)
};

// One record method: its table, its parameters in order, and a call that
// takes one untyped pointer per parameter.
struct Method {
  const char* name;
  const char* table;
  std::vector<Param> params;
  std::function<LONG(CindralRoot&, PrTAction, void**)> call;
};

const std::vector<Method>& Methods();
const Method& MethodFor(const std::string& table);

// Values for every parameter of a method, and the pointers to pass.
struct Values {
  std::vector<std::int32_t> ints;
  std::vector<unsigned char> bits;  // bool storage
  std::vector<double> dates;
  std::vector<std::u16string> texts;
  std::vector<const char16_t*> text_ptrs;
  std::vector<void*> ptrs;

  explicit Values(const Method& m);
  // Distinct values; `seed` makes rows differ.
  void Fill(const Method& m, int seed);
  // Null pointers for every parameter except the listed ones.
  void Keep(const Method& m, const std::vector<std::string>& names);
  // "col:kind=value" per parameter, the way RowsOf prints them.
  std::map<std::string, std::string> Expected(const Method& m) const;
};

// Rows of a table as python3's sqlite3 module reads them: one map per row.
std::vector<std::map<std::string, std::string>> RowsOf(const std::string& db, const std::string& table);

class FreshDatabase : public testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("result.sdb");
    ASSERT_EQ(root_.Create(W(path_), u""), S_OK) << root_.GetLastErrorText();
  }
  jet_testkit::ScratchDir dir_;
  std::string path_;
  CindralRoot root_;
};

}  // namespace cindral_test
