#include "QBMultiInputLogic.h"

#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Korvane.Categories.BoolvaneBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TQBMultiInputLogic)
KV_CLASS_IMPL(TQBOr)
KV_CLASS_IMPL(TQBAnd)
KV_CLASS_IMPL(TQBXor)

KV_PUBLISHED(TQBMultiInputLogic) {
  Published.Unit("QBMultiInputLogic")
      .Property("InputPins", &TQBMultiInputLogic::InputPins)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OutputPin", &TQBMultiInputLogic::OutputPin)
      .Attr<RZPrimaryPinAttribute>();
}
KV_PUBLISHED(TQBOr) { Published.Unit("QBOr").Attr<CategoryAttribute>(TBoolvaneGatesToolbarCategory::ClassInfo()); }
KV_PUBLISHED(TQBAnd) { Published.Unit("QBAnd").Attr<CategoryAttribute>(TBoolvaneGatesToolbarCategory::ClassInfo()); }
KV_PUBLISHED(TQBXor) { Published.Unit("QBXor").Attr<CategoryAttribute>(TBoolvaneGatesToolbarCategory::ClassInfo()); }

// The inputs' values as counted: per bit the number of inputs holding a one
// there, and how many values have each bit count and each byte length (the
// output is as wide and as long as the widest and longest).
struct TQBMultiInputLogic::TTally {
  std::mutex Mutex;
  std::unordered_map<const TRZBasicPin*, Ref<IKVBits>> Counted;
  std::vector<int32_t> Ones;
  std::map<int32_t, int32_t> Widths;
  std::map<size_t, int32_t> Lengths;

  static void Step(std::map<int32_t, int32_t>& AMap, int32_t AKey, int32_t ADelta) {
    if ((AMap[AKey] += ADelta) == 0) AMap.erase(AKey);
  }
  static void Step(std::map<size_t, int32_t>& AMap, size_t AKey, int32_t ADelta) {
    if ((AMap[AKey] += ADelta) == 0) AMap.erase(AKey);
  }
  // Adds (ADelta 1) or takes away (-1) a value's ones, its bits below its count only.
  void Count(const Ref<IKVBits>& AValue, int32_t ADelta) {
    const int32_t width = AValue->GetCount();
    const std::vector<uint8_t>& bytes = AValue->GetArray();
    Step(Widths, width, ADelta);
    Step(Lengths, bytes.size(), ADelta);
    if (Ones.size() < size_t(width)) Ones.resize(size_t(width), 0);
    const size_t full = std::min(bytes.size(), size_t(width) / 8);
    for (size_t i = 0; i <= full && i < bytes.size(); ++i) {
      uint32_t b = bytes[i];
      if (i == full) b &= (1u << (uint32_t(width) % 8)) - 1u;
      for (; b != 0; b &= b - 1) Ones[i * 8 + size_t(__builtin_ctz(b))] += ADelta;
    }
  }
  // APin's value is now AValue (absent: APin is no input any more).
  void Set(const TRZBasicPin* APin, const Ref<IKVBits>& AValue) {
    auto it = Counted.find(APin);
    if (it != Counted.end()) {
      if (it->second.Get() == AValue.Get()) return;
      Count(it->second, -1);
      if (!AValue) {
        Counted.erase(it);
        return;
      }
      it->second = AValue;
    } else {
      if (!AValue) return;
      Counted.emplace(APin, AValue);
    }
    Count(AValue, 1);
  }
  // The output as the fold over the counted values makes it.
  Ref<IKVBits> Output(TGateRule ARule) {
    const size_t n = Counted.size();
    if (n == 0) return nullptr;
    if (n == 1) return Counted.begin()->second->GetCopy();
    const int32_t width = Widths.rbegin()->first;
    Ones.resize(size_t(width)); // the counts above every width are all zero
    std::vector<uint8_t> bytes(Lengths.rbegin()->first, 0);
    for (int32_t i = 0; i < width; ++i) {
      const int32_t ones = Ones[size_t(i)];
      const bool bit = ARule == grAny ? ones > 0 : ARule == grAll ? size_t(ones) == n : (ones & 1) != 0;
      if (bit) bytes[size_t(i) / 8] |= uint8_t(1u << (i % 8));
    }
    return TKVBits::Create(bytes, width)->Intf();
  }
};

TQBMultiInputLogic::~TQBMultiInputLogic() = default;

TQBMultiInputLogic::TQBMultiInputLogic(TComponent* AOwner) : TLockComponent(AOwner), FTally(new TTally) {
  Ref<IBasicLock> lock(FLock.Get());
  FOutputPin = TQBRZBinarySourcePin::Create(this, lock);
  FOutputPin->SetName("OutputPin");
  FInputPins = TRZPinListOwner::Create(
      this, lock, 2, 2, 10000, TRZPinCategories{pcSink},
      [this, lock](TRZBasicPinList*) -> Ref<TRZBasicPin> {
        Ref<TQBRZBinarySinkPin> pin(TQBRZBinarySinkPin::Create(this, lock, [this](TRZBasicPin* AInput, const Ref<IKVBits>&) {
          if (!FDestroying.load(std::memory_order_acquire)) InputChanged(AInput);
        }));
        FOutputPin->AddFunctionSource(pin.Get());
        FOutputPin->AddDataTypeSource(pin.Get());
        return Ref<TRZBasicPin>(pin.Get());
      },
      [this](TRZBasicPinList*, TRZBasicPin* APin) {
        FOutputPin->RemoveFunctionSource(APin);
        FOutputPin->RemoveDataTypeSource(APin);
      },
      // Every edit of the inputs (a count from the inspector or a stored
      // "Count", an added or deleted pin) recomputes the output.
      [this](TRZBasicPinList*) {
        if (!FDestroying.load(std::memory_order_acquire)) CalculateOutput();
      });
}

void TQBMultiInputLogic::AfterConstruction() {
  FWhole.store(true, std::memory_order_release);
  inherited::AfterConstruction();
  CalculateOutput();
}

void TQBMultiInputLogic::BeforeDestruction() {
  FDestroying.store(true, std::memory_order_release);
  // The inputs go with the gate, before the output (the list does not report
  // them then): they stop being its sources now, so what the output's far end
  // sends upstream as its wires part reaches none of them.
  if (FInputPins && FOutputPin)
    for (const Ref<TRZBasicPin>& pin : FInputPins->GetPins()) {
      FOutputPin->RemoveFunctionSource(pin.Get());
      FOutputPin->RemoveDataTypeSource(pin.Get());
    }
  inherited::BeforeDestruction();
}

TQBRZBinarySinkPin* TQBMultiInputLogic::Input(int32_t AIndex) const {
  return static_cast<TQBRZBinarySinkPin*>(FInputPins->GetPin(AIndex));
}

void TQBMultiInputLogic::SetInputCount(int32_t ACount) { FInputPins->SetCount(ACount); }

void TQBMultiInputLogic::CalculateOutput() {
  if (!FWhole.load(std::memory_order_acquire) || !FInputPins) return; // still being made
  // Under the write lock, as the inputs' arrivals are: an output computed
  // here and one computed for an arrival on another thread are sent in the
  // order they were computed, so the last sent is the newest.
  Ref<ILockSection> hold = FLock->WriteLock();
  if (!hold) return;
  const std::vector<Ref<TRZBasicPin>> pins = FInputPins->GetPins();
  const TGateRule rule = Rule();
  if (rule == grFold) {
    Ref<IKVBits> accumulated;
    for (const Ref<TRZBasicPin>& pin : pins) {
      Ref<IKVBits> value = static_cast<TQBRZBinarySinkPin*>(pin.Get())->Value();
      if (!accumulated) accumulated = value->GetCopy();
      else InternalOperation(accumulated, value);
    }
    Send(accumulated);
    return;
  }
  // The counts follow the list as it is now: inputs that left are taken away,
  // new ones and changed values counted.
  Ref<IKVBits> output;
  {
    std::lock_guard guard(FTally->Mutex);
    std::unordered_set<const TRZBasicPin*> listed;
    listed.reserve(pins.size());
    for (const Ref<TRZBasicPin>& pin : pins) listed.insert(pin.Get());
    std::vector<const TRZBasicPin*> left;
    for (const auto& [pin, value] : FTally->Counted)
      if (!listed.count(pin)) left.push_back(pin);
    for (const TRZBasicPin* pin : left) FTally->Set(pin, nullptr);
    for (const Ref<TRZBasicPin>& pin : pins)
      FTally->Set(pin.Get(), static_cast<TQBRZBinarySinkPin*>(pin.Get())->Value());
    output = FTally->Output(rule);
  }
  Send(output);
}

// Called for an arrival, under the write lock.
void TQBMultiInputLogic::InputChanged(TRZBasicPin* APin) {
  if (!FWhole.load(std::memory_order_acquire) || !FInputPins) return;
  const TGateRule rule = Rule();
  if (rule == grFold) {
    CalculateOutput();
    return;
  }
  Ref<IKVBits> output;
  {
    std::lock_guard guard(FTally->Mutex);
    // A pin not (yet, or no longer) among the counted inputs changes nothing
    // but is answered with the output, as any arrival is.
    if (FTally->Counted.count(APin)) FTally->Set(APin, static_cast<TQBRZBinarySinkPin*>(APin)->Value());
    output = FTally->Output(rule);
  }
  Send(output);
}

void TQBMultiInputLogic::Send(const Ref<IKVBits>& AValue) {
  if (AValue) FOutputPin->SetValue(AValue);
}

void TQBOr::InternalOperation(const Ref<IKVBits>& AAccumulator, const Ref<IKVBits>& AInput) { AAccumulator->OrBy(AInput); }
void TQBAnd::InternalOperation(const Ref<IKVBits>& AAccumulator, const Ref<IKVBits>& AInput) { AAccumulator->AndBy(AInput); }
void TQBXor::InternalOperation(const Ref<IKVBits>& AAccumulator, const Ref<IKVBits>& AInput) { AAccumulator->XorBy(AInput); }
TQBMultiInputLogic::TGateRule TQBOr::Rule() const { return grAny; }
TQBMultiInputLogic::TGateRule TQBAnd::Rule() const { return grAll; }
TQBMultiInputLogic::TGateRule TQBXor::Rule() const { return grOdd; }

KV_REGISTER_PKG(QBOr::RegisterPkg)
void QBOr::RegisterPkg() { RegisterComponents({TQBOr::ClassInfo()}); }
KV_REGISTER_PKG(QBAnd::RegisterPkg)
void QBAnd::RegisterPkg() { RegisterComponents({TQBAnd::ClassInfo()}); }
KV_REGISTER_PKG(QBXor::RegisterPkg)
void QBXor::RegisterPkg() { RegisterComponents({TQBXor::ClassInfo()}); }

} // namespace Korvane
