/*
 * Implements property editors that show, list and change colours, font names, character sets,
 * modal results, short-cuts, cursors, drawn enumerations and fonts. Most of them translate between
 * the values of the edited instances and text: GetStringValues reads, SetStringValue parses and
 * passes the result to SetInstanceValues, and GetStringListValues supplies the list whose rows
 * ListGetSize and ListDrawValue measure and paint. For a published member, the colour, cursor and
 * in-place enumeration editors create a form controller in InitCreate and answer QueryInterface
 * with it. Form events write through the same setters, and UpdateInplace then brings open forms
 * back in line with the stored value. The font name, cursor and enumeration editors paint into one
 * FBitmap each, so a picture has to be used before the next one is painted.
 */
#include "Korvane.Design.ValueEditors.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Canvexa.Colors.h"
#include "Korvane.Design.EditorSupport.h"
#include "Korvane.Design.Inplace.h"
#include "Korvane.Design.h"
#include "Korvane.VCL.InplaceFormUnits.h"
#include "System.SysUtils.h"
#include "System.TypInfo.h"
#include "Vcl.Controls.h"
#include "Vcl.Dialogs.h"
#include "Vcl.Forms.h"
#include "Vcl.Menus.h"
#include "WYAlphaColorEditFormUnit.h"

namespace Korvane {

using namespace EditorSupport;

namespace EditorSupport {

// Blank text, text that is no number, infinity and NaN all give AOtherwise. A finite number is
// kept but pulled into the single range: "1e300" parses as a double and comes back as FLT_MAX.
float NumberOr(const String& AText, float AOtherwise) {
  double v = 0;
  if (!TryStrToFloat(Trim(AText), v) || !std::isfinite(v)) return AOtherwise;
  // Beyond the single range is no defined conversion: the nearest single.
  return float(std::clamp(v, double(-FLT_MAX), double(FLT_MAX)));
}

// Callers that single out the default pass whether the entry's text equals
// GetDefaultStringValue(), so the default value stands out in the list by its font.
Ref<TCXFont> ListFont(const Ref<IPaintObjects>& APaintObjects, bool AIsDefault) {
  return AIsDefault ? APaintObjects->GetModifiedFont() : APaintObjects->GetFont();
}

// Raises the height only: a smaller text leaves ASize as it was, and the width is not touched. The
// measured height is rounded to the nearest pixel, so 15.4 becomes 15 and 15.5 becomes 16.
void GrowToText(TCXGraphics& AGraphics, const String& AText, const TCXFont& AFont, TCXSize& ASize) {
  const TCXSizeF measured = AGraphics.MeasureString(AText, AFont);
  ASize.Height = std::max(ASize.Height, static_cast<int32_t>(std::lround(measured.Height)));
}

void FillBackground(TCXGraphics& AGraphics, const Ref<IPaintObjectSet>& APaintSet, const TCXRect& ARect) {
  AGraphics.FillRectangle(*APaintSet->GetBackgroundBrush(), float(ARect.X), float(ARect.Y), float(ARect.Width),
                          float(ARect.Height));
}

// Draws text without clearing what lies beneath, so the list painters call FillBackground first.
// The string format comes from APaintObjects, while the text colour comes from the brush of
// APaintSet.
void DrawListText(TCXGraphics& AGraphics, const String& AText, const TCXFont& AFont,
                  const Ref<IPaintObjects>& APaintObjects, const Ref<IPaintObjectSet>& APaintSet,
                  const TCXRect& ARect) {
  const Ref<TCXStringFormat> format = APaintObjects->GetStringFormat();
  AGraphics.DrawString(AText, AFont,
                       TCXRectF{float(ARect.X), float(ARect.Y), float(ARect.Width), float(ARect.Height)},
                       format.Get(), *APaintSet->GetFontBrush());
}

// The coordinates name pixels and are inclusive, unlike those of a TRect: the corners of an 18 x
// 18 bitmap are 0, 0, 17, 17.
void SetCorners(TBitmap* ABitmap, int32_t L, int32_t T, int32_t R, int32_t B, TColor AColor) {
  for (TPoint p : {TPoint{L, T}, TPoint{L, B}, TPoint{R, T}, TPoint{R, B}}) ABitmap->Canvas()->SetPixel(p.X, p.Y, AColor);
}

// Sixteen rows of sixteen characters in the code that DrawGlyphRows reads: 'k' is a black pixel
// and '.' falls through to the fuchsia ground.
const char* const CrossGlyphRows[16] = {
    "................", "................", "................", "...kk......kk...",
    "....kk....kk....", ".....kk..kk.....", "......kkkk......", ".......kk.......",
    "......kkkk......", ".....kk..kk.....", "....kk....kk....", "...kk......kk...",
    "................", "................", "................", "................"};

// The array reference makes the compiler reject a table without exactly 16 rows, but the length of
// a row is not checked, so each string must hold at least 16 characters. Letters are case
// sensitive, and a character without a colour of its own becomes clFuchsia.
void DrawGlyphRows(TBitmap* ABitmap, const char* const (&ARows)[16]) {
  ABitmap->SetPixelFormat(pf24bit);
  ABitmap->SetSize(16, 16);
  TCanvas* c = ABitmap->Canvas();
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const char k = ARows[y][x];
      // TColor keeps red in the lowest byte, so 0xC04000 is blue C0, green 40, red 00.
      c->SetPixel(x, y, k == 'k'   ? clBlack
                        : k == 'G' ? TColor(0x00A000)
                        : k == 'B' ? TColor(0xC04000)
                        : k == 'W' ? clWhite
                                   : clFuchsia);
    }
}

// The caller owns the returned bitmap and must free it. Its brush stays solid in AColor, which
// matters to code that goes on filling the same canvas.
TBitmap* NewGlyph(int32_t AWidth, int32_t AHeight, TColor AColor) {
  TBitmap* glyph = TBitmap::Create();
  glyph->SetSize(AWidth, AHeight);
  glyph->Canvas()->Brush()->SetStyle(bsSolid);
  glyph->Canvas()->Brush()->SetColor(AColor);
  glyph->Canvas()->FillRect(TRect{0, 0, AWidth, AHeight});
  return glyph;
}

} // namespace EditorSupport

KV_CLASS_IMPL(TColorPropertyEditor)
KV_CLASS_IMPL(TAlphaColorPropertyEditor)
KV_CLASS_IMPL(TFontNamePropertyEditor)
KV_CLASS_IMPL(TFontCharsetPropertyEditor)
KV_CLASS_IMPL(TModalResultPropertyEditor)
KV_CLASS_IMPL(TShortCutPropertyEditor)
KV_CLASS_IMPL(TCursorPropertyEditor)
KV_CLASS_IMPL(TCanvasEnumerationPropertyEditor)
KV_CLASS_IMPL(TCanvasInplaceEnumerationPropertyEditor)
KV_CLASS_IMPL(TBrushStylePropertyEditor)
KV_CLASS_IMPL(TPenStylePropertyEditor)
KV_CLASS_IMPL(TFontPropertyEditor)

namespace {

// A null member counts as not published, so callers can pass GetFirstMember() without a check of
// their own.
bool IsPublishedMember(const Ref<IMemberInfo>& AMember) { return AMember && AMember->GetVisibility() == mvPublished; }

// One strong channel is enough: pure blue (0, 0, 255) counts as light, while the grey (192, 192,
// 192) does not, because the comparison is strict.
bool IsLight(uint8_t R, uint8_t G, uint8_t B) { return R > 192 || G > 192 || B > 192; }

// The position in this table is the value itself: mrNone is 0, mrOk 1, mrCancel 2, up to
// mrYesToAll at 14. GetStringValues indexes it and SetStringValue stores the index found, so
// inserting or reordering a name would change what gets written.
const char* const kModalResults[] = {"mrNone", "mrOk",       "mrCancel",   "mrAbort", "mrRetry",
                                     "mrIgnore", "mrYes",    "mrNo",       "mrClose", "mrHelp",
                                     "mrTryAgain", "mrContinue", "mrAll", "mrNoToAll", "mrYesToAll"};

// The colour form of a colour editor: reports to the editor, starts on its first value.
template <class F, class E> Ref<IPropertyEditorInplace> ColorFormController(E* AEditor) {
  // The function given to the controller builds a form for this editor. It captures AEditor as a
  // plain pointer, and the form's three events point at it too, so the editor has to outlive the
  // forms that report to it.
  return Ref<IPropertyEditorInplace>(TInplaceEditorFormController<F>::Create(
      [AEditor](const TCXRect&) -> F* {
        F* form = F::Create(static_cast<TComponent*>(nullptr));
        form->OnColorChange = TNotifyEvent(AEditor, &E::FormColorChange);
        form->OnEditorEnter = TNotifyEvent(AEditor, &E::FormEditorEnter);
        form->OnEditorLeave = TNotifyEvent(AEditor, &E::FormEditorLeave);
        const TValue v = FirstValue(AEditor);
        // The ordinal is cast to whatever type the form's GetColor returns, so one template serves
        // both TColor and TAlphaColor forms. With an empty first value the form keeps the colour
        // it was created with.
        if (!v.IsEmpty()) form->SetColor(decltype(form->GetColor())(v.AsOrdinal()));
        return form;
      },
      nullptr));
}

// Writes the colour of form ASender to every instance and repaints its row.
template <class F, class E> void ColorFormChanged(E* AEditor, const Ref<IPropertyEditorInplace>& AController,
                                                  TObject* ASender) {
  // The sender is matched by address, so only the form the user changed is the source of the new
  // colour. The other open forms catch up because SetInstanceValues of both colour editors leads
  // to UpdateInplace.
  for (const TInplaceFormInfo<F>& info : FormsOf<F>(AController))
    if (info.Form == ASender) {
      AEditor->SetInstanceValues(TValue::From(info.Form->GetColor()));
      // A form without a UIUpdate still writes its colour; only activating the editor and
      // repainting the value are left out.
      if (info.UIUpdate) {
        info.UIUpdate->ActivateEditor();
        info.UIUpdate->InvalidateValue(true);
      }
    }
}

// Pushes the stored value into the open forms. An empty first value ends the method early, and the
// forms go on showing their previous colour.
template <class F, class E> void ColorFormsFollow(E* AEditor, const Ref<IPropertyEditorInplace>& AController) {
  const TValue v = FirstValue(AEditor);
  if (v.IsEmpty()) return;
  for (const TInplaceFormInfo<F>& info : FormsOf<F>(AController))
    if (info.Form) info.Form->SetColor(decltype(info.Form->GetColor())(v.AsOrdinal()));
}

// Marks glyph pixels that do not belong to the picture: the corners of the highlighted square and
// the ground of the enumeration glyphs. It is almost black yet differs from clBlack, so black
// lines in a sample are not mistaken for it.
constexpr TColor kGlyphTransparent = RGB(1, 2, 3);

// Takes an identifier first and a plain number second: "crArrow" gives -2 and "5" gives 5.
int32_t CursorNumber(const String& AName) {
  int32_t c = 0;
  if (IdentToCursor(AName, c)) return c;
  return StrToInt(AName); // a name that is no number raises the conversion error
}

} // namespace

// ---------------------------------------------------------------------------
// Colour boxes

void PaintColorBox(TCXGraphics& AGraphics, const String& AText, const TCXRect& ARect, TColor ADarkBorder) {
  // Text that StringToColor cannot convert leaves the row without a box instead of letting the
  // exception escape into painting. ColorToRGB must come before the channel test, since a system
  // colour such as clWindow holds an index and not red, green and blue.
  TColor c;
  try {
    c = ColorToRGB(StringToColor(AText));
  } catch (const EConvertError&) {
    return;
  }
  // The square sits one pixel inside the row. A row 18 high gives a side of 15 starting at offset
  // 1, so box and outline stay within the 18 pixels that GetEditRectangle takes away from the
  // text.
  const float side = float(ARect.Height - 3), x = float(ARect.X + 1), y = float(ARect.Y + 1);
  TCXSolidBrush fill(ColorToAlphaColor(c));
  AGraphics.FillRectangle(fill, x, y, side, side);
  // A light fill gets a black outline. A dark one gets ADarkBorder, which is white for the value
  // row and silver in the list.
  const TAlphaColor border =
      IsLight(GetRValue(c), GetGValue(c), GetBValue(c)) ? 0xFF000000u : ColorToAlphaColor(ADarkBorder);
  TCXPen pen(border, 1);
  AGraphics.DrawRectangle(pen, x, y, side, side);
}

// Shows transparency and pure colour side by side. The left half lets the black and white diamonds
// shine through as far as the alpha allows, and the right half repeats the colour fully opaque:
// 0x80FF0000 is painted there as 0xFFFF0000. The order counts, because each fill covers the one
// before it.
void PaintColorSwatch(TCXGraphics& AGraphics, TAlphaColor AColor, const TCXRectF& S, bool ASelected) {
  const TAlphaColor opaque = AColor | 0xFF000000u;
  TCXHatchBrush diamonds(HatchStyleSolidDiamond, 0xFFFFFFFF, 0xFF000000);
  AGraphics.FillRectangle(diamonds, S);
  TCXSolidBrush fill(AColor);
  AGraphics.FillRectangle(fill, S);
  TCXSolidBrush right(opaque);
  AGraphics.FillRectangle(right, S.X + S.Width / 2, S.Y, S.Width / 2, S.Height);
  // The lightness test ignores alpha. A dark swatch gets a white outline only while selected;
  // otherwise the outline takes the opaque colour itself and merges with the right half.
  const TAlphaColor border = IsLight(KVGetRed(AColor), KVGetGreen(AColor), KVGetBlue(AColor))
                                 ? 0xFF000000u
                                 : (ASelected ? 0xFFFFFFFFu : opaque);
  TCXPen pen(border, 1);
  AGraphics.DrawRectangle(pen, S.X, S.Y, S.Width, S.Height);
}

// Text that is no colour draws nothing. The swatch is about two row heights wide: a row 18 high
// gives 33 x 15 pixels, which fits the 36 that this editor's GetEditRectangle reserves.
void PaintAlphaColorBox(TCXGraphics& AGraphics, const String& AText, const TCXRect& ARect, bool ASelected) {
  TAlphaColor c;
  if (!TryStringToRGBAColor(AText, c)) return;
  PaintColorSwatch(AGraphics, c,
                   TCXRectF{float(ARect.X + 1), float(ARect.Y + 1), float(2 * ARect.Height - 3), float(ARect.Height - 3)},
                   ASelected);
}

// ---------------------------------------------------------------------------
// Platform colours

HRESULT TColorPropertyEditor::QueryInterface(const TGUID& IID, void** Obj) {
  // Only the in-place interface is answered from the field, which InitCreate fills for a published
  // first member; other requests go on to the base class.
  if (IID == IPropertyEditorInplace::IID) return AnswerField(FFormController, Obj);
  return TBasicIntegerPropertyEditor::QueryInterface(IID, Obj);
}

void TColorPropertyEditor::InitCreate() {
  TBasicIntegerPropertyEditor::InitCreate();
  if (IsPublishedMember(GetFirstMember())) FFormController = ColorFormController<TColorInplaceForm>(this);
}

void TColorPropertyEditor::FormColorChange(TObject* ASender) {
  ColorFormChanged<TColorInplaceForm>(this, FFormController, ASender);
}

// Text input, the colour dialog and the in-place form all end here. The value is stored first
// because UpdateInplace reads it back from the instances; in the other order the forms would show
// the old colour.
void TColorPropertyEditor::SetInstanceValues(const TValue& AValue) {
  TBasicIntegerPropertyEditor::SetInstanceValues(AValue);
  UpdateInplace();
}

void TColorPropertyEditor::UpdateInplace() { ColorFormsFollow<TColorInplaceForm>(this, FFormController); }

String TColorPropertyEditor::GetDefaultStringValue() {
  const TValue d = GetDefaultValue();
  return d.IsEmpty() ? String() : ColorToString(TColor(d.AsOrdinal()));
}

// Yields one text per instance value and keeps an empty string for an empty value, so the
// positions still match those of GetInstanceValues.
std::vector<String> TColorPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  std::vector<String> texts;
  for (const TValue& v : GetInstanceValues(AObjects))
    texts.push_back(v.IsEmpty() ? String() : ColorToString(TColor(v.AsOrdinal())));
  return texts;
}

void TColorPropertyEditor::SetStringValue(const String& AValue) {
  int32_t c = 0;
  // Names such as clRed are looked up first; anything else is left to the integer parser of the
  // base class, so numeric input works as well.
  if (IdentToColor(AValue, c)) SetInstanceValues(TValue::From(c));
  else TBasicIntegerPropertyEditor::SetStringValue(AValue);
}

std::vector<String> TColorPropertyEditor::GetStringListValues() {
  std::vector<String> names;
  GetColorValues([&](const String& AName) { names.push_back(AName); });
  Ref<IMemberInfo> m = GetFirstMember();
  // System colours have the top bit set and are therefore negative as int32_t, which c < 0
  // catches. clDefault and clNone are positive numbers and have to be excluded by name. Names that
  // do not resolve to a colour are dropped too.
  if (m && m->HasCustomAttribute(ExcludeSystemColorsAttribute::ClassInfo(), true))
    std::erase_if(names, [](const String& AName) {
      int32_t c = 0;
      return !IdentToColor(AName, c) || AName == "clDefault" || AName == "clNone" || c < 0;
    });
  return names;
}

// Opens on the colour of the first instance and, when confirmed, writes the chosen colour to all
// of them. Cancelling changes nothing.
void TColorPropertyEditor::Execute(const Ref<IInterface>&) {
  std::vector<TValue> values = GetInstanceValues();
  TColorDialog* dialog = TColorDialog::Create(Application);
  try {
    if (!values.empty() && !values.front().IsEmpty()) dialog->SetColor(TColor(values.front().AsOrdinal()));
    if (dialog->Execute()) SetInstanceValues(TValue::From(int32_t(dialog->Color())));
  } catch (...) {
    // The dialog is freed on both ways out. Application owns it, so without this it would stay in
    // memory until the application goes away.
    FreeObject(dialog);
    throw;
  }
  FreeObject(dialog);
}

// ARect goes in as the whole row and comes out as the part left for the text. With no text there
// is no box, and the rectangle keeps its full width.
void TColorPropertyEditor::DrawValue(TCXGraphics& AGraphics, const Ref<IPaintObjects>&, const Ref<IPaintObjectSet>&,
                                     TCXRect& ARect, bool&) {
  const String text = FirstText(GetStringValues());
  if (text.empty()) return;
  PaintColorBox(AGraphics, text, ARect, clWhite);
  GetEditRectangle(ARect);
}

// Cuts a square of the row's height off the left and keeps the right edge in place: X 0, width 100
// and height 18 become X 18 and width 82.
void TColorPropertyEditor::GetEditRectangle(TCXRect& ARect) {
  ARect.X += ARect.Height;
  ARect.Width -= ARect.Height;
}

void TColorPropertyEditor::ListGetSize(const TValue& AValue, TCXGraphics& AGraphics,
                                       const Ref<IPaintObjects>& APaintObjects, const Ref<IPaintObjectSet>&,
                                       TCXSize& ASize) {
  const String text = AValue.AsString();
  GrowToText(AGraphics, text, *ListFont(APaintObjects, text == GetDefaultStringValue()), ASize);
}

void TColorPropertyEditor::ListDrawValue(const TValue& AValue, TCXGraphics& AGraphics,
                                         const Ref<IPaintObjects>& APaintObjects,
                                         const Ref<IPaintObjectSet>& APaintSet, const TCXRect& ARect, bool) {
  const String text = AValue.AsString();
  // The background has to come first, or it would wipe out the box. Only the copy r is narrowed,
  // because ARect still describes the entire row here.
  FillBackground(AGraphics, APaintSet, ARect);
  PaintColorBox(AGraphics, text, ARect, clSilver);
  TCXRect r = ARect;
  GetEditRectangle(r);
  DrawListText(AGraphics, text, *ListFont(APaintObjects, text == GetDefaultStringValue()), APaintObjects, APaintSet, r);
}

// ---------------------------------------------------------------------------
// ARGB colours

HRESULT TAlphaColorPropertyEditor::QueryInterface(const TGUID& IID, void** Obj) {
  // The field stays unset for a member that is not published, as InitCreate creates the controller
  // only behind that test.
  if (IID == IPropertyEditorInplace::IID) return AnswerField(FColorFormController, Obj);
  return TCardinalPropertyEditor::QueryInterface(IID, Obj);
}

void TAlphaColorPropertyEditor::InitCreate() {
  TRangedOrdinalPropertyEditor::InitCreate(); // no track bar of the Cardinal base
  if (IsPublishedMember(GetFirstMember()))
    FColorFormController = ColorFormController<TAlphaColorInplaceForm>(this);
}

void TAlphaColorPropertyEditor::FormColorChange(TObject* ASender) {
  ColorFormChanged<TAlphaColorInplaceForm>(this, FColorFormController, ASender);
}

void TAlphaColorPropertyEditor::SetInstanceValues(const TValue& AValue) {
  TCardinalPropertyEditor::SetInstanceValues(AValue); // then UpdateInplace
}

void TAlphaColorPropertyEditor::UpdateInplace() {
  ColorFormsFollow<TAlphaColorInplaceForm>(this, FColorFormController);
}

String TAlphaColorPropertyEditor::GetDefaultStringValue() {
  const TValue d = GetDefaultValue();
  return d.IsEmpty() ? String() : RGBAColorToString(TAlphaColor(d.AsOrdinal()));
}

std::vector<String> TAlphaColorPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  std::vector<String> texts;
  for (const TValue& v : GetInstanceValues(AObjects))
    texts.push_back(v.IsEmpty() ? String() : RGBAColorToString(TAlphaColor(v.AsOrdinal())));
  return texts;
}

void TAlphaColorPropertyEditor::SetStringValue(const String& AValue) {
  TAlphaColor c = 0;
  // There is no fallback to plain integers as with platform colours: whatever TryStringToRGBAColor
  // rejects is an error. It is raised before SetInstanceValues, so the instances keep their
  // values.
  if (!TryStringToRGBAColor(AValue, c)) RaiseDesignError("Invalid property value");
  SetInstanceValues(TValue::From(uint32_t(c)));
}

std::vector<String> TAlphaColorPropertyEditor::GetStringListValues() { return GetStandardRGBAColorNames(); }

void TAlphaColorPropertyEditor::Execute(const Ref<IInterface>&) {
  // The form is shared and not freed here. It may still hold the colour of an earlier use, so the
  // colour is set before every showing; an empty value starts at 0, which is fully transparent
  // black.
  TWYAlphaColorEditForm* form = SharedAlphaColorEditForm();
  const TValue v = FirstValue(this);
  form->SetColor(v.IsEmpty() ? 0 : TAlphaColor(v.AsOrdinal()));
  if (form->ShowModal() == mrOk) SetInstanceValues(TValue::From(uint32_t(form->GPColor())));
}

void TAlphaColorPropertyEditor::DrawValue(TCXGraphics& AGraphics, const Ref<IPaintObjects>&,
                                          const Ref<IPaintObjectSet>&, TCXRect& ARect, bool&) {
  const String text = FirstText(GetStringValues());
  if (text.empty()) return;
  PaintAlphaColorBox(AGraphics, text, ARect, false);
  GetEditRectangle(ARect);
}

// Takes off two row heights where the platform colour editor takes one, because the swatch has two
// halves. A row 18 high moves the text 36 pixels to the right.
void TAlphaColorPropertyEditor::GetEditRectangle(TCXRect& ARect) {
  ARect.X += 2 * ARect.Height;
  ARect.Width -= 2 * ARect.Height;
}

void TAlphaColorPropertyEditor::ListGetSize(const TValue& AValue, TCXGraphics& AGraphics,
                                            const Ref<IPaintObjects>& APaintObjects, const Ref<IPaintObjectSet>&,
                                            TCXSize& ASize) {
  GrowToText(AGraphics, AValue.AsString(), *APaintObjects->GetFont(), ASize);
}

void TAlphaColorPropertyEditor::ListDrawValue(const TValue& AValue, TCXGraphics& AGraphics,
                                              const Ref<IPaintObjects>& APaintObjects,
                                              const Ref<IPaintObjectSet>& APaintSet, const TCXRect& ARect,
                                              bool ASelected) {
  const String text = AValue.AsString();
  FillBackground(AGraphics, APaintSet, ARect);
  PaintAlphaColorBox(AGraphics, text, ARect, ASelected);
  TCXRect r = ARect;
  GetEditRectangle(r);
  DrawListText(AGraphics, text, *ListFont(APaintObjects, text == GetDefaultStringValue()), APaintObjects, APaintSet, r);
}

// ---------------------------------------------------------------------------
// Font names and character sets

TFontNamePropertyEditor::~TFontNamePropertyEditor() { FreeObject(FBitmap); }

// FBitmap is the scratch surface for measuring and drawing and belongs to the editor, whose
// destructor frees it. The heights are remembered per editor and start out empty.
void TFontNamePropertyEditor::InitCreate() {
  TStringPropertyEditor::InitCreate();
  FFontHeights.clear();
  FBitmap = TBitmap::Create();
}

std::vector<String> TFontNamePropertyEditor::GetStringListValues() { return Screen->Fonts(); }

void TFontNamePropertyEditor::ListGetSize(const TValue& AValue, TCXGraphics&, const Ref<IPaintObjects>&,
                                          const Ref<IPaintObjectSet>&, TCXSize& ASize) {
  const String name = AValue.AsString();
  // Each name is measured once. Measuring means selecting the font, which would be slow if
  // repeated for a long list whenever it asks for sizes.
  if (auto it = FFontHeights.find(name); it != FFontHeights.end()) {
    ASize.Height = it->second;
    return;
  }
  // A row is at least 16 pixels high. If the two texts measure 19 and 21, the row gets 21, and
  // that is what the cache keeps.
  ASize.Height = std::max(ASize.Height, 16);
  TCanvas* canvas = FBitmap->Canvas();
  const String saved = canvas->Font()->Name();
  try {
    canvas->Font()->SetName(name);
    ASize.Height = std::max(ASize.Height, canvas->TextHeight(name + " - "));
    ASize.Height = std::max(ASize.Height, canvas->TextHeight("(ABC)"));
    // Reached only when both measurements worked. If the font raises an exception, ASize keeps the
    // height found so far and nothing is cached, so the next request tries again.
    FFontHeights[name] = ASize.Height;
  } catch (const Exception&) {
  }
  // Runs after success and after a caught failure. The same canvas draws the lead text in
  // ListDrawValue, which relies on the original font being selected.
  canvas->Font()->SetName(saved);
}

void TFontNamePropertyEditor::ListDrawValue(const TValue& AValue, TCXGraphics& AGraphics, const Ref<IPaintObjects>&,
                                            const Ref<IPaintObjectSet>& APaintSet, const TCXRect& ARect, bool) {
  const String name = AValue.AsString(), lead = name + " - ";
  // An empty row returns before the bitmap is resized or any font is selected.
  if (ARect.Width <= 0 || ARect.Height <= 0) return;
  FBitmap->SetSize(ARect.Width, ARect.Height);
  TCanvas* canvas = FBitmap->Canvas();
  const String saved = canvas->Font()->Name();
  try {
    canvas->Font()->SetColor(APaintSet->GetFontColor());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(APaintSet->GetBackgroundColor());
    // The width must be taken while the original font is still selected, as that font draws the
    // lead. With a lead 60 pixels wide, the name starts at 2 and the sample at 62. The sample's
    // rectangle begins at 60, and the two pixels it clears fall on the trailing space of " - ".
    const int32_t w = canvas->TextWidth(lead);
    canvas->TextRect(TRect{0, 0, ARect.Width, ARect.Height}, 2, 1, lead);
    canvas->Font()->SetName(name);
    canvas->TextRect(TRect{w, 0, ARect.Width, ARect.Height}, w + 2, 1, "(ABC)");
    // The finished row is copied in one step. If the font fails earlier, this is skipped and the
    // row keeps what was there before, with no error raised during painting.
    AGraphics.DrawImage(*FBitmap->ToCXBitmap(), float(ARect.X), float(ARect.Y));
  } catch (const Exception&) {
  }
  canvas->Font()->SetName(saved);
}

// Known character sets appear by name, such as 0 as ANSI_CHARSET, and a value without a name
// appears as its number.
std::vector<String> TFontCharsetPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  std::vector<String> texts;
  for (const TValue& v : GetInstanceValues(AObjects)) {
    const uint8_t charset = uint8_t(v.AsOrdinal());
    String ident;
    texts.push_back(CharsetToIdent(charset, ident) ? ident : IntToStr(int32_t(charset)));
  }
  return texts;
}

// A known name is stored as its byte value; other text goes to the integer parser, which accepts
// the numbers that GetStringValues shows for unnamed sets.
void TFontCharsetPropertyEditor::SetStringValue(const String& AValue) {
  int32_t charset = 0;
  if (IdentToCharset(AValue, charset)) SetInstanceValues(TValue::From(uint8_t(charset)));
  else TBasicIntegerPropertyEditor::SetStringValue(AValue);
}

std::vector<String> TFontCharsetPropertyEditor::GetStringListValues() {
  std::vector<String> names;
  GetCharsetValues([&](const String& AName) { names.push_back(AName); });
  return names;
}

// ---------------------------------------------------------------------------
// Modal results and short-cuts

std::vector<String> TModalResultPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  std::vector<String> texts;
  for (const TValue& v : GetInstanceValues(AObjects)) {
    const int64_t r = v.AsOrdinal();
    // The table size is cast to a signed type so that a negative result compares as negative and
    // does not turn into a huge index. Thus 1 shows as mrOk, while 100 and -1 show as plain
    // numbers.
    texts.push_back(r >= 0 && r < int64_t(std::size(kModalResults)) ? String(kModalResults[r]) : IntToStr(r));
  }
  return texts;
}

void TModalResultPropertyEditor::SetStringValue(const String& AValue) {
  // Clearing the text means mrNone and is not passed on to the integer parser.
  if (AValue.empty()) {
    SetInstanceValues(TValue::From(int32_t{0}));
    return;
  }
  // Case does not matter: "MROK" matches at index 1, and 1 is stored. Text outside the table goes
  // to the base class, which lets custom results be typed as numbers.
  for (size_t i = 0; i < std::size(kModalResults); ++i)
    if (SameText(AValue, kModalResults[i])) {
      SetInstanceValues(TValue::From(int32_t(i)));
      return;
    }
  TBasicIntegerPropertyEditor::SetStringValue(AValue);
}

std::vector<String> TModalResultPropertyEditor::GetStringListValues() {
  return std::vector<String>(std::begin(kModalResults), std::end(kModalResults));
}

// Builds the offered short-cuts in display order: 52 letter combinations, 48 function keys, 6 for
// Insert and Delete and 2 with Back, 108 in all. Each is a virtual key code in the low byte with
// modifier flags above it, so Ctrl+A is 0x4041.
std::vector<uint16_t> StandardShortCuts() {
  std::vector<uint16_t> keys;
  for (uint16_t c = 'A'; c <= 'Z'; ++c) keys.push_back(scCtrl | c);
  for (uint16_t c = 'A'; c <= 'Z'; ++c) keys.push_back(scCtrl | scAlt | c);
  // These are Windows virtual key codes. Letters need no constants because their codes equal the
  // capital letters, and F1 + 11 reaches F12 at 0x7B.
  constexpr uint16_t F1 = 0x70, Insert = 0x2D, Delete = 0x2E, Back = 0x08;
  for (uint16_t mod : {uint16_t(0), uint16_t(scCtrl), uint16_t(scShift), uint16_t(scShift | scCtrl)})
    for (uint16_t f = 0; f < 12; ++f) keys.push_back(mod | (F1 + f));
  for (uint16_t k : {Insert, Delete})
    for (uint16_t mod : {uint16_t(0), uint16_t(scShift), uint16_t(scCtrl)}) keys.push_back(mod | k);
  keys.push_back(scAlt | Back);
  keys.push_back(scShift | scAlt | Back);
  return keys;
}

std::vector<String> TShortCutPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  std::vector<String> texts;
  for (const TValue& v : GetInstanceValues(AObjects)) {
    const TShortCut s = TShortCut(v.AsOrdinal());
    // Zero stands for no short-cut and gets a visible text, which SetStringValue accepts again.
    texts.push_back(s == 0 ? String("(None)") : ShortCutToText(s));
  }
  return texts;
}

void TShortCutPropertyEditor::SetStringValue(const String& AValue) {
  if (AValue.empty() || SameText(AValue, "(None)")) {
    SetInstanceValues(TValue::From(TShortCut(0)));
    return;
  }
  const TShortCut s = TextToShortCut(AValue);
  // Both ways of asking for no short-cut were handled above, so a zero at this point can only mean
  // that the text was not understood.
  if (s == 0) RaiseDesignError("Invalid property value");
  SetInstanceValues(TValue::From(s));
}

std::vector<String> TShortCutPropertyEditor::GetStringListValues() {
  std::vector<String> texts{"(None)"};
  for (uint16_t s : StandardShortCuts()) texts.push_back(ShortCutToText(s));
  return texts;
}

// ---------------------------------------------------------------------------
// Cursors

TCursorPropertyEditor::~TCursorPropertyEditor() { FreeObject(FBitmap); }

HRESULT TCursorPropertyEditor::QueryInterface(const TGUID& IID, void** Obj) {
  if (IID == IPropertyEditorInplace::IID) return AnswerField(FFormController, Obj);
  return TBasicIntegerPropertyEditor::QueryInterface(IID, Obj);
}

void TCursorPropertyEditor::InitCreate() {
  TBasicIntegerPropertyEditor::InitCreate();
  // The bitmap and the cursor size are set up before the published test, because the value row and
  // the list need them even when there is no in-place form.
  FBitmap = TBitmap::Create();
  FImageWidth = GetSystemMetrics(SM_CXCURSOR);
  FImageHeight = GetSystemMetrics(SM_CYCURSOR);
  FBitmap->SetSize(FImageWidth, FImageHeight);
  if (!IsPublishedMember(GetFirstMember())) return;
  FFormController = Ref<IPropertyEditorInplace>(TInplaceEditorFormController<TEnumCanvasInplaceForm>::Create(
      [this](const TCXRect&) { return MakeButtonBar(); },
      [](TEnumCanvasInplaceForm* AForm) { AForm->ArrangeButtons(); }));
}

// Builds the bar with one button per cursor that can be painted. Two glyph bitmaps serve all
// buttons: a highlighted one for the default value and a plain one for the rest. They are redrawn
// in every turn and freed on return, so AddButton must be done with the picture by then.
TEnumCanvasInplaceForm* TCursorPropertyEditor::MakeButtonBar() {
  TEnumCanvasInplaceForm* form = TEnumCanvasInplaceForm::Create(static_cast<TComponent*>(nullptr));
  form->SetBorderStyle(bsNone);
  form->SetPosition(poDesigned);
  form->SetHeight(25);
  form->OnButtonClick = TOnEnumButtonClick(this, &TCursorPropertyEditor::FormButtonClick);
  std::unique_ptr<TBitmap, void (*)(TBitmap*)> framed(NewGlyph(18, 18, clHighlight), [](TBitmap* B) { FreeObject(B); });
  // Clears the four corner pixels, which makes the highlighted square look slightly rounded.
  SetCorners(framed.get(), 0, 0, 17, 17, kGlyphTransparent);
  std::unique_ptr<TBitmap, void (*)(TBitmap*)> plain(NewGlyph(16, 16, clWhite), [](TBitmap* B) { FreeObject(B); });
  const String current = FirstText(GetStringValues());
  FValues = GetStringListValues();
  const String def = GetDefaultStringValue();
  const bool hasDefault = GetHasDefault();
  for (const String& name : FValues) {
    const int32_t number = CursorNumber(name);
    // This call also paints the cursor into FBitmap, which DrawImage reads below, so it cannot be
    // moved behind it.
    if (!PaintCursor(number, clWindow, true)) continue; // a name without a cursor gets no button
    const bool isDefault = hasDefault && name == def;
    TBitmap* glyph = isDefault ? framed.get() : plain.get();
    TCXGraphics* g = glyph->Canvas()->Graphics();
    const TCXInterpolationMode mode = g->GetInterpolationMode();
    g->SetInterpolationMode(InterpolationModeHighQuality);
    // The cursor is scaled from its system size to 16 x 16. On the 18 x 18 glyph this leaves one
    // pixel of highlight around it, and the opaque picture fully covers the cursor of the previous
    // turn.
    g->DrawImage(*FBitmap->ToCXBitmap(), isDefault ? TCXRectF{1, 1, 16, 16} : TCXRectF{0, 0, 16, 16});
    g->SetInterpolationMode(mode);
    // The button carries the cursor number, which FormButtonClick gets back and UpdateInplace uses
    // to find the selected button.
    form->AddButton(glyph, name, name == current, number, 16);
  }
  return form;
}

// Paints the cursor at system size over AColor into FBitmap, from which the callers copy it. When
// there is no such cursor it returns false before touching the bitmap, and the callers then skip
// their drawing.
bool TCursorPropertyEditor::PaintCursor(int32_t ACursor, TColor AColor, bool AFramed) {
  const HCURSOR cursor = Screen->Cursors(TCursor(ACursor));
  if (!cursor) return false;
  FBitmap->SetSize(FImageWidth, FImageHeight);
  TCanvas* canvas = FBitmap->Canvas();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(AColor);
  canvas->FillRect(TRect{0, 0, FImageWidth, FImageHeight});
  if (AFramed) {
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetColor(RGB(230, 230, 230));
    // A clear brush keeps Rectangle from filling over the background just painted. It stays on the
    // canvas afterwards, which is why each call sets bsSolid again before FillRect.
    canvas->Brush()->SetStyle(bsClear);
    canvas->Rectangle(0, 0, FImageWidth, FImageHeight);
  }
  DrawIcon(canvas->Handle(), 0, 0, cursor);
  return true;
}

// Stores first and then updates the forms, since UpdateInplace reads the value back from the
// instances.
void TCursorPropertyEditor::SetInstanceValues(const TValue& AValue) {
  TBasicIntegerPropertyEditor::SetInstanceValues(AValue);
  UpdateInplace();
}

void TCursorPropertyEditor::UpdateInplace() {
  const TValue v = FirstValue(this);
  if (v.IsEmpty()) return;
  for (const TInplaceFormInfo<TEnumCanvasInplaceForm>& info : FormsOf<TEnumCanvasInplaceForm>(FFormController))
    if (info.Form) info.Form->SetSelectedValue(int32_t(v.AsOrdinal()));
}

String TCursorPropertyEditor::GetDefaultStringValue() {
  const TValue d = GetDefaultValue();
  return d.IsEmpty() ? String() : CursorToString(TCursor(d.AsOrdinal()));
}

std::vector<String> TCursorPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  std::vector<String> texts;
  for (const TValue& v : GetInstanceValues(AObjects))
    texts.push_back(v.IsEmpty() ? String() : CursorToString(TCursor(v.AsOrdinal())));
  return texts;
}

// An identifier such as crHandPoint is stored as its number, -21; other text is tried as an
// integer by the base class.
void TCursorPropertyEditor::SetStringValue(const String& AValue) {
  int32_t c = 0;
  if (IdentToCursor(AValue, c)) SetInstanceValues(TValue::From(TCursor(c)));
  else TBasicIntegerPropertyEditor::SetStringValue(AValue);
}

std::vector<String> TCursorPropertyEditor::GetStringListValues() {
  std::vector<String> names;
  GetCursorValues([&](const String& AName) { names.push_back(AName); });
  return names;
}

void TCursorPropertyEditor::DrawValue(TCXGraphics& AGraphics, const Ref<IPaintObjects>&, const Ref<IPaintObjectSet>&,
                                      TCXRect& ARect, bool&) {
  std::vector<TValue> values = GetInstanceValues();
  if (!values.empty() && !values.front().IsEmpty() && PaintCursor(int32_t(values.front().AsOrdinal()), clWhite, true)) {
    // The graphics object belongs to the caller, so its interpolation mode is put back after the
    // scaled drawing.
    const TCXInterpolationMode mode = AGraphics.GetInterpolationMode();
    AGraphics.SetInterpolationMode(InterpolationModeHighQuality);
    AGraphics.DrawImage(*FBitmap->ToCXBitmap(), TCXRectF{float(ARect.X), float(ARect.Y), 16, 16});
    AGraphics.SetInterpolationMode(mode);
  }
  // The rectangle is narrowed even when no cursor was drawn, so the text starts at the same place
  // in every case.
  GetEditRectangle(ARect);
}

void TCursorPropertyEditor::ListGetSize(const TValue& AValue, TCXGraphics& AGraphics,
                                        const Ref<IPaintObjects>& APaintObjects, const Ref<IPaintObjectSet>&,
                                        TCXSize& ASize) {
  const String text = AValue.AsString();
  const TCXSizeF measured =
      AGraphics.MeasureString(text, *ListFont(APaintObjects, text == GetDefaultStringValue()));
  // Leaves two pixels around the cursor on each side: a 32 pixel cursor needs 36 in height and
  // width. The height is set outright, not grown from the incoming value, and the extra width is
  // what ListDrawValue later cuts off before the text.
  ASize.Height = std::max(FImageHeight + 4, static_cast<int32_t>(std::lround(measured.Height)));
  ASize.Width += FImageWidth + 4;
}

void TCursorPropertyEditor::ListDrawValue(const TValue& AValue, TCXGraphics& AGraphics,
                                          const Ref<IPaintObjects>& APaintObjects,
                                          const Ref<IPaintObjectSet>& APaintSet, const TCXRect& ARect, bool) {
  const String text = AValue.AsString();
  FillBackground(AGraphics, APaintSet, ARect);
  // The cursor is drawn at full size here, over the row's own background colour, so no box shows
  // around it in a selected row.
  if (PaintCursor(CursorNumber(text), APaintSet->GetBackgroundColor(), false))
    AGraphics.DrawImage(*FBitmap->ToCXBitmap(), float(ARect.X + 2), float(ARect.Y + 2));
  TCXRect r = ARect;
  r.X += FImageWidth + 4;
  r.Width -= FImageWidth + 4;
  DrawListText(AGraphics, text, *ListFont(APaintObjects, text == GetDefaultStringValue()), APaintObjects, APaintSet, r);
}

// Turns the number back into text and goes through SetStringValue, so a click takes the same path
// as typing the name.
void TCursorPropertyEditor::FormButtonClick(int32_t, int32_t AIntValue) {
  // The button's own value: buttons of names without a cursor are skipped, so
  // an index into the names would miss after a skip.
  SetStringValue(CursorToString(TCursor(AIntValue)));
  RepaintLastRow<TEnumCanvasInplaceForm>(FFormController);
}

// ---------------------------------------------------------------------------
// Drawn enumerations

TCanvasEnumerationPropertyEditor::~TCanvasEnumerationPropertyEditor() { FreeObject(FBitmap); }

void TCanvasEnumerationPropertyEditor::InitCreate() {
  TEnumPropertyEditor::InitCreate();
  // One bitmap for all samples of this editor; the destructor frees it.
  FBitmap = TBitmap::Create();
}

void TCanvasEnumerationPropertyEditor::ListGetSize(const TValue& AValue, TCXGraphics& AGraphics,
                                                   const Ref<IPaintObjects>& APaintObjects,
                                                   const Ref<IPaintObjectSet>&, TCXSize& ASize) {
  const String text = AValue.AsString();
  GrowToText(AGraphics, text, *ListFont(APaintObjects, text == GetDefaultStringValue()), ASize);
}

HRESULT TCanvasInplaceEnumerationPropertyEditor::QueryInterface(const TGUID& IID, void** Obj) {
  if (IID == IPropertyEditorInplace::IID) return AnswerField(FFormController, Obj);
  return TCanvasEnumerationPropertyEditor::QueryInterface(IID, Obj);
}

void TCanvasInplaceEnumerationPropertyEditor::InitCreate() {
  TCanvasEnumerationPropertyEditor::InitCreate();
  if (!IsPublishedMember(GetFirstMember())) return;
  // The controller calls the first function to obtain a form and the second to lay out its
  // buttons. Both are created only for a published member, and the first holds this editor as a
  // plain pointer.
  FFormController = Ref<IPropertyEditorInplace>(TInplaceEditorFormController<TEnumCanvasInplaceForm>::Create(
      [this](const TCXRect& ARect) { return MakeButtonBar(ARect); },
      [](TEnumCanvasInplaceForm* AForm) { AForm->ArrangeButtons(); }));
}

TEnumCanvasInplaceForm* TCanvasInplaceEnumerationPropertyEditor::MakeButtonBar(const TCXRect& ARect) {
  TEnumCanvasInplaceForm* form = TEnumCanvasInplaceForm::Create(static_cast<TComponent*>(nullptr));
  form->SetBorderStyle(bsNone);
  form->SetPosition(poDesigned);
  form->SetHeight(25);
  form->OnButtonClick = TOnEnumButtonClick(this, &TCanvasInplaceEnumerationPropertyEditor::FormButtonClick);
  auto freeing = [](TBitmap* B) { FreeObject(B); };
  std::unique_ptr<TBitmap, decltype(freeing)> framed(NewGlyph(18, 19, kGlyphTransparent), freeing);
  // FillRect leaves out the right and bottom edges, so this fills the pixels 1 to 16 across and 2
  // to 17 down, a 16 x 16 square. SetCorners below takes inclusive coordinates and hence gets 16
  // and 17.
  framed->Canvas()->Brush()->SetColor(clHighlight);
  framed->Canvas()->FillRect(TRect{1, 2, 17, 18});
  SetCorners(framed.get(), 1, 2, 16, 17, kGlyphTransparent);
  std::unique_ptr<TBitmap, decltype(freeing)> plain(NewGlyph(17, 17, kGlyphTransparent), freeing);
  const String current = FirstText(GetStringValues());
  FValues = GetStringListValues();
  const String def = GetDefaultStringValue();
  const bool hasDefault = GetHasDefault();
  for (size_t i = 0; i < FValues.size(); ++i) {
    // The height is capped at 17 so that a tall row does not give a sample too big for the glyphs.
    // The cap yields a sample 15 pixels square.
    PaintSample(std::min(ARect.Height, 17), FValues[i]);
    const int32_t w = FBitmap->Width(), h = FBitmap->Height();
    const bool isDefault = hasDefault && FValues[i] == def;
    TBitmap* glyph = isDefault ? framed.get() : plain.get();
    // With a 15 pixel sample, w / 2 is 7, so it lands at (2, 3) on the highlighted glyph and at
    // (1, 2) on the plain one. All samples of a bar have the same size, so each covers the one
    // drawn before it on the reused glyph.
    if (isDefault) glyph->Canvas()->Draw(9 - w / 2, 10 - h / 2, FBitmap);
    else glyph->Canvas()->Draw(8 - w / 2, 9 - h / 2, FBitmap);
    // The button's value is its index, while UpdateInplace selects by the ordinal of the property.
    // The two agree only as long as the names are listed in ordinal order starting at 0.
    form->AddButton(glyph, FValues[i], FValues[i] == current, int32_t(i), 16);
  }
  return form;
}

// The new value must be in the instances before UpdateInplace runs, because the buttons are set
// from what it reads there.
void TCanvasInplaceEnumerationPropertyEditor::SetInstanceValues(const TValue& AValue) {
  TCanvasEnumerationPropertyEditor::SetInstanceValues(AValue);
  UpdateInplace();
}

void TCanvasInplaceEnumerationPropertyEditor::UpdateInplace() {
  const TValue v = FirstValue(this);
  if (v.IsEmpty()) return;
  for (const TInplaceFormInfo<TEnumCanvasInplaceForm>& info : FormsOf<TEnumCanvasInplaceForm>(FFormController))
    if (info.Form) info.Form->SetSelectedValue(int32_t(v.AsOrdinal()));
}

// Leaves a one pixel margin around the sample: a row 18 high gets a 16 x 16 bitmap. DrawItemGen
// receives the rectangle of the whole cell, 18 x 18, and DrawItem subtracts the same 2 again. The
// minimum of 1 keeps the bitmap from getting a zero or negative size.
void TCanvasInplaceEnumerationPropertyEditor::PaintSample(int32_t AHeight, const String& AName) {
  const int32_t s = std::max(AHeight - 2, 1);
  FBitmap->SetSize(s, s);
  DrawItemGen(FBitmap->Canvas(), TCXRect{0, 0, s + 2, AHeight}, AName);
}

void TCanvasInplaceEnumerationPropertyEditor::DrawValue(TCXGraphics& AGraphics, const Ref<IPaintObjects>&,
                                                        const Ref<IPaintObjectSet>&, TCXRect& ARect, bool&) {
  const String name = FirstText(GetStringValues());
  if (!name.empty()) {
    PaintSample(ARect.Height, name);
    AGraphics.DrawImage(*FBitmap->ToCXBitmap(), float(ARect.X + 1), float(ARect.Y + 1));
  }
  // Done without a sample too, so the text does not jump when the value is empty.
  GetEditRectangle(ARect);
}

void TCanvasInplaceEnumerationPropertyEditor::ListDrawValue(const TValue& AValue, TCXGraphics& AGraphics,
                                                            const Ref<IPaintObjects>& APaintObjects,
                                                            const Ref<IPaintObjectSet>& APaintSet,
                                                            const TCXRect& ARect, bool) {
  const String name = AValue.AsString();
  FillBackground(AGraphics, APaintSet, ARect);
  PaintSample(ARect.Height, name);
  AGraphics.DrawImage(*FBitmap->ToCXBitmap(), float(ARect.X + 1), float(ARect.Y + 1));
  TCXRect r = ARect;
  // The sample takes a square of the row's height: in a row 18 high it covers 16 pixels from
  // offset 1, and the name starts at 18.
  r.X += ARect.Height;
  r.Width -= ARect.Height;
  DrawListText(AGraphics, name, *ListFont(APaintObjects, name == GetDefaultStringValue()), APaintObjects, APaintSet, r);
}

void TCanvasInplaceEnumerationPropertyEditor::FormButtonClick(int32_t AIndex, int32_t) {
  // The index refers to FValues as MakeButtonBar filled it, where every name has a button. An
  // index outside that list is ignored.
  if (AIndex < 0 || size_t(AIndex) >= FValues.size()) return;
  SetStringValue(FValues[size_t(AIndex)]);
  RepaintLastRow<TEnumCanvasInplaceForm>(FFormController);
}

namespace {

// Looks a name up in the type information of E. GetEnumValue gives a negative number for an
// unknown name; the result is then false and AStyle stays unassigned, so callers must test before
// using it.
template <class E> bool StyleOf(const String& AName, E& AStyle) {
  const int64_t v = GetEnumValue(TypeInfo<E>(), AName);
  if (v < 0) return false;
  AStyle = E(v);
  return true;
}

TCXHatchStyle HatchOf(TBrushStyle AStyle) {
  switch (AStyle) {
  case bsHorizontal: return HatchStyleHorizontal;
  case bsVertical: return HatchStyleVertical;
  case bsFDiagonal: return HatchStyleBackwardDiagonal; // GDI's forward diagonal falls from left to right
  case bsBDiagonal: return HatchStyleForwardDiagonal;
  case bsCross: return HatchStyleCross;
  // Takes the diagonal cross and whatever has no case above. DrawItem keeps bsSolid and bsClear
  // away from this function, as neither is a hatch.
  default: return HatchStyleDiagonalCross;
  }
}

} // namespace

// Turns the name back into the enumeration value; a name that does not belong to the type draws
// nothing.
void TBrushStylePropertyEditor::DrawItemGen(TCanvas* ACanvas, const TCXRect& ARect, const String& AName) {
  TBrushStyle style;
  if (StyleOf(AName, style)) DrawItem(ACanvas, ARect, style);
}

// Works in three layers: window background, then the pattern or plain fill, then the outline. The
// outline comes last so that the pattern does not cover it, and it uses a clear brush so that it
// does not erase the pattern.
void TBrushStylePropertyEditor::DrawItem(TCanvas* ACanvas, const TCXRect& ARect, TBrushStyle AStyle) {
  const int32_t s = ARect.Height - 2;
  ACanvas->Brush()->SetStyle(bsSolid);
  ACanvas->Brush()->SetColor(clWindow);
  ACanvas->FillRect(TRect{0, 0, s, s});
  if (AStyle != bsSolid && AStyle != bsClear) {
    TCXHatchBrush hatch(HatchOf(AStyle), ColorToAlphaColor(clWindowText), ColorToAlphaColor(clWindow));
    ACanvas->Graphics()->FillRectangle(hatch, 0, 0, float(s), float(s));
  } else {
    // The two styles without a pattern differ by fill colour: bsClear shows an empty box and
    // bsSolid a box filled with the text colour.
    ACanvas->Brush()->SetColor(AStyle == bsClear ? clWindow : clWindowText);
    ACanvas->FillRect(TRect{0, 0, s, s});
  }
  ACanvas->Pen()->SetStyle(psSolid);
  ACanvas->Pen()->SetColor(clWindowText);
  ACanvas->Brush()->SetStyle(bsClear);
  ACanvas->Rectangle(0, 0, s, s);
}

void TPenStylePropertyEditor::DrawItemGen(TCanvas* ACanvas, const TCXRect& ARect, const String& AName) {
  TPenStyle style;
  if (StyleOf(AName, style)) DrawItem(ACanvas, ARect, style);
}

// Draws the same rectangle twice, first as a solid light grey line and then in the style itself.
// The grey shows through the gaps of dashed and dotted styles, and psClear still leaves a faint
// box.
void TPenStylePropertyEditor::DrawItem(TCanvas* ACanvas, const TCXRect& ARect, TPenStyle AStyle) {
  const int32_t s = ARect.Height - 2;
  ACanvas->Brush()->SetStyle(bsSolid);
  ACanvas->Brush()->SetColor(clWindow);
  ACanvas->FillRect(TRect{0, 0, s, s});
  ACanvas->Brush()->SetStyle(bsClear);
  ACanvas->Pen()->SetStyle(psSolid);
  ACanvas->Pen()->SetColor(RGB(237, 237, 237));
  ACanvas->Rectangle(0, 0, s, s);
  ACanvas->Pen()->SetStyle(AStyle);
  ACanvas->Pen()->SetColor(clWindowText);
  ACanvas->Rectangle(0, 0, s, s);
  // Puts the solid style back, since the pen belongs to the bitmap's canvas, which is used again
  // for the next sample.
  ACanvas->Pen()->SetStyle(psSolid);
}

// ---------------------------------------------------------------------------
// Fonts

void TFontPropertyEditor::Execute(const Ref<IInterface>&) {
  // Collects the fonts before the dialog opens. An empty value becomes a null pointer and an
  // object of another class fails the cast, so one test drops both. Without any font left, no
  // dialog appears.
  std::vector<TFont*> fonts;
  for (const TValue& v : GetInstanceValues())
    if (auto* font = dynamic_cast<TFont*>(v.IsEmpty() ? nullptr : v.AsObject())) fonts.push_back(font);
  if (fonts.empty()) return;
  TFontDialog* dialog = TFontDialog::Create(Application);
  try {
    dialog->SetFont(fonts.front());
    TFontDialogOptions options = dialog->Options();
    options.Include(fdForceFontExist); // the help button has no counterpart here
    dialog->SetOptions(options);
    if (dialog->Execute()) {
      // The dialog started from the first font, but confirming copies the complete result into
      // every collected font. The font objects are changed in place and SetInstanceValues is not
      // involved, so Modified has to be called here to report the change.
      for (TFont* font : fonts) font->Assign(dialog->Font());
      Modified();
    }
  } catch (...) {
    FreeObject(dialog);
    throw;
  }
  FreeObject(dialog);
}

} // namespace Korvane
