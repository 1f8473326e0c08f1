/*
 * Makes the windows for signal buffers and clocks by joining a new form to the watched pin. Real
 * and integer buffers go straight to the scope, ranged ones to the scope and a range sink, and
 * complex ones to a splitter. Register maps each stream type to its class, including the clock
 * window defined in its own unit.
 */
#include "Korvane.Debug.Wavory.DataTypeDebuggers.h"

#include "Korvane.Debug.BasicSignalDebugWindowFormUnit.h"
#include "Korvane.Debug.PinlaceClockDebugWindowFormUnit.h"
#include "RZPinList.h"
#include "System.PackageInfo.h"
#include "WYComplexToReal.h"
#include "WYDataPins.h"
#include "WYScope.h"
#include "WYStreamOperations.h"

namespace Korvane {

KV_CLASS_IMPL(TRZWYSingleStreamDataDebugWindow)
KV_CLASS_IMPL(TRZWYRealRangedStreamDataDebugWindow)
KV_CLASS_IMPL(TRZWYComplexStreamDataDebugWindow)

// The scope's pins take scalar reals too: they are joined by the buffer stream.
TControl* TRZWYSingleStreamDataDebugWindow::CreateDebugWindow(TRZBasicPin* APin, const TGUID& AStreamAtPin,
                                                              const TDataDebugResizeProc&, const TGUID&) {
  auto* form = TBasicSignalDebugWindowForm::Create(nullptr);
  // Joined by the type found at the pin, because this class serves both real and integer buffers.
  TBasicDebugWindowForm::DebugConnectByType(form->Scope->InputPins()->GetPin(0), APin, AStreamAtPin);
  return form;
}

TControl* TRZWYRealRangedStreamDataDebugWindow::CreateDebugWindow(TRZBasicPin* APin, const TGUID&,
                                                                  const TDataDebugResizeProc&, const TGUID&) {
  auto* form = TRealRangedSignalDebugWindowForm::Create(nullptr);
  // The watched pin is joined twice: the scope draws it as a plain real buffer, while the form's
  // own pin picks up the ranges.
  TBasicDebugWindowForm::DebugConnectByType(form->Scope->InputPins()->GetPin(0), APin, IRZWYRealStream::IID);
  TBasicDebugWindowForm::DebugConnect(form->InputPin(), APin);
  // The label starts with an empty caption, so this shows a range at once: 0 .. 0 until the first
  // one arrives.
  form->RefreshView();
  return form;
}

TControl* TRZWYComplexStreamDataDebugWindow::CreateDebugWindow(TRZBasicPin* APin, const TGUID&,
                                                               const TDataDebugResizeProc&, const TGUID&) {
  auto* form = TComplexSignalDebugWindowForm::Create(nullptr);
  // Only the splitter's input is joined here; the form's constructor has already wired its two
  // outputs to the scope's channels.
  TBasicDebugWindowForm::DebugConnect(form->ComplexToReal->InputPin(), APin);
  return form;
}

namespace Debug::Wavory::DataTypeDebuggers {

void Register() {
  RegisterDataDebugWindow({IRZWYRealStream::IID, IRZWYIntegerStream::IID}, TRZWYSingleStreamDataDebugWindow::ClassInfo());
  RegisterDataDebugWindow(IRZWYRealRangedStream::IID, TRZWYRealRangedStreamDataDebugWindow::ClassInfo());
  RegisterDataDebugWindow(IRZWYComplexStream::IID, TRZWYComplexStreamDataDebugWindow::ClassInfo());
  RegisterDataDebugWindow(IRZClockStream::IID, TRZPXClockStreamDataDebugWindow::ClassInfo());
}

} // namespace Debug::Wavory::DataTypeDebuggers

KV_REGISTER(Debug::Wavory::DataTypeDebuggers::Register)

} // namespace Korvane
