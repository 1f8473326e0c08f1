// The debug window of the binary stream (205 x 22 until a value arrives): one
// bit as an LED with "True"/"False", a bit set as a row of LEDs with its value
// in hexadecimal. Values arrive on any thread: a copy is kept under the
// window's section and the main thread shows the newest (RefreshView; one
// refresh waits at a time, however fast the values come). The
// window sizes itself to the view it shows (also back from one bit to a set
// of the count shown before); SetBounds tells the hint window the new size
// through the resize callback.
#pragma once

#include "Korvane.Debug.BasicDebugWindowFormUnit.h"
#include "Korvane.Inplace.h"
#include "Korvane.Threading.h"

namespace Korvane {

class TBoolvaneBooleanMultiNestedForm;
class TBoolvaneBooleanSingleNestedForm;
class TQBRZBinarySinkPin;
struct IKVBits;
struct IMainThreadExecute;

class TBoolvaneBooleanDebugWindowForm : public TBasicDebugWindowForm {
  KV_CLASS(TBoolvaneBooleanDebugWindowForm, TBasicDebugWindowForm)
public:
  explicit TBoolvaneBooleanDebugWindowForm(TComponent* AOwner = nullptr);
  ~TBoolvaneBooleanDebugWindowForm() override;
  void BeforeDestruction() override;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void RefreshView();
  void SetOnResize(const TDataDebugResizeProc& AProc) { FOnWinResize = AProc; }
  void ShowOneBit(bool AValue);
  // The newest value taken in: the one the next refresh shows.
  Ref<IKVBits> CurrentValue() const;
  TQBRZBinarySinkPin* InputPin() const { return FInputPin.Get(); }
  TBoolvaneBooleanSingleNestedForm* SingleBooleanForm() const { return FSingleBooleanForm; }
  TBoolvaneBooleanMultiNestedForm* MultiBooleanForm() const { return FMultiBooleanForm; }

private:
  void DoOnData(TRZBasicPin* APin, const Ref<IKVBits>& AValue);
  Ref<TQBRZBinarySinkPin> FInputPin;
  TBoolvaneBooleanSingleNestedForm* FSingleBooleanForm = nullptr;
  TBoolvaneBooleanMultiNestedForm* FMultiBooleanForm = nullptr;
  Ref<ICriticalSection> FCriticalSection;
  Ref<IKVBits> FCurrentValue; // under FCriticalSection
  TDataDebugResizeProc FOnWinResize;
  Ref<IMainThreadExecute> FRefreshNotify;
};

class TRZQBBooleanStreamDataDebugWindow : public TDataDebugWindow {
  KV_CLASS(TRZQBBooleanStreamDataDebugWindow, TDataDebugWindow)
public:
  TControl* CreateDebugWindow(TRZBasicPin* APin, const TGUID& AStreamAtPin, const TDataDebugResizeProc& AOnResize,
                              const TGUID& AStreamAtOtherEnd) override;
};

namespace Debug::BoolvaneBooleanDebugWindowFormUnit {
void Register();
} // namespace Debug::BoolvaneBooleanDebugWindowFormUnit

} // namespace Korvane
