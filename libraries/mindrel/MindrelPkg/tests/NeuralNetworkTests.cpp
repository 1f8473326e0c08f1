// The perceptron: the forward pass beside numpy for every neuron type with
// and without hidden layers, the structure kept across changes (only neurons
// whose input count changed are drawn anew), the activations' edge cases, the
// output ranges, vectors of the wrong length, the floating-point mask and the
// section.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include "KRNeuralNetwork.h"
#include "KRSelfOrganizingMap.h"
#include "Korvane.Json.h"
#include "Korvane.Serialization.h"
#include "System.Published.h"
#include "MindrelTestSupport.h"
#include "System.SysUtils.h"
#include "WritePathTestSupport.h"

namespace Korvane::Testing {
namespace {

using TNetwork = std::unique_ptr<TKRNeuralNetwork, TFree>;
using TSom = std::unique_ptr<TKRSelfOrganizingMap, TFree>;
TNetwork NewNetwork(int32_t AInputs, int32_t AOutputs, const std::vector<std::pair<int32_t, TKRNeuronType>>& AHidden = {}) {
  TNetwork net(TKRNeuralNetwork::Create(nullptr));
  net->Inputs()->SetSize(AInputs);
  net->Outputs()->SetSize(AOutputs);
  for (const auto& [count, type] : AHidden) {
    TKRHiddenNeuronLayer* layer = net->HiddenLayers()->Add();
    layer->SetCountNeurons(count);
    layer->SetNeuronType(type);
  }
  return net;
}

// The outputs and classes a network sends for the vectors given.
struct TNetworkRig {
  explicit TNetworkRig(TKRNeuralNetwork* ANetwork) {
    Source = TRZKRRealFeaturesSourcePin::Create(nullptr, nullptr, nullptr, nullptr);
    Classes = TRZRealSinkPin::Create(nullptr, nullptr,
                                     [this](TRZBasicPin*, const double& AValue, bool) { Labels.push_back(AValue); });
    Outputs = TRZKRRealFeaturesSinkPin::Create(nullptr, nullptr, [this](WY_RZ_HANDLER_ARGS) {
      (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
      if (auto* op = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
        Ref<IWYRealBuffer> b(TWYRealBuffer::CreateUniversal(op->Value));
        Rows.emplace_back(b->Read(), b->Read() + b->GetSize());
      }
      return TRZNotifyResult(false);
    });
    EXPECT_TRUE(Source->Connect(ANetwork->InputPin()));
    EXPECT_TRUE(ANetwork->ClassOutputPin()->Connect(Classes.Get()));
    EXPECT_TRUE(ANetwork->OutputPin()->Connect(Outputs.Get()));
  }
  void Send(const std::vector<double>& ARow) { Source->SubmitBuffer(Ref<IWYData>(RealVector(ARow))); }
  std::vector<double> Labels;
  TRows Rows;
  Ref<TRZKRRealFeaturesSourcePin> Source;
  Ref<TRZRealSinkPin> Classes;
  Ref<TRZKRRealFeaturesSinkPin> Outputs;
};

const char* TypeName(TKRNeuronType AType) {
  return AType == ntSigmoid ? "sigmoid" : AType == ntGaussian ? "gaussian" : "identity";
}

// Every weight, bias, slope and offset of the network drawn from AGen.
void Randomise(TKRNeuralNetwork* ANet, std::mt19937& AGen) {
  std::uniform_real_distribution<double> weight(-1.5, 1.5), slope(-2, 2);
  for (TKRNeuralNetworkTerminalLayer* side :
       {static_cast<TKRNeuralNetworkTerminalLayer*>(ANet->Inputs()), static_cast<TKRNeuralNetworkTerminalLayer*>(ANet->Outputs())})
    for (size_t i = 0; i < side->Slopes.size(); ++i) {
      side->Slopes[i] = slope(AGen);
      side->Offsets[i] = slope(AGen);
    }
  for (TKRNeuralNetworkLayer* layer : ANet->Layers())
    for (size_t j = 0; j < layer->Bias.size(); ++j) {
      layer->Bias[j] = weight(AGen);
      for (double& w : layer->SynapseWArray[j]) w = weight(AGen);
    }
}

struct TSnapshot {
  std::vector<double> Bias;
  std::vector<std::vector<double>> Weights;
  bool operator==(const TSnapshot&) const = default;
};
TSnapshot Snap(const TKRNeuralNetworkLayer* ALayer) { return {ALayer->Bias, ALayer->SynapseWArray}; }

TEST(NeuralNetworkForward, EqualsNumpyForEveryTypeWithAndWithoutHiddenLayers) {
  const struct {
    std::vector<std::pair<int32_t, TKRNeuronType>> Hidden;
    TKRNeuronType Output;
  } cases[] = {
      {{}, ntSigmoid},
      {{}, ntGaussian},
      {{}, ntIdentity},
      {{{7, ntSigmoid}}, ntSigmoid},
      {{{6, ntGaussian}, {4, ntIdentity}}, ntGaussian},
      {{{5, ntIdentity}, {3, ntSigmoid}}, ntIdentity},
  };
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> feature(-3, 3);
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("mlp_" + std::to_string(getpid()));
  for (const auto& c : cases) {
    TNetwork net = NewNetwork(5, 3, c.Hidden);
    net->Outputs()->SetNeuronType(c.Output);
    Randomise(net.get(), gen);
    std::ofstream out(file);
    out.precision(17);
    for (TKRNeuralNetworkTerminalLayer* side : {static_cast<TKRNeuralNetworkTerminalLayer*>(net->Inputs()),
                                                static_cast<TKRNeuralNetworkTerminalLayer*>(net->Outputs())}) {
      out << "scale";
      for (size_t i = 0; i < side->Slopes.size(); ++i) out << ' ' << side->Slopes[i] << ' ' << side->Offsets[i];
      out << '\n';
    }
    for (TKRNeuralNetworkLayer* layer : net->Layers()) {
      out << "layer " << TypeName(layer->NeuronType) << '\n';
      for (size_t j = 0; j < layer->Bias.size(); ++j) {
        out << "neuron " << layer->Bias[j];
        for (double w : layer->SynapseWArray[j]) out << ' ' << w;
        out << '\n';
      }
    }
    TRows samples(12, std::vector<double>(5));
    for (auto& row : samples) {
      for (double& v : row) v = feature(gen);
      out << "sample";
      for (double v : row) out << ' ' << v;
      out << '\n';
    }
    out.close();
    TNetworkRig rig(net.get());
    for (const auto& row : samples) rig.Send(row);
    std::stringstream reference(RunReference("mlp_forward " + file.string()));
    ASSERT_EQ(rig.Rows.size(), samples.size());
    for (size_t s = 0; s < samples.size(); ++s) {
      for (size_t j = 0; j < 3; ++j) {
        double expected;
        reference >> expected;
        EXPECT_NEAR(rig.Rows[s][j], expected, 1e-12) << "case " << &c - cases << " sample " << s;
      }
      int32_t cls;
      reference >> cls;
      EXPECT_EQ(rig.Labels[s], cls);
    }
  }
  std::filesystem::remove(file);
}

// Our network written as OpenCV's perceptron (symmetric sigmoid, alpha =
// beta = 1): per layer (inputs + 1) x neurons weights, row after row, the
// biases in the last row; the scales as (slope, offset) pairs.
void WriteOpenCv(TKRNeuralNetwork* ANet, const String& APath) {
  cv::FileStorage fs(APath, cv::FileStorage::WRITE);
  fs << "opencv_ml_ann_mlp" << "{";
  fs << "format" << 3;
  std::vector<int> sizes{ANet->Inputs()->GetCount()};
  for (TKRNeuralNetworkLayer* layer : ANet->Layers()) sizes.push_back(layer->Count());
  fs << "layer_sizes" << sizes;
  fs << "activation_function" << "SIGMOID_SYM" << "f_param1" << 1.0 << "f_param2" << 1.0;
  fs << "min_val" << -0.95 << "max_val" << 0.95 << "min_val1" << -0.98 << "max_val1" << 0.98;
  fs << "training_params" << "{" << "train_method" << "RPROP" << "dw0" << 0.1 << "dw_plus" << 1.2 << "dw_minus" << 0.5
     << "dw_min" << 1.1920928955078125e-07 << "dw_max" << 50.0 << "term_criteria" << "{" << "iterations" << 10 << "}"
     << "}";
  for (const auto& [name, side] : {std::pair<const char*, TKRNeuralNetworkTerminalLayer*>{"input_scale", ANet->Inputs()},
                                   {"output_scale", ANet->Outputs()}, {"inv_output_scale", ANet->Outputs()}}) {
    fs << name << "[";
    for (size_t i = 0; i < side->Slopes.size(); ++i) fs << side->Slopes[i] << side->Offsets[i];
    fs << "]";
  }
  fs << "weights" << "[";
  for (TKRNeuralNetworkLayer* layer : ANet->Layers()) {
    fs << "[";
    const size_t inputs = layer->SynapseWArray[0].size();
    for (size_t k = 0; k <= inputs; ++k)
      for (size_t j = 0; j < size_t(layer->Count()); ++j)
        fs << (k < inputs ? layer->SynapseWArray[j][k] : layer->Bias[j]);
    fs << "]";
  }
  fs << "]" << "}";
}

TEST(NeuralNetworkForward, EqualsOpenCvsPerceptron) {
  std::mt19937 gen(17);
  std::uniform_real_distribution<double> feature(-3, 3);
  const String path = (std::filesystem::temp_directory_path() / ("ann_" + std::to_string(getpid()) + ".yml")).string();
  for (const std::vector<std::pair<int32_t, TKRNeuronType>>& hidden :
       {std::vector<std::pair<int32_t, TKRNeuronType>>{}, {{7, ntSigmoid}}, {{6, ntSigmoid}, {4, ntSigmoid}}}) {
    TNetwork net = NewNetwork(5, 3, hidden);
    Randomise(net.get(), gen);
    WriteOpenCv(net.get(), path);
    cv::Ptr<cv::ml::ANN_MLP> opencv = cv::ml::ANN_MLP::load(path);
    ASSERT_TRUE(opencv && opencv->isTrained());
    cv::Mat samples(20, 5, CV_64F), predicted;
    for (int r = 0; r < samples.rows; ++r)
      for (int c = 0; c < samples.cols; ++c) samples.at<double>(r, c) = feature(gen);
    opencv->predict(samples, predicted);
    ASSERT_EQ(predicted.rows, 20);
    for (int r = 0; r < samples.rows; ++r) {
      Ref<IWYRealBuffer> result;
      int32_t cls;
      ASSERT_TRUE(net->IntPredict(RealVector(std::vector<double>(samples.ptr<double>(r), samples.ptr<double>(r) + 5)),
                                  false, result, cls));
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(result->Read()[j], predicted.at<double>(r, j), 1e-12) << hidden.size() << " " << r << " " << j;
    }
  }
  std::filesystem::remove(path);
}

TEST(NeuralNetworkStructure, OnlyNeuronsWhoseInputsChangedAreDrawnAnew) {
  TNetwork net = NewNetwork(10, 10);
  ASSERT_EQ(net->Layers().size(), 1u);
  TKRNeuralNetworkLayer* output = net->Outputs()->Layer();
  EXPECT_EQ(net->Layers()[0], output);
  const TSnapshot before = Snap(output);
  net->Inputs()->Slopes.assign(10, 0.5);
  // Inserted between 10 inputs and 10 outputs: its 5 neurons and the 10 outputs are new.
  TKRHiddenNeuronLayer* hidden = net->HiddenLayers()->Add();
  ASSERT_EQ(net->Layers().size(), 2u);
  const TSnapshot drawn = Snap(hidden->Layer());
  ASSERT_EQ(drawn.Weights.size(), 5u);
  for (size_t j = 0; j < 5; ++j) {
    EXPECT_EQ(drawn.Weights[j].size(), 10u);
    EXPECT_NE(drawn.Bias[j], 0);
    for (double w : drawn.Weights[j]) EXPECT_TRUE(w >= -1 && w <= 1 && w != 0);
  }
  const TSnapshot outputs = Snap(output);
  for (size_t j = 0; j < 10; ++j) {
    EXPECT_EQ(outputs.Weights[j].size(), 5u);
    EXPECT_NE(outputs.Bias[j], before.Bias[j]);
  }
  EXPECT_EQ(net->Inputs()->Slopes, std::vector<double>(10, 0.5));
  // One neuron more: only it and the outputs change.
  hidden->SetCountNeurons(6);
  const TSnapshot grown = Snap(hidden->Layer());
  for (size_t j = 0; j < 5; ++j) EXPECT_EQ(grown.Weights[j], drawn.Weights[j]);
  EXPECT_EQ(grown.Weights[5].size(), 10u);
  for (size_t j = 0; j < 10; ++j) EXPECT_EQ(output->SynapseWArray[j].size(), 6u);
  // A change that leaves every input count alone keeps everything.
  const TSnapshot kept = Snap(output);
  hidden->SetNeuronType(ntGaussian);
  net->Inputs()->SetSize(10);
  EXPECT_EQ(Snap(output), kept);
  EXPECT_EQ(Snap(hidden->Layer()), grown);
  // The count stays in 1..10000.
  hidden->SetCountNeurons(0);
  EXPECT_EQ(hidden->CountNeurons(), 1);
  hidden->SetCountNeurons(20000);
  EXPECT_EQ(hidden->CountNeurons(), 10000);
  hidden->SetCountNeurons(5);
  // Removing the layer rebuilds the list before the next pass.
  net->HiddenLayers()->Delete(0);
  ASSERT_EQ(net->Layers().size(), 1u);
  for (size_t j = 0; j < 10; ++j) EXPECT_EQ(output->SynapseWArray[j].size(), 10u);
  TNetworkRig rig(net.get());
  rig.Send(std::vector<double>(10, 1.0));
  EXPECT_EQ(rig.Rows.size(), 1u);
  // Two hidden layers, moved: the list follows the collection's order.
  TKRHiddenNeuronLayer* a = net->HiddenLayers()->Add();
  TKRHiddenNeuronLayer* b = net->HiddenLayers()->Add();
  b->SetCountNeurons(3);
  b->SetIndex(0);
  ASSERT_EQ(net->Layers().size(), 3u);
  EXPECT_EQ(net->Layers()[0], b->Layer());
  EXPECT_EQ(net->Layers()[1], a->Layer());
  EXPECT_EQ(b->Layer()->SynapseWArray[0].size(), 10u);
  EXPECT_EQ(a->Layer()->SynapseWArray[0].size(), 3u);
}

// A negative input count, typed or stored, counts as none, as every array of
// the terminals takes it; the weights were drawn for the count taken as an
// unsigned size, and the setter raised std::length_error.
TEST(NeuralNetworkStructure, ANegativeInputCountCountsAsNone) {
  TNetwork net = NewNetwork(10, 2, {{3, ntSigmoid}});
  ASSERT_NO_THROW(net->Inputs()->SetSize(-1));
  EXPECT_EQ(net->Inputs()->Size(), -1);
  EXPECT_TRUE(net->Inputs()->Slopes.empty());
  for (const auto& w : net->Layers()[0]->SynapseWArray) EXPECT_TRUE(w.empty());
  TNetwork loaded(TKRNeuralNetwork::Create(nullptr));
  ASSERT_NO_THROW(TSerialize::DeserializeProperties(
      loaded.get(), TJson::CreateReader(TJson::Parse(R"({"Inputs":{"Size":-5}})").Get()).Get()));
  EXPECT_EQ(loaded->Inputs()->Size(), -5);
  // A count again: the weights follow it, and vectors of it are classified.
  net->Inputs()->SetSize(2);
  for (const auto& w : net->Layers()[0]->SynapseWArray) EXPECT_EQ(w.size(), 2u);
  TNetworkRig rig(net.get());
  rig.Send({1, 2});
  EXPECT_EQ(rig.Rows.size(), 1u);
}

// Inputs.Size (and the network's Outputs.Size) typed, set or read from a
// diagram is kept at most MaxSize, the most a trained section holds: 2147483647
// made arrays and weight vectors of 16 GiB each. A negative size stays as it
// was (it counts as none), and the capped structure is built to the cap.
TEST(ClassifierTerminals, SizeIsKeptAtMostMaxSizeOnEveryWritePath) {
  constexpr int32_t max = TKRBasicClassifierTerminalLayer::MaxSize;
  const std::pair<int32_t, int32_t> cases[] = {{-5, -5}, {0, 0}, {3, 3}, {max, max}, {max + 1, max}, {2147483647, max}};
  TNetwork net = NewNetwork(10, 2);
  TSom map(TKRSelfOrganizingMap::Create(nullptr));
  map->Nodes()->SetWidth(1);
  map->Nodes()->SetHeight(1);
  const struct {
    const char* Name;
    TObject* Owner;
    TKRBasicClassifierTerminalLayer* Layer;
  } terminals[] = {{"Inputs", net.get(), net->Inputs()}, {"Outputs", net.get(), net->Outputs()}, {"Inputs", map.get(), map->Inputs()}};
  for (const auto& t : terminals) {
    SCOPED_TRACE(std::string(t.Owner->ClassName()) + "." + t.Name);
    ExpectKeptOnEveryWritePath(
        cases, t.Layer, "Size", [&](int32_t v) { t.Layer->SetSize(v); }, [&] { return t.Layer->Size(); }, 7, t.Owner,
        t.Name);
    t.Layer->SetSize(7); // the network's weights are inputs x outputs
  }
  // Built to the cap: the network's output weights and the map's node.
  TSerialize::DeserializeProperties(net.get(),
                                    TJson::CreateReader(TJson::Parse(R"({"Inputs":{"Size":2147483647}})").Get()).Get());
  net->Outputs()->SetSize(2);
  ASSERT_EQ(net->Layers().size(), 1u);
  for (const auto& w : net->Layers()[0]->SynapseWArray) EXPECT_EQ(w.size(), size_t(max));
  EXPECT_EQ(net->Inputs()->Slopes.size(), size_t(max));
  TSerialize::DeserializeProperties(map.get(),
                                    TJson::CreateReader(TJson::Parse(R"({"Inputs":{"Size":2147483647}})").Get()).Get());
  ASSERT_EQ(map->Nodes()->Count(), 1);
  EXPECT_EQ(map->Nodes()->Items(0).Weights.size(), size_t(max));
}

// The structure's weights are capped at KRMaxWeights: each count has a cap of
// its own, their product had none (65,536 inputs x 65,536 outputs asked
// 32 GiB, set in either order). Each size is kept as written on every path;
// beyond the cap the network has no weight vectors, predicts nothing, stays
// untrained, refuses to save its section and stores its sizes as given;
// within the cap the weights are drawn again.
TEST(NeuralNetworkStructure, TooManyWeightsMakeNoWeightVectors) {
  constexpr int32_t most = TKRBasicClassifierTerminalLayer::MaxSize;
  TNetwork net = NewNetwork(most, most);
  // The weights the network holds against what its sizes give.
  const auto expectBuilt = [&] {
    int64_t weights = 0, built = 0, before = std::max(0, net->Inputs()->Size());
    for (TKRNeuralNetworkLayer* layer : net->Layers()) {
      weights += before * layer->Count();
      before = layer->Count();
      for (const auto& w : layer->SynapseWArray) built += int64_t(w.size());
    }
    EXPECT_EQ(built, weights > KRMaxWeights ? 0 : weights) << weights;
    EXPECT_FALSE(net->HasTraining());
  };
  const std::pair<int32_t, int32_t> cases[] = {{1, 1}, {most, most}, {most + 1, most}, {2147483647, most}};
  const struct {
    const char* Name;
    TKRBasicClassifierTerminalLayer* Layer;
  } sides[] = {{"Inputs", net->Inputs()}, {"Outputs", net->Outputs()}};
  for (const auto& side : sides) {
    SCOPED_TRACE(side.Name);
    ExpectKeptOnEveryWritePath(
        cases, side.Layer, "Size", [&](int32_t v) { side.Layer->SetSize(v); },
        [&] {
          expectBuilt();
          return side.Layer->Size();
        },
        2, net.get(), side.Name);
    side.Layer->SetSize(most);
  }
  {
    SCOPED_TRACE("HiddenLayers.CountNeurons between 65,536 and 65,536");
    TKRHiddenNeuronLayer* hidden = net->HiddenLayers()->Add();
    const std::pair<int32_t, int32_t> counts[] = {{1, 1}, {10000, 10000}, {20000, 10000}};
    ExpectKeptOnEveryWritePath(
        counts, hidden, "CountNeurons", [&](int32_t v) { hidden->SetCountNeurons(v); },
        [&] {
          expectBuilt();
          return hidden->CountNeurons();
        },
        2);
    hidden->Free();
  }
  ASSERT_EQ(net->Layers().size(), 1u);
  // A diagram of such a network: read, it keeps its sizes and stores them again.
  TNetwork loaded(TKRNeuralNetwork::Create(nullptr));
  const char* stored = R"({"Inputs":{"Size":65536},"Outputs":{"Size":65536}})";
  TSerialize::DeserializeProperties(loaded.get(), TJson::CreateReader(TJson::Parse(stored).Get()).Get());
  Ref<IWriter> writer = TJson::CreateWriter();
  TSerialize::SerializeProperties(loaded.get(), writer.Get());
  TNetwork again(TKRNeuralNetwork::Create(nullptr));
  TSerialize::DeserializeProperties(
      again.get(), TJson::CreateReader(TJson::Parse(writer->Element()->ToJson(false)).Get()).Get());
  EXPECT_EQ(again->Inputs()->Size(), most);
  EXPECT_EQ(again->Outputs()->Size(), most);
  for (const auto& w : loaded->Layers().back()->SynapseWArray) EXPECT_TRUE(w.empty());
  // Predicting and saving it.
  TNetworkRig rig(loaded.get());
  rig.Send(std::vector<double>(size_t(most), 0.5));
  EXPECT_TRUE(rig.Labels.empty());
  EXPECT_TRUE(rig.Rows.empty());
  try {
    Saved(loaded.get());
    ADD_FAILURE() << "a network without weights saved a section";
  } catch (const EWYException& e) {
    EXPECT_EQ(String(e.Message()), "Too many weights: 4294967296, at most 268435456");
  }
  // Within the cap again: drawn and predicting.
  loaded->Outputs()->SetSize(2);
  for (const auto& w : loaded->Layers().back()->SynapseWArray) EXPECT_EQ(w.size(), size_t(most));
  rig.Send(std::vector<double>(size_t(most), 0.5));
  EXPECT_EQ(rig.Rows.size(), 1u);
}

// A sum below -300 is taken as -300; a sum that is not a number stays none in
// every type (the clamp took it as -300, so sigmoid claimed -1 and Gaussian 0
// for it).
TEST(NeuralNetworkActivation, ClampsCustomTypesAndRanges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    TKRNeuronType Type;
    double X, Output, Derivative;
  } cases[] = {
      {ntSigmoid, -1000, -1, 2 * std::exp(300.0) / ((1 + std::exp(300.0)) * (1 + std::exp(300.0)))},
      {ntSigmoid, nan, nan, nan},
      {ntSigmoid, 0, 0, 0.5},
      {ntGaussian, -1000, 0, 0},
      {ntGaussian, nan, nan, nan},
      {ntGaussian, 1, std::exp(-1.0), -2 * std::exp(-1.0)},
      {ntIdentity, -1000, -1000, 1},
      {ntIdentity, nan, nan, 1},
      {ntCustom, 2.5, 2.5, 1},
  };
  auto expectSame = [](double AValue, double AExpected, const char* AWhat, const auto& ACase) {
    if (std::isnan(AExpected)) {
      EXPECT_TRUE(std::isnan(AValue)) << AWhat << " " << int(ACase.Type) << ": " << AValue;
    } else {
      EXPECT_DOUBLE_EQ(AValue, AExpected) << AWhat << " " << int(ACase.Type) << " " << ACase.X;
    }
  };
  for (const auto& c : cases) {
    expectSame(KRAxonFunction(c.Type, c.X, nullptr, nullptr), c.Output, "function", c);
    expectSame(KRAxonDerivative(c.Type, c.X, nullptr, nullptr), c.Derivative, "derivative", c);
  }
  EXPECT_EQ(KRAxonFunction(ntSigmoid, -1000, nullptr, nullptr), KRAxonFunction(ntSigmoid, -300, nullptr, nullptr));

  TNetwork net = NewNetwork(1, 1);
  TKRNeuralNetworkOutputLayer* out = net->Outputs();
  const struct {
    TKRNeuronType Type;
    bool Handler;
    double Min, Max;
  } ranges[] = {{ntSigmoid, false, -0.95, 0.95}, {ntGaussian, false, 0.05, 1}, {ntIdentity, false, 0, 0},
                {ntCustom, false, 0, 0},         {ntCustom, true, -2, 3}};
  struct TRange {
    void Give(TObject* ASender, double& AMin, double& AMax) {
      Sender = ASender;
      AMin = -2;
      AMax = 3;
    }
    TObject* Sender = nullptr;
  } range;
  for (const auto& r : ranges) {
    out->SetNeuronType(r.Type);
    out->SetOnRange(r.Handler ? TKRAxonRangeNotify(&range, &TRange::Give) : TKRAxonRangeNotify());
    EXPECT_EQ(out->GetMinValue(), r.Min) << int(r.Type);
    EXPECT_EQ(out->GetMaxValue(), r.Max) << int(r.Type);
  }
  EXPECT_EQ(range.Sender, net.get());
}

TEST(NeuralNetworkForward, ZeroScalesTiesWrongLengthsAndMaskedFaults) {
  TNetwork net = NewNetwork(2, 3);
  TNetworkRig rig(net.get());
  // Slopes and offsets never set: every output is 0, the class the first.
  rig.Send({4, -7});
  ASSERT_EQ(rig.Rows.size(), 1u);
  EXPECT_EQ(rig.Rows[0], std::vector<double>(3, 0.0));
  EXPECT_EQ(rig.Labels, std::vector<double>{0});
  // Equal largest outputs: the lower index.
  TKRNeuralNetworkOutputLayer* out = net->Outputs();
  out->SetNeuronType(ntIdentity);
  out->Slopes = {1, 1, 1};
  out->Offsets = {0, 0, 0};
  TKRNeuralNetworkLayer* layer = out->Layer();
  layer->Bias = {1, 2, 2};
  for (auto& w : layer->SynapseWArray) w = {0, 0};
  rig.Send({1, 1});
  EXPECT_EQ(rig.Rows.back(), (std::vector<double>{1, 2, 2}));
  EXPECT_EQ(rig.Labels.back(), 1);
  // Another length than the input count: nothing sent, nothing queued.
  bool called = false;
  struct TResult {
    void On(TObject*, const Ref<IWYRealBuffer>&, TKRClassifierResult*) { *Called = true; }
    bool* Called;
  } result{&called};
  net->SetOnResult(TKRClassifierResultEvent(&result, &TResult::On));
  for (const std::vector<double>& row : {std::vector<double>{1}, std::vector<double>{1, 2, 3}, std::vector<double>{}}) {
    rig.Send(row);
    EXPECT_EQ(rig.Rows.size(), 2u);
    EXPECT_EQ(rig.Labels.size(), 2u);
  }
  EXPECT_FALSE(called);
  net->SetOnResult(nullptr);
  // Overflow and invalid operations with their traps on: infinities and no
  // signal; the traps are on again afterwards.
  net->Inputs()->Slopes = {1e308, 1e308};
  layer->Bias = {1e308, -1e308, 0};
  for (auto& w : layer->SynapseWArray) w = {1e308, 1e308};
  const int traps = fegetexcept();
  feenableexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO);
  rig.Send({1e308, 1e308});
  const int during = fegetexcept();
  fedisableexcept(FE_ALL_EXCEPT);
  feenableexcept(traps);
  EXPECT_EQ(during, FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO);
  ASSERT_EQ(rig.Rows.size(), 3u);
  EXPECT_TRUE(std::isinf(rig.Rows.back()[0]));
}

// An output that is not a number is never the largest: the class is the
// largest output that is a number (an output 0 of none made class 0 whatever
// the others were). A pass whose outputs are all none (a request that is not a
// number through identity neurons) has no class: it sends and queues nothing,
// as the other classifiers treat a request no class is nearer for.
// A request that is not a number through sigmoid or Gaussian neurons (of the
// output layer, or of a hidden layer before identity outputs) is none there
// too: the activations took it as -300, so the outputs were numbers and a
// class was sent for it.
TEST(NeuralNetworkForward, OutputsThatAreNotNumbersNeverWin) {
  const double nan = std::nan("");
  const struct {
    std::vector<double> Bias, Request;
    int32_t Class; // -1: nothing sent
    TKRNeuronType Type = ntIdentity;
    std::vector<std::pair<int32_t, TKRNeuronType>> Hidden = {};
  } cases[] = {{{nan, 5, 2}, {1, 1}, 1},     {{1, nan, 3}, {1, 1}, 2},   {{1, 2, nan}, {1, 1}, 1},
               {{nan, nan, -7}, {1, 1}, 2},  {{1, 2, 3}, {nan, 1}, -1},  {{nan, nan, nan}, {1, 1}, -1},
               {{1, 2, 3}, {nan, 1}, -1, ntSigmoid}, {{1, 2, 3}, {1, nan}, -1, ntGaussian},
               {{1, 2, 3}, {nan, 1}, -1, ntIdentity, {{2, ntSigmoid}}},
               {{1, 2, 3}, {nan, 1}, -1, ntIdentity, {{2, ntGaussian}}},
               {{1, 2, 3}, {1, 1}, 2, ntIdentity, {{2, ntSigmoid}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "bias " << c.Bias[0] << " " << c.Bias[1] << " " << c.Bias[2] << ", request "
                                    << c.Request[0] << " " << c.Request[1] << ", type " << int(c.Type) << ", "
                                    << c.Hidden.size() << " hidden");
    TNetwork net = NewNetwork(2, 3, c.Hidden);
    TKRNeuralNetworkOutputLayer* out = net->Outputs();
    out->SetNeuronType(c.Type);
    out->Slopes = {1, 1, 1};
    out->Offsets = {0, 0, 0};
    net->Inputs()->Slopes = {1, 1};
    out->Layer()->Bias = c.Bias;
    for (auto& w : out->Layer()->SynapseWArray) w = {0.5, 0.5};
    bool called = false;
    struct TResult {
      void On(TObject*, const Ref<IWYRealBuffer>&, TKRClassifierResult*) { *Called = true; }
      bool* Called;
    } result{&called};
    net->SetOnResult(TKRClassifierResultEvent(&result, &TResult::On));
    TNetworkRig rig(net.get());
    rig.Send(c.Request);
    if (c.Class < 0) {
      EXPECT_TRUE(rig.Labels.empty());
      EXPECT_TRUE(rig.Rows.empty());
      EXPECT_FALSE(called);
      continue;
    }
    EXPECT_EQ(rig.Labels, std::vector<double>{double(c.Class)});
    ASSERT_EQ(rig.Rows.size(), 1u);
    EXPECT_TRUE(called);
  }
}

TEST(NeuralNetworkSection, RoundTripsBitExactAndRefusesWhatDoesNotFit) {
  std::mt19937 gen(11);
  TNetwork net = NewNetwork(4, 3, {{6, ntSigmoid}});
  Randomise(net.get(), gen);
  net->Outputs()->Slopes = {0.5, 2, -4};
  net->Outputs()->Offsets = {1, -3, 0.25};
  const TBytes saved = Saved(net.get());
  TNetwork copy = NewNetwork(1, 1, {{6, ntSigmoid}});
  copy->Inputs()->SetAutoSize(true);
  copy->Outputs()->SetAutoSize(true);
  TBytesStream in(saved);
  copy->LoadFromStream(&in);
  EXPECT_TRUE(copy->HasTraining());
  EXPECT_EQ(Saved(copy.get()), saved);
  EXPECT_EQ(copy->Inputs()->Slopes, net->Inputs()->Slopes);
  EXPECT_EQ(copy->Inputs()->Offsets, net->Inputs()->Offsets);
  for (size_t l = 0; l < 2; ++l) EXPECT_EQ(Snap(copy->Layers()[l]), Snap(net->Layers()[l])) << l;
  // The inverse maps follow from the stored ones.
  EXPECT_EQ(copy->Outputs()->InvSlopes, (std::vector<double>{2, 0.5, -0.25}));
  EXPECT_EQ(copy->Outputs()->InvOffsets, (std::vector<double>{-2, 1.5, 0.0625}));
  // The same predictions.
  TNetworkRig a(net.get()), b(copy.get());
  a.Send({0.5, -1, 2, 0});
  b.Send({0.5, -1, 2, 0});
  EXPECT_EQ(a.Rows, b.Rows);
  // Counts above a fixed Size, layers of other sizes, a truncated section:
  // read errors, and the network as it was.
  const TNetwork small[] = {NewNetwork(3, 3, {{6, ntSigmoid}}), NewNetwork(4, 2, {{6, ntSigmoid}}),
                            NewNetwork(4, 3, {{5, ntSigmoid}}), NewNetwork(4, 3)};
  for (const TNetwork& target : small) {
    const TBytes before = Saved(target.get());
    for (const TBytes& file : {saved, TBytes(saved.begin(), saved.end() - 12)}) {
      TBytesStream bad(file);
      EXPECT_THROW(target->LoadFromStream(&bad), EReadError);
      EXPECT_EQ(Saved(target.get()), before);
      EXPECT_FALSE(target->HasTraining());
    }
  }
}

// A section with more layers, neurons or weights than the network has is
// refused where the first one beyond it starts: it was read to its end into
// memory first (100 MB of empty layers: 1.7 GB at the peak) and only then
// found not to fit. The network stays as it was.
TEST(NeuralNetworkSection, WhatTheNetworkHasNoRoomForIsRefusedWhereItStarts) {
  // 2 inputs, a hidden layer of 2, 1 output: weights per neuron 2, 2.
  const std::vector<int32_t> layerSizes = {2, 1}, weightCounts = {2, 2};
  const struct {
    const char* Name;
    std::vector<std::vector<int32_t>> Layers; // the weight count of each neuron
    int32_t MoreLayers;                       // empty layers after them
  } cases[] = {{"a layer more, and many after it", {{2, 2}, {2}, {}}, 100000},
               {"a neuron more in the hidden layer", {{2, 2, 2}, {2}}, 0},
               {"a neuron more in the output layer", {{2, 2}, {2, 2}}, 0},
               {"a weight more in the output neuron", {{2, 2}, {3}}, 0},
               {"a weight more in a hidden neuron", {{2, 3}, {2}}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBytesStream stream;
    TWriter w(&stream);
    w.WriteSignature();
    w.WriteValue(vaIdent);
    w.WriteStr("TKRNeuralNetwork");
    w.WriteListBegin();
    for (int32_t side : {2, 1}) {
      w.WriteInteger(side);
      w.WriteListBegin();
      for (int32_t i = 0; i < side; ++i) {
        w.WriteFloat(0);
        w.WriteFloat(1);
      }
      w.WriteListEnd();
    }
    int64_t surplus = -1; // where the first item beyond the structure starts
    auto mark = [&](bool ABeyond) {
      if (ABeyond && surplus < 0) surplus = stream.Position();
    };
    w.WriteListBegin();
    for (size_t l = 0; l < c.Layers.size(); ++l) {
      mark(l >= layerSizes.size());
      w.WriteListBegin();
      for (size_t j = 0; j < c.Layers[l].size(); ++j) {
        mark(l < layerSizes.size() && int32_t(j) >= layerSizes[l]);
        w.WriteFloat(0.5);
        w.WriteListBegin();
        for (int32_t k = 0; k < c.Layers[l][j]; ++k) {
          mark(l < weightCounts.size() && k >= weightCounts[l]);
          w.WriteFloat(0.25);
        }
        w.WriteListEnd();
      }
      w.WriteListEnd();
    }
    for (int32_t i = 0; i < c.MoreLayers; ++i) {
      w.WriteListBegin();
      w.WriteListEnd();
    }
    w.WriteListEnd();
    w.WriteListEnd();
    ASSERT_GT(surplus, 0);

    TNetwork net = NewNetwork(2, 1, {{2, ntSigmoid}});
    const TBytes before = Saved(net.get());
    try {
      Load(net.get(), stream.Bytes());
      ADD_FAILURE() << "read";
    } catch (const EReadError& e) {
      EXPECT_EQ(String(e.what()), Format("The layers read do not fit the network at offset %d", {surplus}));
    }
    EXPECT_EQ(Saved(net.get()), before);
    EXPECT_FALSE(net->HasTraining());
  }
}

// A fixed size below 0 (stored in a diagram) counts as none on reading too,
// as it does in the structure and in what is written: the network wrote a
// count of 0 for it and refused that count on reading ("0 inputs for a
// network of -5"), so its saved file did not load back into it.
TEST(NeuralNetworkSection, ANegativeFixedSizeReadsBackAsNone) {
  const struct {
    const char* Stored;
    std::vector<double> Request;
  } cases[] = {{R"({"Inputs":{"Size":-5},"Outputs":{"Size":2}})", {}},
               {R"({"Inputs":{"Size":2},"Outputs":{"Size":-3}})", {1, 2}},
               {R"({"Inputs":{"Size":-1},"Outputs":{"Size":-1}})", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    TNetwork net(TKRNeuralNetwork::Create(nullptr));
    TSerialize::DeserializeProperties(net.get(), TJson::CreateReader(TJson::Parse(c.Stored).Get()).Get());
    const TBytes saved = Saved(net.get());
    TNetwork copy(TKRNeuralNetwork::Create(nullptr));
    TSerialize::DeserializeProperties(copy.get(), TJson::CreateReader(TJson::Parse(c.Stored).Get()).Get());
    ASSERT_NO_THROW(Load(copy.get(), saved));
    EXPECT_TRUE(copy->HasTraining());
    EXPECT_EQ(Saved(copy.get()), saved);
    EXPECT_EQ(copy->Inputs()->Size(), net->Inputs()->Size());
    // The same answers to the same request, whatever they are.
    TNetworkRig a(net.get()), b(copy.get());
    a.Send(c.Request);
    b.Send(c.Request);
    EXPECT_EQ(a.Rows, b.Rows);
  }
}

} // namespace
} // namespace Korvane::Testing
