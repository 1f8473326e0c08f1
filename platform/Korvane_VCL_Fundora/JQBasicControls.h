// The GDI+ drawn visual control bases of the instruments, and the property
// objects they are made of.
//
// One instrument class serves four ways, all drawing through IntDraw:
// - as a control: Paint draws at the control's size, coefficients 1;
// - as a draw layer: PaintToCanvas(canvas, x coef, y coef, in place,
//   contours only) takes the lock's read section, scales the canvas's
//   graphics by the coefficients and draws at the control's size with the
//   two flags given, giving the transform back;
// - as an element (TKVDrawComponentElement, KVComponentElements.h);
// - as a matrix layer: IntRender(x, y, w, h, buffer, bw, bh) draws w x h on
//   transparent pixels and composites them at (x, y) over the buffer's
//   straight-alpha 0xAARRGGBB words (source over), clipped to the buffer;
//   only the part that lands in the buffer is drawn, so a layer larger than
//   the buffer (or than a surface may be) costs no more than the buffer.
// The control is transparent (TKVTransparentControl): nothing erases its
// window, so its parent shows where it draws nothing; a colour control
// (TJQBasicColorControl) erases with its colour's RGB.
// Every path runs inside the lock's read section and draws nothing when it
// is refused. A change (any setter: the lock's change notification) runs
// InvalidateRange: it takes the write section to drop the cached drawing
// (ClearCache, for derived classes), so a cache is never freed under a paint,
// then requests a repaint. Derived classes override the virtuals calling the
// inherited form first.
//
// Property objects share the control's lock and are made with (owner
// property, control, change closure); their setters store under the lock and
// run the closure (the control's InvalidateRange unless given another).
// Proportional sizes (TJQElementSize) are factors of an extent:
// Get(extent) = factor x extent.
//
// TJQProportionalControlBorder::Draw paints, from the outside in, the outer
// bevel, the border ring and the inner bevel of its shape into the rectangle
// it is given (each proportional width read at the rectangle's shorter side
// m), and shrinks the rectangle to the inside of the inner bevel. The corner
// of the rounded shapes is CornerSize.Get(m) less what was taken off, never
// below 0. A corner, bevel or border width that is no number is 0, one past
// m is m (CornerSize 1 and 100 draw alike). A raised bevel is light above and left,
// a lowered one the reverse.
//
// Colours. The instruments' own colour properties are alpha colours
// (TAlphaColor, 0xAARRGGBB, as GDI+ takes them): TJQBasicColorControl::Color
// (the background; 0xFF000000 is opaque black), TJQRectControlBorder::Color,
// the brushes and fonts of the property objects. The control layer's
// colours underneath stay platform colours (TColor, 0x00BBGGRR or a system
// colour): the window's erase colour (TControl::Color, which a colour
// control keeps at the RGB of its alpha colour) and every TFont, TPen and
// TBrush of a TCanvas.
//
// TJQControlFont takes its two factors as the outlined text's reciprocal
// scales (2.162162, 1.980198 for the outlined labels); its em size at an
// extent is Size x extent, at least 1 pixel (also for a Size that is no
// number) and at most the largest single. A font whose Name is empty draws
// in Arial, its default (captions too).
#pragma once

#include <vector>

#include "KVGDIPlusProperties.h"
#include "Korvane.CanvasIntf.h"
#include "WYCustomControlItem.h"

namespace Korvane {

struct IJQBasicControl : IInterface {
  KV_GUID(IJQBasicControl, "{EB658139-1734-40DC-B738-D20259D066CC}")
  virtual void InvalidateRange() = 0;
  virtual void InvalidateValue() = 0;
  virtual void Invalidate() = 0;
  virtual void UpdateEmbeddedValues() = 0;
  virtual void SelectionChange() = 0;
  virtual bool GetIsFocused() = 0;
  virtual Ref<IChangeNotifyLock> GetLock() = 0;
  virtual TObject* GetInstance() = 0;
};

// ---------------------------------------------------------------------------
// Property objects

class TJQBasicControlProperty : public TLockPersistent {
  KV_CLASS(TJQBasicControlProperty, TLockPersistent)
public:
  // A nil AOnChange: the control's InvalidateRange.
  TJQBasicControlProperty(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  IJQBasicControl* Control() const { return FControl; }

protected:
  template <class T> void Store(T& AField, const T& AValue) {
    FLock->GetAccess()->Setter(AField, AValue, [this] { NotifyProp(); });
  }
  template <class T> T Load(const T& AField) const { return FLock->GetAccess()->Getter(AField); }
  TProc<> ChildChange() { return [this] { NotifyProp(); }; }
  IJQBasicControl* FControl;
};

class TJQOptionalInstrumentProperty : public TJQBasicControlProperty {
  KV_CLASS(TJQOptionalInstrumentProperty, TJQBasicControlProperty)
public:
  using TJQBasicControlProperty::TJQBasicControlProperty;
  bool Visible() const { return Load(FVisible); }
  void SetVisible(bool AValue) { Store(FVisible, AValue); }
  // The value and the stored default together, without notification.
  void SetVisibleDefault(bool AValue);

private:
  bool IsVisibleStored() const { return FVisible != FVisibleDefault; }
  bool FVisible = true;
  bool FVisibleDefault = true;
};

class TJQElementSize : public TJQBasicControlProperty {
  KV_CLASS(TJQElementSize, TJQBasicControlProperty)
public:
  using TJQBasicControlProperty::TJQBasicControlProperty;
  float Value() const { return Load(FValue); }
  void SetValue(float AValue) { Store(FValue, AValue); }
  void SetValueDefault(float AValue);
  float Get(float AExtent) const { return Value() * AExtent; }

private:
  bool IsValueStored() const { return FValue != FValueDefault; }
  float FValue = 1;
  float FValueDefault = 1;
};

class TJQElementOffsets : public TJQBasicControlProperty {
  KV_CLASS(TJQElementOffsets, TJQBasicControlProperty)
public:
  using TJQBasicControlProperty::TJQBasicControlProperty;
  float X() const { return Load(FX); }
  void SetX(float AValue) { Store(FX, AValue); }
  float Y() const { return Load(FY); }
  void SetY(float AValue) { Store(FY, AValue); }
  // The offsets and their stored defaults together, without notification.
  void SetDefault(float AX, float AY);

private:
  bool IsXStored() const { return FX != FXDefault; }
  bool IsYStored() const { return FY != FYDefault; }
  float FX = 0, FY = 0;
  float FXDefault = 0, FYDefault = 0;
};

class TJQElement2DSize : public TJQBasicControlProperty {
  KV_CLASS(TJQElement2DSize, TJQBasicControlProperty)
public:
  using TJQBasicControlProperty::TJQBasicControlProperty;
  float Width() const { return Load(FWidth); }
  void SetWidth(float AValue) { Store(FWidth, AValue); }
  float Height() const { return Load(FHeight); }
  void SetHeight(float AValue) { Store(FHeight, AValue); }

private:
  float FWidth = 1, FHeight = 1;
};

// One visible part of an instrument with one relative size.
class TJQControlElement : public TJQOptionalInstrumentProperty {
  KV_CLASS(TJQControlElement, TJQOptionalInstrumentProperty)
public:
  TJQControlElement(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TJQElementSize* Size() const { return FSize; }
  void SetSize(TJQElementSize* AValue) { FSize->Assign(AValue); }

private:
  TOwnedMember<TJQElementSize> FSize;
};

enum TJQBevelStyle : uint8_t { bvsNone, bvsRaised, bvsLowered };
enum TJQBorderShape : uint8_t { bshEllipse, bshRectangle, bshRoundRectangle, bshDiamond, bshRoundDiamond };

class TJQControlBevel : public TJQBasicControlProperty {
  KV_CLASS(TJQControlBevel, TJQBasicControlProperty)
public:
  TJQControlBevel(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TJQBevelStyle Style() const { return Load(FStyle); }
  void SetStyle(TJQBevelStyle AValue) { Store(FStyle, AValue); }
  TJQElementSize* Width() const { return FWidth; }
  void SetWidth(TJQElementSize* AValue) { FWidth->Assign(AValue); }
  bool Enabled() const { return Style() != bvsNone; }

private:
  TJQBevelStyle FStyle = bvsRaised;
  TOwnedMember<TJQElementSize> FWidth;
};

// A border line of Width and Color between an outer and an inner bevel (the
// outer raised, the inner lowered by default; both 0.05 wide).
class TJQBasicControlBorder : public TJQBasicControlProperty {
  KV_CLASS(TJQBasicControlBorder, TJQBasicControlProperty)
public:
  TJQBasicControlBorder(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TJQElementSize* Width() const { return FWidth; }
  void SetWidth(TJQElementSize* AValue) { FWidth->Assign(AValue); }
  TJQControlBevel* BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TJQControlBevel* AValue) { FBevelOuter->Assign(AValue); }
  TJQControlBevel* BevelInner() const { return FBevelInner; }
  void SetBevelInner(TJQControlBevel* AValue) { FBevelInner->Assign(AValue); }
  TAlphaColor Color() const { return Load(FColor); }
  void SetColor(TAlphaColor AValue) { Store(FColor, AValue); }
  // The whole thickness (border and enabled bevels) at extent AExtent.
  float Thickness(float AExtent) const;

private:
  TOwnedMember<TJQElementSize> FWidth;
  TOwnedMember<TJQControlBevel> FBevelOuter;
  TOwnedMember<TJQControlBevel> FBevelInner;
  TAlphaColor FColor = 0xFF808080;
};

class TJQRectControlBorder : public TJQBasicControlBorder {
  KV_CLASS(TJQRectControlBorder, TJQBasicControlBorder)
public:
  TJQRectControlBorder(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TJQBorderShape Shape() const { return Load(FShape); }
  void SetShape(TJQBorderShape AValue) { Store(FShape, AValue); }
  TJQElementSize* CornerSize() const { return FCornerSize; }
  void SetCornerSize(TJQElementSize* AValue) { FCornerSize->Assign(AValue); }

  // Draws bevels and border into ARect and shrinks it to the inside;
  // AOffsets and AScales (for a glow) start at (0, 0) and (1, 1).
  virtual void Draw(const CXGraphics& AGraphics, TCXRectF& ARect, TPointF& AOffsets, TPointF& AScales);
  // The inside's shape as a path (the border's shape at ARect, corner ACorner).
  CXGraphicsPath ShapePath(const TCXRectF& ARect, float ACorner) const;

private:
  TJQBorderShape FShape = bshRectangle;
  TOwnedMember<TJQElementSize> FCornerSize;
};

class TJQProportionalControlBorder : public TJQRectControlBorder {
  KV_CLASS(TJQProportionalControlBorder, TJQRectControlBorder)
public:
  using TJQRectControlBorder::TJQRectControlBorder;
  bool KeepSquare() const { return Load(FKeepSquare); }
  void SetKeepSquare(bool AValue) { Store(FKeepSquare, AValue); }
  // With KeepSquare, the centred square of ARect first.
  void Draw(const CXGraphics& AGraphics, TCXRectF& ARect, TPointF& AOffsets, TPointF& AScales) override;

private:
  bool FKeepSquare = false;
};

class TJQControlFont : public TKVGPSimpleFont {
  KV_CLASS(TJQControlFont, TKVGPSimpleFont)
public:
  TJQControlFont(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const Ref<IChangeNotifyLock>& ALock,
                 const TProc<>& AOnChange, float AFactor1 = 1, float AFactor2 = 1);
  float Size() const { return FLock->GetAccess()->Getter(FSize); }
  void SetSize(float AValue);
  // The size and its stored default together, without notification.
  void SetSizeDefault(float AValue);
  float Factor1() const { return FXScale; }
  float Factor2() const { return FYScale; }
  // The font at AExtent: em size Size x AExtent pixels.
  CXFont GetGPFont(float AExtent) const;

private:
  bool IsSizeStored() const { return FSize != FSizeDefault; }
  float FSize = 1;
  float FSizeDefault = 1;
};

class TJQControlBackground : public TJQOptionalInstrumentProperty {
  KV_CLASS(TJQControlBackground, TJQOptionalInstrumentProperty)
public:
  TJQControlBackground(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TKVGPBrush* Brush() const { return FBrush; }
  void SetBrush(TKVGPBrush* AValue) { FBrush->Assign(AValue); }
  // Fills APath with the brush when visible.
  void Fill(const CXGraphics& AGraphics, const TCXGraphicsPath& APath, const TCXRectF& ABounds);

private:
  TOwnedMember<TKVGPBrush> FBrush;
};

// Captions. A caption shows its text (TJQCaption::GetText: its own Text,
// else the control's text, so a text change of the control repaints it) at
// Position X and Y, in half inner sizes from the face's centre, turned by
// Angle (degrees, clockwise), in its Font; Captions holds extra captions
// with the same members. Draw, for the caption and then each extra caption
// whose text is not empty and whose place is a finite number of pixels: a
// font without its pen enabled is drawn as text at once (em size Font.Size x
// FontExtent, centred, unclipped, the transform
// given back); a font with its pen becomes an outlined path (em size x 2 x
// 1.33) kept in APaths (either em size at least 0.5, also for no number, and
// at most the largest single), which DrawPaths outlines and draws later (after
// the instrument's content): turned, scaled by (0.4625, 0.505), only the
// glyphs its clip shows, filled and outlined by the font with the pen width
// OutlineWidth.
struct TJQCaptionGeometry {
  // The face's centre and the half inner sizes the positions are fractions of.
  float CX, CY, HalfWidth, HalfHeight;
  float FontExtent, OutlineWidth;
  // The box the font's brush is made for.
  TCXRectF BrushBox;
};

// An outlined caption: its path, made by DrawPaths from Text at EmSize
// (the glyphs its clip shows) unless given.
struct TJQCaptionPath {
  CXGraphicsPath Path;
  TJQControlFont* Font;
  float X, Y, Angle;
  String Text;
  float EmSize = 0;
};

class TJQCaptionItem;

// The extra captions of a caption.
class TJQCaptionItems : public TTypedCollection<TJQCaptionItem> {
  KV_CLASS(TJQCaptionItems, TTypedCollection<TJQCaptionItem>)
public:
  explicit TJQCaptionItems(TPersistent* AOwnerProperty = nullptr, IJQBasicControl* AControl = nullptr,
                           const TProc<>& AOnChange = nullptr);
  IJQBasicControl* Control() const { return FControl; }
  void Changed();

protected:
  void Update(TCollectionItem* Item) override;
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override;

private:
  IJQBasicControl* FControl;
  TProc<> FOnChange;
};

class TJQCaptionItem : public TLockCollectionItem {
  KV_CLASS(TJQCaptionItem, TLockCollectionItem)
public:
  explicit TJQCaptionItem(TCollection* ACollection = nullptr);
  String Text() const { return FLock->GetAccess()->Getter(FText); }
  void SetText(const String& AValue);
  TJQControlFont* Font() const { return FFont; }
  void SetFont(TJQControlFont* AValue) { FFont->Assign(AValue); }
  TJQElementOffsets* Position() const { return FPosition; }
  void SetPosition(TJQElementOffsets* AValue) { FPosition->Assign(AValue); }
  float Angle() const { return FLock->GetAccess()->Getter(FAngle); }
  void SetAngle(float AValue);
  void Assign(TPersistent* ASource) override;

private:
  void Changed();
  String FText;
  float FAngle = 0;
  TOwnedMember<TJQControlFont> FFont;
  TOwnedMember<TJQElementOffsets> FPosition;
};

class TJQCaption : public TJQBasicControlProperty {
  KV_CLASS(TJQCaption, TJQBasicControlProperty)
public:
  TJQCaption(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  String Text() const { return Load(FText); }
  void SetText(const String& AValue) { Store(FText, AValue); }
  // Text, else the control's text.
  String GetText() const;
  TJQControlFont* Font() const { return FFont; }
  void SetFont(TJQControlFont* AValue) { FFont->Assign(AValue); }
  TJQElementOffsets* Position() const { return FPosition; }
  void SetPosition(TJQElementOffsets* AValue) { FPosition->Assign(AValue); }
  float Angle() const { return Load(FAngle); }
  void SetAngle(float AValue) { Store(FAngle, AValue); }
  TJQCaptionItems* Captions() const { return FCaptions; }
  void SetCaptions(TJQCaptionItems* AValue) { FCaptions->Assign(AValue); }

  // See the comment above TJQCaptionGeometry.
  void Draw(const CXGraphics& AGraphics, const TJQCaptionGeometry& AGeometry, std::vector<TJQCaptionPath>& APaths);
  static void DrawPaths(const CXGraphics& AGraphics, const TJQCaptionGeometry& AGeometry,
                        std::vector<TJQCaptionPath>& APaths);

private:
  String FText;
  float FAngle = 0;
  TOwnedMember<TJQControlFont> FFont;
  TOwnedMember<TJQElementOffsets> FPosition;
  TOwnedMember<TJQCaptionItems> FCaptions;
};

// The caption of the upright instruments (the linear gauge, the thermometer).
class TJQVerticalCaption : public TJQCaption {
  KV_CLASS(TJQVerticalCaption, TJQCaption)
public:
  using TJQCaption::TJQCaption;
};

// A colour of a colour list: Discrete (the colour ends a run, the next does
// not blend from it) and Range (the weight of its band; one below 0 or no
// number is stored as 0); a change reaches
// the list's change closure, as a colour change does. Lists copy by Assign.
class TJQColorItem : public TKVGPColorItem {
  KV_CLASS(TJQColorItem, TKVGPColorItem)
public:
  using TKVGPColorItem::TKVGPColorItem;
  bool Discrete() const { return FLock->GetAccess()->Getter(FDiscrete); }
  void SetDiscrete(bool AValue);
  float Range() const { return FLock->GetAccess()->Getter(FRange); }
  void SetRange(float AValue);
  // Copies colour, Discrete and Range (a plain colour item: its colour).
  void Assign(TPersistent* ASource) override;

private:
  void ListChanged();
  bool FDiscrete = false;
  float FRange = 1;
};

class TJQColorItems : public TKVGPBasicColorItems<TJQColorItem> {
  KV_CLASS(TJQColorItems, TKVGPBasicColorItems<TJQColorItem>)
public:
  using TKVGPBasicColorItems::TKVGPBasicColorItems;
};

// ---------------------------------------------------------------------------
// The controls


// The matrix layer's compositing of one row: ACount premultiplied 0xAARRGGBB
// words over straight-alpha ones, source over, rounded to the nearest.
void JQBlendRowOver(const uint32_t* ASource, uint32_t* ADest, int32_t ACount);

class TJQBasicControl : public TWYCustomControlItem, public IJQBasicControl {
  KV_CLASS(TJQBasicControl, TWYCustomControlItem, IJQBasicControl)
public:
  explicit TJQBasicControl(TComponent* AOwner = nullptr);

  bool AntiAlias() const { return FLock->GetAccess()->Getter(FAntiAlias); }
  void SetAntiAlias(bool AValue) { FLock->GetAccess()->Setter(FAntiAlias, AValue); }

  // IJQBasicControl
  void InvalidateRange() override;
  void InvalidateValue() override;
  void Invalidate() override { TWYCustomControlItem::Invalidate(); }
  void UpdateEmbeddedValues() override {}
  void SelectionChange() override {}
  bool GetIsFocused() override { return HandleAllocated() && Focused(); }
  Ref<IChangeNotifyLock> GetLock() override { return FLock; }
  TObject* GetInstance() override { return this; }

  // The lock's change notification: InvalidateRange.
  void NotifyProp() override { InvalidateRange(); }

  // As a draw layer: the control's size, scaled by the coefficients.
  virtual void PaintToCanvas(TKVCanvas* ACanvas, float AXCoef, float AYCoef, bool AInPlace, bool AContoursOnly);
  // As a matrix layer (see the opening comment).
  virtual void IntRender(int32_t X, int32_t Y, int32_t AWidth, int32_t AHeight, uint32_t* ABuffer,
                         uint32_t ABufferWidth, uint32_t ABufferHeight);
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;

protected:
  // Draws the instrument at AWidth x AHeight; AHostWidth, AHostHeight: the
  // whole host's size (the control's own when not in place). The base sets
  // the smoothing the AntiAlias switch asks for.
  virtual void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
                       float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly);
  // Whether IntDraw's first drawing on AWidth x AHeight covers it whole and is
  // made in the graphics' compositing mode, which IntDraw then sets to source
  // over (or, drawing nothing, clears the graphics): IntRender then gives it
  // its layer uncleared, in source copy.
  virtual bool IntDrawCoversLayer(float, float) { return false; }
  // Drops what was cached for drawing (under the write section).
  virtual void ClearCache() {}
  void Paint() override;
  // The captions may show the control's text.
  void CMTextChanged(TMessage& M) override;

private:
  bool FAntiAlias = true;
};

// The instruments' base with a background colour: an alpha colour (see the
// opening comment); the window is erased with its RGB.
class TJQBasicColorControl : public TJQBasicControl {
  KV_CLASS(TJQBasicColorControl, TJQBasicControl)
public:
  using TJQBasicControl::TJQBasicControl;
  TAlphaColor Color() const { return FLock->GetAccess()->Getter(FAlphaColor); }
  void SetColor(TAlphaColor AValue);

protected:
  // Erases with the colour (not transparent), inside the read section.
  void WMEraseBkgnd(TMessage& M) override;
  void CMParentColorChanged(TMessage& M) override;

private:
  TAlphaColor FAlphaColor = 0xFFF0F0F0; // the button face's RGB, opaque
};

// A property group of a lock control: shares its lock and tells it of changes.
class TKVControlProperty : public TLockPersistent {
  KV_CLASS(TKVControlProperty, TLockPersistent)
public:
  TKVControlProperty(TKVCustomControl* AControl, const TProc<>& AOnChange = nullptr);
  TKVCustomControl* Control() const { return FControl; }

private:
  TKVCustomControl* FControl;
};

} // namespace Korvane
