/*
 * Paints an instrument face into two bitmaps: a face layer with the fill, captions and content,
 * and an overlay with what lies under the glass, the gloss and the frame. The sizes come from one
 * set of lengths measured for a box, and fill, clip, gloss and frame read the same set, so their
 * edges meet inside the frame band. The face uses the lengths of the W x H box, the overlay those
 * of the outer box. A drawing session is shifted so that painters work in face coordinates even
 * when just a part is rendered. Tick labels are drawn separately, around their own centre point.
 */
#include "KRInstrumentFace.h"

#include <algorithm>
#include <cmath>

#include "KVGDIPlus3D.h"

namespace Korvane {

namespace {

CXGraphicsPath Polygon(std::initializer_list<TPointF> APoints) {
  CXGraphicsPath p = New<TCXGraphicsPath>();
  p->AddPolygon(std::span<const TPointF>(APoints.begin(), APoints.size()));
  return p;
}

// A disabled bevel counts as width 0, so it takes no room in T, and the tests for B > 0 and C > 0
// skip its drawing.
float BevelWidth(TJQControlBevel* ABevel, float S) { return ABevel->Enabled() ? ABevel->Width()->Get(S) : 0; }

// From the outside in, the band holds the outer bevel B, the line D and the inner bevel C. The
// line's pen is T / 2 wide and centred at T / 2, so the bevels must be painted after it to cover
// its excess. With B = 4, D = 2, C = 4 the line covers 2.5 to 7.5, the bevels 0 to 4 and 6 to 10,
// and 4 to 6 stays visible.
void DrawFrame(const CXGraphics& G, TJQRectControlBorder* ABorder, const TKRFaceLengths& L, float Wo, float Ho) {
  const auto [c1, c2] = KRBevelColors(ABorder->BevelOuter(), ABorder->Color());
  const auto [c3, c4] = KRBevelColors(ABorder->BevelInner(), ABorder->Color());
  const float B = L.B, C = L.C, D = L.D, T = L.T, R = L.R, P = L.P, Q = L.Q;
  // Distance from the box edge to the centre line of the inner bevel; with B = 4, D = 2, C = 4 it
  // is 8.
  const float e = B + D + C / 2;
  CXPen line = New<TCXPen>(ABorder->Color(), L.h);
  switch (ABorder->Shape()) {
  case bshEllipse:
    G->DrawEllipse(*line, T / 2, T / 2, Wo - T, Ho - T);
    if (B > 0) KVDrawGlobeEllipse3DF(G, c1, c2, {B / 2, B / 2, Wo - B, Ho - B}, B);
    if (C > 0) KVDrawGlobeEllipse3DF(G, c3, c4, {e, e, Wo - 2 * (B + D) - C, Ho - 2 * (B + D) - C}, C);
    break;
  case bshRoundRectangle:
    G->DrawPath(*line, *KRRoundRectPath({T / 2, T / 2, Wo - T, Ho - T}, std::max(R - B, 0.0f)));
    if (B > 0) KVDrawRoundRectangle3DF(G, c1, c2, {B / 2, B / 2, Wo - B, Ho - B}, {R, R}, B);
    if (C > 0) {
      // Radii shrink with the distance inwards and stop at 0, so a frame wider than the corner
      // gives a square one.
      const float r = std::max(R - B - D, 0.0f);
      KVDrawRoundRectangle3DF(G, c3, c4, {e, e, Wo - 2 * (B + D) - C, Ho - 2 * (B + D) - C}, {r, r}, C);
    }
    break;
  case bshDiamond:
    G->DrawPath(*line, *Polygon({{T * P / 2, Ho / 2}, {Wo / 2, T * Q / 2}, {Wo - T * P / 2, Ho / 2},
                                 {Wo / 2, Ho - T * Q / 2}}));
    if (B > 0) KVDrawDiamondFrame3DF(G, c1, c2, {B * P / 2, B * Q / 2, Wo - B * P, Ho - B * Q}, B);
    if (C > 0)
      KVDrawDiamondFrame3DF(G, c3, c4, {e * P, e * Q, Wo - P * (C + 2 * (B + D)), Ho - Q * (C + 2 * (B + D))}, C);
    break;
  case bshRoundDiamond: {
    const float r = std::max(R - B, 0.0f);
    KVDrawRoundDiamondF(G, line, {T / 2, T / 2, Wo - T, Ho - T}, {r, r});
    if (B > 0) KVDrawRoundDiamondFrame3DF(G, c1, c2, {B / 2, B / 2, Wo - B, Ho - B}, {R, R}, B);
    if (C > 0) {
      const float ri = std::max(R - 2 * B - 2 * D, 0.0f);
      KVDrawRoundDiamondFrame3DF(G, c3, c4, {e, e, Wo - 2 * (B + D) - C, Ho - 2 * (B + D) - C}, {ri, ri}, C);
    }
    break;
  }
  case bshRectangle:
  default:
    G->DrawRectangle(*line, T / 2, T / 2, Wo - T, Ho - T);
    if (B > 0) KVDrawFrame3DF(G, c1, c2, {B / 2, B / 2, Wo - B, Ho - B}, B);
    if (C > 0) KVDrawFrame3DF(G, c3, c4, {e, e, Wo - 2 * (B + D) - C, Ho - 2 * (B + D) - C}, C);
    break;
  }
}

// The fill is not clipped. For the ellipse and both rectangles it starts at T / 4, outside the
// content clip at T / 2, so the content's edge lies on filled ground.
void FillFace(const CXGraphics& G, TJQRectControlBorder* ABorder, const TKRFaceLengths& L, float W, float H,
              TAlphaColor AColor) {
  CXBrush brush = New<TCXSolidBrush>(AColor);
  const float h = L.h;
  switch (ABorder->Shape()) {
  case bshEllipse: G->FillEllipse(*brush, h / 2, h / 2, W - h, H - h); break;
  // R holds at the outer bevel's centre line, so the box edge has R + B / 2; the inset of h / 2 is
  // then taken off.
  case bshRoundRectangle: G->FillPath(*brush, *KRRoundRectPath({h / 2, h / 2, W - h, H - h}, L.R + L.B / 2 - h / 2)); break;
  case bshDiamond:
    if (L.B > 0)
      G->FillPath(*brush, *Polygon({{0.5f, H / 2 + 0.5f}, {W / 2 + 0.5f, 0.5f}, {W - 0.5f, H / 2 + 0.5f},
                                    {W / 2 + 0.5f, H - 0.5f}}));
    else G->FillPath(*brush, *Polygon({{0, H / 2}, {W / 2, 0}, {W, H / 2}, {W / 2, H}}));
    break;
  case bshRoundDiamond: {
    const TCXRectF r = L.B > 0 ? TCXRectF{0.5f, 0.5f, W - 1, H - 1} : TCXRectF{0, 0, W, H};
    KVFillRoundDiamondF(G, brush, r, {L.R + L.B / 2, L.R + L.B / 2});
    break;
  }
  case bshRectangle:
  default: G->FillRectangle(*brush, h / 2, h / 2, W - h, H - h); break;
  }
}

void Gloss(const CXGraphics& G, TJQRectControlBorder* ABorder, const TKRFaceLengths& L, float Wo, float Ho,
           TAlphaColor AGlass, TAlphaColor ALight) {
  const float T = L.T;
  // The gloss covers the opening within the frame, hence the full T on each side.
  const TCXRectF r{T, T, Wo - 2 * T, Ho - 2 * T};
  const float corner = std::max(L.R - L.C / 2 - L.B - L.D, 0.0f);
  switch (ABorder->Shape()) {
  case bshEllipse: KVGlossEllipse3DF(G, AGlass, ALight, r); break;
  case bshRoundRectangle: KVGlossRoundRectangle3DF(G, AGlass, ALight, r, {corner, corner}); break;
  case bshDiamond:
    KVGlossDiamond3DF(G, AGlass, ALight, {T * L.P, T * L.Q, Wo - 2 * T * L.P, Ho - 2 * T * L.Q});
    break;
  case bshRoundDiamond: KVGlossRoundDiamond3DF(G, AGlass, ALight, r, {corner, corner}); break;
  case bshRectangle:
  default: KVGlossRectangle3DF(G, AGlass, ALight, r); break;
  }
}

// A drawing session on a clear surface of its own for APart of a face's
// pixels, drawing in face coordinates.
CXGraphics NewSession(const TCXRect& APart) {
  CXGraphics g = New<TCXGraphics>(APart.Width, APart.Height);
  // With a part starting at X = 100, face position 130 lands on pixel 30.
  if (APart.X != 0 || APart.Y != 0) g->TranslateTransform(-float(APart.X), -float(APart.Y));
  return g;
}
} // namespace

int32_t KRFacePixels(float W) {
  const double v = std::round(double(W));
  // The negated test also sends NaN to 1, besides zero and negative sizes. The cap comes before
  // the cast, because converting a double beyond the int32_t range is undefined.
  return !(v > 1) ? 1 : int32_t(std::min<double>(v, INT32_MAX));
}

std::pair<TAlphaColor, TAlphaColor> KRBevelColors(TJQControlBevel* ABevel, TAlphaColor ABorder) {
  const TAlphaColor dim = KVDimColor(ABorder, 0.65);
  // The pair is light then dim for a raised bevel and reversed for any other style. A bevel
  // without a style gets the reversed pair too, but its width of 0 keeps it from being drawn.
  return ABevel->Style() == bvsRaised ? std::pair{TAlphaColor(0xFFFFFFFF), dim} : std::pair{dim, TAlphaColor(0xFFFFFFFF)};
}


// Widths and corner are measured at the shorter side, so they are equal on both axes. J and K are
// the half extents inside the frame: a 300 x 200 box with T = 10 gives 140 and 90.
TKRFaceLengths KRFaceLengths(TJQRectControlBorder* ABorder, float W, float H) {
  TKRFaceLengths L{};
  L.S = std::min(W, H);
  L.B = BevelWidth(ABorder->BevelOuter(), L.S);
  L.C = BevelWidth(ABorder->BevelInner(), L.S);
  L.D = ABorder->Width()->Get(L.S);
  L.T = L.B + L.C + L.D;
  L.h = L.T / 2;
  L.R = ABorder->CornerSize()->Get(L.S);
  L.J = W / 2 - L.T;
  L.K = H / 2 - L.T;
  // P and Q turn a distance square to a diamond's edge into the shift of its side and top corners.
  // For W = 300, H = 400 they are 500 / 400 = 1.25 and 500 / 300 = 1.67, so a band of 8 moves the
  // side corners by 10 and the top by 13.3. They fit this one box's slopes.
  const double theta = std::atan2(double(W), double(H));
  L.P = float(KVSec(theta));
  L.Q = float(KVCsc(theta));
  return L;
}

// Cuts along the middle of the frame band, so a drawn frame hides the cut edge of the content.
CXGraphicsPath KRFaceClipPath(TJQRectControlBorder* ABorder, const TKRFaceLengths& L, float W, float H) {
  const float h = L.h, T = L.T;
  const TCXRectF r{h, h, W - T, H - T};
  // The corner is measured at S, as the fill's is.
  const float corner = L.R + L.B / 2;
  switch (ABorder->Shape()) {
  case bshEllipse: {
    CXGraphicsPath p = New<TCXGraphicsPath>();
    p->AddEllipse(r.X, r.Y, r.Width, r.Height);
    return p;
  }
  case bshRoundRectangle: return KRRoundRectPath(r, corner);
  case bshDiamond:
    return Polygon({{T * L.P / 2, H / 2}, {W / 2, T * L.Q / 2}, {W - T * L.P / 2, H / 2}, {W / 2, H - T * L.Q / 2}});
  case bshRoundDiamond: return KVCreateRoundDiamondPathF(r, {corner, corner});
  case bshRectangle:
  default: return KRRoundRectPath(r, 0);
  }
}

// The face layer is made on each call; the overlay is set just when the glass is visible or a
// bevel has a width. AUnderGlass is called in the glass case alone. The pixel rectangles used are
// returned with the layers, as a layer may hold a part of the face.
TKRFaceBitmaps KRBuildFace(float W, float H, float Wo, float Ho, TAlphaColor AColor, TJQRectControlBorder* ABorder,
                           TKRGlass* AGlass, TJQCaption* ACaption, bool AAntiAlias, const TProc<const CXGraphics&>& AContent,
                           const TProc<const CXGraphics&>& AUnderGlass, const TCXRect* APart,
                           const TCXRect* AOuterPart) {
  const TKRFaceLengths L = KRFaceLengths(ABorder, W, H);
  // The frame and the glass lie on the outer (unturned) box: its own diamond slopes.
  const TKRFaceLengths Lo = KRFaceLengths(ABorder, Wo, Ho);
  TKRFaceBitmaps result;
  const bool glass = AGlass && AGlass->Visible();
  const bool bevel = L.B > 0 || L.C > 0;
  // One unit more than the box, so that its far edge has a pixel: a width of 200 gives 201.
  const TCXRect whole{0, 0, KRFacePixels(W + 1), KRFacePixels(H + 1)};
  const TCXRect part = APart ? *APart : whole;
  const TCXRect outerWhole{0, 0, KRFacePixels(Wo + 1), KRFacePixels(Ho + 1)};
  // Without an outer part, the face's part serves both layers.
  const TCXRect outerPart = AOuterPart ? *AOuterPart : APart ? part : outerWhole;
  result.Part = part;
  result.OuterPart = outerPart;
  auto session = [AAntiAlias](const TCXRect& APixels) {
    CXGraphics g = NewSession(APixels);
    if (AAntiAlias) g->SetSmoothingMode(SmoothingModeAntiAlias);
    return g;
  };
  {
    CXGraphics face = session(part);
    FillFace(face, ABorder, L, W, H, AColor);
    // The captions and the content are drawn on a surface of their own, laid
    // on the face through the clip once: a clip with curves costs every
    // single fill and stroke an intersection with it.
    CXGraphics content = session(part);
    // Both hints are greyscale, which suits a transparent surface; ClearType needs an opaque
    // background.
    content->SetTextRenderingHint(AAntiAlias ? TextRenderingHintAntiAlias : TextRenderingHintAntiAliasGridFit);
    const TJQCaptionGeometry captionGeometry{L.J + L.T, L.K + L.T, L.J, L.K, L.J, std::min(L.J, L.K) * 0.001f,
                                             TCXRectF{0, 0, W, H}};
    std::vector<TJQCaptionPath> captionPaths;
    if (ACaption) ACaption->Draw(content, captionGeometry, captionPaths);
    if (AContent) AContent(content);
    // AContent may leave a transform behind. Resetting it also drops the shift of the part, which
    // must be put back before the caption paths are drawn over the content.
    content->ResetTransform();
    if (part.X != 0 || part.Y != 0) content->TranslateTransform(-float(part.X), -float(part.Y));
    TJQCaption::DrawPaths(content, captionGeometry, captionPaths);
    // Set after the fill, so it cuts the content and not the face colour.
    face->SetClip(*KRFaceClipPath(ABorder, L, W, H), CombineModeIntersect);
    // The session is still shifted by the part's origin, so drawing at that origin lands on pixel
    // 0.
    face->DrawCachedBitmap(*content->Detach(), float(part.X), float(part.Y));
    result.FaceLayer = face->Detach();
  }
  if (glass) {
    CXGraphics overlay = session(outerPart);
    {
      // The clip ends at mid-band and would cut off the outer half of the frame, so it is undone
      // before the gloss and frame.
      const TCXGraphicsState state = overlay->Save();
      overlay->SetClip(*KRFaceClipPath(ABorder, Lo, Wo, Ho), CombineModeIntersect);
      if (AUnderGlass) AUnderGlass(overlay);
      overlay->Restore(state);
    }
    Gloss(overlay, ABorder, Lo, Wo, Ho, AGlass->Color(), AGlass->LightColor());
    // The frame on top.
    if (bevel) DrawFrame(overlay, ABorder, Lo, Wo, Ho);
    result.OverlayLayer = overlay->Detach();
  } else if (bevel) {
    CXGraphics frame = session(outerPart);
    DrawFrame(frame, ABorder, Lo, Wo, Ho);
    result.OverlayLayer = frame->Detach();
  }
  return result;
}

void KRDrawTickLabel(const CXGraphics& G, TKRInstrumentTicksText* ALabels, float X, float Y, const String& AText,
                     float AReference, float AWidth, const TCXRectF& ABrushBox) {
  TJQControlFont* font = ALabels->Font();
  CXStringFormat format = New<TCXStringFormat>(int32_t(StringFormatFlagsNoClip));
  format->SetAlignment(StringAlignmentCenter);
  format->SetLineAlignment(StringAlignmentCenter);
  // The caller's transform, including any part shift, is restored at the end; otherwise each label
  // would add to the next one's position and angle.
  const TCXMatrix saved = G->GetTransform();
  // Moving before rotating turns the text about its own centre; the other order would swing it
  // around the origin.
  G->TranslateTransform(X, Y);
  G->RotateTransform(ALabels->Angle());
  if (font->Pen()->Enabled()) {
    CXGraphicsPath path = New<TCXGraphicsPath>();
    // Centred on the origin: a box around it (a bare origin point would be the text's corner).
    path->AddString(AText, font->Name(), font->GPStyle(), std::max(2 * 1.33f * font->Size() * AReference, 0.5f),
                    TCXRectF{-1e5f, -1e5f, 2e5f, 2e5f}, format.Get());
    G->ScaleTransform(0.4625f, 0.505f);
    font->DrawOnGraphics(*G, *path, AWidth * 0.001f);
  } else {
    CXFont gpFont = New<TCXFont>(font->Name(), std::max(font->Size() * AReference, 0.5f), font->GPStyle(), UnitPoint);
    G->DrawString(AText, *gpFont, TPointF{0, 0}, format.Get(), *font->Brush()->GetGPBrush(ABrushBox));
  }
  G->SetTransform(saved);
}

} // namespace Korvane
