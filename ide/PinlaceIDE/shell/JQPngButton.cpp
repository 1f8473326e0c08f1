/*
 * Lays out and paints a picture and caption on two kinds of button, deriving greyed and
 * highlighted pictures from the normal one by colour matrix. Each Paint chooses a state and a
 * pressed offset and calls TKVGPGlyph::Draw, which picks the image, gets positions from
 * KVGPCalcButtonLayout and draws both parts. TJQPngSpeedButton tracks its own state from mouse
 * events and keeps at most one button down among siblings with the same nonzero group index, while
 * TJQPngButton asks its base whether it is pressed.
 */
#include "JQPngButton.h"

#include <algorithm>
#include <cmath>

#include "Vcl.Graphics.h"

namespace Korvane {

KV_CLASS_IMPL(TKVGPGlyph)
KV_CLASS_IMPL(TJQPngSpeedButton)
KV_CLASS_IMPL(TJQPngButton)

const TKVGPColorMatrix CGrayColorMatrix = {{0.3f, 0.3f, 0.3f, 0, 0},
                                           {0.59f, 0.59f, 0.59f, 0, 0},
                                           {0.11f, 0.11f, 0.11f, 0, 0},
                                           {0, 0, 0, 1, 0},
                                           {0.2f, 0.2f, 0.2f, 0, 1}};
// Rows are the inputs red, green, blue and alpha, and the last row is a constant added to each
// output. A channel of 0.5 becomes 0.5 * 1.1 + 0.1 = 0.65, and alpha passes through unchanged.
const TKVGPColorMatrix CHighlightColorMatrix = {
    {1.1f, 0, 0, 0, 0}, {0, 1.1f, 0, 0, 0}, {0, 0, 1.1f, 0, 0}, {0, 0, 0, 1, 0}, {0.1f, 0.1f, 0.1f, 0, 1}};

// Returns positions relative to the client area's top left corner. Along the layout axis a margin
// of -1 centres the content, and a negative spacing is worked out from the free room.
TKVGPButtonLayoutResult KVGPCalcButtonLayout(TSize AClient, TSize AGlyph, TSize AText, TKVGPButtonLayout ALayout,
                                             int32_t AMargin, int32_t ASpacing, bool ARightToLeft) {
  if (ARightToLeft) {
    if (ALayout == blGlyphLeft) ALayout = blGlyphRight;
    else if (ALayout == blGlyphRight) ALayout = blGlyphLeft;
  }
  TKVGPButtonLayoutResult r;
  const bool vertical = ALayout == blGlyphTop || ALayout == blGlyphBottom;
  if (vertical) {
    // Across the axis each part is centred on its own, with an odd pixel going before it: a 16
    // wide glyph in 23 lands at (23 - 16 + 1) / 2 = 4.
    r.GlyphPos.X = (AClient.cx - AGlyph.cx + 1) / 2;
    r.TextPos.X = (AClient.cx - AText.cx + 1) / 2;
  } else {
    r.GlyphPos.Y = (AClient.cy - AGlyph.cy + 1) / 2;
    r.TextPos.Y = (AClient.cy - AText.cy + 1) / 2;
  }
  // With only one part present there is no gap to keep, so a lone glyph or caption is truly
  // centred.
  if (AText.cx == 0 || AGlyph.cx == 0) ASpacing = 0;
  const int32_t c = vertical ? AClient.cy : AClient.cx;
  const int32_t g = vertical ? AGlyph.cy : AGlyph.cx;
  const int32_t t = vertical ? AText.cy : AText.cx;
  if (AMargin == -1) {
    if (ASpacing < 0) {
      // Free room is split in three: with c 100, g 16 and t 40 margin and spacing are both 14, so
      // the glyph is at 14 and the text at 44.
      ASpacing = AMargin = (c - (g + t)) / 3;
    } else {
      // The same sizes with spacing 4 give margin 20, so the glyph is at 20 and the text at 40.
      AMargin = (c - (g + ASpacing + t) + 1) / 2;
    }
  } else if (ASpacing < 0) {
    // The text is centred in what lies beyond the glyph: margin 10 gives spacing 17 and text at
    // 43, with 17 left after it.
    ASpacing = (c - (AMargin + g) - t) / 2;
  }
  int32_t glyph = 0, text = 0;
  switch (ALayout) {
  case blGlyphLeft:
  case blGlyphTop:
    glyph = AMargin;
    text = AMargin + g + ASpacing;
    break;
  case blGlyphRight:
  case blGlyphBottom:
    // Here the margin counts from the far edge and the text is placed back from the glyph.
    glyph = c - AMargin - g;
    text = glyph - ASpacing - t;
    break;
  }
  if (vertical) {
    r.GlyphPos.Y = glyph;
    r.TextPos.Y = text;
  } else {
    r.GlyphPos.X = glyph;
    r.TextPos.X = text;
  }
  return r;
}

// Builds a new bitmap and leaves the source image as it was. Each pixel is multiplied as a row
// vector, so output channel k sums column k.
CXBitmap KVGPApplyColorMatrix(const CXImage& AImage, const TKVGPColorMatrix& AMatrix) {
  const int32_t w = AImage->GetWidth(), h = AImage->GetHeight();
  CXBitmap out(TCXBitmap::Create(w, h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const TAlphaColor p = AImage->GetPixel(x, y);
      const float in[4] = {float((p >> 16) & 0xFF) / 255.0f, float((p >> 8) & 0xFF) / 255.0f, float(p & 0xFF) / 255.0f,
                           float(p >> 24) / 255.0f};
      uint32_t ch[4];
      for (int k = 0; k < 4; ++k) {
        float v = AMatrix[4][k];
        for (int i = 0; i < 4; ++i) v += in[i] * AMatrix[i][k];
        // Clamping keeps a bright channel, such as 1.0 * 1.1 + 0.1 = 1.2, within 8 bits; beyond
        // that it would spill into its neighbour when packed.
        ch[k] = uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
      }
      out->SetPixel(x, y, (ch[3] << 24) | (ch[0] << 16) | (ch[1] << 8) | ch[2]);
    }
  return out;
}

void TKVGPGlyph::Assign(TPersistent* ASource) {
  if (auto* g = dynamic_cast<TKVGPGlyph*>(ASource)) {
    FUp = g->FUp;
    FDown = g->FDown;
    FDisabled = g->FDisabled;
    FHighlighted = g->FHighlighted;
    FAutoHighlight = g->FAutoHighlight;
    Changed();
    return;
  }
  TPersistent::Assign(ASource);
}

// A missing down picture falls back to the normal one, and a missing disabled picture to a greyed
// copy. Derived copies are computed on each call, and without a normal picture the result may be
// empty.
CXImage TKVGPGlyph::ImageFor(TKVGPButtonState AState, bool AMouseOver) const {
  switch (AState) {
  case bsDisabled:
    if (FDisabled) return FDisabled;
    return FUp ? CXImage(KVGPApplyColorMatrix(FUp, CGrayColorMatrix)) : CXImage();
  case bsDown:
  case bsExclusive: return FDown ? FDown : FUp;
  default:
    if (FUp && FAutoHighlight && AMouseOver) return CXImage(KVGPApplyColorMatrix(FUp, CHighlightColorMatrix));
    return FUp;
  }
}

void TKVGPGlyph::Draw(TCanvas* ACanvas, const TRect& AClient, TRect& ATextRect, TKVGPButtonState AState,
                      int32_t ASpacing, int32_t AMargin, TKVGPButtonLayout ALayout, const String& ACaption,
                      TPoint AOffset, bool AMouseOver) {
  const CXImage image = ImageFor(AState, AMouseOver);
  // An image with no width or height counts as absent, so it is not drawn and adds no spacing.
  const TSize g = image && image->GetWidth() > 0 && image->GetHeight() > 0
                      ? TSize{image->GetWidth(), image->GetHeight()}
                      : TSize{0, 0};
  // Measured with the canvas's current font, so callers must assign the font before calling Draw.
  const TSize t = ACaption.empty() ? TSize{0, 0} : TSize{ACanvas->TextWidth(ACaption), ACanvas->TextHeight(ACaption)};
  const TKVGPButtonLayoutResult l =
      KVGPCalcButtonLayout({AClient.Width(), AClient.Height()}, g, t, ALayout, AMargin, ASpacing);
  const TPoint glyph{AClient.Left + l.GlyphPos.X + AOffset.X, AClient.Top + l.GlyphPos.Y + AOffset.Y};
  const TPoint text{AClient.Left + l.TextPos.X + AOffset.X, AClient.Top + l.TextPos.Y + AOffset.Y};
  if (g.cx > 0) {
    TBitmap* b = TBitmap::Create();
    b->AssignCXImage(*image);
    ACanvas->Draw(glyph.X, glyph.Y, b);
    b->Free();
  }
  // Set before the early return, so the caller gets a rectangle, of zero size, even without a
  // caption.
  ATextRect = TRect{text.X, text.Y, text.X + t.cx, text.Y + t.cy};
  if (ACaption.empty()) return;
  ACanvas->Brush()->SetStyle(bsClear);
  if (AState == bsDisabled) ACanvas->Font()->SetColor(clGrayText);
  ACanvas->TextOut(text.X, text.Y, ACaption);
}

TJQPngSpeedButton::TJQPngSpeedButton(TComponent* AOwner) : TKVLockGraphicControl(AOwner) {
  FGlyph = TKVGPGlyph::Create(this);
  SetBounds(0, 0, 23, 22);
  SetParentFont(true);
  SetColor(clBtnFace);
}

TJQPngSpeedButton::~TJQPngSpeedButton() { FreeAndNil(FGlyph); }

void TJQPngSpeedButton::SetMargin(int32_t AValue) {
  AValue = std::max(AValue, -1);
  if (AValue == FMargin) return;
  FMargin = AValue;
  Invalidate();
}

void TJQPngSpeedButton::SetGroupIndex(int32_t AValue) {
  if (AValue == FGroupIndex) return;
  FGroupIndex = AValue;
  UpdateExclusive();
}

void TJQPngSpeedButton::SetAllowAllUp(bool AValue) {
  if (AValue == FAllowAllUp) return;
  FAllowAllUp = AValue;
  UpdateExclusive();
}

void TJQPngSpeedButton::SetDown(bool AValue) {
  // A button outside a group cannot stay down.
  if (FGroupIndex == 0) AValue = false;
  if (AValue == FDown) return;
  // In a group that must keep one button down, the pressed one is released only when a sibling
  // goes down.
  if (FDown && !FAllowAllUp) return;
  FDown = AValue;
  if (AValue) {
    FState = bsExclusive;
    UpdateExclusive();
  } else {
    FState = bsUp;
  }
  Invalidate();
}

void TJQPngSpeedButton::UpdateExclusive() {
  if (FGroupIndex == 0 || !Parent()) return;
  for (int32_t i = 0; i < Parent()->ControlCount(); ++i) {
    auto* other = dynamic_cast<TJQPngSpeedButton*>(Parent()->Controls(i));
    if (!other || other == this || other->FGroupIndex != FGroupIndex) continue;
    if (FDown && other->FDown) {
      // Written directly because SetDown would refuse to release a button when all up is not
      // allowed.
      other->FDown = false;
      other->FState = bsUp;
      other->Invalidate();
    }
    // Copied to the siblings so that the whole group follows one rule.
    other->FAllowAllUp = FAllowAllUp;
  }
}

void TJQPngSpeedButton::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  TKVLockGraphicControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft || !Enabled()) return;
  // A button already held down keeps its exclusive look during the press.
  if (!FDown) {
    FState = bsDown;
    Invalidate();
  }
  FDragging = true;
}

void TJQPngSpeedButton::MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  TKVLockGraphicControl::MouseUp(AButton, AShift, X, Y);
  // Reacts only when the press began on this button, which MouseDown records in FDragging.
  if (!FDragging) return;
  FDragging = false;
  const bool inside = X >= 0 && X < ClientWidth() && Y >= 0 && Y < ClientHeight();
  if (FGroupIndex == 0) {
    FState = bsUp;
    FMouseInControl = FMouseInControl && inside;
    Invalidate();
  } else if (inside) {
    SetDown(!FDown);
    // SetDown may have refused the change, so the look is taken from FDown, replacing the
    // temporary bsDown.
    if (FDown) FState = bsExclusive;
    else FState = bsUp;
    Invalidate();
  } else {
    // Released outside: the press is cancelled and the look from before it returns.
    FState = FDown ? bsExclusive : bsUp;
    Invalidate();
  }
}

void TJQPngSpeedButton::CMMouseEnter(TMessage& M) {
  TKVLockGraphicControl::CMMouseEnter(M);
  if (!FMouseInControl && Enabled()) {
    FMouseInControl = true;
    Invalidate();
  }
}

void TJQPngSpeedButton::CMMouseLeave(TMessage& M) {
  TKVLockGraphicControl::CMMouseLeave(M);
  // Enabled is not checked here, so a button disabled under the mouse still loses its hover state.
  if (FMouseInControl) {
    FMouseInControl = false;
    Invalidate();
  }
}

void TJQPngSpeedButton::Paint() {
  TCanvas* c = Canvas();
  const TRect r = ClientRect();
  // A flat button that is up and not hovered paints no background of its own.
  if (!FFlat || FMouseInControl || FState != bsUp) {
    c->Brush()->SetColor(FState == bsDown || FState == bsExclusive ? clBtnShadow : clBtnFace);
    c->FillRect(r);
  }
  c->Font()->Assign(Font());
  TRect text;
  const TKVGPButtonState state = Enabled() ? FState : bsDisabled;
  // The content shifts by one pixel to look pressed, except on flat buttons.
  const TPoint offset = (state == bsDown || state == bsExclusive) && !FFlat ? TPoint{1, 1} : TPoint{0, 0};
  FGlyph->Draw(c, r, text, state, FSpacing, FMargin, FLayout, Caption(), offset, FMouseInControl);
}

TJQPngButton::TJQPngButton(TComponent* AOwner) : TButton(AOwner) { FGlyph = TKVGPGlyph::Create(this); }

TJQPngButton::~TJQPngButton() { FreeAndNil(FGlyph); }

void TJQPngButton::CMMouseEnter(TMessage& M) {
  TButton::CMMouseEnter(M);
  FMouseInControl = true;
  Invalidate();
}

void TJQPngButton::CMMouseLeave(TMessage& M) {
  TButton::CMMouseLeave(M);
  FMouseInControl = false;
  Invalidate();
}

void TJQPngButton::Paint() {
  TCanvas* c = Canvas();
  const TRect r = ClientRect();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  // The default button gets its own frame colour to stand out.
  c->Brush()->SetColor(Default() ? clWindowFrame : clBtnShadow);
  c->FrameRect(r);
  c->Font()->Assign(Font());
  TRect text;
  // Disabled takes precedence over pressed when the picture is chosen.
  const TKVGPButtonState state = !Enabled() ? bsDisabled : Pressed() ? bsDown : bsUp;
  FGlyph->Draw(c, r, text, state, FSpacing, FMargin, FLayout, Caption(), Pressed() ? TPoint{1, 1} : TPoint{0, 0},
               FMouseInControl);
}

} // namespace Korvane
