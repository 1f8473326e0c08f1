/*
 * Makes the window that shows a watched pin's scalar or colour value. Each class creates a form
 * without an owner, joins it to the pin and returns it whether or not the join succeeded. Register
 * ties the stream types to these classes, and KV_REGISTER hands that function to the registration
 * mechanism.
 */
#include "Korvane.Debug.Pinlace.DataTypeDebuggers.h"

#include "Korvane.Debug.PinlaceBooleanDebugWindowFormUnit.h"
#include "Korvane.Debug.PinlaceColorDebugWindowFormUnit.h"
#include "KRLed.h"
#include "RZTypes.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TRZScalarDataDebugWindow)
KV_CLASS_IMPL(TRZColorDataDebugWindow)

TControl* TRZScalarDataDebugWindow::CreateDebugWindow(TRZBasicPin* APin, const TGUID& AStreamAtPin,
                                                      const TDataDebugResizeProc&, const TGUID&) {
  const bool boolean = AStreamAtPin == IRZBoolStream::IID;
  TPinlaceValueDebugWindowForm* form = boolean ? TPinlaceBooleanDebugWindowForm::Create(nullptr)
                                               : TPinlaceValueDebugWindowForm::Create(nullptr);
  form->Watch(APin, AStreamAtPin);
  // The LED has its own pin, so the watched pin gets a second join beside the one Watch made for
  // the text. The cast holds because the same flag chose the class created above.
  if (boolean) TBasicDebugWindowForm::DebugConnect(static_cast<TPinlaceBooleanDebugWindowForm*>(form)->Led->InputPin(), APin);
  return form;
}

TControl* TRZColorDataDebugWindow::CreateDebugWindow(TRZBasicPin* APin, const TGUID& AStreamAtPin,
                                                     const TDataDebugResizeProc&, const TGUID&) {
  // The flag picks the sink pin's type and also how the form reads each number, as ARGB or as a
  // window colour.
  auto* form = TColorDebugWindowForm::Create(nullptr, AStreamAtPin == IRZAlphaColorStream::IID);
  TBasicDebugWindowForm::DebugConnect(form->InputPin(), APin);
  return form;
}

namespace Debug::Pinlace::DataTypeDebuggers {

// Booleans are listed with the other scalars; CreateDebugWindow tells them apart by the stream
// type.
const TGUID ScalarStreams[12] = {IRZStringStream::IID,   IRZIntegerStream::IID,     IRZInt64Stream::IID,
                                 IRZFloatStream::IID,    IRZRealStream::IID,        IRZExtendedStream::IID,
                                 IRZSmallIntStream::IID, IRZShortIntStream::IID,    IRZRealComplexStream::IID,
                                 IRZBoolStream::IID,     IRZCharStream::IID,        IRZDateTimeStream::IID};

void Register() {
  RegisterDataDebugWindow(std::span<const TGUID>(ScalarStreams), TRZScalarDataDebugWindow::ClassInfo());
  RegisterDataDebugWindow({IRZColorStream::IID, IRZAlphaColorStream::IID}, TRZColorDataDebugWindow::ClassInfo());
}

} // namespace Debug::Pinlace::DataTypeDebuggers

KV_REGISTER(Debug::Pinlace::DataTypeDebuggers::Register)

} // namespace Korvane
