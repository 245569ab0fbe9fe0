// Fonts and text: the platform's face names mapped to the DejaVu faces,
// metrics and extents from the real font through cairo (hinted metrics, so
// advances are whole pixels), TextOut and ExtTextOut, and DrawText's layout
// (single line, word break, alignment, vertical centre, end ellipsis,
// calculate-rectangle, prefix characters).
//
// Rotated fonts (escapement) draw each line turned about its start point;
// measurements stay those of the unturned text, as the platform reports
// them. Scaled fonts are cached by face, weight, slant and size. The layer
// also measures dialog fonts for the window layer (a dialog's base units).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "base/text.h"
#include "internal.h"
#include "window/system.h"

using namespace gdi::detail;

namespace {

// One requested face name and the family that serves it. FamilyFor compares `face` without regard
// to case, and `family` has to match an entry of kFiles exactly, because FaceFor looks it up with
// strcmp.
struct FaceMap {
  const char* face;
  const char* family;
};
// The platform's faces and the DejaVu family that stands in for each.
constexpr FaceMap kFaces[] = {
    {"MS Sans Serif", "DejaVu Sans"},
    {"Microsoft Sans Serif", "DejaVu Sans"},
    {"MS Shell Dlg", "DejaVu Sans"},
    {"MS Shell Dlg 2", "DejaVu Sans"},
    {"Arial", "DejaVu Sans"},
    {"Tahoma", "DejaVu Sans"},
    {"Verdana", "DejaVu Sans"},
    {"Helvetica", "DejaVu Sans"},
    {"System", "DejaVu Sans"},
    {"Segoe UI", "DejaVu Sans"},
    {"Courier New", "DejaVu Sans Mono"},
    {"Courier", "DejaVu Sans Mono"},
    {"Lucida Console", "DejaVu Sans Mono"},
    {"Fixedsys", "DejaVu Sans Mono"},
    {"Terminal", "DejaVu Sans Mono"},
    {"Consolas", "DejaVu Sans Mono"},
    {"Times New Roman", "DejaVu Serif"},
    {"Times", "DejaVu Serif"},
    {"MS Serif", "DejaVu Serif"},
    {"Georgia", "DejaVu Serif"},
    {"DejaVu Sans", "DejaVu Sans"},
    {"DejaVu Sans Mono", "DejaVu Sans Mono"},
    {"DejaVu Serif", "DejaVu Serif"},
};

// A listed face name wins over the pitch and family bits, so "Arial" asked for with FIXED_PITCH
// still gives the sans family. Only an unlisted name falls through to the bits. The result points
// at a string literal, so callers may keep it.
const char* FamilyFor(const LOGFONTA& lf) {
  for (const auto& f : kFaces)
    if (EqualsNoCase(lf.lfFaceName, f.face)) return f.family;
  // The low two bits hold the pitch and the high four the family, so each is masked before it is
  // compared. Fixed pitch is tested first: an unlisted face that is both fixed and FF_ROMAN
  // becomes the mono family.
  if ((lf.lfPitchAndFamily & 0x3) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN)
    return "DejaVu Sans Mono";
  if ((lf.lfPitchAndFamily & 0xF0) == FF_ROMAN) return "DejaVu Serif";
  return "DejaVu Sans";
}

// A cairo font with its measurements. Layout and drawing use the whole-pixel tm values, whose sum
// is the line height. Copies share the `font` pointer, and the reference belongs to the cache
// entry in Resolve.
struct ScaledFont {
  cairo_scaled_font_t* font = nullptr;
  double ascent = 0, descent = 0;
  int tmAscent = 0, tmDescent = 0, em = 0;
};

// The DejaVu files behind each family, by bold and slant (Debian's place).
constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";
struct FaceFiles {
  const char* family;
  // The index is 1 for bold plus 2 for slanted, so the order of the four names matters.
  const char* files[4];  // regular, bold, slanted, bold slanted
};
constexpr FaceFiles kFiles[] = {
    {"DejaVu Sans", {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"}},
    {"DejaVu Sans Mono",
     {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf", "DejaVuSansMono-BoldOblique.ttf"}},
    {"DejaVu Serif",
     {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf", "DejaVuSerif-BoldItalic.ttf"}},
};

// Faces are loaded straight from the files and kept for the process, so the
// same text measures the same on every machine that has the package.
cairo_font_face_t* FaceFor(const char* family, bool bold, bool italic) {
  static auto* faces = new std::map<std::tuple<std::string, bool, bool>, cairo_font_face_t*>;
  // If FreeType fails to start, this stays null, the file loop below skips each entry, and the toy
  // face is used instead.
  static FT_Library library = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  auto key = std::make_tuple(std::string(family), bold, italic);
  if (auto it = faces->find(key); it != faces->end()) return it->second;
  cairo_font_face_t* face = nullptr;
  for (const auto& f : kFiles) {
    if (std::strcmp(f.family, family) != 0 || !library) continue;
    // Bold and italic together give index 1 + 2 = 3, the bold slanted file.
    std::string path = std::string(kFontDir) + f.files[(bold ? 1 : 0) + (italic ? 2 : 0)];
    FT_Face ft = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &ft) == 0) face = cairo_ft_font_face_create_for_ft_face(ft, 0);
  }
  // Reached when the family has no entry or its file cannot be opened. The toy face is cached like
  // a loaded one, so a missing file is not tried again on each call.
  if (!face)
    face = cairo_toy_font_face_create(family, italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                      bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  (*faces)[key] = face;
  // The map keeps the reference. Callers must not destroy the face; a scaled font made from it
  // takes its own reference.
  return face;
}

// Makes a font whose em is `size` pixels. With an identity transform, the measurements come back
// in surface pixels. The caller owns the result: Resolve destroys its trial font and keeps the
// final one in the cache.
cairo_scaled_font_t* MakeScaled(const char* family, bool bold, bool italic, double size) {
  cairo_font_face_t* face = FaceFor(family, bold, italic);
  cairo_matrix_t m, ctm;
  cairo_matrix_init_scale(&m, size, size);
  cairo_matrix_init_identity(&ctm);
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
  cairo_scaled_font_t* f = cairo_scaled_font_create(face, &m, &ctm, o);
  cairo_font_options_destroy(o);
  return f;
}

// Turns a LOGFONT into a cached font. The returned reference stays valid because map nodes do not
// move and entries are never erased. The cache has no lock of its own; it is reached under the
// Lock that the exported text functions take. Escapement, underline and strikeout are not in the
// key, since DrawRun applies them.
const ScaledFont& Resolve(const LOGFONTA& lf) {
  static auto* cache = new std::map<std::tuple<std::string, bool, bool, int>, ScaledFont>;
  const char* family = FamilyFor(lf);
  bool bold = lf.lfWeight >= FW_SEMIBOLD;
  bool italic = lf.lfItalic != 0;
  // A negative height is the em in pixels, so an unspecified height means a 12 pixel em. The sign
  // stays in the cache key because 12 and -12 are different sizes.
  int height = lf.lfHeight == 0 ? -12 : lf.lfHeight;
  auto key = std::make_tuple(std::string(family), bold, italic, height);
  auto it = cache->find(key);
  if (it != cache->end()) return it->second;
  ScaledFont sf;
  double em = std::abs(height);
  if (height > 0) {
    // A positive height is the cell (ascent + descent), not the em.
    cairo_scaled_font_t* unit = MakeScaled(family, bold, italic, 100.0);
    cairo_font_extents_t fe;
    cairo_scaled_font_extents(unit, &fe);
    cairo_scaled_font_destroy(unit);
    double cell = (fe.ascent + fe.descent) / 100.0;
    // Measuring at 100 pixels gives the cell height per pixel of em. If ascent plus descent is 117
    // there, the ratio is 1.17, and a height of 20 needs an em of about 17.1.
    if (cell > 0) em = height / cell;
  }
  sf.font = MakeScaled(family, bold, italic, em);
  cairo_font_extents_t fe;
  cairo_scaled_font_extents(sf.font, &fe);
  sf.ascent = fe.ascent;
  sf.descent = fe.descent;
  sf.tmAscent = static_cast<int>(std::lround(fe.ascent));
  // Taking the descent as the rounded total less the rounded ascent makes the two add up to the
  // rounded cell height.
  sf.tmDescent = static_cast<int>(std::lround(fe.ascent + fe.descent)) - sf.tmAscent;
  if (height > 0) {
    // Hinted extents round up; the cell asked for is the cell given.
    sf.tmAscent = static_cast<int>(std::lround(height * fe.ascent / (fe.ascent + fe.descent)));
    // The descent takes the remainder, so the sum is exactly the height asked for. With a height
    // of 20 and extents of 17 and 5, the ascent is 15.45 rounded to 15 and the descent is 5.
    sf.tmDescent = height - sf.tmAscent;
  }
  sf.em = static_cast<int>(std::lround(em));
  return cache->emplace(key, sf).first->second;
}

// The font selected into the context, or a 12 pixel em default when there is none. The reference
// points into the selected font object, so use it while the lock is held.
const LOGFONTA& FontOf(Dc& dc) {
  static const LOGFONTA fallback = [] {
    LOGFONTA lf{};
    lf.lfHeight = -12;
    return lf;
  }();
  Font* f = CurrentFont(dc);
  return f ? f->lf : fallback;
}

// Invalid UTF-8 would put cairo's font into an error state: such bytes show
// as '?'.
std::string Clean(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
    // 11110xxx is 4. Anything else, such as a stray continuation byte, gives 0 and is rejected.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the text is rejected before its missing bytes are read.
    bool ok = n > 0 && i + n <= s.size();
    for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    // A zero byte is replaced too, because cairo receives the text through c_str() and would stop
    // there.
    if (ok && c != 0) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

int Advance(const ScaledFont& sf, const std::string& text) {
  if (text.empty()) return 0;
  cairo_text_extents_t te;
  cairo_scaled_font_text_extents(sf.font, text.c_str(), &te);
  return static_cast<int>(std::lround(te.x_advance));
}

// Draws one run with its top-left at the surface point (x, y), turned by the
// font's escapement; fills the cell first when `opaque`.
void DrawRun(Dc& dc, const std::vector<RECT>& clip, const std::string& text, int x, int y, bool opaque) {
  if (!dc.surface) return;
  const LOGFONTA& lf = FontOf(dc);
  const ScaledFont& sf = Resolve(lf);
  // The run's width only matters for a filled cell or a line under or
  // through it.
  const int width = opaque || lf.lfUnderline || lf.lfStrikeOut ? Advance(sf, text) : 0;
  cairo_surface_t* cs = dc.surface->Cairo();
  cairo_t* cr = cairo_create(cs);
  // The clip goes on before the translation and rotation because its rectangles are in surface
  // coordinates.
  ApplyClip(cr, clip);
  cairo_translate(cr, x, y);
  // Escapement counts tenths of a degree counter-clockwise, while cairo's positive angles turn
  // clockwise with y pointing down, hence the minus sign. 900 becomes a quarter turn, and the text
  // runs upwards.
  if (lf.lfEscapement) cairo_rotate(cr, -lf.lfEscapement * M_PI / 1800.0);
  auto source = [&](COLORREF c) {
    std::uint32_t p = PixelFor(*dc.surface, c, dc.st.bk);
    cairo_set_source_rgb(cr, ((p >> 16) & 0xFF) / 255.0, ((p >> 8) & 0xFF) / 255.0, (p & 0xFF) / 255.0);
  };
  // The cell is filled before the glyphs, which would otherwise be covered. Width and height are
  // the unturned ones, and the rotation turns the cell with the text.
  if (opaque) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    source(dc.st.bk);
    cairo_rectangle(cr, 0, 0, width, sf.tmAscent + sf.tmDescent);
    cairo_fill(cr);
  }
  // A monochrome surface has no use for the intermediate shades that smoothed glyph edges produce.
  if (dc.surface->mono)
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  else
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  source(dc.st.text);
  if (!text.empty()) {
    cairo_set_scaled_font(cr, sf.font);
    // cairo places text by its baseline, so the pen starts tmAscent below the top of the cell.
    cairo_move_to(cr, 0, sf.tmAscent);
    cairo_show_text(cr, text.c_str());
  }
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Leaves one clear row under the baseline. Like the strikeout, the line is a one pixel rectangle
  // in the text colour and turns with the run.
  if (lf.lfUnderline) {
    cairo_rectangle(cr, 0, sf.tmAscent + 1, width, 1);
    cairo_fill(cr);
  }
  if (lf.lfStrikeOut) {
    // A third of the em above the baseline: with an ascent of 11 and an em of 12, it is row 7.
    cairo_rectangle(cr, 0, sf.tmAscent - sf.em / 3, width, 1);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(cs);
  cairo_surface_destroy(cs);
}

Dc* DcOf(HDC h) { return Get<Dc>(h); }

// A negative count means the text ends at its terminator. Otherwise exactly `count` bytes are
// taken, zero bytes included, so the buffer must hold that many. Null text gives an empty string
// whatever the count.
std::string TextArg(LPCSTR text, int count) {
  if (!text) return {};
  std::size_t n = count < 0 ? std::strlen(text) : static_cast<std::size_t>(count);
  return std::string(text, n);
}

// Draws text whose reference point is the logical (x, y), per the text
// alignment; answers the advance.
int TextAt(Dc& dc, int x, int y, const std::string& raw, const std::vector<RECT>& clip, const INT* dx) {
  std::string text = Clean(raw);
  const ScaledFont& sf = Resolve(FontOf(dc));
  int width = Advance(sf, text);
  // Caller-supplied spacing replaces the measured width. `dx` needs one entry for each byte of
  // `raw`, not of the cleaned text.
  if (dx) {
    width = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) width += dx[i];
  }
  UINT align = dc.st.align;
  // In this mode the current position replaces the x and y passed in.
  if (align & TA_UPDATECP) {
    x = dc.st.pos.x;
    y = dc.st.pos.y;
  }
  int left = x;
  // TA_CENTER contains the TA_RIGHT bit, so the whole value is compared, and before TA_RIGHT; a
  // plain bit test would take right-aligned text for centred. TA_BASELINE and TA_BOTTOM below
  // overlap in the same way.
  if ((align & TA_CENTER) == TA_CENTER)
    left = x - width / 2;
  else if (align & TA_RIGHT)
    left = x - width;
  int top = y;
  if ((align & TA_BASELINE) == TA_BASELINE)
    top = y - sf.tmAscent;
  else if (align & TA_BOTTOM)
    top = y - sf.tmAscent - sf.tmDescent;
  POINT p = ToSurface(dc, left, top);
  bool opaque = dc.st.bkMode == OPAQUE;
  if (dx) {
    int at = 0;
    // Each byte is its own run, placed at the sum of the earlier entries: spacing of 7, 5, 6 puts
    // the runs at 0, 7 and 12, with a total width of 18.
    for (std::size_t i = 0; i < raw.size(); ++i) {
      DrawRun(dc, clip, Clean(raw.substr(i, 1)), p.x + at, p.y, opaque);
      at += dx[i];
    }
  } else {
    DrawRun(dc, clip, text, p.x, p.y, opaque);
  }
  if (align & TA_UPDATECP) dc.st.pos.x += width;
  return width;
}

// Drops prefix marks: "&x" shows x, "&&" shows one "&".
std::string StripPrefix(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) {
      out += s[++i];
      continue;
    }
    // Reached with '&' only when it is the last character, which is dropped because it marks
    // nothing.
    if (s[i] != '&') out += s[i];
  }
  return out;
}

// Tabs stop every eight characters.
std::string ExpandTabs(const std::string& s) {
  std::string out;
  std::size_t column = 0;
  for (char c : s) {
    if (c == '\t') {
      // The loop body runs first, so a tab always adds at least one space: 6 from column 2, and a
      // full 8 from column 8.
      do out += ' ';
      while (++column % 8);
    } else {
      out += c;
      // UTF-8 continuation bytes add no column, so an accented letter counts once.
      column = c == '\n' ? 0 : ((static_cast<unsigned char>(c) & 0xC0) == 0x80 ? column : column + 1);
    }
  }
  return out;
}

// Back up to the start of a UTF-8 sequence.
std::size_t PrevChar(const std::string& s, std::size_t end) {
  // `end` is one past the character to step over. For "a" followed by a two-byte letter, an end of
  // 3 gives 1.
  if (end == 0) return 0;
  std::size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

// Removes whole characters from the end until the rest fits with the dots added. If nothing fits,
// the result is "..." alone, even when that is wider than `width`.
std::string Ellipsize(const ScaledFont& sf, const std::string& line, int width) {
  if (Advance(sf, line) <= width) return line;
  std::string cut = line;
  while (!cut.empty()) {
    cut.resize(PrevChar(cut, cut.size()));
    if (Advance(sf, cut + "...") <= width) break;
  }
  return cut + "...";
}

// Splits the text into lines, with at least one for empty text. DT_SINGLELINE takes precedence
// over DT_WORDBREAK and removes line breaks without putting a space in their place, so "a",
// newline, "b" becomes "ab".
std::vector<std::string> Layout(const ScaledFont& sf, const std::string& text, UINT format, int width) {
  std::vector<std::string> paragraphs;
  if (format & DT_SINGLELINE) {
    std::string one;
    for (char c : text)
      if (c != '\r' && c != '\n') one += c;
    paragraphs.push_back(one);
  } else {
    std::string cur;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Dropping the carriage return makes a CR LF pair count as one break.
      if (text[i] == '\r') continue;
      if (text[i] == '\n') {
        paragraphs.push_back(cur);
        cur.clear();
      } else {
        cur += text[i];
      }
    }
    paragraphs.push_back(cur);
  }
  if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) return paragraphs;
  std::vector<std::string> lines;
  for (const std::string& p : paragraphs) {
    std::string line;
    std::size_t i = 0;
    // The word loop does not run for an empty paragraph, so its blank line has to be added here.
    if (p.empty()) lines.push_back("");
    while (i < p.size()) {
      std::size_t j = p.find(' ', i);
      if (j == std::string::npos) j = p.size();
      std::string word = p.substr(i, j - i);
      // A doubled space yields an empty word, which puts the second space back between the words.
      std::string tryLine = line.empty() ? word : line + " " + word;
      // A line breaks only when it already holds something, so a word wider than `width` gets its
      // own line and runs over instead of being split. With words of 20, spaces of 4 and a width
      // of 50, two words (44) fit and the third (68) wraps.
      if (!line.empty() && Advance(sf, tryLine) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = tryLine;
      }
      i = j + 1;
    }
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  // Null text is accepted with a count of zero or less; TextArg turns it into an empty string.
  if (!d || (!text && count > 0)) return FALSE;
  TextAt(*d, x, y, TextArg(text, count), ClipRects(*d), nullptr);
  return TRUE;
}

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, LPCRECT rect, LPCSTR text, UINT count, const INT* dx) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d) return FALSE;
  std::vector<RECT> clip = ClipRects(*d);
  // The fill comes before the text and needs none: a call with a rectangle and a count of 0 just
  // paints the background colour.
  if (rect && (options & ETO_OPAQUE)) {
    Brush bk{BS_SOLID, d->st.bk, 0, nullptr};
    FillWithBrush(*d, *rect, bk);
  }
  // Narrows a local copy of the clip, so the limit holds for this text only and the context keeps
  // its own clip.
  if (rect && (options & ETO_CLIPPED)) clip = Intersect(clip, {ToSurface(*d, *rect)});
  if (text && count) {
    // The opaque rectangle already holds the background.
    int mode = d->st.bkMode;
    if (rect && (options & ETO_OPAQUE)) d->st.bkMode = TRANSPARENT;
    TextAt(*d, x, y, std::string(text, count), clip, dx);
    // The mode was changed only for this call, so it goes back before the lock is released.
    d->st.bkMode = mode;
  }
  return TRUE;
}

int DrawTextA(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d || !rect) return 0;
  std::string s = TextArg(text, count);
  // Prefix marks go before tabs are expanded; otherwise each removed "&" would already have taken
  // up a column and shifted the next tab stop.
  if (!(format & DT_NOPREFIX)) s = StripPrefix(s);
  if (format & DT_EXPANDTABS) s = ExpandTabs(s);
  s = Clean(s);
  const ScaledFont& sf = Resolve(FontOf(*d));
  int lineH = sf.tmAscent + sf.tmDescent;
  int width = rect->right - rect->left;
  std::vector<std::string> lines = Layout(sf, s, format, width);
  if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS))
    for (auto& l : lines) l = Ellipsize(sf, l, width);
  int total = lineH * static_cast<int>(lines.size());
  int widest = 0;
  for (const auto& l : lines) widest = std::max(widest, Advance(sf, l));
  int top = rect->top;
  // Vertical placement applies to single lines only. A rectangle from 10 to 40 with a line height
  // of 14 puts the centred top at 10 + (30 - 14) / 2 = 18.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      top = rect->top + (rect->bottom - rect->top - lineH) / 2;
    else if (format & DT_BOTTOM)
      top = rect->bottom - lineH;
  }
  // Measures without drawing. The left and top edges stay, and the right edge follows the widest
  // line after any ellipsis has been applied.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }
  std::vector<RECT> clip = ClipRects(*d);
  if (!(format & DT_NOCLIP)) clip = Intersect(clip, {ToSurface(*d, *rect)});
  bool opaque = d->st.bkMode == OPAQUE;
  int y = top;
  for (const auto& l : lines) {
    int lw = Advance(sf, l);
    int x = rect->left;
    // Each line is aligned by its own width, so centred lines of different lengths are centred
    // separately.
    if (format & DT_CENTER)
      x = rect->left + (width - lw) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - lw;
    POINT p = ToSurface(*d, x, y);
    DrawRun(*d, clip, l, p.x, p.y, opaque);
    y += lineH;
  }
  // The distance from the rectangle's top to the bottom of the last line. In the centred example
  // above, that is 8 + 14 = 22.
  return (top - rect->top) + total;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  // Unlike TextOutA, a negative count is refused here. Null text with a count of 0 succeeds, with
  // zero width and the full line height.
  if (!d || !size || count < 0 || (!text && count)) return FALSE;
  const ScaledFont& sf = Resolve(FontOf(*d));
  *size = SIZE{Advance(sf, Clean(std::string(text ? text : "", static_cast<std::size_t>(count)))),
               sf.tmAscent + sf.tmDescent};
  return TRUE;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* tm) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d || !tm) return FALSE;
  const LOGFONTA& lf = FontOf(*d);
  const ScaledFont& sf = Resolve(lf);
  cairo_font_extents_t fe;
  cairo_scaled_font_extents(sf.font, &fe);
  *tm = TEXTMETRICA{};
  tm->tmAscent = sf.tmAscent;
  tm->tmDescent = sf.tmDescent;
  tm->tmHeight = sf.tmAscent + sf.tmDescent;
  // The part of the cell beyond the em: a 14 pixel cell with a 12 pixel em gives 2. It is held at
  // zero when rounding leaves the cell smaller.
  tm->tmInternalLeading = std::max(0, tm->tmHeight - sf.em);
  tm->tmAveCharWidth = Advance(sf, "x");
  tm->tmMaxCharWidth = static_cast<LONG>(std::lround(fe.max_x_advance));
  tm->tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = '?';
  tm->tmBreakChar = ' ';
  tm->tmItalic = lf.lfItalic;
  tm->tmUnderlined = lf.lfUnderline;
  tm->tmStruckOut = lf.lfStrikeOut;
  // Judged by the family actually used rather than the requested bits, so "Courier" asked for
  // without a pitch is still reported as fixed.
  bool fixed = std::strcmp(FamilyFor(lf), "DejaVu Sans Mono") == 0;
  // The platform's pitch bit is set for variable-pitch fonts.
  tm->tmPitchAndFamily = static_cast<BYTE>((fixed ? 0 : 1) | 0x04 | (fixed ? FF_MODERN : FF_SWISS));
  tm->tmCharSet = lf.lfCharSet;
  return TRUE;
}

int GetTextFaceA(HDC dc, int size, LPSTR out) {
  Lock lock(Mutex());
  Dc* d = DcOf(dc);
  if (!d) return 0;
  const LOGFONTA& lf = FontOf(*d);
  // Reports the name that was asked for, not its substitute; the mapped family appears only when
  // no name was given.
  std::string face = lf.lfFaceName[0] ? lf.lfFaceName : FamilyFor(lf);
  // With no buffer the answer counts the terminator, while a copy returns the length without it.
  // "Arial" gives 6 here; copied into 4 bytes it becomes "Ari" and returns 3.
  if (!out) return static_cast<int>(face.size()) + 1;
  // Must come before the subtraction below, where a size of 0 would turn into a huge unsigned
  // length.
  if (size <= 0) return 0;
  std::size_t n = std::min(face.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(out, face.data(), n);
  out[n] = '\0';
  return static_cast<int>(n);
}

namespace {
// A dialog's base units from its font, measured as the platform measures
// them: the advance of the 52 letters over 26, halved and rounded, and the
// font's height. A point size of 0 is the default GUI font.
class FontMeasurer : public window::DialogFontMeasurer {
 public:
  SIZE BaseUnits(WORD pointSize, const std::string& face) override {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return {};
    HFONT font = nullptr;
    if (pointSize && !face.empty()) {
      LOGFONTA lf{};
      // Points are 1/72 inch, and the minus sign asks for an em height. At 96 dots per inch, 8
      // points is 10.67, rounded to -11.
      lf.lfHeight = -MulDiv(pointSize, GetDeviceCaps(dc, LOGPIXELSY), 72);
      lf.lfWeight = FW_NORMAL;
      // Copies at most one byte less than the field holds; the zeroed structure supplies the
      // terminator for a long name.
      std::strncpy(lf.lfFaceName, face.c_str(), sizeof lf.lfFaceName - 1);
      font = CreateFontIndirectA(&lf);
    }
    HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE extent{};
    TEXTMETRICA tm{};
    SIZE units{};
    // Adding 1 before halving rounds up: an extent of 350 gives 350 / 26 = 13, then 14 / 2 = 7. If
    // either measurement fails, the units stay zero.
    if (GetTextExtentPoint32A(dc, kLetters, 52, &extent) && GetTextMetricsA(dc, &tm))
      units = SIZE{(extent.cx / 26 + 1) / 2, tm.tmHeight};
    // The previous font goes back first, since a font must not be deleted while selected. The
    // stock font is not ours, so only a font created here is deleted.
    SelectObject(dc, old);
    if (font) DeleteObject(font);
    DeleteDC(dc);
    return units;
  }
};

// The constant exists for its initialiser, which registers the measurer during static
// initialisation, before any explicit set-up call.
[[maybe_unused]] const bool kMeasurerInstalled = [] {
  window::SetDialogFontMeasurer(std::make_shared<FontMeasurer>());
  return true;
}();
}  // namespace
