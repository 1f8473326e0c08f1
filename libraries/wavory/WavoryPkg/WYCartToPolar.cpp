/*
 * Splits each complex block into a block of magnitudes and a block of phases. The base delivers
 * the buffers to IntSingleBufferOperation, which fills both results in one call and then submits
 * them one after the other.
 */
#include "WYCartToPolar.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYDispatcher.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYCartToPolar)
KV_PUBLISHED(TWYCartToPolar) {
  Published.Unit("WYCartToPolar")
      .Attr<CategoryAttribute>(TWavoryConvertersToolbarCategory::ClassInfo())
      .Property("MagnOutputPin", &TWYCartToPolar::MagnOutputPin)
      .Property("PhaseOutputPin", &TWYCartToPolar::PhaseOutputPin);
}

// The order of creation matters: the base passes operations to the outputs in this order, and
// GetOutputPin returns the first, the magnitude pin.
TWYCartToPolar::TWYCartToPolar(TComponent* AOwner) : TWYBasicComplexInputFilter(AOwner) {
  FMagnOutputPin = MakeOutput<TWYRZRealSourcePin>("MagnOutputPin");
  FPhaseOutputPin = MakeOutput<TWYRZRealSourcePin>("PhaseOutputPin");
}

// A null buffer sends nothing. An empty one skips the primitive, yet both pins still get an empty
// block.
TRZNotifyResult TWYCartToPolar::IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer) {
  if (!ABuffer) return false;
  Ref<IWYComplexBuffer> in(TWYComplexBuffer::CreateUniversal(Ref<IWYData>(ABuffer)));
  const uint32_t n = in->GetSize();
  Ref<IWYRealBuffer> magn(TWYRealBuffer::CreateUninitialised(n)), phase(TWYRealBuffer::CreateUninitialised(n));
  if (n > 0) ippsCartToPolar_64fc(in->Read(), magn->Write(), phase->Write(), static_cast<int>(n));
  FMagnOutputPin->SubmitBuffer(Ref<IWYData>(magn));
  return FPhaseOutputPin->SubmitBuffer(Ref<IWYData>(phase));
}

KV_REGISTER_PKG(WYCartToPolar::RegisterPkg)
void WYCartToPolar::RegisterPkg() { RegisterComponents({TWYCartToPolar::ClassInfo()}); }

} // namespace Korvane
