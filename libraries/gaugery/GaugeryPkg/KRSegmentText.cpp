/*
 * Turns a string into a grid of segment masks and paints it as a control, a layer or an element
 * inside a host. The glyph table gives each character a mask per segment type, and the layout
 * walks the text once, filling exactly rows times columns cells in row order. Text reaches the
 * control through its setter or its input pin, both ending in SetText. Painting takes the read
 * lock, lays the text out afresh and draws the cells over the background and the embedded
 * elements. The element forms reuse that same paint at the size their placement gives them.
 */
#include "KRSegmentText.h"

#include <algorithm>
#include <iterator>

#include "Korvane.Attributes.h"
#include "Korvane.Categories.Gaugery.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Design.Interfaces.h"
#include "KVDrawLayers.h"
#include "RZTypes.h"
#include "System.PackageInfo.h"
#include "System.SysUtils.h"
#include "WYDataPins.h"

namespace Korvane {

namespace {

// Character, then its masks for seven, nine, fourteen and sixteen segments
// (0: no entry for that type), sorted by character.
struct TGlyph {
  // The lookup key, one UTF-16 unit, so a character beyond 16 bits cannot have an entry.
  char16_t Symbol;
  // Indexed directly by the TKRSegmentsType value, so the order of these four columns has to
  // follow the order of that enumeration.
  uint32_t Masks[4];
};
// New entries must go in at their sorted place, because KRSegmentGlyph searches by halving and
// would miss characters in an unsorted table. The full stop (0x2E) has no entry: the layout turns
// it into the point of the cell before it.
const TGlyph KGlyphs[] = {
{0x22, {0x22, 0x22, 0x202, 0x804}},
{0x24, {0, 0, 0x12ED, 0x4BBB}},
{0x25, {0, 0x1A4, 0x2FE4, 0xDBA9}},
{0x27, {0x20, 0x20, 0x200, 0x800}},
{0x28, {0, 0, 0xC00, 0x3000}},
{0x29, {0, 0, 0x2100, 0x8400}},
{0x2A, {0, 0, 0x2DC0, 0xB700}},
{0x2B, {0x70, 0x1C0, 0x12C0, 0x4B00}},
{0x2C, {0x10, 0x100, 0x2000, 0x8000}},
{0x2D, {0x40, 0x40, 0xC0, 0x300}},
{0x2F, {0, 0x180, 0x2400, 0x9000}},
{0x30, {0x3F, 0x1BF, 0x243F, 0x90FF}},
{0x31, {0x6, 0x86, 0x406, 0x100C}},
{0x32, {0x5B, 0x5B, 0xDB, 0x377}},
{0x33, {0x4F, 0xCD, 0xCF, 0x33F}},
{0x34, {0x66, 0x66, 0xE6, 0x38C}},
{0x35, {0x6D, 0x6D, 0x869, 0x21B3}},
{0x36, {0x7D, 0x7D, 0xFD, 0x3FB}},
{0x37, {0x7, 0x181, 0x7, 0xF}},
{0x38, {0x7F, 0x7F, 0xFF, 0x3FF}},
{0x39, {0x6F, 0x6F, 0xEF, 0x3BF}},
{0x3A, {0, 0, 0, 0x11}},
{0x3B, {0, 0, 0, 0x8001}},
{0x3C, {0, 0, 0xC00, 0x3100}},
{0x3D, {0x41, 0x41, 0xC1, 0x303}},
{0x3E, {0, 0, 0x2100, 0x8600}},
{0x3F, {0x53, 0x53, 0x10A3, 0x4287}},
{0x40, {0x7B, 0xFB, 0x2BB, 0xAF7}},
{0x41, {0x77, 0x77, 0xF7, 0x3CF}},
{0x42, {0x7C, 0xFD, 0x128F, 0x4A3F}},
{0x43, {0x39, 0x39, 0x39, 0xF3}},
{0x44, {0x5E, 0x5E, 0x120F, 0x483F}},
{0x45, {0x79, 0x79, 0x79, 0x1F3}},
{0x46, {0x71, 0x71, 0x71, 0x1C3}},
{0x47, {0x3D, 0x3D, 0xBD, 0x2FB}},
{0x48, {0x76, 0x76, 0xF6, 0x3CC}},
{0x49, {0x30, 0x30, 0x1209, 0x4833}},
{0x4A, {0x1E, 0x1E, 0x1E, 0x7C}},
{0x4B, {0x76, 0xF4, 0xC70, 0x31C0}},
{0x4C, {0x38, 0x38, 0x38, 0xF0}},
{0x4D, {0x37, 0xB6, 0x536, 0x14CC}},
{0x4E, {0x54, 0x54, 0x936, 0x24CC}},
{0x4F, {0x3F, 0x3F, 0x3F, 0xFF}},
{0x50, {0x73, 0x73, 0xF3, 0x3C7}},
{0x51, {0x67, 0x67, 0x83F, 0x20FF}},
{0x52, {0x50, 0xF5, 0x8F3, 0x23C7}},
{0x53, {0x6D, 0x6D, 0xED, 0x3BB}},
{0x54, {0x78, 0x78, 0x1201, 0x4803}},
{0x55, {0x3E, 0x3E, 0x3E, 0xFC}},
{0x56, {0x72, 0x1B0, 0x2430, 0x90C0}},
{0x57, {0x3E, 0x136, 0x2836, 0xA0CC}},
{0x58, {0x76, 0x76, 0x2D00, 0xB400}},
{0x59, {0x6E, 0x162, 0x1500, 0x5400}},
{0x5A, {0x5B, 0x189, 0x2409, 0x9033}},
{0x5B, {0, 0, 0, 0x4822}},
{0x5C, {0, 0, 0x900, 0x2400}},
{0x5D, {0, 0, 0, 0x4811}},
{0x5E, {0, 0, 0x2800, 0xA000}},
{0x5F, {0x8, 0x8, 0x8, 0x30}},
{0x60, {0x2, 0x2, 0x100, 0x400}},
{0x61, {0x77, 0x154, 0x1058, 0x4170}},
{0x62, {0x7C, 0x7C, 0xFC, 0x41D0}},
{0x63, {0x58, 0x58, 0xD8, 0x150}},
{0x64, {0x5E, 0x5E, 0xDE, 0x4970}},
{0x65, {0x79, 0x158, 0x2058, 0x8150}},
{0x66, {0x71, 0x71, 0x1281, 0x1C1}},
{0x67, {0x6F, 0x6F, 0x88C, 0x2228}},
{0x68, {0x74, 0x74, 0xF4, 0x41C0}},
{0x69, {0x10, 0x10, 0x1000, 0x40}},
{0x6A, {0xE, 0xE, 0xE, 0x4810}},
{0x6B, {0x76, 0xF4, 0x1E00, 0x7800}},
{0x6C, {0x30, 0x30, 0x1200, 0xC0}},
{0x6D, {0x54, 0x154, 0x10D4, 0x4348}},
{0x6E, {0x54, 0x54, 0xD4, 0x4140}},
{0x6F, {0x5C, 0x5C, 0xDC, 0x4150}},
{0x70, {0x73, 0x73, 0x2050, 0x8140}},
{0x71, {0x67, 0x67, 0x3050, 0xC140}},
{0x72, {0x50, 0x50, 0x50, 0x140}},
{0x73, {0x6D, 0x6D, 0x888, 0x2220}},
{0x74, {0x78, 0x78, 0x78, 0x4B20}},
{0x75, {0x1C, 0x1C, 0x1C, 0x4050}},
{0x76, {0x72, 0x110, 0x2010, 0x8040}},
{0x77, {0x1C, 0x11C, 0x2814, 0xA048}},
{0x78, {0x76, 0x76, 0x10C8, 0x4330}},
{0x79, {0x6E, 0x162, 0x80C, 0x2028}},
{0x7A, {0x5B, 0x148, 0x2048, 0x8110}},
{0x7B, {0x46, 0x46, 0xC40, 0x4922}},
{0x7C, {0x30, 0x30, 0x1200, 0x4800}},
{0x7D, {0x70, 0x70, 0x2180, 0x4A11}},
{0x7E, {0x52, 0x52, 0xD2, 0x344}}};
} // namespace

// Binary search for the first entry not below ASymbol, then a check that it is the character
// itself. For 0x2E the search stops at 0x2F, the symbols differ and the result is 0, which draws
// as a blank cell. AType is not range-checked, so it must be one of the four types.
uint32_t KRSegmentGlyph(TKRSegmentsType AType, char16_t ASymbol) {
  const TGlyph* end = std::end(KGlyphs);
  const TGlyph* at =
      std::lower_bound(std::begin(KGlyphs), end, ASymbol, [](const TGlyph& G, char16_t S) { return G.Symbol < S; });
  // The end test comes first: a character above 0x7E leaves the search at the end of the table,
  // where there is nothing to read.
  return at != end && at->Symbol == ASymbol ? at->Masks[AType] : 0;
}

// Counts the characters a type can show. An entry with a zero mask does not count, so the colon
// (0x3A) adds one for sixteen segments and nothing for the other three types.
uint32_t KRSegmentGlyphCount(TKRSegmentsType AType) {
  return uint32_t(std::count_if(std::begin(KGlyphs), std::end(KGlyphs), [AType](const TGlyph& G) {
    return G.Masks[AType] != 0;
  }));
}

// The point takes the bit just above the type's highest segment, so it can be ORed into a glyph
// mask without touching a segment. With a highest index of 6 the bit is 1 << 7, or 0x80.
uint32_t KRSegmentDecimalPointBit(TKRSegmentsType AType) { return 1u << (KRSegmentsHighIndex[AType] + 1); }

// Lines wrap at ACols, and only a carriage return ends one early; line feeds are dropped. With
// three columns, "A\r\nB" gives A and two blanks, then B in the next row. Text beyond the last
// cell is left out, and cells beyond the text get symbol 0 and mask 0. The result has ARows *
// ACols entries whatever the text, which IntDraw relies on when it indexes it.
std::vector<TKRSegmentCell> KRSegmentTextLayout(const String& AText, uint32_t ARows, uint32_t ACols,
                                                TKRSegmentsType AType) {
  // Worked on as UTF-16 so that positions match the 16-bit symbols of the glyph table.
  const std::u16string text = ToUTF16(AText);
  const size_t L = text.size();
  size_t p = 0; // 0-based: the next character
  std::vector<TKRSegmentCell> cells;
  // Widened before the multiplication, so the product is not computed in 32 bits.
  cells.reserve(size_t(ARows) * ACols);
  char16_t symbol = 0;
  for (uint32_t r = 0; r < ARows; ++r) {
    // Reset for each row: once set, the remaining cells of the row stay blank and ordinary
    // characters wait for the next row.
    bool lineEnded = false;
    for (uint32_t c = 0; c < ACols; ++c) {
      while (p < L && text[p] == u'\n') ++p;
      symbol = 0;
      uint32_t mask = 0;
      if (p < L) {
        symbol = text[p];
        // Steps over a point that the previous cell has already lit. In "1.5" the first cell takes
        // 1 with its point and leaves p on the full stop; the second skips it and shows 5, so two
        // cells are used.
        if (symbol == u'.') ++p;
        // Checked again because the skipped full stop may have been the last character.
        if (p < L) {
          symbol = text[p];
          // The carriage return uses up this cell as a blank, and mask stays 0.
          if (symbol == u'\r') {
            lineEnded = true;
            ++p;
          }
          // After the line has ended p is not advanced here, which keeps the next line's first
          // character for the next row.
          if (!lineEnded) {
            // A character beyond 16 bits (a surrogate pair) is one character:
            // one blank cell, read as the replacement character.
            if (symbol >= 0xD800 && symbol < 0xDC00 && p + 1 < L && text[p + 1] >= 0xDC00 && text[p + 1] < 0xE000) {
              // The extra step passes the high half of the pair, so the test for a following point
              // and the final step below work from the low half.
              symbol = u'\uFFFD';
              ++p;
            }
            mask = KRSegmentGlyph(AType, symbol);
            // Only looks ahead. The full stop is left in place for the next cell to skip.
            if (p + 1 < L && text[p + 1] == u'.') mask |= KRSegmentDecimalPointBit(AType);
            ++p;
          }
        }
      }
      cells.push_back({symbol, mask});
    }
  }
  return cells;
}

// ---------------------------------------------------------------------------
// The control

KV_CLASS_IMPL(TKRSegmentText)
KV_PUBLISHED(TKRSegmentText) {
  // The default of SegmentsType is the type the constructor sets, so change the two together. The
  // design ranges are only attributes; the limit applied to values set in code is the clamp in
  // SetCells.
  Published.Unit("KRSegmentText")
      .Attr<CategoryAttribute>(TGaugeryDisplaysToolbarCategory::ClassInfo())
      .Attr<ComponentEditorEntriesDesignAttribute>(false)
      .Property("InputPin", &TKRSegmentText::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("SegmentsType", &TKRSegmentText::SegmentsType, &TKRSegmentText::SetSegmentsType)
      .Default(stSixteen)
      .Property("Rows", &TKRSegmentText::Rows, &TKRSegmentText::SetRows)
      .Default(uint32_t(2))
      .Attr<DesignRangeAttribute>(1, 1000)
      .Property("Cols", &TKRSegmentText::Cols, &TKRSegmentText::SetCols)
      .Default(uint32_t(10))
      .Attr<DesignRangeAttribute>(1, 1000)
      .Property("Elements", &TKRSegmentText::Elements, &TKRSegmentText::SetElements)
      .Attr<ComponentEditorEntryDesignAttribute>("Add E&lements ...", false)
      .Property("Text", &TKRSegmentText::Text, &TKRSegmentText::SetText)
      .Stored(&TKRSegmentText::IsTextStored);
}

// FElements is made in the initialiser list because the SetBounds call in the body already reaches
// for it.
TKRSegmentText::TKRSegmentText(TComponent* AOwner)
    : TKRCustomizableSegmentIndicator(AOwner),
      FElements(TKVComponentElements::Create(this, FLock, [this] { Invalidate(); }, [this] { UpdateEmbeddedValues(); })) {
  SetBounds(Left(), Top(), 250, 80);
  SetSegmentsType(stSixteen);
  // The pin shares the control's lock. Its handler answers false to an operation that does not
  // carry a string, leaving the text as it was.
  FInputPin = TWYRZStringSinkPin::Create(
      this, Ref<IBasicLock>(FLock.Get()),
      [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
             TRZNotifyState) -> TRZNotifyResult {
        auto* text = RZOperationAs<TRZTypedSuppliedOperation<String>>(AOperation);
        if (!text) return false;
        SetText(text->Value);
        return true;
      });
  FInputPin->SetName("InputPin");
}

TKRSegmentText::~TKRSegmentText() { FreeObject(FElements); }

void TKRSegmentText::BeforeDestruction() {
  KRAdoptElements(this, FElements);
  inherited::BeforeDestruction();
}

// Text that arrives through a connected pin is not saved with the form, and neither is an empty
// text.
bool TKRSegmentText::IsTextStored() const { return !Text().empty() && !FInputPin->IsConnected(); }

// Shared by both dimensions. The lower limit of 1 also keeps the divisions in Init and IntDraw
// away from zero. A new grid changes the cell size, hence InvalidateRange, where SetText needs
// only a repaint.
void TKRSegmentText::SetCells(uint32_t& AField, uint32_t AValue) {
  // At least one cell; at most KMaxCells, so a file cannot ask for a grid
  // that takes the paint's time and memory without bound.
  FLock->GetAccess()->Setter(AField, std::clamp<uint32_t>(AValue, 1, KMaxCells), [this] { InvalidateRange(); });
}
void TKRSegmentText::SetRows(uint32_t AValue) { SetCells(FRows, AValue); }
void TKRSegmentText::SetCols(uint32_t AValue) { SetCells(FCols, AValue); }

void TKRSegmentText::SetText(const String& AValue) {
  FLock->GetAccess()->Setter(FText, AValue, [this] { Invalidate(); });
}

// The base class is set up for one cell, not for the whole control: 250 x 80 with ten columns and
// two rows gives cells of 25 x 40. IntDraw divides the same way, so the digit geometry and the
// cell spacing agree.
void TKRSegmentText::Init(float AWidth, float AHeight, bool AFlag) {
  inherited::Init(AWidth / float(Cols()), AHeight / float(Rows()), AFlag);
}

// Element sizes are left alone during destruction, when the elements may already be on their way
// out.
void TKRSegmentText::InvalidateRange() {
  inherited::InvalidateRange();
  if (!ComponentState().Contains(csDestroying) && FElements) KRInvalidateElementSizes(FElements);
}

void TKRSegmentText::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (FElements) KRInvalidateElementSizes(FElements);
}

// Losing the owner also cuts the pin's connection, before the base class handles the change.
void TKRSegmentText::SetListOwner(TComponent* AOwner) {
  if (!AOwner && FInputPin) FInputPin->Disconnect();
  inherited::SetListOwner(AOwner);
}

void TKRSegmentText::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  inherited::GetChildren(AProc, ARoot);
  FElements->GetChildren(AProc, ARoot);
}

void TKRSegmentText::SetChildOrder(TComponent* AChild, int32_t AOrder) {
  inherited::SetChildOrder(AChild, AOrder);
  FElements->SetChildOrder(AChild, AOrder);
}

// Paints from back to front: background, embedded elements, then the cells. The early return when
// no lock section is obtained comes before Save, so there is no state to restore.
void TKRSegmentText::IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
                             float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) {
  inherited::IntDraw(AGraphics, AXCoef, AYCoef, AWidth, AHeight, AHostWidth, AHostHeight, AInPlace, AContoursOnly);
  Ref<ILockSection> section = FLock->ReadLock();
  if (!section) return;
  const TCXGraphicsState state = AGraphics->Save();
  try {
    TCXMatrix matrix;
    float W = AWidth, H = AHeight;
    // Everything below uses W and H as they stand after this call, not AWidth and AHeight, so that
    // the drawing matches the rotated frame.
    KVCalcTransformParams(Rotation(), W, H, matrix);
    AGraphics->MultiplyTransform(matrix, MatrixOrderPrepend);
    Init(W, H, AInPlace);
    AGraphics->FillRectangle(*CXBrush(New<TCXSolidBrush>(Color())), 0, 0, W, H);
    KRDrawElements(AGraphics, FElements, AntiAlias(), AContoursOnly, W, H, AXCoef, AYCoef);
    if (AntiAlias()) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
    // Read once under the lock, so the layout, the loops and the cell size all use the same grid.
    const uint32_t rows = FRows, cols = FCols;
    const float cw = W / float(cols), ch = H / float(rows);
    const std::vector<TKRSegmentCell> cells = KRSegmentTextLayout(FText, rows, cols, SegmentsType());
    // Taken after the rotation is applied. Each cell starts again from this matrix, so the offsets
    // do not add up: with 25 x 40 cells, column 3 of row 1 is moved by (75, 40).
    const TCXMatrix origin = AGraphics->GetTransform();
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < cols; ++c) {
        // Both are set anew for each cell, so a custom symbol's changes cannot carry over to the
        // next one.
        uint32_t mask = cells[size_t(r) * cols + c].Mask, visibility = 0xFFFFFF;
        CheckCustomSymbol(c, r, cells[size_t(r) * cols + c].Symbol, mask, visibility);
        AGraphics->SetTransform(origin);
        AGraphics->TranslateTransform(float(c) * cw, float(r) * ch);
        DrawDigit(AGraphics, mask, visibility);
      }
  } catch (...) {
    // A failure inside the cells draws nothing more.
  }
  // Reached after a failure too, since the handler above swallows it; the host gets its transform
  // and smoothing mode back.
  AGraphics->Restore(state);
}

KV_CLASS_IMPL(TKRSegmentTextLayer)
KV_PUBLISHED(TKRSegmentTextLayer) { Published.Unit("KRSegmentText"); }

// ---------------------------------------------------------------------------
// The element forms

KV_CLASS_IMPL(TKRExternalSegmentTextElement)
KV_PUBLISHED(TKRExternalSegmentTextElement) {
  Published.Unit("KRSegmentText")
      KR_PUBLISH_PLACEMENT(TKRExternalSegmentTextElement);
}
TKRExternalSegmentTextElement::TKRExternalSegmentTextElement(TComponent* AOwner, float AWidth, float AHeight, float AY)
    : TKRSegmentText(AOwner), FPlacement(this, AWidth, AHeight, 0, AY) {}
// KRDrawElement works out the size from the placement and hands it to the lambda, which paints
// with the in-place flag set. The lambda captures by reference, so it must not outlive this call.
void TKRExternalSegmentTextElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth,
                                         float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef,
                                         float AYCoef) {
  if (!Visible()) return;
  KRDrawElement(AGraphics, Size(), Position(), AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, false,
                [&](float w, float h) {
                  IntDraw(AGraphics, AXCoef, AYCoef, w, h, AHostWidth, AHostHeight, true, AContoursOnly);
                });
}

KV_CLASS_IMPL(TKRExternalSegmentTextMatrixLayer)
KV_PUBLISHED(TKRExternalSegmentTextMatrixLayer) { Published.Unit("KRSegmentText"); }
void TKRExternalSegmentTextMatrixLayer::Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) {
  KRRenderMatrixLayer(this, Size(), Position(), ABuffer, ABufferWidth, ABufferHeight);
}

KV_CLASS_IMPL(TKRExternalSegmentTextMatrixElement)
KV_PUBLISHED(TKRExternalSegmentTextMatrixElement) { Published.Unit("KRSegmentText"); }

KV_REGISTER_PKG(KRSegmentText::RegisterPkg)
void KRSegmentText::RegisterPkg() {
  // The five classes are told apart by position alone, so their order matters.
  KRRegisterDisplay(TKRSegmentText::ClassInfo(), TKRSegmentTextLayer::ClassInfo(),
                    TKRExternalSegmentTextElement::ClassInfo(), TKRExternalSegmentTextMatrixLayer::ClassInfo(),
                    TKRExternalSegmentTextMatrixElement::ClassInfo());
}

} // namespace Korvane
