// Text through Pango at 96 dpi: fonts by family (the Windows families map to
// metric-compatible installed ones), drawing, measuring with GDI+'s padding,
// outlines as paths. Measuring goes through a replaceable measurer.
//
// Each thread keeps its Pango contexts, the sizes Pango measured and the
// layouts it drew, by font and text, so repeated texts are shaped once (a
// drawing context follows the surface's matrix and font options, and Pango
// lays a kept layout out again when its context changed).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

#include <pango/pangocairo.h>

#include "Canvexa.Cairo.h"

namespace Korvane {

KV_CLASS_IMPL(TCXFont)
KV_CLASS_IMPL(TCXStringFormat)

using namespace CXDetail;

namespace {

// Windows family names the system stores, and what stands in for them.
const char* Substitute(const String& AFamily) {
  static const std::pair<const char*, const char*> map[] = {
      {"microsoft sans serif", "Liberation Sans"}, {"ms sans serif", "Liberation Sans"},
      {"tahoma", "DejaVu Sans"},                   {"arial", "Liberation Sans"},
      {"segoe ui", "DejaVu Sans"},                 {"verdana", "DejaVu Sans"},
      {"times new roman", "Liberation Serif"},     {"courier new", "Liberation Mono"},
      {"fixedsys", "DejaVu Sans Mono"},            {"consolas", "DejaVu Sans Mono"}};
  String lower;
  for (char c : AFamily) lower += char(std::tolower(static_cast<unsigned char>(c)));
  for (auto& [from, to] : map)
    if (lower == from) return to;
  return nullptr;
}

// The largest em FreeType sizes a face to (its pixels per em are 16 bits).
// A larger one failed in FreeType, which left the surface drawn on in Cairo's
// error state, and one beyond Pango's range was refused by Pango, after which
// the thread's text in that family failed too: both are drawn at this size.
constexpr double MaxEmPixels = 65535;

PangoFontDescription* Describe(const String& AFamily, int32_t AStyle, float AEmPixels) {
  PangoFontDescription* d = pango_font_description_new();
  const char* sub = Substitute(AFamily);
  pango_font_description_set_family(d, sub ? sub : AFamily.c_str());
  pango_font_description_set_weight(d, (AStyle & FontStyleBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, (AStyle & FontStyleItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  const double size = std::clamp(double(AEmPixels) * PANGO_SCALE, 1.0, MaxEmPixels * PANGO_SCALE);
  pango_font_description_set_absolute_size(d, size);
  return d;
}

// How far Cairo's coordinates reach from the device origin (24.8 fixed point).
constexpr double CairoReach = 8388608.0;

// Pango places glyphs in 32-bit units of 1/1024 pixel: along a line past
// 2^21 pixels its places wrap round. Text is taken in stretches no longer
// than this where a line reaches that far.
constexpr double PangoStretch = 1048576.0;

// A run's or a line's glyphs' advances, counted wide (Pango units).
int64_t RunAdvance(const PangoLayoutRun* ARun) {
  int64_t width = 0;
  for (int i = 0; i < ARun->glyphs->num_glyphs; ++i) width += ARun->glyphs->glyphs[i].geometry.width;
  return width;
}

int64_t LineAdvance(const PangoLayoutLine* ALine) {
  int64_t width = 0;
  for (const GSList* r = ALine->runs; r; r = r->next) width += RunAdvance(static_cast<PangoLayoutRun*>(r->data));
  return width;
}

// The widest line of a layout, in pixels.
double WideWidth(PangoLayout* L) {
  int64_t widest = 0;
  for (GSList* line = pango_layout_get_lines_readonly(L); line; line = line->next)
    widest = std::max(widest, LineAdvance(static_cast<PangoLayoutLine*>(line->data)));
  return double(widest) / PANGO_SCALE;
}

// The glyphs of a layout placed at (X, Y) whose advances meet the box
// [AX0, AX1] x [AY0, AY1], run by run, in stretches of consecutive glyphs no
// longer than PangoStretch: AStretch(run, first, end, x, baseline) for each,
// x the stretch's left end. Places along a line are counted wide from its
// start (Pango's own, for a line longer than its units reach, are wrapped
// round; such a line, of a layout with no width, starts at 0), so a line far
// longer than Pango's units reach still walks to its end.
template <class F>
void ForEachStretch(PangoLayout* L, double X, double Y, double AX0, double AX1, double AY0, double AY1,
                    F&& AStretch) {
  PangoLayoutIter* it = pango_layout_get_iter(L);
  const PangoLayoutLine* current = nullptr;
  int64_t at = 0;
  do {
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
    if (!run) continue;
    PangoRectangle line;
    pango_layout_iter_get_run_extents(it, nullptr, &line);
    if (const PangoLayoutLine* l = pango_layout_iter_get_line_readonly(it); l != current) {
      current = l;
      at = double(LineAdvance(l)) / PANGO_SCALE <= PangoStretch ? line.x : 0;
    }
    if (Y + double(line.y + line.height) / PANGO_SCALE < AY0 || Y + double(line.y) / PANGO_SCALE > AY1) {
      at += RunAdvance(run);
      continue;
    }
    const double baseline = Y + double(pango_layout_iter_get_baseline(it)) / PANGO_SCALE;
    const PangoGlyphString* glyphs = run->glyphs;
    int first = -1;
    int64_t firstAt = 0;
    const auto stretch = [&](int AEnd) {
      if (first < 0) return;
      AStretch(run, first, AEnd, X + double(firstAt) / PANGO_SCALE, baseline);
      first = -1;
    };
    for (int i = 0; i < glyphs->num_glyphs; ++i) {
      const int advance = glyphs->glyphs[i].geometry.width;
      const double left = X + double(at) / PANGO_SCALE, right = X + double(at + advance) / PANGO_SCALE;
      const bool shows = right >= AX0 && left <= AX1;
      if (!shows || (first >= 0 && double(at + advance - firstAt) / PANGO_SCALE > PangoStretch)) stretch(i);
      if (shows && first < 0) first = i, firstAt = at;
      at += advance;
    }
    stretch(glyphs->num_glyphs);
  } while (pango_layout_iter_next_run(it));
  pango_layout_iter_free(it);
}

// A layout for one text on a context (resolution 96 dpi).
PangoLayout* LayoutOn(PangoContext* AContext, const String& AText, const String& AFamily, int32_t AStyle,
                      float AEmPixels) {
  PangoLayout* l = pango_layout_new(AContext);
  PangoFontDescription* d = Describe(AFamily, AStyle, AEmPixels);
  pango_layout_set_font_description(l, d);
  pango_font_description_free(d);
  if (AStyle & (FontStyleUnderline | FontStyleStrikeout)) {
    PangoAttrList* attrs = pango_attr_list_new();
    if (AStyle & FontStyleUnderline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (AStyle & FontStyleStrikeout) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(l, attrs);
    pango_attr_list_unref(attrs);
  }
  // Pango ends its text at a NUL, so what followed one was neither drawn
  // nor measured: each is laid out as a space (one byte for one, so every
  // index into the text stays where it was).
  if (AText.find('\0') == String::npos) {
    pango_layout_set_text(l, AText.c_str(), int(AText.size()));
  } else {
    String text = AText;
    std::replace(text.begin(), text.end(), '\0', ' ');
    pango_layout_set_text(l, text.c_str(), int(text.size()));
  }
  return l;
}

// A layout for one text on a new context of the surface (resolution 96 dpi).
PangoLayout* MakeLayout(cairo_t* ACr, const String& AText, const String& AFamily, int32_t AStyle, float AEmPixels) {
  PangoContext* c = pango_cairo_create_context(ACr);
  pango_cairo_context_set_resolution(c, 96);
  PangoLayout* l = LayoutOn(c, AText, AFamily, AStyle, AEmPixels);
  g_object_unref(c);
  return l;
}

struct TScratchText {
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* Cr = cairo_create(Surface);
  ~TScratchText() {
    cairo_destroy(Cr);
    cairo_surface_destroy(Surface);
  }
};

// The key of a text in one font.
String TextKey(const String& AFamily, int32_t AStyle, float AEmPixels, const String& AText) {
  String key = AFamily;
  key += '\0';
  char bits[sizeof(int32_t) + sizeof(float)];
  std::memcpy(bits, &AStyle, sizeof(int32_t));
  std::memcpy(bits + sizeof(int32_t), &AEmPixels, sizeof(float));
  key.append(bits, sizeof bits);
  key += AText;
  return key;
}

// One thread's Pango state: a measuring context on a scratch surface, a
// drawing context that follows the surface drawn on, and what they made.
struct TThreadText {
  // Layouts kept before the cache starts again empty.
  static constexpr size_t Limit = 8192;
  // Sizes kept in each of two generations: a size found in the older one
  // moves to the newer; a full newer one becomes the older (the older is
  // dropped). A size used within the last SizeLimit measurements stays, so
  // a diagram's texts measured again after a load are all found (a cache
  // emptied when full found almost none once a diagram had more texts).
  static constexpr size_t SizeLimit = 16384;
  TScratchText Scratch;
  PangoContext* Measuring = nullptr;
  PangoContext* Drawing = nullptr;
  std::unordered_map<String, TCXSizeF> Sizes, OlderSizes;
  std::unordered_map<String, PangoLayout*> Layouts;

  TThreadText() {
    Measuring = pango_cairo_create_context(Scratch.Cr);
    pango_cairo_context_set_resolution(Measuring, 96);
  }
  ~TThreadText() {
    ClearLayouts();
    if (Drawing) g_object_unref(Drawing);
    g_object_unref(Measuring);
    for (cairo_font_options_t* o : {SetOptions, SurfaceOptions, ScratchSet, ScratchSurface}) cairo_font_options_destroy(o);
  }
  void ClearLayouts() {
    for (auto& [key, layout] : Layouts) g_object_unref(layout);
    Layouts.clear();
  }
  // The drawing context brought up to the context's matrix, target and font
  // options. Pango counts every matrix it is given as a change (and would lay
  // every kept layout out again), so it is told only of real changes.
  PangoContext* DrawingFor(cairo_t* ACr) {
    cairo_matrix_t m;
    cairo_get_matrix(ACr, &m);
    cairo_get_font_options(ACr, ScratchSet);
    cairo_surface_get_font_options(cairo_get_target(ACr), ScratchSurface);
    const bool same = Drawing && m.xx == Matrix.xx && m.yx == Matrix.yx && m.xy == Matrix.xy && m.yy == Matrix.yy &&
                      cairo_font_options_equal(ScratchSet, SetOptions) &&
                      cairo_font_options_equal(ScratchSurface, SurfaceOptions);
    if (same) return Drawing;
    if (!Drawing) {
      Drawing = pango_cairo_create_context(ACr);
      pango_cairo_context_set_resolution(Drawing, 96);
    } else {
      pango_cairo_update_context(ACr, Drawing);
    }
    Matrix = m;
    std::swap(SetOptions, ScratchSet);
    std::swap(SurfaceOptions, ScratchSurface);
    return Drawing;
  }

private:
  // What the drawing context was last made for, and room to read the next one.
  cairo_matrix_t Matrix{};
  cairo_font_options_t* SetOptions = cairo_font_options_create();
  cairo_font_options_t* SurfaceOptions = cairo_font_options_create();
  cairo_font_options_t* ScratchSet = cairo_font_options_create();
  cairo_font_options_t* ScratchSurface = cairo_font_options_create();
};

TThreadText& ThreadText() {
  thread_local TThreadText t;
  return t;
}

TCXSizeF PangoMeasure(const TCXFont& AFont, const String& AText) {
  TThreadText& t = ThreadText();
  const String key = TextKey(AFont.GetFamily(), AFont.GetStyle(), AFont.GetEmPixels(), AText);
  if (auto it = t.Sizes.find(key); it != t.Sizes.end()) return it->second;
  TCXSizeF size;
  if (auto it = t.OlderSizes.find(key); it != t.OlderSizes.end()) {
    size = it->second;
  } else {
    PangoLayout* l = LayoutOn(t.Measuring, AText, AFont.GetFamily(), AFont.GetStyle(), AFont.GetEmPixels());
    PangoRectangle logical;
    pango_layout_get_extents(l, nullptr, &logical);
    g_object_unref(l);
    size = {float(logical.width) / PANGO_SCALE, float(logical.height) / PANGO_SCALE};
  }
  if (t.Sizes.size() >= TThreadText::SizeLimit) {
    t.OlderSizes.swap(t.Sizes);
    t.Sizes.clear();
  }
  t.Sizes.emplace(key, size);
  return size;
}

// The thread's layout of AText in AFont for drawing on ACr (owned by the cache).
PangoLayout* DrawingLayout(cairo_t* ACr, const String& AText, const TCXFont& AFont) {
  TThreadText& t = ThreadText();
  PangoContext* c = t.DrawingFor(ACr);
  const String key = TextKey(AFont.GetFamily(), AFont.GetStyle(), AFont.GetEmPixels(), AText);
  if (auto it = t.Layouts.find(key); it != t.Layouts.end()) return it->second;
  if (t.Layouts.size() >= TThreadText::Limit) t.ClearLayouts();
  PangoLayout* l = LayoutOn(c, AText, AFont.GetFamily(), AFont.GetStyle(), AFont.GetEmPixels());
  t.Layouts.emplace(key, l);
  return l;
}

std::mutex gMeasurerLock;
TCXTextMeasurer gMeasurer;

} // namespace

TCXTextMeasurer SetCXTextMeasurer(TCXTextMeasurer AMeasurer) {
  std::lock_guard lock(gMeasurerLock);
  return std::exchange(gMeasurer, std::move(AMeasurer));
}

TCXSizeF CXMeasureText(const TCXFont& AFont, const String& AText) {
  TCXTextMeasurer m;
  {
    std::lock_guard lock(gMeasurerLock);
    m = gMeasurer;
  }
  return m ? m(AFont, AText) : PangoMeasure(AFont, AText);
}

// --- Laying text out in a box, as GDI+ does: paragraphs at line breaks,
// lines filled greedily up to the box's width less the padding and broken
// where Pango's line-break rules allow (a word longer than a line between
// characters), the lines the box's height shows, the last shown line trimmed
// when text is left over (and with an ellipsis trimming any line too wide).

namespace {

constexpr const char* Ellipsis = "\xE2\x80\xA6";

// Byte offsets of the code points of S, then S's size.
std::vector<size_t> CodePointStarts(const String& S) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < S.size(); ++i)
    if ((static_cast<unsigned char>(S[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(S.size());
  return starts;
}

String TrimRight(const String& S) {
  size_t n = S.size();
  while (n > 0 && (S[n - 1] == ' ' || S[n - 1] == '\t')) --n;
  return S.substr(0, n);
}

// Whether a line may break before each code point of S (one more entry for its end).
std::vector<bool> BreakOpportunities(const String& S, size_t ACount) {
  if (!g_utf8_validate(S.c_str(), gssize(S.size()), nullptr)) {
    // Not text Pango can read: after each space.
    std::vector<bool> r(ACount + 1);
    const std::vector<size_t> starts = CodePointStarts(S);
    for (size_t i = 1; i <= ACount; ++i) r[i] = S[starts[i - 1]] == ' ';
    return r;
  }
  std::vector<PangoLogAttr> attrs(ACount + 1);
  pango_get_log_attrs(S.c_str(), int(S.size()), -1, pango_language_from_string("en"), attrs.data(),
                      int(attrs.size()));
  std::vector<bool> r(ACount + 1);
  for (size_t i = 0; i <= ACount; ++i) r[i] = attrs[i].is_line_break;
  return r;
}

struct TLaidLine {
  String Text; // as drawn
  float Width; // without trailing white space unless the format measures it
};

struct TTextBlock {
  std::vector<TLaidLine> Lines; // the lines the box shows
  float LineHeight = 0;
  float Width = 0;  // the widest line
  float Height = 0; // the lines' height, at most the box's
  int32_t Fitted = 0;
};

class TTextLayout {
public:
  TTextLayout(const TCXFont& AFont, const TCXStringFormat* AFormat, float AAvail)
      : FFont(AFont), FFlags(AFormat ? AFormat->GetFormatFlags() : 0),
        FTrimming(AFormat ? AFormat->GetTrimming() : StringTrimmingCharacter), FAvail(AAvail) {}

  float Width(const String& S) const {
    return CXMeasureText(FFont, (FFlags & StringFormatFlagsMeasureTrailingSpaces) ? S : TrimRight(S)).Width;
  }
  bool Fits(const String& S) const { return Width(S) <= FAvail + 1e-3f; }

  // Where the lines of a paragraph end, in code points: the first AMost
  // lines, then (when text is left) its rest as one more, not broken further.
  std::vector<size_t> Break(const String& P, const std::vector<size_t>& AStarts, size_t AMost) const {
    const size_t n = AStarts.size() - 1;
    if (n == 0 || Fits(P)) return {n};
    const std::vector<bool> breaks = BreakOpportunities(P, n);
    auto text = [&](size_t A, size_t B) { return P.substr(AStarts[A], AStarts[B] - AStarts[A]); };
    std::vector<size_t> ends;
    for (size_t s = 0; s < n;) {
      if (ends.size() == AMost) {
        ends.push_back(n);
        break;
      }
      size_t best = LongestFit(s, n, [&](size_t E) { return E == n || breaks[E]; }, text, "");
      if (best == s) best = std::max(s + 1, LongestFit(s, n, [](size_t) { return true; }, text, ""));
      ends.push_back(best);
      s = best;
    }
    return ends;
  }

  // The text from a shown line's start to its paragraph's end, trimmed to one
  // line as the format says; AForced when text below is hidden. Answers the
  // text drawn and the code points it stands for.
  std::pair<String, size_t> Trim(const String& ARest, bool AForced) const {
    const std::vector<size_t> starts = CodePointStarts(ARest);
    const size_t n = starts.size() - 1;
    const bool ellipsis = FTrimming >= StringTrimmingEllipsisCharacter;
    if (!AForced && Fits(ARest)) return {ARest, n};
    auto text = [&](size_t A, size_t B) { return ARest.substr(starts[A], starts[B] - starts[A]); };
    const String tail = ellipsis ? Ellipsis : "";
    if (FTrimming == StringTrimmingEllipsisPath) {
      // The start and the last part of a path, the middle given up.
      const size_t sep = ARest.find_last_of("\\/");
      if (sep != String::npos && sep > 0) {
        const size_t k = size_t(std::lower_bound(starts.begin(), starts.end(), sep) - starts.begin());
        const String last = ARest.substr(sep);
        if (Fits(tail + last)) {
          const size_t e = LongestFit(0, k, [](size_t) { return true; }, text, tail + last);
          return {TrimRight(text(0, e)) + tail + last, e + (n - k)};
        }
      }
    }
    const bool words = FTrimming == StringTrimmingWord || FTrimming == StringTrimmingEllipsisWord;
    size_t e = 0;
    if (words) {
      const std::vector<bool> breaks = BreakOpportunities(ARest, n);
      e = LongestFit(0, n, [&](size_t E) { return E == n || breaks[E]; }, text, tail);
    }
    if (e == 0) e = LongestFit(0, n, [](size_t) { return true; }, text, tail);
    if (e == 0 && !Fits(tail)) return {"", 0};
    return {ellipsis ? TrimRight(text(0, e)) + tail : text(0, e), e};
  }

  int32_t Flags() const { return FFlags; }
  TCXStringTrimming Trimming() const { return FTrimming; }

private:
  // The furthest end after AStart (among those AIsEnd allows, up to AEnd)
  // whose text, followed by ATail, fits; AStart when none does. Where the
  // width does not limit, any text fits: the furthest end is measured alone
  // (growing prefixes measured one code point at a time made a long text's
  // last shown line cost the square of its length).
  template <class E, class T>
  size_t LongestFit(size_t AStart, size_t AEnd, E AIsEnd, T AText, const String& ATail) const {
    if (std::isinf(FAvail)) {
      size_t last = AEnd;
      while (last > AStart && !AIsEnd(last)) --last;
      if (last == AStart || Fits(AText(AStart, last) + ATail)) return last;
    }
    size_t best = AStart;
    for (size_t e = AStart + 1; e <= AEnd; ++e) {
      if (!AIsEnd(e)) continue;
      if (!Fits(AText(AStart, e) + ATail)) break;
      best = e;
    }
    return best;
  }

  const TCXFont& FFont;
  int32_t FFlags;
  TCXStringTrimming FTrimming;
  float FAvail;
};

// The text laid out in R (a box when AHasBox; a width or height of 0 does not limit).
TTextBlock LayOut(const String& AText, const TCXFont& AFont, const TCXRectF& R, bool AHasBox,
                  const TCXStringFormat* AFormat) {
  const float pad = AFont.GetEmPixels() / 6.0f;
  const float boxW = AHasBox ? R.Width : 0, boxH = AHasBox ? R.Height : 0;
  const float avail = boxW > 0 ? std::max(0.0f, boxW - 2 * pad) : std::numeric_limits<float>::infinity();
  const TTextLayout layout(AFont, AFormat, avail);
  const bool wrap = boxW > 0 && !(layout.Flags() & StringFormatFlagsNoWrap);

  TTextBlock b;
  b.LineHeight = AFont.GetHeight();
  size_t most = std::numeric_limits<size_t>::max() / 2; // lines the box can show
  const bool lineLimit = layout.Flags() & StringFormatFlagsLineLimit;
  const bool limited = boxH > 0 && (lineLimit || !(layout.Flags() & StringFormatFlagsNoClip));
  if (limited && b.LineHeight > 0) {
    // Lines stop where clipping would hide them: lines partly in the box
    // count unless the format limits them to whole lines.
    const double rows = double(boxH) / b.LineHeight;
    most = size_t(std::min(lineLimit ? std::floor(rows + 1e-4) : std::ceil(rows - 1e-4), double(most)));
  }

  // Lines: paragraph, byte range, code points including a line break that
  // ends the paragraph. Laying out stops one line past those shown (that one
  // tells that text is left over), so a long text costs what is shown.
  struct TLine {
    size_t Paragraph, From, To, Count;
  };
  std::vector<String> paragraphs;
  std::vector<TLine> lines;
  for (size_t at = 0;;) {
    const size_t nl = AText.find_first_of("\r\n", at);
    const String p = AText.substr(at, nl == String::npos ? String::npos : nl - at);
    const size_t sep = nl == String::npos ? 0 : (AText.compare(nl, 2, "\r\n") == 0 ? 2 : 1);
    const std::vector<size_t> starts = CodePointStarts(p);
    const std::vector<size_t> ends =
        wrap ? layout.Break(p, starts, most + 1 - lines.size()) : std::vector<size_t>{starts.size() - 1};
    size_t from = 0;
    for (size_t e : ends) {
      lines.push_back({paragraphs.size(), starts[from], starts[e], e - from + (e == ends.back() ? sep : 0)});
      from = e;
    }
    paragraphs.push_back(p);
    if (nl == String::npos || lines.size() > most) break;
    at = nl + sep;
  }

  const size_t shown = std::min(lines.size(), most);
  for (size_t i = 0; i < shown; ++i) {
    const TLine& l = lines[i];
    const String& p = paragraphs[l.Paragraph];
    TLaidLine laid{p.substr(l.From, l.To - l.From), 0};
    size_t count = l.Count;
    const bool cut = i + 1 == shown && shown < lines.size();
    const bool ellipsis = layout.Trimming() >= StringTrimmingEllipsisCharacter;
    if (layout.Trimming() != StringTrimmingNone && (cut || (ellipsis && !layout.Fits(laid.Text)))) {
      auto [text, n] = layout.Trim(p.substr(l.From), cut && ellipsis);
      laid.Text = std::move(text);
      count = n;
    }
    laid.Width = layout.Width(laid.Text);
    b.Width = std::max(b.Width, laid.Width);
    b.Fitted += int32_t(count);
    b.Lines.push_back(std::move(laid));
  }
  b.Height = float(shown) * b.LineHeight;
  if (limited) b.Height = std::min(b.Height, boxH);
  return b;
}

} // namespace

// --- Fonts.

TCXFont::TCXFont(const String& AFamily, float AEmSize, int32_t AStyle, TCXUnit AUnit)
    : FFamily(AFamily), FSize(AEmSize), FStyle(AStyle), FUnit(AUnit) {
  if (!(AEmSize > 0) || !std::isfinite(AEmSize) || AFamily.empty()) throw ECXException();
  if (AUnit == UnitDisplay) throw ECXException();
}

float TCXFont::GetEmPixels() const {
  switch (FUnit) {
  case UnitPoint: return FSize * 96.0f / 72.0f;
  case UnitInch: return FSize * 96.0f;
  case UnitDocument: return FSize * 96.0f / 300.0f;
  case UnitMillimeter: return FSize * 96.0f / 25.4f;
  default: return FSize; // world and pixel units
  }
}

float TCXFont::GetHeight() const { return CXMeasureText(*this, "Ag").Height; }

// --- Paths.

void TCXGraphicsPath::AddString(const String& AText, const String& AFamily, int32_t AStyle, float AEmSize,
                                TPointF AOrigin, const TCXStringFormat* AFormat) {
  AddString(AText, AFamily, AStyle, AEmSize, TCXRectF{AOrigin.X, AOrigin.Y, 0, 0}, AFormat);
}

void TCXGraphicsPath::AddString(const String& AText, const String& AFamily, int32_t AStyle, float AEmSize,
                                const TCXRectF& R, const TCXStringFormat* AFormat) {
  OutlineString(AText, AFamily, AStyle, AEmSize, R, AFormat, nullptr);
}

void TCXGraphicsPath::AddStringShown(const String& AText, const String& AFamily, int32_t AStyle, float AEmSize,
                                     const TCXRectF& ALayout, const TCXStringFormat* AFormat, const TCXRectF& AShown) {
  OutlineString(AText, AFamily, AStyle, AEmSize, ALayout, AFormat,
                (AStyle & (FontStyleUnderline | FontStyleStrikeout)) ? nullptr : &AShown);
}

void TCXGraphicsPath::OutlineString(const String& AText, const String& AFamily, int32_t AStyle, float AEmSize,
                                    const TCXRectF& R, const TCXStringFormat* AFormat, const TCXRectF* AShown) {
  if (!(AEmSize > 0)) throw ECXException();
  TScratchText s;
  PangoLayout* l = MakeLayout(s.Cr, AText, AFamily, AStyle, AEmSize);
  PangoRectangle logical;
  pango_layout_get_extents(l, nullptr, &logical);
  const double w = double(logical.width) / PANGO_SCALE, h = double(logical.height) / PANGO_SCALE;
  const double pad = AEmSize / 6.0;
  double x = R.X + pad, y = R.Y;
  if (AFormat && R.Width > 0) {
    if (AFormat->GetAlignment() == StringAlignmentCenter) x = R.X + (R.Width - w) / 2;
    else if (AFormat->GetAlignment() == StringAlignmentFar) x = R.X + R.Width - w - pad;
  }
  if (AFormat && R.Height > 0) {
    if (AFormat->GetLineAlignment() == StringAlignmentCenter) y = R.Y + (R.Height - h) / 2;
    else if (AFormat->GetLineAlignment() == StringAlignmentFar) y = R.Y + R.Height - h;
  }
  // The outline is made on an unbounded surface: Pango leaves out glyphs far
  // outside the clip of the surface it draws on, which on the small scratch
  // image cut the path of a text some ten em from the origin. The layout
  // stays the scratch's, so the glyphs and their places are as measured.
  cairo_surface_t* unbounded = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
  cairo_t* cr = cairo_create(unbounded);
  const double bx0 = x + double(logical.x) / PANGO_SCALE - AEmSize, by0 = y + double(logical.y) / PANGO_SCALE - AEmSize;
  const double bx1 = bx0 + w + 2.0 * AEmSize, by1 = by0 + h + 2.0 * AEmSize;
  const bool beyond = !(std::fabs(bx0) <= CairoReach && std::fabs(bx1) <= CairoReach &&
                        std::fabs(by0) <= CairoReach && std::fabs(by1) <= CairoReach);
  const bool lines = AStyle & (FontStyleUnderline | FontStyleStrikeout);
  StartFigure();
  if (AShown || (!lines && (beyond || WideWidth(l) > PangoStretch))) {
    // Stretch by stretch (the glyphs within an em of the part shown, when
    // one is: a glyph's ink may reach past its advance), each outlined with
    // the device origin at a whole pixel by its start: its points are not
    // wrapped round by Pango's units or Cairo's fixed point, and come back
    // in doubles as they would about the origin.
    const double inf = std::numeric_limits<double>::infinity();
    double x0 = -inf, x1 = inf, y0 = -inf, y1 = inf;
    if (AShown) {
      x0 = double(AShown->X) - AEmSize, x1 = double(AShown->X) + AShown->Width + AEmSize;
      y0 = double(AShown->Y) - AEmSize, y1 = double(AShown->Y) + AShown->Height + AEmSize;
    }
    const auto outline = [&](PangoLayoutRun* ARun, int AFirst, int AEnd, double AX, double ABaseline) {
      PangoGlyphString* part = pango_glyph_string_new();
      pango_glyph_string_set_size(part, AEnd - AFirst);
      const PangoGlyphString* glyphs = ARun->glyphs;
      std::memcpy(part->glyphs, glyphs->glyphs + AFirst, sizeof(PangoGlyphInfo) * size_t(AEnd - AFirst));
      std::memcpy(part->log_clusters, glyphs->log_clusters + AFirst, sizeof(int) * size_t(AEnd - AFirst));
      cairo_identity_matrix(cr);
      if (std::isfinite(AX + ABaseline)) cairo_translate(cr, -std::round(AX), -std::round(ABaseline));
      cairo_new_path(cr);
      cairo_move_to(cr, AX, ABaseline);
      pango_cairo_glyph_string_path(cr, ARun->item->analysis.font, part);
      pango_glyph_string_free(part);
      AppendFromCairo(cr);
    };
    ForEachStretch(l, x, y, x0, x1, y0, y1, outline);
  } else {
    // A text reaching past Cairo's range with lines under or through it is
    // outlined with the device origin at the middle of its box. Text within
    // the range is outlined about the origin as ever.
    if (beyond && std::isfinite(bx0 + bx1 + by0 + by1)) cairo_translate(cr, -(bx0 + bx1) / 2, -(by0 + by1) / 2);
    cairo_move_to(cr, x, y);
    pango_cairo_layout_path(cr, l);
    AppendFromCairo(cr);
  }
  g_object_unref(l);
  cairo_destroy(cr);
  cairo_surface_destroy(unbounded);
}

// --- Drawing and measuring.

TCXRectF TCXGraphics::MeasureString(const String& AText, const TCXFont& AFont, const TCXRectF& ALayout,
                                    const TCXStringFormat* AFormat, int32_t* ACodepointsFitted,
                                    int32_t* ALinesFilled) const {
  const TTextBlock b = LayOut(AText, AFont, ALayout, true, AFormat);
  if (ACodepointsFitted) *ACodepointsFitted = b.Fitted;
  if (ALinesFilled) *ALinesFilled = int32_t(b.Lines.size());
  const float w = b.Lines.empty() ? 0 : b.Width + AFont.GetEmPixels() / 3.0f; // 1/6 em on either side
  return {ALayout.X, ALayout.Y, w, b.Height};
}

TCXSizeF TCXGraphics::MeasureString(const String& AText, const TCXFont& AFont, TCXSizeF ALayoutSize,
                                    const TCXStringFormat* AFormat) const {
  const TCXRectF r = MeasureString(AText, AFont, TCXRectF{0, 0, ALayoutSize.Width, ALayoutSize.Height}, AFormat);
  return {r.Width, r.Height};
}

void TCXGraphics::DrawString(const String& AText, const TCXFont& AFont, TPointF AOrigin,
                             const TCXStringFormat* AFormat, const TCXBrush& ABrush) {
  LayoutText(AText, AFont, TCXRectF{AOrigin.X, AOrigin.Y, 0, 0}, false, AFormat, ABrush);
}

void TCXGraphics::DrawString(const String& AText, const TCXFont& AFont, const TCXRectF& ALayout,
                             const TCXStringFormat* AFormat, const TCXBrush& ABrush) {
  LayoutText(AText, AFont, ALayout, true, AFormat, ABrush);
}

TPointF TCXGraphics::TextOrigin(const TCXFont& AFont, TCXSizeF T, const TCXRectF& R, bool AHasBox,
                                const TCXStringFormat* AFormat) const {
  const float pad = AFont.GetEmPixels() / 6.0f;
  const TCXStringAlignment ha = AFormat ? AFormat->GetAlignment() : StringAlignmentNear;
  const TCXStringAlignment va = AFormat ? AFormat->GetLineAlignment() : StringAlignmentNear;
  // Alignment is within the box, or around the origin point without one.
  const float bw = AHasBox ? R.Width : 0, bh = AHasBox ? R.Height : 0;
  TPointF p{R.X + pad, R.Y};
  if (ha == StringAlignmentCenter) p.X = R.X + (bw - T.Width) / 2;
  else if (ha == StringAlignmentFar) p.X = R.X + bw - T.Width - pad;
  if (va == StringAlignmentCenter) p.Y = R.Y + (bh - T.Height) / 2;
  else if (va == StringAlignmentFar) p.Y = R.Y + bh - T.Height;
  return p;
}

TCXRectF TCXGraphics::MeasureCharacterRange(const String& AText, const TCXFont& AFont, const TCXRectF& ALayout,
                                            const TCXStringFormat* AFormat, int32_t AFirst, int32_t ALength) const {
  if (AFirst < 0 || ALength < 0) throw ECXException();
  const std::vector<size_t> starts = CodePointStarts(AText);
  if (size_t(AFirst) + size_t(ALength) + 1 > starts.size()) throw ECXException();
  // Placed as the first drawn line is.
  const TTextBlock b = LayOut(AText, AFont, ALayout, true, AFormat);
  const float lineWidth = b.Lines.empty() ? 0 : b.Lines.front().Width;
  const TPointF origin =
      TextOrigin(AFont, {lineWidth, float(b.Lines.size()) * b.LineHeight}, ALayout, true, AFormat);
  const TCXSizeF before = CXMeasureText(AFont, AText.substr(0, starts[size_t(AFirst)]));
  const TCXSizeF upTo = CXMeasureText(AFont, AText.substr(0, starts[size_t(AFirst + ALength)]));
  return {origin.X + before.Width, origin.Y, upTo.Width - before.Width, upTo.Height};
}

void TCXGraphics::LayoutText(const String& AText, const TCXFont& AFont, const TCXRectF& R, bool AHasBox,
                             const TCXStringFormat* AFormat, const TCXBrush& ABrush) {
  const TTextBlock b = LayOut(AText, AFont, R, AHasBox, AFormat);
  cairo_save(FCr);
  // Text sits on the world grid, like images.
  const cairo_matrix_t world = ToCairo(FWorld);
  cairo_set_matrix(FCr, &world);
  const bool clip = AHasBox && R.Width > 0 && R.Height > 0 &&
                    !(AFormat && (AFormat->GetFormatFlags() & StringFormatFlagsNoClip));
  if (clip) {
    cairo_new_path(FCr);
    cairo_rectangle(FCr, R.X, R.Y, R.Width, R.Height);
    cairo_clip(FCr);
  }
  cairo_font_options_t* fo = cairo_font_options_create();
  const bool aa = FSettings.TextHint != TextRenderingHintSingleBitPerPixel &&
                  FSettings.TextHint != TextRenderingHintSingleBitPerPixelGridFit;
  cairo_font_options_set_antialias(fo, aa ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(FCr, fo);
  cairo_font_options_destroy(fo);
  cairo_pattern_t* p = ABrush.MakePattern(CurrentMatrix(FCr), FSettings.Origin);
  cairo_set_source(FCr, p);
  // The block is aligned as a whole vertically, each line on its own horizontally.
  const float blockHeight = float(b.Lines.size()) * b.LineHeight;
  // FreeType sizes a face by the em along each axis of the font's matrix.
  // Pango has it sized for the em under the matrix (the em times the
  // matrix's scale along x, and across it), then draws with that em taken
  // again by the scale across x: past what FreeType sizes, the font failed
  // and left the surface in Cairo's error state (nothing drawn after it), or
  // drew nothing. Such text, a label on a control zoomed a hundred times or
  // stretched along one axis, is filled as its outline, as Cairo fills
  // glyphs that large itself; glyphs beyond an em of the clip are left out.
  // So is text under a world that is not an even scale (one axis scaled more
  // than the other, or sheared): Pango shapes the glyphs but places them by
  // one scale for both axes, so a squeezed line ran past its end and a
  // stretched one piled up at its start.
  // Other text is drawn by Pango as before.
  const double major = std::hypot(world.xx, world.yx);
  const double minor = major > 0 ? std::fabs(world.xx * world.yy - world.xy * world.yx) / major : 0;
  const double across = std::hypot(world.xy, world.yy);
  const double tolerance = 1e-6 * std::max(major, across);
  const bool uneven = std::fabs(major - across) > tolerance ||
                      std::fabs(world.xx * world.xy + world.yx * world.yy) > tolerance * std::max(major, across);
  const bool outlined =
      uneven ||
      std::min(double(AFont.GetEmPixels()), MaxEmPixels) * std::max(major, minor) * std::max(1.0, minor) > MaxEmPixels;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(FCr, &x1, &y1, &x2, &y2);
  ThroughClip([&] {
    for (size_t i = 0; i < b.Lines.size(); ++i) {
      const TPointF at = TextOrigin(AFont, {b.Lines[i].Width, blockHeight}, R, AHasBox, AFormat);
      // A line placed at no finite point is not drawn (Cairo drew it at the
      // origin). One whose start lies where Cairo's coordinates do not reach
      // (2^23 device pixels) draws what shows of it, as does one long past
      // Pango's units.
      double dx = at.X, dy = double(at.Y) + double(i) * b.LineHeight;
      cairo_matrix_transform_point(&world, &dx, &dy);
      if (!(std::isfinite(dx) && std::isfinite(dy))) continue;
      const double ly = double(at.Y + float(i) * b.LineHeight);
      if (outlined) {
        // Outlined about the box's corner and filled moved there, the place
        // in the box added in doubles: a line far out in the world had its
        // points held to a float's step there, a hundred pixels and more.
        const float pad = AFont.GetEmPixels() / 6.0f;
        const TPointF in =
            TextOrigin(AFont, {b.Lines[i].Width, blockHeight}, TCXRectF{0, 0, R.Width, R.Height}, AHasBox, AFormat);
        const double tx = double(R.X) + (double(in.X) - pad), ty = double(R.Y) + in.Y + double(i) * b.LineHeight;
        TCXGraphicsPath path(FillModeWinding);
        path.AddStringShown(b.Lines[i].Text, AFont.GetFamily(), AFont.GetStyle(), AFont.GetEmPixels(),
                            TCXRectF{0, 0, 0, 0}, nullptr,
                            TCXRectF{float(x1 - tx), float(y1 - ty), float(x2 - x1), float(y2 - y1)});
        cairo_save(FCr);
        cairo_translate(FCr, tx, ty);
        cairo_new_path(FCr);
        path.Emit(FCr, 0, TCXGraphicsPath::ReplayArea);
        cairo_set_fill_rule(FCr, CAIRO_FILL_RULE_WINDING);
        cairo_set_antialias(FCr, aa ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
        cairo_fill(FCr);
        cairo_restore(FCr);
        continue;
      }
      PangoLayout* l = DrawingLayout(FCr, b.Lines[i].Text, AFont);
      if (std::fabs(dx) <= CairoReach && std::fabs(dy) <= CairoReach && WideWidth(l) <= PangoStretch) {
        cairo_move_to(FCr, at.X, ly);
        pango_cairo_show_layout(FCr, l);
        continue;
      }
      // The stretches within an em of the clip, each laid out on its own and
      // drawn from its place (lines under or through it drawn along it): the
      // line was left out, or drawn with its places wrapped round.
      const double em = AFont.GetEmPixels();
      const String& text = b.Lines[i].Text;
      ForEachStretch(l, at.X, ly, x1 - em, x2 + em, y1 - em, y2 + em,
                     [&](PangoLayoutRun* ARun, int AFirst, int AEnd, double AX, double ABaseline) {
                       const int* clusters = ARun->glyphs->log_clusters;
                       const int* all = clusters + ARun->glyphs->num_glyphs;
                       const int from = *std::min_element(clusters + AFirst, clusters + AEnd);
                       const int last = *std::max_element(clusters + AFirst, clusters + AEnd);
                       int to = ARun->item->length; // the end of the stretch's last cluster
                       for (const int* c = clusters; c != all; ++c)
                         if (*c > last) to = std::min(to, *c);
                       const size_t start = size_t(ARun->item->offset + from);
                       // Not kept: the cache, full, would drop the line's layout walked here.
                       PangoLayout* part = LayoutOn(ThreadText().DrawingFor(FCr), text.substr(start, size_t(to - from)),
                                                    AFont.GetFamily(), AFont.GetStyle(), AFont.GetEmPixels());
                       cairo_move_to(FCr, AX, ABaseline - double(pango_layout_get_baseline(part)) / PANGO_SCALE);
                       pango_cairo_show_layout(FCr, part);
                       g_object_unref(part);
                     });
    }
  });
  cairo_pattern_destroy(p);
  cairo_restore(FCr);
}

} // namespace Korvane
