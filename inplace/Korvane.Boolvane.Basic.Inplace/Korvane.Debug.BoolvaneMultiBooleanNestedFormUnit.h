// The bit window's view of a bit set (62 x 40): the value in hexadecimal at
// the top (23 high) and a row of LEDs below, the first LED the highest bit.
// SetBitCount(n) answers false when n LEDs are there already; otherwise LEDs
// go from the end or join it (each as wide as the row is high) and the form
// becomes max(70, n x row height) wide. SetBitsValue shows a set: its bits on
// the LEDs and its whole value (a set wider than 32 bits too) in hexadecimal
// with at least (LED count - 1) div 8 + 1 digits. The row is laid out once
// per SetBitCount and once as the form is freed, however many LEDs change.
#pragma once

#include <vector>

#include "Vcl.Forms.h"

namespace Korvane {

class TJQLabel;
class TKRLed;
class TPanel;
struct IKVBits;

class TBoolvaneBooleanMultiNestedForm : public TForm {
  KV_CLASS(TBoolvaneBooleanMultiNestedForm, TForm)
public:
  explicit TBoolvaneBooleanMultiNestedForm(TComponent* AOwner = nullptr);
  bool SetBitCount(int32_t ACount);
  void SetBitsValue(const Ref<IKVBits>& AValue);
  const std::vector<TKRLed*>& Leds() const { return FLeds; }
  TJQLabel* DataLabel = nullptr;
  TPanel* LedPanel = nullptr;
  void BeforeDestruction() override;

private:
  // Frees the LEDs from the end until AKeep are left.
  void FreeLeds(size_t AKeep);
  std::vector<TKRLed*> FLeds;
};

} // namespace Korvane
