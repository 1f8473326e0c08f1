// The platform pen, brush and font property objects the draw layers publish,
// the optional label and pen groups made of them, and the marker routine.
//
// TWYDisplayPen, TWYDisplayBrush, TWYDisplayFont: lock persistents (owner
// property, lock, change closure) holding what a TCanvas pen, brush or font
// takes; every setter stores through the lock and reports a change only when
// the value differs. A display canvas copies them with SetFromDisplayPen,
// SetFromDisplayBrush, SetFromDisplayFont (TKVCanvas), a TCanvas with
// AssignToPen, AssignToBrush, AssignToFont (named apart from the persistent's
// AssignTo, which they would hide); a font whose Name is empty gives its
// default, Tahoma. Their colour starts at red (255) and is stored when it differs
// from the object's default; SetColorDefault (and the brush's
// SetStyleDefault) sets value and default together without a notification,
// as an owner's constructor does.
//
// TWYBasicOptionalLabel: Visible (default false) and Font; TWYOptionalLabel
// adds Text, the label's text template (empty: the caller's default).
// TKVOptionalPenProperty: Visible (default true) and Pen; its colour
// constructor sets only the pen's colour and stored default.
//
// WYDisplayMarkerDrawSize(canvas, X, Y, shape, size, highlight,
// contours-only) draws one marker with the canvas's current pen and brush,
// centred on (X, Y): the shape spans r = size + highlight pixels on each
// side (X - r .. X + r). A point is the one pixel (X, Y) in the pen colour
// (with a highlight, the circle of radius highlight + 1); circle, square,
// diamond and the four triangles are filled with the brush and outlined with
// the pen; plus, cross, star and the two lines are pen strokes. A highlight
// above 0, or contours-only, outlines without filling (the brush is left as
// it was; a hatched one comes back solid), so a highlight pass drawn before the
// normal one rings it.
#pragma once

#include "Korvane.CanvasIntf.h"
#include "KVComponent.h"
#include "Vcl.Graphics.h"
#include "WYFilterTypes.h"

namespace Korvane {

class TWYDisplayPen : public TLockPersistent {
  KV_CLASS(TWYDisplayPen, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  TColor Color() const { return FLock->GetAccess()->Getter(FColor); }
  void SetColor(TColor AValue) { FLock->GetAccess()->Setter(FColor, AValue, Changed()); }
  void SetColorDefault(TColor AValue);
  int32_t Width() const { return FLock->GetAccess()->Getter(FWidth); }
  void SetWidth(int32_t AValue) { FLock->GetAccess()->SetterMin(FWidth, AValue, 0, Changed()); }
  TPenStyle Style() const { return FLock->GetAccess()->Getter(FStyle); }
  void SetStyle(TPenStyle AValue) { FLock->GetAccess()->Setter(FStyle, AValue, Changed()); }
  // Colour, width and style into a canvas pen.
  void AssignToPen(TPen* APen) const;

private:
  // A setter's follow-up: the object's change report.
  TProc<> Changed() { return [this] { NotifyProp(); }; }
  bool IsColorStored() const { return FColor != FColorDefault; }
  TColor FColor = clRed;
  TColor FColorDefault = clRed;
  int32_t FWidth = 1;
  TPenStyle FStyle = psSolid;
};

class TWYDisplayBrush : public TLockPersistent {
  KV_CLASS(TWYDisplayBrush, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  TColor Color() const { return FLock->GetAccess()->Getter(FColor); }
  void SetColor(TColor AValue) { FLock->GetAccess()->Setter(FColor, AValue, Changed()); }
  void SetColorDefault(TColor AValue);
  TBrushStyle Style() const { return FLock->GetAccess()->Getter(FStyle); }
  void SetStyle(TBrushStyle AValue) { FLock->GetAccess()->Setter(FStyle, AValue, Changed()); }
  void SetStyleDefault(TBrushStyle AValue);
  void AssignToBrush(TBrush* ABrush) const;

private:
  // A setter's follow-up: the object's change report.
  TProc<> Changed() { return [this] { NotifyProp(); }; }
  bool IsColorStored() const { return FColor != FColorDefault; }
  bool IsStyleStored() const { return FStyle != FStyleDefault; }
  TColor FColor = clRed;
  TColor FColorDefault = clRed;
  TBrushStyle FStyle = bsSolid;
  TBrushStyle FStyleDefault = bsSolid;
};

class TWYDisplayFont : public TLockPersistent {
  KV_CLASS(TWYDisplayFont, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  TFontName Name() const { return FLock->GetAccess()->Getter(FName); }
  void SetName(const TFontName& AValue) { FLock->GetAccess()->Setter(FName, AValue, Changed()); }
  // Points.
  int32_t Size() const { return FLock->GetAccess()->Getter(FSize); }
  void SetSize(int32_t AValue) { FLock->GetAccess()->SetterMin(FSize, AValue, 1, Changed()); }
  TColor Color() const { return FLock->GetAccess()->Getter(FColor); }
  void SetColor(TColor AValue) { FLock->GetAccess()->Setter(FColor, AValue, Changed()); }
  void SetColorDefault(TColor AValue);
  TFontStyles Style() const { return FLock->GetAccess()->Getter(FStyle); }
  void SetStyle(TFontStyles AValue) { FLock->GetAccess()->Setter(FStyle, AValue, Changed()); }
  void AssignToFont(TFont* AFont) const;

private:
  // A setter's follow-up: the object's change report.
  TProc<> Changed() { return [this] { NotifyProp(); }; }
  bool IsColorStored() const { return FColor != FColorDefault; }
  TFontName FName = "Tahoma";
  int32_t FSize = 8;
  TColor FColor = clRed;
  TColor FColorDefault = clRed;
  TFontStyles FStyle;
};

class TWYBasicOptionalLabel : public TLockPersistent {
  KV_CLASS(TWYBasicOptionalLabel, TLockPersistent)
public:
  TWYBasicOptionalLabel(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                        const TProc<>& AOnChange = nullptr);
  bool Visible() const { return FLock->GetAccess()->Getter(FVisible); }
  void SetVisible(bool AValue) { FLock->GetAccess()->Setter(FVisible, AValue, Changed()); }
  TWYDisplayFont* Font() const { return FFont; }
  void SetFont(TWYDisplayFont* AValue) { FFont->Assign(AValue); }

protected:
  // A setter's follow-up: the object's change report.
  TProc<> Changed() { return [this] { NotifyProp(); }; }

private:
  bool FVisible = false;
  TOwnedMember<TWYDisplayFont> FFont;
};

class TWYOptionalLabel : public TWYBasicOptionalLabel {
  KV_CLASS(TWYOptionalLabel, TWYBasicOptionalLabel)
public:
  using TWYBasicOptionalLabel::TWYBasicOptionalLabel;
  String Text() const { return FLock->GetAccess()->Getter(FText); }
  void SetText(const String& AValue) { FLock->GetAccess()->Setter(FText, AValue, Changed()); }

private:
  String FText;
};

class TKVOptionalPenProperty : public TKVOptionalVisibilityProperty {
  KV_CLASS(TKVOptionalPenProperty, TKVOptionalVisibilityProperty)
public:
  TKVOptionalPenProperty(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                         const TProc<>& AOnChange = nullptr);
  // The pen's colour and its stored default AColor.
  TKVOptionalPenProperty(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock, const TProc<>& AOnChange,
                         TColor AColor);
  TWYDisplayPen* Pen() const { return FPen; }
  void SetPen(TWYDisplayPen* AValue) { FPen->Assign(AValue); }

private:
  TOwnedMember<TWYDisplayPen> FPen;
};

void WYDisplayMarkerDrawSize(TKVCanvas* ACanvas, int32_t X, int32_t Y, TWYDisplayMarkerShape AShape, uint32_t ASize,
                             int32_t AHighlight, bool AContoursOnly);

} // namespace Korvane
