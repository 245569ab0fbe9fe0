// Number texts of the grid: value kinds and the "#,###.##" number formats.
#include <cmath>
#include <cstdio>
#include <string>

#include "base/text.h"
#include "hosted_controls/grid.h"

namespace hosted {

namespace {

// What a number format asks for: thousands commas, and how many decimals
// at most (with `keep` of them kept even when they are zeros).
struct Format {
  bool grouping = false;
  int decimals = 0;
  int keep = 0;
  bool given = false;
};

Format ParseFormat(std::u16string_view text) {
  Format f;
  if (text.empty()) return f;
  f.given = true;
  std::size_t point = text.find(u'.');
  std::u16string_view whole = text.substr(0, point);
  f.grouping = whole.find(u',') != std::u16string_view::npos;
  if (point != std::u16string_view::npos) {
    for (char16_t c : text.substr(point + 1)) {
      if (c == u'#')
        ++f.decimals;
      else if (c == u'0')
        ++f.decimals, ++f.keep;
      else
        break;
    }
  }
  return f;
}

std::string Group(std::string digits) {
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[static_cast<std::size_t>(i)];
    int left = n - 1 - i;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out;
}

}  // namespace

std::u16string FormatGridNumber(double value, LONG kind, std::u16string_view formatText) {
  if (std::isnan(value)) return u"";
  if (std::isinf(value)) return value > 0 ? u"\u221E" : u"-\u221E";
  char buf[64];
  if (kind == kHex) {
    // Whole values only; a value past 64 bits is shown as a real number.
    if (std::fabs(value) < 9.2e18) {
      long long v = std::llround(value);
      if (v < 0)
        std::snprintf(buf, sizeof buf, "-0x%llX", static_cast<unsigned long long>(-v));
      else
        std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
      return Utf8ToUtf16(buf);
    }
  }
  Format f = ParseFormat(formatText);
  if (!f.given) {
    if (kind == kWhole)
      f.decimals = 0;
    else {
      std::snprintf(buf, sizeof buf, "%.10g", value);
      return Utf8ToUtf16(buf);
    }
  }
  std::snprintf(buf, sizeof buf, "%.*f", f.decimals, value);
  std::string text = buf;
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.erase(0, 1);
  std::string whole = text, frac;
  if (std::size_t p = text.find('.'); p != std::string::npos) {
    whole = text.substr(0, p);
    frac = text.substr(p + 1);
  }
  while (static_cast<int>(frac.size()) > f.keep && !frac.empty() && frac.back() == '0') frac.pop_back();
  if (f.grouping) whole = Group(whole);
  std::string out = whole;
  if (!frac.empty()) out += "." + frac;
  // "-0" after rounding is shown as "0".
  if (negative && out.find_first_not_of("0.,") != std::string::npos) out = "-" + out;
  return Utf8ToUtf16(out);
}

}  // namespace hosted
