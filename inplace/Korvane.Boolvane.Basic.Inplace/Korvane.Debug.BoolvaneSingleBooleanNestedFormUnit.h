// The bit window's view of one bit (75 x 26): an LED on the left and "True"
// or "False" beside it.
#pragma once

#include "Vcl.Forms.h"

namespace Korvane {

class TJQLabel;
class TKRLed;

class TBoolvaneBooleanSingleNestedForm : public TForm {
  KV_CLASS(TBoolvaneBooleanSingleNestedForm, TForm)
public:
  explicit TBoolvaneBooleanSingleNestedForm(TComponent* AOwner = nullptr);
  void ShowBit(bool AValue);
  TKRLed* Led = nullptr;
  TJQLabel* DataLabel = nullptr;
};

} // namespace Korvane
