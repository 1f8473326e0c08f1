/*
 * Finds the executor or OpenCL context that a component's heavy work runs on. A settings group
 * walks its own engine list in order and takes the first enabled engine that answers. If none
 * does, it sends a request object through its sink pin and reads the answer back from the fields
 * of that same object. On the other side, the source pin carries requests to the handler its owner
 * gave it; a manager's handler runs the same search on its own group, so requests can climb
 * through several managers. Stream and engine classes are registered once, by a static object at
 * the end.
 */
#include "Korvane.Processing.h"

#include "Korvane.Design.Components.h"
#include "System.Published.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Pins and the request

KV_CLASS_IMPL(TRZProcessingEngineRequestOperation)

KV_CLASS_IMPL(TRZKVProcessingSourcePin)
KV_PUBLISHED(TRZKVProcessingSourcePin) {
  Published.Unit("Korvane.Processing")
      .Attr<WYRZImplementsStreamAttribute>(IRZKVProcessingStream::IID)
      .Attr<WYRZImplementsStreamAttribute>(IRZWYGenericStream::IID)
      .Attr<KVRZDataTypeAttribute>(IRZKVProcessingStream::IID);
}

TRZKVProcessingSourcePin::TRZKVProcessingSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                                   const Ref<IBasicLock>& AInputOwnerLock, int32_t AMaxConnections,
                                                   const TRZNotifyEvent& AOperationEvent)
    : TRZBasicDispatchSourcePin(AOwner, AOwnerLock, AOperationEvent, AMaxConnections) {
  // A null input lock is not passed on, so the pin then keeps whatever the base constructor set
  // up.
  if (AInputOwnerLock) SetInputOwnerLock(AInputOwnerLock);
}

void TRZKVProcessingSourcePin::AfterConstruction() {
  // Loaded before the inherited step because QueryInterface looks up each requested IID here;
  // until then it can answer only what the base class knows.
  FImplements.Load(ClassType());
  TRZKVProcessingSourcePin* self = this;
  detail::WYRZAddDeclaredTypes(this, ClassType(), TRZNotifyEvent([self](WY_RZ_HANDLER_ARGS) {
                                 return self->NotificationHandler(APin, AOtherPin, AHandler, ADataType, AOperation,
                                                                  AState);
                               }));
  inherited::AfterConstruction();
}

HRESULT TRZKVProcessingSourcePin::QueryInterface(const TGUID& IID, void** Obj) {
  // Each declared stream IID gets the same IRZDataStream pointer, with a reference added that the
  // caller must release. Other IIDs are left to the base class.
  if (FImplements.Has(IID)) {
    *Obj = static_cast<IRZDataStream*>(this);
    _AddRef();
    return S_OK;
  }
  return inherited::QueryInterface(IID, Obj);
}

TRZNotifyResult TRZKVProcessingSourcePin::NotificationHandler(WY_RZ_HANDLER_ARGS) {
  (void)AOtherPin;
  // A peer without the processing stream is skipped. The answer is false either way, so a sender
  // cannot tell from it whether the operation was passed on.
  if (RZSupportsStream(AHandler, IRZKVProcessingStream::IID)) AHandler->DispatchData(APin, ADataType, AOperation, AState);
  return false;
}

KV_CLASS_IMPL(TRZKVProcessingSinkPin)
KV_PUBLISHED(TRZKVProcessingSinkPin) {
  Published.Unit("Korvane.Processing")
      .Attr<WYRZImplementsStreamAttribute>(IRZKVProcessingStream::IID)
      .Attr<KVRZDataTypeAttribute>(IRZKVProcessingStream::IID);
}

// ---------------------------------------------------------------------------
// Engines

KV_CLASS_IMPL(TKVProcessingEngine)
KV_PUBLISHED(TKVProcessingEngine) {
  Published.Unit("Korvane.Processing")
      .Property("Enabled", &TKVProcessingEngine::FEnabled, &TKVProcessingEngine::SetEnabled)
      .Default(true);
}

// The base offers nothing: false sends the search in TKVProcessing::GetEngines on to the next
// engine, with the outputs untouched.
bool TKVProcessingEngine::GetEngines(TComponent*, Ref<IExecutor>&, Ref<IOCLPlatform>&, Ref<IOCLContext>&, int32_t&) {
  return false;
}

KV_CLASS_IMPL(TKVParallelProcessingPool)
KV_PUBLISHED(TKVParallelProcessingPool) {
  Published.Unit("Korvane.Processing")
      .Property("Enabled", &TKVParallelProcessingPool::FEnabled, &TKVParallelProcessingPool::SetEnabled)
      .Default(true)
      .Property("Count", &TKVParallelProcessingPool::FCount, &TKVParallelProcessingPool::SetCount)
      .Default(4)
      .Limits(1, TKVParallelProcessingPool::MaxCount)
      .Property("GroupSize", &TKVParallelProcessingPool::FGroupSize, &TKVParallelProcessingPool::SetGroupSize)
      .Default(10u);
}

void TKVParallelProcessingPool::SetCount(int32_t AValue) {
  FLock->GetAccess()->SetterMinMax(FCount, AValue, 1, MaxCount, [this] { NotifyProp(); });
}

KV_CLASS_IMPL(TKVParallelProcessingEngine)
KV_PUBLISHED(TKVParallelProcessingEngine) {
  Published.Unit("Korvane.Processing")
      .Property("Pool", &TKVParallelProcessingEngine::Pool, &TKVParallelProcessingEngine::SetPool)
      .Property("MemoryStrideSize", &TKVParallelProcessingEngine::FMemoryStrideSize,
                &TKVParallelProcessingEngine::SetMemoryStrideSize)
      .Default(10240u)
      .Property("Priority", &TKVParallelProcessingEngine::FPriority, &TKVParallelProcessingEngine::SetPriority)
      .Default(tpNormal);
}

// Always answers true, so while this engine is enabled the engines after it in the list are never
// asked. Platform and context are left as the caller passed them.
bool TKVParallelProcessingEngine::GetEngines(TComponent* AOwner, Ref<IExecutor>& AExecutor, Ref<IOCLPlatform>&,
                                             Ref<IOCLContext>&, int32_t& AStrideSize) {
  AStrideSize = static_cast<int32_t>(MemoryStrideSize());
  TKVParallelProcessingPool* pool = Pool();
  if (pool->Enabled())
    AExecutor = Ref<IExecutor>(TThreadPoolExecutor::Create(AOwner, tpHighest, pool->Count(),
                                                           static_cast<int32_t>(pool->GroupSize())));
  else
    AExecutor = Ref<IExecutor>(TThreadExecutor::Create(AOwner));
  return true;
}

KV_CLASS_IMPL(TKVGPUProcessingEngine)
KV_PUBLISHED(TKVGPUProcessingEngine) {
  Published.Unit("Korvane.Processing")
      .Property("Platform", &TKVGPUProcessingEngine::FPlatform, &TKVGPUProcessingEngine::SetPlatform)
      .Default(String("Default"));
}

// The stride size and executor are not touched. The outputs are written before the context is
// tested, so a caller must go by the returned answer and not by a filled platform.
bool TKVGPUProcessingEngine::GetEngines(TComponent*, Ref<IExecutor>&, Ref<IOCLPlatform>& APlatform,
                                        Ref<IOCLContext>& AContext, int32_t&) {
  const String name = Platform();
  // A platform without a device (an installed driver with no hardware for
  // it) can make no context: it answers nothing, and "Default" goes on to
  // the first platform that has a device.
  Ref<IOCLPlatform> found;
  for (const Ref<IOCLPlatform>& p : TOpenCL::GetPlatforms())
    if (name == "Default" || p->GetName() == name) {
      // With platforms A (no devices) and B (one device), "Default" skips A and takes B, while "A"
      // answers false at once without trying B.
      if (p->GetDevices().empty()) {
        if (name == "Default") continue;
        return false;
      }
      found = p;
      break;
    }
  if (!found) return false;
  AContext = found->CreateContext();
  APlatform = found;
  return AContext != nullptr;
}

std::vector<String> TKVGPUProcessingEngine::GetPlatforms() { return TOpenCL::GetPlatformNames(); }

KV_CLASS_IMPL(TKVProcessingEngines)
KV_PUBLISHED(TKVProcessingEngines) { Published.Unit("Korvane.Processing"); }

void TKVProcessingEngines::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TKVProcessingEngines*>(Source);
  // Assigning a list to itself must not reach Clear below, which would empty the source before it
  // is copied.
  if (!other || other == this) {
    inherited::Assign(Source);
    return;
  }
  BeginUpdate();
  try {
    Clear();
    for (int32_t i = 0; i < other->GetCount(); ++i) {
      TKVProcessingEngine* src = other->GetItem(i);
      // Each item is created from the source item's own class before its settings are copied, so a
      // GPU engine stays a GPU engine.
      Add(src->ClassType())->Assign(src);
    }
  } catch (...) {
    // Keeps BeginUpdate and EndUpdate paired when a copy raises. The old items are gone by then,
    // so the list is left with those added so far.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ---------------------------------------------------------------------------
// The settings group

KV_CLASS_IMPL(TKVProcessing)
KV_PUBLISHED(TKVProcessing) {
  Published.Unit("Korvane.Processing")
      .Property("ProcessingPin", &TKVProcessing::ProcessingPin)
      .Property("Engines", &TKVProcessing::Engines, &TKVProcessing::SetEngines);
}

TKVProcessing::TKVProcessing(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                             const TProc<>& AOnChange)
    : TLockPersistent(AOwnerProperty, ALock, AOnChange) {
  // The pin receives nothing it acts on: it only sends requests upstream.
  FProcessingPin = Ref<TRZKVProcessingSinkPin>(TRZKVProcessingSinkPin::Create(
      GetOwnerComponent(), Ref<IBasicLock>(FLock.Get()),
      TRZNotifyEvent([](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>&,
                        TRZNotifyState) -> TRZNotifyResult { return false; })));
}

void TKVProcessing::BeforeDestruction() {
  // From here on ProcessingPin() answers null, and GetEngines must not be called any more, as it
  // uses the pin without a test.
  FProcessingPin = nullptr;
  inherited::BeforeDestruction();
}

bool TKVProcessing::GetEngines(TComponent* AOwner, Ref<IExecutor>& AExecutor, int32_t& AStrideSize,
                               Ref<IOCLContext>& AContext, Ref<IOCLPlatform>& APlatform) {
  TKVProcessingEngines* engines = Engines();
  // List order is priority: with a parallel engine at 0 and a GPU engine at 1, both enabled, the
  // GPU engine is not asked.
  for (int32_t i = 0; i < engines->GetCount(); ++i) {
    TKVProcessingEngine* engine = engines->GetItem(i);
    if (engine->IsEnabled() && engine->GetEngines(AOwner, AExecutor, APlatform, AContext, AStrideSize)) return true;
  }
  Ref<TRZProcessingEngineRequestOperation> request(TRZProcessingEngineRequestOperation::Create());
  // The result of Notify is ignored because a manager's handler returns false even after filling
  // the request. The fields are read right after the call, so an answer has to be in place before
  // Notify returns.
  FProcessingPin->Notify(Ref<IRZNotifyOperation>(request.Get()));
  // All four outputs are overwritten, including anything an engine above wrote before answering
  // false. With no answer they become null, null, null and a stride size of 0.
  AExecutor = request->Executor;
  AContext = request->Context;
  APlatform = request->Platform;
  AStrideSize = request->StrideSize;
  // A platform or stride size alone does not count as an answer.
  return AExecutor || AContext;
}

// ---------------------------------------------------------------------------
// Loading the unit

namespace {
struct TProcessingRegistration {
  TProcessingRegistration() {
    RZRegisterStreams({{IRZKVProcessingStream::IID, "Processing"}});
    RegisterCollectionItemClasses({TKVParallelProcessingEngine::ClassInfo(), TKVGPUProcessingEngine::ClassInfo()});
  }
};
// Nothing reads this object; its constructor does the registering during static initialisation,
// and without it neither the stream nor the two engine classes would be registered here.
const TProcessingRegistration GProcessingRegistration;
} // namespace

} // namespace Korvane
