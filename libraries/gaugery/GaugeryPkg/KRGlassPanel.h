// The glass panel: a container for controls and drawn elements, cut to one
// of five shapes, with a border line, an outer and an inner 3D bevel and a
// glass gloss.
//
// Lengths are fractions of D: D = min(Width - 1, Height - 1) for the window
// region and the client rectangle, min(w, h) of the painted box for
// painting. The frame width F = Border.Width + the width of each bevel that
// has a style; children are aligned round(F) inside every side.
//
// At run time the panel's window is cut to its shape moved in by F / 2 (the
// outer half of the frame lies outside the cut; at design time the full
// shape; a rectangle is never cut), and the frame and the gloss are painted
// into a glow window (KVGlowWindow.h) lying exactly over the panel, so they
// lie over the child controls, clipped to what of the parent shows. The glow
// window is made at once when the panel gets a parent whose top-level form
// shows; otherwise a delayed-create notification waits for the form, and
// once it has fired it is let go and the glow follows every change again.
// Any change of the border or the glass rebuilds the region and repaints the
// glow.
//
// PaintGlow (box w x h, T the frame width at min(w, h), P the pen width:
// Border.Width, plus half of each bevel when both have a style): the border
// line and the bevels only when a bevel has a style; the gloss inset by T.
// Without a bevel the round shapes' gloss takes the corner the frame would
// have had (c = min(CornerRadius, (side - T) / 2)).
//
// The window control paints the elements and the frame itself (the glow
// window adds the gloss), an element form and the layer form the frame and
// the gloss (TKRGlassPanelElement always shows it); nothing of the frame
// when a painted side is 0.
//
// Forms: TKRGlassPanelLayer, TKRGlassPanelElement (Size 0.3 x 0.15 of the
// host's diameters, Position (0, 0.5) of its radii), TKRGlassPanelMatrixLayer
// (0.6 of each side of the matrix at (0, 0)) and the stored-only
// TKRGlassPanelMatrixElement.
#pragma once

#include "KRAnalogInstrument.h"
#include "KRElementForms.h"

namespace Korvane {

struct IKVGlowWindow;
struct IKVDelayCreateNotify;
class TBitmap;
class TKRGlassPanel;

class TKRPanelProperty : public TKVControlProperty {
  KV_CLASS(TKRPanelProperty, TKVControlProperty)
public:
  explicit TKRPanelProperty(TKRGlassPanel* AOwner);
  void NotifyProp() override;

protected:
  TKRGlassPanel* FOwner;
};

class TKRPanelBevel : public TKRPanelProperty {
  KV_CLASS(TKRPanelBevel, TKRPanelProperty)
public:
  explicit TKRPanelBevel(TKRGlassPanel* AOwner, TJQBevelStyle AStyle = bvsRaised);
  TJQBevelStyle Style() const { return FLock->GetAccess()->Getter(FStyle); }
  void SetStyle(TJQBevelStyle AValue) { FLock->GetAccess()->Setter(FStyle, AValue, [this] { NotifyProp(); }); }
  TJQElementSize* Width() const { return FWidth; }
  void SetWidth(TJQElementSize* AValue) { FWidth->Assign(AValue); }
  bool Enabled() const { return Style() != bvsNone; }
  // The width at AExtent, 0 without a style.
  float WidthAt(float AExtent) const { return Enabled() ? FWidth->Get(AExtent) : 0; }

protected:
  bool IsStyleStored() const { return FStyle != FStyleDefault; }
  TJQBevelStyle FStyle, FStyleDefault;
  TOwnedMember<TJQElementSize> FWidth;
};

class TKRPanelInnerBevel : public TKRPanelBevel {
  KV_CLASS(TKRPanelInnerBevel, TKRPanelBevel)
public:
  explicit TKRPanelInnerBevel(TKRGlassPanel* AOwner) : TKRPanelBevel(AOwner, bvsLowered) {}
};

class TKRPanelBorder : public TKRPanelProperty {
  KV_CLASS(TKRPanelBorder, TKRPanelProperty)
public:
  explicit TKRPanelBorder(TKRGlassPanel* AOwner);
  TKRPanelBevel* BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TKRPanelBevel* AValue) { FBevelOuter->Assign(AValue); }
  TKRPanelInnerBevel* BevelInner() const { return FBevelInner; }
  void SetBevelInner(TKRPanelInnerBevel* AValue) { FBevelInner->Assign(AValue); }
  TJQBorderShape Shape() const { return FLock->GetAccess()->Getter(FShape); }
  void SetShape(TJQBorderShape AValue) { FLock->GetAccess()->Setter(FShape, AValue, [this] { NotifyProp(); }); }
  TAlphaColor Color() const { return FLock->GetAccess()->Getter(FColor); }
  void SetColor(TAlphaColor AValue) { FLock->GetAccess()->Setter(FColor, AValue, [this] { NotifyProp(); }); }
  TJQElementSize* Width() const { return FWidth; }
  void SetWidth(TJQElementSize* AValue) { FWidth->Assign(AValue); }
  TJQElementSize* CornerRadius() const { return FCornerRadius; }
  void SetCornerRadius(TJQElementSize* AValue) { FCornerRadius->Assign(AValue); }

private:
  TOwnedMember<TJQElementSize> FWidth;
  TOwnedMember<TJQElementSize> FCornerRadius;
  TOwnedMember<TKRPanelBevel> FBevelOuter;
  TOwnedMember<TKRPanelInnerBevel> FBevelInner;
  TJQBorderShape FShape = bshRoundRectangle;
  TAlphaColor FColor = 0xFFD3D3D3;
};

class TKRGlassPanel : public TJQBasicControl {
  KV_CLASS(TKRGlassPanel, TJQBasicControl)
public:
  explicit TKRGlassPanel(TComponent* AOwner = nullptr);
  ~TKRGlassPanel() override;
  void BeforeDestruction() override;

  TKRPanelBorder* Border() const { return FBorder; }
  void SetBorder(TKRPanelBorder* AValue) { FBorder->Assign(AValue); }
  TKRGlass* Glass() const { return FGlass; }
  void SetGlass(TKRGlass* AValue) { FGlass->Assign(AValue); }
  TKVComponentElements* Elements() const { return FElements; }
  void SetElements(TKVComponentElements* AValue) { FElements->Assign(AValue); }

  // F at D = min(Width - 1, Height - 1).
  float GetBorderWidth() const;
  void AdjustClientRect(TRect& ARect) const override;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void InvalidateRange() override;
  void Loaded() override;
  void SetParent(TWinControl* AParent) override;
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, int32_t AOrder) override;
  void PaintToCanvas(TKVCanvas* ACanvas, float AXCoef, float AYCoef, bool AInPlace, bool AContoursOnly) override;

  void UpdateRegionGlow();
  // The window's region now (0: none, the whole window); the caller owns it.
  HRGN CreateShapeRegion() const;
  // What of the panel can show, in its own coordinates: all of it up to
  // TCXImage::MaxSide a side; a larger panel, the part within its parent's
  // client area (none without a parent), so its region and glow stay that
  // size; they are made anew when the panel or its parent changes size.
  TRect VisiblePart() const;
  void UpdateRegion();
  void PaintGlow(const CXGraphics& AGraphics, float AWidth, float AHeight, bool AGlass);
  void UpdateGlow();
  void InvalidateGlow();
  // The glow window (nil while there is none) and the pending notification.
  IKVGlowWindow* GlowWindow() const;
  bool DelayPending() const;

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;
  void DestroyWnd() override;
  // Erased with its Color (the inside shows it); a paint brings a glow
  // asked for meanwhile up to date.
  void WMEraseBkgnd(TMessage& M) override;
  void Paint() override;
  void ParentResized() override;

private:
  bool GlowBlocked() const;
  void ClearBitmap();
  void DrawElements(const CXGraphics& AGraphics, bool AContoursOnly, float AWidth, float AHeight, float AXCoef,
                    float AYCoef);

  bool FReady = false;
  TOwnedMember<TKRGlass> FGlass;
  TOwnedMember<TKRPanelBorder> FBorder;
  TKVComponentElements* FElements = nullptr;
  Ref<IKVGlowWindow> FGlowWindow;
  Ref<IKVDelayCreateNotify> FDelayCreateNotify;
  bool FTimerFired = false;
  bool FGlowDirty = true;
  TBitmap* FGlowBitmap = nullptr;
};

class TKRGlassPanelLayer : public TKRGlassPanel {
  KV_CLASS(TKRGlassPanelLayer, TKRGlassPanel)
public:
  using TKRGlassPanel::TKRGlassPanel;
};

class TKRGlassPanelElement : public TKRGlassPanel, public IKVDrawComponentElement {
  KV_CLASS(TKRGlassPanelElement, TKRGlassPanel, IKVComponentElement, IKVDrawComponentElement)
public:
  TKRGlassPanelElement(TComponent* AOwner = nullptr, float AWidth = 0.3f, float AHeight = 0.15f, float AY = 0.5f);
  KR_ELEMENT_FORM(TKRGlassPanel)

private:
  TKRElementPlacement FPlacement;
};

class TKRGlassPanelMatrixLayer : public TKRGlassPanelElement, public IKVMatrixComponentElement {
  KV_CLASS(TKRGlassPanelMatrixLayer, TKRGlassPanelElement, IKVMatrixComponentElement)
public:
  explicit TKRGlassPanelMatrixLayer(TComponent* AOwner = nullptr) : TKRGlassPanelElement(AOwner, 0.6f, 0.6f, 0) {}
  KR_MATRIX_FORM(TKRGlassPanelElement)
};

class TKRGlassPanelMatrixElement : public TKRGlassPanelMatrixLayer {
  KV_CLASS(TKRGlassPanelMatrixElement, TKRGlassPanelMatrixLayer)
public:
  using TKRGlassPanelMatrixLayer::TKRGlassPanelMatrixLayer;
};

namespace KRGlassPanel {
void RegisterPkg();
}

} // namespace Korvane
