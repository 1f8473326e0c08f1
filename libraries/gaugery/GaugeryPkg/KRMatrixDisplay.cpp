/*
 * Paints a grid of coloured dots from a buffer of ARGB pixels and lets such a grid, or a text, act
 * as a layer of another matrix. Setters and pins write single pixels into FBuffer; a paint copies
 * it to FRenderBuffer, lets the layers draw on the copy, then stamps one tinted mask per cell into
 * a work image. Cells of fractional size repeat in a short pattern, so a small set of cached masks
 * serves the whole grid. FLock guards buffers, layouts and masks, and InvalidateRange must bring
 * the buffers to Rows x Cols before a paint can show dots.
 */
#include "KRMatrixDisplay.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "KVDrawLayers.h"
#include "Korvane.Attributes.h"
#include "Korvane.Categories.Gaugery.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Design.Interfaces.h"
#include "RZPinList.h"
#include "RZValuePins.h"
#include "System.PackageInfo.h"
#include "System.SysUtils.h"
#include "WYBasicDispatcher.h"

namespace Korvane {

namespace {

// x / 255 rounded to nearest, as the runtime's compositing rounds.
inline uint32_t Div255(uint32_t x) { return (x + 127) / 255; }

// The figure of a dot in R.
CXGraphicsPath DotPath(TKRSegmentShape AShape, const TCXRectF& R, float ACornerX, float ACornerY) {
  // The corner radii count only for a rounded rectangle; when either is practically zero the
  // figure falls back to a plain rectangle, since an arc needs a box with some width and height.
  CXGraphicsPath path = New<TCXGraphicsPath>();
  if (AShape == ssEllipse) path->AddEllipse(R.X, R.Y, R.Width, R.Height);
  else if (AShape == ssRectangle || ACornerX <= 0.0005f || ACornerY <= 0.0005f)
    path->AddRectangle(R);
  else {
    // AddArc takes the box of the full ellipse, hence twice the radius. The cap at the side length
    // keeps opposite corners from overlapping: a radius of 4 on a side of 6 gives a box of 6, not
    // 8.
    const float cx = std::min(2 * ACornerX, R.Width), cy = std::min(2 * ACornerY, R.Height);
    // Angles run clockwise from the right, so the arcs go top left, top right, bottom right,
    // bottom left. In this order each straight side appears as the join between two arcs, and
    // CloseFigure adds the last one.
    path->AddArc(R.X, R.Y, cx, cy, 180, 90);
    path->AddArc(R.X + R.Width - cx, R.Y, cx, cy, 270, 90);
    path->AddArc(R.X + R.Width - cx, R.Y + R.Height - cy, cx, cy, 0, 90);
    path->AddArc(R.X, R.Y + R.Height - cy, cx, cy, 90, 90);
    path->CloseFigure();
  }
  return path;
}

// Copies the image as tightly packed rows of four bytes per pixel, so a mask's stride is simply
// the bitmap's width. The result is independent of the bitmap, which may then be cleared and drawn
// on again.
std::vector<uint32_t> Pixels(const TCXImage& AImage) {
  std::vector<uint32_t> out(size_t(AImage.GetWidth()) * AImage.GetHeight());
  std::memcpy(out.data(), AImage.Scan0(), out.size() * 4);
  return out;
}
} // namespace

// Both compositions as the runtime's straight-alpha routines compute them
// (rounded to nearest): the coloured mask S (colour s, alpha a) ATop the
// opaque or translucent panel D (colour d, alpha b): (s a b + d b (255 - a))
// / 255^2, alpha b; the reflection R (colour r, alpha q) Plus D:
// (r q 255 + d b 255) / 255^2 saturated, alpha q + b saturated.
void KRMatrixColorDot(const uint32_t* AMask, const uint32_t* AReflection, int32_t AMaskStride, int32_t AWidth,
                      int32_t AHeight, TAlphaColor AColor, uint32_t* ADest, int32_t ADestStride) {
  // Only the three colour components of AColor take part; its alpha is ignored. Strides count
  // pixels, not bytes, and the mask and the reflection share one. ADest is both read and
  // overwritten.
  const uint32_t comp[3] = {AColor & 0xFF, (AColor >> 8) & 0xFF, (AColor >> 16) & 0xFF};
  for (int32_t y = 0; y < AHeight; ++y) {
    const uint32_t* m = AMask + size_t(y) * AMaskStride;
    const uint32_t* refl = AReflection ? AReflection + size_t(y) * AMaskStride : nullptr;
    uint32_t* d = ADest + size_t(y) * ADestStride;
    for (int32_t x = 0; x < AWidth; ++x) {
      const uint32_t mask = m[x], a = mask >> 24;
      uint32_t dst = d[x];
      const uint32_t b = dst >> 24;
      {
        // The panel's alpha is carried over unchanged, so where the mask is transparent an opaque
        // panel keeps its colour, and a dot never makes the panel more or less opaque.
        uint32_t out = b << 24;
        for (int c = 0; c < 3; ++c) {
          // The lookup: v becomes v x component / 256.
          const uint32_t s = (((mask >> (8 * c)) & 0xFF) * comp[c]) >> 8, dc = (dst >> (8 * c)) & 0xFF;
          // 32512 is half of 65025, which rounds to nearest. The sum is at most 255 cubed plus
          // that half, well inside 32 bits. The lookup divides by 256, so a white mask with
          // component 255 yields 254 and with 30 yields 29.
          out |= ((s * a * b + dc * b * (255 - a) + 32512) / 65025) << (8 * c);
        }
        dst = out;
      }
      if (refl) {
        // The highlight is added to the dot just coloured, not to the original panel, so this step
        // has to come second and reads its alpha from the new dst.
        const uint32_t r = refl[x], q = r >> 24, b2 = dst >> 24;
        uint32_t out = std::min<uint32_t>(Div255(q * 255 + b2 * 255), 255) << 24;
        for (int c = 0; c < 3; ++c) {
          const uint32_t rc = (r >> (8 * c)) & 0xFF, dc = (dst >> (8 * c)) & 0xFF;
          // A sum of two full parts can reach 510 and would spill into the next component without
          // the cap. White at alpha 215 over an opaque 29 gives 215 + 29 = 244; over 100 it would
          // be 315 and stops at 255.
          out |= std::min<uint32_t>((rc * q * 255 + dc * b2 * 255 + 32512) / 65025, 255) << (8 * c);
        }
        dst = out;
      }
      d[x] = dst;
    }
  }
}

// Splits a cell size into whole pixels and twentieths, and lists the repeating pattern of cell
// widths with the fraction at which each cell starts. For 5.6 the twentieths are 12 and the
// pattern has 20 / gcd(12, 20) = 5 cells: sizes 5, 6, 5, 6, 6, together 28, which is 5 x 5.6, and
// offsets 0, 0.6, 0.2, 0.8, 0.4.
TKRMatrixAxis KRMatrixAxis(float ACell) {
  TKRMatrixAxis axis;
  const int32_t whole = int32_t(std::trunc(ACell));
  // The clamp keeps a fraction just below the next whole pixel at 19: 5.99 x 20 rounds to 120, and
  // 120 - 100 = 20 would be no fraction at all and break the carry below.
  axis.Twentieths = std::clamp(KRRoundInt(double(ACell) * 20) - whole * 20, 0, 19);
  // A whole cell size needs a single variant. Otherwise this is the number of steps after which
  // the running fraction returns to zero, at most 20, so the number of masks stays bounded.
  const int32_t count = axis.Twentieths == 0 ? 1 : 20 / std::gcd(axis.Twentieths, 20);
  int32_t a = 0;
  for (int32_t j = 0; j < count; ++j) {
    axis.Offsets.push_back(float(a) / 20);
    a += axis.Twentieths;
    // Passing a full pixel widens this cell by one and keeps the remainder for the next. No cell
    // is therefore wider than whole + 1, which IntDraw relies on for the size of its mask bitmaps.
    if (a > 19) {
      axis.Sizes.push_back(whole + 1);
      a %= 20;
    } else
      axis.Sizes.push_back(whole);
  }
  return axis;
}

// ---------------------------------------------------------------------------
// Property objects

KV_PUBLISHED_TYPE(TKRSegmentShape) { Published.Names({"ssEllipse", "ssRectangle", "ssRoundRectangle"}); }

KV_CLASS_IMPL(TKRMatrixSegmnt)
KV_PUBLISHED(TKRMatrixSegmnt) {
  // A property equal to its stated default is not stored, so these defaults have to agree with the
  // values a new object starts with. Size and CornerRadius state none here; the constructor gives
  // them theirs.
  Published.Unit("KRMatrixDisplay")
      .Property("Shape", &TKRMatrixSegmnt::Shape, &TKRMatrixSegmnt::SetShape).Default(ssEllipse)
      .Property("Size", &TKRMatrixSegmnt::Size, &TKRMatrixSegmnt::SetSize)
      .Property("Proportional", &TKRMatrixSegmnt::Proportional, &TKRMatrixSegmnt::SetProportional).Default(true)
      .Property("CornerRadius", &TKRMatrixSegmnt::CornerRadius, &TKRMatrixSegmnt::SetCornerRadius)
      .Property("ShowReflection", &TKRMatrixSegmnt::ShowReflection, &TKRMatrixSegmnt::SetShowReflection)
      .Default(true);
}
// Size and CornerRadius are objects of their own and get ChildChange() as their notifier, so that
// editing one of them counts as a change of this property too.
TKRMatrixSegmnt::TKRMatrixSegmnt(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FSize{this, AControl, ChildChange()},
      FCornerRadius{this, AControl, ChildChange()} {
  FSize->SetValueDefault(0.9f);
  FCornerRadius->SetValueDefault(0.1f);
}

// ---------------------------------------------------------------------------
// The display

KV_CLASS_IMPL(TKRMatrixDisplay)
KV_PUBLISHED(TKRMatrixDisplay) {
  // Pins are published without a setter because the display creates and keeps them itself. The
  // defaults 50 and 80 must match what a new display starts with, or a stored form would load with
  // another grid.
  Published.Unit("KRMatrixDisplay")
      .Attr<CategoryAttribute>(TGaugeryDisplaysToolbarCategory::ClassInfo())
      .Attr<ComponentEditorEntriesDesignAttribute>(false)
      .Property("RowInputPin", &TKRMatrixDisplay::RowInputPin)
      .Property("ColInputPin", &TKRMatrixDisplay::ColInputPin)
      .Property("InputPins", &TKRMatrixDisplay::InputPins)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Rows", &TKRMatrixDisplay::Rows, &TKRMatrixDisplay::SetRows)
      .Default(uint32_t(50))
      .Attr<DesignRangeAttribute>(1, 1000)
      .Property("Cols", &TKRMatrixDisplay::Cols, &TKRMatrixDisplay::SetCols)
      .Default(uint32_t(80))
      .Attr<DesignRangeAttribute>(1, 1000)
      .Property("Row", &TKRMatrixDisplay::Row, &TKRMatrixDisplay::SetRow)
      .Default(uint32_t(0))
      .Property("Col", &TKRMatrixDisplay::Col, &TKRMatrixDisplay::SetCol)
      .Default(uint32_t(0))
      .Property("Segmnts", &TKRMatrixDisplay::Segmnts, &TKRMatrixDisplay::SetSegmnts)
      .Property("Layers", &TKRMatrixDisplay::Layers, &TKRMatrixDisplay::SetLayers)
      .Attr<ComponentEditorEntryDesignAttribute>("Add &Layers ...", false);
}

// The layers and the dot settings are made first, because the later SetBounds and InvalidateRange
// calls reach this class's own versions, which use FLayers. The pins are given the display's own
// lock.
TKRMatrixDisplay::TKRMatrixDisplay(TComponent* AOwner) : TKRBasicRotatableControl(AOwner) {
  FLayers = TKVMatrixComponentElements::Create(this, FLock, [this] { Invalidate(); },
                                               [this] { UpdateEmbeddedValues(); });
  FSegmnts = TKRMatrixSegmnt::Create(this, static_cast<IJQBasicControl*>(this));
  const Ref<IBasicLock> lock(FLock.Get());
  // A negative pin value becomes 0 before the cast. Cast directly, -1 would turn into a huge
  // unsigned number and select the last row instead of the first.
  FRowInputPin = TRZIntegerSinkPin::Create(this, lock, [this](TRZBasicPin*, const int32_t& AValue, bool) {
    SetRow(uint32_t(std::max(AValue, 0)));
  });
  FRowInputPin->SetName("RowInputPin");
  FColInputPin = TRZIntegerSinkPin::Create(this, lock, [this](TRZBasicPin*, const int32_t& AValue, bool) {
    SetCol(uint32_t(std::max(AValue, 0)));
  });
  FColInputPin->SetName("ColInputPin");
  FInputPins = Ref<TRZPinList>(TRZPinList::Create(this, lock, TRZPinCategories{pcSink}));
  FInputPins->SetListName("InputPins");
  const struct {
    const char* Name;
    int32_t Shift;
  } pins[] = {{"Red", 16}, {"Green", 8}, {"Blue", 0}, {"Alpha", 24}};
  // One sink pin per colour component, each remembering the bit position of its byte in an ARGB
  // pixel. The shift is captured by value, since the handler outlives this loop.
  for (const auto& p : pins) {
    const int32_t shift = p.Shift;
    Ref<TRZIntegerSinkPin> pin = TRZIntegerSinkPin::Create(
        this, lock, [this, shift](TRZBasicPin*, const int32_t& AValue, bool) { SetComponent(shift, AValue); });
    FInputPins->Add(pin.Get());
    // The name goes to the last entry, so Rename has to follow its own Add directly.
    FInputPins->Rename(FInputPins->GetCount() - 1, p.Name);
  }
  FBuffer.assign(172800 / 4, 0);
  FRenderBuffer = FBuffer;
  SetColor(0xFF000000);
  SetBounds(Left(), Top(), 450, 280);
  // Must come last: it replaces the provisional buffers with ones that match FRows x FCols.
  InvalidateRange();
}

TKRMatrixDisplay::~TKRMatrixDisplay() {
  FreeObject(FLayers);
  FreeObject(FSegmnts);
}

// The elements are handled before the inherited call and well before the destructor frees FLayers,
// while the display and its layers are both still whole.
void TKRMatrixDisplay::BeforeDestruction() {
  KRAdoptElements(this, FLayers);
  inherited::BeforeDestruction();
}

// Stores the clamped count through the lock's access object. The buffers are not resized here but
// in InvalidateRange, which is why pixel access also checks the index against the buffer's real
// size.
void TKRMatrixDisplay::SetCells(uint32_t& AField, uint32_t AValue) {
  // At least one dot; at most KMaxCells, so a file or a pin cannot size the
  // pixels and the paint without bound.
  FLock->GetAccess()->Setter(AField, std::clamp<uint32_t>(AValue, 1, KMaxCells));
}
void TKRMatrixDisplay::SetRows(uint32_t AValue) { SetCells(FRows, AValue); }
void TKRMatrixDisplay::SetCols(uint32_t AValue) { SetCells(FCols, AValue); }

// A row past the end selects the last one: 70 in a grid of 50 gives 49. FRows - 1 cannot wrap
// around, because SetCells keeps the count at one or more.
void TKRMatrixDisplay::SetRow(uint32_t AValue) {
  FLock->GetAccess()->Setter(FRow, std::min(AValue, FRows - 1));
}
void TKRMatrixDisplay::SetCol(uint32_t AValue) {
  FLock->GetAccess()->Setter(FCol, std::min(AValue, FCols - 1));
}

// Replaces one byte of the pixel at the current Row and Col. Shift 16 with value 128 turns
// 0xFF000000 into 0xFF800000. Only the low byte of AValue counts, so 300 is written as 44.
void TKRMatrixDisplay::SetComponent(int32_t AShift, int32_t AValue) {
  TAlphaColor pixel;
  uint32_t col, row;
  {
    // The read section covers position and pixel together, so both belong to the same moment. It
    // ends before SetPixel, which asks for the write lock.
    Ref<ILockSection> section = FLock->ReadLock();
    if (!section) return;
    col = FCol;
    row = FRow;
    pixel = GetPixel(col, row);
  }
  pixel = (pixel & ~(0xFFu << AShift)) | (uint32_t(AValue & 0xFF) << AShift);
  SetPixel(col, row, pixel);
}

// Returns the pixel as it was set, without any layer. A position outside the grid, or one the
// buffer does not hold yet after a change of size, reads as opaque black.
TAlphaColor TKRMatrixDisplay::GetPixel(uint32_t ACol, uint32_t ARow) const {
  Ref<ILockSection> section = FLock->ReadLock();
  if (!section || ACol >= FCols || ARow >= FRows) return 0xFF000000;
  const size_t at = ACol + size_t(ARow) * FCols;
  return at < FBuffer.size() ? FBuffer[at] : 0xFF000000;
}

// Returns the pixel with the layers drawn over it, as the latest paint left it. A value given to
// SetPixel shows up here only after the next paint.
TAlphaColor TKRMatrixDisplay::GetDisplayPixel(uint32_t ACol, uint32_t ARow) const {
  Ref<ILockSection> section = FLock->ReadLock();
  if (!section || ACol >= FCols || ARow >= FRows) return 0xFF000000;
  const size_t at = ACol + size_t(ARow) * FCols;
  return at < FRenderBuffer.size() ? FRenderBuffer[at] : 0xFF000000;
}

// A position outside the grid is ignored and causes no repaint. InvalidateValue is called after
// the write section has closed, so whatever it sets off does not run under this lock.
void TKRMatrixDisplay::SetPixel(uint32_t ACol, uint32_t ARow, TAlphaColor AColor) {
  {
    Ref<ILockSection> section = FLock->WriteLock();
    if (!section || ACol >= FCols || ARow >= FRows) return;
    const size_t at = ACol + size_t(ARow) * FCols;
    if (at >= FBuffer.size()) return;
    FBuffer[at] = AColor;
  }
  InvalidateValue();
}

// Gives a copy taken under the lock, as a paint replaces the layout. It describes the cell size of
// the latest paint that got that far.
TKRMatrixAxis TKRMatrixDisplay::ColumnLayout() const {
  Ref<ILockSection> section = FLock->ReadLock();
  return FColumnLayout;
}
TKRMatrixAxis TKRMatrixDisplay::RowLayout() const {
  Ref<ILockSection> section = FLock->ReadLock();
  return FRowLayout;
}

// Brings everything that depends on Rows and Cols back into step: the selected cell first, then
// the buffers, and outside the lock the layers' sizes. A row of 40 becomes 19 when the grid
// shrinks to 20 rows.
void TKRMatrixDisplay::InvalidateRange() {
  if (!ComponentState().Contains(csDestroying)) {
    Ref<ILockSection> section = FLock->WriteLock();
    if (FCol >= FCols) FCol = FCols - 1;
    if (FRow >= FRows) FRow = FRows - 1;
    // Rows and Cols are at most KMaxCells: the product fits easily.
    const size_t size = size_t(FRows) * FCols;
    // A new total drops the old pixels and starts both buffers at zero; with the total unchanged
    // the content is kept, so a repeated call does not erase the picture.
    if (FBuffer.size() != size) {
      FBuffer.assign(size, 0);
      FRenderBuffer = FBuffer;
    }
  }
  inherited::InvalidateRange();
  if (!ComponentState().Contains(csDestroying) && FLayers) KRInvalidateElementSizes(FLayers);
}

// The layers are told after the inherited call, when the new bounds are already in force.
void TKRMatrixDisplay::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (FLayers) KRInvalidateElementSizes(FLayers);
}

// Losing the owner cuts the pin connections before the inherited call, so no linked pin goes on
// sending values to a display that has left its list.
void TKRMatrixDisplay::SetListOwner(TComponent* AOwner) {
  if (!AOwner) {
    if (FRowInputPin) FRowInputPin->Disconnect();
    if (FColInputPin) FColInputPin->Disconnect();
    if (FInputPins) FInputPins->DisconnectAll();
  }
  inherited::SetListOwner(AOwner);
}

// The layers are reported as children along with the inherited ones, which lets them be saved with
// the display. SetChildOrder is the counterpart that passes their order on.
void TKRMatrixDisplay::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  inherited::GetChildren(AProc, ARoot);
  FLayers->GetChildren(AProc, ARoot);
}

void TKRMatrixDisplay::SetChildOrder(TComponent* AChild, int32_t AOrder) {
  inherited::SetChildOrder(AChild, AOrder);
  FLayers->SetChildOrder(AChild, AOrder);
}

void TKRMatrixDisplay::IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth,
                               float AHeight, float AHostWidth, float AHostHeight, bool AInPlace,
                               bool AContoursOnly) {
  inherited::IntDraw(AGraphics, AXCoef, AYCoef, AWidth, AHeight, AHostWidth, AHostHeight, AInPlace, AContoursOnly);
  // A paint needs the write lock, not the read lock, because it replaces the layouts, the cached
  // masks and FRenderBuffer.
  Ref<ILockSection> section = FLock->WriteLock();
  if (!section) return;
  const TCXGraphicsState state = AGraphics->Save();
  try {
    float W = AWidth, AH = AHeight;
    TCXMatrix matrix;
    KVCalcTransformParams(Rotation(), W, AH, matrix);
    AGraphics->MultiplyTransform(matrix, MatrixOrderPrepend);
    const int32_t Wi = KRRoundInt(W + 0.5), Hi = KRRoundInt(AH + 0.5);
    const uint32_t cols = FCols, rows = FRows;
    const float cw = (W - 1) / float(cols), ch = (AH - 1) / float(rows);
    // The throw is a jump to the handler at the end, so the saved graphics state is still
    // restored. It covers an area too small for any cell and buffers that do not match Rows and
    // Cols yet.
    if (Wi <= 0 || Hi <= 0 || cw <= 0 || ch <= 0 || FBuffer.size() != size_t(rows) * cols) throw 0;
    FColumnLayout = KRMatrixAxis(cw);
    FRowLayout = KRMatrixAxis(ch);
    const TKRMatrixAxis& X = FColumnLayout;
    const TKRMatrixAxis& Y = FRowLayout;
    const bool proportional = FSegmnts->Proportional();
    // With Proportional both sides come from the smaller side of the cell, so an ellipse stays a
    // circle in a cell that is not square. Otherwise each side follows its own cell side.
    const float dw = FSegmnts->Size()->Get(proportional ? std::min(cw, ch) : cw);
    const float dh = FSegmnts->Size()->Get(proportional ? std::min(cw, ch) : ch);
    const float gw = cw - dw, gh = ch - dh;
    const bool reflection = FSegmnts->ShowReflection();
    const TKRSegmentShape shape = FSegmnts->Shape();
    const float cornerX = FSegmnts->CornerRadius()->Get(dw - 1), cornerY = FSegmnts->CornerRadius()->Get(dh - 1);

    // The masks of every pair of variants, each in a bitmap of the widest
    // cell; kept while the cells and the dots' settings stay.
    const int32_t stride = int32_t(std::trunc(cw)) + 1, height = int32_t(std::trunc(ch)) + 1;
    const size_t px = X.Sizes.size(), py = Y.Sizes.size();
    // Everything that shapes a mask has to be in the key, or a change of it would leave stale
    // dots. Colours are missing on purpose: masks are white and get tinted for each cell.
    const TMaskKey key{cw, ch, dw, dh, cornerX, cornerY, shape, reflection, AntiAlias()};
    if (!(FMasks.Key == key) || FMasks.Dots.size() != px * py) {
      // Built aside and kept only when every mask was made: a shape that
      // cannot be drawn raises on the way and leaves no empty masks.
      FMasks.Dots.clear();
      // Masks are stored row variant first, at i * px + j. Cells of 5.6 by 5.6 need 5 x 5 = 25 of
      // them, whatever the number of dots.
      std::vector<std::vector<uint32_t>> newDots(px * py), newHighlights(reflection ? px * py : 0);
      for (size_t i = 0; i < py; ++i)
        for (size_t j = 0; j < px; ++j) {
          CXBitmap bitmap = New<TCXBitmap>(stride, height);
          // Half the gap goes on each side of the dot. The offset moves it by the fraction its
          // cell starts at, so the dots look evenly spaced although the cells are cut at whole
          // pixels.
          const TCXRectF R{gw / 2 + X.Offsets[j] - 0.5f, gh / 2 + Y.Offsets[i] - 0.5f, dw - 1, dh - 1};
          CXGraphicsPath path = DotPath(shape, R, cornerX, cornerY);
          {
            CXGraphics g(New<TCXGraphics>(CXImage(bitmap)));
            if (AntiAlias()) g->SetSmoothingMode(SmoothingModeAntiAlias);
            g->FillPath(*CXBrush(New<TCXSolidBrush>(0xFFFFFFFF)), *path);
          }
          newDots[i * px + j] = Pixels(*bitmap);
          if (!reflection) continue;
          {
            // The same bitmap serves for the highlight. Clearing it is harmless only because the
            // dot's mask has already been copied out.
            CXGraphics g(New<TCXGraphics>(CXImage(bitmap)));
            g->Clear(0);
            if (AntiAlias()) g->SetSmoothingMode(SmoothingModeAntiAlias);
            CXGraphicsPath light = New<TCXGraphicsPath>();
            // The light's ellipse is a little smaller than the dot and shifted up and left, so its
            // bright centre lies off the middle. The lower limit keeps a very small dot from
            // giving an ellipse without extent. Filling the dot's own path keeps the light within
            // the dot.
            light->AddEllipse(R.X - R.Width / 22, R.Y - R.Height / 22, std::max(R.Width - R.Width / 5.3f, 0.0005f),
                              std::max(R.Height - R.Height / 5.3f, 0.0005f));
            Ref<TCXPathGradientBrush> brush = New<TCXPathGradientBrush>(*light);
            brush->SetCenterColor(0xD7FFFFFF);
            const TAlphaColor surround = 0x00000000;
            brush->SetSurroundColors(std::span<const TAlphaColor>(&surround, 1));
            g->FillPath(*brush, *path);
          }
          newHighlights[i * px + j] = Pixels(*bitmap);
        }
      // The key is set last. If building fails, Dots stays empty, its count does not match and the
      // next paint tries again.
      FMasks.Dots = std::move(newDots);
      FMasks.Highlights = std::move(newHighlights);
      FMasks.Key = key;
    }
    const std::vector<std::vector<uint32_t>>& dots = FMasks.Dots;
    const std::vector<std::vector<uint32_t>>& highlights = FMasks.Highlights;

    int32_t totalW = 0, totalH = 0;
    // The real extent is the sum of the whole-pixel cells, following the same pattern as the
    // drawing: 80 columns of 5.6 are 16 x 28 = 448. What remains is halved into margins, which are
    // never negative.
    for (uint32_t c = 0; c < cols; ++c) totalW += X.Sizes[c % px];
    for (uint32_t r = 0; r < rows; ++r) totalH += Y.Sizes[r % py];
    const int32_t mx = std::max(0, (Wi - totalW - 1) / 2), my = std::max(0, (Hi - totalH - 1) / 2);

    // The work image starts in the background colour because the dots are blended onto what is
    // already there.
    std::vector<uint32_t> work(size_t(Wi) * Hi, Color());
    // The layers draw on a fresh copy, so what they add never gets into FBuffer and does not pile
    // up from paint to paint.
    FRenderBuffer = FBuffer;
    FLayers->Render(FRenderBuffer.data(), cols, rows);

    int32_t y = 0;
    for (uint32_t r = 0; r < rows && y <= Hi; ++r) {
      const size_t i = r % py;
      int32_t x = 0;
      for (uint32_t c = 0; c < cols && x <= Wi; ++c) {
        const size_t j = c % px;
        // A cell's own alpha is dropped, so a pixel of zero paints as black. With reflection each
        // component below 30 is lifted to 30, and a black dot is drawn from 0xFF1E1E1E, which
        // keeps it visible as a dot.
        TAlphaColor p = FRenderBuffer[c + size_t(r) * cols] | 0xFF000000;
        if (reflection)
          for (int s = 0; s < 24; s += 8)
            if (((p >> s) & 0xFF) < 30) p = (p & ~(0xFFu << s)) | (30u << s);
        // The cell cut to the work image.
        const int32_t left = mx + x, top = my + y;
        // Cells that cross the right or bottom edge are cut, and those beyond it get a width or
        // height of zero or less and are skipped. Without this the blend would write outside the
        // work image.
        const int32_t w = std::min(X.Sizes[j], Wi - left), h = std::min(Y.Sizes[i], Hi - top);
        if (w > 0 && h > 0)
          KRMatrixColorDot(dots[i * px + j].data(), reflection ? highlights[i * px + j].data() : nullptr, stride, w,
                           h, p, work.data() + size_t(top) * Wi + left, Wi);
        x += X.Sizes[j];
      }
      y += Y.Sizes[i];
    }

    CXBitmap output = TCXBitmap::FromARGB(Wi, Hi, work);
    AGraphics->FillRectangle(*CXBrush(New<TCXSolidBrush>(Color())), 0, 0, W, AH);
    AGraphics->DrawImage(*output, 0, 0);
  } catch (...) {
    // A failure inside the dots ends the paint.
  }
  // Reached after success and failure alike, so the rotation does not leak into later drawing.
  AGraphics->Restore(state);
}

KV_CLASS_IMPL(TKRMatrixDisplayLayer)
KV_PUBLISHED(TKRMatrixDisplayLayer) { Published.Unit("KRMatrixDisplay"); }

// ---------------------------------------------------------------------------
// The element forms

KV_CLASS_IMPL(TKRExternalMatrixDisplayElement)
KV_PUBLISHED(TKRExternalMatrixDisplayElement) {
  Published.Unit("KRMatrixDisplay")
      KR_PUBLISH_PLACEMENT(TKRExternalMatrixDisplayElement);
}
TKRExternalMatrixDisplayElement::TKRExternalMatrixDisplayElement(TComponent* AOwner, float AWidth, float AHeight,
                                                                 float AY)
    : TKRMatrixDisplay(AOwner), FPlacement(this, AWidth, AHeight, 0, AY) {}
// KRDrawElement works out place and size and calls back with the final width and height, which may
// differ from the control's own. Those are what the cells are computed from.
void TKRExternalMatrixDisplayElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth,
                                           float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef,
                                           float AYCoef) {
  if (!Visible()) return;
  KRDrawElement(AGraphics, Size(), Position(), AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, false,
                [&](float w, float h) {
                  IntDraw(AGraphics, AXCoef, AYCoef, w, h, AHostWidth, AHostHeight, true, AContoursOnly);
                });
}

KV_CLASS_IMPL(TKRExternalMatrixDisplayMatrixLayer)
KV_PUBLISHED(TKRExternalMatrixDisplayMatrixLayer) { Published.Unit("KRMatrixDisplay"); }
// Here the display is itself the picture: it is rendered into the pixel buffer of another matrix,
// at the position and size of its placement.
void TKRExternalMatrixDisplayMatrixLayer::Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) {
  KRRenderMatrixLayer(this, Size(), Position(), ABuffer, ABufferWidth, ABufferHeight);
}

KV_CLASS_IMPL(TKRExternalMatrixDisplayMatrixElement)
KV_PUBLISHED(TKRExternalMatrixDisplayMatrixElement) { Published.Unit("KRMatrixDisplay"); }

// ---------------------------------------------------------------------------
// The text layer

int32_t KRTextMatrixCropCount(const String& AText, const TCXFont& AFont, int32_t AAvailable) {
  // Counts UTF-16 units, the same units Render uses to cut the text. The bitmap of one pixel
  // exists only to provide a graphics object to measure with.
  const std::u16string text = ToUTF16(AText);
  const int32_t length = int32_t(text.size());
  CXBitmap probe = New<TCXBitmap>(1, 1);
  CXGraphics g(New<TCXGraphics>(CXImage(probe)));
  // The end of the character that starts at AAt: a surrogate pair is one
  // character, never cut in two (half of one shows as a replacement glyph).
  const auto next = [&](int32_t AAt) {
    const bool pair = AAt + 1 < length && text[size_t(AAt)] >= 0xD800 && text[size_t(AAt)] < 0xDC00 &&
                      text[size_t(AAt) + 1] >= 0xDC00 && text[size_t(AAt) + 1] < 0xE000;
    return AAt + (pair ? 2 : 1);
  };
  // The first prefix that does not fit ends the search; one character always shows.
  int32_t n = next(0);
  while (n < length) {
    const int32_t m = next(n);
    // Measures the whole prefix each time instead of adding up characters, and the large layout
    // area prevents wrapping. If prefixes measure 10, 19 and 28 and 20 is available, the result is
    // 2.
    const TCXSizeF size = g->MeasureString(FromUTF16(text.substr(0, size_t(m))), AFont, TCXSizeF{10000, 10000});
    if (KRRoundInt(size.Width) > AAvailable) break;
    n = m;
  }
  return std::min(n, length);
}

KV_CLASS_IMPL(TKRTextMatrixLayer)
KV_PUBLISHED(TKRTextMatrixLayer) {
  Published.Unit("KRMatrixDisplay")
      .Property("Text", &TKRTextMatrixLayer::Text, &TKRTextMatrixLayer::SetText)
      .Property("Font", &TKRTextMatrixLayer::Font, &TKRTextMatrixLayer::SetFont)
      .Property("Crop", &TKRTextMatrixLayer::Crop, &TKRTextMatrixLayer::SetCrop)
      .Default(false)
      // Made without anti-aliasing: that is the default stored against.
      .Property("AntiAlias", &TKRTextMatrixLayer::AntiAlias, &TKRTextMatrixLayer::SetAntiAlias)
      .Default(false);
}
// The default size is a share of the matrix height, not a point size. The outline pen starts
// disabled, so a new layer draws filled text with the brush.
TKRTextMatrixLayer::TKRTextMatrixLayer(TComponent* AOwner)
    : TKVBasicMatrixElement(AOwner), FFont{this, static_cast<IJQBasicControl*>(this), FLock, nullptr} {
  FFont->SetSizeDefault(0.2f);
  FFont->Brush()->SetColorDefault(0xFFFF0000);
  FFont->Pen()->SetEnabledDefault(false);
  SetAntiAlias(false);
}

void TKRTextMatrixLayer::Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) {
  Ref<ILockSection> section = FLock->ReadLock();
  if (!section || !Visible() || FText.empty() || !ABuffer || ABufferWidth == 0 || ABufferHeight == 0) return;
  const int32_t C = int32_t(ABufferWidth), R = int32_t(ABufferHeight);
  // Position is a fraction of the matrix: 0.5 on 80 columns is column 40. It may be negative or
  // beyond the end, and the clipping below deals with both.
  const int32_t X = KRRoundInt(Position()->X() * float(C)), Y = KRRoundInt(Position()->Y() * float(R));
  // A size of 0.2 on 50 rows gives 10. The lower limit keeps a zero size from producing a font
  // that cannot be made.
  const float em = std::max(FFont->Size() * float(R), 0.5f);
  CXFont font = New<TCXFont>(FFont->Name(), em, FFont->GPStyle(), UnitPoint);
  const std::u16string text = ToUTF16(FText);
  // Cropping counts only the columns from the text's start to the right edge. Without it the whole
  // text is kept and may be cut in the middle of a character.
  const int32_t n = FCrop ? KRTextMatrixCropCount(FText, *font, C - X) : int32_t(text.size());
  const String shown = FromUTF16(text.substr(0, size_t(n)));
  TCXSizeF size;
  {
    CXBitmap probe = New<TCXBitmap>(1, 1);
    size = CXGraphics(New<TCXGraphics>(CXImage(probe)))->MeasureString(shown, *font, TCXSizeF{10000, 10000});
  }
  const int64_t bw = std::max<int64_t>(1, KRRoundInt(size.Width + 1)), bh = std::max<int64_t>(1, KRRoundInt(size.Height + 1));
  // Only the part of the text's picture inside the matrix is made: a font
  // typed far larger than the matrix costs what the matrix shows.
  const int64_t sx = X < 0 ? -int64_t(X) : 0, dx = X < 0 ? 0 : X;
  const int64_t w = X < 0 ? std::min<int64_t>(C, bw + X) : std::min<int64_t>(C - int64_t(X), bw);
  const int64_t sy = Y < 0 ? -int64_t(Y) : 0, dy = Y < 0 ? 0 : Y;
  const int64_t h = Y < 0 ? std::min<int64_t>(R, bh + Y) : std::min<int64_t>(R - int64_t(Y), bh);
  // Text wholly outside the matrix ends here. Past this point the rectangle lies inside the
  // buffer, which the pointer arithmetic for dst depends on.
  if (w <= 0 || h <= 0) return;
  CXBitmap bitmap = New<TCXBitmap>(int32_t(w), int32_t(h));
  {
    CXGraphics g(New<TCXGraphics>(CXImage(bitmap)));
    // The shift is set before any scaling, so it is counted in matrix pixels for both ways of
    // drawing.
    if (sx != 0 || sy != 0) g->TranslateTransform(-float(sx), -float(sy));
    g->SetTextRenderingHint(AntiAlias() ? TextRenderingHintAntiAlias : TextRenderingHintSingleBitPerPixelGridFit);
    if (FFont->Pen()->Enabled()) {
      CXGraphicsPath path = New<TCXGraphicsPath>();
      // The outline is built at more than twice the size and scaled down while drawing. The scale
      // must be set before GetClipBounds, so that the visible area is given in the path's own
      // units.
      g->ScaleTransform(0.4625f, 0.505f);
      // Only the glyphs the matrix shows are outlined: a long text costs
      // what of it shows.
      path->AddStringShown(FText, FFont->Name(), FFont->GPStyle(), em * 2 * 1.33f, TCXRectF{0, 0, 0, 0}, nullptr,
                           g->GetClipBounds());
      g->SetCompositingQuality(CompositingQualityHighQuality);
      if (AntiAlias()) g->SetSmoothingMode(SmoothingModeAntiAlias);
      FFont->DrawOnGraphics(*g, *path, 1);
    } else
      g->DrawString(shown, *font, TPointF{0, 0}, nullptr, *CXBrush(New<TCXSolidBrush>(FFont->Brush()->Color())));
  }
  // Blends the text over the pixels already in the buffer and writes the result back in place.
  // Where the bitmap has no text it is transparent and the pixels below stay.
  Ipp8u* dst = reinterpret_cast<Ipp8u*>(ABuffer + size_t(dy) * C + size_t(dx));
  ippiAlphaComp_8u_AC4R(bitmap->Scan0(), bitmap->Stride(), dst, C * 4, dst, C * 4, {int32_t(w), int32_t(h)},
                        ippAlphaOver);
}

KV_CLASS_IMPL(TKRTextMatrixElement)
KV_PUBLISHED(TKRTextMatrixElement) { Published.Unit("KRMatrixDisplay"); }

KV_REGISTER_PKG(KRMatrixDisplay::RegisterPkg)
void KRMatrixDisplay::RegisterPkg() {
  // Each form of the display is registered with the class that plays that role, so the order of
  // the arguments matters: control, its layer, external element, then the two forms for use inside
  // a matrix.
  KRRegisterDisplay(TKRMatrixDisplay::ClassInfo(), TKRMatrixDisplayLayer::ClassInfo(),
                    TKRExternalMatrixDisplayElement::ClassInfo(), TKRExternalMatrixDisplayMatrixLayer::ClassInfo(),
                    TKRExternalMatrixDisplayMatrixElement::ClassInfo(), "Displays", "Displays");
  // Matrix layers are found with the controls.
  GroupDescendentsWith(TKVBasicMatrixElement::ClassInfo(), TControl::ClassInfo());
  KVRegisterMatrixComponentElement(TKRTextMatrixLayer::ClassInfo(), "Text");
  // Registered by class only, so that streams can find it by name; unlike the text layer above, it
  // is not added to the matrix elements under "Text".
  TClassManagement::RegisterClasses({TKRTextMatrixElement::ClassInfo()});
}

} // namespace Korvane
