/*
 * Builds the whole dialog in the constructor; the form owns each control as well as parenting it,
 * so freeing the form frees them too.
 */
#include "PinlaceStudioChannelsRefreshFormUnit.h"

namespace Korvane {

KV_CLASS_IMPL(TPinlaceStudioChannelsRefreshForm)

TPinlaceStudioChannelsRefreshForm::TPinlaceStudioChannelsRefreshForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Channels Refresh");
  SetBorderStyle(bsDialog);
  SetPosition(poMainFormCenter);
  SetClientSize(273, 129);
  Font()->SetName("Tahoma");
  Font()->SetSize(8);
  auto box = [this](const char* ACaption, int32_t ATop) {
    TCheckBox* b = TCheckBox::Create(this);
    b->SetParent(this);
    b->SetCaption(ACaption);
    b->SetBounds(24, ATop, 161, 17);
    b->SetChecked(true);
    return b;
  };
  RemoveExtraCheckBox = box("Remove the extra channels", 24);
  UpdateOrderCheckBox = box("Update the order", 55);
  auto button = [this](TBitBtnKind AKind, int32_t ALeft) {
    TBitBtn* b = TBitBtn::Create(this);
    b->SetParent(this);
    // The kind sets the button's modal result, so a click ends the modal loop without a handler
    // here.
    b->SetKind(AKind);
    b->SetBounds(ALeft, 88, 75, 25);
    return b;
  };
  YesButton = button(bkYes, 48);
  // No ends at 154 + 75 = 229, within the 273 client width.
  NoButton = button(bkNo, 154);
}

} // namespace Korvane
