// The perceptron's trainers: the preparation's steps (sample weights, input
// and output scaling, refused vectors, ranges and endless epsilon runs),
// progress and termination, the RProp step rule and chunk size, the shuffle,
// and learning: XOR, iris with both trainers and digits with RProp.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include "FreeOnceTestSupport.h"
#include "HangGuardTestSupport.h"
#include "KRNeuralNetwork.h"
#include "MindrelTestSupport.h"
#include "System.Random.h"
#include "System.SysUtils.h"
#include "WaitTestSupport.h"

namespace Korvane::Testing {
namespace {

using TNetwork = std::unique_ptr<TKRNeuralNetwork, TFree>;
using TBackprop = std::unique_ptr<TKRNeuralNetworkBackpropTrain, TFree>;
using TRProp = std::unique_ptr<TKRNeuralNetworkRPropTrain, TFree>;

// Restores the shared weight generator's seed.
struct TRngSeed {
  explicit TRngSeed(uint32_t ASeed) : Saved(KRRealRngSeed()) { KRSetRealRngSeed(ASeed); }
  ~TRngSeed() { KRSetRealRngSeed(Saved); }
  uint32_t Saved;
};

TNetwork MakeNetwork(int32_t AInputs, int32_t AOutputs, const std::vector<int32_t>& AHidden = {}) {
  TNetwork net(TKRNeuralNetwork::Create(nullptr));
  net->Inputs()->SetSize(AInputs);
  net->Outputs()->SetSize(AOutputs);
  for (int32_t count : AHidden) net->HiddenLayers()->Add()->SetCountNeurons(count);
  return net;
}

std::vector<Ref<IWYRealBuffer>> Vectors(const TRows& ARows) {
  std::vector<Ref<IWYRealBuffer>> out;
  for (const auto& row : ARows) out.push_back(RealVector(row));
  return out;
}

Ref<IWYRealBufferArray> Array(const TRows& ARows) {
  return Ref<IWYRealBufferArray>(static_cast<IWYRealBufferArray*>(TWYRealBufferList::CreateData(Vectors(ARows))));
}

// What OnError and OnProgress were given.
struct TRecorder {
  void Error(TObject*, const String& AText, int32_t, bool& AHandled) {
    Errors.push_back(AText);
    AHandled = Handle;
  }
  void Progress(TObject*, int64_t AStart, int64_t AEnd, int64_t ACurrent) {
    EXPECT_EQ(AStart, 0);
    Ends.push_back(AEnd);
    Values.push_back(ACurrent);
  }
  bool Handle = true;
  std::vector<String> Errors;
  std::vector<int64_t> Ends, Values;
};

template <class T> std::unique_ptr<T, TFree> Trainer(TKRNeuralNetwork* ANet, TRecorder* ARecorder = nullptr) {
  std::unique_ptr<T, TFree> train(T::Create(nullptr));
  train->SetNeuralNetwork(ANet);
  if (ARecorder) {
    train->SetOnError(TWYErrorEvent(ARecorder, &TRecorder::Error));
    train->SetOnProgress(TKVProgressEvent(ARecorder, &TRecorder::Progress));
  }
  return train;
}

// The share of rows whose largest output is at the label.
double Accuracy(TKRNeuralNetwork* ANet, const TRows& ARows, const std::vector<double>& ALabels) {
  int32_t right = 0;
  for (size_t i = 0; i < ARows.size(); ++i) {
    Ref<IWYRealBuffer> result;
    int32_t cls = -1;
    EXPECT_TRUE(ANet->IntPredict(RealVector(ARows[i]), false, result, cls));
    right += cls == int32_t(ALabels[i]);
  }
  return double(right) / double(ARows.size());
}

TRows OneHot(const std::vector<double>& ALabels, int32_t AClasses) {
  TRows out;
  for (double label : ALabels) {
    out.emplace_back(size_t(AClasses), 0.0);
    out.back()[size_t(label)] = 1;
  }
  return out;
}

TEST(NeuralNetworkPreparation, SampleWeightsAndScales) {
  TNetwork net = MakeNetwork(2, 1);
  TRecorder recorder;
  TRProp train = Trainer<TKRNeuralNetworkRPropTrain>(net.get(), &recorder);
  // The normalised weights come in a buffer of their own; the given one stays.
  const struct {
    std::vector<double> Weights, Normalised;
    bool Refused;
  } weights[] = {{{1, 3}, {0.25, 0.75}, false}, {{0, 0}, {0, 0}, false}, {{1, -1}, {}, true}};
  for (const auto& w : weights) {
    Ref<IWYRealBuffer> buffer = RealVector(w.Weights);
    Ref<IWYRealBuffer> normalised;
    recorder.Errors.clear();
    EXPECT_EQ(train->NormalizeSampleWeights(buffer, normalised), !w.Refused);
    EXPECT_EQ(std::vector<double>(buffer->Read(), buffer->Read() + 2), w.Weights);
    if (w.Refused) {
      EXPECT_FALSE(normalised);
    } else {
      ASSERT_TRUE(normalised);
      EXPECT_EQ(std::vector<double>(normalised->Read(), normalised->Read() + normalised->GetSize()), w.Normalised);
    }
    EXPECT_EQ(recorder.Errors, w.Refused ? std::vector<String>{"Negative Sample Weight"} : std::vector<String>{});
  }
  // Output scaling onto -0.95..0.95, and back.
  const struct {
    std::vector<double> Responses;
    double InvSlope, InvOffset, Slope, Offset;
  } outputs[] = {{{5, 5, 5, 5}, 1, -5, 1, 5}, {{0, 10, 4, 7}, 0.19, -0.95, 1 / 0.19, 0.95 / 0.19}};
  for (const auto& o : outputs) {
    TRows responses;
    for (double r : o.Responses) responses.push_back({r});
    EXPECT_TRUE(train->DoScaleOutputs(Array(responses)));
    TKRNeuralNetworkOutputLayer* out = net->Outputs();
    EXPECT_NEAR(out->InvSlopes[0], o.InvSlope, 1e-15);
    EXPECT_NEAR(out->InvOffsets[0], o.InvOffset, 1e-15);
    EXPECT_NEAR(out->Slopes[0], o.Slope, 1e-14);
    EXPECT_NEAR(out->Offsets[0], o.Offset, 1e-14);
  }
  // Standardised inputs: a constant feature 2 gets slope 1, offset -2.
  train->DoScaleInputs(Array({{2, 1}, {2, 3}, {2, 5}, {2, 7}}));
  EXPECT_EQ(net->Inputs()->Slopes[0], 1);
  EXPECT_EQ(net->Inputs()->Offsets[0], -2);
  EXPECT_NEAR(net->Inputs()->Slopes[1], 1 / std::sqrt(5.0), 1e-15);
  EXPECT_NEAR(net->Inputs()->Offsets[1], -4 / std::sqrt(5.0), 1e-15);
}

// Standardisation of features far from 0 (times in seconds since 1970, half
// a second apart): the mean and deviation of every value, exact here. The
// mean square less the squared mean gave a variance of 512 for 208.3125.
TEST(NeuralNetworkPreparation, InputsFarFromZeroAreStandardisedByTheirTrueSpread) {
  TNetwork net = MakeNetwork(2, 1);
  TRProp train = Trainer<TKRNeuralNetworkRPropTrain>(net.get());
  TRows rows;
  for (int32_t i = 0; i < 100; ++i) rows.push_back({1.7e9 + 0.5 * i, -3.0 + 0.5 * i});
  train->DoScaleInputs(Array(rows));
  const double deviation = std::sqrt(208.3125);
  const double means[] = {1700000024.75, 21.75};
  for (size_t j = 0; j < 2; ++j) {
    SCOPED_TRACE(testing::Message() << "feature " << j);
    EXPECT_NEAR(net->Inputs()->Slopes[j], 1 / deviation, 1e-15);
    EXPECT_NEAR(net->Inputs()->Offsets[j], -means[j] / deviation, 1e-15 * means[j] / deviation);
  }
}

// The hidden layers' start weights are spread by the sum of their
// magnitudes (each neuron's weights then add up to 1 in absolute value); the
// output layer keeps the plain draws in [-1, 1].
TEST(NeuralNetworkPreparation, StartWeightsDivideByTheSumOfMagnitudes) {
  TRngSeed seed(21);
  TNetwork net = MakeNetwork(6, 2, {5, 4});
  TRProp train = Trainer<TKRNeuralNetworkRPropTrain>(net.get());
  for (int32_t round = 0; round < 20; ++round) {
    train->IntInitWeights();
    for (size_t l = 0; l + 1 < net->Layers().size(); ++l)
      for (const std::vector<double>& w : net->Layers()[l]->SynapseWArray) {
        double sum = 0;
        for (double v : w) sum += std::fabs(v);
        EXPECT_NEAR(sum, 1, 1e-12) << round << " " << l;
      }
    for (const std::vector<double>& w : net->Layers().back()->SynapseWArray)
      for (double v : w) EXPECT_TRUE(v >= -1 && v <= 1);
  }
}

TEST(NeuralNetworkPreparation, RefusedRunsEndWithoutTraining) {
  TNetwork net = MakeNetwork(2, 1, {3});
  TRecorder recorder;
  TRProp train = Trainer<TKRNeuralNetworkRPropTrain>(net.get(), &recorder);
  train->SetNormalizeTrainingWeights(true);
  const TRows x = {{0, 1}, {1, 0}};
  const TRows y = {{0}, {1}};
  // A handled error ends the run: 0 epochs, still untrained.
  EXPECT_EQ(train->Train(Vectors(x), Vectors(y), {1, -1}), 0);
  EXPECT_EQ(recorder.Errors, std::vector<String>{"Negative Sample Weight"});
  EXPECT_FALSE(net->HasTraining());
  // Unhandled it raises.
  recorder.Handle = false;
  EXPECT_THROW(train->Train(Vectors(x), Vectors(y), {1, -1}), EWYException);
  recorder.Handle = true;
  // Zero-width output ranges are refused instead of dividing by 0.
  for (TKRNeuronType type : {ntIdentity, ntCustom}) {
    net->Outputs()->SetNeuronType(type);
    recorder.Errors.clear();
    EXPECT_EQ(train->Train(Vectors(x), Vectors(y)), 0);
    EXPECT_EQ(recorder.Errors, std::vector<String>{"Zero output range"});
    EXPECT_FALSE(net->HasTraining());
  }
  net->Outputs()->SetNeuronType(ntSigmoid);
  // Vectors of another length than the inputs (or responses than the outputs): nothing changes.
  std::vector<std::vector<double>> before;
  for (TKRNeuralNetworkLayer* layer : net->Layers()) before.push_back(layer->Bias);
  for (const auto& [fx, fy] : {std::pair<TRows, TRows>{{{0, 1}, {1}}, y}, {{{0, 1, 2}, {1, 0, 2}}, y}, {x, {{0}, {1, 2}}}}) {
    EXPECT_THROW(train->Train(Vectors(fx), Vectors(fy)), EWYException);
    std::vector<std::vector<double>> after;
    for (TKRNeuralNetworkLayer* layer : net->Layers()) after.push_back(layer->Bias);
    EXPECT_EQ(after, before);
  }
  // RProp without inputs.
  TNetwork empty = MakeNetwork(0, 1);
  TRProp none = Trainer<TKRNeuralNetworkRPropTrain>(empty.get(), &recorder);
  recorder.Errors.clear();
  EXPECT_EQ(none->Train(Vectors({{}, {}}), Vectors(y)), 0);
  EXPECT_EQ(recorder.Errors, std::vector<String>{"No inputs"});
  // Without a network nothing runs.
  train->SetNeuralNetwork(nullptr);
  EXPECT_EQ(train->Train(Vectors(x), Vectors(y)), 0);
}

// A run that only the epsilon ends, with an Epsilon the change between epochs
// never falls below, is refused before its first epoch for both trainers (its
// progress handler gives up after 1000 epochs, where the run would go on for
// ever); beside the iteration count the same Epsilon runs its MaxIteration.
TEST(NeuralNetworkPreparation, AnEpsilonThatCannotEndARunIsRefused) {
  const TRows x = {{0, 1}, {1, 0}, {1, 1}};
  const TRows y = {{0}, {1}, {1}};
  struct TEndless {
    void Progress(TObject*, int64_t, int64_t, int64_t) {
      if (++Epochs >= 1000) throw std::runtime_error("the run goes on past 1000 epochs");
    }
    int64_t Epochs = 0;
  };
  for (bool rprop : {true, false})
    for (double epsilon : {0.0, -1.0, -std::numeric_limits<double>::infinity()}) {
      SCOPED_TRACE(String(rprop ? "RProp" : "backpropagation") + ", Epsilon " + std::to_string(epsilon));
      TNetwork net = MakeNetwork(2, 1, {3});
      TRecorder recorder;
      std::unique_ptr<TKRNeuralNetworkTrain, TFree> train(
          rprop ? static_cast<TKRNeuralNetworkTrain*>(Trainer<TKRNeuralNetworkRPropTrain>(net.get(), &recorder).release())
                : Trainer<TKRNeuralNetworkBackpropTrain>(net.get(), &recorder).release());
      TEndless endless;
      train->SetOnProgress(TKVProgressEvent(&endless, &TEndless::Progress));
      train->TerminationCriteria()->SetEpsilon(epsilon);
      train->TerminationCriteria()->SetTerminationTypes({ttEpsilon});
      try {
        EXPECT_EQ(train->Train(Vectors(x), Vectors(y)), 0);
      } catch (const std::runtime_error& e) {
        ADD_FAILURE() << e.what();
      }
      EXPECT_EQ(recorder.Errors, std::vector<String>{"Epsilon must be above 0 when it alone ends the run"});
      EXPECT_FALSE(net->HasTraining());
      // Unhandled it raises.
      recorder.Handle = false;
      EXPECT_THROW(train->Train(Vectors(x), Vectors(y)), EWYException);
      recorder.Handle = true;
      endless.Epochs = 0;
      train->TerminationCriteria()->SetTerminationTypes({ttEpsilon, ttIteration});
      train->TerminationCriteria()->SetMaxIteration(7);
      EXPECT_EQ(train->Train(Vectors(x), Vectors(y)), 7);
      EXPECT_TRUE(net->HasTraining());
    }
}

// A run whose vectors give the network more than KRMaxWeights weights (AutoSize
// inputs and outputs, 65,536 of each: 32 GiB) is refused before the sizes change.
TEST(NeuralNetworkPreparation, RunsOfTooManyWeightsAreRefused) {
  constexpr int32_t most = TKRBasicClassifierTerminalLayer::MaxSize;
  TNetwork net = MakeNetwork(2, 1);
  net->Inputs()->SetAutoSize(true);
  net->Outputs()->SetAutoSize(true);
  TRecorder recorder;
  TRProp train = Trainer<TKRNeuralNetworkRPropTrain>(net.get(), &recorder);
  const TRows x(2, std::vector<double>(size_t(most), 0.5)), y(2, std::vector<double>(size_t(most), 0.25));
  EXPECT_EQ(train->Train(Vectors(x), Vectors(y)), 0);
  EXPECT_EQ(recorder.Errors, std::vector<String>{"Too many weights: 4294967296, at most 268435456"});
  EXPECT_EQ(net->Inputs()->CurrentSize(), 0);
  EXPECT_EQ(net->Outputs()->CurrentSize(), 0);
  EXPECT_FALSE(net->HasTraining());
  recorder.Handle = false;
  EXPECT_THROW(train->Train(Vectors(x), Vectors(y)), EWYException);
  EXPECT_EQ(net->Inputs()->CurrentSize(), 0);
}

// AutoSize takes the longest vector as the count, and a trained section holds
// at most MaxSize inputs and as many outputs: a run on longer vectors is
// refused before the sizes change (it trained, and the file saved then did
// not read back: "input count 65537 above 65536"); at MaxSize it trains and
// reads back.
TEST(NeuralNetworkPreparation, RunsOfMoreFeaturesThanASectionHoldsAreRefused) {
  constexpr int32_t most = TKRBasicClassifierTerminalLayer::MaxSize;
  const struct {
    int32_t Inputs, Outputs;
    const char* Error;
  } cases[] = {{most + 1, 1, "Too many features: 65537, at most 65536"},
               {1, most + 1, "Too many features: 65537, at most 65536"},
               {most, 1, nullptr},
               {1, most, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Inputs << " inputs, " << c.Outputs << " outputs");
    TNetwork net = MakeNetwork(2, 1);
    net->Inputs()->SetAutoSize(true);
    net->Outputs()->SetAutoSize(true);
    TRecorder recorder;
    TRProp train = Trainer<TKRNeuralNetworkRPropTrain>(net.get(), &recorder);
    train->TerminationCriteria()->SetTerminationTypes({ttIteration});
    train->TerminationCriteria()->SetMaxIteration(2);
    const TRows x = {std::vector<double>(size_t(c.Inputs), 0.5), std::vector<double>(size_t(c.Inputs), 0.25)};
    const TRows y = {std::vector<double>(size_t(c.Outputs), 0.0), std::vector<double>(size_t(c.Outputs), 1.0)};
    if (c.Error) {
      EXPECT_EQ(train->Train(Vectors(x), Vectors(y)), 0);
      EXPECT_EQ(recorder.Errors, std::vector<String>{c.Error});
      EXPECT_EQ(net->Inputs()->CurrentSize(), 0);
      EXPECT_EQ(net->Outputs()->CurrentSize(), 0);
      EXPECT_FALSE(net->HasTraining());
      recorder.Handle = false;
      EXPECT_THROW(train->Train(Vectors(x), Vectors(y)), EWYException);
      continue;
    }
    EXPECT_EQ(train->Train(Vectors(x), Vectors(y)), 2);
    EXPECT_TRUE(recorder.Errors.empty());
    TNetwork copy = MakeNetwork(2, 1);
    copy->Inputs()->SetAutoSize(true);
    copy->Outputs()->SetAutoSize(true);
    const TBytes saved = Saved(net.get());
    ASSERT_NO_THROW(Load(copy.get(), saved));
    EXPECT_EQ(Saved(copy.get()), saved);
  }
}

// Everything a run's preparation may change: sizes, scales and weights.
struct TNetworkState {
  explicit TNetworkState(TKRNeuralNetwork* ANet)
      : Inputs(ANet->Inputs()->GetCount()), InSlopes(ANet->Inputs()->Slopes), InOffsets(ANet->Inputs()->Offsets),
        OutSlopes(ANet->Outputs()->Slopes), OutOffsets(ANet->Outputs()->Offsets),
        InvSlopes(ANet->Outputs()->InvSlopes), InvOffsets(ANet->Outputs()->InvOffsets) {
    for (TKRNeuralNetworkLayer* layer : ANet->Layers()) {
      Biases.push_back(layer->Bias);
      Weights.push_back(layer->SynapseWArray);
    }
  }
  bool operator==(const TNetworkState&) const = default;
  int32_t Inputs;
  std::vector<double> InSlopes, InOffsets, OutSlopes, OutOffsets, InvSlopes, InvOffsets;
  std::vector<std::vector<double>> Biases;
  std::vector<std::vector<std::vector<double>>> Weights;
};

// A trained network whose further run is refused by the output checks, by a
// value or a response that is not a finite number, or by a set without
// samples, keeps its scales, sizes and weights (and stays trained), with
// either trainer: the checks come before the preparation changes anything. A set without samples trained nothing and marked the
// network trained (its AutoSize inputs went to none and RProp then reported
// "No inputs"; backpropagation zeroed the input scales).
TEST(NeuralNetworkPreparation, RefusedRunsLeaveATrainedNetworkAsItWas) {
  const TRows x = {{0, 1}, {1, 0}, {1, 1}, {0, 0}};
  const TRows y = {{0}, {1}, {0.5}, {0.25}};
  const TRows wide = {{3, 1, 7}, {1, 5, 2}, {4, 4, 0}, {9, 2, 1}};
  const struct {
    const char* Name;
    bool ScaleOutputs;
    TKRNeuronType Type;
    TRows Features, Responses;
    String Error;
  } cases[] = {
      {"responses outside the kept map", false, ntSigmoid, {{5, -3}, {2, 8}, {0, 1}, {1, 1}}, {{40}, {-7}, {0}, {1}},
       "Some of new output training vector components run exceed the original range too much."},
      {"responses outside the kept map, inputs of another count", false, ntSigmoid, wide, {{40}, {-7}, {0}, {1}},
       "Some of new output training vector components run exceed the original range too much."},
      {"zero output range", true, ntCustom, {{5, -3}, {2, 8}, {0, 1}, {1, 1}}, y, "Zero output range"},
      {"no samples", true, ntSigmoid, {}, {}, "No training samples"},
      {"no samples, the kept map", false, ntSigmoid, {}, {}, "No training samples"},
      // Each trained: the scaling passed the value by (or took it into an input's
      // scale) and every weight became not a number.
      {"a response that is not a number", true, ntSigmoid, x, {{0}, {1}, {std::nan("")}, {0.25}},
       "Response of sample 2 is not a finite number"},
      {"a response that is not a number, the kept map", false, ntSigmoid, x, {{0}, {std::nan("")}, {0.5}, {0.25}},
       "Response of sample 1 is not a finite number"},
      {"an infinite response", true, ntSigmoid, x, {{0}, {1}, {0.5}, {-std::numeric_limits<double>::infinity()}},
       "Response of sample 3 is not a finite number"},
      {"a value that is not a number", true, ntSigmoid, {{0, 1}, {std::nan(""), 0}, {1, 1}, {0, 0}}, y,
       "Value of sample 1 is not a finite number"},
      {"an infinite value", true, ntSigmoid, {{0, 1}, {1, 0}, {1, std::numeric_limits<double>::infinity()}, {0, 0}}, y,
       "Value of sample 2 is not a finite number"},
  };
  for (const auto& c : cases)
    for (bool rprop : {true, false}) {
      SCOPED_TRACE(String(c.Name) + (rprop ? ", RProp" : ", backpropagation"));
      TRngSeed seed(9);
      TNetwork net = MakeNetwork(2, 1, {3});
      net->Inputs()->SetAutoSize(true);
      TRProp first = Trainer<TKRNeuralNetworkRPropTrain>(net.get());
      first->TerminationCriteria()->SetTerminationTypes({ttIteration});
      first->TerminationCriteria()->SetMaxIteration(5);
      ASSERT_EQ(first->Train(Vectors(x), Vectors(y)), 5);
      ASSERT_TRUE(net->HasTraining());
      net->Outputs()->SetNeuronType(c.Type);
      const TNetworkState before(net.get());
      TRecorder recorder;
      std::unique_ptr<TKRNeuralNetworkTrain, TFree> again(
          rprop ? static_cast<TKRNeuralNetworkTrain*>(Trainer<TKRNeuralNetworkRPropTrain>(net.get(), &recorder).release())
                : Trainer<TKRNeuralNetworkBackpropTrain>(net.get(), &recorder).release());
      again->SetScaleOutputs(c.ScaleOutputs);
      EXPECT_EQ(again->Train(Vectors(c.Features), Vectors(c.Responses)), 0);
      EXPECT_EQ(recorder.Errors, std::vector<String>{c.Error});
      EXPECT_TRUE(net->HasTraining());
      EXPECT_TRUE(TNetworkState(net.get()) == before);
    }
}

// RProp refuses a network without inputs before the preparation changes it,
// as every other refusal: it reported "No inputs" only after the output
// scales and the weights were drawn anew (a network backpropagation trained
// without inputs lost its training that way, still marked trained).
TEST(NeuralNetworkPreparation, RPropRefusesNoInputsBeforeAnythingChanges) {
  TRngSeed seed(3);
  TNetwork net = MakeNetwork(0, 1, {3});
  TBackprop first = Trainer<TKRNeuralNetworkBackpropTrain>(net.get());
  first->TerminationCriteria()->SetTerminationTypes({ttIteration});
  first->TerminationCriteria()->SetMaxIteration(3);
  const TRows none = {{}, {}, {}};
  const TRows y = {{0}, {1}, {0.5}};
  ASSERT_EQ(first->Train(Vectors(none), Vectors(y)), 3);
  ASSERT_TRUE(net->HasTraining());
  const TNetworkState before(net.get());
  TRecorder recorder;
  TRProp again = Trainer<TKRNeuralNetworkRPropTrain>(net.get(), &recorder);
  EXPECT_EQ(again->Train(Vectors(none), Vectors({{5}, {-3}, {9}})), 0);
  EXPECT_EQ(recorder.Errors, std::vector<String>{"No inputs"});
  EXPECT_TRUE(net->HasTraining());
  EXPECT_TRUE(TNetworkState(net.get()) == before);
}

// Restores the seed of the shuffle's generator.
struct TRandSeed {
  explicit TRandSeed(uint32_t ASeed) : Saved(RandSeed()) { SetRandSeed(ASeed); }
  ~TRandSeed() { SetRandSeed(Saved); }
  uint32_t Saved;
};

std::vector<double> Values(const Ref<IWYRealBuffer>& ABuffer) {
  return std::vector<double>(ABuffer->Read(), ABuffer->Read() + ABuffer->GetSize());
}

// A run that normalises its sample weights leaves the caller's buffer (and
// another buffer on the same storage) as it was, and learns what a run given
// the weights normalised beforehand learns.
TEST(NeuralNetworkPreparation, NormalisedWeightsLeaveTheGivenBuffers) {
  const TRows x = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0.5, 0.25}};
  const TRows y = {{0}, {1}, {1}, {0}, {0.5}};
  const std::vector<double> given = {1, 3, 0.5, 2, 7};
  double sum = 0;
  for (double w : given) sum += w;
  std::vector<double> byHand;
  for (double w : given) byHand.push_back(w * (1 / sum));
  const struct {
    const char* Name;
    bool RProp, Shared;
  } cases[] = {{"backpropagation", false, false},
               {"backpropagation, storage shared", false, true},
               {"RProp", true, false},
               {"RProp, storage shared", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto run = [&](const Ref<IWYRealBuffer>& AWeights, bool ANormalize) {
      TRngSeed seed(13);
      TRandSeed shuffle(13);
      TNetwork net = MakeNetwork(2, 1, {3});
      std::unique_ptr<TKRNeuralNetworkTrain, TFree> train(
          c.RProp ? static_cast<TKRNeuralNetworkTrain*>(TKRNeuralNetworkRPropTrain::Create(nullptr))
                  : TKRNeuralNetworkBackpropTrain::Create(nullptr));
      train->SetNeuralNetwork(net.get());
      train->SetNormalizeTrainingWeights(ANormalize);
      train->TerminationCriteria()->SetTerminationTypes({ttIteration});
      train->TerminationCriteria()->SetMaxIteration(10);
      EXPECT_EQ(train->Train(Array(x), Array(y), AWeights), 10);
      return TNetworkState(net.get());
    };
    Ref<IWYRealBuffer> weights = RealVector(given);
    Ref<IWYRealBuffer> other;
    if (c.Shared) other = Ref<IWYRealBuffer>(TWYRealBuffer::CreateCopy(weights));
    const TNetworkState normalised = run(weights, true);
    EXPECT_EQ(Values(weights), given);
    if (other) {
      EXPECT_EQ(Values(other), given);
    }
    EXPECT_TRUE(normalised == run(RealVector(byHand), false));
    // Backpropagation weighs the samples' errors: the comparison tells the weights apart.
    if (!c.RProp) {
      EXPECT_FALSE(normalised == run(RealVector(given), false));
    }
  }
}

TEST(NeuralNetworkTermination, ProgressAndEpochCounts) {
  TRngSeed seed(3);
  TNetwork net = MakeNetwork(2, 1, {3});
  TRecorder recorder;
  TBackprop train = Trainer<TKRNeuralNetworkBackpropTrain>(net.get(), &recorder);
  TKRTerminationCriteria* criteria = train->TerminationCriteria();
  const TRows x = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  const TRows y = {{0}, {1}, {1}, {0}};
  const struct {
    TKRTerminationTypes Types;
    int32_t MaxIteration, Epochs;
  } cases[] = {{{ttIteration}, 20, 20}, {{ttIteration}, 0, 0}, {{}, 5, 5}};
  for (const auto& c : cases) {
    criteria->SetTerminationTypes(c.Types);
    criteria->SetMaxIteration(c.MaxIteration);
    recorder.Values.clear();
    recorder.Ends.clear();
    net->Clear();
    EXPECT_EQ(train->Train(Vectors(x), Vectors(y)), c.Epochs);
    EXPECT_TRUE(net->HasTraining());
    ASSERT_EQ(recorder.Values.size(), size_t(c.Epochs));
    for (int32_t e = 0; e < c.Epochs; ++e) EXPECT_EQ(recorder.Values[size_t(e)], e + 1);
    if (c.Epochs >= 10) {
      EXPECT_EQ(recorder.Ends[9], 20);
    }
  }
  // With the epsilon: the maximum is 1000, and the progress starts from the
  // first real change (not 1000 at the second epoch).
  criteria->SetTerminationTypes({ttEpsilon});
  criteria->SetEpsilon(1e-6);
  criteria->SetMaxIteration(20);
  recorder.Values.clear();
  recorder.Ends.clear();
  net->Clear();
  const int32_t epochs = train->Train(Vectors(x), Vectors(y));
  ASSERT_GE(epochs, 3);
  EXPECT_EQ(recorder.Ends, std::vector<int64_t>(size_t(epochs), 1000));
  EXPECT_EQ(recorder.Values[0], 0);
  EXPECT_EQ(recorder.Values[1], 0);
  EXPECT_LT(recorder.Values[2], 1000);
  // Both: the larger of the two measures.
  criteria->SetTerminationTypes({ttIteration, ttEpsilon});
  criteria->SetMaxIteration(4);
  recorder.Values.clear();
  train->Train(Vectors(x), Vectors(y));
  EXPECT_EQ(recorder.Values.back(), 1000);
}

TEST(NeuralNetworkRProp, StepRuleChunksAndShuffle) {
  constexpr double min = 2.2250738585072014e-308;
  // Growing by 1.2 to 50 while the sign stays.
  int8_t sign = 0;
  double step = 0.1, weight = 0;
  KRRPropStep(1, sign, step, weight, 1.2, 0.5, min, 50);
  EXPECT_EQ(sign, 1);
  EXPECT_EQ(step, 0.1);
  EXPECT_EQ(weight, 0.1);
  for (int32_t i = 0; i < 40; ++i) KRRPropStep(3, sign, step, weight, 1.2, 0.5, min, 50);
  EXPECT_EQ(step, 50);
  // A change of sign halves the step, moves the new way and forgets the sign.
  const double w = weight;
  KRRPropStep(-2, sign, step, weight, 1.2, 0.5, min, 50);
  EXPECT_EQ(step, 25);
  EXPECT_EQ(sign, 0);
  EXPECT_EQ(weight, w - 25);
  KRRPropStep(-2, sign, step, weight, 1.2, 0.5, min, 50);
  EXPECT_EQ(step, 25);
  EXPECT_EQ(sign, -1);
  // Not below the smallest normal double.
  step = min * 1.5;
  sign = 1;
  KRRPropStep(-1, sign, step, weight, 1.2, 0.5, min, 50);
  EXPECT_EQ(step, min);
  // A zero gradient leaves the weight and remembers 0.
  sign = 1;
  const double kept = weight;
  KRRPropStep(0, sign, step, weight, 1.2, 0.5, min, 50);
  EXPECT_EQ(weight, kept);
  EXPECT_EQ(sign, 0);
  const struct {
    int32_t Inputs, Samples, Chunk;
  } chunks[] = {{10, 100000, 3276}, {40000, 100, 1}, {10, 5, 5}, {1, 70000, 32768}};
  for (const auto& c : chunks) EXPECT_EQ(TKRNeuralNetworkRPropTrain::ChunkSize(c.Inputs, c.Samples), c.Chunk);
  // The defaults.
  TRProp rprop(TKRNeuralNetworkRPropTrain::Create(nullptr));
  EXPECT_EQ(rprop->Weights()->Initial(), 0.1);
  EXPECT_EQ(rprop->Weights()->Plus(), 1.2);
  EXPECT_EQ(rprop->Weights()->Minus(), 0.5);
  EXPECT_EQ(rprop->Weights()->Min(), min);
  EXPECT_EQ(rprop->Weights()->Max(), 50);
  TBackprop backprop(TKRNeuralNetworkBackpropTrain::Create(nullptr));
  const struct {
    double Set, Stored;
  } moments[] = {{0, 1e-7}, {-1, 0}, {2, 1}, {0.4, 0.4}};
  for (const auto& m : moments) {
    backprop->Weights()->SetMoment(m.Set);
    backprop->Weights()->SetScale(m.Set);
    EXPECT_EQ(backprop->Weights()->Moment(), m.Stored) << m.Set;
    EXPECT_EQ(backprop->Weights()->Scale(), m.Stored) << m.Set;
  }
  // One sample is never swapped.
  TNetwork net = MakeNetwork(1, 1);
  backprop->SetNeuralNetwork(net.get());
  std::vector<std::vector<int32_t>> orders;
  backprop->OnEpochOrder = [&](int32_t, const std::vector<int32_t>& AOrder) { orders.push_back(AOrder); };
  backprop->TerminationCriteria()->SetTerminationTypes({ttIteration});
  EXPECT_EQ(backprop->Train(Vectors({{1}}), Vectors({{2}})), 20);
  EXPECT_EQ(orders, std::vector<std::vector<int32_t>>(20, {0}));
}

TEST(NeuralNetworkLearning, XorWithRProp) {
  TRngSeed seed(1);
  TNetwork net = MakeNetwork(2, 1, {4});
  TRProp train = Trainer<TKRNeuralNetworkRPropTrain>(net.get());
  train->TerminationCriteria()->SetTerminationTypes({ttIteration});
  train->TerminationCriteria()->SetMaxIteration(200);
  const TRows x = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  EXPECT_EQ(train->Train(Vectors(x), Vectors({{-1}, {1}, {1}, {-1}})), 200);
  for (size_t i = 0; i < 4; ++i) {
    Ref<IWYRealBuffer> result;
    int32_t cls;
    ASSERT_TRUE(net->IntPredict(RealVector(x[i]), false, result, cls));
    EXPECT_EQ(result->Read()[0] > 0, x[i][0] != x[i][1]) << i << " " << result->Read()[0];
  }
}

TEST(NeuralNetworkLearning, IrisWithBothTrainers) {
  const TSplit iris = IrisSplit();
  for (bool rprop : {true, false}) {
    TRngSeed seed(5);
    TNetwork net = MakeNetwork(4, 3, {8});
    std::unique_ptr<TKRNeuralNetworkTrain, TFree> train(
        rprop ? static_cast<TKRNeuralNetworkTrain*>(TKRNeuralNetworkRPropTrain::Create(nullptr))
              : TKRNeuralNetworkBackpropTrain::Create(nullptr));
    train->SetNeuralNetwork(net.get());
    train->TerminationCriteria()->SetTerminationTypes({ttIteration});
    train->TerminationCriteria()->SetMaxIteration(rprop ? 300 : 200);
    train->Train(Vectors(iris.Train), Vectors(OneHot(iris.TrainLabels, 3)));
    EXPECT_GE(Accuracy(net.get(), iris.Train, iris.TrainLabels), 0.95) << (rprop ? "RProp" : "backpropagation");
    EXPECT_GE(Accuracy(net.get(), iris.Test, iris.TestLabels), 0.90) << (rprop ? "RProp" : "backpropagation");
  }
}

TEST(NeuralNetworkLearning, DigitsWithRProp) {
  std::stringstream rows(RunReference("digits_rows"));
  TSplit digits;
  for (int32_t i = 0; i < 1797; ++i) {
    std::vector<double> row(64);
    double label;
    for (double& v : row) rows >> v;
    rows >> label;
    (i < 1347 ? digits.Train : digits.Test).push_back(row);
    (i < 1347 ? digits.TrainLabels : digits.TestLabels).push_back(label);
  }
  ASSERT_TRUE(rows.good());
  TRngSeed seed(9);
  TNetwork net = MakeNetwork(64, 10, {32});
  TRProp train = Trainer<TKRNeuralNetworkRPropTrain>(net.get());
  train->TerminationCriteria()->SetTerminationTypes({ttIteration});
  train->TerminationCriteria()->SetMaxIteration(100);
  train->Train(Vectors(digits.Train), Vectors(OneHot(digits.TrainLabels, 10)));
  EXPECT_GE(Accuracy(net.get(), digits.Test, digits.TestLabels), 0.90);
}

TEST(NeuralNetworkTrainers, ListKeptAndLoadedMapsTrainOn) {
  TNetwork net = MakeNetwork(4, 3, {8});
  {
    TRProp a = Trainer<TKRNeuralNetworkRPropTrain>(net.get());
    TBackprop b = Trainer<TKRNeuralNetworkBackpropTrain>(net.get());
    EXPECT_EQ(net->Trains(), (std::vector<TKRNeuralNetworkTrain*>{a.get(), b.get()}));
    a->SetNeuralNetwork(nullptr);
    EXPECT_EQ(net->Trains(), std::vector<TKRNeuralNetworkTrain*>{b.get()});
  }
  EXPECT_TRUE(net->Trains().empty());
  TRProp orphan = Trainer<TKRNeuralNetworkRPropTrain>(net.get());
  TNetwork gone = std::move(net);
  gone.reset();
  EXPECT_EQ(orphan->NeuralNetwork(), nullptr);

  // A loaded network trained further with its output scaling kept still
  // trains toward the true targets.
  const TSplit iris = IrisSplit();
  TRngSeed seed(5);
  TNetwork trained = MakeNetwork(4, 3, {8});
  TRProp train = Trainer<TKRNeuralNetworkRPropTrain>(trained.get());
  train->TerminationCriteria()->SetTerminationTypes({ttIteration});
  train->TerminationCriteria()->SetMaxIteration(300);
  const TRows targets = OneHot(iris.TrainLabels, 3);
  train->Train(Vectors(iris.Train), Vectors(targets));
  TBytesStream stream;
  trained->SaveToStream(&stream);
  TNetwork loaded = MakeNetwork(4, 3, {8});
  TBytesStream in(stream.Bytes());
  loaded->LoadFromStream(&in);
  for (size_t j = 0; j < 3; ++j) {
    EXPECT_NEAR(loaded->Outputs()->InvSlopes[j], trained->Outputs()->InvSlopes[j], 1e-15);
    EXPECT_NEAR(loaded->Outputs()->InvOffsets[j], trained->Outputs()->InvOffsets[j], 1e-15);
  }
  TRProp more = Trainer<TKRNeuralNetworkRPropTrain>(loaded.get());
  more->SetScaleOutputs(false);
  more->SetScaleInputs(false);
  more->Weights()->SetInit(false);
  more->TerminationCriteria()->SetTerminationTypes({ttIteration});
  more->TerminationCriteria()->SetMaxIteration(20);
  EXPECT_EQ(more->Train(Vectors(iris.Train), Vectors(targets)), 20);
  EXPECT_GE(Accuracy(loaded.get(), iris.Test, iris.TestLabels), 0.90);
}

// Ten RProp epochs from OpenCV's start weights beside its RPROP on the same
// samples (no scaling on either side, the targets already in the neuron range).
TEST(NeuralNetworkRProp, TenEpochsBesideOpenCv) {
  const TSplit iris = IrisSplit();
  // OpenCV trains on floats: both sides take the same float values.
  cv::Mat samples(100, 4, CV_32F), targets(100, 3, CV_32F);
  for (int r = 0; r < 100; ++r) {
    for (int c = 0; c < 4; ++c) samples.at<float>(r, c) = float((iris.Train[size_t(r)][size_t(c)] - 3.5) / 2);
    for (int c = 0; c < 3; ++c) targets.at<float>(r, c) = iris.TrainLabels[size_t(r)] == c ? 0.9f : -0.9f;
  }
  cv::Ptr<cv::ml::ANN_MLP> opencv = cv::ml::ANN_MLP::create();
  opencv->setLayerSizes(cv::Mat(std::vector<int>{4, 6, 3}));
  opencv->setActivationFunction(cv::ml::ANN_MLP::SIGMOID_SYM, 1, 1);
  opencv->setTrainMethod(cv::ml::ANN_MLP::RPROP, 0.1);
  opencv->setRpropDWMin(2.2250738585072014e-308);
  // One iteration gives the start weights (and the identity scales with both flags).
  opencv->setTermCriteria(cv::TermCriteria(cv::TermCriteria::COUNT, 1, 0));
  const int flags = cv::ml::ANN_MLP::NO_INPUT_SCALE | cv::ml::ANN_MLP::NO_OUTPUT_SCALE;
  opencv->train(cv::ml::TrainData::create(samples, cv::ml::ROW_SAMPLE, targets), flags);
  TNetwork net = MakeNetwork(4, 3, {6});
  const auto takeWeights = [&] {
    for (size_t l = 0; l < 2; ++l) {
      const cv::Mat w = opencv->getWeights(int(l) + 1);
      TKRNeuralNetworkLayer* layer = net->Layers()[l];
      for (int j = 0; j < w.cols; ++j) {
        for (int k = 0; k + 1 < w.rows; ++k) layer->SynapseWArray[size_t(j)][size_t(k)] = w.at<double>(k, j);
        layer->Bias[size_t(j)] = w.at<double>(w.rows - 1, j);
      }
    }
  };
  takeWeights();
  const double start = net->Layers()[1]->SynapseWArray[0][0];
  TRProp train = Trainer<TKRNeuralNetworkRPropTrain>(net.get());
  train->SetScaleInputs(false);
  train->SetScaleOutputs(false);
  train->Weights()->SetInit(false);
  train->TerminationCriteria()->SetTerminationTypes({ttIteration});
  train->TerminationCriteria()->SetMaxIteration(10);
  net->Inputs()->SetCurrentSize(4);
  net->Inputs()->Slopes.assign(4, 1);
  net->Inputs()->Offsets.assign(4, 0);
  net->Outputs()->Slopes.assign(3, 1);
  net->Outputs()->Offsets.assign(3, 0);
  net->Outputs()->InvSlopes.assign(3, 1);
  net->Outputs()->InvOffsets.assign(3, 0);
  TRows x, y;
  for (int r = 0; r < 100; ++r) {
    x.emplace_back(samples.ptr<float>(r), samples.ptr<float>(r) + 4);
    y.emplace_back(targets.ptr<float>(r), targets.ptr<float>(r) + 3);
  }
  EXPECT_EQ(train->Train(Vectors(x), Vectors(y)), 10);
  opencv->setTermCriteria(cv::TermCriteria(cv::TermCriteria::COUNT, 10, 0));
  opencv->train(cv::ml::TrainData::create(samples, cv::ml::ROW_SAMPLE, targets), flags | cv::ml::ANN_MLP::UPDATE_WEIGHTS);
  double largest = 0;
  for (size_t l = 0; l < 2; ++l) {
    const cv::Mat w = opencv->getWeights(int(l) + 1);
    TKRNeuralNetworkLayer* layer = net->Layers()[l];
    for (int j = 0; j < w.cols; ++j) {
      for (int k = 0; k + 1 < w.rows; ++k)
        largest = std::max(largest, std::fabs(layer->SynapseWArray[size_t(j)][size_t(k)] - w.at<double>(k, j)));
      largest = std::max(largest, std::fabs(layer->Bias[size_t(j)] - w.at<double>(w.rows - 1, j)));
    }
  }
  // Both moved from the start, to the same weights.
  EXPECT_NE(net->Layers()[1]->SynapseWArray[0][0], start);
  EXPECT_LE(largest, 1e-12);
}

// The worker's predictions wait for a run: each sees the network before or
// after it, never half trained.
TEST(NeuralNetworkThreads, PredictionsOnTheWorkerWhileATrainerRuns) {
  const TSplit iris = IrisSplit();
  TRngSeed seed(5);
  TNetwork net = MakeNetwork(4, 3, {8});
  TRProp train = Trainer<TKRNeuralNetworkRPropTrain>(net.get());
  train->TerminationCriteria()->SetTerminationTypes({ttIteration});
  train->TerminationCriteria()->SetMaxIteration(40);
  std::mutex mutex;
  TRows outputs;
  Ref<TRZKRRealFeaturesSinkPin> sink = TRZKRRealFeaturesSinkPin::Create(nullptr, nullptr, [&](WY_RZ_HANDLER_ARGS) {
    (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
    if (auto* op = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
      Ref<IWYRealBuffer> b(TWYRealBuffer::CreateUniversal(op->Value));
      std::lock_guard guard(mutex);
      outputs.emplace_back(b->Read(), b->Read() + b->GetSize());
    }
    return TRZNotifyResult(false);
  });
  ASSERT_TRUE(net->OutputPin()->Connect(sink.Get()));
  net->Threading()->SetEnabled(true);
  ASSERT_TRUE(net->HasWorker());
  constexpr size_t predictions = 100;
  std::atomic<bool> started{false};
  std::thread trainer([&] {
    started = true;
    for (int32_t run = 0; run < 3; ++run) train->Train(Vectors(iris.Train), Vectors(OneHot(iris.TrainLabels, 3)));
  });
  ASSERT_TRUE(KVWaitUntil([&] { return started.load(); }));
  for (size_t i = 0; i < predictions; ++i) net->Predict(RealVector(iris.Test[i % iris.Test.size()]));
  trainer.join();
  EXPECT_TRUE(KVWaitUntil([&] {
    std::lock_guard guard(mutex);
    return outputs.size() == predictions;
  }));
  net->Threading()->SetEnabled(false);
  std::lock_guard guard(mutex);
  for (const auto& row : outputs) {
    ASSERT_EQ(row.size(), 3u);
    for (double v : row) EXPECT_TRUE(std::isfinite(v));
  }
  EXPECT_TRUE(net->HasTraining());
}

// Counts the epochs a run reports, from the training thread; once abandoned
// it ends the run by raising (so a run that nothing else ends leaves the test).
struct TEpochWatch {
  void Progress(TObject*, int64_t, int64_t, int64_t) {
    ++Epochs;
    if (Abandoned) throw std::runtime_error("abandoned");
  }
  std::atomic<int64_t> Epochs{0};
  std::atomic<bool> Abandoned{false};
};

// A handler of the run frees the trainer or the network on the run's own
// thread: OnProgress after an epoch, or OnError (handled) as a set is refused.
// The handler's call is the last the run makes: the run returns after that
// epoch, with neither a progress sent nor an epoch begun in what was freed.
// The progress went down the freed trainer's pin and the run went on reading
// the freed trainer and network (ASan).
TEST(NeuralNetworkTraining, AHandlerOfTheRunMayFreeTheTrainerOrTheNetwork) {
  struct TFreeOnce : TKVFreeOnce<TComponent> {
    void Progress(TObject*, int64_t, int64_t, int64_t) { Free(); }
    void Error(TObject*, const String&, int32_t, bool& AHandled) {
      AHandled = true;
      Free();
    }
  };
  for (const bool onError : {false, true})
    for (const bool freeNetwork : {false, true})
      for (const bool rprop : {false, true}) {
        SCOPED_TRACE(String(onError ? "OnError" : "OnProgress") + " frees the " +
                     (freeNetwork ? "network" : "trainer") + (rprop ? ", RProp" : ", backpropagation"));
        TRngSeed seed(3);
        TNetwork net = MakeNetwork(2, 1, {3});
        std::unique_ptr<TKRNeuralNetworkTrain, TFree> train(
            rprop ? static_cast<TKRNeuralNetworkTrain*>(TKRNeuralNetworkRPropTrain::Create(nullptr))
                  : static_cast<TKRNeuralNetworkTrain*>(TKRNeuralNetworkBackpropTrain::Create(nullptr)));
        train->SetNeuralNetwork(net.get());
        train->TerminationCriteria()->SetTerminationTypes({ttIteration});
        train->TerminationCriteria()->SetMaxIteration(50);
        TFreeOnce handler;
        handler.Owned = freeNetwork ? static_cast<TComponent*>(net.release()) : train.release();
        TKRNeuralNetworkTrain* trainer =
            freeNetwork ? train.get() : static_cast<TKRNeuralNetworkTrain*>(handler.Owned.load());
        if (onError) trainer->SetOnError(TWYErrorEvent(&handler, &TFreeOnce::Error));
        else trainer->SetOnProgress(TKVProgressEvent(&handler, &TFreeOnce::Progress));
        std::vector<int32_t> progress;
        Ref<TRZIntegerSinkPin> sink =
            TRZIntegerSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const int32_t& AValue, bool AOnConnect) {
              if (!AOnConnect) progress.push_back(AValue);
            });
        ASSERT_TRUE(trainer->ProgressPin()->Connect(sink.Get()));
        const TRows features = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        int32_t epochs = -1;
        {
          const THangGuard guard("a handler of the run frees the trainer or the network");
          // A set without samples is refused through OnError.
          epochs = onError ? trainer->Train(Vectors({}), Vectors({}))
                           : trainer->Train(Vectors(features), Vectors({{0}, {1}, {1}, {0}}));
        }
        std::unique_ptr<TComponent, TFree> left(handler.Owned.load()); // when its handler never ran
        EXPECT_EQ(handler.Owned.load(), nullptr) << "freed by its handler";
        EXPECT_EQ(handler.Calls.load(), 1);
        EXPECT_EQ(epochs, onError ? 0 : 1) << "the run ends with the epoch whose report freed it";
        if (freeNetwork) {
          EXPECT_EQ(train->NeuralNetwork(), nullptr);
        } else {
          EXPECT_TRUE(progress.empty()) << "no progress from the freed trainer";
        }
      }
}

// A run of (nearly) endless epochs on another thread: freeing the network, or
// the trainer, ends it after the epoch under way and never runs on in what
// was freed (ASan); the free returns once the run has left.
TEST(NeuralNetworkThreads, FreeingTheNetworkOrTheTrainerEndsARunningTraining) {
  for (const bool freeNetwork : {true, false}) {
    SCOPED_TRACE(freeNetwork ? "network freed" : "trainer freed");
    TRngSeed seed(3);
    TNetwork net = MakeNetwork(2, 1, {3});
    TRProp train = Trainer<TKRNeuralNetworkRPropTrain>(net.get());
    train->TerminationCriteria()->SetTerminationTypes({ttIteration});
    train->TerminationCriteria()->SetMaxIteration(2000000000);
    TEpochWatch watch;
    train->SetOnProgress(TKVProgressEvent(&watch, &TEpochWatch::Progress));
    constexpr int32_t running = -1, abandoned = -2;
    std::atomic<int32_t> epochs{running};
    std::thread runner([&, features = Vectors({{0, 0}, {0, 1}, {1, 0}, {1, 1}}),
                        responses = Vectors({{0}, {1}, {1}, {0}})] {
      try {
        epochs = train->Train(features, responses);
      } catch (const std::runtime_error&) {
        epochs = abandoned;
      }
    });
    EXPECT_TRUE(KVWaitUntil([&] { return watch.Epochs.load() > 10; }));
    // The free on the main thread; a watchdog abandons the run should the
    // free wait for it to end by itself.
    std::atomic<bool> freed{false};
    std::thread watchdog([&] {
      if (!KVWaitUntil([&] { return freed.load() && epochs.load() != running; })) watch.Abandoned = true;
    });
    if (freeNetwork) net.reset();
    else train.reset();
    freed = true;
    watchdog.join();
    runner.join();
    EXPECT_FALSE(watch.Abandoned.load()) << "the free waited for a run that never ends";
    EXPECT_GT(epochs.load(), 10) << "the run ends as it would at its last epoch";
    EXPECT_LT(epochs.load(), 2000000000);
  }
}

} // namespace
} // namespace Korvane::Testing
