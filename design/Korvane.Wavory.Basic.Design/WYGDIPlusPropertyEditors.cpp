/*
 * Draws small previews of brush, pen and gradient settings beside their names, in the inspector's
 * rows, its drop-down lists and a strip of buttons. DrawValue and ListDrawValue go through
 * PaintRowPreview, which sets the preview box, calls the class's DrawPreview and adds the frame;
 * MakeStrip calls DrawPreview itself on button bitmaps. For the enumerated settings the name
 * becomes an ordinal through OrdinalOf, and a negative one leaves the box empty. A click on a
 * button comes back as an index into FValues, which MakeStrip filled, and new values are passed on
 * to the open strips.
 */
#include "WYGDIPlusPropertyEditors.h"

#include <memory>
#include <span>

#include "Canvexa.h"
#include "Korvane.Design.EditorSupport.h"
#include "Korvane.Design.Inplace.h"
#include "Korvane.Design.h"
#include "Korvane.VCL.InplaceFormUnits.h"
#include "KVGDIPlusValues.h"
#include "System.PackageInfo.h"
#include "System.Resources.h"
#include "Vcl.Graphics.h"

namespace Korvane {

using namespace EditorSupport;

KV_CLASS_IMPL(TWYBasicPropertyEditor)
KV_CLASS_IMPL(TWYGPPropertyEditor)
KV_CLASS_IMPL(TWYHatchedPropertyEditor)
KV_CLASS_IMPL(TWYWrapModePropertyEditor)
KV_CLASS_IMPL(TWYBrushTypePropertyEditor)
KV_CLASS_IMPL(TWYDashStylePropertyEditor)
KV_CLASS_IMPL(TWYPenAlignmentPropertyEditor)
KV_CLASS_IMPL(TWYLineJoinPropertyEditor)
KV_CLASS_IMPL(TWYLinearGradientPropertyEditor)

namespace {

constexpr TAlphaColor kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000, kBlue = 0xFF0000FF;
// Close to black but equal to neither kBlack nor kWhite, so marked corners stay distinct from what
// the previews draw in those colours.
constexpr TColor kGlyphCorner = RGB(1, 2, 3);

TCXRectF ToF(const TCXRect& R) { return TCXRectF{float(R.X), float(R.Y), float(R.Width), float(R.Height)}; }

void Fill(TCXGraphics& AGraphics, const TCXBrush& ABrush, const TCXRect& R) { AGraphics.FillRectangle(ABrush, ToF(R)); }

void Outline(TCXGraphics& AGraphics, const TCXRect& R) {
  // The frame reaches column X + Width and row Y + Height, so a box of w by 16 touches w + 1 by 17
  // pixels, the size of the plain glyph in MakeStrip.
  TCXPen pen(kBlack, 1);
  AGraphics.DrawRectangle(pen, float(R.X), float(R.Y), float(R.Width), float(R.Height));
}

// The preview of a row or entry rectangle: X + 1, Y + 1, 2H - 4 by H - 2,
// framed unless the painter framed it itself.
template <class P> void PaintRowPreview(TCXGraphics& AGraphics, const TCXRect& ARow, P APaint) {
  // A row 20 high gives a box of 36 by 18. The flag starts true, so a painter that leaves it
  // alone, or returns without drawing, still gets a frame.
  const TCXRect r{ARow.X + 1, ARow.Y + 1, 2 * ARow.Height - 4, ARow.Height - 2};
  bool border = true;
  APaint(AGraphics, border, r);
  if (border) Outline(AGraphics, r);
}

void NarrowToText(TCXRect& ARect) {
  // A row at 0, 200 wide and 20 high, leaves the text 160 pixels from column 40, clear of the
  // preview's frame, which ends at column 37.
  ARect.X += 2 * ARect.Height;
  ARect.Width -= 2 * ARect.Height;
}

// Background, preview, then the text (bold for the default) right of 2H.
template <class P> void PaintListEntry(TCXGraphics& AGraphics, const String& AText, bool AIsDefault,
                                       const Ref<IPaintObjects>& APaintObjects, const Ref<IPaintObjectSet>& APaintSet,
                                       const TCXRect& ARect, P APaint) {
  FillBackground(AGraphics, APaintSet, ARect);
  PaintRowPreview(AGraphics, ARect, APaint);
  TCXRect text = ARect;
  NarrowToText(text);
  DrawListText(AGraphics, AText, *ListFont(APaintObjects, AIsDefault), APaintObjects, APaintSet, text);
}

// A texture brush over a preview picture, its origin moved to (X, Y).
Ref<TCXTextureBrush> Texture(const String& AName, TCXWrapMode AMode, float X, float Y) {
  Ref<TCXTextureBrush> brush(TCXTextureBrush::Create(WYGDIPlusPreviewBitmap(AName), AMode));
  // A texture is laid out from the canvas's origin; without the shift, the part shown would depend
  // on where the row stands.
  brush->TranslateTransform(X, Y);
  return brush;
}

} // namespace

void PaintInvalidParameters(TCXGraphics& AGraphics) {
  const CXFont font(TCXFont::Create("Microsoft Sans Serif", 16.0f, FontStyleRegular));
  AGraphics.DrawString("Invalid Parameters", *font, TPointF{5, 2}, nullptr, TCXSolidBrush(kRed));
}

CXImage WYGDIPlusPreviewBitmap(const String& AName) {
  // The address of a function in this module finds the module, so the pictures come from this
  // package and not from the program that loaded it. The lookup is made once.
  static const HMODULE home = FindHInstance(reinterpret_cast<const void*>(&WYGDIPlusPropertyEditors::Register));
  std::span<const uint8_t> bytes;
  if (!FindResource(home, RT_BITMAP, AName, bytes)) throw EInvalidOperation("No bitmap resource " + AName);
  return TCXImage::FromBytes(bytes);
}

// ---------------------------------------------------------------------------
// Dialog editors of list-like settings

void TWYBasicPropertyEditor::DrawValue(TCXGraphics& AGraphics, const Ref<IPaintObjects>&,
                                       const Ref<IPaintObjectSet>&, TCXRect& ARect, bool&) {
  const String text = FirstText(GetStringValues());
  // The preview needs the full row: narrowing ARect first would push it into the text area. The
  // caller gets the narrowed rectangle back.
  PaintRowPreview(AGraphics, ARect, [&](TCXGraphics& G, bool& B, const TCXRect& R) { DrawPreview(text, G, B, R); });
  GetEditRectangle(ARect);
}

void TWYBasicPropertyEditor::GetEditRectangle(TCXRect& ARect) { NarrowToText(ARect); }

void TWYBasicPropertyEditor::ListGetSize(const TValue& AValue, TCXGraphics& AGraphics,
                                         const Ref<IPaintObjects>& APaintObjects, const Ref<IPaintObjectSet>&,
                                         TCXSize& ASize) {
  const String text = AValue.AsString();
  // Raises a smaller height to 16 and keeps a larger one. The text is measured in the font
  // ListDrawValue uses, bold for the default, so that it fits.
  ASize.Height = std::max(ASize.Height, 16);
  GrowToText(AGraphics, text, *ListFont(APaintObjects, text == GetDefaultStringValue()), ASize);
}

void TWYBasicPropertyEditor::ListDrawValue(const TValue& AValue, TCXGraphics& AGraphics,
                                           const Ref<IPaintObjects>& APaintObjects,
                                           const Ref<IPaintObjectSet>& APaintSet, const TCXRect& ARect, bool) {
  const String text = AValue.AsString();
  PaintListEntry(AGraphics, text, text == GetDefaultStringValue(), APaintObjects, APaintSet, ARect,
                 [&](TCXGraphics& G, bool& B, const TCXRect& R) { DrawPreview(text, G, B, R); });
}

std::vector<bool> TWYBasicPropertyEditor::DefaultsWhenEmpty(const TObjectList* AObjects,
                                                          const std::function<bool(TObject*)>& AIsEmpty) {
  // Returns one flag per value, in the same order. A stored answer wins; where there is none, or
  // the stored list is shorter, AIsEmpty decides, and it must accept null because an empty value
  // reaches it as null.
  const std::vector<TIsDefaultByStrored> stored = GetIsDefaultsByStored(AObjects);
  const std::vector<TValue> values = GetInstanceValues(AObjects);
  std::vector<bool> defaults;
  for (size_t i = 0; i < values.size(); ++i)
    defaults.push_back(i < stored.size() && stored[i].HasStored
                           ? stored[i].IsDefault
                           : AIsEmpty(values[i].IsEmpty() ? nullptr : values[i].AsObject()));
  return defaults;
}

TObject* TWYBasicPropertyEditor::FirstObject() {
  const TValue v = FirstValue(this);
  return v.IsEmpty() ? nullptr : v.AsObject();
}

// ---------------------------------------------------------------------------
// Enumerated settings

HRESULT TWYGPPropertyEditor::QueryInterface(const TGUID& IID, void** Obj) {
  // The in-place interface is answered by the controller in FFormController, which InitCreate
  // makes; other interfaces go to the base class.
  if (IID == IPropertyEditorInplace::IID) return AnswerField(FFormController, Obj);
  return TEnumPropertyEditor::QueryInterface(IID, Obj);
}

void TWYGPPropertyEditor::InitCreate() {
  TEnumPropertyEditor::InitCreate();
  // The first function builds a strip, the second arranges the buttons of one. The first captures
  // this, so no strip may be built once the editor is gone.
  FFormController = Ref<IPropertyEditorInplace>(TInplaceEditorFormController<TEnumCanvasInplaceForm>::Create(
      [this](const TCXRect&) { return MakeStrip(); },
      [](TEnumCanvasInplaceForm* AForm) { AForm->ArrangeButtons(); }));
}

// A missing link gives -1: no member, no type information, or a type that is not an enumeration.
// The previews test for a negative result before they cast it to an enum.
int64_t TWYGPPropertyEditor::OrdinalOf(const String& AName) {
  Ref<IMemberInfo> member = GetFirstMember();
  Ref<ITypeInfo> type = member ? member->GetTypeInfo() : Ref<ITypeInfo>();
  Ref<IEnumerationTypeInfo> names = type ? type.Query<IEnumerationTypeInfo>() : Ref<IEnumerationTypeInfo>();
  return names ? names->GetValueOf(AName) : -1;
}

TEnumCanvasInplaceForm* TWYGPPropertyEditor::MakeStrip() {
  TEnumCanvasInplaceForm* form = TEnumCanvasInplaceForm::Create(static_cast<TComponent*>(nullptr));
  form->SetBorderStyle(bsNone);
  form->SetPosition(poDesigned);
  form->SetHeight(25);
  form->OnButtonClick = TOnEnumButtonClick(this, &TWYGPPropertyEditor::FormButtonClick);
  const int32_t w = GetPreviewWidth();
  auto freeing = [](TBitmap* B) { FreeObject(B); };
  // The default's glyph: highlight, two pixels larger, corners marked.
  std::unique_ptr<TBitmap, decltype(freeing)> framed(NewGlyph(w + 3, 19, clHighlight), freeing);
  SetCorners(framed.get(), 0, 0, w + 2, 18, kGlyphCorner);
  // Both bitmaps serve only while the strip is built: this one is repainted for each name that is
  // not the default, and both are freed on return.
  std::unique_ptr<TBitmap, decltype(freeing)> plain(NewGlyph(w + 1, 17, clWhite), freeing);
  const String current = FirstText(GetStringValues());
  // Kept in the field because each button carries its index i, and FormButtonClick looks the name
  // up by it.
  FValues = GetStringListValues();
  const String def = GetDefaultStringValue();
  const bool hasDefault = GetHasDefault();
  for (size_t i = 0; i < FValues.size(); ++i) {
    const String& name = FValues[i];
    const bool isDefault = hasDefault && name == def;
    TBitmap* glyph = isDefault ? framed.get() : plain.get();
    if (!isDefault) {
      // Wipes the preceding name's preview and corner marks from the shared bitmap.
      glyph->Canvas()->Brush()->SetStyle(bsSolid);
      glyph->Canvas()->Brush()->SetColor(clWhite);
      glyph->Canvas()->FillRect(TRect{0, 0, w + 1, 17});
    }
    TCXGraphics& g = *glyph->Canvas()->Graphics();
    // With w 32 the default's glyph is 35 by 19 and its preview frame covers columns 1 to 33 and
    // rows 1 to 17, which leaves a one-pixel highlight ring.
    const TCXRect r = isDefault ? TCXRect{1, 1, w, 16} : TCXRect{0, 0, w, 16};
    bool border = true;
    DrawPreview(name, g, border, r);
    if (border) Outline(g, r);
    // The preview has to be in the bitmap before SetCorners marks it and AddButton receives it.
    g.Flush();
    // The bottom-left pixel is the button's colour key: the corners get the
    // key colour, so the frame's and the previews' black stays visible.
    if (!isDefault) SetCorners(glyph, 0, 0, w, 16, kGlyphCorner);
    form->AddButton(glyph, name, name == current, int32_t(i), w);
  }
  return form;
}

void TWYGPPropertyEditor::SetInstanceValues(const TValue& AValue) {
  // The base class sets the value first and it is then read back, so the strips follow what the
  // first object holds. An empty value leaves their selection alone.
  TEnumPropertyEditor::SetInstanceValues(AValue);
  const TValue v = FirstValue(this);
  if (v.IsEmpty()) return;
  for (const TInplaceFormInfo<TEnumCanvasInplaceForm>& info : FormsOf<TEnumCanvasInplaceForm>(FFormController))
    if (info.Form) info.Form->SetSelectedValue(int32_t(v.AsOrdinal()));
}

void TWYGPPropertyEditor::FormButtonClick(int32_t AIndex, int32_t) {
  if (AIndex < 0 || size_t(AIndex) >= FValues.size()) return;
  SetStringValue(FValues[size_t(AIndex)]);
  RepaintLastRow<TEnumCanvasInplaceForm>(FFormController);
}

void TWYGPPropertyEditor::DrawValue(TCXGraphics& AGraphics, const Ref<IPaintObjects>&, const Ref<IPaintObjectSet>&,
                                    TCXRect& ARect, bool&) {
  const String text = FirstText(GetStringValues());
  PaintRowPreview(AGraphics, ARect, [&](TCXGraphics& G, bool& B, const TCXRect& R) { DrawPreview(text, G, B, R); });
  GetEditRectangle(ARect);
}

void TWYGPPropertyEditor::GetEditRectangle(TCXRect& ARect) { NarrowToText(ARect); }

void TWYGPPropertyEditor::ListGetSize(const TValue& AValue, TCXGraphics& AGraphics,
                                      const Ref<IPaintObjects>& APaintObjects, const Ref<IPaintObjectSet>&,
                                      TCXSize& ASize) {
  const String text = AValue.AsString();
  if (ASize.Height == 0) ASize.Height = 16;
  GrowToText(AGraphics, text, *ListFont(APaintObjects, text == GetDefaultStringValue()), ASize);
  // Reached with no width even after the text was measured: a height of 16 then gives 32, the
  // space NarrowToText reserves for the preview.
  if (ASize.Width == 0) ASize.Width = 2 * ASize.Height;
}

void TWYGPPropertyEditor::ListDrawValue(const TValue& AValue, TCXGraphics& AGraphics,
                                        const Ref<IPaintObjects>& APaintObjects,
                                        const Ref<IPaintObjectSet>& APaintSet, const TCXRect& ARect, bool) {
  const String text = AValue.AsString();
  PaintListEntry(AGraphics, text, text == GetDefaultStringValue(), APaintObjects, APaintSet, ARect,
                 [&](TCXGraphics& G, bool& B, const TCXRect& R) { DrawPreview(text, G, B, R); });
}

// ---------------------------------------------------------------------------
// Previews (R = X, Y, W, H; v the value's ordinal)

void TWYHatchedPropertyEditor::DrawPreview(const String& AText, TCXGraphics& AGraphics, bool&, const TCXRect& R) {
  const int64_t v = OrdinalOf(AText);
  if (v < 0) return;
  Fill(AGraphics, TCXHatchBrush(TCXHatchStyle(v), kBlack, kWhite), R);
}

void TWYWrapModePropertyEditor::DrawPreview(const String& AText, TCXGraphics& AGraphics, bool&, const TCXRect& R) {
  const int64_t v = OrdinalOf(AText);
  if (v < 0) return;
  // The shift puts a tile's corner on the box's corner, so a wrap mode looks the same in a row, a
  // list or a button.
  Fill(AGraphics, *Texture("WYGDIPLUSEDITORTILE", TCXWrapMode(v), float(R.X), float(R.Y)), R);
}

void TWYBrushTypePropertyEditor::DrawPreview(const String& AText, TCXGraphics& AGraphics, bool&, const TCXRect& R) {
  const int64_t v = OrdinalOf(AText);
  if (v < 0) return;
  switch (v) {
  case BrushTypeHatchFill: Fill(AGraphics, TCXHatchBrush(HatchStyleOutlinedDiamond, kBlack, kWhite), R); break;
  case BrushTypeTextureFill: {
    TCXTextureBrush brush(WYGDIPlusPreviewBitmap("WYGDIPLUSEDITORTEXTURE"), WrapModeTile);
    Fill(AGraphics, brush, R);
    break;
  }
  case BrushTypePathGradient: {
    const float x = float(R.X), y = float(R.Y), w = float(R.Width), h = float(R.Height);
    // For the box {1, 1, 36, 18} the corners run clockwise from (1, 1) and the centre is (19, 10).
    // Each corner has its own surround colour; all are black, so the edge fades to a white middle.
    const TPointF corners[] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    TCXPathGradientBrush brush(corners, WrapModeClamp);
    brush.SetCenterColor(kWhite);
    const TAlphaColor surround[] = {kBlack, kBlack, kBlack, kBlack};
    brush.SetSurroundColors(surround);
    brush.SetCenterPoint(TPointF{x + w / 2, y + h / 2});
    Fill(AGraphics, brush, R);
    break;
  }
  case BrushTypeLinearGradient:
    Fill(AGraphics, TCXLinearGradientBrush(ToF(R), kBlack, kWhite, LinearGradientModeForwardDiagonal), R);
    break;
  default: Fill(AGraphics, TCXSolidBrush(kBlack), R);
  }
}

void TWYDashStylePropertyEditor::DrawPreview(const String& AText, TCXGraphics& AGraphics, bool&, const TCXRect& R) {
  const int64_t v = OrdinalOf(AText);
  if (v < 0) return;
  Fill(AGraphics, TCXSolidBrush(kWhite), R);
  // This pen is given no dash pattern, so the custom style shows a picture instead. Clamped, the
  // picture appears once, and the white fill above shows around it.
  if (v == DashStyleCustom) {
    Fill(AGraphics, *Texture("WYGDIPLUSCUSTOMDASH", WrapModeClamp, float(R.X + 2), float(R.Y + 2)), R);
    return;
  }
  TCXPen pen(kBlack, 2);
  pen.SetDashStyle(TCXDashStyle(v));
  // Halved as a float, so an odd height is still centred: Y 1 and height 17 give 9.5.
  const float mid = float(R.Y) + float(R.Height) / 2;
  AGraphics.DrawLine(pen, float(R.X + 1), mid, float(R.X + R.Width), mid);
}

void TWYPenAlignmentPropertyEditor::DrawPreview(const String& AText, TCXGraphics& AGraphics, bool&,
                                                const TCXRect& R) {
  const int64_t v = OrdinalOf(AText);
  if (v < 0) return;
  Fill(AGraphics, TCXSolidBrush(kWhite), R);
  // A value other than centre gets the second picture. The offset is halved in whole numbers: a
  // height of 18 moves the picture down 7 rows from R.Y, 17 moves it 6.
  Fill(AGraphics,
       *Texture(v == PenAlignmentCenter ? "WYGDIPLUSPENCENTER" : "WYGDIPLUSPENIN", WrapModeClamp, float(R.X + 1),
               float(R.Y + 1 + (R.Height - 6) / 2)),
       R);
}

void TWYLineJoinPropertyEditor::DrawPreview(const String& AText, TCXGraphics& AGraphics, bool&, const TCXRect& R) {
  const int64_t v = OrdinalOf(AText);
  if (v < 0) return;
  Fill(AGraphics, TCXSolidBrush(kWhite), R);
  TCXPen pen(kRed, 5);
  pen.SetLineJoin(TCXLineJoin(v));
  // An open line with a single bend, so just one join shows, wide enough to see its shape. The box
  // {1, 1, 36, 18} gives (4, 5), (19, 5) and (4, 18).
  const TPointF points[] = {{float(R.X + 3), float(R.Y + 4)},
                            {float(R.X) + float(R.Width) / 2, float(R.Y + 4)},
                            {float(R.X + 3), float(R.Y + R.Height - 1)}};
  AGraphics.DrawLines(pen, points);
}

void TWYLinearGradientPropertyEditor::DrawPreview(const String& AText, TCXGraphics& AGraphics, bool&,
                                                  const TCXRect& R) {
  const int64_t v = OrdinalOf(AText);
  if (v < 0) return;
  // lmPoints is drawn between two points, so it has to be caught before the cast to a library
  // mode. The box {1, 1, 36, 18} runs red to blue from (13, 1) to (25, 19).
  if (v == lmPoints) {
    const float x = float(R.X), y = float(R.Y), w = float(R.Width), h = float(R.Height);
    Fill(AGraphics, TCXLinearGradientBrush(TPointF{x + w / 3, y}, TPointF{x + 2 * w / 3, y + h}, kRed, kBlue), R);
  } else {
    Fill(AGraphics, TCXLinearGradientBrush(ToF(R), kRed, kBlue, TCXLinearGradientMode(v)), R);
  }
}

// ---------------------------------------------------------------------------

KV_REGISTER(WYGDIPlusPropertyEditors::Register)
void WYGDIPlusPropertyEditors::Register() {
  // Registered by enum type alone, with no class or property name, so the editors are not tied to
  // particular brush or pen classes.
  RegisterPropertyEditor(TypeInfo<TCXHatchStyle>(), TWYHatchedPropertyEditor::ClassInfo());
  RegisterPropertyEditor(TypeInfo<TCXWrapMode>(), TWYWrapModePropertyEditor::ClassInfo());
  RegisterPropertyEditor(TypeInfo<TCXBrushType>(), TWYBrushTypePropertyEditor::ClassInfo());
  RegisterPropertyEditor(TypeInfo<TCXDashStyle>(), TWYDashStylePropertyEditor::ClassInfo());
  RegisterPropertyEditor(TypeInfo<TCXPenAlignment>(), TWYPenAlignmentPropertyEditor::ClassInfo());
  RegisterPropertyEditor(TypeInfo<TCXLineJoin>(), TWYLineJoinPropertyEditor::ClassInfo());
  RegisterPropertyEditor(TypeInfo<TKVGPLinerGradientBrushMode>(), TWYLinearGradientPropertyEditor::ClassInfo());
}

} // namespace Korvane
