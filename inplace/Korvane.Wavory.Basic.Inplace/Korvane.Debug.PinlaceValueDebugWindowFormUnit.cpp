/*
 * Shows a pin's values as text, and for booleans adds an LED. Watch picks the route once: straight
 * into the label, or through a converter that the form keeps alive as long as the chain is in use.
 * If neither route exists the label stays empty.
 */
#include "Korvane.Debug.PinlaceValueDebugWindowFormUnit.h"

#include "JQLabel.h"
#include "Korvane.Debug.PinlaceBooleanDebugWindowFormUnit.h"
#include "KRLed.h"
#include "RZBasicPins.h"
#include "RZRegistry.h"
#include "WYDataPins.h"

namespace Korvane {

KV_CLASS_IMPL(TPinlaceValueDebugWindowForm)
KV_CLASS_IMPL(TPinlaceBooleanDebugWindowForm)

TPinlaceValueDebugWindowForm::TPinlaceValueDebugWindowForm(TComponent* AOwner) : TBasicDebugWindowForm(AOwner) {
  SetClientSize(255, 26);
  DataLabel = TJQLabel::Create(this);
  DataLabel->SetName("DataLabel");
  DataLabel->SetParent(this);
  DataLabel->SetAlign(alClient);
  DataLabel->SetText("");
}

void TPinlaceValueDebugWindowForm::Watch(TRZBasicPin* APin, const TGUID& AType) {
  if (!APin) return;
  if (DataLabel->InputPin()->CanConnectByType(AType, false)) {
    DebugConnectByType(DataLabel->InputPin(), APin, AType);
    return;
  }
  TClass converter = RZGetConverter(AType, IRZStringStream::IID);
  if (!converter) return;
  try {
    FConverter = Ref<TRZFormatConverter>(static_cast<TRZFormatConverter*>(converter->CreateInstance<>()));
  } catch (...) {
    return;
  }
  // The chain runs from the watched pin through the converter to the label, so both joins are
  // needed for text to appear.
  DebugConnect(FConverter->GetInputPin(), APin);
  DebugConnect(DataLabel->InputPin(), FConverter->GetOutputPin());
}

void TPinlaceValueDebugWindowForm::BeforeDestruction() {
  // The form holds the converter by reference and not as an owned component, so both its ends are
  // unjoined here before the reference is dropped.
  if (FConverter) {
    DebugDisconnect(FConverter->GetInputPin());
    DebugDisconnect(FConverter->GetOutputPin());
    FConverter = nullptr;
  }
  inherited::BeforeDestruction();
}

TPinlaceBooleanDebugWindowForm::TPinlaceBooleanDebugWindowForm(TComponent* AOwner)
    : TPinlaceValueDebugWindowForm(AOwner) {
  SetClientWidth(75);
  Led = TKRLed::Create(this);
  Led->SetName("Led");
  Led->SetParent(this);
  Led->SetBounds(0, 0, 20, 26);
  // Alignment goes first, as alClient would override the bounds; 20 for the LED and 55 for the
  // label fill the 75.
  DataLabel->SetAlign(alNone);
  DataLabel->SetBounds(20, 0, 55, 26);
}

} // namespace Korvane
