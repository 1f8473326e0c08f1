#include "Korvane.Debug.BoolvaneMultiBooleanNestedFormUnit.h"

#include <algorithm>

#include "JQLabel.h"
#include "KRLed.h"
#include "QBStreamTypes.h"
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

namespace {
// Holds the row's alignment while LEDs come and go, so that it is laid out
// once at the end and not once per LED (which costs the square of the bits).
class TAlignHold {
public:
  explicit TAlignHold(TWinControl* AControl) : FControl(AControl) { FControl->DisableAlign(); }
  ~TAlignHold() { FControl->EnableAlign(); }
  TAlignHold(const TAlignHold&) = delete;
  TAlignHold& operator=(const TAlignHold&) = delete;

private:
  TWinControl* FControl;
};
} // namespace

void TBoolvaneBooleanMultiNestedForm::BeforeDestruction() {
  {
    TAlignHold hold(LedPanel);
    FreeLeds(0);
  }
  TForm::BeforeDestruction();
}

void TBoolvaneBooleanMultiNestedForm::FreeLeds(size_t AKeep) {
  while (FLeds.size() > AKeep) {
    FreeObject(FLeds.back());
    FLeds.pop_back();
  }
}

bool TBoolvaneBooleanMultiNestedForm::SetBitCount(int32_t ACount) {
  ACount = std::max(ACount, 0);
  if (int32_t(FLeds.size()) == ACount) return false;
  {
    TAlignHold hold(LedPanel);
    FreeLeds(size_t(ACount));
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
  }
  SetClientWidth(std::max(70, ACount * LedPanel->ClientHeight()));
  return true;
}

namespace {
// The whole set's value in hexadecimal, at least ADigits digits: read from the
// bits four at a time, so a set wider than 32 bits (beyond what ToInteger
// holds) shows its high bits too.
String BitsToHex(const Ref<IKVBits>& AValue, int32_t ADigits) {
  static const char digits[] = "0123456789ABCDEF";
  const int32_t count = std::max(AValue->GetCount(), 0);
  String text;
  for (int32_t d = (count + 3) / 4 - 1; d >= 0; --d) {
    int32_t nibble = 0;
    for (int32_t b = 3; b >= 0; --b) {
      const int32_t bit = d * 4 + b;
      nibble = nibble * 2 + (bit < count && AValue->GetBit(bit) ? 1 : 0);
    }
    if (nibble != 0 || !text.empty() || d < ADigits) text += digits[nibble];
  }
  if (int32_t(text.size()) < ADigits) text.insert(0, size_t(ADigits) - text.size(), '0');
  return text;
}
} // namespace

void TBoolvaneBooleanMultiNestedForm::SetBitsValue(const Ref<IKVBits>& AValue) {
  if (!AValue) return;
  const int32_t leds = int32_t(FLeds.size());
  const int32_t n = std::min(AValue->GetCount(), leds);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t bit = leds - 1 - i; // a set shorter than the row has no such bit: the LED is off
    FLeds[size_t(i)]->SetValue(bit < AValue->GetCount() && AValue->GetBit(bit));
  }
  DataLabel->SetText(BitsToHex(AValue, std::max(1, (leds - 1) / 8 + 1)));
}

} // namespace Korvane
