// The hexadecimal dump of an external raw output (450 x 220, while the diagram
// runs): a grid of an address column and 16 byte columns under a header row.
// A buffer arriving is only queued (the data thread copies nothing), the
// newest only: one arriving before the main thread took the last replaces
// it. On the main thread the window keeps a copy, has ((size - 1) div 16) + 2
// rows and as many address digits as the size has hexadecimal digits (0 when
// empty), the address column (digits + 1) widths of "0" wide. The header and address
// of the current cell are highlighted; right arrow at a row's last byte goes
// to the next row's first and left arrow at a row's first byte (below the
// first row) to the previous row's last; elsewhere the arrows move as in
// any grid.
#pragma once

#include "Korvane.Inplace.WavoryBasic.ExternalOutput.BasicPreview.h"
#include "Vcl.Grids.h"

namespace Korvane {

struct IWYBlockBuffer;
struct IMainThreadExecute;

class TWYExternalRawOutputHostedPreviewForm : public TWYExternalOutputHostedBasicPreviewForm {
  KV_CLASS(TWYExternalRawOutputHostedPreviewForm, TWYExternalOutputHostedBasicPreviewForm)
public:
  TWYExternalRawOutputHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner, TWinControl* AParent,
                                        TDesignMode AMode);
  void BeforeDestruction() override;
  TRZNotifyResult ExternalCallback(TRZBasicPin* ASender, const TGUID* ADataType,
                                   const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) override;
  // Main thread: shows a copy of ABuffer.
  void ShowBuffer(const Ref<IWYBlockBuffer>& ABuffer);
  int32_t AddressDigits() const { return FAddressDigits; }
  TDrawGrid* DrawGrid = nullptr;

private:
  void DrawGridDrawCell(TObject* ASender, int32_t ACol, int32_t ARow, const TRect& ARect, TGridDrawState AState);
  void DrawGridKeyDown(TObject* ASender, uint16_t& AKey, TShiftState AShift);
  void DrawGridSelectCell(TObject* ASender, int32_t ACol, int32_t ARow, bool& ACanSelect);
  int32_t FAddressDigits = 0;
  Ref<IWYBlockBuffer> FBuffer;
  Ref<IMainThreadExecute> FMainThreadExecute;
};

class TWYExternalRawOutputHostedPreviewComponentEditor : public TBasicHostedPreviewComponentEditor {
  KV_CLASS(TWYExternalRawOutputHostedPreviewComponentEditor, TBasicHostedPreviewComponentEditor)
public:
  using TBasicHostedPreviewComponentEditor::TBasicHostedPreviewComponentEditor;
};

namespace Inplace::WavoryBasic::ExternalRawOutput::Preview {
void Register();
} // namespace Inplace::WavoryBasic::ExternalRawOutput::Preview

} // namespace Korvane
