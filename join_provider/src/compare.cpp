// Comparisons by DBTYPE over values and output-row slots.
#include "join_provider/compare.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"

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

int CompareWide(const char16_t* a, std::size_t alen, bool anull, const char16_t* b,
                std::size_t blen, bool bnull) {
  if (anull || bnull) return anull == bnull ? 0 : (anull ? -1 : 1);
  const std::size_t n = std::min(alen, blen);
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = AsciiToLower(a[i]), y = AsciiToLower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return Sign3(alen, blen);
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

int CompareSlots(CompareKind kind, const unsigned char* a, const unsigned char* b,
                 std::uint32_t width) {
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
