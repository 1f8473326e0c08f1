/*
 * Shows the bytes of an external raw output as a hexadecimal grid. ExternalCallback hands a buffer
 * reference to the main thread, where ShowBuffer sets FBuffer, FAddressDigits and the grid's
 * layout; DrawGridDrawCell later paints each cell from these fields. They have no lock, so they
 * may be used on the main thread only. The key and selection handlers move the current cell and
 * repaint the highlights that depend on it.
 */
#include "Korvane.Inplace.WavoryBasic.ExternalRawOutput.Preview.h"

#include "Korvane.MainThread.h"
#include "Korvane.PropertyAttributes.h"
#include "System.PackageInfo.h"
#include "System.SysUtils.h"
#include "WYExternalComponents.h"
#include "WYStreamOperations.h"
#include "Winapi.Windows.h"

namespace Korvane {

KV_CLASS_IMPL(TWYExternalRawOutputHostedPreviewForm)
KV_CLASS_IMPL(TWYExternalRawOutputHostedPreviewComponentEditor)
KV_PUBLISHED(TWYExternalRawOutputHostedPreviewComponentEditor) {
  Published.Attr<PreviewSizeAttribute>(450, 220)
      .Attr<InplacePreviewFormAttribute>(TWYExternalRawOutputHostedPreviewForm::ClassInfo())
      .Attr<AnyRuntimeTimeOnlyAttribute>();
}

TWYExternalRawOutputHostedPreviewForm::TWYExternalRawOutputHostedPreviewForm(TComponent* AComponent,
                                                                             Ref<IDesigner> ADesigner,
                                                                             TWinControl* AParent, TDesignMode AMode)
    : TWYExternalOutputHostedBasicPreviewForm(AComponent, std::move(ADesigner), AParent, AMode),
      FMainThreadExecute(TMainThreadExecute::Create()) {
  DrawGrid = TDrawGrid::Create(this);
  DrawGrid->SetName("DrawGrid");
  DrawGrid->SetParent(this);
  DrawGrid->SetAlign(alClient);
  DrawGrid->Font()->SetName("Fixedsys");
  DrawGrid->Font()->SetHeight(-11);
  TGridOptions options = DrawGrid->Options();
  options.Include(goDrawFocusSelected);
  options.Include(goThumbTracking);
  DrawGrid->SetOptions(options);
  // The canvas needs the grid's font before the measuring below, or the row and column sizes would
  // fit another font.
  DrawGrid->Canvas()->Font()->Assign(DrawGrid->Font());
  DrawGrid->SetDefaultRowHeight(DrawGrid->Canvas()->TextHeight("0") + 4);
  // Two digits of a byte and half a width on either side; DrawGridDrawCell starts its text at zero
  // / 2 to match.
  DrawGrid->SetDefaultColWidth(3 * DrawGrid->Canvas()->TextWidth("0"));
  DrawGrid->SetColCount(17);
  // The header and one blank row, the same as ShowBuffer sets for an empty buffer.
  DrawGrid->SetRowCount(2);
  DrawGrid->OnDrawCell = TDrawCellEvent(this, &TWYExternalRawOutputHostedPreviewForm::DrawGridDrawCell);
  DrawGrid->OnKeyDown = TKeyEvent(this, &TWYExternalRawOutputHostedPreviewForm::DrawGridKeyDown);
  DrawGrid->OnSelectCell = TSelectCellEvent(this, &TWYExternalRawOutputHostedPreviewForm::DrawGridSelectCell);
}

void TWYExternalRawOutputHostedPreviewForm::BeforeDestruction() {
  inherited::BeforeDestruction(); // no more callbacks
  // A closure queued earlier still points to this form, so the queue is emptied before the form
  // goes.
  FMainThreadExecute->Clear();
}

TRZNotifyResult TWYExternalRawOutputHostedPreviewForm::ExternalCallback(TRZBasicPin*, const TGUID*,
                                                                       const Ref<IRZNotifyOperation>& AOperation,
                                                                       TRZNotifyState) {
  auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation);
  if (!supplied || !supplied->Value) return false;
  Ref<IWYBlockBuffer> buffer = supplied->Value.Query<IWYBlockBuffer>();
  if (!buffer) return false;
  // Only the reference crosses: copying and drawing happen on the main thread,
  // for the newest buffer only (a fast stream would queue every one).
  FMainThreadExecute->Execute(false, [this, buffer] { ShowBuffer(buffer); }, true);
  return false;
}

void TWYExternalRawOutputHostedPreviewForm::ShowBuffer(const Ref<IWYBlockBuffer>& ABuffer) {
  const uint32_t size = ABuffer ? ABuffer->GetSize() : 0;
  FBuffer = Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateData(ABuffer ? ABuffer->Read() : nullptr, size));
  // The last byte's index divided by 16 gives its row, plus one to make a count and one for the
  // header: 16 bytes give 15 / 16 + 2 = 2 rows, 17 bytes give 3. Zero is taken apart because size
  // - 1 would wrap around in unsigned arithmetic.
  DrawGrid->SetRowCount(size == 0 ? 2 : int32_t((size - 1) / 16) + 2);
  int32_t digits = 0;
  // One digit for every four bits of the size: 17 is 0x11, so 2 digits, and 300 is 0x12C, so 3.
  for (uint64_t v = size; v > 0; v >>= 4) ++digits;
  FAddressDigits = digits;
  DrawGrid->SetColWidths(0, (FAddressDigits + 1) * DrawGrid->Canvas()->TextWidth("0"));
  // A new buffer of the same size changes neither rows nor widths, so the repaint has to be asked
  // for.
  DrawGrid->Invalidate();
}

void TWYExternalRawOutputHostedPreviewForm::DrawGridDrawCell(TObject*, int32_t ACol, int32_t ARow, const TRect& ARect,
                                                             TGridDrawState) {
  // Nothing has been shown yet, so there are no bytes to paint.
  if (!FBuffer) return;
  TCanvas* canvas = DrawGrid->Canvas();
  const int32_t zero = canvas->TextWidth("0");
  auto highlight = [&](bool AOn) {
    if (!AOn) return;
    canvas->Brush()->SetColor(clHighlight);
    canvas->Font()->SetColor(clHighlightText);
    canvas->FillRect(ARect);
  };
  if (ARow == 0) {
    if (ACol == 0) return;
    highlight(ACol == DrawGrid->Col());
    // The space puts the single digit above the second digit of the bytes: column 1 reads " 0" and
    // column 16 " F".
    canvas->TextOut(ARect.Left + zero / 2, ARect.Top + 2, " " + IntToHex(uint64_t(ACol - 1), 1));
    return;
  }
  if (ACol == 0) {
    highlight(ARow == DrawGrid->Row());
    if (FAddressDigits > 0)
      canvas->TextOut(ARect.Left, ARect.Top + 2, IntToHex(uint64_t(ARow - 1) * 16, FAddressDigits));
    return;
  }
  // Row 2, column 1 is byte 16. The widening comes before the multiplication, so a large row
  // number cannot overflow 32 bits.
  const uint64_t index = uint64_t(ARow - 1) * 16 + uint64_t(ACol - 1);
  // The last row may be partly filled: with 17 bytes, columns 2 to 16 of row 2 stay blank.
  if (index < FBuffer->GetSize())
    canvas->TextOut(ARect.Left + zero / 2, ARect.Top + 2, IntToHex(uint64_t(FBuffer->Read()[index]), 2));
}

void TWYExternalRawOutputHostedPreviewForm::DrawGridKeyDown(TObject*, uint16_t& AKey, TShiftState) {
  // The grid moves by the key after this handler: a wrap takes the key, else
  // the grid would step one further from the wrapped-to cell.
  const int32_t first = DrawGrid->FixedCols(), last = DrawGrid->ColCount() - 1;
  // On the last row the key is left to the grid, as there is no row to wrap to. The left arrow
  // stops at row 1 in the same way, row 0 being the header.
  if (AKey == VK_RIGHT && DrawGrid->Col() == last && DrawGrid->Row() < DrawGrid->RowCount() - 1) {
    DrawGrid->SetRow(DrawGrid->Row() + 1);
    DrawGrid->SetCol(first);
    AKey = 0;
  } else if (AKey == VK_LEFT && DrawGrid->Col() == first && DrawGrid->Row() >= 2) {
    DrawGrid->SetRow(DrawGrid->Row() - 1);
    DrawGrid->SetCol(last);
    AKey = 0;
  }
}

void TWYExternalRawOutputHostedPreviewForm::DrawGridSelectCell(TObject*, int32_t, int32_t, bool&) {
  // The highlights in the header row and address column are painted from Col() and Row(), so cells
  // other than the two selected ones change with a move and the whole grid is redrawn.
  DrawGrid->Invalidate();
}

namespace Inplace::WavoryBasic::ExternalRawOutput::Preview {
void Register() {
  RegisterHostedComponentEditor(TWYExternalRawOutput::ClassInfo(),
                                TWYExternalRawOutputHostedPreviewComponentEditor::ClassInfo());
}
} // namespace Inplace::WavoryBasic::ExternalRawOutput::Preview

KV_REGISTER(Inplace::WavoryBasic::ExternalRawOutput::Preview::Register)

} // namespace Korvane
