#include "WYApplyWindow.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYBasicDispatcher.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYApplyWindow)

KV_PUBLISHED(TWYApplyWindow) {
  Published.Unit("WYApplyWindow")
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo())
      .Property("WindowType", &TWYApplyWindow::WindowType, &TWYApplyWindow::SetWindowType)
      .Default(xwtHanning)
      .Property("NumberTerms", &TWYApplyWindow::NumberTerms, &TWYApplyWindow::SetNumberTerms)
      .Default(4u)
      .Property("Alpha", &TWYApplyWindow::Alpha, &TWYApplyWindow::SetAlpha)
      .Default(1.0)
      .Limits(0.0, 1.0)
      .Property("OnWindowCalculated", &TWYApplyWindow::OnWindowCalculated, &TWYApplyWindow::SetOnWindowCalculated)
      .Default(nullptr);
}

void TWYApplyWindow::FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer, bool&) {
  const int N = static_cast<int>(AInBuffer->GetSize());
  if (FWindowType == xwtNone || N <= 0) return;
  if (static_cast<int>(FWindow.size()) != N) FCalculated = false;
  if (!FCalculated) {
    FWindow.assign(static_cast<size_t>(N), 0.0);
    std::vector<Ipp64fc> spectrum(static_cast<size_t>(N));
    WYWindowCalculator::CalculateWindowForLength(false, FWindowType, static_cast<int32_t>(FNumberTerms), FAlpha,
                                                 FWindow.data(), N, FGain, spectrum.data());
    FCalculated = true;
    if (const TWYRealNotifyEvent handler = FOnWindowCalculated) {
      // The handler may set properties: it runs under the main lock, taken
      // as a setter takes it (input side, then output side), the output side
      // this thread holds (the worker's) given up first and taken back after.
      // Its setter asked for the input side with the output side held, and
      // waited for ever for a setter on another thread that held the input
      // side and waited for the output side.
      const double gain = FGain;
      const Ref<ILockSection> outputSide = FOutputLock->UnlockAll();
      FLock->ExecuteWrite([&] { handler(this, gain); });
    }
  }
  const double* in = AInBuffer->Read();
  double* out = AOutBuffer->Write();
  ippsMul_64f(in, FWindow.data(), out, N);
}

KV_REGISTER_PKG(WYApplyWindow::RegisterPkg)
void WYApplyWindow::RegisterPkg() { RegisterComponents({TWYApplyWindow::ClassInfo()}); }

} // namespace Korvane
