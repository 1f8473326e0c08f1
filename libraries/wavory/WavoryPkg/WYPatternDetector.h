// TWYPatternDetector: sorts the blocks of a real stream into matching and
// non-matching ones. Each item of Patterns is a check point: a position
// within the block (Sample, a fractional sample index) and the inclusive
// range [Min, Max] the block's value there must lie in. The value at Sample
// is taken on the straight line through samples k and k + 1, k = Sample
// rounded to nearest (halves to even; sample k again when k + 1 is past the
// end; at a whole Sample, sample k itself). A check point whose Sample is
// negative or not below the block length, whose k falls outside the block,
// or whose value is NaN (a NaN sample, or the line through two infinite
// samples) does not match.
// A block that passes every check point goes out on OutputPin and then
// raises OnPatternDetected with the check points as a TWYDetectedPattern (on
// the processing thread, under the component's lock, taken as a setter takes
// it: the worker gives up the output side it holds first; the lock is
// re-entrant: the handler may set properties of the component, also while a
// setter runs on another thread); any other block, and
// every block while Patterns is empty, goes out unchanged on
// RejectedOutputPin. Enabled, the hook sees every block whether or not an
// output is connected; disabled, blocks pass on OutputPin unchanged.
// Stored items name their class, TWYPatternItem, which the unit registers
// when it loads, so a diagram with patterns loads them back.
#pragma once

#include "WYCommonTypedFilter.h"

namespace Korvane {

class TWYPatternItem : public TLockCollectionItem {
  KV_CLASS(TWYPatternItem, TLockCollectionItem)
public:
  using TLockCollectionItem::TLockCollectionItem;
  double Sample() const { return FLock->GetAccess()->Getter(FSample); }
  void SetSample(double AValue) { FLock->GetAccess()->Setter(FSample, AValue); }
  double Min() const { return FLock->GetAccess()->Getter(FMin); }
  void SetMin(double AValue) { FLock->GetAccess()->Setter(FMin, AValue); }
  double Max() const { return FLock->GetAccess()->Getter(FMax); }
  void SetMax(double AValue) { FLock->GetAccess()->Setter(FMax, AValue); }
  void Assign(TPersistent* Source) override;

protected:
  double FSample = 0;
  double FMin = 0;
  double FMax = 0;
};

class TWYPatterns : public TTypedCollection<TWYPatternItem> {
  KV_CLASS(TWYPatterns, TTypedCollection<TWYPatternItem>)
public:
  using TTypedCollection<TWYPatternItem>::TTypedCollection;
};

struct IWYDetectedPatternItem : IInterface {
  KV_GUID(IWYDetectedPatternItem, "{951B0231-75F9-4BA9-9571-F4F67DAC0358}")
};

class TWYDetectedPatternItem : public TInterfacedObject, public IWYDetectedPatternItem {
  KV_CLASS(TWYDetectedPatternItem, TInterfacedObject, IWYDetectedPatternItem)
public:
  TWYDetectedPatternItem(double ASample, double AMin, double AMax) : FSample(ASample), FMin(AMin), FMax(AMax) {}
  double Sample() const { return FSample; }
  double Min() const { return FMin; }
  double Max() const { return FMax; }

private:
  double FSample, FMin, FMax;
};

class TWYDetectedPattern;
struct IWYDetectedPattern : IInterface {
  KV_GUID(IWYDetectedPattern, "{532C038C-10FB-4061-AE2C-55F13DE866A3}")
  virtual TWYDetectedPattern* GetInstance() = 0;
};

class TWYDetectedPattern : public TKVObjectListThread<TWYDetectedPatternItem, IWYDetectedPatternItem>,
                           public IWYDetectedPattern {
  using TBase = TKVObjectListThread<TWYDetectedPatternItem, IWYDetectedPatternItem>;
  KV_CLASS(TWYDetectedPattern, TBase, IWYDetectedPattern)
public:
  TWYDetectedPattern* GetInstance() override { return this; }
};

using TWYPatternDetectedEvent = TMethodPointer<void(TObject* Sender, TWYDetectedPattern* APattern)>;

class TWYPatternDetector : public TWYCommonRealFilter {
  KV_CLASS(TWYPatternDetector, TWYCommonRealFilter)
public:
  explicit TWYPatternDetector(TComponent* AOwner = nullptr);
  TWYRZRealSourcePin* RejectedOutputPin() const { return FRejectedOutputPin.Get(); }
  TWYPatterns* Patterns() const { return FPatterns; }
  void SetPatterns(TWYPatterns* AValue) { FPatterns->Assign(AValue); }
  bool PatternsStored() const { return FPatterns->Count() > 0; }
  TWYPatternDetectedEvent OnPatternDetected() const { return FLock->GetAccess()->Getter(FOnPatternDetected); }
  void SetOnPatternDetected(const TWYPatternDetectedEvent& AValue) {
    FLock->GetAccess()->Setter(FOnPatternDetected, AValue);
  }

  TRZNotifyResult ProcessSupplied(const Ref<IRZNotifyOperation>& AOperation, TRZSuppliedBufferOperation* ASupplied,
                                  TRZNotifyState AState) override;
  TRZNotifyResult IntBufferOperation(const Ref<IWYDataBuffer>& AInBuffer, const Ref<IWYDataBuffer>& AOutBuffer) override;

protected:
  Ref<TWYRZRealSourcePin> FRejectedOutputPin;
  TOwnedMember<TWYPatterns> FPatterns{this, FLock};
  TWYPatternDetectedEvent FOnPatternDetected;
};

namespace WYPatternDetector {
void RegisterPkg();
}

} // namespace Korvane
