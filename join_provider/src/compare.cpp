// Comparisons by DBTYPE over values and output-row slots.
#include "join_provider/compare.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "case_fold.h"

namespace lattisk {

CompareKind CompareKindOf(DBTYPE type) {
  switch (type) {
    case DBTYPE_I4: return CompareKind::Int;
    case DBTYPE_UI4: return CompareKind::Uint;
    case DBTYPE_R8: return CompareKind::Real;
    case DBTYPE_BSTR:
    case DBTYPE_WSTR: return CompareKind::WideText;
    case DBTYPE_STR: return CompareKind::NarrowText;
    case DBTYPE_VARIANT: return CompareKind::Variant;
    default: return CompareKind::None;
  }
}

char32_t FoldCase(char32_t c) {
  if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c;
  const CaseFoldEntry* end = kCaseFolds + kCaseFoldCount;
  const CaseFoldEntry* e = std::lower_bound(kCaseFolds, end, std::uint32_t(c),
                                            [](const CaseFoldEntry& x, std::uint32_t v) { return x.code < v; });
  return (e != end && e->code == c) ? char32_t(e->folded) : c;
}

namespace {
// Reads a UTF-16 text as the code units of its case fold. A surrogate pair is
// folded as one code point; an unpaired surrogate stays as it is.
class FoldedUnits {
 public:
  FoldedUnits(const char16_t* p, std::size_t n) : p_(p), n_(n) {}
  bool Done() const { return i_ == n_ && !pending_; }
  char16_t Next() {
    if (pending_) {
      const char16_t low = pending_;
      pending_ = 0;
      return low;
    }
    const char16_t u = p_[i_++];
    if (u >= 0xD800 && u <= 0xDBFF && i_ < n_ && p_[i_] >= 0xDC00 && p_[i_] <= 0xDFFF) {
      const char32_t c = FoldCase(0x10000 + ((char32_t(u) - 0xD800) << 10) + (p_[i_++] - 0xDC00));
      pending_ = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
      return char16_t(0xD800 + ((c - 0x10000) >> 10));
    }
    if (u >= 0xD800 && u <= 0xDFFF) return u;
    return char16_t(FoldCase(u));
  }

 private:
  const char16_t* p_;
  std::size_t n_;
  std::size_t i_ = 0;
  char16_t pending_ = 0;  // the low unit of a folded pair, not yet read
};
}  // namespace

int CompareWide(const char16_t* a, std::size_t alen, bool anull, const char16_t* b, std::size_t blen, bool bnull) {
  if (anull || bnull) return anull == bnull ? 0 : (anull ? -1 : 1);
  // Equal units that are not surrogates fold alike: skip the common prefix,
  // which leaves both texts at the start of a code point.
  std::size_t i = 0;
  const std::size_t n = std::min(alen, blen);
  while (i < n && a[i] == b[i] && (a[i] < 0xD800 || a[i] > 0xDFFF)) ++i;
  FoldedUnits x(a + i, alen - i), y(b + i, blen - i);
  while (!x.Done() && !y.Done()) {
    const char16_t u = x.Next(), v = y.Next();
    if (u != v) return u < v ? -1 : 1;
  }
  return x.Done() == y.Done() ? 0 : (x.Done() ? -1 : 1);
}

int CompareNarrow(std::string_view a, bool anull, std::string_view b, bool bnull) {
  if (anull || bnull) return anull == bnull ? 0 : (anull ? -1 : 1);
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {
std::string_view InlineText(const unsigned char* p, std::uint32_t width) {
  const auto* s = reinterpret_cast<const char*>(p);
  return {s, strnlen(s, width)};
}
}  // namespace

int CompareSlots(CompareKind kind, const unsigned char* a, const unsigned char* b, std::uint32_t width) {
  switch (kind) {
    case CompareKind::Int: return Sign3(LoadSlot<std::int32_t>(a), LoadSlot<std::int32_t>(b));
    case CompareKind::Uint: return Sign3(LoadSlot<std::uint32_t>(a), LoadSlot<std::uint32_t>(b));
    case CompareKind::Real: return Sign3(LoadSlot<double>(a), LoadSlot<double>(b));
    case CompareKind::WideText: {
      const auto* x = LoadSlot<const char16_t*>(a);
      const auto* y = LoadSlot<const char16_t*>(b);
      const auto vx = BstrView(x), vy = BstrView(y);
      return CompareWide(vx.data(), vx.size(), x == nullptr, vy.data(), vy.size(), y == nullptr);
    }
    case CompareKind::NarrowText:
      // An inline slot has no null of its own: an empty text is the null.
      return CompareNarrow(InlineText(a, width), a[0] == 0, InlineText(b, width), b[0] == 0);
    case CompareKind::Variant: {
      const auto x = LoadSlot<VariantSlot>(a), y = LoadSlot<VariantSlot>(b);
      const bool xr = x.vt == kVtR8, yr = y.vt == kVtR8;
      if (xr && yr) return Sign3(x.dblVal, y.dblVal);
      return xr == yr ? 0 : (xr ? 1 : -1);
    }
    case CompareKind::None: return 0;
  }
  return 0;
}

}  // namespace lattisk
