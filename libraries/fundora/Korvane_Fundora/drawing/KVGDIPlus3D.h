// 3D drawing and diamond shapes: raised frames, arcs, globes and glosses that
// displays draw on a CXGraphics.
#pragma once

#include "Canvexa.h"
#include "System.UITypes.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// 3D drawing. Edges facing up or left take colours near the top colour T,
// edges facing down or right colours near the bottom colour B. Coordinates are
// the surface's units; arc angles are degrees clockwise from +X; angles given
// to the colour functions are radians.

// Red, green and blue each min(255, round(channel x factor)); alpha kept.
TAlphaColor KVDimColor(TAlphaColor AColor, double AFactor);
// The colour at c - 0.095 sin(2 pi c) (limited to [0, 1]) between the two colours.
TAlphaColor KVInterpolateColorF(TAlphaColor AStart, TAlphaColor AEnd, double ACoefficient);
// KVInterpolateColorF at sin(angle + pi/4) / 2 + 0.5.
TAlphaColor KVColorFromAngle(TAlphaColor AStart, TAlphaColor AEnd, double AAngle);
double KVSec(double AValue);
double KVCsc(double AValue);

void KVDrawLine3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom, float X1, float Y1, float X2,
                   float Y2, float AWidth, bool AInverted);
void KVDrawFrame3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom, const TCXRectF& ARect,
                    float AWidth);
void KVDrawDiamondFrame3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom, const TCXRectF& ARect,
                           float AWidth);
// KVDrawEllipse3DF and KVDrawArc3DF draw nothing where the ring's picture
// (the rectangle grown by the width and 10) would not be finite or larger
// than a bitmap (TCXImage::MaxSide). Of the picture they paint only the part
// within the target's clip, so a ring far larger than the target costs what
// the target shows and is still drawn where it passes.
void KVDrawEllipse3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom, const TCXRectF& ARect,
                      float AWidth);
void KVDrawArc3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom, const TCXRectF& ARect,
                  float AWidth, float AStartAngle, float ASweepAngle);
void KVDrawGlobeEllipse3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom, const TCXRectF& ARect,
                           float AWidth);
void KVDrawRoundRectangle3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom,
                             const TCXRectF& ARect, TCXSizeF ACorner, float AWidth);
// Answers the corner size left for an inner shape ((0, 0) when both corner
// dimensions are at least the width). A corner or width that is not finite
// draws nothing and answers (0, 0).
TCXSizeF KVDrawRoundDiamondFrame3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom,
                                    const TCXRectF& ARect, TCXSizeF ACorner, float AWidth);

constexpr TAlphaColor KVDefaultGlossHighlight = 0x6EFFFFFF;
void KVGlossRectangle3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, TAlphaColor AHighlight,
                         const TCXRectF& ARect);
void KVGlossRectangle3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, const TCXRectF& ARect);
void KVGlossDiamond3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, TAlphaColor AHighlight, const TCXRectF& ARect);
void KVGlossRoundDiamond3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, TAlphaColor AHighlight,
                            const TCXRectF& ARect, TCXSizeF ACorner);
void KVGlossRoundRectangle3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, TAlphaColor AHighlight,
                              const TCXRectF& ARect, TCXSizeF ACorner);
void KVGlossRoundRectangle3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, const TCXRectF& ARect,
                              TCXSizeF ACorner);
void KVGlossEllipse3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, TAlphaColor AHighlight, const TCXRectF& ARect);
void KVGlossEllipse3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, const TCXRectF& ARect);
void KVFillBulb3DF(const CXGraphics& AGraphics, TAlphaColor AColor, const TCXRectF& ARect);

// Diamonds with round corners (a corner dimension of 0.001 or less gives the
// plain four-vertex diamond).
CXGraphicsPath KVCreateRoundDiamondPathF(const TCXRectF& ARect, TCXSizeF ACorner);
void KVDrawRoundDiamondF(const CXGraphics& AGraphics, const CXPen& APen, const TCXRectF& ARect, TCXSizeF ACorner);
void KVDrawRoundDiamondF(const CXGraphics& AGraphics, const CXPen& APen, const CXBrush& ABrush, const TCXRectF& ARect,
                         TCXSizeF ACorner);
void KVFillRoundDiamondF(const CXGraphics& AGraphics, const CXBrush& ABrush, const TCXRectF& ARect, TCXSizeF ACorner);

} // namespace Korvane
