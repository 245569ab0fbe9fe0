// Named parameters into a selection.
#include "selection.h"

#include <charconv>

#include "base/text.h"
#include "oleaut/safearray.h"

namespace velmora {
namespace {

// The texts of a 1-D BSTR array value (or a single BSTR); rows of a 2-D one.
struct Texts {
  std::vector<std::u16string> one;                               // 1-D
  std::vector<std::pair<std::u16string, std::u16string>> pairs;  // 2-D, n x 2
  // For a 2-D array this counts rows, not cells: a 3 x 2 array gives 3.
  size_t count = 0;                                              // elements
};

// A value that cannot be read as texts (missing, another type, three dimensions) leaves out empty
// and still returns S_OK, so its level restricts nothing. Exceeding the item limit is the one
// failure.
HRESULT ReadTexts(const VARIANT* v, Texts* out) {
  if (!v) return S_OK;
  if (v->vt == VT_BSTR) {
    out->one.emplace_back(oleaut::BstrView(v->bstrVal));
    out->count = 1;
    return S_OK;
  }
  if (v->vt != (VT_ARRAY | VT_BSTR) || !v->parray) return S_OK;
  SAFEARRAY* a = v->parray;
  const UINT dims = SafeArrayGetDim(a);
  if (dims != 1 && dims != 2) return S_OK;
  // The starting bounds describe an empty array. Bounds 1 to 3 give 3 rows and bounds 0 to -1 give
  // none; the limit is applied before a single string is copied.
  LONG lo0 = 0, hi0 = -1;
  if (FAILED(SafeArrayGetLBound(a, 1, &lo0)) || FAILED(SafeArrayGetUBound(a, 1, &hi0))) return S_OK;
  const size_t rows = hi0 >= lo0 ? static_cast<size_t>(hi0 - lo0 + 1) : 0;
  if (rows > kMaxSelectionItems) return VELMORA_E_TOOMANYITEMS;
  // SafeArrayGetElement hands back a copy of the string, which must be freed here. A failed read
  // yields an empty text that is still added, and in an identifier list that makes the whole list
  // unparsable.
  auto get = [a](LONG* index) {
    BSTR b = nullptr;
    std::u16string t;
    if (SUCCEEDED(SafeArrayGetElement(a, index, &b))) t = oleaut::BstrView(b);
    SysFreeString(b);
    return t;
  };
  if (dims == 1) {
    for (LONG i = lo0; i <= hi0; ++i) out->one.push_back(get(&i));
  } else {
    LONG lo1 = 0, hi1 = -1;
    // At least two columns are required, and columns past the second are ignored. Returning before
    // count is set makes First treat a narrower array as not set.
    if (FAILED(SafeArrayGetLBound(a, 2, &lo1)) || FAILED(SafeArrayGetUBound(a, 2, &hi1)) || hi1 < lo1 + 1) return S_OK;
    for (LONG i = lo0; i <= hi0; ++i) {
      LONG at0[2] = {i, lo1}, at1[2] = {i, lo1 + 1};
      out->pairs.emplace_back(get(at0), get(at1));
    }
  }
  out->count = rows;
  return S_OK;
}

// "-3" is accepted, while "+12", "12a", an all-blank text and "3000000000" (beyond 32 bits) give
// no value.
std::optional<std::int32_t> ParseId(std::u16string_view t) {
  const size_t first = t.find_first_not_of(u" \t");
  if (first == std::u16string_view::npos) return std::nullopt;
  const size_t last = t.find_last_not_of(u" \t");
  std::string digits;
  for (char16_t c : t.substr(first, last - first + 1)) {
    // Must come before the narrowing cast: U+0131 would otherwise be cut to 0x31 and pass as the
    // digit 1.
    if (c > 0x7f) return std::nullopt;
    digits.push_back(static_cast<char>(c));
  }
  std::int32_t v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // Requiring end to reach the last character rejects texts that merely begin with a number.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

// The first of the names that is set with elements.
HRESULT First(const ParameterSet& p, std::initializer_list<std::u16string_view> names, Texts* out) {
  for (std::u16string_view n : names) {
    Texts t;
    HRESULT hr = ReadTexts(p.Find(n), &t);
    if (FAILED(hr)) return hr;
    if (t.count > 0) {
      *out = std::move(t);
      return S_OK;
    }
  }
  return S_OK;
}

// All or nothing: {"3", "x"} gives no set at all rather than {3}, which lets the caller fall back
// to names. Duplicates such as "3" and " 3" become one identifier.
std::optional<std::set<std::int32_t>> Ids(const Texts& t) {
  if (t.one.empty()) return std::nullopt;
  std::set<std::int32_t> ids;
  for (const auto& e : t.one) {
    auto id = ParseId(e);
    if (!id) return std::nullopt;
    ids.insert(*id);
  }
  return ids;
}

std::optional<NameSet> Names(const Texts& t) {
  if (t.one.empty()) return std::nullopt;
  NameSet s;
  for (const auto& e : t.one) s.folded.insert(Fold(e));
  return s;
}

}  // namespace

std::u16string Fold(std::u16string_view text) { return AsciiLower(text); }

// Folds its argument, so callers pass names as they are; the entries in folded must already be
// folded.
bool NameSet::Contains(std::u16string_view name) const { return folded.count(Fold(name)) > 0; }

HRESULT ReadSelection(const ParameterSet& p, Selection* out) {
  *out = Selection();
  // Every array is checked against the limit, used or not.
  for (std::u16string_view n :
       {u"Pr Process Indexes", u"Pelorin5 Process Indexes", u"Pr Process Names", u"Pelorin5 Process Names",
        u"Pelorin5 Process Thread Indexes", u"Pelorin5 Process Thread Names", u"Pr Thread Names",
        u"Pr Thread User Defined", u"Pr Module Indexes", u"Pelorin5 Module Indexes", u"Pr Module IDs",
        u"Pr Module Names", u"Module Names", u"Module Full Path", u"Pr Module Pathes", u"Pr Section Names",
        u"DEFunctionSelected", u"DEClassSelected", u"DESourceSelected"}) {
    Texts t;
    if (HRESULT hr = ReadTexts(p.Find(n), &t); FAILED(hr)) return hr;
  }
  Texts ids, names;
  // The results of First can be ignored from here on because the loop above has already read each
  // of these names successfully. A parameter newly read below must also be added to that loop, or
  // an oversized array would go unreported.
  First(p, {u"Pr Process Indexes", u"Pelorin5 Process Indexes"}, &ids);
  First(p, {u"Pr Process Names", u"Pelorin5 Process Names"}, &names);
  // Names are consulted only when the identifiers are absent or fail to parse; when both lists are
  // usable, the names are ignored.
  if (!(out->process_ids = Ids(ids))) out->process_names = Names(names);

  Texts pair_ids, pair_names;
  First(p, {u"Pelorin5 Process Thread Indexes"}, &pair_ids);
  First(p, {u"Pelorin5 Process Thread Names"}, &pair_names);
  if (!pair_ids.pairs.empty()) {
    std::set<std::pair<std::int32_t, std::int32_t>> pairs;
    bool all = true;
    for (const auto& [a, b] : pair_ids.pairs) {
      auto x = ParseId(a), y = ParseId(b);
      // One unreadable half discards the whole pair list: ("1", "2"), ("1", "x") leaves
      // thread_id_pairs unset, and the name pairs are tried instead.
      if (!x || !y) {
        all = false;
        break;
      }
      pairs.emplace(*x, *y);
    }
    if (all) out->thread_id_pairs = std::move(pairs);
  }
  if (!out->thread_id_pairs && !pair_names.pairs.empty()) {
    std::set<std::pair<std::u16string, std::u16string>> pairs;
    // This is a plain set without NameSet's folding lookup, so whoever searches it must fold both
    // the process and the thread name first.
    for (const auto& [a, b] : pair_names.pairs) pairs.emplace(Fold(a), Fold(b));
    out->thread_name_pairs = std::move(pairs);
  }
  // Plain thread names count only when neither form of pairs produced a restriction.
  if (!out->thread_id_pairs && !out->thread_name_pairs) {
    Texts t;
    First(p, {u"Pr Thread Names"}, &t);
    out->thread_names = Names(t);
  }
  Texts user_defined;
  First(p, {u"Pr Thread User Defined"}, &user_defined);
  out->thread_user_defined = Names(user_defined);

  Texts module_ids, module_names, full_paths, sections;
  First(p, {u"Pr Module Indexes", u"Pelorin5 Module Indexes", u"Pr Module IDs"}, &module_ids);
  First(p, {u"Pr Module Names", u"Module Names"}, &module_names);
  First(p, {u"Module Full Path"}, &full_paths);
  // Modules are chosen by the first usable list in this order: identifiers, names, full paths.
  // Full paths therefore have no effect once module names are given.
  if (!(out->module_ids = Ids(module_ids)))
    if (!(out->module_names = Names(module_names))) out->module_full_paths = Names(full_paths);
  First(p, {u"Pr Section Names"}, &sections);
  out->section_names = Names(sections);

  Texts f, c, s;
  First(p, {u"DEFunctionSelected"}, &f);
  First(p, {u"DEClassSelected"}, &c);
  First(p, {u"DESourceSelected"}, &s);
  out->functions = Names(f);
  out->classes = Names(c);
  out->sources = Names(s);
  return S_OK;
}

}  // namespace velmora
