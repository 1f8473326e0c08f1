/*
 * Places an LED and a label side by side, then sets both from one bool in ShowBit, so the two
 * agree; the label stays empty until the first ShowBit.
 */
#include "Korvane.Debug.BoolvaneSingleBooleanNestedFormUnit.h"

#include "JQLabel.h"
#include "KRLed.h"

namespace Korvane {

KV_CLASS_IMPL(TBoolvaneBooleanSingleNestedForm)

TBoolvaneBooleanSingleNestedForm::TBoolvaneBooleanSingleNestedForm(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsNone);
  SetClientSize(75, 26);
  SetColor(clBtnFace);
  Font()->SetName("Tahoma");
  Font()->SetHeight(-11);
  Led = TKRLed::Create(this);
  Led->SetName("Led");
  Led->SetParent(this);
  Led->SetBounds(0, 0, 20, 26);
  DataLabel = TJQLabel::Create(this);
  DataLabel->SetName("DataLabel");
  DataLabel->SetParent(this);
  // Starts where the LED ends: 20 + 55 fills the client width of 75.
  DataLabel->SetBounds(20, 0, 55, 26);
  DataLabel->SetText("");
}

void TBoolvaneBooleanSingleNestedForm::ShowBit(bool AValue) {
  Led->SetValue(AValue);
  DataLabel->SetText(AValue ? "True" : "False");
}

} // namespace Korvane
