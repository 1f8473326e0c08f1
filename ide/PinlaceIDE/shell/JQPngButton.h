// Glyph buttons drawn from images with alpha: the glyph object TKVGPGlyph
// (the up, down and disabled images, a grey and a brightened look computed
// from the up image, the layout of glyph and caption) and the speed button
// TJQPngSpeedButton on the lock graphic control.
//
// Rules kept here:
// - Image choice: disabled: Disabled, else Up through the grey matrix; down
//   (or down in a group): Down, else Up; up: Up, through the highlight matrix
//   while AutoHighlight is on and the pointer is over the button. Highlighted
//   is kept and never drawn. One look: the layer draws the face itself and
//   the glyph in that look.
// - Layout (KVGPCalcButtonLayout): an empty caption or image makes Spacing 0;
//   Margin -1 centres glyph and caption (with Spacing -1 too: equal gaps
//   before, between and after); a given Margin with Spacing -1 spreads the
//   rest evenly around the caption.
// - Speed button: GroupIndex 0 never goes down; in a group, a press that
//   ends inside toggles Down, and going down releases every other button of
//   the group on the same parent; with AllowAllUp off the down button stays
//   down when pressed again. Margin is never stored below -1.
// - Main thread only.
#pragma once

#include "Canvexa.h"
#include "Korvane.Controls.h"
#include "Vcl.StdCtrls.h"
#include "Vcl.Buttons.h"

namespace Korvane {

using TKVGPColorMatrix = TCXGraphics::TColorMatrix;
extern const TKVGPColorMatrix CGrayColorMatrix;
extern const TKVGPColorMatrix CHighlightColorMatrix;

enum TKVGPButtonState : uint8_t { bsUp, bsDisabled, bsDown, bsExclusive };
using TKVGPButtonLayout = TButtonLayout; // glyph left, right, top, bottom

// Where glyph and caption go in a client area of AClient (positions from its top left).
struct TKVGPButtonLayoutResult {
  TPoint GlyphPos;
  TPoint TextPos;
};
TKVGPButtonLayoutResult KVGPCalcButtonLayout(TSize AClient, TSize AGlyph, TSize AText, TKVGPButtonLayout ALayout,
                                             int32_t AMargin, int32_t ASpacing, bool ARightToLeft = false);

// The image through a colour matrix (straight ARGB, clamped).
CXBitmap KVGPApplyColorMatrix(const CXImage& AImage, const TKVGPColorMatrix& AMatrix);

class TKVGPGlyph : public TPersistent {
  KV_CLASS(TKVGPGlyph, TPersistent)
public:
  explicit TKVGPGlyph(TControl* AOwner = nullptr) : FOwner(AOwner) {}
  const CXImage& Up() const { return FUp; }
  void SetUp(const CXImage& A) { FUp = A; Changed(); }
  const CXImage& Down() const { return FDown; }
  void SetDown(const CXImage& A) { FDown = A; Changed(); }
  const CXImage& Disabled() const { return FDisabled; }
  void SetDisabled(const CXImage& A) { FDisabled = A; Changed(); }
  const CXImage& Highlighted() const { return FHighlighted; }
  void SetHighlighted(const CXImage& A) { FHighlighted = A; Changed(); }
  bool AutoHighlight() const { return FAutoHighlight; }
  void SetAutoHighlight(bool A) { if (A != FAutoHighlight) { FAutoHighlight = A; Changed(); } }
  void Assign(TPersistent* ASource) override;

  // The image drawn for a state (nil: none), the colour matrix already applied.
  CXImage ImageFor(TKVGPButtonState AState, bool AMouseOver) const;
  // Draws glyph and caption in AClient of ACanvas; ATextRect gets the caption's place.
  void Draw(TCanvas* ACanvas, const TRect& AClient, TRect& ATextRect, TKVGPButtonState AState, int32_t ASpacing,
            int32_t AMargin, TKVGPButtonLayout ALayout, const String& ACaption, TPoint AOffset, bool AMouseOver);

private:
  void Changed() { if (FOwner) FOwner->Invalidate(); }
  TControl* FOwner;
  CXImage FUp, FDown, FDisabled, FHighlighted;
  bool FAutoHighlight = true;
};

class TJQPngSpeedButton : public TKVLockGraphicControl {
  KV_CLASS(TJQPngSpeedButton, TKVLockGraphicControl)
public:
  explicit TJQPngSpeedButton(TComponent* AOwner = nullptr);
  ~TJQPngSpeedButton() override;

  TKVGPGlyph* Glyph() const { return FGlyph; }
  void SetGlyph(TKVGPGlyph* AValue) { FGlyph->Assign(AValue); }
  bool Down() const { return FDown; }
  void SetDown(bool AValue);
  int32_t GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int32_t AValue);
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool AValue);
  bool Flat() const { return FFlat; }
  void SetFlat(bool AValue) { if (AValue != FFlat) { FFlat = AValue; Invalidate(); } }
  TKVGPButtonLayout Layout() const { return FLayout; }
  void SetLayout(TKVGPButtonLayout AValue) { if (AValue != FLayout) { FLayout = AValue; Invalidate(); } }
  int32_t Margin() const { return FMargin; }
  void SetMargin(int32_t AValue);
  int32_t Spacing() const { return FSpacing; }
  void SetSpacing(int32_t AValue) { if (AValue != FSpacing) { FSpacing = AValue; Invalidate(); } }
  TKVGPButtonState State() const { return FState; }
  bool MouseInControl() const { return FMouseInControl; }

protected:
  void Paint() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void CMMouseEnter(TMessage& M) override;
  void CMMouseLeave(TMessage& M) override;

private:
  // Releases the other down buttons of the group and hands them AllowAllUp.
  void UpdateExclusive();
  TKVGPGlyph* FGlyph;
  int32_t FGroupIndex = 0;
  bool FDown = false, FDragging = false, FAllowAllUp = false, FFlat = false, FMouseInControl = false;
  TKVGPButtonLayout FLayout = blGlyphLeft;
  int32_t FSpacing = 4, FMargin = -1;
  TKVGPButtonState FState = bsUp;
};

// The push button with a glyph: focusable, default and cancel button, modal
// result; Margin -1 and Spacing 4 by default.
class TJQPngButton : public TButton {
  KV_CLASS(TJQPngButton, TButton)
public:
  explicit TJQPngButton(TComponent* AOwner = nullptr);
  ~TJQPngButton() override;
  TKVGPGlyph* Glyph() const { return FGlyph; }
  void SetGlyph(TKVGPGlyph* AValue) { FGlyph->Assign(AValue); }
  TKVGPButtonLayout Layout() const { return FLayout; }
  void SetLayout(TKVGPButtonLayout AValue) { if (AValue != FLayout) { FLayout = AValue; Invalidate(); } }
  int32_t Margin() const { return FMargin; }
  void SetMargin(int32_t AValue) { AValue = AValue < -1 ? -1 : AValue; if (AValue != FMargin) { FMargin = AValue; Invalidate(); } }
  int32_t Spacing() const { return FSpacing; }
  void SetSpacing(int32_t AValue) { if (AValue != FSpacing) { FSpacing = AValue; Invalidate(); } }

protected:
  void Paint() override;
  void CMMouseEnter(TMessage& M) override;
  void CMMouseLeave(TMessage& M) override;

private:
  TKVGPGlyph* FGlyph;
  TKVGPButtonLayout FLayout = blGlyphLeft;
  int32_t FSpacing = 4, FMargin = -1;
  bool FMouseInControl = false;
};

} // namespace Korvane
