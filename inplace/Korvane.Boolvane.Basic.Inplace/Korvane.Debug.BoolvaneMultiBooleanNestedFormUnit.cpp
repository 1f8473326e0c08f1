#include "Korvane.Debug.BoolvaneMultiBooleanNestedFormUnit.h"

#include <algorithm>

#include "JQLabel.h"
#include "KRLed.h"
#include "QBStreamTypes.h"
#include "System.SysUtils.h"
#include "Vcl.ExtCtrls.h"

namespace Korvane {

KV_CLASS_IMPL(TBoolvaneBooleanMultiNestedForm)

TBoolvaneBooleanMultiNestedForm::TBoolvaneBooleanMultiNestedForm(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsNone);
  SetClientSize(62, 40);
  SetColor(clBtnFace);
  Font()->SetName("Tahoma");
  Font()->SetHeight(-11);
  DataLabel = TJQLabel::Create(this);
  DataLabel->SetName("DataLabel");
  DataLabel->SetParent(this);
  DataLabel->SetAlign(alTop);
  DataLabel->SetHeight(23);
  DataLabel->SetText("");
  LedPanel = TPanel::Create(this);
  LedPanel->SetName("LedPanel");
  LedPanel->SetParent(this);
  LedPanel->SetAlign(alClient);
  LedPanel->SetBevelOuter(bvNone);
}

bool TBoolvaneBooleanMultiNestedForm::SetBitCount(int32_t ACount) {
  ACount = std::max(ACount, 0);
  if (int32_t(FLeds.size()) == ACount) return false;
  while (int32_t(FLeds.size()) > ACount) {
    FreeObject(FLeds.back());
    FLeds.pop_back();
  }
  const int32_t side = LedPanel->ClientHeight();
  while (int32_t(FLeds.size()) < ACount) {
    TKRLed* led = TKRLed::Create(this);
    led->SetParent(LedPanel);
    // Each new LED joins the row at its right end.
    led->SetBounds(int32_t(FLeds.size()) * side, 0, side, side);
    led->SetAlign(alLeft);
    led->SetVisible(true);
    FLeds.push_back(led);
  }
  SetClientWidth(std::max(70, ACount * side));
  return true;
}

void TBoolvaneBooleanMultiNestedForm::SetBitsValue(const Ref<IKVBits>& AValue) {
  if (!AValue) return;
  const int32_t leds = int32_t(FLeds.size());
  const int32_t n = std::min(AValue->GetCount(), leds);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t bit = leds - 1 - i; // a set shorter than the row has no such bit: the LED is off
    FLeds[size_t(i)]->SetValue(bit < AValue->GetCount() && AValue->GetBit(bit));
  }
  DataLabel->SetText(IntToHex(uint64_t(uint32_t(AValue->ToInteger())), std::max(1, (leds - 1) / 8 + 1)));
}

} // namespace Korvane
