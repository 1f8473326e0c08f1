// The display canvas (TKVCanvas, Korvane.CanvasIntf.h) over a TCanvas: every
// operation lands on the wrapped canvas, and GetGraphics answers the canvas's
// GDI+ surface, which draws into the same pixels in call order. The wrapped
// canvas stays reachable (Canvas()) for what the interface does not carry
// (pen modes). Pen, brush and font map onto the canvas's own objects:
// the canvas pen style clear is psClear, the brush's is bsClear; font sizes
// are points and font styles the GDI+ bits. SelectClipRgn takes a region
// handle (0: none) and clips canvas and GDI+ drawing alike; ExcludeClipRect
// takes a rectangle out of the current clip; ResetClipRect drops both.
// The stroke dash maps onto the pen style (custom: solid).
// SetFromDisplayPen/Brush/Font give the canvas's pen, brush and font the
// display object's settings (WYDisplayProperties.h): pen colour, width and
// style (the dash follows the style), brush colour and style, font name,
// size, colour and style; nil changes nothing. Lock/Unlock hold a recursive
// mutex of the canvas wrapper.
#pragma once

#include <mutex>

#include "Korvane.CanvasIntf.h"
#include "Vcl.Graphics.h"

namespace Korvane {

class TKVCanvasImpl : public TKVCanvas {
  KV_CLASS(TKVCanvasImpl, TKVCanvas)
public:
  // ACanvas is not owned.
  explicit TKVCanvasImpl(TCanvas* ACanvas, int32_t AWidth = 0, int32_t AHeight = 0);
  ~TKVCanvasImpl() override;
  TCanvas* Canvas() const { return FCanvas; }

  TKVCanvasPen* GetPen() override { return FPen; }
  TKVCanvasBrush* GetBrush() override { return FBrush; }
  TKVCanvasFont* GetFont() override { return FFont; }
  TPoint GetPenPos() override { return FCanvas->PenPos(); }
  void SetPenPos(TPoint AValue) override { FCanvas->SetPenPos(AValue); }
  TKVStrokeDash GetStrokeDash() override { return FDash; }
  void SetStrokeDash(TKVStrokeDash AValue) override;
  TRect GetClipRect() override { return FCanvas->ClipRect(); }
  int32_t GetWidth() override { return FWidth; }
  int32_t GetHeight() override { return FHeight; }
  void Lock() override { FMutex.lock(); }
  void Unlock() override { FMutex.unlock(); }

  void SetPixel(int32_t X, int32_t Y, TColor AColor) override { FCanvas->SetPixel(X, Y, AColor); }
  void Ellipse(const TRect& ARect) override { FCanvas->Ellipse(ARect); }
  void Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) override { FCanvas->Ellipse(X1, Y1, X2, Y2); }
  void Rectangle(const TRect& ARect) override { FCanvas->Rectangle(ARect); }
  void Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) override { FCanvas->Rectangle(X1, Y1, X2, Y2); }
  void FillRect(const TRect& ARect) override { FCanvas->FillRect(ARect); }
  void DrawFocusRect(const TRect& ARect) override;
  void Polygon(std::span<const TPoint> APoints) override { FCanvas->Polygon(APoints); }
  void LineTo(int32_t X, int32_t Y) override { FCanvas->LineTo(X, Y); }
  void MoveTo(int32_t X, int32_t Y) override { FCanvas->MoveTo(X, Y); }
  TSize TextExtent(const String& AText) override { return FCanvas->TextExtent(AText); }
  int32_t TextWidth(const String& AText) override { return FCanvas->TextWidth(AText); }
  int32_t TextHeight(const String& AText) override { return FCanvas->TextHeight(AText); }
  void TextOut(int32_t X, int32_t Y, const String& AText) override { FCanvas->TextOut(X, Y, AText); }
  void ExcludeClipRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) override;
  void ResetClipRect() override { FCanvas->ResetClipRegion(); }
  void SelectClipRgn(uint32_t ARegion) override;
  // Tenths of a degree, counter-clockwise.
  void SetFontAngle(int32_t AAngle) override { FCanvas->Font()->SetOrientation(AAngle); }
  void SetFromDisplayPen(TWYDisplayPen* APen) override;
  void SetFromDisplayBrush(TWYDisplayBrush* ABrush) override;
  void SetFromDisplayFont(TWYDisplayFont* AFont) override;
  CXGraphics GetGraphics() override { return CXGraphics(FCanvas->Graphics()); }
  void ResetDash() override { SetStrokeDash(sdDashSolid); }

private:
  TCanvas* FCanvas;
  int32_t FWidth, FHeight;
  TKVCanvasPen* FPen;
  TKVCanvasBrush* FBrush;
  TKVCanvasFont* FFont;
  TKVStrokeDash FDash = sdDashSolid;
  std::recursive_mutex FMutex;
};

} // namespace Korvane
