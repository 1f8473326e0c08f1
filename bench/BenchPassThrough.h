// A pass-through component for the wire benchmarks: a supplied value arriving
// on Input leaves on Output, under the component's lock when it has one.
#pragma once

#include "RZValuePins.h"

namespace Korvane::Bench {

class TPassThrough : public TComponent {
  KV_CLASS_INLINE(TPassThrough, TComponent)
public:
  explicit TPassThrough(bool ALocked = true) : Lock(ALocked ? TChangeNotifyLock::Create() : nullptr) {
    Ref<IBasicLock> lock = Lock;
    Input = TRZDispatchSinkPin::Create(
        this, lock,
        [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
               TRZNotifyState) { return Output->Notify(AOperation); });
    Input->AddType(IRZRealStream::IID);
    Output = TRZDispatchSourcePin::Create(this, lock);
    Output->AddType(IRZRealStream::IID);
  }
  Ref<IChangeNotifyLock> Lock;
  Ref<TRZBasicPin> Input;
  Ref<TRZDispatchSourcePin> Output;
};

} // namespace Korvane::Bench
