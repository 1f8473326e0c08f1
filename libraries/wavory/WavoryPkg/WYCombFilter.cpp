/*
 * Adds a scaled, delayed copy of the input or of the output to each sample. FLine carries the
 * delayed signal from one block to the next, oldest sample first, and FResize marks it as out of
 * date until Rebuild runs.
 */
#include "WYCombFilter.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"

#include <algorithm>
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYCombFilter)


KV_PUBLISHED(TWYCombFilter) {
  Published.Unit("WYCombFilter")
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo())
      .Property("Coefficient", &TWYCombFilter::Coefficient, &TWYCombFilter::SetCoefficient)
      .Default(0.9)
      .Property("Delay", &TWYCombFilter::Delay, &TWYCombFilter::SetDelay)
      .Default(1000u)
      .Limits(0u, MaxDelay)
      .Property("Feed", &TWYCombFilter::Feed, &TWYCombFilter::SetFeed)
      .Default(cfForward);
}

void TWYCombFilter::Rebuild() {
  FLine.assign(FDelay, 0.0);
  FHasLine = true;
  FResize = false;
}

void TWYCombFilter::SetEnabled(bool AValue) {
  FLock->ExecuteWrite([this, AValue] {
    inherited::SetEnabled(AValue);
    // Only the contents are cleared; a pending resize stays pending for the next block.
    if (FHasLine) std::fill(FLine.begin(), FLine.end(), 0.0);
  });
}

void TWYCombFilter::StreamStart() {
  FLock->ExecuteWrite([this] { Rebuild(); });
  inherited::StreamStart();
}

void TWYCombFilter::FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer, bool&) {
  if (!FHasLine || FResize) Rebuild();
  // D is the length of the line itself, so the indexing below stays within what was allocated.
  const size_t N = AInBuffer->GetSize(), D = FLine.size();
  if (N == 0 || D == 0) return;
  const double c = FCoefficient;
  const double* x = AInBuffer->Read();
  std::vector<double> in(x, x + N); // the input stays as sent
  double* y = AOutBuffer->Write();
  const bool back = FFeed == cfBack;
  for (size_t n = 0; n < N; ++n) {
    // The first D samples reach back into the line, later ones into this block. With c = 0.5, D =
    // 2 and input 1, 0, 0, 0, 0, feeding back gives 1, 0, 0.5, 0, 0.25 and feeding forward 1, 0,
    // 0.5, 0, 0.
    const double earlier = n < D ? FLine[n] : (back ? y[n - D] : in[n - D]);
    y[n] = in[n] + c * earlier;
  }
  const double* signal = back ? y : in.data();
  if (N < D) {
    // With D = 5 and N = 2, entries 2 to 4 move to 0 to 2 and the new samples fill 3 and 4.
    std::move(FLine.begin() + static_cast<ptrdiff_t>(N), FLine.end(), FLine.begin());
    std::copy(signal, signal + N, FLine.end() - static_cast<ptrdiff_t>(N));
  } else
    std::copy(signal + (N - D), signal + N, FLine.begin());
}

KV_REGISTER_PKG(WYCombFilter::RegisterPkg)
void WYCombFilter::RegisterPkg() { RegisterComponents({TWYCombFilter::ClassInfo()}); }

} // namespace Korvane
