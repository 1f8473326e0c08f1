// The neural network (KRNeuralNetwork.h): the activations, the layers, the network
// component with its stored section, and the unit's registration. The trainers
// are in KRNeuralNetwork.Training.cpp.
#include "KRNeuralNetwork.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <stdexcept>
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "Korvane.Categories.Mindrel.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"
#include "System.SysUtils.h"
#include "WYStreamOperations.h"

namespace Korvane {

namespace {

// Stored hidden layers name their class: the item class is found by name when read.
const struct TRegisterLayerClass {
  TRegisterLayerClass() { RegisterClasses({TKRHiddenNeuronLayer::ClassInfo()}); }
} GRegisterLayerClass;

// Masks every floating-point exception (denormal operands too) while it
// lives and gives the previous mask back, also when the pass raises.
class TFloatMask {
public:
  // The environment is saved before any mask changes, so the destructor brings back exactly what
  // the caller had.
  TFloatMask() {
    fegetenv(&FSaved);
    fedisableexcept(FE_ALL_EXCEPT);
#if defined(__SSE__) || defined(__x86_64__)
    // The portable call above has no name for the denormal-operand exception, so the mask bits of
    // the SSE control register are set directly. The OR leaves its rounding and flush bits as they
    // were.
    _mm_setcsr(_mm_getcsr() | 0x1F80u);
#endif
  }
  // Restoring the whole environment also drops the status flags raised in between, so no exception
  // shows up late in the caller.
  ~TFloatMask() { fesetenv(&FSaved); }
  TFloatMask(const TFloatMask&) = delete;
  TFloatMask& operator=(const TFloatMask&) = delete;

private:
  fenv_t FSaved;
};

// Leading entries keep their values, new ones are 0 and a negative count empties the array: {2, 3}
// fitted to 4 gives {2, 3, 0, 0}, fitted to -1 gives nothing.
void Fit(std::vector<double>& AArray, int32_t ACount) { AArray.resize(size_t(std::max(0, ACount)), 0.0); }

// A layer's handler stored under the write lock; setting one always runs ANotify.
template <class T> void SetHandler(const Ref<IChangeNotifyLock>& ALock, T& AMember, const T& AValue, const TProc<>& ANotify) {
  // The section lives to the end of the scope, so ANotify runs with the handler already stored and
  // the lock still held.
  Ref<ILockSection> hold = ALock->WriteLock();
  AMember = AValue;
  ANotify();
}
} // namespace

// ---------------------------------------------------------------------------
// Activations

KV_PUBLISHED_TYPE(TKRNeuronType) { Published.Names({"ntSigmoid", "ntGaussian", "ntIdentity", "ntCustom"}); }

double KRAxonFunction(TKRNeuronType AType, double AValue, const TKRAxonFunctionNotify& AOnFunction,
                      TObject* ASender) {
  switch (AType) {
  case ntSigmoid: {
    // The floor keeps exp(-x) finite. At x = -800 it would be infinity, and (1 - e) / (1 + e) not
    // a number instead of -1. Large positive x needs no bound, as e goes to 0 and the result to 1.
    // A not-a-number fails the comparison and passes through. For x = 2, e is about 0.135 and the
    // result about 0.762.
    const double x = AValue < -300 ? -300 : AValue;
    const double e = std::exp(-x);
    return (1 - e) / (1 + e);
  }
  case ntGaussian: {
    const double x = AValue < -300 ? -300 : AValue;
    return std::exp(-x * x);
  }
  case ntIdentity: return AValue;
  case ntCustom: {
    double v = AValue;
    if (AOnFunction) AOnFunction(ASender, v);
    return v;
  }
  }
  // Reached only by a type value outside the four members, which then acts as identity.
  return AValue;
}

double KRAxonDerivative(TKRNeuronType AType, double AValue, const TKRAxonDerivativeNotify& AOnDerivative,
                        TObject* ASender) {
  switch (AType) {
  case ntSigmoid: {
    const double x = AValue < -300 ? -300 : AValue;
    // The slope is written with a = 1 / (1 + e) rather than by squaring 1 + e. For x = 0, e = 1
    // and a = 0.5, which gives 2 * 1 * 0.25 = 0.5. Without the floor, x = -800 would multiply
    // infinity by 0.
    const double e = std::exp(-x), a = 1 / (1 + e);
    return 2 * e * a * a;
  }
  case ntGaussian: {
    // With the floor, a sum of minus infinity gives a finite factor times exp(-90000), which is 0.
    // Taken as it is, it would be infinity times 0, not a number.
    const double x = AValue < -300 ? -300 : AValue;
    return -2 * x * std::exp(-x * x);
  }
  case ntIdentity: return 1;
  case ntCustom: {
    double d = 1;
    if (AOnDerivative) AOnDerivative(ASender, AValue, d);
    return d;
  }
  }
  return 1;
}

int8_t WYSign(double AValue) { return AValue > 0 ? 1 : AValue < 0 ? -1 : 0; }

// ---------------------------------------------------------------------------
// Views

double TKRAxon::Value() const { return FNeuron->Layer()->AxonArray.at(size_t(FNeuron->Index())); }

// A view holds only its neuron and an index and looks the value up at each call, so it follows a
// rebuild. The checked at() throws std::out_of_range when the arrays have shrunk below the view's
// place.
double TKRSynapse::Weight() const {
  return FNeuron->Layer()->SynapseWArray.at(size_t(FNeuron->Index())).at(size_t(FIndex));
}

void TKRSynapse::SetWeight(double AValue) {
  FNeuron->Layer()->SynapseWArray.at(size_t(FNeuron->Index())).at(size_t(FIndex)) = AValue;
}

// Taken from the weight vector at each call, so it is 0 while the structure has too many weights.
int32_t TKRSynapses::Count() const {
  return int32_t(FNeuron->Layer()->SynapseWArray.at(size_t(FNeuron->Index())).size());
}

TKRSynapse* TKRSynapses::Items(int32_t AIndex) {
  if (AIndex < 0) throw EListError(Format("List index out of bounds (%d)", {AIndex}));
  // Views are made in order from 0, so each one's position in FItems equals the synapse index it
  // carries.
  if (AIndex < Count())
    while (int32_t(FItems.size()) <= AIndex)
      FItems.push_back(std::make_unique<TKRSynapse>(FNeuron, int32_t(FItems.size())));
  if (AIndex >= int32_t(FItems.size())) throw EListError(Format("List index out of bounds (%d)", {AIndex}));
  // The list holds pointers, so growing it moves no view and those handed out earlier stay valid.
  return FItems[size_t(AIndex)].get();
}

double TKRNeuralNetworkNeuron::Bias() const { return FLayer->Bias.at(size_t(FIndex)); }
void TKRNeuralNetworkNeuron::SetBias(double AValue) { FLayer->Bias.at(size_t(FIndex)) = AValue; }

// ---------------------------------------------------------------------------
// Layers

KV_CLASS_IMPL(TKRNeuralNetworkLayer)

void TKRNeuralNetworkLayer::Resize(int32_t AValue) {
  const size_t n = size_t(std::max(0, AValue));
  AxonArray.resize(n, 0.0);
  DerivativeArray.resize(n, 0.0);
  // A new neuron starts with an empty weight vector. Its length differs from any input count above
  // 0, which is how TKRNeuralNetwork::Rebuild finds the neurons to draw, while the neurons that
  // stay keep their weights.
  SynapseWArray.resize(n);
  Bias.resize(n, 0.0);
}

void TKRNeuralNetworkLayer::ResizeWeights(int32_t AValue) {
  // Surplus weights are cut from the end and the remaining ones keep their values; nothing is
  // drawn at random here, unlike in Rebuild.
  for (std::vector<double>& w : SynapseWArray) w.resize(size_t(std::max(0, AValue)), 0.0);
}

TKRNeuralNetworkNeuron* TKRNeuralNetworkLayer::GetItem(int32_t AIndex) {
  if (AIndex < 0) throw EListError(Format("List index out of bounds (%d)", {AIndex}));
  // Same scheme as TKRSynapses::Items: the views are filled from 0 and held by pointer, so their
  // addresses last as long as the layer.
  if (AIndex < Count())
    while (int32_t(FNeurons.size()) <= AIndex)
      FNeurons.push_back(std::make_unique<TKRNeuralNetworkNeuron>(this, int32_t(FNeurons.size())));
  if (AIndex >= int32_t(FNeurons.size())) throw EListError(Format("List index out of bounds (%d)", {AIndex}));
  return FNeurons[size_t(AIndex)].get();
}

// A negative index turns into a huge size_t, so at() throws std::out_of_range for it just as for
// one past the end.
double TKRNeuralNetworkScales::GetSlope(int32_t AIndex) const { return FLayer->Slopes.at(size_t(AIndex)); }
void TKRNeuralNetworkScales::SetSlope(int32_t AIndex, double AValue) { FLayer->Slopes.at(size_t(AIndex)) = AValue; }
double TKRNeuralNetworkScales::GetOffset(int32_t AIndex) const { return FLayer->Offsets.at(size_t(AIndex)); }
void TKRNeuralNetworkScales::SetOffset(int32_t AIndex, double AValue) { FLayer->Offsets.at(size_t(AIndex)) = AValue; }

KV_CLASS_IMPL(TKRNeuralNetworkTerminalLayer)
KV_CLASS_IMPL(TKRNeuralNetworkInputLayer)
KV_CLASS_IMPL(TKRNeuralNetworkOutputLayer)

KV_PUBLISHED(TKRNeuralNetworkTerminalLayer) {
  using L = TKRNeuralNetworkTerminalLayer;
  Published.Property("AutoSize", &L::AutoSize, &L::SetAutoSize)
      .Default(false)
      .Property("Size", &L::Size, &L::SetSize)
      .Default(10)
      .Attr<MaxValueAttribute>(L::MaxSize);
}
KV_PUBLISHED(TKRNeuralNetworkInputLayer) { (void)Published; }
KV_PUBLISHED(TKRNeuralNetworkOutputLayer) {
  using L = TKRNeuralNetworkOutputLayer;
  Published.Property("NeuronType", &L::NeuronType, &L::SetNeuronType)
      .Default(ntSigmoid)
      .Property("OnAxonFunction", &L::OnAxonFunction, &L::SetOnAxonFunction)
      .Property("OnAxonDerivative", &L::OnAxonDerivative, &L::SetOnAxonDerivative)
      .Property("OnRange", &L::OnRange, &L::SetOnRange);
}

void TKRNeuralNetworkTerminalLayer::NotifyProp() {
  // Dimension is virtual: for the output terminal this also sizes the neuron layer and the inverse
  // maps before the owner's change reads them.
  Dimension();
  inherited::NotifyProp();
}

void TKRNeuralNetworkTerminalLayer::Dimension() {
  // Existing scales are kept. A new entry has slope and offset 0, so until a training run or a
  // read section sets them, a finite value there maps to x * 0 + 0 = 0.
  Fit(Slopes, GetCount());
  Fit(Offsets, GetCount());
}

void TKRNeuralNetworkInputLayer::Dimension() {
  inherited::Dimension();
  // IntPredict writes one scaled value per input into this array without a bounds check, so its
  // length must follow the count.
  Fit(AxonArray, GetCount());
}

TKRNeuralNetworkOutputLayer::TKRNeuralNetworkOutputLayer(TPersistent* AOwnerProperty,
                                                         const Ref<IChangeNotifyLock>& ALock, const TProc<>& AOnChange)
    : TKRNeuralNetworkTerminalLayer(AOwnerProperty, ALock, AOnChange),
      FLayer(TKRNeuralNetworkLayer::Create(ntSigmoid)) {}

// The terminal owns its neuron layer; the network's layer list only borrows the pointer.
TKRNeuralNetworkOutputLayer::~TKRNeuralNetworkOutputLayer() { FreeObject(FLayer); }

void TKRNeuralNetworkOutputLayer::Dimension() {
  FLayer->Resize(GetCount());
  inherited::Dimension();
  // The inverse maps take a response back to the neuron's own scale, so each output needs an entry
  // here as well as in Slopes and Offsets.
  Fit(InvSlopes, GetCount());
  Fit(InvOffsets, GetCount());
}

TKRNeuronType TKRNeuralNetworkOutputLayer::NeuronType() const { return FLock->GetAccess()->Getter(FLayer->NeuronType); }
void TKRNeuralNetworkOutputLayer::SetNeuronType(TKRNeuronType AValue) {
  FLock->GetAccess()->Setter(FLayer->NeuronType, AValue, Changed());
}
TKRAxonFunctionNotify TKRNeuralNetworkOutputLayer::OnAxonFunction() const {
  return FLock->GetAccess()->Getter(FLayer->OnAxonFunction);
}
void TKRNeuralNetworkOutputLayer::SetOnAxonFunction(const TKRAxonFunctionNotify& AValue) {
  SetHandler(FLock, FLayer->OnAxonFunction, AValue, TProc<>([this] { NotifyProp(); }));
}
TKRAxonDerivativeNotify TKRNeuralNetworkOutputLayer::OnAxonDerivative() const {
  return FLock->GetAccess()->Getter(FLayer->OnAxonDerivative);
}
void TKRNeuralNetworkOutputLayer::SetOnAxonDerivative(const TKRAxonDerivativeNotify& AValue) {
  SetHandler(FLock, FLayer->OnAxonDerivative, AValue, TProc<>([this] { NotifyProp(); }));
}

// The ends for sigmoid and Gaussian can be reached with moderate sums. Sigmoid only approaches -1
// and 1, but gives 0.95 at x = ln 39, about 3.66. Gaussian falls to 0.05 at x of about 1.73 on
// either side of its peak.
double TKRNeuralNetworkOutputLayer::GetMinValue() {
  switch (NeuronType()) {
  case ntSigmoid: return -0.95;
  case ntGaussian: return 0.05;
  // Identity has no bounds of its own; together with the 0 from GetMaxValue this is a range of
  // zero width, with nothing to scale onto.
  case ntIdentity: return 0;
  case ntCustom: break;
  }
  double lo = 0, hi = 0;
  // The handler fills both ends but only one is used here. GetMinValue and GetMaxValue each call
  // it anew, so it has to give the same range both times.
  if (TKRAxonRangeNotify range = OnRange()) range(GetOwnerComponent(), lo, hi);
  return lo;
}

double TKRNeuralNetworkOutputLayer::GetMaxValue() {
  switch (NeuronType()) {
  case ntSigmoid: return 0.95;
  case ntGaussian: return 1.0;
  case ntIdentity: return 0;
  case ntCustom: break;
  }
  double lo = 0, hi = 0;
  if (TKRAxonRangeNotify range = OnRange()) range(GetOwnerComponent(), lo, hi);
  return hi;
}

// ---------------------------------------------------------------------------
// Hidden layers

KV_CLASS_IMPL(TKRHiddenNeuronLayer)
KV_CLASS_IMPL(TKRHiddenNeuronLayers)

KV_PUBLISHED(TKRHiddenNeuronLayer) {
  using L = TKRHiddenNeuronLayer;
  Published.Unit("KRNeuralNetwork")
      .Property("CountNeurons", &L::CountNeurons, &L::SetCountNeurons)
      .Default(5)
      .Property("NeuronType", &L::NeuronType, &L::SetNeuronType)
      .Default(ntSigmoid)
      .Property("OnAxonFunction", &L::OnAxonFunction, &L::SetOnAxonFunction)
      .Property("OnAxonDerivative", &L::OnAxonDerivative, &L::SetOnAxonDerivative);
}

TKRHiddenNeuronLayer::TKRHiddenNeuronLayer(TCollection* ACollection)
    : TLockCollectionItem(ACollection), FLayer(TKRNeuralNetworkLayer::Create(ntSigmoid)) {}

TKRHiddenNeuronLayer::~TKRHiddenNeuronLayer() { FreeObject(FLayer); }

void TKRHiddenNeuronLayer::AfterConstruction() {
  inherited::AfterConstruction();
  // The constructor leaves the neuron layer empty. This brings it to the neuron count, 5 unless
  // changed, and rebuilds the network if the layer belongs to one.
  NotifyProp();
}

// Null for a layer outside a network's collection; such a layer still sizes its own arrays but has
// nothing to rebuild.
TKRNeuralNetwork* TKRHiddenNeuronLayer::Network() const {
  auto* layers = dynamic_cast<TKRHiddenNeuronLayers*>(Collection());
  return layers ? layers->GetOwnerComponent() : nullptr;
}

void TKRHiddenNeuronLayer::NotifyProp() {
  // The size comes first because Rebuild reads it twice: for this layer's new neurons and as the
  // input count of the next layer. Going from 5 to 8 neurons draws the 3 new ones here and redraws
  // every neuron of the next layer, whose 5 weights no longer match 8 inputs.
  FLayer->Resize(CountNeurons());
  if (TKRNeuralNetwork* network = Network()) network->DoChange();
}

// Only the settings are copied, through the setters so that their bounds and notifications apply.
// The source's weights and biases are not taken over.
void TKRHiddenNeuronLayer::Assign(TPersistent* ASource) {
  if (auto* source = dynamic_cast<TKRHiddenNeuronLayer*>(ASource)) {
    SetCountNeurons(source->CountNeurons());
    SetNeuronType(source->NeuronType());
    SetOnAxonFunction(source->OnAxonFunction());
    SetOnAxonDerivative(source->OnAxonDerivative());
    return;
  }
  inherited::Assign(ASource);
}

void TKRHiddenNeuronLayer::SetIndex(int32_t AValue) {
  inherited::SetIndex(AValue);
  // Rebuild reads the collection, so it must follow the move. A neuron whose input count is the
  // same in the new order keeps the weights it had in the old place.
  if (TKRNeuralNetwork* network = Network()) network->DoChange();
}

void TKRHiddenNeuronLayer::SetCountNeurons(int32_t AValue) {
  FLock->GetAccess()->SetterMinMax(FCountNeurons, AValue, 1, 10000, TProc<>([this] { NotifyProp(); }));
}
TKRNeuronType TKRHiddenNeuronLayer::NeuronType() const { return FLock->GetAccess()->Getter(FLayer->NeuronType); }
void TKRHiddenNeuronLayer::SetNeuronType(TKRNeuronType AValue) {
  FLock->GetAccess()->Setter(FLayer->NeuronType, AValue, TProc<>([this] { NotifyProp(); }));
}
TKRAxonFunctionNotify TKRHiddenNeuronLayer::OnAxonFunction() const {
  return FLock->GetAccess()->Getter(FLayer->OnAxonFunction);
}
void TKRHiddenNeuronLayer::SetOnAxonFunction(const TKRAxonFunctionNotify& AValue) {
  SetHandler(FLock, FLayer->OnAxonFunction, AValue, TProc<>([this] { NotifyProp(); }));
}
TKRAxonDerivativeNotify TKRHiddenNeuronLayer::OnAxonDerivative() const {
  return FLock->GetAccess()->Getter(FLayer->OnAxonDerivative);
}
void TKRHiddenNeuronLayer::SetOnAxonDerivative(const TKRAxonDerivativeNotify& AValue) {
  SetHandler(FLock, FLayer->OnAxonDerivative, AValue, TProc<>([this] { NotifyProp(); }));
}

TKRHiddenNeuronLayers::TKRHiddenNeuronLayers(TKRNeuralNetwork* AOwner) : TBase(AOwner) {}

// An added layer brings about its own rebuild from AfterConstruction, so additions are passed over
// here. A layer on its way out can still be in the collection, so it is named for Rebuild to skip;
// otherwise the layer list would keep a pointer to neurons about to be freed.
void TKRHiddenNeuronLayers::Notify(TCollectionItem* AItem, TCollectionNotification AAction) {
  inherited::Notify(AItem, AAction);
  // A layer that leaves is out of the structure before the next pass.
  if (AAction != cnAdded)
    if (TKRNeuralNetwork* network = GetOwnerComponent()) network->Rebuild(AItem);
}

// ---------------------------------------------------------------------------
// The network

KV_CLASS_IMPL(TKRNeuralNetwork)

KV_PUBLISHED(TKRNeuralNetwork) {
  using N = TKRNeuralNetwork;
  Published.Unit("KRNeuralNetwork").Attr<CategoryAttribute>(TMindrelClassifiersToolbarCategory::ClassInfo())
      .Attr<ComponentEditorEntriesDesignAttribute>(false);
  KRPublishClassifier(Published);
  Published.Property("OutputPin", &N::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Inputs", &N::Inputs, &N::SetInputs)
      .Property("Outputs", &N::Outputs, &N::SetOutputs)
      .Property("HiddenLayers", &N::HiddenLayers, &N::SetHiddenLayers)
      .Stored(&N::IsHiddenLayersStored)
      .Property("OnResult", &N::OnResult, &N::SetOnResult);
}

TKRNeuralNetwork::TKRNeuralNetwork(TComponent* AOwner) : TKRBasicEventClassifier(AOwner) {
  FOutputPin = TRZKRRealFeaturesSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()), nullptr,
                                                  OutputDispatchOperation());
  FOutputPin->SetName("OutputPin");
  FOutputPin->AddFunctionSource(FInputPin.Get());
  FHiddenLayers = TKRHiddenNeuronLayers::Create(this);
  // With no hidden layers yet, this builds the smallest structure: the inputs feed the output
  // neurons directly.
  DoChange();
}

// Freed in the destructor body, while the terminals and the layer list still exist: a layer that
// leaves can call Rebuild, which uses them.
TKRNeuralNetwork::~TKRNeuralNetwork() { FreeObject(FHiddenLayers); }

void TKRNeuralNetwork::BeginDestruction() {
  // A run holds the output lock the stop section waits for: it must end.
  FTrainingStopped = true;
  inherited::BeginDestruction();
}

void TKRNeuralNetwork::BeforeDestruction() {
  {
    Ref<ILockSection> stop = FLock->StopLock();
    // The loop runs over a copy, last trainer first, because detaching a trainer can take it out
    // of FTrains and would invalidate iterators into it.
    for (TKRNeuralNetworkTrain* train : std::vector<TKRNeuralNetworkTrain*>(FTrains.rbegin(), FTrains.rend()))
      train->SetNeuralNetwork(nullptr);
  }
  inherited::BeforeDestruction();
}

void TKRNeuralNetwork::Loaded() {
  inherited::Loaded();
  DoChange();
}

bool TKRNeuralNetwork::IsHiddenLayersStored() const { return FHiddenLayers && FHiddenLayers->Count() > 0; }

// Adding the same trainer twice leaves one entry, and removing an unknown one does nothing. The
// pointers are not owned.
void TKRNeuralNetwork::AddTrain(TKRNeuralNetworkTrain* ATrain) {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (std::find(FTrains.begin(), FTrains.end(), ATrain) == FTrains.end()) FTrains.push_back(ATrain);
}

void TKRNeuralNetwork::RemoveTrain(TKRNeuralNetworkTrain* ATrain) {
  Ref<ILockSection> hold = FLock->WriteLock();
  FTrains.erase(std::remove(FTrains.begin(), FTrains.end(), ATrain), FTrains.end());
}

// The caller gets a copy made under the lock, so it can walk the list while trainers come and go;
// the copy keeps no trainer alive.
std::vector<TKRNeuralNetworkTrain*> TKRNeuralNetwork::Trains() const {
  Ref<ILockSection> hold = FLock->ReadLock();
  return FTrains;
}

void TKRNeuralNetwork::DoChange() { Rebuild(nullptr); }

// Runs in a fixed order: terminal arrays, layer list, weight cap, then the draws. Each step uses
// what the one before it set. ALeaving is a hidden layer to leave out although the collection may
// still hold it, or null.
void TKRNeuralNetwork::Rebuild(TCollectionItem* ALeaving) {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  FInputs->Dimension();
  FOutputs->Dimension();
  FLayers.clear();
  // Null until the constructor has made the collection, and a terminal may report a change before
  // that.
  if (FHiddenLayers)
    for (int32_t i = 0; i < FHiddenLayers->Count(); ++i)
      if (TCollectionItem* item = FHiddenLayers->Items(i); item != ALeaving)
        FLayers.push_back(static_cast<TKRHiddenNeuronLayer*>(item)->Layer());
  // The output layer is always last, so the list is never empty after a rebuild and IntPredict can
  // take back() as the outputs.
  FLayers.push_back(FOutputs->Layer());
  FTooManyWeights = WeightCount(FInputs->GetCount(), FOutputs->GetCount()) > KRMaxWeights;
  if (FTooManyWeights) {
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    for (TKRNeuralNetworkLayer* layer : FLayers)
      for (std::vector<double>& w : layer->SynapseWArray) std::vector<double>().swap(w);
    FTrained = false;
    return;
  }
  // A negative count is none, as the terminals' arrays take it.
  size_t inputs = size_t(std::max(0, FInputs->GetCount()));
  for (TKRNeuralNetworkLayer* layer : FLayers) {
    for (size_t j = 0; j < layer->SynapseWArray.size(); ++j) {
      std::vector<double>& w = layer->SynapseWArray[j];
      // A matching length keeps bias and weights, so changing only an activation loses nothing.
      // With 3 inputs, 5 hidden neurons and 2 outputs, going to 4 inputs redraws the 5 hidden
      // neurons, while the outputs keep their 5 weights each. With no inputs an empty vector
      // already matches, so a new neuron keeps bias 0.
      if (w.size() == inputs) continue;
      layer->Bias[j] = GKRRealRng(-1, 1);
      w.assign(inputs, 0.0);
      for (double& v : w) v = GKRRealRng(-1, 1);
    }
    inputs = size_t(layer->Count());
  }
}

// The hidden sizes come from the layer list, but the outputs from the argument, so the loop stops
// before the last layer and a caller can ask about sizes not yet set. Inputs 3, hidden 5 and 4,
// outputs 2 give 15 + 20 + 8 = 43. The 64-bit sum keeps large sizes from overflowing before they
// are compared with the cap.
int64_t TKRNeuralNetwork::WeightCount(int32_t AInputs, int32_t AOutputs) const {
  int64_t count = 0, before = std::max(0, AInputs);
  for (size_t l = 0; l + 1 < FLayers.size(); ++l) {
    count += before * FLayers[l]->Count();
    before = FLayers[l]->Count();
  }
  return count + before * std::max(0, AOutputs);
}

void TKRNeuralNetwork::ArrangeLayers() {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  // Sizing the vectors here would bring back the memory Rebuild has just given up.
  if (FTooManyWeights) return;
  int32_t inputs = FInputs->GetCount();
  for (TKRNeuralNetworkLayer* layer : FLayers) {
    layer->ResizeWeights(inputs);
    inputs = layer->Count();
  }
}

void TKRNeuralNetwork::Clear() {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  // Brings the arrays to the current sizes first. Rebuild spares the neurons that fit, so the loop
  // below then draws all of them anew. The output lock is already held and is taken again inside,
  // so it must be re-entrant.
  DoChange();
  for (TKRNeuralNetworkLayer* layer : FLayers)
    for (size_t j = 0; j < layer->SynapseWArray.size(); ++j) {
      layer->Bias[j] = GKRRealRng(-1, 1);
      for (double& v : layer->SynapseWArray[j]) v = GKRRealRng(-1, 1);
    }
  FTrained = false;
}

// With ACalcDerivatives the outputs stay on the neurons' own scale and each layer's derivatives
// are stored, as training needs; without it they are mapped to responses. The layers' arrays serve
// as working memory, hence the write lock even for a prediction.
bool TKRNeuralNetwork::IntPredict(const Ref<IWYRealBuffer>& AFeatures, bool ACalcDerivatives,
                                  Ref<IWYRealBuffer>& AResult, int32_t& AClass) {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  AClass = 0;
  const int32_t inputs = FInputs->GetCount();
  // A negative input count equals no buffer length, so it ends here too. AClass is then 0, so
  // callers must look at the return value before the class.
  if (FTooManyWeights || !AFeatures || int32_t(AFeatures->GetSize()) != inputs) return false;
  TFloatMask mask;
  // The inner loop below reads weights through raw pointers, so each vector must first have
  // exactly one entry per input.
  ArrangeLayers();
  const double* x = AFeatures->Read();
  std::vector<double>& scaled = FInputs->AxonArray;
  // For example x = 4 with slope 0.5 and offset -1 gives 4 * 0.5 - 1 = 1.
  for (int32_t i = 0; i < inputs; ++i) scaled[size_t(i)] = x[i] * FInputs->Slopes[size_t(i)] + FInputs->Offsets[size_t(i)];
  const std::vector<double>* in = &scaled;
  for (TKRNeuralNetworkLayer* layer : FLayers) {
    const double* v = in->data();
    const size_t n = in->size();
    for (size_t j = 0; j < layer->AxonArray.size(); ++j) {
      const double* w = layer->SynapseWArray[j].data();
      // The sum starts from the bias: bias 0.1, weights 0.2 and -0.4 and values 1 and 0.5 give 0.1
      // + 0.2 - 0.2 = 0.1.
      double s = layer->Bias[j];
      for (size_t k = 0; k < n; ++k) s += w[k] * v[k];
      layer->AxonArray[j] = layer->AxonFunction(s);
      // Taken at the weighted sum s, not at the activation stored a line above.
      if (ACalcDerivatives) layer->DerivativeArray[j] = layer->AxonDerivative(s);
    }
    in = &layer->AxonArray;
  }
  TKRNeuralNetworkLayer* last = FLayers.back();
  const uint32_t outputs = uint32_t(last->Count());
  // A new buffer for each pass, so a result already queued or sent is not overwritten by the next
  // vector.
  AResult = Ref<IWYRealBuffer>(TWYRealBuffer::Create(outputs));
  double* out = AResult->Write();
  // The class: the largest output that is a number (none of them: -1).
  AClass = -1;
  for (uint32_t i = 0; i < outputs; ++i) {
    double& y = last->AxonArray[i];
    // y refers to the layer's own array, so after a prediction the output neurons hold the mapped
    // response: 0.5 with slope 2 and offset 1 becomes 2.
    if (!ACalcDerivatives) y = y * FOutputs->Slopes[i] + FOutputs->Offsets[i];
    out[i] = y;
    // The test for a negative class comes first, so out[-1] is never read. The strict comparison
    // keeps the earlier index: for not-a-number, 0.3, 0.3 the class is 1.
    if (!std::isnan(out[i]) && (AClass < 0 || out[i] > out[AClass])) AClass = int32_t(i);
  }
  return true;
}

void TKRNeuralNetwork::IntProcess(const Ref<IWYRealBuffer>& AFeatures) {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  if (!hold) return;
  Ref<IWYRealBuffer> result;
  int32_t cls;
  // Without a class (no output is a number) nothing is sent.
  if (!IntPredict(AFeatures, false, result, cls) || cls < 0) return;
  // The pins send only when the result was delivered, the class before the outputs, all under the
  // one lock so that results of different vectors do not mix.
  if (!DeliverResult(AFeatures,
                     Ref<IKRClassifierResult<TKRClassifierResult>>(TKRClassifierResult::Create(cls, result))))
    return;
  FClassOutputPin->Send(double(cls));
  FOutputPin->SubmitBuffer(Ref<IWYData>(result));
}

bool TKRNeuralNetwork::HasTraining() {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  return FTrained;
}

void TKRNeuralNetwork::SetTrained(bool AValue) {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  FTrained = AValue;
}

// ---------------------------------------------------------------------------
// The section

void TKRNeuralNetwork::WriteTrainedData(TWriter* AWriter) {
  // Held for the whole section, so the counts written first agree with the arrays that follow.
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  // Without weight vectors the section would not fit the counts it gives.
  if (FTooManyWeights)
    throw EWYException(KRTooManyWeightsText(WeightCount(FInputs->GetCount(), FOutputs->GetCount())));
  // The counts the arrays have (the current sizes unless Size changed since).
  AWriter->WriteListBegin();
  for (TKRNeuralNetworkTerminalLayer* side : {static_cast<TKRNeuralNetworkTerminalLayer*>(FInputs.Get()),
                                              static_cast<TKRNeuralNetworkTerminalLayer*>(FOutputs.Get())}) {
    AWriter->WriteInteger(int32_t(side->Slopes.size()));
    AWriter->WriteListBegin();
    for (size_t i = 0; i < side->Slopes.size(); ++i) {
      // The offset goes before the slope, and further down the bias before its weights;
      // ReadTrainedData takes them in just this order, so the two methods must change together.
      AWriter->WriteFloat(side->Offsets[i]);
      AWriter->WriteFloat(side->Slopes[i]);
    }
    AWriter->WriteListEnd();
  }
  AWriter->WriteListBegin();
  for (TKRNeuralNetworkLayer* layer : FLayers) {
    AWriter->WriteListBegin();
    for (size_t j = 0; j < layer->Bias.size(); ++j) {
      AWriter->WriteFloat(layer->Bias[j]);
      AWriter->WriteListBegin();
      for (double w : layer->SynapseWArray[j]) AWriter->WriteFloat(w);
      AWriter->WriteListEnd();
    }
    AWriter->WriteListEnd();
  }
  AWriter->WriteListEnd();
  AWriter->WriteListEnd();
}

namespace {
// Holds a neuron while the section is read, so the network itself stays untouched until everything
// has been checked.
struct TReadNeuron {
  double Bias;
  std::vector<double> Weights;
};

// A count followed by a list of that many (offset, slope) pairs.
void ReadPairs(TReader* AReader, const char* AWhat, std::vector<double>& AOffsets, std::vector<double>& ASlopes) {
  const int32_t n = KRReadInteger(AReader);
  // The count is checked before the first pair is read, so a wrong one is refused before the
  // vectors grow.
  KRCheckCount(AReader, n, KRMaxFeatures, 18, AWhat);
  AReader->ReadListBegin();
  for (int32_t i = 0; i < n; ++i) {
    AOffsets.push_back(KRReadFloat(AReader));
    ASlopes.push_back(KRReadFloat(AReader));
  }
  AReader->ReadListEnd();
}

// The count a side of a fixed Size takes: a negative Size is none, as in the
// structure and in what is written.
int32_t FixedCount(TKRBasicClassifierTerminalLayer* ASide) { return std::max(0, ASide->Size()); }

void CheckFits(TReader* AReader, TKRBasicClassifierTerminalLayer* ASide, size_t ACount, const char* AWhat) {
  // Only a surplus is refused here. Fewer values than a fixed Size pass and are caught by the
  // final comparison in ReadTrainedData.
  if (!ASide->AutoSize() && int64_t(ACount) > FixedCount(ASide))
    throw EReadError(Format("%d %s for a network of %d at offset %d",
                            {int32_t(ACount), String(AWhat), ASide->Size(), AReader->Offset()}));
}
} // namespace

// Works in two phases: the section is read into local vectors with early refusals, then compared
// with the structure once more and taken over under the output lock. An error thrown in the first
// phase or by that comparison leaves the network as it was.
void TKRNeuralNetwork::ReadTrainedData(TReader* AReader) {
  std::vector<double> inOffsets, inSlopes, outOffsets, outSlopes;
  std::vector<std::vector<TReadNeuron>> layers;
  AReader->ReadListBegin();
  ReadPairs(AReader, "input", inOffsets, inSlopes);
  CheckFits(AReader, FInputs, inSlopes.size(), "inputs");
  ReadPairs(AReader, "output", outOffsets, outSlopes);
  CheckFits(AReader, FOutputs, outSlopes.size(), "outputs");
  // The structure the counts give: the neurons in each layer after the
  // inputs, the output layer last. What is read must be it.
  const int32_t inputs = FInputs->AutoSize() ? int32_t(inSlopes.size()) : FixedCount(FInputs);
  const int32_t outputs = FOutputs->AutoSize() ? int32_t(outSlopes.size()) : FixedCount(FOutputs);
  // The hidden sizes come from the network, not from the section, so the hidden layers must be set
  // up before their weights are read.
  auto structure = [&] {
    std::vector<int32_t> sizes;
    for (int32_t i = 0; i < FHiddenLayers->Count(); ++i)
      sizes.push_back(FHiddenLayers->GetNoLockItem(i)->Layer()->Count());
    sizes.push_back(outputs);
    return sizes;
  };
  auto notFitting = [&] {
    return EReadError(Format("The layers read do not fit the network at offset %d", {AReader->Offset()}));
  };
  // A layer, neuron or weight the structure has no room for is refused where
  // it starts, so a section of more of them than the network takes is not
  // read on into memory (an empty layer takes 2 bytes of the section and 24
  // of memory).
  std::vector<int32_t> sizes;
  {
    // Held only for this snapshot, so predictions can go on while the section is being read.
    Ref<ILockSection> hold = FOutputLock->WriteLock();
    sizes = structure();
  }
  int64_t values = 0;
  AReader->ReadListBegin();
  while (!AReader->EndOfList()) {
    if (layers.size() == sizes.size()) throw notFitting();
    const size_t l = layers.size();
    // With 3 inputs, 5 hidden neurons and 2 outputs, sizes is {5, 2}: the first layer read may
    // have 3 weights per neuron, the second 5.
    const size_t before = size_t(std::max(0, l == 0 ? inputs : sizes[l - 1]));
    layers.emplace_back();
    AReader->ReadListBegin();
    while (!AReader->EndOfList()) {
      if (int64_t(layers.back().size()) >= sizes[l]) throw notFitting();
      TReadNeuron neuron{KRReadFloat(AReader), {}};
      AReader->ReadListBegin();
      while (!AReader->EndOfList()) {
        if (neuron.Weights.size() == before) throw notFitting();
        // The count runs over all layers, so it bounds the whole section and not just one neuron.
        if (++values > KRMaxValues) throw EReadError(Format("Too many weights at offset %d", {AReader->Offset()}));
        neuron.Weights.push_back(KRReadFloat(AReader));
      }
      AReader->ReadListEnd();
      layers.back().push_back(std::move(neuron));
    }
    AReader->ReadListEnd();
  }
  AReader->ReadListEnd();
  AReader->ReadListEnd();

  Ref<ILockSection> hold = FOutputLock->WriteLock();
  // The structure may have changed while the section was read.
  sizes = structure();
  bool fits = layers.size() == sizes.size() && int32_t(inSlopes.size()) == inputs &&
              int32_t(outSlopes.size()) == outputs;
  // The loops above refuse only what is too much; missing layers, neurons or weights are found
  // here. In the loop header, before takes sizes[l] ahead of the step to the next l.
  for (size_t l = 0, before = size_t(inputs); fits && l < layers.size(); before = size_t(sizes[l]), ++l) {
    fits = int32_t(layers[l].size()) == sizes[l];
    for (const TReadNeuron& neuron : layers[l]) fits = fits && neuron.Weights.size() == before;
  }
  if (!fits) throw notFitting();
  // The whole section is read and fits: take it over.
  FInputs->SetCurrentSize(int32_t(inSlopes.size()));
  FOutputs->SetCurrentSize(int32_t(outSlopes.size()));
  // Rebuilds at the counts just set, so the indexed writes below stay within their arrays.
  // Whatever it draws at random is overwritten by the values read.
  DoChange();
  FInputs->Slopes = inSlopes;
  FInputs->Offsets = inOffsets;
  FOutputs->Slopes = outSlopes;
  FOutputs->Offsets = outOffsets;
  for (size_t j = 0; j < outSlopes.size(); ++j) {
    const double slope = outSlopes[j];
    // Slope 2 and offset 1 give 0.5 and -0.5, so response 3 goes back to 3 * 0.5 - 0.5 = 1, and 1
    // * 2 + 1 is 3 again. A slope of 0 has no inverse; 0 avoids a division by zero.
    FOutputs->InvSlopes[j] = slope != 0 ? 1 / slope : 0;
    FOutputs->InvOffsets[j] = slope != 0 ? -outOffsets[j] / slope : 0;
  }
  for (size_t l = 0; l < layers.size(); ++l)
    for (size_t j = 0; j < layers[l].size(); ++j) {
      FLayers[l]->Bias[j] = layers[l][j].Bias;
      FLayers[l]->SynapseWArray[j] = std::move(layers[l][j].Weights);
    }
  FTrained = true;
}

// ---------------------------------------------------------------------------
// Registration (the trainers are in KRNeuralNetwork.Training.cpp)

KV_REGISTER_PKG(KRNeuralNetwork::RegisterPkg)
void KRNeuralNetwork::RegisterPkg() {
  // The hidden layer class is not listed, being a collection item and no component; the static
  // object at the top of the unit registers it.
  RegisterComponents({TKRNeuralNetwork::ClassInfo(), TKRNeuralNetworkBackpropTrain::ClassInfo(),
                      TKRNeuralNetworkRPropTrain::ClassInfo()});
}

} // namespace Korvane
