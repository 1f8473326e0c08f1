// The static picture every bordered instrument shares: the face bitmap
// under its hands and the overlay bitmap over them.
//
// KRFaceLengths: for a face W x H, S = min(W, H); B, C the outer and inner
// bevel widths at S (0 when that bevel is off), D the border width at S,
// T = B + C + D, h = T / 2, R the corner at S, J = W / 2 - T, K = H / 2 - T,
// P = 1 / cos(atan2(W, H)), Q = 1 / sin(atan2(W, H)).
//
// KRBuildFace, in this order:
// 1. the face layer (W + 1) x (H + 1); the overlay layer (Wo + 1) x (Ho + 1)
//    with glass or a bevel (without a bevel no border line is drawn);
// 2. the face filled with AColor in the border's shape (inset by h / 2);
// 3. the face graphics clipped to the inside of the border (KRFaceClipPath;
//    the round shapes' corner is R + B / 2 with B taken at S);
// 4. the captions of ACaption (TJQCaption::Draw) centred at
//    (X J + J + T, Y K + K + T), em size Font.Size x J, brushes for
//    (0, 0, W, H): plain text at once, outlined ones kept;
// 5. AContent (the instrument's own scale, ticks, labels), then, with the
//    transform reset, the outlined captions (pen width min(J, K) x 0.001);
//    4 and 5 are drawn together and laid on the face through the clip;
// 6. with AGlass visible, on the overlay: AUnderGlass clipped to the inside
//    (the angular gauge's centre cap), the gloss in the border's shape on
//    (T, T, Wo - 2T, Ho - 2T) (the diamond on (T P, T Q, Wo - 2 T P,
//    Ho - 2 T Q)), then the frame; without glass the overlay is the frame
//    alone. The frame: the border line (width h) and the bevels, a style-1
//    (raised) bevel white first and the border colour dimmed to 0.65
//    second, a lowered one the other way round.
// Both are cached bitmaps (premultiplied, transparent where nothing was
// drawn); ToBitmap gives the straight-alpha 32-bit ARGB bitmap of one.
#pragma once

#include "KRAnalogInstrument.h"

namespace Korvane {

// The (first, second) colours of a bevel of the border colour ABorder: a
// raised one white then ABorder dimmed to 0.65, any other the reverse.
std::pair<TAlphaColor, TAlphaColor> KRBevelColors(TJQControlBevel* ABevel, TAlphaColor ABorder);

struct TKRFaceLengths {
  float S, B, C, D, T, h, R, J, K, P, Q;
};

TKRFaceLengths KRFaceLengths(TJQRectControlBorder* ABorder, float W, float H);

// The inside of the border of a W x H face.
CXGraphicsPath KRFaceClipPath(TJQRectControlBorder* ABorder, const TKRFaceLengths& L, float W, float H);

struct TKRFaceBitmaps {
  // The overlay is nil when there is neither glass nor a bevel.
  CXCachedBitmap FaceLayer, OverlayLayer;
  // The part of the whole face's pixels the face layer holds, and of the
  // outer box's the overlay holds, each drawn at its place (the whole
  // without a part asked for).
  TCXRect Part, OuterPart;
};

// The pixels along a face's side of W (rounded, at least one).
int32_t KRFacePixels(float W);

// APart: only that part of the face's pixels is made, as a target showing
// a huge face shows only a part of it (TCXGraphics::ShownPart); AOuterPart
// the same of the outer box's (APart when not given, for W = Wo, H = Ho).
TKRFaceBitmaps KRBuildFace(float W, float H, float Wo, float Ho, TAlphaColor AColor, TJQRectControlBorder* ABorder,
                           TKRGlass* AGlass, TJQCaption* ACaption, bool AAntiAlias, const TProc<const CXGraphics&>& AContent,
                           const TProc<const CXGraphics&>& AUnderGlass = nullptr, const TCXRect* APart = nullptr,
                           const TCXRect* AOuterPart = nullptr);

// A tick label centred at (X, Y), turned by the labels' Angle: plain text
// of em size Font.Size x AReference (points), or, with the font's outline
// pen, a path of twice 1.33 times that, drawn scaled by (0.4625, 0.505) with
// outline widths 0.001 x AWidth. The brushes cover ABrushBox; the transform
// is given back.
void KRDrawTickLabel(const CXGraphics& AGraphics, TKRInstrumentTicksText* ALabels, float X, float Y,
                     const String& AText, float AReference, float AWidth, const TCXRectF& ABrushBox);

} // namespace Korvane
