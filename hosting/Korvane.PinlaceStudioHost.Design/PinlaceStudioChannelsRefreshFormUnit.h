// The "Channels Refresh" question: whether to bring a host's channels into
// line with its diagram, and how. A dialog, client 273 x 129, centred on the
// main window, Tahoma 8 pt: "Remove the extra channels" and "Update the
// order", both ticked when it opens, and a Yes and a No button (the
// platform's standard captions and results; Yes answers Enter, No Esc).
#pragma once

#include "Vcl.Buttons.h"
#include "Vcl.Forms.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

class TPinlaceStudioChannelsRefreshForm : public TForm {
  KV_CLASS(TPinlaceStudioChannelsRefreshForm, TForm)
public:
  explicit TPinlaceStudioChannelsRefreshForm(TComponent* AOwner = nullptr);
  TCheckBox* RemoveExtraCheckBox;
  TCheckBox* UpdateOrderCheckBox;
  TBitBtn* YesButton;
  TBitBtn* NoButton;
};

} // namespace Korvane
