// The matrix display: a grid of Rows x Cols dots, like an LED dot-matrix
// panel, each showing one ARGB pixel of the display's pixel buffer.
//
// Pixels: Rows x Cols 0xAARRGGBB words, row by row (pixel (c, r) at
// c + r x Cols), all 0 after a change of Rows or Cols (each kept within
// 1..KMaxCells, also when read from a file). The cursor Row and Col stay
// below Rows and Cols. RowInputPin and ColInputPin set the cursor; the pins
// "Red", "Green", "Blue" and "Alpha" of InputPins replace that component of
// the pixel under the cursor by the low byte of the value (a read and then a
// write, not one step). Only red, green and blue show: the alpha a pixel
// holds does not change the look of its dot.
//
// Paint (under the lock): the layers (Layers, first to last) render into a
// copy of the pixels; the cells are (W - 1) / Cols by (AH - 1) / Rows
// pixels, placed at whole pixels with up to 20 sub-pixel variants per axis
// so that the dots stay evenly spaced; every dot is its variant's mask
// (the Segmnts shape, white, anti-aliased with the base's setting) coloured
// by a linear lookup (mask value v becomes v x component / 256), composited
// ATop onto the panel of Color, and with ShowReflection (components then
// at least 30) the highlight mask added (Plus). The grid is centred.
//
// KRMatrixColorDot: the lookup and the two compositions of one dot at once,
// giving the same bytes as the processing runtime's linear lookup followed
// by its alpha compositions ATop and Plus.
//
// The text layer (TKRTextMatrixLayer, a matrix layer): at every paint of
// its display its Text is drawn in Font (em size Font.Size x the row count,
// in points; red by default) into a bitmap of the part of the text's box
// (with Crop: the longest leading part that fits into the columns from its
// place, at least one character) that lies in the matrix, and composited
// Over the pixels at Position (fractions of the columns and rows); a font
// far larger than the matrix costs what the matrix shows. A font with its
// pen drawn outlined draws the whole text as a path, cut by that bitmap. An empty text
// or an invisible layer changes nothing. AntiAlias defaults to false here
// (and is stored against that). KRTextMatrixCropCount: the count of
// UTF-16 units Crop keeps (widths through the text measurer), never ending
// inside a surrogate pair.
//
// Forms: TKRMatrixDisplayLayer (draw layer), TKRExternalMatrixDisplayElement
// (0.3 x 0.15 of its host at (0, 0.6)), TKRExternalMatrixDisplayMatrixLayer
// (0.6 x 0.6 at (0, 0)) and the stored-only
// TKRExternalMatrixDisplayMatrixElement, under "Displays".
#pragma once

#include <vector>

#include "KRBasicInstrument.h"
#include "KRElementForms.h"

namespace Korvane {

class TRZPinList;
class TRZIntegerSinkPin;

enum TKRSegmentShape : uint8_t { ssEllipse, ssRectangle, ssRoundRectangle };

class TKRMatrixSegmnt : public TJQBasicControlProperty {
  KV_CLASS(TKRMatrixSegmnt, TJQBasicControlProperty)
public:
  TKRMatrixSegmnt(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TKRSegmentShape Shape() const { return Load(FShape); }
  void SetShape(TKRSegmentShape AValue) { Store(FShape, AValue); }
  TJQElementSize* Size() const { return FSize; }
  void SetSize(TJQElementSize* AValue) { FSize->Assign(AValue); }
  bool Proportional() const { return Load(FProportional); }
  void SetProportional(bool AValue) { Store(FProportional, AValue); }
  TJQElementSize* CornerRadius() const { return FCornerRadius; }
  void SetCornerRadius(TJQElementSize* AValue) { FCornerRadius->Assign(AValue); }
  bool ShowReflection() const { return Load(FShowReflection); }
  void SetShowReflection(bool AValue) { Store(FShowReflection, AValue); }

private:
  TKRSegmentShape FShape = ssEllipse;
  bool FProportional = true, FShowReflection = true;
  TOwnedMember<TJQElementSize> FSize, FCornerRadius;
};

// One dot of AWidth x AHeight at ADest (row step ADestStride words): the
// white mask AMask coloured by the red, green and blue of AColor, composited
// ATop, then (when AReflection is given) the reflection mask added.
// Straight-alpha 0xAARRGGBB words.
void KRMatrixColorDot(const uint32_t* AMask, const uint32_t* AReflection, int32_t AMaskStride, int32_t AWidth,
                      int32_t AHeight, TAlphaColor AColor, uint32_t* ADest, int32_t ADestStride);

// The sub-pixel layout of one axis: cells of AExtent pixels; Offsets (in
// pixels, below 1) and Sizes (whole pixels) of the variants, repeating.
struct TKRMatrixAxis {
  int32_t Twentieths = 0;
  std::vector<float> Offsets;
  std::vector<int32_t> Sizes;
};
TKRMatrixAxis KRMatrixAxis(float ACell);

class TKRMatrixDisplay : public TKRBasicRotatableControl {
  KV_CLASS(TKRMatrixDisplay, TKRBasicRotatableControl)
public:
  static constexpr uint32_t KMaxCells = 1000;
  explicit TKRMatrixDisplay(TComponent* AOwner = nullptr);
  ~TKRMatrixDisplay() override;
  void BeforeDestruction() override;

  TRZIntegerSinkPin* RowInputPin() const { return FRowInputPin.Get(); }
  TRZIntegerSinkPin* ColInputPin() const { return FColInputPin.Get(); }
  TRZPinList* InputPins() const { return FInputPins.Get(); }
  uint32_t Rows() const { return FLock->GetAccess()->Getter(FRows); }
  void SetRows(uint32_t AValue);
  uint32_t Cols() const { return FLock->GetAccess()->Getter(FCols); }
  void SetCols(uint32_t AValue);
  uint32_t Row() const { return FLock->GetAccess()->Getter(FRow); }
  void SetRow(uint32_t AValue);
  uint32_t Col() const { return FLock->GetAccess()->Getter(FCol); }
  void SetCol(uint32_t AValue);
  TKRMatrixSegmnt* Segmnts() const { return FSegmnts; }
  void SetSegmnts(TKRMatrixSegmnt* AValue) { FSegmnts->Assign(AValue); }
  TKVMatrixComponentElements* Layers() const { return FLayers; }
  void SetLayers(TKVMatrixComponentElements* AValue) { FLayers->Assign(AValue); }

  // Pixel (ACol, ARow) of the pixels, of the last paint's rendered copy;
  // 0xFF000000 when the lock is refused or the place lies outside.
  TAlphaColor GetPixel(uint32_t ACol, uint32_t ARow) const;
  TAlphaColor GetDisplayPixel(uint32_t ACol, uint32_t ARow) const;
  // Sets a pixel (outside the grid: nothing) and repaints.
  void SetPixel(uint32_t ACol, uint32_t ARow, TAlphaColor AColor);

  // The last paint's layout: the column and row variants.
  TKRMatrixAxis ColumnLayout() const;
  TKRMatrixAxis RowLayout() const;

  void InvalidateRange() override;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void SetListOwner(TComponent* AOwner) override;
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, int32_t AOrder) override;

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;

private:
  void SetCells(uint32_t& AField, uint32_t AValue);
  // The pixel under the cursor with the component at AShift set to the low byte of AValue.
  void SetComponent(int32_t AShift, int32_t AValue);

  Ref<TRZIntegerSinkPin> FRowInputPin, FColInputPin;
  Ref<TRZPinList> FInputPins;
  TKVMatrixComponentElements* FLayers = nullptr;
  TKRMatrixSegmnt* FSegmnts = nullptr;
  uint32_t FRows = 50, FCols = 80, FRow = 0, FCol = 0;
  std::vector<uint32_t> FBuffer, FRenderBuffer;
  TKRMatrixAxis FColumnLayout, FRowLayout;
  // The dot and highlight masks of the last paint, for its settings.
  struct TMaskKey {
    float CW = -1, CH = -1, DW = 0, DH = 0, CornerX = 0, CornerY = 0;
    TKRSegmentShape Shape = ssEllipse;
    bool Reflection = false, AntiAlias = false;
    friend bool operator==(const TMaskKey&, const TMaskKey&) = default;
  };
  struct {
    TMaskKey Key;
    std::vector<std::vector<uint32_t>> Dots, Highlights;
  } FMasks;
};

class TKRMatrixDisplayLayer : public TKRMatrixDisplay {
  KV_CLASS(TKRMatrixDisplayLayer, TKRMatrixDisplay)
public:
  using TKRMatrixDisplay::TKRMatrixDisplay;
};

class TKRExternalMatrixDisplayElement : public TKRMatrixDisplay, public IKVDrawComponentElement {
  KV_CLASS(TKRExternalMatrixDisplayElement, TKRMatrixDisplay, IKVComponentElement, IKVDrawComponentElement)
public:
  explicit TKRExternalMatrixDisplayElement(TComponent* AOwner = nullptr, float AWidth = 0.3f, float AHeight = 0.15f,
                                           float AY = 0.6f);
  KR_ELEMENT_FORM(TKRMatrixDisplay)

private:
  TKRElementPlacement FPlacement;
};

class TKRExternalMatrixDisplayMatrixLayer : public TKRExternalMatrixDisplayElement, public IKVMatrixComponentElement {
  KV_CLASS(TKRExternalMatrixDisplayMatrixLayer, TKRExternalMatrixDisplayElement, IKVMatrixComponentElement)
public:
  explicit TKRExternalMatrixDisplayMatrixLayer(TComponent* AOwner = nullptr)
      : TKRExternalMatrixDisplayElement(AOwner, 0.6f, 0.6f, 0) {}
  KR_MATRIX_FORM(TKRMatrixDisplay)
};

class TKRExternalMatrixDisplayMatrixElement : public TKRExternalMatrixDisplayMatrixLayer {
  KV_CLASS(TKRExternalMatrixDisplayMatrixElement, TKRExternalMatrixDisplayMatrixLayer)
public:
  using TKRExternalMatrixDisplayMatrixLayer::TKRExternalMatrixDisplayMatrixLayer;
};

int32_t KRTextMatrixCropCount(const String& AText, const TCXFont& AFont, int32_t AAvailable);

class TKRTextMatrixLayer : public TKVBasicMatrixElement {
  KV_CLASS(TKRTextMatrixLayer, TKVBasicMatrixElement)
public:
  explicit TKRTextMatrixLayer(TComponent* AOwner = nullptr);
  String Text() const { return FLock->GetAccess()->Getter(FText); }
  void SetText(const String& AValue) { FLock->GetAccess()->Setter(FText, AValue); }
  TJQControlFont* Font() const { return FFont; }
  void SetFont(TJQControlFont* AValue) { FFont->Assign(AValue); }
  bool Crop() const { return FLock->GetAccess()->Getter(FCrop); }
  void SetCrop(bool AValue) { FLock->GetAccess()->Setter(FCrop, AValue); }
  void Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) override;

private:
  String FText;
  bool FCrop = false;
  TOwnedMember<TJQControlFont> FFont;
};

class TKRTextMatrixElement : public TKRTextMatrixLayer {
  KV_CLASS(TKRTextMatrixElement, TKRTextMatrixLayer)
public:
  using TKRTextMatrixLayer::TKRTextMatrixLayer;
};

namespace KRMatrixDisplay {
void RegisterPkg();
}

} // namespace Korvane
