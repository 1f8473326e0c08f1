#include "WYSnippetTrigger.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.KeepAlive.h"

#include <algorithm>
#include <mutex>
#include "System.PackageInfo.h"

namespace Korvane {

KV_PUBLISHED_TYPE(TWYTriggerEdge) { Published.Names({"teRising", "teFalling"}); }

KV_CLASS_IMPL(TWYSnippetTriggerData)
KV_CLASS_IMPL(TRZWYSuppliedTriggerDataOperation)

KV_CLASS_IMPL(TRZWYTriggerSourcePin)
KV_PUBLISHED(TRZWYTriggerSourcePin) {
  Published.Attr<WYRZImplementsStreamAttribute>(IRZWYTriggerDataStream::IID)
      .Attr<KVRZDataTypeAttribute>(IRZWYTriggerDataStream::IID);
}
KV_CLASS_IMPL(TRZWYTriggerSinkPin)
KV_PUBLISHED(TRZWYTriggerSinkPin) {
  Published.Attr<WYRZImplementsStreamAttribute>(IRZWYTriggerDataStream::IID)
      .Attr<KVRZDataTypeAttribute>(IRZWYTriggerDataStream::IID);
}

KV_CLASS_IMPL(TWYDataSnippet)
KV_PUBLISHED(TWYDataSnippet) {
  Published.Unit("WYSnippetTrigger")
      .Property("Size", &TWYDataSnippet::Size, &TWYDataSnippet::SetSize)
      .Default(1024)
      .Limits(1, TWYDataSnippet::MaxSize)
      .Property("SamplesBefore", &TWYDataSnippet::SamplesBefore, &TWYDataSnippet::SetSamplesBefore)
      .Default(512)
      .Limits(0, 10000);
}
KV_CLASS_IMPL(TWYTrigger)
KV_PUBLISHED(TWYTrigger) {
  Published.Unit("WYSnippetTrigger")
      .Property("Level", &TWYTrigger::Level, &TWYTrigger::SetLevel)
      .Default(0.0)
      .Property("Edge", &TWYTrigger::Edge, &TWYTrigger::SetEdge)
      .Default(teRising)
      .Property("MinimalDistance", &TWYTrigger::MinimalDistance, &TWYTrigger::SetMinimalDistance)
      .Default(100)
      .Property("SynchronizeTollerance", &TWYTrigger::SynchronizeTollerance, &TWYTrigger::SetSynchronizeTollerance)
      .Default(5)
      .Limits(1, TWYTrigger::MaxSynchronizeTollerance);
}
KV_CLASS_IMPL(TWYSnippetTrigger)
KV_PUBLISHED(TWYSnippetTrigger) {
  Published.Unit("WYSnippetTrigger")
      .Attr<CategoryAttribute>(TWavoryMeasurementToolbarCategory::ClassInfo())
      .Property("TriggerInputPin", &TWYSnippetTrigger::TriggerInputPin)
      .Property("TriggerOutputPin", &TWYSnippetTrigger::TriggerOutputPin)
      .Property("Snippet", &TWYSnippetTrigger::Snippet, &TWYSnippetTrigger::SetSnippet)
      .Property("Trigger", &TWYSnippetTrigger::Trigger, &TWYSnippetTrigger::SetTrigger)
      .Property("OnTriggered", &TWYSnippetTrigger::OnTriggered, &TWYSnippetTrigger::SetOnTriggered)
      .Default(nullptr);
}

namespace {
// The unit's start-up: the trigger-data stream, registered once.
struct TWYSnippetTriggerRegistration {
  TWYSnippetTriggerRegistration() {
    static std::once_flag once;
    std::call_once(once, [] {
      RZRegisterStream(IRZWYTriggerDataStream::IID, "WY Trigger Data", IRZWYTriggerDataStream::StreamTypeName);
    });
  }
} GWYSnippetTriggerRegistration;
} // namespace

TRZNotifyResult TRZWYTriggerSourcePin::SendTrigger(bool AWasTriggeredExternally, int64_t APosition,
                                                   int32_t ASamplesBefore, int32_t ASampleInBuffer, double ALevel,
                                                   TWYTriggerEdge AEdge) {
  return Notify(TRZWYSuppliedTriggerDataOperation::Create(GetOwner(), APosition, ASamplesBefore, ASampleInBuffer,
                                                          ALevel, AEdge, AWasTriggeredExternally));
}

TRZWYTriggerSinkPin::TRZWYTriggerSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                         const TRZWYTriggerEvent& AOnTrigger)
    : TWYRZSinkPin(AOwner, AOwnerLock, TRZNotifyEvent([AOnTrigger](WY_RZ_HANDLER_ARGS) -> TRZNotifyResult {
                     (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
                     auto* t = RZOperationAs<TRZWYSuppliedTriggerDataOperation>(AOperation);
                     if (!t) return false;
                     if (AOnTrigger)
                       AOnTrigger(t->Sender, t->WasTriggeredExternally, t->TriggerSample, t->SamplesBefore,
                                  t->SampleInBuffer, t->Level, t->Edge);
                     return true;
                   })) {}

TWYSnippetTrigger::TWYSnippetTrigger(TComponent* AOwner) : TWYCommonRealFilter(AOwner) {
  FTriggerInputPin = TRZWYTriggerSinkPin::Create(
      this, Ref<IBasicLock>(FLock.Get()),
      TRZWYTriggerEvent([this](TObject*, bool, int64_t APosition, int32_t, int32_t, double ALevel,
                               TWYTriggerEdge AEdge) { ExternalTrigger(APosition, ALevel, AEdge); }));
  FTriggerInputPin->SetName("TriggerInputPin");
  FTriggerOutputPin = TRZWYTriggerSourcePin::Create(this, Ref<IBasicLock>(FOutputLock.Get()),
                                                    Ref<IBasicLock>(FInputLock.Get()), TRZNotifyEvent());
  FTriggerOutputPin->SetName("TriggerOutputPin");
  FTriggerOutputPin->AddFunctionSource(FTriggerInputPin.Get());
}

int32_t TWYSnippetTrigger::WindowBlocks() const {
  int32_t count = 0;
  FLock->ExecuteRead([&] { count = static_cast<int32_t>(FWindow.size()); });
  return count;
}

int32_t TWYSnippetTrigger::PendingTriggers() const {
  int32_t count = 0;
  FLock->ExecuteRead([&] { count = static_cast<int32_t>(FPending.size()); });
  return count;
}

void TWYSnippetTrigger::StreamStart() {
  FLock->ExecuteWrite([this] {
    inherited::StreamStart();
    FPosition = 0;
    FLastTrigger = 0;
    FDetected = false;
    FExternal = false;
    FExternalLevel = 0;
    FExternalEdge = teRising;
    FLastData = nullptr;
    FWindow.clear();
    FWindowCount = 0;
    FPending.clear();
  });
}

TRZNotifyResult TWYSnippetTrigger::ProcessSupplied(const Ref<IRZNotifyOperation>& AOperation,
                                                   TRZSuppliedBufferOperation* ASupplied, TRZNotifyState AState) {
  // Enabled, every block reaches the hook, whether or not the output is connected.
  if (!ProcessingEnabled()) return inherited::ProcessSupplied(AOperation, ASupplied, AState);
  return TWYBasicCommonFilter::ProcessSupplied(AOperation, ASupplied, AState);
}

TRZNotifyResult TWYSnippetTrigger::IntBufferOperation(const Ref<IWYDataBuffer>& AInBuffer,
                                                      const Ref<IWYDataBuffer>& AOutBuffer) {
  if (!ProcessingEnabled()) return FOutputPin->SubmitBuffer(Ref<IWYData>(AOutBuffer));
  Ref<IWYRealBuffer> block(TWYRealBuffer::CreateUniversal(Ref<IWYData>(AInBuffer)));
  const int64_t n = block->GetSize();
  // The block is processed under the main lock, taken in its order (input
  // side, then output side) as a setter takes it: the output side this
  // thread holds (the worker's) is given up first and taken back after.
  // Asked for with the output side held, the input side waited for a setter
  // on another thread that held it and waited for the output side: both
  // waited for ever.
  const Ref<ILockSection> outputSide = FOutputLock->UnlockAll();
  FLock->ExecuteWrite([&] {
    // An empty block stays out of the window: there it would count as a
    // block yet let none leave, and the window would grow with every one.
    if (n == 0) return;
    FWindow.push_back({block, FPosition});
    FPosition += n;
    FWindowCount += n;
    const int64_t size = FSnippet->Size();
    const int64_t tolerance = FTrigger->SynchronizeTollerance();
    if (FWindowCount > size) {
      const int64_t first = FWindow.front().Buffer->GetSize();
      // A crossing or an announced trigger not cut yet starts its snippet at
      // most Size samples before this block (SamplesBefore + 1, when more):
      // the oldest block stays while the blocks between it and this one hold
      // fewer, or that snippet lost its start.
      const int64_t before = std::min<int64_t>(FSnippet->SamplesBefore(), TWYDataSnippet::MaxSize);
      const int64_t needed = std::max<int64_t>(size, before + 1);
      if (size * tolerance < FWindowCount - first && int64_t(FWindow.size()) > tolerance &&
          FWindowCount - first - n >= needed) {
        FWindow.pop_front();
        FWindowCount -= first;
      }
    }
    if (FTriggerInputPin->IsConnected()) ServePending();
    else if (FWindowCount > size) Scan();
  });
  return false;
}

bool TWYSnippetTrigger::CanServe(int64_t APosition) const {
  return FPosition - APosition >= int64_t(FSnippet->Size()) - FSnippet->SamplesBefore();
}

void TWYSnippetTrigger::Serve(const TPendingTrigger& ATrigger) {
  FLastTrigger = ATrigger.Position;
  FExternal = true;
  FExternalLevel = ATrigger.Level;
  FExternalEdge = ATrigger.Edge;
  SendSnippet(ATrigger.Position, true);
}

void TWYSnippetTrigger::ExternalTrigger(int64_t APosition, double ALevel, TWYTriggerEdge AEdge) {
  FLock->ExecuteWrite([&] {
    const TPendingTrigger trigger{APosition, ALevel, AEdge};
    if (FWindowCount > FSnippet->Size() && CanServe(APosition)) Serve(trigger);
    else FPending.push_back(trigger);
  });
}

void TWYSnippetTrigger::ServePending() {
  // A handler may free the trigger: serving ends with that snippet.
  const TKeepAlive alive(this);
  size_t served = 0;
  for (size_t i = 0; i < FPending.size(); ++i)
    if (CanServe(FPending[i].Position)) {
      Serve(FPending[i]);
      if (alive.Freed()) return;
      served = i + 1;
    }
  FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(served));
}

void TWYSnippetTrigger::Scan() {
  const int64_t size = FSnippet->Size(), before = FSnippet->SamplesBefore();
  const double level = FTrigger->Level();
  const bool rising = FTrigger->Edge() == teRising;
  const int64_t distance = FTrigger->MinimalDistance();
  // The last index whose snippet lies inside the window, and never past it.
  const int64_t last = std::min(FWindowCount - size + before, FWindowCount - 1);
  int64_t i = 0;
  bool previousHigh = false;
  // The window may change while a snippet is sent (a handler): walk a copy.
  const std::vector<TTriggerBufferWrapper> window(FWindow.begin(), FWindow.end());
  // A handler may free the trigger: the scan ends with that snippet.
  const TKeepAlive alive(this);
  for (const TTriggerBufferWrapper& w : window) {
    const double* x = w.Buffer->Read();
    const int64_t n = w.Buffer->GetSize();
    // A sample below index SamplesBefore is no crossing, nor the one before
    // a crossing: those are passed over, so a window kept for a SamplesBefore
    // of millions is not walked whole at every block.
    int64_t k = 0;
    if (i < before) {
      k = std::min(before - i, n);
      i += k;
    }
    for (; k < n; ++k, ++i) {
      if (i > last) return;
      const bool high = x[k] > level;
      if (i > before && (rising ? (high && !previousHigh) : (!high && previousHigh))) {
        const int64_t p = w.StartSample + k;
        // Never the last trigger again, nor one before it, whatever the distance.
        if (!FDetected || (p > FLastTrigger && p > FLastTrigger + distance + before)) {
          FLastTrigger = p;
          FDetected = true;
          SendSnippet(p, false);
          if (alive.Freed()) return;
        }
      }
      previousHigh = high;
    }
  }
}

void TWYSnippetTrigger::SendSnippet(int64_t APosition, bool AExternal) {
  const int32_t size = FSnippet->Size(), before = FSnippet->SamplesBefore();
  const int64_t first = APosition - before;
  if (FWindow.empty() || first < FWindow.front().StartSample) return;
  Ref<IWYRealBuffer> snippet(TWYRealBuffer::CreateUninitialised(static_cast<uint32_t>(size)));
  double* to = snippet->Write();
  int64_t copied = 0;
  for (const TTriggerBufferWrapper& w : FWindow) {
    const int64_t n = w.Buffer->GetSize();
    const int64_t from = std::max<int64_t>(first + copied - w.StartSample, 0);
    if (w.StartSample + n <= first + copied || from >= n) continue;
    const int64_t take = std::min<int64_t>(n - from, size - copied);
    std::copy(w.Buffer->Read() + from, w.Buffer->Read() + from + take, to + copied);
    copied += take;
    if (copied == size) break;
  }
  if (copied < size) return;
  const double level = FTrigger->Level();
  const TWYTriggerEdge edge = FTrigger->Edge();
  Ref<TWYSnippetTriggerData> data(TWYSnippetTriggerData::Create(
      AExternal, APosition, before, before, AExternal ? FExternalLevel : level, AExternal ? FExternalEdge : edge));
  FLastData = Ref<IWYSnippetTriggerData>(static_cast<IWYSnippetTriggerData*>(data.Get()));
  FOutputPin->SubmitBuffer(Ref<IWYData>(snippet));
  FTriggerOutputPin->SendTrigger(AExternal, APosition, before, before, level, edge);
  if (FOnTriggered) FOnTriggered(this, data.Get());
}

KV_REGISTER_PKG(WYSnippetTrigger::RegisterPkg)
void WYSnippetTrigger::RegisterPkg() { RegisterComponents({TWYSnippetTrigger::ClassInfo()}); }

} // namespace Korvane
