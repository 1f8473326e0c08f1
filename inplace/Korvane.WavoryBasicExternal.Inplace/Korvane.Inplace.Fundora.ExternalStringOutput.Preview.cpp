/*
 * Turns each value supplied to an external single-value output into a string and puts it on a
 * label. ExternalCallback settles which stream the value belongs to, XNExternalValueText makes the
 * text on the delivering thread, and only the finished string passes through FMainThreadExecute to
 * the label. The base form joins and leaves the component's callbacks, so this form adds only the
 * label and its queue. Register ties the output classes to the editor, whose published attributes
 * name the form and its size.
 */
#include "Korvane.Inplace.Fundora.ExternalStringOutput.Preview.h"

#include "JQLabel.h"
#include "Korvane.MainThread.h"
#include "Korvane.PropertyAttributes.h"
#include "System.DateUtils.h"
#include "System.PackageInfo.h"
#include "System.SysUtils.h"
#include "WYExternalComponents.h"

namespace Korvane {

KV_CLASS_IMPL(TXNExternalStringOutputHostedPreviewForm)
KV_CLASS_IMPL(TXNExternalStringOutputHostedPreviewComponentEditor)
KV_PUBLISHED(TXNExternalStringOutputHostedPreviewComponentEditor) {
  Published.Attr<PreviewSizeAttribute>(280, 25)
      .Attr<InplacePreviewFormAttribute>(TXNExternalStringOutputHostedPreviewForm::ClassInfo())
      .Attr<AnyRuntimeTimeOnlyAttribute>();
}

TXNExternalStringOutputHostedPreviewForm::TXNExternalStringOutputHostedPreviewForm(TComponent* AComponent,
                                                                                   Ref<IDesigner> ADesigner,
                                                                                   TWinControl* AParent,
                                                                                   TDesignMode AMode)
    : TWYExternalOutputHostedBasicPreviewForm(AComponent, std::move(ADesigner), AParent, AMode),
      FMainThreadExecute(TMainThreadExecute::Create()) {
  SetClientHeight(25);
  DebugLabel = TJQLabel::Create(this);
  DebugLabel->SetName("DebugLabel");
  DebugLabel->SetParent(this);
  DebugLabel->SetAlign(alClient);
  DebugLabel->SetText("");
}

// The order matters: the inherited call takes the form out of the component's callbacks, so
// nothing new is queued once Clear runs. The queued closures hold a bare pointer to this form and
// must not run after it is gone.
void TXNExternalStringOutputHostedPreviewForm::BeforeDestruction() {
  inherited::BeforeDestruction();
  FMainThreadExecute->Clear();
}

// Null when the operation carries a value of another type, which lets a caller try one type after
// another. The pointer leads into the operation itself, so it is good only while the operation
// lives.
template <class T> const T* SuppliedValue(const Ref<IRZNotifyOperation>& AOperation) {
  auto* op = RZOperationAs<TRZTypedSuppliedOperation<T>>(AOperation);
  return op ? &op->Value : nullptr;
}

bool XNExternalValueText(const TGUID& AType, const Ref<IRZNotifyOperation>& AOperation, String& AText) {
  // These three streams all supply a double, so the value alone cannot tell a date from a real
  // number. They have to be settled before the general double line below: 45000.5 is a day and a
  // time here, but plain "45000.5" on a real stream.
  if (AType == IRZDateTimeStream::IID || AType == IRZDateStream::IID || AType == IRZTimeStream::IID) {
    const double* v = SuppliedValue<double>(AOperation);
    if (!v) return false;
    try {
      AText = AType == IRZDateStream::IID   ? DateToStr(*v)
              : AType == IRZTimeStream::IID ? TimeToStr(*v)
                                            : DateTimeToStr(*v);
    } catch (const EConvertError&) {
      // No date (out of the calendar's range, no number): the number itself.
      AText = FloatToStr(*v);
    }
    return true;
  }
  // Colours travel as the integers of the integer and cardinal streams: the
  // stream tells them apart.
  if (AType == IRZColorStream::IID || AType == IRZAlphaColorStream::IID) return false;
  // The value's C++ type alone decides from here on. The comma stores the text and then yields
  // true.
  if (const auto* v = SuppliedValue<String>(AOperation)) return AText = *v, true;
  if (const auto* v = SuppliedValue<double>(AOperation)) return AText = FloatToStr(*v), true;
  if (const auto* v = SuppliedValue<float>(AOperation)) return AText = FloatToStr(double(*v)), true;
  if (const auto* v = SuppliedValue<int32_t>(AOperation)) return AText = IntToStr(*v), true;
  if (const auto* v = SuppliedValue<uint32_t>(AOperation)) return AText = UIntToStr(*v), true;
  if (const auto* v = SuppliedValue<int64_t>(AOperation)) return AText = IntToStr(*v), true;
  if (const auto* v = SuppliedValue<uint64_t>(AOperation)) return AText = UIntToStr(*v), true;
  // Complex values and operations without a value end here, with AText untouched.
  return false;
}

TRZNotifyResult TXNExternalStringOutputHostedPreviewForm::ExternalCallback(TRZBasicPin* ASender, const TGUID* ADataType,
                                                                          const Ref<IRZNotifyOperation>& AOperation,
                                                                          TRZNotifyState) {
  // The single-value outputs tell no stream: the kind is their input pin's.
  TGUID type = ADataType ? *ADataType : RZNULLID;
  // A stream named by the callback wins over the pin's. With neither, the type stays RZNULLID,
  // which matches no date or colour stream, so a double would show as a number.
  if (type == RZNULLID && ASender && ASender->GetDataTypesCount() > 0) type = ASender->GetDataType(0);
  String text;
  if (!XNExternalValueText(type, AOperation, text)) return false;
  // The text is captured by value because the closure may run after this call has returned.
  FMainThreadExecute->Execute(true, [this, text] { DebugLabel->SetText(text); }, true);
  return false;
}

namespace Inplace::Fundora::ExternalStringOutput::Preview {
void Register() {
  // Complex and colour outputs are registered too, although XNExternalValueText gives no text for
  // them: their preview opens and keeps its first line.
  RegisterHostedComponentEditor(
      {TWYExternalStringValueOutput::ClassInfo(), TWYExternalRealValueOutput::ClassInfo(),
       TWYExternalFloatValueOutput::ClassInfo(), TWYExternalIntegerValueOutput::ClassInfo(),
       TWYExternalInt64ValueOutput::ClassInfo(), TWYExternalUnsignedValueOutput::ClassInfo(),
       TWYExternalUInt64ValueOutput::ClassInfo(), TWYExternalComplexValueOutput::ClassInfo(),
       TWYExternalColorValueOutput::ClassInfo(), TWYExternalAlphaColorValueOutput::ClassInfo(),
       TWYExternalDateTimeValueOutput::ClassInfo(), TWYExternalDateValueOutput::ClassInfo(),
       TWYExternalTimeValueOutput::ClassInfo()},
      TXNExternalStringOutputHostedPreviewComponentEditor::ClassInfo());
}
} // namespace Inplace::Fundora::ExternalStringOutput::Preview

KV_REGISTER(Inplace::Fundora::ExternalStringOutput::Preview::Register)

} // namespace Korvane
