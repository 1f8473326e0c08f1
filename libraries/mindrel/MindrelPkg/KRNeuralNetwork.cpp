#include "KRNeuralNetwork.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>
#include <stdexcept>
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "Korvane.Categories.Mindrel.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"
#include "System.Random.h"
#include "System.SysUtils.h"
#include "WYStreamOperations.h"

namespace Korvane {

namespace {
constexpr double MinNormal = 2.2250738585072014e-308;
constexpr double MaxDouble = std::numeric_limits<double>::max();
constexpr double LowestDouble = std::numeric_limits<double>::lowest();

// Stored hidden layers name their class: the item class is found by name when read.
const struct TRegisterLayerClass {
  TRegisterLayerClass() { RegisterClasses({TKRHiddenNeuronLayer::ClassInfo()}); }
} GRegisterLayerClass;

// Masks every floating-point exception (denormal operands too) while it
// lives and gives the previous mask back, also when the pass raises.
class TFloatMask {
public:
  TFloatMask() {
    fegetenv(&FSaved);
    fedisableexcept(FE_ALL_EXCEPT);
#if defined(__SSE__) || defined(__x86_64__)
    _mm_setcsr(_mm_getcsr() | 0x1F80u);
#endif
  }
  ~TFloatMask() { fesetenv(&FSaved); }
  TFloatMask(const TFloatMask&) = delete;
  TFloatMask& operator=(const TFloatMask&) = delete;

private:
  fenv_t FSaved;
};

void Fit(std::vector<double>& AArray, int32_t ACount) { AArray.resize(size_t(std::max(0, ACount)), 0.0); }

// A layer's handler stored under the write lock; setting one always runs ANotify.
template <class T> void SetHandler(const Ref<IChangeNotifyLock>& ALock, T& AMember, const T& AValue, const TProc<>& ANotify) {
  Ref<ILockSection> hold = ALock->WriteLock();
  AMember = AValue;
  ANotify();
}
} // namespace

// ---------------------------------------------------------------------------
// Activations

double KRAxonFunction(TKRNeuronType AType, double AValue, const TKRAxonFunctionNotify& AOnFunction,
                      TObject* ASender) {
  switch (AType) {
  case ntSigmoid: {
    const double x = !(AValue >= -300) ? -300 : AValue;
    const double e = std::exp(-x);
    return (1 - e) / (1 + e);
  }
  case ntGaussian: {
    const double x = !(AValue >= -300) ? -300 : AValue;
    return std::exp(-x * x);
  }
  case ntIdentity: return AValue;
  case ntCustom: {
    double v = AValue;
    if (AOnFunction) AOnFunction(ASender, v);
    return v;
  }
  }
  return AValue;
}

double KRAxonDerivative(TKRNeuronType AType, double AValue, const TKRAxonDerivativeNotify& AOnDerivative,
                        TObject* ASender) {
  switch (AType) {
  case ntSigmoid: {
    const double x = !(AValue >= -300) ? -300 : AValue;
    const double e = std::exp(-x), a = 1 / (1 + e);
    return 2 * e * a * a;
  }
  case ntGaussian: {
    const double x = !(AValue >= -300) ? -300 : AValue;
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

double TKRSynapse::Weight() const {
  return FNeuron->Layer()->SynapseWArray.at(size_t(FNeuron->Index())).at(size_t(FIndex));
}

void TKRSynapse::SetWeight(double AValue) {
  FNeuron->Layer()->SynapseWArray.at(size_t(FNeuron->Index())).at(size_t(FIndex)) = AValue;
}

int32_t TKRSynapses::Count() const {
  return int32_t(FNeuron->Layer()->SynapseWArray.at(size_t(FNeuron->Index())).size());
}

TKRSynapse* TKRSynapses::Items(int32_t AIndex) {
  if (AIndex < 0) throw EListError(Format("List index out of bounds (%d)", {AIndex}));
  if (AIndex < Count())
    while (int32_t(FItems.size()) <= AIndex)
      FItems.push_back(std::make_unique<TKRSynapse>(FNeuron, int32_t(FItems.size())));
  if (AIndex >= int32_t(FItems.size())) throw EListError(Format("List index out of bounds (%d)", {AIndex}));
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
  SynapseWArray.resize(n);
  Bias.resize(n, 0.0);
}

void TKRNeuralNetworkLayer::ResizeWeights(int32_t AValue) {
  for (std::vector<double>& w : SynapseWArray) w.resize(size_t(std::max(0, AValue)), 0.0);
}

TKRNeuralNetworkNeuron* TKRNeuralNetworkLayer::GetItem(int32_t AIndex) {
  if (AIndex < 0) throw EListError(Format("List index out of bounds (%d)", {AIndex}));
  if (AIndex < Count())
    while (int32_t(FNeurons.size()) <= AIndex)
      FNeurons.push_back(std::make_unique<TKRNeuralNetworkNeuron>(this, int32_t(FNeurons.size())));
  if (AIndex >= int32_t(FNeurons.size())) throw EListError(Format("List index out of bounds (%d)", {AIndex}));
  return FNeurons[size_t(AIndex)].get();
}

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
      .Default(10);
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
  Dimension();
  inherited::NotifyProp();
}

void TKRNeuralNetworkTerminalLayer::Dimension() {
  Fit(Slopes, GetCount());
  Fit(Offsets, GetCount());
}

void TKRNeuralNetworkInputLayer::Dimension() {
  inherited::Dimension();
  Fit(AxonArray, GetCount());
}

TKRNeuralNetworkOutputLayer::TKRNeuralNetworkOutputLayer(TPersistent* AOwnerProperty,
                                                         const Ref<IChangeNotifyLock>& ALock, const TProc<>& AOnChange)
    : TKRNeuralNetworkTerminalLayer(AOwnerProperty, ALock, AOnChange),
      FLayer(TKRNeuralNetworkLayer::Create(ntSigmoid)) {}

TKRNeuralNetworkOutputLayer::~TKRNeuralNetworkOutputLayer() { FreeObject(FLayer); }

void TKRNeuralNetworkOutputLayer::Dimension() {
  FLayer->Resize(GetCount());
  inherited::Dimension();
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

double TKRNeuralNetworkOutputLayer::GetMinValue() {
  switch (NeuronType()) {
  case ntSigmoid: return -0.95;
  case ntGaussian: return 0.05;
  case ntIdentity: return 0;
  case ntCustom: break;
  }
  double lo = 0, hi = 0;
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
  NotifyProp();
}

TKRNeuralNetwork* TKRHiddenNeuronLayer::Network() const {
  auto* layers = dynamic_cast<TKRHiddenNeuronLayers*>(Collection());
  return layers ? layers->GetOwnerComponent() : nullptr;
}

void TKRHiddenNeuronLayer::NotifyProp() {
  FLayer->Resize(CountNeurons());
  if (TKRNeuralNetwork* network = Network()) network->DoChange();
}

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
  DoChange();
}

TKRNeuralNetwork::~TKRNeuralNetwork() { FreeObject(FHiddenLayers); }

void TKRNeuralNetwork::BeforeDestruction() {
  {
    Ref<ILockSection> stop = FLock->StopLock();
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

void TKRNeuralNetwork::AddTrain(TKRNeuralNetworkTrain* ATrain) {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (std::find(FTrains.begin(), FTrains.end(), ATrain) == FTrains.end()) FTrains.push_back(ATrain);
}

void TKRNeuralNetwork::RemoveTrain(TKRNeuralNetworkTrain* ATrain) {
  Ref<ILockSection> hold = FLock->WriteLock();
  FTrains.erase(std::remove(FTrains.begin(), FTrains.end(), ATrain), FTrains.end());
}

std::vector<TKRNeuralNetworkTrain*> TKRNeuralNetwork::Trains() const {
  Ref<ILockSection> hold = FLock->ReadLock();
  return FTrains;
}

void TKRNeuralNetwork::DoChange() { Rebuild(nullptr); }

void TKRNeuralNetwork::Rebuild(TCollectionItem* ALeaving) {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  FInputs->Dimension();
  FOutputs->Dimension();
  FLayers.clear();
  if (FHiddenLayers)
    for (int32_t i = 0; i < FHiddenLayers->Count(); ++i)
      if (TCollectionItem* item = FHiddenLayers->Items(i); item != ALeaving)
        FLayers.push_back(static_cast<TKRHiddenNeuronLayer*>(item)->Layer());
  FLayers.push_back(FOutputs->Layer());
  size_t inputs = size_t(FInputs->GetCount());
  for (TKRNeuralNetworkLayer* layer : FLayers) {
    for (size_t j = 0; j < layer->SynapseWArray.size(); ++j) {
      std::vector<double>& w = layer->SynapseWArray[j];
      if (w.size() == inputs) continue;
      layer->Bias[j] = GKRRealRng(-1, 1);
      w.assign(inputs, 0.0);
      for (double& v : w) v = GKRRealRng(-1, 1);
    }
    inputs = size_t(layer->Count());
  }
}

void TKRNeuralNetwork::ArrangeLayers() {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  int32_t inputs = FInputs->GetCount();
  for (TKRNeuralNetworkLayer* layer : FLayers) {
    layer->ResizeWeights(inputs);
    inputs = layer->Count();
  }
}

void TKRNeuralNetwork::Clear() {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  DoChange();
  for (TKRNeuralNetworkLayer* layer : FLayers)
    for (size_t j = 0; j < layer->SynapseWArray.size(); ++j) {
      layer->Bias[j] = GKRRealRng(-1, 1);
      for (double& v : layer->SynapseWArray[j]) v = GKRRealRng(-1, 1);
    }
  FTrained = false;
}

bool TKRNeuralNetwork::IntPredict(const Ref<IWYRealBuffer>& AFeatures, bool ACalcDerivatives,
                                  Ref<IWYRealBuffer>& AResult, int32_t& AClass) {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  AClass = 0;
  const int32_t inputs = FInputs->GetCount();
  if (!AFeatures || int32_t(AFeatures->GetSize()) != inputs) return false;
  TFloatMask mask;
  ArrangeLayers();
  const double* x = AFeatures->Read();
  std::vector<double>& scaled = FInputs->AxonArray;
  for (int32_t i = 0; i < inputs; ++i) scaled[size_t(i)] = x[i] * FInputs->Slopes[size_t(i)] + FInputs->Offsets[size_t(i)];
  const std::vector<double>* in = &scaled;
  for (TKRNeuralNetworkLayer* layer : FLayers) {
    const double* v = in->data();
    const size_t n = in->size();
    for (size_t j = 0; j < layer->AxonArray.size(); ++j) {
      const double* w = layer->SynapseWArray[j].data();
      double s = layer->Bias[j];
      for (size_t k = 0; k < n; ++k) s += w[k] * v[k];
      layer->AxonArray[j] = layer->AxonFunction(s);
      if (ACalcDerivatives) layer->DerivativeArray[j] = layer->AxonDerivative(s);
    }
    in = &layer->AxonArray;
  }
  TKRNeuralNetworkLayer* last = FLayers.back();
  const uint32_t outputs = uint32_t(last->Count());
  AResult = Ref<IWYRealBuffer>(TWYRealBuffer::Create(outputs));
  double* out = AResult->Write();
  for (uint32_t i = 0; i < outputs; ++i) {
    double& y = last->AxonArray[i];
    if (!ACalcDerivatives) y = y * FOutputs->Slopes[i] + FOutputs->Offsets[i];
    out[i] = y;
    if (out[i] > out[AClass]) AClass = int32_t(i);
  }
  return true;
}

void TKRNeuralNetwork::IntProcess(const Ref<IWYRealBuffer>& AFeatures) {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  if (!hold) return;
  Ref<IWYRealBuffer> result;
  int32_t cls;
  if (!IntPredict(AFeatures, false, result, cls)) return;
  DeliverResult(AFeatures, Ref<IKRClassifierResult<TKRClassifierResult>>(TKRClassifierResult::Create(cls, result)));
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
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  // The counts the arrays have (the current sizes unless Size changed since).
  AWriter->WriteListBegin();
  for (TKRNeuralNetworkTerminalLayer* side : {static_cast<TKRNeuralNetworkTerminalLayer*>(FInputs.Get()),
                                              static_cast<TKRNeuralNetworkTerminalLayer*>(FOutputs.Get())}) {
    AWriter->WriteInteger(int32_t(side->Slopes.size()));
    AWriter->WriteListBegin();
    for (size_t i = 0; i < side->Slopes.size(); ++i) {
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
struct TReadNeuron {
  double Bias;
  std::vector<double> Weights;
};

// A count followed by a list of that many (offset, slope) pairs.
void ReadPairs(TReader* AReader, const char* AWhat, std::vector<double>& AOffsets, std::vector<double>& ASlopes) {
  const int32_t n = KRReadInteger(AReader);
  KRCheckCount(AReader, n, KRMaxFeatures, 18, AWhat);
  AReader->ReadListBegin();
  for (int32_t i = 0; i < n; ++i) {
    AOffsets.push_back(KRReadFloat(AReader));
    ASlopes.push_back(KRReadFloat(AReader));
  }
  AReader->ReadListEnd();
}

void CheckFits(TReader* AReader, TKRBasicClassifierTerminalLayer* ASide, size_t ACount, const char* AWhat) {
  if (!ASide->AutoSize() && int64_t(ACount) > ASide->Size())
    throw EReadError(Format("%d %s for a network of %d at offset %d",
                            {int32_t(ACount), String(AWhat), ASide->Size(), AReader->Offset()}));
}
} // namespace

void TKRNeuralNetwork::ReadTrainedData(TReader* AReader) {
  std::vector<double> inOffsets, inSlopes, outOffsets, outSlopes;
  std::vector<std::vector<TReadNeuron>> layers;
  AReader->ReadListBegin();
  ReadPairs(AReader, "input", inOffsets, inSlopes);
  CheckFits(AReader, FInputs, inSlopes.size(), "inputs");
  ReadPairs(AReader, "output", outOffsets, outSlopes);
  CheckFits(AReader, FOutputs, outSlopes.size(), "outputs");
  int64_t values = 0;
  AReader->ReadListBegin();
  while (!AReader->EndOfList()) {
    layers.emplace_back();
    AReader->ReadListBegin();
    while (!AReader->EndOfList()) {
      TReadNeuron neuron{KRReadFloat(AReader), {}};
      AReader->ReadListBegin();
      while (!AReader->EndOfList()) {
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
  // The structure the counts give: it must be the one read.
  const int32_t inputs = FInputs->AutoSize() ? int32_t(inSlopes.size()) : FInputs->Size();
  const int32_t outputs = FOutputs->AutoSize() ? int32_t(outSlopes.size()) : FOutputs->Size();
  std::vector<int32_t> sizes;
  for (int32_t i = 0; i < FHiddenLayers->Count(); ++i) sizes.push_back(FHiddenLayers->GetNoLockItem(i)->Layer()->Count());
  sizes.push_back(outputs);
  bool fits = layers.size() == sizes.size() && int32_t(inSlopes.size()) == inputs &&
              int32_t(outSlopes.size()) == outputs;
  for (size_t l = 0, before = size_t(inputs); fits && l < layers.size(); before = size_t(sizes[l]), ++l) {
    fits = int32_t(layers[l].size()) == sizes[l];
    for (const TReadNeuron& neuron : layers[l]) fits = fits && neuron.Weights.size() == before;
  }
  if (!fits) throw EReadError(Format("The layers read do not fit the network at offset %d", {AReader->Offset()}));
  // The whole section is read and fits: take it over.
  FInputs->SetCurrentSize(int32_t(inSlopes.size()));
  FOutputs->SetCurrentSize(int32_t(outSlopes.size()));
  DoChange();
  FInputs->Slopes = inSlopes;
  FInputs->Offsets = inOffsets;
  FOutputs->Slopes = outSlopes;
  FOutputs->Offsets = outOffsets;
  for (size_t j = 0; j < outSlopes.size(); ++j) {
    const double slope = outSlopes[j];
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
// Trainer settings

KV_CLASS_IMPL(TKRNeuralNetworkTrainingBasicWeights)
KV_CLASS_IMPL(TKRNeuralNetworkTrainingWeights)
KV_CLASS_IMPL(TKRNeuralNetworkTrainingDeltaWeights)

KV_PUBLISHED(TKRNeuralNetworkTrainingBasicWeights) {
  Published.Property("Init", &TKRNeuralNetworkTrainingBasicWeights::Init, &TKRNeuralNetworkTrainingBasicWeights::SetInit)
      .Default(true);
}
KV_PUBLISHED(TKRNeuralNetworkTrainingWeights) {
  using W = TKRNeuralNetworkTrainingWeights;
  Published.Property("Scale", &W::Scale, &W::SetScale).Default(0.1).Property("Moment", &W::Moment, &W::SetMoment).Default(0.1);
}
KV_PUBLISHED(TKRNeuralNetworkTrainingDeltaWeights) {
  using W = TKRNeuralNetworkTrainingDeltaWeights;
  Published.Property("Initial", &W::Initial, &W::SetInitial)
      .Default(0.1)
      .Property("Plus", &W::Plus, &W::SetPlus)
      .Default(1.2)
      .Property("Minus", &W::Minus, &W::SetMinus)
      .Default(0.5)
      .Property("Min", &W::Min, &W::SetMin)
      .Default(2.2250738585072014e-308)
      .Property("Max", &W::Max, &W::SetMax)
      .Default(50.0);
}

void TKRNeuralNetworkTrainingWeights::SetScale(double AValue) {
  FLock->GetAccess()->SetterMinMax(FScale, AValue == 0 ? 1e-7 : AValue, 0.0, 1.0);
}
void TKRNeuralNetworkTrainingWeights::SetMoment(double AValue) {
  FLock->GetAccess()->SetterMinMax(FMoment, AValue == 0 ? 1e-7 : AValue, 0.0, 1.0);
}

// ---------------------------------------------------------------------------
// The trainer base

KV_CLASS_IMPL(TKRNeuralNetworkTrain)
KV_CLASS_IMPL(TKRNeuralNetworkBackpropTrain)
KV_CLASS_IMPL(TKRNeuralNetworkRPropTrain)

KV_PUBLISHED(TKRNeuralNetworkTrain) {
  using T = TKRNeuralNetworkTrain;
  Published.Unit("KRNeuralNetwork").Attr<CategoryAttribute>(TMindrelTrainingToolbarCategory::ClassInfo());
  Published.Property("InputPin", &T::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("ProgressPin", &T::ProgressPin)
      .Property("NeuralNetwork", &T::NeuralNetwork, &T::SetNeuralNetwork)
      .Property("TerminationCriteria", &T::TerminationCriteria, &T::SetTerminationCriteria)
      .Property("NormalizeTrainingWeights", &T::NormalizeTrainingWeights, &T::SetNormalizeTrainingWeights)
      .Default(false)
      .Property("ScaleInputs", &T::ScaleInputs, &T::SetScaleInputs)
      .Default(true)
      .Property("ScaleOutputs", &T::ScaleOutputs, &T::SetScaleOutputs)
      .Default(true)
      .Property("OnProgress", &T::OnProgress, &T::SetOnProgress)
      .Property("OnError", &T::OnError, &T::SetOnError);
}
KV_PUBLISHED(TKRNeuralNetworkBackpropTrain) {
  Published.Property("Weights", &TKRNeuralNetworkBackpropTrain::Weights, &TKRNeuralNetworkBackpropTrain::SetWeights);
}
KV_PUBLISHED(TKRNeuralNetworkRPropTrain) {
  Published.Property("Weights", &TKRNeuralNetworkRPropTrain::Weights, &TKRNeuralNetworkRPropTrain::SetWeights);
}

TKRNeuralNetworkTrain::TKRNeuralNetworkTrain(TComponent* AOwner) : TLockComponent(AOwner) {
  // Training streams are taken and left alone: a run is started through Train.
  FInputPin = TRZKRRealTrainingSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()), [](WY_RZ_HANDLER_ARGS) {
    (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AOperation, (void)AState;
    return TRZNotifyResult(false);
  });
  FInputPin->SetName("InputPin");
  FProgressPin = TRZIntRangedSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()));
  FProgressPin->SetName("ProgressPin");
}

TKRNeuralNetworkTrain::~TKRNeuralNetworkTrain() = default;

void TKRNeuralNetworkTrain::BeforeDestruction() {
  {
    Ref<ILockSection> stop = FLock->StopLock();
    SetNeuralNetwork(nullptr);
  }
  inherited::BeforeDestruction();
}

void TKRNeuralNetworkTrain::SetNeuralNetwork(TKRNeuralNetwork* AValue) {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (FNeuralNetwork == AValue) return;
  if (FNeuralNetwork) FNeuralNetwork->RemoveTrain(this);
  FNeuralNetwork = AValue;
  if (FNeuralNetwork) FNeuralNetwork->AddTrain(this);
}

int32_t TKRNeuralNetworkTrain::Train(const Ref<IKRTrainingDataArray>& AData) {
  Ref<IWYRealBuffer> responses = AData->GetResposes();
  std::vector<Ref<IWYRealBuffer>> rows;
  for (uint32_t i = 0; i < responses->GetSize(); ++i)
    rows.push_back(Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(responses->Read() + i, 1)));
  return Train(AData->GetFeatures(),
               Ref<IWYRealBufferArray>(static_cast<IWYRealBufferArray*>(TWYRealBufferList::CreateData(rows))));
}

int32_t TKRNeuralNetworkTrain::Train(const Ref<IWYRealBufferArray>& AFeatures,
                                     const Ref<IWYRealBufferArray>& AResponses) {
  const std::vector<double> ones(size_t(AResponses ? AResponses->GetCount() : 0), 1.0);
  return IntTrain(AFeatures, AResponses, Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(ones.data(), uint32_t(ones.size()))));
}

int32_t TKRNeuralNetworkTrain::Train(const Ref<IWYRealBufferArray>& AFeatures, const Ref<IWYRealBufferArray>& AResponses,
                                     const Ref<IWYRealBuffer>& ASampleWeights) {
  return IntTrain(AFeatures, AResponses, ASampleWeights);
}

int32_t TKRNeuralNetworkTrain::Train(const std::vector<Ref<IWYRealBuffer>>& AFeatures,
                                     const std::vector<Ref<IWYRealBuffer>>& AResponses) {
  return Train(AFeatures, AResponses, std::vector<double>(AFeatures.size(), 1.0));
}

int32_t TKRNeuralNetworkTrain::Train(const std::vector<Ref<IWYRealBuffer>>& AFeatures,
                                     const std::vector<Ref<IWYRealBuffer>>& AResponses,
                                     const std::vector<double>& AWeights) {
  return IntTrain(Ref<IWYRealBufferArray>(static_cast<IWYRealBufferArray*>(TWYRealBufferList::CreateData(AFeatures))),
                  Ref<IWYRealBufferArray>(static_cast<IWYRealBufferArray*>(TWYRealBufferList::CreateData(AResponses))),
                  Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(AWeights.data(), uint32_t(AWeights.size()))));
}

int32_t TKRNeuralNetworkTrain::CheckedSampleCount(const Ref<IWYRealBufferArray>& AFeatures,
                                                  const Ref<IWYRealBufferArray>& AResponses) {
  const int32_t n = AFeatures ? AFeatures->GetCount() : 0;
  const int32_t r = AResponses ? AResponses->GetCount() : 0;
  if (r < n) KRRaiseWrongFeatures(r, n);
  return n;
}

void TKRNeuralNetworkTrain::Error(const String& AText) {
  bool handled = false;
  if (TWYErrorEvent handler = OnError()) handler(this, AText, 0, handled);
  if (!handled && !ComponentState().Contains(csDesigning)) throw EWYException(AText);
}

bool TKRNeuralNetworkTrain::NormalizeSampleWeights(const Ref<IWYRealBuffer>& ASampleWeights) {
  if (!ASampleWeights) return true;
  double* w = ASampleWeights->Write();
  const uint32_t n = ASampleWeights->GetSize();
  double sum = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (w[i] < 0) {
      Error("Negative Sample Weight");
      return false;
    }
    sum += w[i];
  }
  const double factor = sum <= MinNormal ? 0 : 1 / sum;
  for (uint32_t i = 0; i < n; ++i) w[i] *= factor;
  return true;
}

namespace {
// The longest vector of AVectors, or the fixed Size; each vector must have
// that length (else "Wrong number of features").
int32_t CheckedWidth(TKRBasicClassifierTerminalLayer* ASide, const Ref<IWYRealBufferArray>& AVectors, int32_t ACount) {
  int32_t width = ASide->AutoSize() ? 0 : ASide->Size();
  if (ASide->AutoSize())
    for (int32_t i = 0; i < ACount; ++i) width = std::max(width, int32_t(AVectors->GetItem(i)->GetSize()));
  for (int32_t i = 0; i < ACount; ++i)
    if (const int32_t size = int32_t(AVectors->GetItem(i)->GetSize()); size != width) KRRaiseWrongFeatures(size, width);
  return width;
}
} // namespace

bool TKRNeuralNetworkTrain::PrepareTrain(const Ref<IWYRealBufferArray>& AFeatures,
                                         const Ref<IWYRealBufferArray>& AResponses,
                                         const Ref<IWYRealBuffer>& ASampleWeights) {
  TKRNeuralNetwork* network = FNeuralNetwork;
  const int32_t n = CheckedSampleCount(AFeatures, AResponses);
  // Refused before anything changes.
  const int32_t inputs = CheckedWidth(network->Inputs(), AFeatures, n);
  const int32_t outputs = CheckedWidth(network->Outputs(), AResponses, n);
  if (NormalizeTrainingWeights() && !NormalizeSampleWeights(ASampleWeights)) return false;
  network->Inputs()->SetCurrentSize(inputs);
  network->Outputs()->SetCurrentSize(outputs);
  if (ScaleInputs()) DoScaleInputs(AFeatures);
  if (ScaleOutputs() ? !DoScaleOutputs(AResponses) : !CheckOutputs(AResponses)) return false;
  network->ArrangeLayers();
  if (GetInitWeights()) IntInitWeights();
  return true;
}

void TKRNeuralNetworkTrain::DoScaleInputs(const Ref<IWYRealBufferArray>& AFeatures) {
  TKRNeuralNetworkInputLayer* in = FNeuralNetwork->Inputs();
  std::vector<double>& sum = in->Slopes;
  std::vector<double>& squares = in->Offsets;
  std::fill(sum.begin(), sum.end(), 0.0);
  std::fill(squares.begin(), squares.end(), 0.0);
  const int32_t n = AFeatures->GetCount();
  for (int32_t s = 0; s < n; ++s) {
    Ref<IWYRealBuffer> row = AFeatures->GetItem(s);
    const double* x = row->Read();
    for (uint32_t j = 0; j < std::min<size_t>(row->GetSize(), sum.size()); ++j) {
      sum[j] += x[j];
      squares[j] += x[j] * x[j];
    }
  }
  if (n == 0) return;
  const size_t width = std::min<size_t>(AFeatures->GetItem(0)->GetSize(), sum.size());
  for (size_t j = 0; j < width; ++j) {
    const double mean = sum[j] / n, variance = squares[j] / n - mean * mean;
    sum[j] = variance >= MinNormal ? 1 / std::sqrt(variance) : 1;
    squares[j] = -mean * sum[j];
  }
}

bool TKRNeuralNetworkTrain::DoScaleOutputs(const Ref<IWYRealBufferArray>& AResponses) {
  TKRNeuralNetworkOutputLayer* out = FNeuralNetwork->Outputs();
  const double lo = out->GetMinValue(), hi = out->GetMaxValue();
  if (!(hi - lo > 0)) {
    Error("Zero output range");
    return false;
  }
  const size_t m = out->Slopes.size();
  std::vector<double> mins(m, MaxDouble), maxs(m, LowestDouble);
  const int32_t n = AResponses->GetCount();
  for (int32_t s = 0; s < n; ++s) {
    Ref<IWYRealBuffer> row = AResponses->GetItem(s);
    const double* t = row->Read();
    for (size_t j = 0; j < std::min<size_t>(row->GetSize(), m); ++j) {
      mins[j] = std::min(mins[j], t[j]);
      maxs[j] = std::max(maxs[j], t[j]);
    }
  }
  if (n == 0) return true;
  const size_t width = std::min<size_t>(AResponses->GetItem(0)->GetSize(), m);
  for (size_t j = 0; j < width; ++j) {
    const double d = maxs[j] - mins[j];
    double a, b;
    if (d < MinNormal) {
      a = 1;
      b = (hi + lo - maxs[j] - mins[j]) * 0.5;
    } else {
      a = (hi - lo) / d;
      b = lo - mins[j] * a;
    }
    out->InvSlopes[j] = a;
    out->InvOffsets[j] = b;
    out->Slopes[j] = 1 / a;
    out->Offsets[j] = -b / a;
  }
  return true;
}

bool TKRNeuralNetworkTrain::CheckOutputs(const Ref<IWYRealBufferArray>& AResponses) {
  TKRNeuralNetworkOutputLayer* out = FNeuralNetwork->Outputs();
  // The ends of the range themselves come back from the maps with rounding:
  // what is off by rounding is in range.
  const double slack = 1e-9 * std::max(1.0, out->GetMaxValue() - out->GetMinValue());
  const double lo = out->GetMinValue() - slack, hi = out->GetMaxValue() + slack;
  for (int32_t s = 0; s < AResponses->GetCount(); ++s) {
    Ref<IWYRealBuffer> row = AResponses->GetItem(s);
    const double* t = row->Read();
    for (size_t j = 0; j < std::min<size_t>(row->GetSize(), out->InvSlopes.size()); ++j) {
      const double v = t[j] * out->InvSlopes[j] + out->InvOffsets[j];
      if (!(v >= lo && v <= hi)) {
        Error("Some of new output training vector components run exceed the original range too much.");
        return false;
      }
    }
  }
  return true;
}

void TKRNeuralNetworkTrain::IntInitWeights() {
  const TKRNeuronLayers& layers = FNeuralNetwork->Layers();
  int32_t inputs = FNeuralNetwork->Inputs()->GetCount();
  for (size_t i = 0; i < layers.size(); ++i) {
    TKRNeuralNetworkLayer* layer = layers[i];
    const int32_t c = layer->Count();
    const double beta = c >= 3 ? 0.7 * std::pow(double(inputs), 1.0 / (c - 1)) : 1.0;
    for (int32_t j = 0; j < c; ++j) {
      std::vector<double>& w = layer->SynapseWArray[size_t(j)];
      double s = 0;
      for (double& v : w) {
        v = GKRRealRng(-1, 1);
        s += std::fabs(v);
      }
      layer->Bias[size_t(j)] = GKRRealRng(-1, 1);
      // The output layer keeps the plain draws; the others are spread out
      // by the sum of their weights' magnitudes.
      if (i + 1 < layers.size() && s > 0) {
        for (double& v : w) v *= 1 / s;
        layer->Bias[size_t(j)] *= (1 / s) * beta * (2.0 * j / c - 1);
      }
    }
    inputs = c;
  }
}

void TKRNeuralNetworkTrain::ReportProgress(int32_t AEpochs, double AError) {
  TKRTerminationCriteria* criteria = FTerminationCriteria;
  const TKRTerminationTypes types = criteria->TerminationTypes();
  int64_t progress, maximum;
  if (types.Contains(ttEpsilon)) {
    maximum = 1000;
    // The first epoch's change is from no error at all: the measure starts
    // with the first real change.
    if (FFirstError < 0 && AError < MaxDouble / 2) FFirstError = AError;
    double p = 0;
    if (FFirstError >= 0) {
      const double span = FFirstError - criteria->Epsilon();
      p = span > 0 ? std::nearbyint(1000 * (FFirstError - AError) / span) : 1000;
    }
    progress = int64_t(std::clamp(std::isnan(p) ? 0.0 : p, 0.0, 1000.0));
    if (types.Contains(ttIteration) && criteria->MaxIteration() > 0)
      progress = std::max(progress, int64_t(1000) * AEpochs / criteria->MaxIteration());
    progress = std::min<int64_t>(progress, 1000);
  } else {
    progress = AEpochs;
    maximum = criteria->MaxIteration();
  }
  if (TKVProgressEvent handler = OnProgress()) handler(this, 0, maximum, progress);
  FProgressPin->SubmitValueRange(int32_t(progress), 0, int32_t(maximum));
}

bool TKRNeuralNetworkTrain::Continues(int32_t AEpochs) {
  const TKRTerminationTypes types = FTerminationCriteria->TerminationTypes();
  // Neither type selected counts the iterations.
  const bool counted = types.Contains(ttIteration) || !types.Contains(ttEpsilon);
  return !counted || AEpochs < FTerminationCriteria->MaxIteration();
}

bool TKRNeuralNetworkTrain::Converged(double AChange) {
  return FTerminationCriteria->TerminationTypes().Contains(ttEpsilon) &&
         !(AChange >= FTerminationCriteria->Epsilon());
}

// ---------------------------------------------------------------------------
// Backpropagation

int32_t TKRNeuralNetworkBackpropTrain::IntTrain(const Ref<IWYRealBufferArray>& AFeatures,
                                                const Ref<IWYRealBufferArray>& AResponses,
                                                const Ref<IWYRealBuffer>& ASampleWeights) {
  TKRNeuralNetwork* network = NeuralNetwork();
  if (!network) return 0;
  Ref<ILockSection> hold = network->OutputLock()->WriteLock();
  if (!hold) return 0;
  const int32_t n = std::min(AFeatures ? AFeatures->GetCount() : 0, AResponses ? AResponses->GetCount() : 0);
  double previous = MaxDouble;
  std::vector<int32_t> order(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) order[size_t(i)] = i;
  if (!PrepareTrain(AFeatures, AResponses, ASampleWeights)) return 0;
  FFirstError = -1;
  const TKRNeuronLayers& layers = network->Layers();
  TKRNeuralNetworkOutputLayer* out = network->Outputs();
  struct TNeuronData {
    std::vector<double> DeltaWeights;
    double DeltaBias = 0, Error = 0;
  };
  std::vector<std::vector<TNeuronData>> data(layers.size());
  for (size_t l = 0; l < layers.size(); ++l) {
    data[l].resize(size_t(layers[l]->Count()));
    for (size_t c = 0; c < data[l].size(); ++c) data[l][c].DeltaWeights.assign(layers[l]->SynapseWArray[c].size(), 0.0);
  }
  const double scale = Weights()->Scale(), moment = Weights()->Moment();
  const double* weights = ASampleWeights ? ASampleWeights->Read() : nullptr;
  const uint32_t weightCount = ASampleWeights ? ASampleWeights->GetSize() : 0;
  int32_t epochs = 0;
  while (Continues(epochs)) {
    double e2 = 0;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t m = n > 1 ? Random(n - 1) : 0;
      if (m != i) std::swap(order[size_t(m)], order[size_t(i)]);
    }
    if (OnEpochOrder) OnEpochOrder(epochs, order);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t s = order[size_t(i)];
      const double w = uint32_t(s) < weightCount ? weights[s] : 1.0;
      Ref<IWYRealBuffer> result;
      int32_t cls;
      network->IntPredict(AFeatures->GetItem(s), true, result, cls);
      for (auto& layer : data)
        for (TNeuronData& d : layer) d.Error = 0;
      Ref<IWYRealBuffer> response = AResponses->GetItem(s);
      const double* t = response->Read();
      const std::vector<double>& y = layers.back()->AxonArray;
      double sum = 0;
      for (size_t j = 0; j < response->GetSize(); ++j) {
        const double e = t[j] * out->InvSlopes[j] + out->InvOffsets[j] - y[j];
        data.back()[j].Error = w * e;
        sum += e * e;
      }
      e2 += w * sum;
      for (size_t l = layers.size(); l-- > 0;) {
        TKRNeuralNetworkLayer* layer = layers[l];
        const std::vector<double>& x = l == 0 ? network->Inputs()->AxonArray : layers[l - 1]->AxonArray;
        for (size_t c = 0; c < data[l].size(); ++c) {
          TNeuronData& d = data[l][c];
          const double g = layer->DerivativeArray[c] * d.Error;
          const double db = scale * g + moment * d.DeltaBias;
          d.DeltaBias = db;
          layer->Bias[c] += db;
          std::vector<double>& wc = layer->SynapseWArray[c];
          for (size_t k = 0; k < wc.size(); ++k) {
            const double dw = scale * x[k] * g + moment * d.DeltaWeights[k];
            d.DeltaWeights[k] = dw;
            wc[k] += dw;
            if (l > 0) data[l - 1][k].Error += wc[k] * g;
          }
        }
      }
    }
    const double e = std::sqrt(e2);
    ++epochs;
    const double change = std::fabs(previous - e);
    ReportProgress(epochs, change);
    if (Converged(change)) break;
    previous = e;
  }
  network->SetTrained(true);
  return epochs;
}

// ---------------------------------------------------------------------------
// RProp

int32_t TKRNeuralNetworkRPropTrain::ChunkSize(int32_t AInputs, int32_t ASamples) {
  const int32_t b = AInputs > 0 ? int32_t(65536 / (2 * int64_t(AInputs))) : 1;
  return std::max(1, std::min(b, std::max(ASamples, 1)));
}

void KRRPropStep(double AGradient, int8_t& APrevSign, double& AStep, double& AValue, double APlus, double AMinus,
                 double AMin, double AMax) {
  const int8_t s = WYSign(AGradient);
  const int t = APrevSign * s;
  if (t > 0) AStep = std::min(AStep * APlus, AMax);
  else if (t < 0) {
    AStep = std::max(AStep * AMinus, AMin);
    APrevSign = 0;
  } else APrevSign = s;
  AValue += s * AStep;
}

int32_t TKRNeuralNetworkRPropTrain::IntTrain(const Ref<IWYRealBufferArray>& AFeatures,
                                             const Ref<IWYRealBufferArray>& AResponses,
                                             const Ref<IWYRealBuffer>& ASampleWeights) {
  TKRNeuralNetwork* network = NeuralNetwork();
  if (!network) return 0;
  Ref<ILockSection> hold = network->OutputLock()->WriteLock();
  if (!hold) return 0;
  const int32_t n = CheckedSampleCount(AFeatures, AResponses);
  double previous = MaxDouble;
  if (!PrepareTrain(AFeatures, AResponses, ASampleWeights)) return 0;
  const int32_t inputs = network->Inputs()->GetCount();
  if (inputs == 0) {
    Error("No inputs");
    return 0;
  }
  const int32_t chunk = ChunkSize(inputs, n);
  const double f = n > 0 ? 1.0 / n : 0;
  FFirstError = -1;
  const TKRNeuronLayers& layers = network->Layers();
  TKRNeuralNetworkInputLayer* in = network->Inputs();
  TKRNeuralNetworkOutputLayer* out = network->Outputs();
  TKRNeuralNetworkTrainingDeltaWeights* settings = Weights();
  const double initial = settings->Initial(), plus = settings->Plus(), minus = settings->Minus(),
               low = settings->Min(), high = settings->Max();
  struct TNeuronData {
    std::vector<double> DeltaWeights, DVal, ScaledDeriv, Errors;
    std::vector<int8_t> PrevSign;
    double DeltaBias = 0, DBiasVal = 0;
    int8_t PrevBiasSign = 0;
  };
  std::vector<std::vector<TNeuronData>> data(layers.size());
  // Value store 0: the scaled inputs; l + 1: the outputs of layer l (value m of sample i at m * chunk + i).
  std::vector<std::vector<double>> store(layers.size() + 1);
  store[0].resize(size_t(inputs) * size_t(chunk));
  for (size_t l = 0; l < layers.size(); ++l) {
    data[l].resize(size_t(layers[l]->Count()));
    for (size_t k = 0; k < data[l].size(); ++k) {
      TNeuronData& d = data[l][k];
      const size_t w = layers[l]->SynapseWArray[k].size();
      d.DeltaWeights.assign(w, 0.0);
      d.DVal.assign(w, initial);
      d.PrevSign.assign(w, 0);
      d.DBiasVal = initial;
      d.ScaledDeriv.assign(size_t(n), 0.0);
      d.Errors.assign(size_t(n), 0.0);
    }
    store[l + 1].resize(size_t(layers[l]->Count()) * size_t(chunk));
  }
  int32_t epochs = 0;
  while (Continues(epochs)) {
    double e2 = 0;
    for (auto& layer : data)
      for (TNeuronData& d : layer) std::fill(d.Errors.begin(), d.Errors.end(), 0.0);
    for (int32_t first = 0; first < n; first += chunk) {
      const int32_t count = std::min(chunk, n - first);
      for (int32_t i = 0; i < count; ++i) {
        const double* x = AFeatures->GetItem(first + i)->Read();
        for (int32_t j = 0; j < inputs; ++j)
          store[0][size_t(j) * chunk + i] = x[j] * in->Slopes[size_t(j)] + in->Offsets[size_t(j)];
      }
      // Rows of the stores run over the chunk's samples: every loop below
      // walks them contiguously (the sums keep their order: bias first, then
      // the inputs in index order).
      for (size_t l = 0; l < layers.size(); ++l) {
        TKRNeuralNetworkLayer* layer = layers[l];
        const double* before = store[l].data();
        const size_t width = store[l].size() / size_t(chunk);
        for (size_t k = 0; k < data[l].size(); ++k) {
          double* row = &store[l + 1][k * size_t(chunk)];
          const double* w = layer->SynapseWArray[k].data();
          std::fill(row, row + count, layer->Bias[k]);
          for (size_t m = 0; m < width; ++m) {
            const double wm = w[m];
            const double* in = before + m * size_t(chunk);
            for (int32_t i = 0; i < count; ++i) row[i] += wm * in[i];
          }
          double* deriv = &data[l][k].ScaledDeriv[size_t(first)];
          if (layer->NeuronType == ntSigmoid)
            // Both from one exponential (the same values as the two functions give).
            for (int32_t i = 0; i < count; ++i) {
              const double x = !(row[i] >= -300) ? -300 : row[i];
              const double e = std::exp(-x), a = 1 / (1 + e);
              deriv[i] = 2 * e * a * a;
              row[i] = (1 - e) / (1 + e);
            }
          else
            for (int32_t i = 0; i < count; ++i) {
              deriv[i] = layer->AxonDerivative(row[i]);
              row[i] = layer->AxonFunction(row[i]);
            }
        }
      }
      const size_t outputs = data.back().size();
      for (int32_t i = 0; i < count; ++i) {
        const double* t = AResponses->GetItem(first + i)->Read();
        double sum = 0;
        for (size_t j = 0; j < outputs; ++j) {
          const double e = t[j] * out->InvSlopes[j] + out->InvOffsets[j] - store.back()[j * chunk + size_t(i)];
          data.back()[j].Errors[size_t(first + i)] = e * f;
          sum += e * e;
        }
        e2 += f * sum;
      }
      std::vector<double> g(static_cast<size_t>(chunk));
      for (size_t l = layers.size(); l-- > 0;) {
        TKRNeuralNetworkLayer* layer = layers[l];
        const double* before = store[l].data();
        for (size_t j = 0; j < data[l].size(); ++j) {
          TNeuronData& d = data[l][j];
          const std::vector<double>& w = layer->SynapseWArray[j];
          const double* errors = &d.Errors[size_t(first)];
          const double* deriv = &d.ScaledDeriv[size_t(first)];
          for (int32_t i = 0; i < count; ++i) {
            g[size_t(i)] = errors[i] * deriv[i];
            d.DeltaBias += g[size_t(i)];
          }
          for (size_t m = 0; m < w.size(); ++m) {
            const double* in = before + m * size_t(chunk);
            double sum = d.DeltaWeights[m];
            for (int32_t i = 0; i < count; ++i) sum += g[size_t(i)] * in[i];
            d.DeltaWeights[m] = sum;
            if (l > 0) {
              double* back = &data[l - 1][m].Errors[size_t(first)];
              const double wm = w[m];
              for (int32_t i = 0; i < count; ++i) back[i] += wm * g[size_t(i)];
            }
          }
        }
      }
      for (size_t l = 0; l < layers.size(); ++l) {
        TKRNeuralNetworkLayer* layer = layers[l];
        for (size_t k = 0; k < data[l].size(); ++k) {
          TNeuronData& d = data[l][k];
          std::vector<double>& w = layer->SynapseWArray[k];
          for (size_t m = 0; m < w.size(); ++m) {
            KRRPropStep(d.DeltaWeights[m], d.PrevSign[m], d.DVal[m], w[m], plus, minus, low, high);
            d.DeltaWeights[m] = 0;
          }
        }
        for (size_t k = 0; k < data[l].size(); ++k) {
          TNeuronData& d = data[l][k];
          KRRPropStep(d.DeltaBias, d.PrevBiasSign, d.DBiasVal, layer->Bias[k], plus, minus, low, high);
          d.DeltaBias = 0;
        }
      }
    }
    ++epochs;
    ReportProgress(epochs, std::fabs(previous - e2));
    const double e = std::sqrt(e2);
    const double change = std::fabs(previous - e);
    if (Converged(change)) break;
    previous = e;
  }
  network->SetTrained(true);
  return epochs;
}

KV_REGISTER_PKG(KRNeuralNetwork::RegisterPkg)
void KRNeuralNetwork::RegisterPkg() {
  RegisterComponents({TKRNeuralNetwork::ClassInfo(), TKRNeuralNetworkBackpropTrain::ClassInfo(),
                      TKRNeuralNetworkRPropTrain::ClassInfo()});
}

} // namespace Korvane
