// The segment text: a text on a grid of Rows x Cols segment cells, one
// character per cell, and the glyph table the segment displays share.
//
// Glyphs (KRSegmentGlyph): per segments type a mask for each character of
// the table (76 seven-, 78 nine-, 86 fourteen-, 90 sixteen-segment
// entries); a character without an entry (the space among them) is blank.
// KRSegmentDecimalPointBit: the bit after the type's last segment.
//
// Layout (KRSegmentTextLayout, row by row, left to right): line feeds are
// skipped wherever they stand; a full stop after a character lights that
// cell's decimal point and takes no cell, one at the start of the text or
// of a row is dropped; a carriage return blanks the rest of its row; text
// beyond the last cell is not shown. A character beyond 16 bits (a
// surrogate pair) takes one blank cell and reads as U+FFFD. Each cell then passes the custom-
// symbol check with its column, row and character.
//
// TKRSegmentText: SegmentsType stSixteen, Rows 2 and Cols 10 (each kept
// within 1..1000, also when read from a file), 250 x 80. Text is held under
// the control's lock, so a string from the input pin (a pin thread) replaces
// it while a paint reads it; it is stored when not empty and the pin is not
// connected. IntDraw, under the read section: the rotation's transform, the
// cells' geometry (the size over Cols and Rows), the background Color, the
// elements (drawn at the host's half extents), the cells.
//
// Forms: TKRSegmentTextLayer (draw layer), TKRExternalSegmentTextElement
// (element, 0.3 x 0.1 of its host at (0, 0.5)),
// TKRExternalSegmentTextMatrixLayer (0.6 x 0.3 at (0, 0); renders nothing
// while not Visible) and the stored-only TKRExternalSegmentTextMatrixElement.
// Registered under "Indicators".
#pragma once

#include <vector>

#include "KRSegmentIndicator.h"

namespace Korvane {

class TWYRZStringSinkPin;

uint32_t KRSegmentGlyph(TKRSegmentsType AType, char16_t ASymbol);
uint32_t KRSegmentGlyphCount(TKRSegmentsType AType);
uint32_t KRSegmentDecimalPointBit(TKRSegmentsType AType);

// One cell of the layout: the character it read and its mask.
struct TKRSegmentCell {
  char16_t Symbol;
  uint32_t Mask;
};
std::vector<TKRSegmentCell> KRSegmentTextLayout(const String& AText, uint32_t ARows, uint32_t ACols,
                                                TKRSegmentsType AType);

class TKRSegmentText : public TKRCustomizableSegmentIndicator {
  KV_CLASS(TKRSegmentText, TKRCustomizableSegmentIndicator)
public:
  static constexpr uint32_t KMaxCells = 1000;
  explicit TKRSegmentText(TComponent* AOwner = nullptr);
  ~TKRSegmentText() override;
  void BeforeDestruction() override;

  TWYRZStringSinkPin* InputPin() const { return FInputPin.Get(); }
  uint32_t Rows() const { return FLock->GetAccess()->Getter(FRows); }
  void SetRows(uint32_t AValue);
  uint32_t Cols() const { return FLock->GetAccess()->Getter(FCols); }
  void SetCols(uint32_t AValue);
  String Text() const { return FLock->GetAccess()->Getter(FText); }
  void SetText(const String& AValue);
  TKVComponentElements* Elements() const { return FElements; }
  void SetElements(TKVComponentElements* AValue) { FElements->Assign(AValue); }

  void Init(float AWidth, float AHeight, bool AFlag) override;
  void InvalidateRange() override;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void SetListOwner(TComponent* AOwner) override;
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, int32_t AOrder) override;

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;

private:
  bool IsTextStored() const;
  void SetCells(uint32_t& AField, uint32_t AValue);
  Ref<TWYRZStringSinkPin> FInputPin;
  uint32_t FRows = 2, FCols = 10;
  String FText;
  TKVComponentElements* FElements;
};

class TKRSegmentTextLayer : public TKRSegmentText {
  KV_CLASS(TKRSegmentTextLayer, TKRSegmentText)
public:
  using TKRSegmentText::TKRSegmentText;
};

class TKRExternalSegmentTextElement : public TKRSegmentText, public IKVDrawComponentElement {
  KV_CLASS(TKRExternalSegmentTextElement, TKRSegmentText, IKVComponentElement, IKVDrawComponentElement)
public:
  explicit TKRExternalSegmentTextElement(TComponent* AOwner = nullptr, float AWidth = 0.3f, float AHeight = 0.1f,
                                         float AY = 0.5f);
  KR_ELEMENT_FORM(TKRSegmentText)

private:
  TKRElementPlacement FPlacement;
};

class TKRExternalSegmentTextMatrixLayer : public TKRExternalSegmentTextElement, public IKVMatrixComponentElement {
  KV_CLASS(TKRExternalSegmentTextMatrixLayer, TKRExternalSegmentTextElement, IKVMatrixComponentElement)
public:
  explicit TKRExternalSegmentTextMatrixLayer(TComponent* AOwner = nullptr)
      : TKRExternalSegmentTextElement(AOwner, 0.6f, 0.3f, 0) {}
  KR_MATRIX_FORM(TKRSegmentText)
};

class TKRExternalSegmentTextMatrixElement : public TKRExternalSegmentTextMatrixLayer {
  KV_CLASS(TKRExternalSegmentTextMatrixElement, TKRExternalSegmentTextMatrixLayer)
public:
  using TKRExternalSegmentTextMatrixLayer::TKRExternalSegmentTextMatrixLayer;
};

namespace KRSegmentText {
void RegisterPkg();
}

} // namespace Korvane
