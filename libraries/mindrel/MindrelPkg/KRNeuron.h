// TKRNeuron: one artificial neuron computed live. Every synapse has a real
// input pin and a weight; whenever a value arrives on a synapse pin the
// neuron forms Bias + the sum of each pin's current value times its weight,
// applies its activation (the network's, KRNeuralNetwork.h, Sender the
// neuron) and gives the result to OutputPin, which sends it when it differs
// from the value it holds (a sum that is not a number gives an output that
// is not one, of every type but a custom handler's choosing). The setters
// only store: nothing is sent until the next value arrives, and a neuron
// without synapses never sends. The pins stay in synapse order in InputPins
// when synapses are created, destroyed or moved, each named "Pin" + its
// place (as a load names them, so a stored wire names the synapse it went
// into). Derivative is the
// activation's derivative at the current sum.
#pragma once

#include "KRNeuralNetwork.h"

namespace Korvane {

class TRZPinList;
class TKRNeuron;

class TKRNeuronSynapse : public TLockCollectionItem {
  KV_CLASS(TKRNeuronSynapse, TLockCollectionItem)
public:
  explicit TKRNeuronSynapse(TCollection* ACollection = nullptr);
  ~TKRNeuronSynapse() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;
  void Assign(TPersistent* ASource) override;
  // The pin moves to the new place in InputPins, then the synapse moves.
  void SetIndex(int32_t AValue) override;

  TKRNeuron* Neuron() const;
  TRZRealSinkPin* InputPin() const { return FInputPin.Get(); }
  double Weight() const { return FLock->GetAccess()->Getter(FWeight); }
  void SetWeight(double AValue) { FLock->GetAccess()->Setter(FWeight, AValue); }

private:
  Ref<TRZRealSinkPin> FInputPin;
  double FWeight = 0;
};

class TKRNeuronSynapses : public TTypedOwnerComponentCollection<TKRNeuron, TKRNeuronSynapse> {
  using TBase = TTypedOwnerComponentCollection<TKRNeuron, TKRNeuronSynapse>;
  KV_CLASS(TKRNeuronSynapses, TBase)
public:
  explicit TKRNeuronSynapses(TKRNeuron* AOwner) : TBase(AOwner) {}
};

class TKRNeuron : public TLockComponent {
  KV_CLASS(TKRNeuron, TLockComponent)
public:
  explicit TKRNeuron(TComponent* AOwner = nullptr);
  ~TKRNeuron() override;

  TRZPinList* InputPins() const { return FInputPins.Get(); }
  TRZRealSourcePin* OutputPin() const { return FOutputPin.Get(); }
  double Bias() const { return FLock->GetAccess()->Getter(FBias); }
  void SetBias(double AValue) { FLock->GetAccess()->Setter(FBias, AValue); }
  TKRNeuronSynapses* Synapses() const { return FSynapses; }
  void SetSynapses(TKRNeuronSynapses* AValue) { FSynapses->Assign(AValue); }
  TKRNeuronType NeuronType() const { return FLock->GetAccess()->Getter(FNeuronType); }
  void SetNeuronType(TKRNeuronType AValue) { FLock->GetAccess()->Setter(FNeuronType, AValue); }
  TKRAxonFunctionNotify OnAxonFunction() const { return FLock->GetAccess()->Getter(FOnAxonFunction); }
  void SetOnAxonFunction(const TKRAxonFunctionNotify& AValue) { FLock->GetAccess()->Setter(FOnAxonFunction, AValue); }
  TKRAxonDerivativeNotify OnAxonDerivative() const { return FLock->GetAccess()->Getter(FOnAxonDerivative); }
  void SetOnAxonDerivative(const TKRAxonDerivativeNotify& AValue) {
    FLock->GetAccess()->Setter(FOnAxonDerivative, AValue);
  }
  double Derivative() { return GetDerivative(); }
  double GetDerivative();
  // Recomputes and gives the output to OutputPin.
  void Update();

private:
  bool IsSynapsesStored() const;
  double Sum();

  Ref<TRZPinList> FInputPins;
  Ref<TRZRealSourcePin> FOutputPin;
  TKRNeuronSynapses* FSynapses = nullptr;
  double FBias = 0;
  TKRNeuronType FNeuronType = ntSigmoid;
  TKRAxonFunctionNotify FOnAxonFunction;
  TKRAxonDerivativeNotify FOnAxonDerivative;
};

namespace KRNeuron {
void RegisterPkg();
}

} // namespace Korvane
