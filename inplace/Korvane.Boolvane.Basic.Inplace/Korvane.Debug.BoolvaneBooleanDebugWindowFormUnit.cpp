#include "Korvane.Debug.BoolvaneBooleanDebugWindowFormUnit.h"

#include "Korvane.Debug.BoolvaneMultiBooleanNestedFormUnit.h"
#include "Korvane.Debug.BoolvaneSingleBooleanNestedFormUnit.h"
#include "Korvane.MainThread.h"
#include "QBStreamTypes.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TBoolvaneBooleanDebugWindowForm)
KV_CLASS_IMPL(TRZQBBooleanStreamDataDebugWindow)

TBoolvaneBooleanDebugWindowForm::TBoolvaneBooleanDebugWindowForm(TComponent* AOwner)
    : TBasicDebugWindowForm(AOwner), FCriticalSection(TCriticalSection::Create()),
      FRefreshNotify(TMainThreadExecute::Create()) {
  SetClientSize(205, 22);
  FInputPin = TQBRZBinarySinkPin::Create(
      this, nullptr, [this](TRZBasicPin* APin, const Ref<IKVBits>& AValue) { DoOnData(APin, AValue); });
}

void TBoolvaneBooleanDebugWindowForm::BeforeDestruction() {
  FOnWinResize = nullptr;
  {
    TRZIgnorePinChangeNotificationsScope quiet;
    try {
      if (FInputPin) FInputPin->Disconnect();
      FCriticalSection->Execute([this] { FCurrentValue = nullptr; });
    } catch (...) {
    }
  }
  FRefreshNotify->Clear();
  inherited::BeforeDestruction();
}

TBoolvaneBooleanDebugWindowForm::~TBoolvaneBooleanDebugWindowForm() { FInputPin = nullptr; }

void TBoolvaneBooleanDebugWindowForm::DoOnData(TRZBasicPin* APin, const Ref<IKVBits>& AValue) {
  // The arrival's pin, not FInputPin: the window may be letting go of that meanwhile.
  auto* input = dynamic_cast<TQBRZBinarySinkPin*>(APin);
  if (!AValue || !input) return;
  // The input has no lock of its own: arrivals on several threads run here
  // at once. Each stores its value at the input before it comes here, so the
  // input's value read and copied inside the section is never older than the
  // one the last arrival in the section leaves (a copy made outside it could
  // be stored after a newer one).
  FCriticalSection->Execute([&] {
    if (Ref<IKVBits> held = input->Value()) FCurrentValue = TKVBits::CreateCopy(held)->Intf();
  });
  // One refresh waits at a time: it shows the newest copy whenever it runs.
  FRefreshNotify->Execute(true, [this] { RefreshView(); }, true);
}

Ref<IKVBits> TBoolvaneBooleanDebugWindowForm::CurrentValue() const {
  Ref<IKVBits> value;
  FCriticalSection->Execute([&] { value = FCurrentValue; });
  return value;
}

void TBoolvaneBooleanDebugWindowForm::ShowOneBit(bool AValue) {
  if (FSingleBooleanForm) FSingleBooleanForm->ShowBit(AValue);
}

void TBoolvaneBooleanDebugWindowForm::RefreshView() {
  Ref<IKVBits> value = CurrentValue();
  if (!value) return;
  if (value->GetCount() == 1) {
    if (!FSingleBooleanForm) {
      FSingleBooleanForm = TBoolvaneBooleanSingleNestedForm::Create(this);
      FSingleBooleanForm->SetParent(this);
    }
    if (FMultiBooleanForm) FMultiBooleanForm->Hide();
    SetClientSize(FSingleBooleanForm->Width(), FSingleBooleanForm->Height());
    FSingleBooleanForm->SetBounds(0, 0, FSingleBooleanForm->Width(), FSingleBooleanForm->Height());
    FSingleBooleanForm->Show();
    ShowOneBit(value->GetBit(0));
    return;
  }
  if (!FMultiBooleanForm) {
    FMultiBooleanForm = TBoolvaneBooleanMultiNestedForm::Create(this);
    FMultiBooleanForm->SetBitCount(value->GetCount());
    FMultiBooleanForm->SetParent(this);
    SetClientSize(FMultiBooleanForm->Width(), FMultiBooleanForm->Height());
  } else {
    // The single bit's form was shown since: the window takes the row's size
    // again, though the row keeps its count.
    const bool wasSingle = FSingleBooleanForm && FSingleBooleanForm->Visible();
    if (FMultiBooleanForm->SetBitCount(value->GetCount()) || wasSingle)
      SetClientSize(FMultiBooleanForm->Width(), FMultiBooleanForm->Height());
  }
  if (FSingleBooleanForm) FSingleBooleanForm->Hide();
  FMultiBooleanForm->SetBounds(0, 0, FMultiBooleanForm->Width(), FMultiBooleanForm->Height());
  FMultiBooleanForm->Show();
  FMultiBooleanForm->SetBitsValue(value);
}

void TBoolvaneBooleanDebugWindowForm::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (FOnWinResize) FOnWinResize(Width(), Height());
}

TControl* TRZQBBooleanStreamDataDebugWindow::CreateDebugWindow(TRZBasicPin* APin, const TGUID&,
                                                               const TDataDebugResizeProc& AOnResize, const TGUID&) {
  auto* form = TBoolvaneBooleanDebugWindowForm::Create(nullptr);
  TBasicDebugWindowForm::DebugConnect(form->InputPin(), APin);
  try {
    form->RefreshView();
  } catch (...) {
  }
  form->SetOnResize(AOnResize);
  return form;
}

namespace Debug::BoolvaneBooleanDebugWindowFormUnit {
void Register() { RegisterDataDebugWindow(IRZQBBinaryStream::IID, TRZQBBooleanStreamDataDebugWindow::ClassInfo()); }
} // namespace Debug::BoolvaneBooleanDebugWindowFormUnit

KV_REGISTER(Debug::BoolvaneBooleanDebugWindowFormUnit::Register)

} // namespace Korvane
