// TKRNeuralNetwork: the multilayer perceptron. A vector is scaled
// (x * input slope + input offset), run through the hidden layers in
// collection order and the output layer, and the outputs mapped back to
// responses (y * output slope + output offset). The trainers
// (TKRNeuralNetworkBackpropTrain, TKRNeuralNetworkRPropTrain) fit the scales
// and the weights and mark the network trained.
//
// - Every layer is flat arrays (outputs, derivatives, one weight vector and a
//   bias per neuron); the neuron, axon and synapse objects are views made on
//   first access that read and write those arrays.
// - Activations (TKRNeuronType, its four members registered by name: the
//   inspector offers them, a diagram stores the name and still reads the
//   number of one; a number beyond them is a read error) of a weighted sum
//   x: sigmoid (1 - e) / (1 + e), e = exp(-x), derivative 2 e a^2 with
//   a = 1 / (1 + e); Gaussian exp(-x^2), derivative
//   -2 x exp(-x^2); both take x below -300 as -300, and give a sum that is
//   not a number (a value fed that is not one) not a number, function and
//   derivative, as identity does: no activation claims a value for it, so
//   such a vector reaches the outputs as not numbers and classifies nothing.
//   Identity x, derivative 1. Custom: x and 1, each replaced by its handler
//   when one is assigned (Sender the layer).
// - Output neuron range (what the trainers scale responses onto): sigmoid
//   -0.95..0.95, Gaussian 0.05..1, identity 0..0, custom what OnRange gives
//   (both preset to 0, Sender the network).
// - DoChange builds the structure: terminal arrays to the input and output
//   counts (new entries 0; a negative count is none), the layer list (hidden
//   layers, then the output layer), and then only neurons whose weight count
//   differs from the count of their inputs are drawn anew: bias, then each
//   weight, uniform in [-1, 1] (GKRRealRng). It runs at creation, after
//   loading, on every change of the terminals or a hidden layer, and when a
//   hidden layer is added, moved or removed.
// - Weights: a structure of more than KRMaxWeights (inputs x the first
//   layer's neurons + ... + the last hidden layer's x outputs) makes no
//   weight vectors (those it had go), whatever order its sizes were set or
//   read in (each is kept as given, so a diagram saves back unchanged): the
//   network is untrained, predicts nothing, refuses to write its section and
//   a trainer's run ("Too many weights: n, at most m", before anything
//   changes). Back within the cap the weights are drawn anew.
// - The forward pass runs with every floating-point exception masked (the
//   previous mask comes back, also on failure), so overflows give infinities
//   and invalid operations not-a-numbers. A vector of another length than
//   the input count is not classified: prediction sends and queues nothing.
//   The class is the index of the largest output that is a number (the
//   lower index on ties); a pass whose outputs are all not numbers has none
//   and sends and queues nothing.
// - Prediction (under the output lock): OnResult through the result queue,
//   the class on ClassOutputPin, the outputs on OutputPin. A trainer's run
//   holds the output lock, so a prediction on the worker waits for it.
// - Section: list begin; the input count n; a list of n pairs offset, slope;
//   the output count m; a list of m pairs offset, slope; a list of layers,
//   each a list of neurons, each its bias and the list of its weights; list
//   end. Reading takes it over only once all of it is read and it fits the
//   structure the counts give: counts above a fixed Size (AutoSize off; a
//   negative Size is none there too, so what such a network writes reads
//   back) or beyond the bytes left and layers of other sizes are read
//   errors; a layer, neuron or weight beyond the structure is refused where
//   it starts, before the rest is read. After a read the inverse output maps
//   are derived from the stored ones (1 / slope, -offset / slope), so a run
//   that keeps the output scaling trains toward the true targets.
//
// Trainers (TKRNeuralNetworkTrain): a run holds the network's output lock
// from the preparation to its end. Preparation: sample-weight normalisation
// (when asked; into the run's own copy, the caller's buffer is only read), a
// check of the output range (a zero width is refused) or, without output
// scaling, of the responses against the kept map (an output beyond the kept
// maps counts as mapped to 0), then the terminal sizes
// (AutoSize: the longest vector), input standardisation, output scaling onto
// the neuron range, the weight vectors, and fresh weights (when the
// settings' Init is on). A vector of another length than the input count (or
// a response of another length than the output count) is refused with
// "Wrong number of features" before anything changes, and so are a vector
// or a response holding a value that is not a finite number ("Value of
// sample i is not a finite number", "Response of sample i is not a finite
// number", errors as below; KRBasicClassifier.h refuses such labels
// likewise) and a run whose
// sizes give more than KRMaxWeights weights ("Too many weights: n, at most
// m", an error as below) or an AutoSize side more than MaxSize values, the
// most a section holds ("Too many features: n, at most m"), and a set without
// samples ("No training samples"); RProp refuses a network without inputs
// there too ("No inputs"). A preparation that
// fails with a handled error ends the run: it returns 0, and as every refusal
// comes before the network changes, its sizes, scales, weights and trained
// flag stay as they were. Errors go to OnError; unless it sets
// Handled (or the trainer is designed) an EWYException is raised. With
// neither termination type selected a run stops after MaxIteration epochs;
// with ttEpsilon alone, an Epsilon not above 0 (which the change between
// epochs never falls below) refuses the run ("Epsilon must be above 0 when it
// alone ends the run", an error as above).
// Freeing the network or the trainer ends a run under way (on another
// thread) after the epoch in progress, the epochs so far returned and the
// network marked trained; the free waits until the run has left (not for a
// run on the freeing thread itself, whose own handler frees it). A run that
// would begin on a network or with a trainer that is going returns 0 at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "KRBasicClassifier.h"
#include "KRPropertyTypes.h"
#include "RZValuePins.h"

namespace Korvane {

enum TKRNeuronType : uint8_t { ntSigmoid, ntGaussian, ntIdentity, ntCustom };

using TKRAxonFunctionNotify = TMethodPointer<void(TObject* Sender, double& AValue)>;
using TKRAxonDerivativeNotify = TMethodPointer<void(TObject* Sender, double AValue, double& ADerivative)>;
using TKRAxonRangeNotify = TMethodPointer<void(TObject* Sender, double& AMinValue, double& AMaxValue)>;

// The activation and its derivative for a weighted sum (see the opening comment).
double KRAxonFunction(TKRNeuronType AType, double AValue, const TKRAxonFunctionNotify& AOnFunction,
                      TObject* ASender);
double KRAxonDerivative(TKRNeuronType AType, double AValue, const TKRAxonDerivativeNotify& AOnDerivative,
                        TObject* ASender);
// The sign of a double: -1, 0 or 1 (0 for not a number).
int8_t WYSign(double AValue);

class TKRNeuralNetworkLayer;
class TKRNeuralNetwork;
class TKRNeuralNetworkTrain;
class TKRNeuralNetworkNeuron;

// ---------------------------------------------------------------------------
// Views

class TKRNeuronElement {
public:
  explicit TKRNeuronElement(TKRNeuralNetworkNeuron* ANeuron) : FNeuron(ANeuron) {}
  TKRNeuralNetworkNeuron* Neuron() const { return FNeuron; }

protected:
  TKRNeuralNetworkNeuron* FNeuron;
};

class TKRAxon : public TKRNeuronElement {
public:
  using TKRNeuronElement::TKRNeuronElement;
  double Value() const;
};

class TKRSynapse : public TKRNeuronElement {
public:
  TKRSynapse(TKRNeuralNetworkNeuron* ANeuron, int32_t AIndex) : TKRNeuronElement(ANeuron), FIndex(AIndex) {}
  double Weight() const;
  void SetWeight(double AValue);

private:
  int32_t FIndex;
};

class TKRSynapses : public TKRNeuronElement {
public:
  using TKRNeuronElement::TKRNeuronElement;
  int32_t Count() const;
  // Views up to AIndex are made first; an index at or beyond Count is an index error.
  TKRSynapse* Items(int32_t AIndex);

private:
  std::vector<std::unique_ptr<TKRSynapse>> FItems;
};

class TKRNeuralNetworkNeuron {
public:
  TKRNeuralNetworkNeuron(TKRNeuralNetworkLayer* ALayer, int32_t AIndex)
      : FLayer(ALayer), FIndex(AIndex), FAxon(this), FSynapses(this) {}
  TKRNeuralNetworkLayer* Layer() const { return FLayer; }
  int32_t Index() const { return FIndex; }
  TKRAxon* Axon() { return &FAxon; }
  TKRSynapses* Synapses() { return &FSynapses; }
  double Bias() const;
  void SetBias(double AValue);

private:
  TKRNeuralNetworkLayer* FLayer;
  int32_t FIndex;
  TKRAxon FAxon;
  TKRSynapses FSynapses;
};

// ---------------------------------------------------------------------------
// Layers

class TKRNeuralNetworkLayer : public TObject {
  KV_CLASS(TKRNeuralNetworkLayer, TObject)
public:
  explicit TKRNeuralNetworkLayer(TKRNeuronType AType = ntSigmoid) : NeuronType(AType) {}
  int32_t Count() const { return int32_t(AxonArray.size()); }
  // All four arrays to AValue neurons (new ones 0, with no weights).
  void Resize(int32_t AValue);
  // Every weight vector to AValue entries (new ones 0).
  void ResizeWeights(int32_t AValue);
  // Views up to AIndex are made first; an index at or beyond Count is an index error.
  TKRNeuralNetworkNeuron* GetItem(int32_t AIndex);
  double AxonFunction(double AValue) { return KRAxonFunction(NeuronType, AValue, OnAxonFunction, this); }
  double AxonDerivative(double AValue) { return KRAxonDerivative(NeuronType, AValue, OnAxonDerivative, this); }

  std::vector<double> AxonArray;
  std::vector<double> DerivativeArray;
  std::vector<std::vector<double>> SynapseWArray;
  std::vector<double> Bias;
  TKRNeuronType NeuronType;
  TKRAxonFunctionNotify OnAxonFunction;
  TKRAxonDerivativeNotify OnAxonDerivative;

private:
  std::vector<std::unique_ptr<TKRNeuralNetworkNeuron>> FNeurons;
};

// The neuron layers in processing order (not owned).
using TKRNeuronLayers = std::vector<TKRNeuralNetworkLayer*>;

class TKRNeuralNetworkTerminalLayer;

// Indexed access to a terminal's slopes and offsets.
class TKRNeuralNetworkScales {
public:
  explicit TKRNeuralNetworkScales(TKRNeuralNetworkTerminalLayer* ALayer) : FLayer(ALayer) {}
  double GetSlope(int32_t AIndex) const;
  void SetSlope(int32_t AIndex, double AValue);
  double GetOffset(int32_t AIndex) const;
  void SetOffset(int32_t AIndex, double AValue);

private:
  TKRNeuralNetworkTerminalLayer* FLayer;
};

class TKRNeuralNetworkTerminalLayer : public TKRBasicClassifierTerminalLayer {
  KV_CLASS(TKRNeuralNetworkTerminalLayer, TKRBasicClassifierTerminalLayer)
public:
  using TKRBasicClassifierTerminalLayer::TKRBasicClassifierTerminalLayer;
  // The arrays to Count, then the owner's change (DoChange).
  void NotifyProp() override;
  // The arrays to Count (new entries 0).
  virtual void Dimension();
  TKRNeuralNetworkScales* Scales() { return &FScales; }

  std::vector<double> Slopes;
  std::vector<double> Offsets;

private:
  TKRNeuralNetworkScales FScales{this};
};

class TKRNeuralNetworkInputLayer : public TKRNeuralNetworkTerminalLayer {
  KV_CLASS(TKRNeuralNetworkInputLayer, TKRNeuralNetworkTerminalLayer)
public:
  using TKRNeuralNetworkTerminalLayer::TKRNeuralNetworkTerminalLayer;
  void Dimension() override;
  // The scaled inputs of the last forward pass.
  std::vector<double> AxonArray;
};

class TKRNeuralNetworkOutputLayer : public TKRNeuralNetworkTerminalLayer {
  KV_CLASS(TKRNeuralNetworkOutputLayer, TKRNeuralNetworkTerminalLayer)
public:
  TKRNeuralNetworkOutputLayer(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                              const TProc<>& AOnChange = nullptr);
  ~TKRNeuralNetworkOutputLayer() override;
  void Dimension() override;
  TKRNeuralNetworkLayer* Layer() const { return FLayer; }
  TKRNeuronType NeuronType() const;
  void SetNeuronType(TKRNeuronType AValue);
  TKRAxonFunctionNotify OnAxonFunction() const;
  void SetOnAxonFunction(const TKRAxonFunctionNotify& AValue);
  TKRAxonDerivativeNotify OnAxonDerivative() const;
  void SetOnAxonDerivative(const TKRAxonDerivativeNotify& AValue);
  TKRAxonRangeNotify OnRange() const { return FLock->GetAccess()->Getter(FOnRange); }
  void SetOnRange(const TKRAxonRangeNotify& AValue) { FLock->GetAccess()->Setter(FOnRange, AValue); }
  // The output neuron range (see the opening comment).
  double GetMinValue();
  double GetMaxValue();

  std::vector<double> InvSlopes;
  std::vector<double> InvOffsets;

private:
  TKRNeuralNetworkLayer* FLayer;
  TKRAxonRangeNotify FOnRange;
};

class TKRHiddenNeuronLayer : public TLockCollectionItem {
  KV_CLASS(TKRHiddenNeuronLayer, TLockCollectionItem)
public:
  explicit TKRHiddenNeuronLayer(TCollection* ACollection = nullptr);
  ~TKRHiddenNeuronLayer() override;
  void AfterConstruction() override;
  void Assign(TPersistent* ASource) override;
  void SetIndex(int32_t AValue) override;

  TKRNeuralNetwork* Network() const;
  TKRNeuralNetworkLayer* Layer() const { return FLayer; }
  int32_t CountNeurons() const { return FLock->GetAccess()->Getter(FCountNeurons); }
  void SetCountNeurons(int32_t AValue);
  TKRNeuronType NeuronType() const;
  void SetNeuronType(TKRNeuronType AValue);
  TKRAxonFunctionNotify OnAxonFunction() const;
  void SetOnAxonFunction(const TKRAxonFunctionNotify& AValue);
  TKRAxonDerivativeNotify OnAxonDerivative() const;
  void SetOnAxonDerivative(const TKRAxonDerivativeNotify& AValue);

private:
  // The layer to CountNeurons, then the network's DoChange.
  void NotifyProp();
  TKRNeuralNetworkLayer* FLayer;
  int32_t FCountNeurons = 5;
};

class TKRHiddenNeuronLayers : public TTypedOwnerComponentCollection<TKRNeuralNetwork, TKRHiddenNeuronLayer> {
  using TBase = TTypedOwnerComponentCollection<TKRNeuralNetwork, TKRHiddenNeuronLayer>;
  KV_CLASS(TKRHiddenNeuronLayers, TBase)
public:
  explicit TKRHiddenNeuronLayers(TKRNeuralNetwork* AOwner);

protected:
  void Notify(TCollectionItem* AItem, TCollectionNotification AAction) override;
};

// ---------------------------------------------------------------------------
// The network

class TKRNeuralNetwork : public TKRBasicEventClassifier {
  KV_CLASS(TKRNeuralNetwork, TKRBasicEventClassifier)
public:
  explicit TKRNeuralNetwork(TComponent* AOwner = nullptr);
  ~TKRNeuralNetwork() override;
  // Tells a trainer's run under way to end before the free waits for it.
  void BeginDestruction() override;
  void BeforeDestruction() override;
  void Loaded() override;

  TRZKRRealFeaturesSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TKRNeuralNetworkInputLayer* Inputs() const { return FInputs.Get(); }
  void SetInputs(TKRNeuralNetworkInputLayer* AValue) { FInputs->Assign(AValue); }
  TKRNeuralNetworkOutputLayer* Outputs() const { return FOutputs.Get(); }
  void SetOutputs(TKRNeuralNetworkOutputLayer* AValue) { FOutputs->Assign(AValue); }
  TKRHiddenNeuronLayers* HiddenLayers() const { return FHiddenLayers; }
  void SetHiddenLayers(TKRHiddenNeuronLayers* AValue) { FHiddenLayers->Assign(AValue); }
  // The neuron layers in processing order (read under the output lock).
  const TKRNeuronLayers& Layers() const { return FLayers; }

  void AddTrain(TKRNeuralNetworkTrain* ATrain);
  void RemoveTrain(TKRNeuralNetworkTrain* ATrain);
  std::vector<TKRNeuralNetworkTrain*> Trains() const;
  // Whether the network has begun to go: a trainer's run ends after the
  // epoch under way.
  bool TrainingStopped() const { return FTrainingStopped.load(); }

  void Clear() override;
  void DoChange();
  void ArrangeLayers();
  // The weights of the structure with AInputs inputs, the present hidden
  // layers and AOutputs outputs (a negative count is none).
  int64_t WeightCount(int32_t AInputs, int32_t AOutputs) const;
  // The forward pass; false (and nothing computed) for a vector of another
  // length than the input count. AClass: -1 when no output is a number.
  bool IntPredict(const Ref<IWYRealBuffer>& AFeatures, bool ACalcDerivatives, Ref<IWYRealBuffer>& AResult,
                  int32_t& AClass);
  void IntProcess(const Ref<IWYRealBuffer>& AFeatures) override;
  bool HasTraining() override;
  void SetTrained(bool AValue);
  void ReadTrainedData(TReader* AReader) override;
  void WriteTrainedData(TWriter* AWriter) override;

private:
  friend class TKRHiddenNeuronLayers;
  bool IsHiddenLayersStored() const;
  void Rebuild(TCollectionItem* ALeaving);

  Ref<TRZKRRealFeaturesSourcePin> FOutputPin;
  TOwnedMember<TKRNeuralNetworkInputLayer> FInputs{this, FLock, [this] { DoChange(); }};
  TOwnedMember<TKRNeuralNetworkOutputLayer> FOutputs{this, FLock, [this] { DoChange(); }};
  TKRHiddenNeuronLayers* FHiddenLayers = nullptr;
  TKRNeuronLayers FLayers;
  std::vector<TKRNeuralNetworkTrain*> FTrains;
  std::atomic<bool> FTrainingStopped{false};
  bool FTrained = false;
  // The structure is beyond KRMaxWeights: no weight vectors.
  bool FTooManyWeights = false;
};

// ---------------------------------------------------------------------------
// Trainers

class TKRNeuralNetworkTrainingBasicWeights : public TLockPersistent {
  KV_CLASS(TKRNeuralNetworkTrainingBasicWeights, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  bool Init() const { return FLock->GetAccess()->Getter(FInit); }
  void SetInit(bool AValue) { FLock->GetAccess()->Setter(FInit, AValue); }

private:
  bool FInit = true;
};

class TKRNeuralNetworkTrainingWeights : public TKRNeuralNetworkTrainingBasicWeights {
  KV_CLASS(TKRNeuralNetworkTrainingWeights, TKRNeuralNetworkTrainingBasicWeights)
public:
  using TKRNeuralNetworkTrainingBasicWeights::TKRNeuralNetworkTrainingBasicWeights;
  // Both: 0 becomes 1e-7, then kept in 0..1.
  double Scale() const { return FLock->GetAccess()->Getter(FScale); }
  void SetScale(double AValue);
  double Moment() const { return FLock->GetAccess()->Getter(FMoment); }
  void SetMoment(double AValue);

private:
  double FScale = 0.1;
  double FMoment = 0.1;
};

class TKRNeuralNetworkTrainingDeltaWeights : public TKRNeuralNetworkTrainingBasicWeights {
  KV_CLASS(TKRNeuralNetworkTrainingDeltaWeights, TKRNeuralNetworkTrainingBasicWeights)
public:
  using TKRNeuralNetworkTrainingBasicWeights::TKRNeuralNetworkTrainingBasicWeights;
  double Initial() const { return FLock->GetAccess()->Getter(FInitial); }
  void SetInitial(double AValue) { FLock->GetAccess()->Setter(FInitial, AValue); }
  double Plus() const { return FLock->GetAccess()->Getter(FPlus); }
  void SetPlus(double AValue) { FLock->GetAccess()->Setter(FPlus, AValue); }
  double Minus() const { return FLock->GetAccess()->Getter(FMinus); }
  void SetMinus(double AValue) { FLock->GetAccess()->Setter(FMinus, AValue); }
  double Min() const { return FLock->GetAccess()->Getter(FMin); }
  void SetMin(double AValue) { FLock->GetAccess()->Setter(FMin, AValue); }
  double Max() const { return FLock->GetAccess()->Getter(FMax); }
  void SetMax(double AValue) { FLock->GetAccess()->Setter(FMax, AValue); }

private:
  double FInitial = 0.1;
  double FPlus = 1.2;
  double FMinus = 0.5;
  double FMin = 2.2250738585072014e-308;
  double FMax = 50;
};

class TKRNeuralNetworkTrain : public TLockComponent {
  KV_CLASS(TKRNeuralNetworkTrain, TLockComponent)
public:
  explicit TKRNeuralNetworkTrain(TComponent* AOwner = nullptr);
  ~TKRNeuralNetworkTrain() override;
  // Tells its runs under way to end and waits until they have left, before
  // anything they use goes.
  void BeginDestruction() override;
  void BeforeDestruction() override;

  TRZKRRealTrainingSinkPin* InputPin() const { return FInputPin.Get(); }
  TRZIntRangedSourcePin* ProgressPin() const { return FProgressPin.Get(); }
  TKRNeuralNetwork* NeuralNetwork() const { return FLock->GetAccess()->Getter(FNeuralNetwork); }
  void SetNeuralNetwork(TKRNeuralNetwork* AValue);
  TKRTerminationCriteria* TerminationCriteria() const { return FTerminationCriteria.Get(); }
  void SetTerminationCriteria(TKRTerminationCriteria* AValue) { FTerminationCriteria->Assign(AValue); }
  bool NormalizeTrainingWeights() const { return FLock->GetAccess()->Getter(FNormalizeTrainingWeights); }
  void SetNormalizeTrainingWeights(bool AValue) { FLock->GetAccess()->Setter(FNormalizeTrainingWeights, AValue); }
  bool ScaleInputs() const { return FLock->GetAccess()->Getter(FScaleInputs); }
  void SetScaleInputs(bool AValue) { FLock->GetAccess()->Setter(FScaleInputs, AValue); }
  bool ScaleOutputs() const { return FLock->GetAccess()->Getter(FScaleOutputs); }
  void SetScaleOutputs(bool AValue) { FLock->GetAccess()->Setter(FScaleOutputs, AValue); }
  TKVProgressEvent OnProgress() const { return FLock->GetAccess()->Getter(FOnProgress); }
  void SetOnProgress(const TKVProgressEvent& AValue) { FLock->GetAccess()->Setter(FOnProgress, AValue); }
  TWYErrorEvent OnError() const { return FLock->GetAccess()->Getter(FOnError); }
  void SetOnError(const TWYErrorEvent& AValue) { FLock->GetAccess()->Setter(FOnError, AValue); }

  // Every form returns the number of epochs run.
  int32_t Train(const Ref<IKRTrainingDataArray>& AData);
  int32_t Train(const Ref<IWYRealBufferArray>& AFeatures, const Ref<IWYRealBufferArray>& AResponses);
  int32_t Train(const Ref<IWYRealBufferArray>& AFeatures, const Ref<IWYRealBufferArray>& AResponses,
                const Ref<IWYRealBuffer>& ASampleWeights);
  int32_t Train(const std::vector<Ref<IWYRealBuffer>>& AFeatures, const std::vector<Ref<IWYRealBuffer>>& AResponses);
  int32_t Train(const std::vector<Ref<IWYRealBuffer>>& AFeatures, const std::vector<Ref<IWYRealBuffer>>& AResponses,
                const std::vector<double>& AWeights);

  // The pieces of a run (public for the tests of each step); each expects
  // the network's output lock held and a network attached.
  // ARunWeights: the sample weights the run uses (ASampleWeights itself, or
  // their normalised copy).
  bool PrepareTrain(const Ref<IWYRealBufferArray>& AFeatures, const Ref<IWYRealBufferArray>& AResponses,
                    const Ref<IWYRealBuffer>& ASampleWeights, Ref<IWYRealBuffer>& ARunWeights);
  // ANormalized: a new buffer of each weight times 1 / their sum (0 for a sum
  // up to the smallest normal double), nil without weights or on a negative
  // weight (refused with "Negative Sample Weight"); ASampleWeights stays as it is.
  bool NormalizeSampleWeights(const Ref<IWYRealBuffer>& ASampleWeights, Ref<IWYRealBuffer>& ANormalized);
  void DoScaleInputs(const Ref<IWYRealBufferArray>& AFeatures);
  bool DoScaleOutputs(const Ref<IWYRealBufferArray>& AResponses);
  bool CheckOutputs(const Ref<IWYRealBufferArray>& AResponses);
  void IntInitWeights();
  void ReportProgress(int32_t AEpochs, double AError);
  // Reports AText (see the opening comment); false when handled.
  void Error(const String& AText);
  // Whether a run goes on after AEpochs epochs.
  bool Continues(int32_t AEpochs);
  // Whether an epoch's error change ends the run.
  bool Converged(double AChange);
  // Whether a run on ANetwork ends before its next epoch: the trainer or the
  // network has begun to go.
  bool Stopped(const TKRNeuralNetwork* ANetwork) const { return FStopRuns.load() || ANetwork->TrainingStopped(); }

protected:
  virtual int32_t IntTrain(const Ref<IWYRealBufferArray>& AFeatures, const Ref<IWYRealBufferArray>& AResponses,
                           const Ref<IWYRealBuffer>& ASampleWeights) = 0;
  virtual bool GetInitWeights() = 0;
  // Whether a run refuses a network without inputs ("No inputs", in the
  // preparation before anything changes).
  virtual bool NeedsInputs() const { return false; }
  // The sample count of a run: the features' count, with a response for each (else "Wrong number of features").
  static int32_t CheckedSampleCount(const Ref<IWYRealBufferArray>& AFeatures, const Ref<IWYRealBufferArray>& AResponses);
  // IntTrain counted as a run under way (see BeginDestruction).
  int32_t Run(const Ref<IWYRealBufferArray>& AFeatures, const Ref<IWYRealBufferArray>& AResponses,
              const Ref<IWYRealBuffer>& ASampleWeights);

  Ref<TRZKRRealTrainingSinkPin> FInputPin;
  Ref<TRZIntRangedSourcePin> FProgressPin;
  TKRNeuralNetwork* FNeuralNetwork = nullptr;
  TOwnedMember<TKRTerminationCriteria> FTerminationCriteria{this, FLock, nullptr};
  bool FNormalizeTrainingWeights = false;
  bool FScaleInputs = true;
  bool FScaleOutputs = true;
  TKVProgressEvent FOnProgress;
  TWYErrorEvent FOnError;
  double FFirstError = -1;
  std::atomic<bool> FStopRuns{false};
  std::mutex FRunsMutex;
  std::condition_variable FRunsEnded;
  // The thread of each run under way.
  std::vector<std::thread::id> FRunThreads;
};

class TKRNeuralNetworkBackpropTrain : public TKRNeuralNetworkTrain {
  KV_CLASS(TKRNeuralNetworkBackpropTrain, TKRNeuralNetworkTrain)
public:
  using TKRNeuralNetworkTrain::TKRNeuralNetworkTrain;
  TKRNeuralNetworkTrainingWeights* Weights() const { return FWeights.Get(); }
  void SetWeights(TKRNeuralNetworkTrainingWeights* AValue) { FWeights->Assign(AValue); }

  // A test hook: each epoch's visiting order before it is visited.
  std::function<void(int32_t AEpoch, const std::vector<int32_t>& AOrder)> OnEpochOrder;

protected:
  int32_t IntTrain(const Ref<IWYRealBufferArray>& AFeatures, const Ref<IWYRealBufferArray>& AResponses,
                   const Ref<IWYRealBuffer>& ASampleWeights) override;
  bool GetInitWeights() override { return FWeights->Init(); }

private:
  TOwnedMember<TKRNeuralNetworkTrainingWeights> FWeights{this, FLock, nullptr};
};

// The steps of one RProp update (a weight or a bias): see the unit of the trainer.
void KRRPropStep(double AGradient, int8_t& APrevSign, double& AStep, double& AValue, double APlus, double AMinus,
                 double AMin, double AMax);

class TKRNeuralNetworkRPropTrain : public TKRNeuralNetworkTrain {
  KV_CLASS(TKRNeuralNetworkRPropTrain, TKRNeuralNetworkTrain)
public:
  using TKRNeuralNetworkTrain::TKRNeuralNetworkTrain;
  TKRNeuralNetworkTrainingDeltaWeights* Weights() const { return FWeights.Get(); }
  void SetWeights(TKRNeuralNetworkTrainingDeltaWeights* AValue) { FWeights->Assign(AValue); }
  // The chunk size for AInputs inputs and ASamples samples: trunc(65536 / 2n) in 1..N.
  static int32_t ChunkSize(int32_t AInputs, int32_t ASamples);

protected:
  int32_t IntTrain(const Ref<IWYRealBufferArray>& AFeatures, const Ref<IWYRealBufferArray>& AResponses,
                   const Ref<IWYRealBuffer>& ASampleWeights) override;
  bool GetInitWeights() override { return FWeights->Init(); }
  bool NeedsInputs() const override { return true; }

private:
  TOwnedMember<TKRNeuralNetworkTrainingDeltaWeights> FWeights{this, FLock, nullptr};
};

namespace KRNeuralNetwork {
void RegisterPkg();
}

} // namespace Korvane
