// Processing engines: where a heavy component runs its work (a pool of CPU
// threads or an OpenCL device). A component carries a TKVProcessing group: it
// asks its own engines first, then sends a request up its processing pin to a
// TKVProcessingManager (KVProcessingManager.h), which answers from its engines.
#pragma once

#include "Korvane.Executors.h"
#include "Korvane.OpenCL.h"
#include "Korvane.Types.h"
#include "WYDataPins.h"

#include <vector>

namespace Korvane {

WY_RZ_STREAM(IRZKVProcessingStream, IRZWYGenericStream, "{B6AF5535-52EC-42AC-B889-1DC144519FCA}")

// A request for engines sent upstream; the answering manager fills the fields.
class TRZProcessingEngineRequestOperation : public TRZNotifyOperation {
  KV_CLASS(TRZProcessingEngineRequestOperation, TRZNotifyOperation)
public:
  Ref<IExecutor> Executor;
  int32_t StrideSize = 0;
  Ref<IOCLContext> Context;
  Ref<IOCLPlatform> Platform;
};

// The manager's output pin: any operation goes on to a peer that takes the
// processing stream; requests from downstream reach the owner's handler.
class TRZKVProcessingSourcePin : public TRZBasicDispatchSourcePin {
  KV_CLASS(TRZKVProcessingSourcePin, TRZBasicDispatchSourcePin)
public:
  TRZKVProcessingSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                           const Ref<IBasicLock>& AInputOwnerLock, int32_t AMaxConnections,
                           const TRZNotifyEvent& AOperationEvent);
  void AfterConstruction() override;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  TRZNotifyResult NotificationHandler(WY_RZ_HANDLER_ARGS);

private:
  detail::TWYRZImplemented FImplements;
};

// The processing pin of a TKVProcessing group.
class TRZKVProcessingSinkPin : public TWYRZSinkPin {
  KV_CLASS(TRZKVProcessingSinkPin, TWYRZSinkPin)
public:
  using TWYRZSinkPin::TWYRZSinkPin;
};

// The base of the engines. GetEngines fills what the engine offers and
// answers whether it offered anything. Every setting of an engine (Enabled
// too) reports its change up to the settings group, whose component then
// drops the engines it got under the old settings.
class TKVProcessingEngine : public TEnabledPersistent {
  KV_CLASS(TKVProcessingEngine, TEnabledPersistent)
public:
  using TEnabledPersistent::TEnabledPersistent;
  void SetEnabled(bool AValue) { FLock->GetAccess()->Setter(FEnabled, AValue, [this] { NotifyProp(); }); }
  void SetIsEnabled(bool AValue) override { SetEnabled(AValue); }
  virtual bool GetEngines(TComponent* AOwner, Ref<IExecutor>& AExecutor, Ref<IOCLPlatform>& APlatform,
                          Ref<IOCLContext>& AContext, int32_t& AStrideSize);
};

// Its settings report their changes as an engine's do.
class TKVParallelProcessingPool : public TEnabledPersistent {
  KV_CLASS(TKVParallelProcessingPool, TEnabledPersistent)
public:
  using TEnabledPersistent::TEnabledPersistent;
  void SetEnabled(bool AValue) { FLock->GetAccess()->Setter(FEnabled, AValue, [this] { NotifyProp(); }); }
  void SetIsEnabled(bool AValue) override { SetEnabled(AValue); }
  // The most threads a pool is made with: every request makes its threads at
  // once, so a count typed or stored far beyond any machine's cores (2^31 - 1)
  // made threads until the system refused more, for each request.
  static constexpr int32_t MaxCount = 1024;
  int32_t Count() const { return FLock->GetAccess()->Getter(FCount); }
  // Below 1 stores 1, above MaxCount stores MaxCount (its published limits).
  void SetCount(int32_t AValue);
  uint32_t GroupSize() const { return FLock->GetAccess()->Getter(FGroupSize); }
  void SetGroupSize(uint32_t AValue) { FLock->GetAccess()->Setter(FGroupSize, AValue, [this] { NotifyProp(); }); }

private:
  int32_t FCount = 4;
  uint32_t FGroupSize = 10;
};

// A thread pool (when its pool is enabled) or a single thread, made anew for
// every request. Priority is stored only: the pool always runs at the highest.
class TKVParallelProcessingEngine : public TKVProcessingEngine {
  KV_CLASS(TKVParallelProcessingEngine, TKVProcessingEngine)
public:
  explicit TKVParallelProcessingEngine(TPersistent* AOwnerProperty = nullptr,
                                       const Ref<IChangeNotifyLock>& ALock = nullptr, const TProc<>& AOnChange = nullptr)
      : TKVProcessingEngine(AOwnerProperty, ALock, AOnChange) {}
  bool GetEngines(TComponent* AOwner, Ref<IExecutor>& AExecutor, Ref<IOCLPlatform>& APlatform,
                  Ref<IOCLContext>& AContext, int32_t& AStrideSize) override;

  TKVParallelProcessingPool* Pool() const { return FPool.Get(); }
  void SetPool(TKVParallelProcessingPool* AValue) { FPool->Assign(AValue); }
  uint32_t MemoryStrideSize() const { return FLock->GetAccess()->Getter(FMemoryStrideSize); }
  void SetMemoryStrideSize(uint32_t AValue) {
    FLock->GetAccess()->Setter(FMemoryStrideSize, AValue, [this] { NotifyProp(); });
  }
  TThreadPriority Priority() const { return FLock->GetAccess()->Getter(FPriority); }
  void SetPriority(TThreadPriority AValue) { FLock->GetAccess()->Setter(FPriority, AValue, [this] { NotifyProp(); }); }

private:
  TOwnedMember<TKVParallelProcessingPool> FPool{this, FLock, [this] { NotifyProp(); }};
  uint32_t FMemoryStrideSize = 10240;
  TThreadPriority FPriority = tpNormal;
};

// An OpenCL context over the devices of one platform: the one named by
// Platform, or with "Default" the first that has a device. A platform
// without devices answers nothing (false), as a missing one does.
class TKVGPUProcessingEngine : public TKVProcessingEngine {
  KV_CLASS(TKVGPUProcessingEngine, TKVProcessingEngine)
public:
  using TKVProcessingEngine::TKVProcessingEngine;
  bool GetEngines(TComponent* AOwner, Ref<IExecutor>& AExecutor, Ref<IOCLPlatform>& APlatform,
                  Ref<IOCLContext>& AContext, int32_t& AStrideSize) override;

  String Platform() const { return FLock->GetAccess()->Getter(FPlatform); }
  void SetPlatform(const String& AValue) { FLock->GetAccess()->Setter(FPlatform, AValue, [this] { NotifyProp(); }); }
  // The names of every OpenCL platform, in the loader's order.
  static std::vector<String> GetPlatforms();

private:
  String FPlatform = "Default";
};

class TKVProcessingEngines : public TTypedPersistentCollection<TKVProcessingEngine> {
  KV_CLASS(TKVProcessingEngines, TTypedPersistentCollection<TKVProcessingEngine>)
public:
  using TTypedPersistentCollection<TKVProcessingEngine>::TTypedPersistentCollection;
  // Another engine list: its items are copied (same classes, same settings).
  void Assign(TPersistent* Source) override;
};

// The engine settings of a processing component.
class TKVProcessing : public TLockPersistent {
  KV_CLASS(TKVProcessing, TLockPersistent)
public:
  explicit TKVProcessing(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                         const TProc<>& AOnChange = nullptr);
  void BeforeDestruction() override;

  // The first enabled engine of the list that answers; else a request up the
  // processing pin, true when an executor or a context came back.
  bool GetEngines(TComponent* AOwner, Ref<IExecutor>& AExecutor, int32_t& AStrideSize, Ref<IOCLContext>& AContext,
                  Ref<IOCLPlatform>& APlatform);

  TRZKVProcessingSinkPin* ProcessingPin() const { return FProcessingPin.Get(); }
  TKVProcessingEngines* Engines() const { return FEngines.Get(); }
  void SetEngines(TKVProcessingEngines* AValue) { FEngines->Assign(AValue); }

private:
  TOwnedMember<TKVProcessingEngines> FEngines{this, FLock, [this] { NotifyProp(); }};
  Ref<TRZKVProcessingSinkPin> FProcessingPin;
};

} // namespace Korvane
