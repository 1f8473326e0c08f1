// Text through Pango at 96 dpi: fonts by family (the Windows families map to
// metric-compatible installed ones), drawing, measuring with GDI+'s padding,
// outlines as paths. Measuring goes through a replaceable measurer.
#include <cmath>
#include <mutex>

#include <pango/pangocairo.h>

#include "Canvexa.Cairo.h"

namespace Korvane {

// Measures and draws text with Pango layouts, and turns text into outlines for paths.
// CXMeasureText supplies the unwrapped size, TextOrigin turns that size and the box into a
// top-left corner, and LayoutText draws there; MeasureCharacterRange shares both steps. AddString
// measures with Pango directly and does its own alignment, so a replaced measurer does not affect
// it. A sixth of an em is kept free on either side of near- and far-aligned text.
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
  // The table is compared exactly, so its keys must be lower case. The cast matters because
  // std::tolower is undefined for negative char values, which UTF-8 bytes can produce.
  for (char c : AFamily) lower += char(std::tolower(static_cast<unsigned char>(c)));
  for (auto& [from, to] : map)
    if (lower == from) return to;
  return nullptr;
}

// The caller owns the returned description and must free it. A family without a substitute is
// passed on under its own name.
PangoFontDescription* Describe(const String& AFamily, int32_t AStyle, float AEmPixels) {
  PangoFontDescription* d = pango_font_description_new();
  const char* sub = Substitute(AFamily);
  pango_font_description_set_family(d, sub ? sub : AFamily.c_str());
  pango_font_description_set_weight(d, (AStyle & FontStyleBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, (AStyle & FontStyleItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // Pango counts 1024 units to the pixel, so 16 pixels become 16384. The floor of one unit keeps
  // tiny sizes from rounding to zero.
  pango_font_description_set_absolute_size(d, std::max(1.0, double(AEmPixels) * PANGO_SCALE));
  return d;
}

// A layout for one text on a context (resolution 96 dpi).
PangoLayout* MakeLayout(cairo_t* ACr, const String& AText, const String& AFamily, int32_t AStyle, float AEmPixels) {
  // The caller owns the layout and must release it with g_object_unref.
  PangoLayout* l = pango_cairo_create_layout(ACr);
  pango_cairo_context_set_resolution(pango_layout_get_context(l), 96);
  PangoFontDescription* d = Describe(AFamily, AStyle, AEmPixels);
  pango_layout_set_font_description(l, d);
  pango_font_description_free(d);
  // Underline and strikeout are not part of a font description, so they are added as attributes,
  // which by default cover the whole text. The list takes over each attribute, and the layout
  // keeps its own reference to the list.
  if (AStyle & (FontStyleUnderline | FontStyleStrikeout)) {
    PangoAttrList* attrs = pango_attr_list_new();
    if (AStyle & FontStyleUnderline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (AStyle & FontStyleStrikeout) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(l, attrs);
    pango_attr_list_unref(attrs);
  }
  pango_layout_set_text(l, AText.c_str(), int(AText.size()));
  return l;
}

// Gives Pango a context to lay out against when nothing will be shown, so one pixel is enough.
// Surface must stay declared before Cr, since members are initialised in that order and Cr is
// created from it.
struct TScratchText {
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* Cr = cairo_create(Surface);
  ~TScratchText() {
    cairo_destroy(Cr);
    cairo_surface_destroy(Surface);
  }
};

TCXSizeF PangoMeasure(const TCXFont& AFont, const String& AText) {
  TScratchText s;
  PangoLayout* l = MakeLayout(s.Cr, AText, AFont.GetFamily(), AFont.GetStyle(), AFont.GetEmPixels());
  PangoRectangle logical;
  // The logical rectangle is used, not the ink, so spaces and the full line height count. No width
  // is set, so the text does not wrap.
  pango_layout_get_extents(l, nullptr, &logical);
  g_object_unref(l);
  return {float(logical.width) / PANGO_SCALE, float(logical.height) / PANGO_SCALE};
}

std::mutex gMeasurerLock;
TCXTextMeasurer gMeasurer;

} // namespace

// Hands back the previous measurer so a caller can reinstate it later. Setting an empty one
// returns measuring to Pango.
TCXTextMeasurer SetCXTextMeasurer(TCXTextMeasurer AMeasurer) {
  std::lock_guard lock(gMeasurerLock);
  return std::exchange(gMeasurer, std::move(AMeasurer));
}

TCXSizeF CXMeasureText(const TCXFont& AFont, const String& AText) {
  TCXTextMeasurer m;
  {
    std::lock_guard lock(gMeasurerLock);
    // Copied under the lock and called outside it, so a measurer may itself measure text or
    // install another one without deadlocking on this non-recursive mutex.
    m = gMeasurer;
  }
  return m ? m(AFont, AText) : PangoMeasure(AFont, AText);
}

// --- Fonts.

TCXFont::TCXFont(const String& AFamily, float AEmSize, int32_t AStyle, TCXUnit AUnit)
    : FFamily(AFamily), FSize(AEmSize), FStyle(AStyle), FUnit(AUnit) {
  // Written as a negation so that NaN, which fails every comparison, is refused along with zero
  // and negative sizes.
  if (!(AEmSize > 0) || !std::isfinite(AEmSize) || AFamily.empty()) throw ECXException();
  if (AUnit == UnitDisplay) throw ECXException();
}

// Converts at 96 pixels to the inch: 12 points give 12 * 96 / 72 = 16 pixels.
float TCXFont::GetEmPixels() const {
  switch (FUnit) {
  case UnitPoint: return FSize * 96.0f / 72.0f;
  case UnitInch: return FSize * 96.0f;
  case UnitDocument: return FSize * 96.0f / 300.0f;
  case UnitMillimeter: return FSize * 96.0f / 25.4f;
  default: return FSize; // world and pixel units
  }
}

// Goes through the replaceable measurer and is worked out anew on each call, so it follows a
// change of measurer.
float TCXFont::GetHeight() const { return CXMeasureText(*this, "Ag").Height; }

// --- Paths.

void TCXGraphicsPath::AddString(const String& AText, const String& AFamily, int32_t AStyle, float AEmSize,
                                TPointF AOrigin, const TCXStringFormat* AFormat) {
  // The zero-sized rectangle turns alignment off in the overload below: the text starts a sixth of
  // an em right of the origin whatever the format says.
  AddString(AText, AFamily, AStyle, AEmSize, TCXRectF{AOrigin.X, AOrigin.Y, 0, 0}, AFormat);
}

void TCXGraphicsPath::AddString(const String& AText, const String& AFamily, int32_t AStyle, float AEmSize,
                                const TCXRectF& R, const TCXStringFormat* AFormat) {
  if (!(AEmSize > 0)) throw ECXException();
  TScratchText s;
  PangoLayout* l = MakeLayout(s.Cr, AText, AFamily, AStyle, AEmSize);
  PangoRectangle logical;
  pango_layout_get_extents(l, nullptr, &logical);
  const double w = double(logical.width) / PANGO_SCALE, h = double(logical.height) / PANGO_SCALE;
  const double pad = AEmSize / 6.0;
  double x = R.X + pad, y = R.Y;
  if (AFormat && R.Width > 0) {
    // With an em of 12 the pad is 2. In a box 100 wide at x 0, text 40 wide starts at 2 when near,
    // 30 when centred and 58 when far; centring needs no pad. The text is neither wrapped nor
    // clipped to the box.
    if (AFormat->GetAlignment() == StringAlignmentCenter) x = R.X + (R.Width - w) / 2;
    else if (AFormat->GetAlignment() == StringAlignmentFar) x = R.X + R.Width - w - pad;
  }
  if (AFormat && R.Height > 0) {
    if (AFormat->GetLineAlignment() == StringAlignmentCenter) y = R.Y + (R.Height - h) / 2;
    else if (AFormat->GetLineAlignment() == StringAlignmentFar) y = R.Y + R.Height - h;
  }
  // Pango places the layout's top-left corner at the current point, so the move must come before
  // the path is made.
  cairo_move_to(s.Cr, x, y);
  pango_cairo_layout_path(s.Cr, l);
  g_object_unref(l);
  // Begins a new figure so the glyph outlines do not join onto one left open.
  StartFigure();
  AppendFromCairo(s.Cr);
}

// --- Drawing and measuring.

TCXRectF TCXGraphics::MeasureString(const String& AText, const TCXFont& AFont, const TCXRectF& ALayout,
                                    const TCXStringFormat* AFormat) const {
  const TCXSizeF t = CXMeasureText(AFont, AText);
  float w = t.Width + AFont.GetEmPixels() / 3.0f; // 1/6 em on either side
  float h = t.Height;
  const bool noWrap = AFormat && (AFormat->GetFormatFlags() & StringFormatFlagsNoWrap);
  if (ALayout.Width > 0 && !noWrap && w > ALayout.Width) {
    // Wrapped in the box: as many lines as the text's width needs.
    const float line = std::max(1.0f, ALayout.Width - AFont.GetEmPixels() / 3.0f);
    // With an em of 12 and a box 104 wide, a line holds 100; text 250 wide needs 2.5, so 3 lines.
    // This goes by total width and does not look at word breaks. The minimum of 1 keeps the
    // divisor positive in boxes narrower than the padding.
    h *= std::ceil(t.Width / line);
    w = ALayout.Width;
  }
  // A layout height of zero means no limit.
  if (ALayout.Height > 0) h = std::min(h, ALayout.Height);
  return {ALayout.X, ALayout.Y, w, h};
}

TCXSizeF TCXGraphics::MeasureString(const String& AText, const TCXFont& AFont, TCXSizeF ALayoutSize,
                                    const TCXStringFormat* AFormat) const {
  const TCXRectF r = MeasureString(AText, AFont, TCXRectF{0, 0, ALayoutSize.Width, ALayoutSize.Height}, AFormat);
  return {r.Width, r.Height};
}

void TCXGraphics::DrawString(const String& AText, const TCXFont& AFont, TPointF AOrigin,
                             const TCXStringFormat* AFormat, const TCXBrush& ABrush) {
  // Without a box there is no wrapping or clipping, and the alignment works around the origin
  // point itself.
  LayoutText(AText, AFont, TCXRectF{AOrigin.X, AOrigin.Y, 0, 0}, false, AFormat, ABrush);
}

void TCXGraphics::DrawString(const String& AText, const TCXFont& AFont, const TCXRectF& ALayout,
                             const TCXStringFormat* AFormat, const TCXBrush& ABrush) {
  LayoutText(AText, AFont, ALayout, true, AFormat, ABrush);
}

// Expects the text size without padding and returns where the layout's top-left corner goes,
// padding included. A null format means near alignment both ways.
TPointF TCXGraphics::TextOrigin(const TCXFont& AFont, TCXSizeF T, const TCXRectF& R, bool AHasBox,
                                const TCXStringFormat* AFormat) const {
  const float pad = AFont.GetEmPixels() / 6.0f;
  const TCXStringAlignment ha = AFormat ? AFormat->GetAlignment() : StringAlignmentNear;
  const TCXStringAlignment va = AFormat ? AFormat->GetLineAlignment() : StringAlignmentNear;
  // Alignment is within the box, or around the origin point without one.
  const float bw = AHasBox ? R.Width : 0, bh = AHasBox ? R.Height : 0;
  TPointF p{R.X + pad, R.Y};
  // Without a box, text 40 wide centred on x 50 starts at 30 and ends at 70. Far-aligned with a
  // pad of 2, it starts at 8 and ends at 48, short of the point by the pad.
  if (ha == StringAlignmentCenter) p.X = R.X + (bw - T.Width) / 2;
  else if (ha == StringAlignmentFar) p.X = R.X + bw - T.Width - pad;
  if (va == StringAlignmentCenter) p.Y = R.Y + (bh - T.Height) / 2;
  else if (va == StringAlignmentFar) p.Y = R.Y + bh - T.Height;
  return p;
}

TCXRectF TCXGraphics::MeasureCharacterRange(const String& AText, const TCXFont& AFont, const TCXRectF& ALayout,
                                            const TCXStringFormat* AFormat, int32_t AFirst, int32_t ALength) const {
  if (AFirst < 0 || ALength < 0) throw ECXException();
  // Byte offsets of code points.
  std::vector<size_t> starts;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so the range counts
  // code points. An "a", a two-byte letter and a "b" start at 0, 1 and 3.
  for (size_t i = 0; i < AText.size(); ++i)
    if ((static_cast<unsigned char>(AText[i]) & 0xC0) != 0x80) starts.push_back(i);
  // The end of the text is added as a last offset, so a range reaching the end, or an empty one
  // there, has a valid bound.
  starts.push_back(AText.size());
  // The sum is made in size_t so that two large int32_t values cannot overflow. Three characters
  // give four offsets: first 1 with length 2 passes, length 3 throws.
  if (size_t(AFirst) + size_t(ALength) + 1 > starts.size()) throw ECXException();
  const TPointF origin = TextOrigin(AFont, CXMeasureText(AFont, AText), ALayout, true, AFormat);
  const TCXSizeF before = CXMeasureText(AFont, AText.substr(0, starts[size_t(AFirst)]));
  // The width is the difference of two prefixes, so spacing against the preceding character is
  // counted, which measuring the range alone would miss. The text is treated as unwrapped.
  const TCXSizeF upTo = CXMeasureText(AFont, AText.substr(0, starts[size_t(AFirst + ALength)]));
  return {origin.X + before.Width, origin.Y, upTo.Width - before.Width, upTo.Height};
}

void TCXGraphics::LayoutText(const String& AText, const TCXFont& AFont, const TCXRectF& R, bool AHasBox,
                             const TCXStringFormat* AFormat, const TCXBrush& ABrush) {
  const float em = AFont.GetEmPixels(), pad = em / 6.0f;
  // This unwrapped size comes from the current measurer and decides both the first placement and
  // whether to wrap, even though Pango draws the glyphs.
  const TCXSizeF size = CXMeasureText(AFont, AText);
  const TPointF at = TextOrigin(AFont, size, R, AHasBox, AFormat);
  float x = at.X, y = at.Y;

  cairo_save(FCr);
  // Text sits on the world grid, like images.
  const cairo_matrix_t world = ToCairo(FWorld);
  cairo_set_matrix(FCr, &world);
  // A box with zero width or height does not clip; otherwise it would hide the text completely.
  const bool clip = AHasBox && R.Width > 0 && R.Height > 0 &&
                    !(AFormat && (AFormat->GetFormatFlags() & StringFormatFlagsNoClip));
  if (clip) {
    cairo_new_path(FCr);
    cairo_rectangle(FCr, R.X, R.Y, R.Width, R.Height);
    cairo_clip(FCr);
  }
  cairo_font_options_t* fo = cairo_font_options_create();
  // The two single-bit hints ask for no antialiasing, whatever the smoothing mode for shapes is.
  const bool aa = FSettings.TextHint != TextRenderingHintSingleBitPerPixel &&
                  FSettings.TextHint != TextRenderingHintSingleBitPerPixelGridFit;
  cairo_font_options_set_antialias(fo, aa ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(FCr, fo);
  cairo_font_options_destroy(fo);
  // Created after the matrix is set, because a Pango layout takes on the context's transformation
  // when it is made.
  PangoLayout* l = MakeLayout(FCr, AText, AFont.GetFamily(), AFont.GetStyle(), em);
  const bool wrap = AHasBox && R.Width > 0 && !(AFormat && (AFormat->GetFormatFlags() & StringFormatFlagsNoWrap));
  // Relies on the enum order: this value and those above it ask for an ellipsis. With no layout
  // height set, Pango then shortens each paragraph to one line instead of wrapping it.
  if (wrap && AFormat && AFormat->GetTrimming() >= StringTrimmingEllipsisCharacter) {
    pango_layout_set_width(l, int((R.Width - 2 * pad) * PANGO_SCALE));
    pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
  } else if (wrap && size.Width > R.Width - 2 * pad) {
    // Too wide for its box: words wrap onto further lines, each aligned in the box.
    pango_layout_set_width(l, int((R.Width - 2 * pad) * PANGO_SCALE));
    // Breaks between words, and inside a word when that word alone is wider than the line.
    pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
    const TCXStringAlignment ha = AFormat ? AFormat->GetAlignment() : StringAlignmentNear;
    pango_layout_set_alignment(l, ha == StringAlignmentCenter ? PANGO_ALIGN_CENTER
                                  : ha == StringAlignmentFar  ? PANGO_ALIGN_RIGHT
                                                              : PANGO_ALIGN_LEFT);
    PangoRectangle logical;
    pango_layout_get_extents(l, nullptr, &logical);
    // The height is known once the lines are broken, so the vertical position is worked out again
    // from it. The x of this result is not used: Pango aligns each line within the layout's width,
    // which starts just after the left pad.
    const TPointF wrapped =
        TextOrigin(AFont, {R.Width - 2 * pad, float(logical.height) / PANGO_SCALE}, R, AHasBox, AFormat);
    x = R.X + pad;
    y = wrapped.Y;
  }
  // Made after the matrix change, so the brush is laid out on the same unshifted grid as the text.
  cairo_pattern_t* p = ABrush.MakePattern(CurrentMatrix(FCr), FSettings.Origin);
  cairo_set_source(FCr, p);
  cairo_move_to(FCr, x, y);
  pango_cairo_show_layout(FCr, l);
  cairo_pattern_destroy(p);
  g_object_unref(l);
  cairo_restore(FCr);
}

} // namespace Korvane
