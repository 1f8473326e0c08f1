// The drawing surface displays draw on without depending on a user-interface
// framework: an abstract canvas with abstract pen, brush and font objects,
// which the framework packages implement. Display code draws through it and
// reaches the GDI+ surface behind it with GetGraphics.
#pragma once

#include <span>

#include "Canvexa.h"
#include "System.Classes.h"
#include "System.UITypes.h"

namespace Korvane {

// The display pen, brush and font of the visual runtime (WYDisplayProperties.h).
class TWYDisplayPen;
class TWYDisplayBrush;
class TWYDisplayFont;

enum TKVPenStyle : uint8_t { kpsSolid, kpsClear };
enum TKVBrushStyle : uint8_t { kbsSolid, kbsClear };
enum TKVStrokeDash : uint8_t { sdDashSolid, sdDashDash, sdDashDot, sdDashDashDot, sdDashDashDotDot, sdDashCustom };

class TKVCanvasPen : public TBasicObject {
  KV_CLASS(TKVCanvasPen, TBasicObject)
public:
  virtual TColor GetColor() = 0;
  virtual void SetColor(TColor AValue) = 0;
  virtual int32_t GetWidth() = 0;
  virtual void SetWidth(int32_t AValue) = 0;
  virtual TKVPenStyle GetStyle() = 0;
  virtual void SetStyle(TKVPenStyle AValue) = 0;
};

class TKVCanvasBrush : public TBasicObject {
  KV_CLASS(TKVCanvasBrush, TBasicObject)
public:
  virtual TColor GetColor() = 0;
  virtual void SetColor(TColor AValue) = 0;
  virtual TKVBrushStyle GetStyle() = 0;
  virtual void SetStyle(TKVBrushStyle AValue) = 0;
};

class TKVCanvasFont : public TBasicObject {
  KV_CLASS(TKVCanvasFont, TBasicObject)
public:
  virtual String GetName() = 0;
  virtual void SetName(const String& AValue) = 0;
  virtual int32_t GetSize() = 0;
  virtual void SetSize(int32_t AValue) = 0;
  virtual TColor GetColor() = 0;
  virtual void SetColor(TColor AValue) = 0;
  // GDI+ style bits (bold 1, italic 2, underline 4, strike-out 8).
  virtual int32_t GetStyle() = 0;
  virtual void SetStyle(int32_t AValue) = 0;
};

class TKVCanvas : public TBasicObject {
  KV_CLASS(TKVCanvas, TBasicObject)
public:
  // Pen, brush and font access.
  virtual TKVCanvasPen* GetPen() = 0;
  virtual TKVCanvasBrush* GetBrush() = 0;
  virtual TKVCanvasFont* GetFont() = 0;
  virtual TPoint GetPenPos() = 0;
  virtual void SetPenPos(TPoint AValue) = 0;
  virtual TKVStrokeDash GetStrokeDash() = 0;
  virtual void SetStrokeDash(TKVStrokeDash AValue) = 0;
  virtual TRect GetClipRect() = 0;
  virtual int32_t GetWidth() = 0;
  virtual int32_t GetHeight() = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;

  virtual void SetPixel(int32_t X, int32_t Y, TColor AColor) = 0;
  virtual void Ellipse(const TRect& ARect) = 0;
  virtual void Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) = 0;
  virtual void Rectangle(const TRect& ARect) = 0;
  virtual void Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) = 0;
  virtual void FillRect(const TRect& ARect) = 0;
  virtual void DrawFocusRect(const TRect& ARect) = 0;
  virtual void Polygon(std::span<const TPoint> APoints) = 0;
  virtual void LineTo(int32_t X, int32_t Y) = 0;
  virtual void MoveTo(int32_t X, int32_t Y) = 0;
  virtual TSize TextExtent(const String& AText) = 0;
  virtual int32_t TextWidth(const String& AText) = 0;
  virtual int32_t TextHeight(const String& AText) = 0;
  virtual void TextOut(int32_t X, int32_t Y, const String& AText) = 0;
  virtual void ExcludeClipRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) = 0;
  virtual void ResetClipRect() = 0;
  virtual void SelectClipRgn(uint32_t ARegion) = 0;
  virtual void SetFontAngle(int32_t AAngle) = 0;
  // The canvas's pen, brush or font takes the display object's settings.
  virtual void SetFromDisplayPen(TWYDisplayPen* APen) = 0;
  virtual void SetFromDisplayBrush(TWYDisplayBrush* ABrush) = 0;
  virtual void SetFromDisplayFont(TWYDisplayFont* AFont) = 0;
  // The GDI+ surface behind the canvas.
  virtual CXGraphics GetGraphics() = 0;
  virtual void ResetDash() = 0;
};

} // namespace Korvane
