// The progress bar: a rounded bar (optional outer and inner bevel, a thin
// border line, the face Color, an optional track) and a value bar, either
// one rounded shape or a row of blocks, painted with a texture fixed along
// the bar, so a growing value uncovers more of the same colour bands.
//
// The bar frame (CalculateBarParams, with w, h the drawing size less one):
// on the axes (within 0.01 degree of 0, 90, 180, 270) the bar fills the
// control (thickness T the short side + 1, length L the long side + 1, the
// origin at a corner so the bar runs right, up, left or down); at any other
// angle T = Height x Rotation.Width and L the longest bar of that thickness
// that fits turned (rounded half to even), flush with the binding edges.
// Drawing enters the frame by translating to the origin and turning by
// -Angle; there the bar spans (0, 0) to (L, T).
//
// Two caches, built on the next paint and dropped by any change other than
// the value (InvalidateRange, ClearCache, under the lock's write section):
// - the texture (InitBrush, bar coordinates): colour groups from
//   Gauge.Colors (a Discrete item ends a group; each group's share is the
//   sum of its Ranges over the sum of all; inside a group the stops sit at
//   the running sums of the Ranges of all its items but the last). With
//   bkFlat the groups are solid bands or gradients (no colours: the
//   five-stop blue-cyan-green-yellow-red gradient); with bkMetal and bkGlass
//   every column is shaded across the bar from its colour by the integer
//   0..240 HLS conversion and a fifth-degree polynomial of the row
//   (KRShadeColumn), upside down for 135 < Angle < 315; no colours give the
//   rainbow of ValueToColorRGB along the bar. Ranges that sum to 0 share the
//   texture equally; stops whose Ranges before the last sum to 0 are spread
//   evenly. AHeight 0 builds no texture and draws no value bar. Along a
//   side longer than what the target can show of the bar's frame (the
//   box of the clip, two pixels more; a huge bar has a huge texture, a border of
//   negative width makes the texture far larger than the bar) only that
//   part's pixels are made, the brush moved to where the part lies in the
//   whole texture, so the bar shows the same pixels; a paint showing more
//   makes its part anew. A texture longer than a bitmap is made only when
//   the bar itself is that long (its row worked out column by column from
//   the bands' stops), none when only a negative border makes it so.
// - the background (DrawBack, control coordinates): the bevels (raised:
//   white, then the border colour dimmed to 0.65) and the track
//   (Background.Color, and BlockColor under the unlit blocks); only the part
//   the target can show (TCXGraphics::ShownPart) is made, anew when a paint
//   shows more.
// A value change reuses both: the paint fills the face, strokes the border
// line, draws the elements clipped to the inside, copies the background and
// fills the value bar (DrawBars): the rectangle inside border and gap, cut at
// the clamped value's share (none when Max = Min); as blocks of
// Blocks.Size of the full length with Blocks.Gap between them, starting at
// the inside's left edge for every value: a block is lit only when its end
// lies strictly before the value's end, unless Monolithic is off (the last
// one is then cut at the value). Monochrome value blocks take the texture's
// column at their centre along the whole block.
//
// Threads: Value, Min and Max may be set from pin threads (the control's
// change lock); every paint runs inside the lock's read section, so a range
// change on a pin thread never drops the caches under a paint, and the
// caches are built under their own mutex (several read sections may paint
// at once). A failure while painting is swallowed.
//
// Forms: TKRExternalProgressBar (the input pin and the stored rules of
// KRAnalogInstrument.h), TKRProgressBar (the window control with Background,
// category Gaugery Gauges), TKRProgressBarLayer (the draw layer),
// TKRProgressBarElement (drawn by a host, Size 0.3 x 0.05 at Position
// (0, 0.5); it mirrors the host's Min, Max and Value),
// TKRExternalProgressBarElement (its own pin, disconnected when it leaves its
// list), TKRExternalProgressBarMatrixLayer (Size 0.6 x 0.2 of the matrix's
// width and height at (0, 0)) and the stored-only
// TKRExternalProgressBarMatrixElement.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "KRAnalogInstrument.h"
#include "KRElementForms.h"

namespace Korvane {

enum TKRProgressBarGaugeKind : uint8_t { bkFlat, bkMetal, bkGlass };

class TKRProgressBarBlock : public TJQBasicControlProperty {
  KV_CLASS(TKRProgressBarBlock, TJQBasicControlProperty)
public:
  TKRProgressBarBlock(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  bool Enabled() const { return Load(FEnabled); }
  void SetEnabled(bool AValue) { Store(FEnabled, AValue); }
  TJQElementSize* Size() const { return FSize; }
  void SetSize(TJQElementSize* AValue) { FSize->Assign(AValue); }
  TJQElementSize* Gap() const { return FGap; }
  void SetGap(TJQElementSize* AValue) { FGap->Assign(AValue); }
  TJQElementSize* EdgeRadius() const { return FEdgeRadius; }
  void SetEdgeRadius(TJQElementSize* AValue) { FEdgeRadius->Assign(AValue); }
  bool Monolithic() const { return Load(FMonolithic); }
  void SetMonolithic(bool AValue) { Store(FMonolithic, AValue); }
  bool Monochrome() const { return Load(FMonochrome); }
  void SetMonochrome(bool AValue) { Store(FMonochrome, AValue); }

private:
  bool FEnabled = false, FMonolithic = true, FMonochrome = false;
  TOwnedMember<TJQElementSize> FSize, FGap, FEdgeRadius;
};

class TKRProgressBarGaugeBackground : public TJQBasicControlProperty {
  KV_CLASS(TKRProgressBarGaugeBackground, TJQBasicControlProperty)
public:
  using TJQBasicControlProperty::TJQBasicControlProperty;
  TAlphaColor Color() const { return Load(FColor); }
  void SetColor(TAlphaColor AValue) { Store(FColor, AValue); }
  TAlphaColor BlockColor() const { return Load(FBlockColor); }
  void SetBlockColor(TAlphaColor AValue) { Store(FBlockColor, AValue); }

private:
  TAlphaColor FColor = 0, FBlockColor = 0;
};

class TKRProgressBarGauge : public TJQBasicControlProperty {
  KV_CLASS(TKRProgressBarGauge, TJQBasicControlProperty)
public:
  TKRProgressBarGauge(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TKRProgressBarGaugeKind Kind() const { return Load(FKind); }
  void SetKind(TKRProgressBarGaugeKind AValue) { Store(FKind, AValue); }
  TKRProgressBarBlock* Blocks() const { return FBlocks; }
  void SetBlocks(TKRProgressBarBlock* AValue) { FBlocks->Assign(AValue); }
  TJQElementSize* EdgeRadius() const { return FEdgeRadius; }
  void SetEdgeRadius(TJQElementSize* AValue) { FEdgeRadius->Assign(AValue); }
  TJQColorItems* Colors() const { return FColors; }
  void SetColors(TJQColorItems* AValue) { FColors->Assign(AValue); }
  TKRProgressBarGaugeBackground* Background() const { return FBackground; }
  void SetBackground(TKRProgressBarGaugeBackground* AValue) { FBackground->Assign(AValue); }

private:
  bool IsColorsStored() const { return FColors->Count() > 0; }
  TKRProgressBarGaugeKind FKind = bkGlass;
  TOwnedMember<TKRProgressBarBlock> FBlocks;
  TOwnedMember<TJQElementSize> FEdgeRadius;
  TOwnedMember<TJQColorItems> FColors;
  TOwnedMember<TKRProgressBarGaugeBackground> FBackground;
};

class TKRProgressBarBorder : public TJQBasicControlBorder {
  KV_CLASS(TKRProgressBarBorder, TJQBasicControlBorder)
public:
  TKRProgressBarBorder(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TJQElementSize* Gap() const { return FGap; }
  void SetGap(TJQElementSize* AValue) { FGap->Assign(AValue); }
  TJQElementSize* CornerRadius() const { return FCornerRadius; }
  void SetCornerRadius(TJQElementSize* AValue) { FCornerRadius->Assign(AValue); }

private:
  TOwnedMember<TJQElementSize> FGap, FCornerRadius;
};

// One colour group of the texture: stops (position 0..1, colour) and its
// share of the texture's length.
struct TKRProgressBarColorGroup {
  std::vector<std::pair<float, TAlphaColor>> Colors;
  float Coefficient = 0;
};

// The colour groups of a colour list (see the opening comment).
std::vector<TKRProgressBarColorGroup> KRProgressBarColorGroups(TJQColorItems* AColors);
// Shades column AX of ABitmap (AHeight rows) from AColor: glass or metal,
// upside down when AReversed.
void KRShadeColumn(TCXBitmap& ABitmap, TAlphaColor AColor, int32_t AHeight, int32_t AX, bool AGlass, bool AReversed);

class TKRBasicProgressBar : public TKRBasicMinMaxInstrument {
  KV_CLASS(TKRBasicProgressBar, TKRBasicMinMaxInstrument)
public:
  explicit TKRBasicProgressBar(TComponent* AOwner = nullptr);
  ~TKRBasicProgressBar() override;
  void BeforeDestruction() override;

  TAlphaColor Color() const { return FLock->GetAccess()->Getter(FColor); }
  void SetColor(TAlphaColor AValue) { FLock->GetAccess()->Setter(FColor, AValue); }
  TKRProgressBarBorder* Border() const { return FBorder; }
  void SetBorder(TKRProgressBarBorder* AValue) { FBorder->Assign(AValue); }
  TKRProgressBarGauge* Gauge() const { return FGauge; }
  void SetGauge(TKRProgressBarGauge* AValue) { FGauge->Assign(AValue); }
  TKRRotation* Rotation() const { return FRotation; }
  void SetRotation(TKRRotation* AValue) { FRotation->Assign(AValue); }
  TKVGaugeComponentElements* Elements() const { return FElements; }
  void SetElements(TKVGaugeComponentElements* AValue) { FElements->Assign(AValue); }

  // Both also pass the values to the elements.
  void InvalidateRange() override;
  void InvalidateValue() override;
  void UpdateEmbeddedValues() override;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, int32_t AOrder) override;

  // The bar frame for a drawing size (the control's size less one).
  struct TBarParams {
    float T, L, XT, YT;
  };
  TBarParams CalculateBarParams(float AWidth, float AHeight) const;
  // The rainbow colour of position AValue of AMax.
  static TAlphaColor ValueToColorRGB(double AValue, double AMax);
  // The cached texture (all of it, or the part of it the last paint could
  // show) and background (nil until the next paint builds them).
  CXBitmap BrushBitmap();
  CXBitmap BackgroundBitmap();
  // The part of the whole background BackgroundBitmap holds.
  TCXRect BackgroundPart();

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;
  void ClearCache() override;

private:
  bool Reversed() const;
  // Border, gap and the enabled bevels at extent AExtent.
  float Inset(float AExtent, bool AWithGap) const;
  struct TTexture;
  // Builds the texture's source once, then its pixels for AShown (bar
  // coordinates; a negative side: all of that side) unless they are there.
  void InitBrush(float AWidth, float AHeight, const TCXRect& AShown);
  // Makes the part of the background ATarget shows unless it is there.
  void DrawBack(float AWidth, float AHeight, const CXGraphics& ATarget);
  void DrawBackgroundInt(const CXGraphics& AGraphics, TAlphaColor AColor, float AInset, bool AContinuous);
  // ACut: the texture when the brush holds only a part of it.
  void DrawBars(bool AColumnColours, const CXGraphics& AGraphics, const CXBrush& ABrush, double AValue,
                bool AContinuous, bool AFullWhenNoRange, const TTexture* ACut = nullptr);

  std::atomic<bool> FReady{false};
  std::recursive_mutex FCacheMutex;
  TBarParams FBar{0, 0, 0, 0};
  std::shared_ptr<const TTexture> FTexture;
  CXBitmap FBrushBitmap, FBackgroundBitmap;
  TCXRect FBrushPart; // what of the texture FBrushBitmap holds
  TCXRect FBackPart;  // what of the background FBackgroundBitmap holds
  int32_t FBackHeight = 0; // the whole background's height
  CXCachedBitmap FBackgroundLayer;
  TAlphaColor FColor = 0xFFFFFFFF;
  TOwnedMember<TKRProgressBarBorder> FBorder;
  TOwnedMember<TKRProgressBarGauge> FGauge;
  TOwnedMember<TKRRotation> FRotation;
  TKVGaugeComponentElements* FElements = nullptr;
};

class TKRExternalProgressBar : public TKRBasicProgressBar {
  KV_CLASS(TKRExternalProgressBar, TKRBasicProgressBar)
public:
  explicit TKRExternalProgressBar(TComponent* AOwner = nullptr);
  void SetListOwner(TComponent* AOwner) override;

  KR_PIN_RANGE_FORM()
};

class TKRProgressBar : public TKRExternalProgressBar {
  KV_CLASS(TKRProgressBar, TKRExternalProgressBar)
public:
  explicit TKRProgressBar(TComponent* AOwner = nullptr);
  TJQControlBackground* Background() const { return FBackground; }
  void SetBackground(TJQControlBackground* AValue) { FBackground->Assign(AValue); }

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;

private:
  TOwnedMember<TJQControlBackground> FBackground;
};

class TKRProgressBarLayer : public TKRExternalProgressBar {
  KV_CLASS(TKRProgressBarLayer, TKRExternalProgressBar)
public:
  using TKRExternalProgressBar::TKRExternalProgressBar;
};

class TKRBasicProgressBarElement : public TKRBasicProgressBar, public IKVAnalogValueElement {
  KV_CLASS(TKRBasicProgressBarElement, TKRBasicProgressBar, IKVComponentElement, IKVDrawComponentElement,
           IKVAnalogValueElement)
public:
  TKRBasicProgressBarElement(TComponent* AOwner = nullptr, float AWidth = 0.3f, float AHeight = 0.05f,
                             float AX = 0, float AY = 0.5f);
  KR_ELEMENT_FORM(TKRBasicProgressBar)
  // The host's Min, Max and Value, in this order.
  void SetMinMaxValue(double AMin, double AMax, double AValue) override;

private:
  TKRElementPlacement FPlacement;
};

class TKRProgressBarElement : public TKRBasicProgressBarElement {
  KV_CLASS(TKRProgressBarElement, TKRBasicProgressBarElement)
public:
  using TKRBasicProgressBarElement::TKRBasicProgressBarElement;
};

class TKRExternalProgressBarElement : public TKRProgressBarElement {
  KV_CLASS(TKRExternalProgressBarElement, TKRProgressBarElement)
public:
  TKRExternalProgressBarElement(TComponent* AOwner = nullptr, float AWidth = 0.3f, float AHeight = 0.05f,
                                float AX = 0, float AY = 0.5f);
  void SetListOwner(TComponent* AOwner) override;
  // Taken out of its list: the pin is disconnected.
  void SetList(TWYComponentItems* AList) override;

  KR_PIN_RANGE_FORM()
};

class TKRExternalProgressBarMatrixLayer : public TKRExternalProgressBarElement, public IKVMatrixComponentElement {
  KV_CLASS(TKRExternalProgressBarMatrixLayer, TKRExternalProgressBarElement, IKVMatrixComponentElement)
public:
  explicit TKRExternalProgressBarMatrixLayer(TComponent* AOwner = nullptr)
      : TKRExternalProgressBarElement(AOwner, 0.6f, 0.2f, 0, 0) {}
  KR_MATRIX_FORM(TKRExternalProgressBarElement)
};

class TKRExternalProgressBarMatrixElement : public TKRExternalProgressBarMatrixLayer {
  KV_CLASS(TKRExternalProgressBarMatrixElement, TKRExternalProgressBarMatrixLayer)
public:
  using TKRExternalProgressBarMatrixLayer::TKRExternalProgressBarMatrixLayer;
};

namespace KRProgressBar {
void RegisterPkg();
}

} // namespace Korvane
