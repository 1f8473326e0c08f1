/*
 * Computes DFTs of any length: TWYDft turns framed blocks into spectra, and the inverse classes
 * turn each spectrum block back into samples. Both sides hold one library state, real or complex,
 * which must match the current length; IntInit makes it and IntUnInit frees it. The forward side
 * changes length between frames, in BeforeFrame or at the end of ProcessFFT, while the inverse
 * side does so when a block of another size arrives. A failed init leaves the pointers null, and
 * HasState then keeps the transform from running.
 */
#include "WYDft.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYDispatcher.h"

#include <cstring>
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYDft)
KV_CLASS_IMPL(TWYBasicInverseDFTComponent)
KV_CLASS_IMPL(TWYInverseDft)
KV_CLASS_IMPL(TWYInverseComplexDft)

KV_PUBLISHED(TWYDft) {
  Published.Unit("WYDft")
      .Attr<CategoryAttribute>(TWavoryTransformsToolbarCategory::ClassInfo())
      .Property("WindowType", &TWYDft::WindowType, &TWYDft::SetWindowType)
      .Default(wtRect)
      .Property("BufferSize", &TWYDft::BufferSize, &TWYDft::SetBufferSize)
      .Default(0)
      .Limits(0, MaxBufferSize)
      .Property("Normalization", &TWYDft::Normalization, &TWYDft::SetNormalization)
      .Default(fnNone);
}

KV_PUBLISHED(TWYInverseDft) {
  Published.Unit("WYDft")
      .Attr<CategoryAttribute>(TWavoryTransformsToolbarCategory::ClassInfo())
      .Property("OutputPin", &TWYInverseDft::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Normalization", &TWYInverseDft::Normalization, &TWYInverseDft::SetNormalization)
      .Default(fnNone);
}

// Normalization is not published here because IntInit and IntSingleBufferOperation use fnNone
// whenever the output is complex.
KV_PUBLISHED(TWYInverseComplexDft) {
  Published.Unit("WYDft")
      .Attr<CategoryAttribute>(TWavoryTransformsToolbarCategory::ClassInfo())
      .Property("OutputPin", &TWYInverseComplexDft::OutputPin)
      .Attr<RZPrimaryPinAttribute>();
}

// ---------------------------------------------------------------------------
// Forward DFT

TWYDft::~TWYDft() { IntUnInit(); }

void TWYDft::StartKind(bool AIsComplex) {
  FLock->ExecuteWrite([&] { Restart(static_cast<uint32_t>(FBufferSize), AIsComplex); });
  StreamStart();
}

void TWYDft::Restart(uint32_t AL, bool AIsComplex) {
  // FConvertionBufferFilled serves as the running mark: a transform under way is stopped before
  // its kind, block and state are replaced.
  if (FConvertionBufferFilled) StopFFT();
  FIsComplex = AIsComplex;
  NewBlock(AL);
  FCurrentBufferSize = AL;
  FConvertionBufferFilled = true;
  // Comes last, since IntInit reads FIsComplex and FCurrentBufferSize to choose the state.
  IntInit();
}

void TWYDft::IntInit() {
  // Freeing first keeps at most one of the two states alive, also when the kind changes from real
  // to complex.
  IntUnInit();
  if (FCurrentBufferSize == 0) return;
  const int32_t flag = WYForwardScaleFlag(FNormalize);
  const int len = static_cast<int>(FCurrentBufferSize);
  if (FIsComplex) {
    if (ippsDFTInitAlloc_C_64fc(&FStateC, len, flag, ippAlgHintAccurate) != ippStsNoErr) FStateC = nullptr;
  } else if (ippsDFTInitAlloc_R_64f(&FStateR, len, flag, ippAlgHintAccurate) != ippStsNoErr)
    FStateR = nullptr;
}

void TWYDft::IntUnInit() {
  if (FStateR) ippsDFTFree_R_64f(FStateR);
  if (FStateC) ippsDFTFree_C_64fc(FStateC);
  FStateR = nullptr;
  FStateC = nullptr;
}

void TWYDft::BeforeFrame(uint32_t M) {
  // Processing holds the output side, which every setter holds too.
  if (FBufferSize == 0 && M > 0 && M != FCurrentBufferSize) Restart(M, FIsComplex);
}

void TWYDft::ProcessFFT() {
  const uint32_t N = FBlockLen;
  if (!HasState() || N == 0) return;
  const int n = static_cast<int>(N);
  const double* block = FBlock.data();
  if (FWindowType != wtRect) {
    // FBlock itself stays unwindowed: samples that remain in a sliding block would otherwise be
    // windowed again in the next frame.
    FWork.assign(FBlock.begin(), FBlock.end());
    if (FIsComplex) {
      // A complex block is stored as pairs of doubles, real part first, so n points take 2n
      // doubles.
      auto* w = reinterpret_cast<Ipp64fc*>(FWork.data());
      switch (FWindowType) {
      case wtBartlett: ippsWinBartlett_64fc_I(w, n); break;
      case wtBlackman: ippsWinBlackman_64fc_I(w, n, -FAlpha); break;
      case wtHamming: ippsWinHamming_64fc_I(w, n); break;
      case wtHanning: ippsWinHann_64fc_I(w, n); break;
      // The default branch takes Kaiser, the window type without a case of its own.
      default: ippsWinKaiser_64fc_I(w, n, static_cast<float>(FAlpha)); break;
      }
    } else {
      double* w = FWork.data();
      switch (FWindowType) {
      case wtBartlett: ippsWinBartlett_64f_I(w, n); break;
      case wtBlackman: ippsWinBlackman_64f_I(w, n, -FAlpha); break;
      case wtHamming: ippsWinHamming_64f_I(w, n); break;
      case wtHanning: ippsWinHann_64f_I(w, n); break;
      default: ippsWinKaiser_64f_I(w, n, static_cast<float>(FAlpha)); break;
      }
    }
    block = FWork.data();
  }
  Ref<IWYComplexBuffer> out(TWYComplexBuffer::CreateUninitialised(N));
  Ipp64fc* o = out->Write();
  if (FIsComplex) {
    ippsDFTFwd_CToC_64fc(reinterpret_cast<const Ipp64fc*>(block), o, FStateC, nullptr);
  } else {
    // The packed half spectrum needs N + 2 doubles: more than N bins hold for N = 1.
    if (N == 1) {
      // The transform of a single sample is that sample, and 1/N and 1/√N are both 1 here, so no
      // scaling is lost.
      o[0] = {block[0], 0};
    } else {
      ippsDFTFwd_RToCCS_64f(block, reinterpret_cast<double*>(o), FStateR, nullptr);
      // Expands the half spectrum in place to all N bins. For N = 8 the transform gives bins 0 to
      // 4, and bins 5, 6 and 7 become the conjugates of 3, 2 and 1.
      ippsConjCcs_64fc_I(o, n);
    }
  }
  if (!SendOutputs(out, N)) return;
  // A new BufferSize is taken up here, after the old block has been used, so block and state
  // change length together. 0 is left out because BeforeFrame then sets the length.
  if (FBufferSize != 0 && static_cast<uint32_t>(FBufferSize) != FCurrentBufferSize) {
    NewBlock(static_cast<uint32_t>(FBufferSize));
    FCurrentBufferSize = static_cast<uint32_t>(FBufferSize);
    // Positions counted for the old length mean nothing in the new block, so framing begins again
    // from zero.
    FBufferLastEndPos = 0;
    FNeededSamples = 0;
    IntInit();
  }
}

// ---------------------------------------------------------------------------
// Inverse DFTs

TWYBasicInverseDFTComponent::~TWYBasicInverseDFTComponent() { IntUnInit(); }

void TWYBasicInverseDFTComponent::BeforeDestruction() {
  inherited::BeforeDestruction();
  // Frees the state under the lock while the object is still whole. The destructor's later call
  // finds null pointers and does nothing.
  FLock->ExecuteWrite([this] { IntUnInit(); });
}

TRZNotifyResult TWYBasicInverseDFTComponent::SinkDispatch(TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                                          const Ref<IRZNotifyOperation>& AOperation,
                                                          TRZNotifyState AState) {
  if (ComponentState().Contains(csDestroying)) return false;
  // Length 0 makes no state; the first block then differs from it and starts the transform at its
  // own length.
  if (RZIsOperation<TRZStartSampleRateOperation>(AOperation)) FLock->ExecuteWrite([this] { Start(0); });
  else if (RZIsOperation<TRZStopOperation>(AOperation)) {
    StreamStop();
    FLock->ExecuteWrite([this] { IntUnInit(); });
  } else if (RZIsOperation<TRZSuppliedBufferOperation>(AOperation))
    return BufferOperation(AOperation, AState);
  return OutputPinsNotify(AOperation);
}

void TWYBasicInverseDFTComponent::Start(uint32_t AL) {
  IntUnInit();
  FCurrentBufferSize = AL;
  IntInit();
}

void TWYBasicInverseDFTComponent::IntInit() {
  IntUnInit();
  if (FCurrentBufferSize == 0) return;
  int32_t flag = 0;
  double factor = 1;
  // Only the flag matters here, as it is fixed in the state. The factor is dropped, and
  // IntSingleBufferOperation asks for it again.
  WYInverseScale(RealOutput() ? FNormalize : fnNone, FCurrentBufferSize, flag, factor);
  const int len = static_cast<int>(FCurrentBufferSize);
  if (RealOutput()) {
    if (ippsDFTInitAlloc_R_64f(&FStateR, len, flag, ippAlgHintAccurate) != ippStsNoErr) FStateR = nullptr;
  } else if (ippsDFTInitAlloc_C_64fc(&FStateC, len, flag, ippAlgHintAccurate) != ippStsNoErr)
    FStateC = nullptr;
}

void TWYBasicInverseDFTComponent::IntUnInit() {
  if (FStateR) ippsDFTFree_R_64f(FStateR);
  if (FStateC) ippsDFTFree_C_64fc(FStateC);
  FStateR = nullptr;
  FStateC = nullptr;
}

TRZNotifyResult TWYBasicInverseDFTComponent::IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer) {
  if (!ABuffer) return false;
  // The length comes from the byte count: 8192 bytes are 512 bins of 16 bytes. Less than one whole
  // bin is refused below.
  const uint32_t M = ABuffer->GetByteSize() / sizeof(Ipp64fc);
  if (M == 0) return false;
  // The second test retries after a failed init, when the length already matches but there is no
  // state.
  if (M != FCurrentBufferSize || !HasState()) Start(M);
  if (!HasState()) return false;
  const auto* in = reinterpret_cast<const Ipp64fc*>(ABuffer->ByteRead());
  int32_t flag = 0;
  double factor = 1;
  WYInverseScale(RealOutput() ? FNormalize : fnNone, M, flag, factor);
  return SendInverse(RealOutput(), M, factor, [&](double* AOut) {
    // The state type was chosen by the same RealOutput in IntInit, so the pointer used in each
    // branch is the one that was made.
    if (!RealOutput()) ippsDFTInv_CToC_64fc(in, reinterpret_cast<Ipp64fc*>(AOut), FStateC, nullptr);
    else if (M == 1) AOut[0] = in[0].re;
    else ippsDFTInv_CCSToR_64f(reinterpret_cast<const double*>(in), AOut, FStateR, nullptr); // bins 0 .. M/2
  });
}

TWYInverseDft::TWYInverseDft(TComponent* AOwner)
    : TWYBasicInverseDFTComponent(AOwner), FOutputPin(MakeOutputPin<TWYRZRealSourcePin>()) {}

TWYInverseComplexDft::TWYInverseComplexDft(TComponent* AOwner)
    : TWYBasicInverseDFTComponent(AOwner), FOutputPin(MakeOutputPin<TWYRZComplexSourcePin>()) {}

KV_REGISTER_PKG(WYDft::RegisterPkg)
void WYDft::RegisterPkg() {
  RegisterComponents({TWYDft::ClassInfo(), TWYInverseDft::ClassInfo(), TWYInverseComplexDft::ClassInfo()});
}

} // namespace Korvane
