/*
 * Computes a weighted sum over input pins, passes it through an activation function and hands the
 * result to an output pin. A synapse creates its pin once it is constructed inside a neuron's
 * collection, and that pin's callback drives the recalculation. The pin list runs parallel to the
 * synapse collection, so creation, deletion and moves change both and then keep pin names in line
 * with places. Pins are created with the neuron's own lock, which the summing also takes for
 * reading.
 */
#include "KRNeuron.h"

#include "Korvane.Categories.Mindrel.h"
#include "Korvane.Design.Components.h"
#include "RZPinList.h"
#include "System.PackageInfo.h"

namespace Korvane {

namespace {
// Stored synapses name their class: the item class is found by name when read.
const struct TRegisterSynapseClass {
  TRegisterSynapseClass() { RegisterClasses({TKRNeuronSynapse::ClassInfo()}); }
} GRegisterSynapseClass;
} // namespace

KV_CLASS_IMPL(TKRNeuronSynapse)
KV_CLASS_IMPL(TKRNeuronSynapses)
KV_CLASS_IMPL(TKRNeuron)

KV_PUBLISHED(TKRNeuronSynapse) {
  Published.Unit("KRNeuron")
      .Property("InputPin", &TKRNeuronSynapse::InputPin)
      .Property("Weight", &TKRNeuronSynapse::Weight, &TKRNeuronSynapse::SetWeight)
      .Default(0.0);
}

KV_PUBLISHED(TKRNeuron) {
  using N = TKRNeuron;
  Published.Unit("KRNeuron").Attr<CategoryAttribute>(TMindrelToolbarCategory::ClassInfo())
      .Attr<ComponentEditorEntriesDesignAttribute>(false);
  Published.Property("InputPins", &N::InputPins)
      .Attr<RZPrimaryPinAttribute>()
      .Attr<RZPinListPrimaryPinTypeAttribute>(TRZRealSinkPin::ClassInfo())
      .Attr<TRZResizePropertyAttribute>("Synapses")
      .Property("OutputPin", &N::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Bias", &N::Bias, &N::SetBias)
      .Default(0.0)
      .Property("Synapses", &N::Synapses, &N::SetSynapses)
      .Stored(&N::IsSynapsesStored)
      .Property("NeuronType", &N::NeuronType, &N::SetNeuronType)
      .Default(ntSigmoid)
      .Property("OnAxonFunction", &N::OnAxonFunction, &N::SetOnAxonFunction)
      .Property("OnAxonDerivative", &N::OnAxonDerivative, &N::SetOnAxonDerivative);
}

// ---------------------------------------------------------------------------
// Synapses

namespace {
// Pins are named "Pin" + their place, as a load names them (stored wires name
// the pin), once a deletion or a move changed the places.
void NamePinsByPlace(TKRNeuron* ANeuron) {
  // During the neuron's own destruction each synapse still removes its pin, but renaming the
  // remaining ones is skipped.
  if (ANeuron->ComponentState().Contains(csDestroying)) return;
  TRZPinList* pins = ANeuron->InputPins();
  for (int32_t i = 0; i < pins->GetCount(); ++i) {
    const String name = "Pin" + IntToStr(i);
    // With Pin0, Pin1 and Pin2, deleting the middle one leaves Pin2 at place 1, so it becomes
    // Pin1; Pin0 already matches and is left alone.
    if (pins->GetPin(i)->GetName() != name) pins->Rename(i, name);
  }
}
} // namespace

TKRNeuronSynapse::TKRNeuronSynapse(TCollection* ACollection) : TLockCollectionItem(ACollection) {}
TKRNeuronSynapse::~TKRNeuronSynapse() = default;

// Null when the synapse has no collection or sits in one of another type; callers test for this.
TKRNeuron* TKRNeuronSynapse::Neuron() const {
  auto* synapses = dynamic_cast<TKRNeuronSynapses*>(Collection());
  return synapses ? synapses->GetOwnerComponent() : nullptr;
}

void TKRNeuronSynapse::AfterConstruction() {
  if (TKRNeuron* neuron = Neuron()) {
    // The callback ignores the delivered value and recomputes from all pins. It captures a raw
    // neuron pointer, so the pin must not fire once the neuron is gone.
    FInputPin = TRZRealSinkPin::Create(neuron, Ref<IBasicLock>(neuron->Lock().Get()),
                                       [neuron](TRZBasicPin*, const double&, bool) { neuron->Update(); });
    neuron->InputPins()->Add(FInputPin.Get());
  }
  inherited::AfterConstruction();
}

void TKRNeuronSynapse::BeforeDestruction() {
  // The pin leaves the list (which disconnects it) with its synapse.
  if (TKRNeuron* neuron = Neuron(); neuron && FInputPin && neuron->InputPins()) {
    // Removal comes before renaming, so that places are counted without this pin.
    neuron->InputPins()->Remove(FInputPin.Get());
    NamePinsByPlace(neuron);
  }
  inherited::BeforeDestruction();
}

void TKRNeuronSynapse::Assign(TPersistent* ASource) {
  if (auto* source = dynamic_cast<TKRNeuronSynapse*>(ASource)) {
    // Only the weight is copied; the target keeps its own pin.
    SetWeight(source->Weight());
    return;
  }
  inherited::Assign(ASource);
}

void TKRNeuronSynapse::SetIndex(int32_t AValue) {
  if (TKRNeuron* neuron = Neuron(); neuron && FInputPin) {
    TRZPinList* pins = neuron->InputPins();
    // The pin moves as the synapse does (the synapses between shift by one),
    // one neighbour at a time so every pin keeps its wires.
    int32_t at = pins->IndexOf(FInputPin.Get());
    // Moving place 0 to 2 in A B C D swaps 0 with 1, then 1 with 2, giving B C A D. An index
    // outside the list moves no pin but is still passed to the inherited method.
    if (at >= 0 && AValue >= 0 && AValue < pins->GetCount())
      for (const int32_t step = AValue > at ? 1 : -1; at != AValue; at += step) pins->Swap(at, at + step);
    NamePinsByPlace(neuron);
  }
  inherited::SetIndex(AValue);
}

// ---------------------------------------------------------------------------
// The neuron

TKRNeuron::TKRNeuron(TComponent* AOwner)
    : TLockComponent(AOwner),
      FInputPins(TRZPinList::Create(this, Ref<IBasicLock>(FLock.Get()), TRZPinCategories{pcSink}, true)),
      FOutputPin(TRZRealSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()))) {
  FInputPins->SetListName("InputPins");
  FOutputPin->SetName("OutputPin");
  // Needs the pin list to exist already, because new synapses add their pins to it.
  FSynapses = TKRNeuronSynapses::Create(this);
}

TKRNeuron::~TKRNeuron() {
  // The synapses (and their pins) first, while the pin list still holds them.
  FreeObject(FSynapses);
}

bool TKRNeuron::IsSynapsesStored() const { return FSynapses && FSynapses->Count() > 0; }

double TKRNeuron::Sum() {
  // Held until return, so the bias, pins and weights are read under one read section.
  Ref<ILockSection> hold = FLock->ReadLock();
  double s = FBias;
  for (int32_t i = 0; i < FSynapses->Count(); ++i) {
    TKRNeuronSynapse* synapse = FSynapses->GetNoLockItem(i);
    // Bias 0.5 with values 2 and 3 and weights 0.25 and -1 gives 0.5 + 0.5 - 3 = -2. Without
    // synapses the sum is the bias.
    if (TRZRealSinkPin* pin = synapse->InputPin()) s += pin->GetValue() * synapse->Weight();
  }
  return s;
}

void TKRNeuron::Update() {
  const double s = Sum();
  FOutputPin->SetValue(KRAxonFunction(NeuronType(), s, OnAxonFunction(), this));
}

// Sums afresh on each call and leaves OutputPin untouched.
double TKRNeuron::GetDerivative() { return KRAxonDerivative(NeuronType(), Sum(), OnAxonDerivative(), this); }

KV_REGISTER_PKG(KRNeuron::RegisterPkg)
void KRNeuron::RegisterPkg() { RegisterComponents({TKRNeuron::ClassInfo()}); }

} // namespace Korvane
