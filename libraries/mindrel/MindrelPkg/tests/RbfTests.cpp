// The radial-basis-function network: commits and shrinks, classification,
// byte and real networks, standardised iris beside a numpy replay of the same
// rule, the neuron records in both layouts, the section, distance passes on a
// thread pool and on the OpenCL device, training while the worker classifies.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "KRKNearestNeighbor.h"
#include "KRRadialBasisFunctionNetwork.h"
#include "MindrelTestSupport.h"
#include "System.SysUtils.h"
#include "WaitTestSupport.h"

namespace Korvane::Testing {
namespace {

using TRbf = std::unique_ptr<TKRRadialBasisFunctionNetwork, TFree>;

struct TRbfRig {
  TRbfRig() : Net(TKRRadialBasisFunctionNetwork::Create(nullptr)) {
    Net->SetOnResult(TKRRadialBasisFunctionResultEvent(this, &TRbfRig::Result));
    Classes = TRZRealSinkPin::Create(nullptr, nullptr,
                                     [this](TRZBasicPin*, const double& AValue, bool) { Sent.push_back(AValue); });
    EXPECT_TRUE(Net->ClassOutputPin()->Connect(Classes.Get()));
  }
  void Result(TObject*, const Ref<IWYRealBuffer>& AFeatures, TKRRadialBasisFunctionResult* AResult) {
    Features.push_back(std::vector<double>(AFeatures->Read(), AFeatures->Read() + AFeatures->GetSize()));
    std::vector<std::pair<double, double>> items; // category, distance
    for (int32_t i = 0; i < AResult->GetCount(); ++i)
      items.emplace_back(AResult->GetItem(i)->Neuron()->Category(), AResult->GetItem(i)->Distance());
    Results.push_back(items);
  }
  // (category, field) of every neuron.
  std::vector<std::pair<double, double>> Neurons() {
    std::vector<std::pair<double, double>> out;
    for (int32_t i = 0; i < Net->Neurons()->Count(); ++i)
      out.emplace_back(Net->Neurons()->Items(i)->Category(), Net->Neurons()->Items(i)->InfluenceField());
    return out;
  }
  TRbf Net;
  std::vector<std::vector<double>> Features;
  std::vector<std::vector<std::pair<double, double>>> Results;
  std::vector<double> Sent;
  Ref<TRZRealSinkPin> Classes;
};

using TNeurons = std::vector<std::pair<double, double>>;

TEST(RbfTraining, CommitsAndShrinks) {
  struct TCase {
    const char* Name;
    double Min, Max;
    bool Background;
    std::vector<std::pair<std::vector<double>, double>> Samples; // values, category
    TNeurons Expected;
  } cases[] = {
      {"the first sample commits with the largest field", 2, 4000, false, {{{1, 1}, 1}}, {{1, 4000}}},
      {"inside fields of its own category only: nothing new", 2, 10, false, {{{0}, 1}, {{3}, 1}}, {{1, 10}}},
      {"another category shrinks to the exact distance, and the border counts as outside",
       2, 10, false, {{{0}, 1}, {{3}, 2}, {{3}, 1}}, {{1, 3}, {2, 0}, {1, 2}}},
      {"one vector with two categories: 0 and the smallest field", 2, 10, false, {{{5, 5}, 1}, {{5, 5}, 2}},
       {{1, 0}, {2, 2}}},
      {"the smallest field above the largest: the smallest wins", 20, 10, false, {{{0}, 1}, {{3}, 2}, {{30}, 3}},
       {{1, 3}, {2, 20}, {3, 10}}},
      {"a sample in no field commits with the largest field", 2, 10, false, {{{0}, 1}, {{30}, 2}}, {{1, 10}, {2, 10}}},
      {"background: nothing committed, also on an empty network, other fields shrink", 2, 10, true,
       {{{0}, 0}, {{0}, 1}, {{4}, 0}, {{6}, 2}}, {{1, 4}, {2, 10}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRbfRig rig;
    rig.Net->SetMinInfluenceField(c.Min);
    rig.Net->SetMaxInfluenceField(c.Max);
    rig.Net->Background()->SetEnabled(c.Background);
    for (const auto& [values, category] : c.Samples) rig.Net->Train(RealVector(values), category);
    EXPECT_EQ(rig.Neurons(), c.Expected);
  }
}

// A sample with a value that is not a number is at no distance from any
// neuron: in no field, so it commits a neuron of its own and shrinks none, on
// the processor (directly and on a pool) as on the device. Reference: numpy,
// L1, fields 0.5..5, a neuron [x, c, field] containing q when d < field:
//   for x, c in S:
//     h = [(n, d) for n in N for d in [np.abs(np.subtract(n[0], x)).sum()] if d < n[2]]
//     for n, d in h: n[2] = d if n[1] != c else n[2]
//     if not h: N.append([x, c, 5.0])
//     elif any(n[1] != c for n, _ in h):
//       N.append([x, c, max(0.5, min(5.0, min(5.0 if n[1] == c else d for n, d in h)))])
//   and per query the neurons containing it at the smallest distance.
TEST(RbfTraining, NotANumberIsInNoField) {
  const std::vector<std::pair<std::vector<double>, double>> samples = {
      {{0, 0}, 1}, {{std::nan(""), 1}, 2}, {{0, 0.2}, 1}, {{3, 3}, 4}};
  const TNeurons expected = {{1, 5}, {2, 5}, {4, 5}};
  // (query, its result: category and distance of the firing neuron, or none)
  const std::vector<std::pair<std::vector<double>, std::vector<std::pair<double, double>>>> queries = {
      {{0.1, 0.1}, {{1, 0.2}}}, {{100, 100}, {}}, {{2.9, 3}, {{4, 0.1}}}, {{std::nan(""), 0}, {}}};
  enum TPath { pDirect, pPool, pDevice };
  for (TPath path : {pDirect, pPool, pDevice}) {
    if (path == pDevice && !HasOpenCL()) continue;
    SCOPED_TRACE(int(path));
    TRbfRig rig;
    if (path == pPool)
      static_cast<TKVParallelProcessingEngine*>(
          rig.Net->Processing()->Engines()->Add(TKVParallelProcessingEngine::ClassInfo()))
          ->Pool()
          ->SetGroupSize(1);
    if (path == pDevice) AddGpu(rig.Net->Processing());
    rig.Net->SetMinInfluenceField(0.5);
    rig.Net->SetMaxInfluenceField(5);
    for (const auto& [values, category] : samples) rig.Net->Train(RealVector(values), category);
    EXPECT_EQ(rig.Net->PassesOnDevice(), path == pDevice);
    EXPECT_EQ(rig.Neurons(), expected);
    for (const auto& [query, result] : queries) {
      rig.Net->Predict(RealVector(query));
      ASSERT_FALSE(rig.Results.empty());
      ASSERT_EQ(rig.Results.back().size(), result.size());
      for (size_t i = 0; i < result.size(); ++i) {
        EXPECT_EQ(rig.Results.back()[i].first, result[i].first);
        EXPECT_NEAR(rig.Results.back()[i].second, result[i].second, 1e-12);
      }
    }
  }
}

TEST(RbfTraining, NormsKindsAndSets) {
  TRbfRig rig;
  rig.Net->SetMaxInfluenceField(10);
  // Byte training on an empty network commits byte neurons.
  rig.Net->Train(Bytes({1, 2}), 1.0);
  rig.Net->Train(Bytes({9, 9}), Bytes({255}), 2.0);
  EXPECT_EQ(rig.Net->Neurons()->GetNeuronsType(), ntByte);
  EXPECT_EQ(rig.Net->Neurons()->Items(1)->ClassType(), TKRRadialBasisFunctionWeightedByteNeuron::ClassInfo());
  EXPECT_EQ(rig.Net->Neurons()->Items(1)->GetByteWeightsData()->GetItem(1), 255) << "the missing weight is full";
  EXPECT_EQ(rig.Net->Neurons()->Items(0)->GetByteWeightsData()->GetItem(0), 255) << "unweighted bytes weigh fully";
  // Once a real neuron exists, bytes are converted; later neurons take the new norm.
  rig.Net->SetDistanceFunction(ntCNorm);
  rig.Net->Train(RealVector({100, 100}), 3.0);
  rig.Net->Train(Bytes({200, 200}), 4.0);
  ASSERT_EQ(rig.Net->Neurons()->Count(), 4);
  EXPECT_EQ(rig.Net->Neurons()->Items(3)->ClassType(), TKRRadialBasisFunctionRealNeuron::ClassInfo());
  EXPECT_EQ(rig.Net->Neurons()->Items(3)->GetRealData()->GetItem(0), 200);
  EXPECT_EQ(rig.Net->Neurons()->Items(0)->DistanceFunction(), ntL1Norm);
  EXPECT_EQ(rig.Net->Neurons()->Items(3)->DistanceFunction(), ntCNorm);
  EXPECT_TRUE(rig.Net->Neurons()->GetHasMixedDistance());
  rig.Net->Predict(Bytes({201, 199}));
  EXPECT_EQ(rig.Sent, (std::vector<double>{4}));
  EXPECT_EQ(rig.Features.back(), (std::vector<double>{201, 199}));
  // A set: as many samples as responses; without update it empties the network first, also when empty.
  rig.Net->Train(std::vector<Ref<IWYRealBuffer>>{RealVector({0}), RealVector({50}), RealVector({90})},
                 std::vector<double>{1, 2}, false);
  EXPECT_EQ(rig.Neurons(), (TNeurons{{1, 10}, {2, 10}}));
  rig.Net->Train(std::vector<Ref<IWYRealBuffer>>{}, std::vector<double>{}, false);
  EXPECT_FALSE(rig.Net->HasTraining());
}

// The network's neurons walked backwards and through its query, in commit order.
TEST(RbfTraining, NeuronsWalkBackwardsAndThroughTheQuery) {
  TRbfRig rig;
  for (double c : {1, 2, 3}) rig.Net->Train(RealVector({c * 100}), c);
  TKRRadialBasisFunctionNeurons* neurons = rig.Net->Neurons();
  ASSERT_EQ(neurons->Count(), 3);
  std::vector<double> back;
  for (auto walk = neurons->GetReverseEnumerator(); walk->MoveNext();) back.push_back(walk->GenericGetCurrent()->Category());
  EXPECT_EQ(back, (std::vector<double>{3, 2, 1}));
  EXPECT_EQ(neurons->Query(true)->First()->Category(), 3);
  EXPECT_EQ(neurons->Query()->First()->Category(), 1);
  EXPECT_EQ(neurons->Query(true)->CountOf([](TKRRadialBasisFunctionNeuron* const& N) { return N->Category() > 1; }), 2);
}

TEST(RbfClassification, FiringNeuronsAtTheSmallestDistance) {
  TRbfRig rig;
  rig.Net->SetMaxInfluenceField(10);
  rig.Net->Train(RealVector({0}), 1.0);
  rig.Net->Train(RealVector({20}), 2.0);
  rig.Net->Train(RealVector({40}), 3.0);
  // 10 lies 10 from the first two neurons: on their borders, so outside; 35 fires the third only.
  rig.Net->Predict(RealVector({10}));
  rig.Net->Predict(RealVector({35}));
  ASSERT_EQ(rig.Results.size(), 2u);
  EXPECT_TRUE(rig.Results[0].empty()) << "a rejected sample: an empty result";
  EXPECT_EQ(rig.Results[1], (std::vector<std::pair<double, double>>{{3, 5}}));
  EXPECT_EQ(rig.Sent, (std::vector<double>{3}));
  // Two neurons of different categories at the same smallest distance: both listed, the earlier one sent.
  TRbfRig tie;
  tie.Net->SetMaxInfluenceField(10);
  tie.Net->Train(RealVector({0}), 1.0);
  tie.Net->Train(RealVector({12}), 2.0);
  tie.Net->Predict(RealVector({6}));
  EXPECT_EQ(tie.Results[0], (std::vector<std::pair<double, double>>{{1, 6}, {2, 6}}));
  EXPECT_EQ(tie.Sent, (std::vector<double>{1}));
  // Weighted predictions use the sample weights.
  tie.Net->Predict(RealVector({6}), RealVector({0.5}));
  EXPECT_EQ(tie.Results[1], (std::vector<std::pair<double, double>>{{1, 3}, {2, 3}}));
  // An empty network rejects everything.
  TRbfRig empty;
  empty.Net->Predict(RealVector({1}));
  EXPECT_EQ(empty.Results.size(), 1u);
  EXPECT_TRUE(empty.Sent.empty());
}

// Standardised iris: the committed neurons equal a numpy replay of the same rule, and the holdout.
// Standardised iris and the reference's neurons and classes (rbf_iris MIN MAX).
struct TRbfIris {
  TRows Train, Test, Neurons;
  std::vector<double> TrainLabels, TestLabels, Classes;
};

TRbfIris RbfIris(const String& AFields) {
  TRbfIris r;
  std::stringstream out(RunReference("rbf_iris " + AFields));
  for (String line; std::getline(out, line);) {
    std::stringstream fields(line);
    String kind;
    fields >> kind;
    std::vector<double> values;
    if (kind == "class") {
      String c;
      fields >> c;
      r.Classes.push_back(c == "none" ? std::numeric_limits<double>::quiet_NaN() : std::stod(c));
      continue;
    }
    for (double v; fields >> v;) values.push_back(v);
    if (kind == "neuron") r.Neurons.push_back(values);
    else {
      const double label = values.back();
      values.pop_back();
      (kind == "train" ? r.Train : r.Test).push_back(values);
      (kind == "train" ? r.TrainLabels : r.TestLabels).push_back(label);
    }
  }
  return r;
}

TEST(RbfReference, StandardisedIrisBesideNumpy) {
  const TRbfIris iris = RbfIris("0.5 2.2");
  const TRows &train = iris.Train, &test = iris.Test, &neurons = iris.Neurons;
  const std::vector<double> &trainLabels = iris.TrainLabels, &testLabels = iris.TestLabels, &classes = iris.Classes;
  ASSERT_EQ(train.size(), 100u);
  TRbfRig rig;
  rig.Net->SetMinInfluenceField(0.5);
  rig.Net->SetMaxInfluenceField(2.2);
  std::vector<Ref<IWYRealBuffer>> rows;
  for (const auto& row : train) rows.push_back(RealVector(row));
  rig.Net->Train(rows, trainLabels, false);
  ASSERT_EQ(rig.Net->Neurons()->Count(), int32_t(neurons.size()));
  for (size_t i = 0; i < neurons.size(); ++i) {
    TKRRadialBasisFunctionNeuron* n = rig.Net->Neurons()->Items(int32_t(i));
    Ref<IWYRealBuffer> v = n->GetRealData();
    EXPECT_EQ(std::vector<double>(v->Read(), v->Read() + v->GetSize()),
              std::vector<double>(neurons[i].begin(), neurons[i].begin() + 4));
    EXPECT_EQ(n->Category(), neurons[i][4]);
    EXPECT_NEAR(n->InfluenceField(), neurons[i][5], 1e-12);
  }
  int32_t rejected = 0, correct = 0;
  for (size_t s = 0; s < test.size(); ++s) {
    rig.Net->Predict(RealVector(test[s]));
    const auto& r = rig.Results.back();
    if (std::isnan(classes[s])) {
      EXPECT_TRUE(r.empty());
      ++rejected;
      continue;
    }
    ASSERT_FALSE(r.empty()) << s;
    EXPECT_EQ(r[0].first, classes[s]) << s;
    correct += r[0].first == testLabels[s];
  }
  EXPECT_LE(rejected, 5) << "at most 10 % rejected";
  EXPECT_GE(correct, 0.9 * double(test.size() - size_t(rejected)));
}

TEST(RbfClassification, PassesOnAThreadPoolGiveTheDirectResults) {
  TRbfRig direct, pool;
  auto* e = static_cast<TKVParallelProcessingEngine*>(
      pool.Net->Processing()->Engines()->Add(TKVParallelProcessingEngine::ClassInfo()));
  e->Pool()->SetGroupSize(1);
  for (TRbfRig* rig : {&direct, &pool}) {
    rig->Net->SetMaxInfluenceField(3);
    for (int32_t i = 0; i < 2500; ++i) rig->Net->Train(RealVector({double(i % 1250), double(i % 7)}), i % 4);
    for (double x : {3.0, 700.5, 1249.0, 5000.0}) rig->Net->Predict(RealVector({x, 2}));
  }
  EXPECT_EQ(dynamic_cast<TDirectExecutor*>(InterfaceToObject(direct.Net->CurrentExecutor().Get())) != nullptr, true);
  EXPECT_NE(dynamic_cast<TThreadPoolExecutor*>(InterfaceToObject(pool.Net->CurrentExecutor().Get())), nullptr);
  EXPECT_EQ(pool.Neurons(), direct.Neurons());
  EXPECT_EQ(pool.Results, direct.Results);
  EXPECT_GT(direct.Net->Neurons()->Count(), 1001) << "more than one group";
}

// ---------------------------------------------------------------------------
// On the OpenCL device (PoCL's CPU device; the tests skip without a platform)

void ExpectNear(const TNeurons& AOurs, const TNeurons& ATheirs, double ATolerance) {
  ASSERT_EQ(AOurs.size(), ATheirs.size());
  for (size_t i = 0; i < AOurs.size(); ++i) {
    EXPECT_EQ(AOurs[i].first, ATheirs[i].first) << i;
    EXPECT_NEAR(AOurs[i].second, ATheirs[i].second, ATolerance * std::max(1.0, std::abs(ATheirs[i].second))) << i;
  }
}

TEST(RbfOpenCL, StandardisedIrisCommitsAndPredictsAsTheProcessorPass) {
  if (!HasOpenCL()) GTEST_SKIP() << "no OpenCL platform (./pinlace setup installs PoCL)";
  const TRbfIris iris = RbfIris("0.5 2.2");
  for (TWYNormType norm : {ntL1Norm, ntL2Norm, ntCNorm}) {
    SCOPED_TRACE(int(norm));
    TRbfRig device, processor;
    AddGpu(device.Net->Processing());
    for (TRbfRig* rig : {&device, &processor}) {
      rig->Net->SetMinInfluenceField(0.5);
      rig->Net->SetMaxInfluenceField(2.2);
      rig->Net->SetDistanceFunction(norm);
      std::vector<Ref<IWYRealBuffer>> rows;
      for (const auto& row : iris.Train) rows.push_back(RealVector(row));
      rig->Net->Train(rows, iris.TrainLabels, false);
      for (const auto& row : iris.Test) rig->Net->Predict(RealVector(row));
      for (const auto& row : iris.Test) rig->Net->Predict(RealVector(row), RealVector({1.0, 0.0, 0.5}));
    }
    EXPECT_TRUE(device.Net->PassesOnDevice());
    EXPECT_FALSE(processor.Net->PassesOnDevice());
    ExpectNear(device.Neurons(), processor.Neurons(), 1e-12);
    ASSERT_EQ(device.Results.size(), processor.Results.size());
    for (size_t s = 0; s < device.Results.size(); ++s) ExpectNear(device.Results[s], processor.Results[s], 1e-12);
    if (norm == ntL1Norm) ExpectNear(device.Neurons(), [&] {
        TNeurons n;
        for (const auto& row : iris.Neurons) n.emplace_back(row[4], row[5]);
        return n;
      }(), 1e-12);
  }
}

// A custom distance handler: the passes run on the processor with it, as
// the neighbour search's do. The device ignored the handler (its passes
// measured the neurons' norm), so with the GPU engine the fields and the
// classes were those of another distance, and the handler was never called.
// A training pass on the processor that shrinks fields (a background sample
// commits nothing) leaves no older copy of the fields on the device.
TEST(RbfOpenCL, ACustomDistancePassesOnTheProcessorAndTheDeviceKeepsNoOlderFields) {
  if (!HasOpenCL()) GTEST_SKIP() << "no OpenCL platform (./pinlace setup installs PoCL)";
  struct TTenfold {
    void Distance(TObject*, double AFeature, double ATraining, double, double& ADistance) {
      ++Calls;
      ADistance = 10 * (AFeature - ATraining);
    }
    std::atomic<int32_t> Calls{0};
  };
  TTenfold deviceHandler, processorHandler;
  TRbfRig device, processor;
  AddGpu(device.Net->Processing());
  for (TRbfRig* rig : {&device, &processor}) {
    TTenfold& handler = rig == &device ? deviceHandler : processorHandler;
    rig->Net->Background()->SetEnabled(true);
    rig->Net->Background()->SetCategory(9);
    rig->Net->Train(RealVector({0}), 1);
    rig->Net->Train(RealVector({100}), 2);
    rig->Net->Predict(RealVector({3}));
    const TKRCustomDistanceEvent tenfold(&handler, &TTenfold::Distance);
    rig->Net->SetOnCustomDistance(tenfold);
    rig->Net->Predict(RealVector({0.8}));
    // At 100 x 0.5^2 = 25 of the first neuron: its field shrinks to 25.
    rig->Net->Train(RealVector({0.5}), 9);
    rig->Net->Predict(RealVector({0.8}));
    rig->Net->SetOnCustomDistance(nullptr);
    rig->Net->Predict(RealVector({30}));
    rig->Net->SetOnCustomDistance(tenfold);
    rig->Net->Train(RealVector({5}), 2);
    rig->Net->SetOnCustomDistance(nullptr);
    rig->Net->Predict(RealVector({4}));
  }
  EXPECT_TRUE(device.Net->PassesOnDevice());
  EXPECT_GT(deviceHandler.Calls, 0);
  EXPECT_EQ(deviceHandler.Calls, processorHandler.Calls);
  EXPECT_EQ(device.Neurons(), processor.Neurons());
  EXPECT_EQ(processor.Neurons(), (TNeurons{{1, 25}, {2, 100}, {2, 4000}}));
  EXPECT_EQ(device.Results, processor.Results);
  EXPECT_EQ(device.Sent, processor.Sent);
  EXPECT_EQ(processor.Results, (std::vector<TNeurons>{{{1, 3}}, {{1, 64}}, {}, {{2, 70}}, {{2, 1}}}));
  EXPECT_EQ(processor.Sent, (std::vector<double>{1, 1, 2, 2}));
}

// Weighted and unweighted neurons side by side, real and byte, with and
// without feature weights: the device's slots are the processor's.
TEST(RbfOpenCL, WeightedNeuronsOfBothKindsAsTheProcessorPass) {
  if (!HasOpenCL()) GTEST_SKIP() << "no OpenCL platform (./pinlace setup installs PoCL)";
  for (TWYNormType norm : {ntL1Norm, ntL2Norm, ntCNorm}) {
    SCOPED_TRACE(int(norm));
    TRbfRig device, processor, bytesDevice, bytesProcessor;
    AddGpu(device.Net->Processing());
    AddGpu(bytesDevice.Net->Processing());
    for (TRbfRig* rig : {&device, &processor, &bytesDevice, &bytesProcessor}) {
      rig->Net->SetDistanceFunction(norm);
      rig->Net->SetMaxInfluenceField(norm == ntCNorm ? 60 : 150);
      rig->Net->SetMinInfluenceField(1);
    }
    for (int32_t i = 0; i < 60; ++i) {
      const std::vector<double> v{double(i * 7 % 50), double(i * 13 % 40), double(i % 9)};
      const std::vector<uint8_t> b{uint8_t(i * 7 % 250), uint8_t(i * 13 % 200), uint8_t(i % 9 * 20)};
      const double category = i % 3;
      for (TRbfRig* rig : {&device, &processor}) {
        if (i % 2) rig->Net->Train(RealVector(v), RealVector({0.5, 1.5}), category);
        else rig->Net->Train(RealVector(v), category);
      }
      // Unweighted byte neurons weigh 255 beside weighted ones.
      for (TRbfRig* rig : {&bytesDevice, &bytesProcessor}) {
        if (i % 2) rig->Net->Train(Bytes(b), Bytes({128, 255, 51}), category);
        else rig->Net->Train(Bytes(b), category);
      }
    }
    for (int32_t s = 0; s < 30; ++s) {
      const std::vector<double> v{double(s * 3 % 50) + 0.5, double(s * 11 % 40), 4};
      const std::vector<uint8_t> b{uint8_t(s * 17 % 250), uint8_t(s * 29 % 200), 80};
      for (TRbfRig* rig : {&device, &processor}) {
        rig->Net->Predict(RealVector(v));
        rig->Net->Predict(RealVector(v), RealVector({2.0, 0.0}));
      }
      for (TRbfRig* rig : {&bytesDevice, &bytesProcessor}) {
        rig->Net->Predict(Bytes(b));
        rig->Net->Predict(Bytes(b), Bytes({255, 0}));
      }
    }
    ExpectNear(device.Neurons(), processor.Neurons(), 1e-12);
    ExpectNear(bytesDevice.Neurons(), bytesProcessor.Neurons(), 1e-12);
    ASSERT_EQ(device.Results.size(), processor.Results.size());
    for (size_t s = 0; s < device.Results.size(); ++s) ExpectNear(device.Results[s], processor.Results[s], 1e-12);
    ASSERT_EQ(bytesDevice.Results.size(), bytesProcessor.Results.size());
    size_t fired = 0;
    for (size_t s = 0; s < bytesDevice.Results.size(); ++s) {
      ExpectNear(bytesDevice.Results[s], bytesProcessor.Results[s], 1e-12);
      fired += !bytesProcessor.Results[s].empty();
    }
    EXPECT_GT(fired, 10u);
  }
}

// Neurons of 2^32 values or more in all: the kernels' 32-bit offsets cannot
// reach a neuron that starts beyond them (the last one below starts at 2^32;
// its offset wrapped to 0, so the device measured the sample against the
// first neuron's values and nothing fired). Such neurons pass on the
// processor. The 16 large neurons share one block, so they hold 256 MiB.
TEST(RbfOpenCL, NeuronsBeyondTheDevicesOffsetsPassOnTheProcessor) {
  if (!HasOpenCL()) GTEST_SKIP() << "no OpenCL platform (./pinlace setup installs PoCL)";
  TRbfRig rig;
  AddGpu(rig.Net->Processing());
  const Ref<IWYBlockBuffer> zeros(TWYBlockBuffer::CreateSize(1u << 28));
  for (int32_t i = 0; i < 16; ++i)
    rig.Net->Neurons()->Add(Ref<IKRRadialBasisFunctionNeuron>(
        TKRRadialBasisFunctionByteNeuron::Create(nullptr, zeros, 1.0, 10.0, ntL1Norm)));
  rig.Net->Neurons()->Add(Ref<IKRRadialBasisFunctionNeuron>(
      TKRRadialBasisFunctionByteNeuron::Create(nullptr, Bytes({200, 7}), 2.0, 10.0, ntL1Norm)));
  EXPECT_FALSE(rig.Net->PassesOnDevice());
  rig.Net->Predict(Bytes({199, 7}));
  EXPECT_EQ(rig.Results.back(), (std::vector<std::pair<double, double>>{{2, 1}}));
}

TEST(RbfOpenCL, FieldsShrinkOnTheDeviceAndNewNeuronsUploadAgain) {
  if (!HasOpenCL()) GTEST_SKIP() << "no OpenCL platform (./pinlace setup installs PoCL)";
  TRbfRig rig;
  AddGpu(rig.Net->Processing());
  rig.Net->SetMaxInfluenceField(10);
  rig.Net->Train(RealVector({0, 0}), 1);
  rig.Net->Train(RealVector({3, 0}), 2);
  ASSERT_TRUE(rig.Net->PassesOnDevice());
  EXPECT_EQ(rig.Neurons(), (TNeurons{{1, 3}, {2, 3}})) << "the first field shrank on the device";
  rig.Net->Predict(RealVector({1, 0}));
  EXPECT_EQ(rig.Results.back(), (std::vector<std::pair<double, double>>{{1, 1}}));
  // A neuron added between two steps is on the device for the second.
  rig.Net->Train(RealVector({50, 50}), 3);
  rig.Net->Predict(RealVector({50, 51}));
  EXPECT_EQ(rig.Results.back(), (std::vector<std::pair<double, double>>{{3, 1}}));
  // A Processing change: the new context gets the neurons.
  rig.Net->Processing()->Engines()->Clear();
  AddGpu(rig.Net->Processing());
  rig.Net->Predict(RealVector({0, 1}));
  EXPECT_EQ(rig.Results.back(), (std::vector<std::pair<double, double>>{{1, 1}}));
  rig.Net->Predict(RealVector({100, 100}));
  EXPECT_TRUE(rig.Results.back().empty());
  // Neurons without values: no kernel, no neuron fires, so every sample commits.
  rig.Net->Clear();
  rig.Net->Train(RealVector({}), 1);
  rig.Net->Train(RealVector({}), 2);
  EXPECT_EQ(rig.Neurons(), (TNeurons{{1, 10}, {2, 10}}));
  rig.Net->Predict(RealVector({1}));
  EXPECT_TRUE(rig.Results.back().empty());
}

// The engines change while they answer a training step: no context of the
// settings that are gone is kept, the pass runs on the processor.
TEST(RbfOpenCL, AnEngineChangeWhileTheEnginesAnswerKeepsNoContext) {
  if (!HasOpenCL()) GTEST_SKIP() << "no OpenCL platform (./pinlace setup installs PoCL)";
  TRbfRig rig;
  rig.Net->Processing()->Engines()->Add(TSwitchedOffGpuEngine::ClassInfo());
  rig.Net->Train(RealVector({0}), 1.0);
  EXPECT_FALSE(rig.Net->PassesOnDevice());
  EXPECT_FALSE(rig.Net->Processing()->Engines()->GetItem(0)->IsEnabled());
  EXPECT_FALSE(rig.Net->PassesOnDevice()) << "asked again, the engine is off";
  rig.Net->Processing()->Engines()->Clear();
  AddGpu(rig.Net->Processing());
  EXPECT_TRUE(rig.Net->PassesOnDevice());
}

// The steps of the tests below, in a fresh process: with ABroken PoCL's
// compiler fails every program, else the loader finds no platform at all.
// Answers the count of checks that failed.
int EngineSetUpSteps(bool ABroken) {
  if (ABroken) setenv("POCL_EXTRA_BUILD_FLAGS", "-Ddouble=no_such_type", 1);
  else setenv("OCL_ICD_VENDORS", "/nonexistent-opencl-drivers", 1);
  const int expected = ABroken ? 1 : 0; // failures raised by a set-up
  int failures = 0;
  const auto check = [&](bool AHolds, const char* AWhat) {
    if (AHolds) return;
    std::fprintf(stderr, "not so: %s\n", AWhat);
    ++failures;
  };
  // How many of the calls raised a build failure; anything else raised counts as a failure.
  const auto builds = [&](const std::function<void()>& ACall) {
    try {
      ACall();
      return 0;
    } catch (const EOCLException& e) {
      check(String(e.Message()).find("clBuildProgram") != String::npos, "the failure names clBuildProgram");
      return 1;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "raised: %s\n", e.what());
      ++failures;
      return 0;
    }
  };
  struct TKind {
    const char* Name;
    TRZBasicPin* Input;
    TKVProcessing* Processing;
    std::function<void(double, double)> Store;
    std::function<void(double)> Predict;
    std::function<bool()> OnDevice;
    std::function<double()> LastClass;
  };
  TKRKNearestNeighbor* knn = TKRKNearestNeighbor::Create(nullptr);
  TKRRadialBasisFunctionNetwork* rbf = TKRRadialBasisFunctionNetwork::Create(nullptr);
  std::vector<double> knnSent, rbfSent;
  Ref<TRZRealSinkPin> knnClasses = TRZRealSinkPin::Create(
      nullptr, nullptr, [&](TRZBasicPin*, const double& AValue, bool) { knnSent.push_back(AValue); });
  Ref<TRZRealSinkPin> rbfClasses = TRZRealSinkPin::Create(
      nullptr, nullptr, [&](TRZBasicPin*, const double& AValue, bool) { rbfSent.push_back(AValue); });
  knn->ClassOutputPin()->Connect(knnClasses.Get());
  rbf->ClassOutputPin()->Connect(rbfClasses.Get());
  knn->SetK(1);
  const TKind kinds[] = {
      {"neighbours", knn->InputPin(), knn->Processing(),
       [&](double AValue, double ACategory) { knn->Train(RealVector({AValue}), ACategory); },
       [&](double AValue) { knn->Predict(RealVector({AValue})); }, [&] { return knn->SearchesOnDevice(); },
       [&] { return knnSent.empty() ? -1.0 : knnSent.back(); }},
      {"network", rbf->InputPin(), rbf->Processing(),
       [&](double AValue, double ACategory) { rbf->Train(RealVector({AValue}), ACategory); },
       [&](double AValue) { rbf->Predict(RealVector({AValue})); }, [&] { return rbf->PassesOnDevice(); },
       [&] { return rbfSent.empty() ? -1.0 : rbfSent.back(); }},
  };
  check(TOpenCL::GetPlatforms().empty() != ABroken, "a platform only with PoCL");
  for (const TKind& k : kinds) {
    std::fprintf(stderr, "[%s]\n", k.Name);
    AddGpu(k.Processing);
    auto* gpu = static_cast<TKVGPUProcessingEngine*>(k.Processing->Engines()->GetItem(0));
    Ref<TRZKRRealFeaturesSourcePin> source = TRZKRRealFeaturesSourcePin::Create(nullptr, nullptr, nullptr, nullptr);
    check(source->Connect(k.Input), "the source joins the input");
    check(builds([&] { source->Notify(TRZStartSampleRateOperation::Create(1000)); }) == expected,
          "the first start raises the build failure (with a platform)");
    int later = 0;
    later += builds([&] { source->Stop(); });
    later += builds([&] { source->Notify(TRZStartSampleRateOperation::Create(1000)); });
    later += builds([&] { k.Store(0, 1); });
    later += builds([&] { k.Store(10, 2); });
    later += builds([&] { k.Predict(9); });
    bool onDevice = true;
    later += builds([&] { onDevice = k.OnDevice(); });
    check(later == 0, "no later start, training or request builds again");
    check(k.LastClass() == 2, "classified on the processor");
    check(!onDevice, "on the processor");
    // A change of the engines: the next set-up tries once more.
    gpu->SetEnabled(false);
    check(builds([&] { k.Predict(1); }) == 0 && k.LastClass() == 1, "switched off, on the processor");
    gpu->SetEnabled(true);
    check(builds([&] { k.Predict(9); }) == expected, "switched on again, the build is tried again");
    check(builds([&] { k.Predict(1); }) == 0 && k.LastClass() == 1, "and raised once");
    source->Stop();
  }
  knn->Free();
  rbf->Free();
  return failures;
}

// EngineSetUpSteps in a fresh process of this program (PoCL reads its flags
// and the loader its drivers once per process).
void ExpectEngineSetUpSteps(bool ABroken) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const int failures = EngineSetUpSteps(ABroken);
        std::fflush(stderr);
        std::_Exit(failures == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

// A device whose program does not build (PoCL given a compiler flag that
// breaks every program: the real compiler fails with its log): the
// neighbour search and the network raise the failure once per set-up, at the
// stream's start, and then classify on the processor with its results, where
// every start and request built again (PoCL takes up to seconds a build)
// and raised again. A change of Processing tries once more.
TEST(DistanceClassifierOpenCL, AFailedBuildIsRaisedOncePerSetUpAndTriedAgainAfterAProcessingChange) {
  if (!HasOpenCL()) GTEST_SKIP() << "no OpenCL platform (./pinlace setup installs PoCL)";
  ExpectEngineSetUpSteps(true);
}

// No OpenCL platform at all: the GPU engine answers nothing, every start
// and request of both classifiers raises nothing and they classify on the
// processor.
TEST(DistanceClassifierOpenCL, WithoutAnyPlatformStartsAndRequestsRunOnTheProcessor) {
  ExpectEngineSetUpSteps(false);
}

TEST(RbfOpenCL, SinglePrecisionNoHitAndWidenedDistances) {
  if (!HasOpenCL()) GTEST_SKIP() << "no OpenCL platform (./pinlace setup installs PoCL)";
  TSinglePrecision single(true);
  TRbfRig rig;
  AddGpu(rig.Net->Processing());
  rig.Net->SetMaxInfluenceField(4);
  rig.Net->SetMinInfluenceField(0.5);
  rig.Net->Train(RealVector({0}), 1);
  rig.Net->Train(RealVector({100}), 2);
  // Inside the field of its own category only: the neuron of category 2 does
  // not fire (the largest float), so nothing is committed.
  rig.Net->Train(RealVector({1}), 1);
  EXPECT_EQ(rig.Net->Neurons()->Count(), 2);
  rig.Net->Predict(RealVector({0.1}));
  ASSERT_EQ(rig.Results.back().size(), 1u);
  EXPECT_EQ(rig.Results.back()[0].second, double(0.1f)) << "a float distance widened";
  rig.Net->Predict(RealVector({50}));
  EXPECT_TRUE(rig.Results.back().empty()) << "no neuron fires";
}

TEST(RbfOpenCL, KernelNamesAndParameters) {
  if (!HasOpenCL()) GTEST_SKIP() << "no OpenCL platform (./pinlace setup installs PoCL)";
  const Ref<IOCLContext> context = TOpenCL::GetPlatforms().front()->CreateContext();
  for (bool precision : {true, false}) {
    const String text = KRRbfProgramText(precision);
    EXPECT_EQ(text.rfind("#pragma OPENCL EXTENSION cl_khr_fp64 : enable\r\n", 0) == 0, precision);
    EXPECT_EQ(text.find("<["), String::npos);
    const Ref<IOCLProgram> program = context->CreateProgram(text);
    const std::vector<const char*> predict{"AFeatures", "ANumFeatures", "AKnowledge", "AKnowledgeOffsets",
                                           "AInfluenceFields", "ADistance", "AMaxDouble"};
    const struct {
      const char* Name;
      std::vector<const char*> Parameters;
    } kernels[] = {
        {"predict_double_L1", predict},
        {"train_byte_L2",
         {"AFeatures", "ANumFeatures", "AKnowledge", "AKnowledgeOffsets", "AInfluenceFields", "ADistance",
          "AMaxDouble", "AClasses", "AClass", "AMaxInfluenceField"}},
        {"train_byte_weighted_training_L2",
         {"AFeatures", "ANumFeatures", "AKnowledge", "AKnowledgeOffsets", "AInfluenceFields", "ADistance",
          "AMaxDouble", "AClasses", "AClass", "AMaxInfluenceField", "AKnowledgeWeighs"}},
        {"predict_double_weighted_features_Infinity",
         {"AFeatures", "ANumFeatures", "AWeighs", "ANumWeighs", "AKnowledge", "AKnowledgeOffsets",
          "AInfluenceFields", "ADistance", "AMaxDouble"}},
        {"train_double_weighted_features_L1",
         {"AFeatures", "ANumFeatures", "AKnowledge", "AKnowledgeOffsets", "AWeighs", "ANumWeighs",
          "AInfluenceFields", "ADistance", "AMaxDouble", "AClasses", "AClass", "AMaxInfluenceField"}},
        {"predict_double_weighted_features_weighted_training_Infinity",
         {"AFeatures", "ANumFeatures", "AWeighs", "ANumWeighs", "AKnowledge", "AKnowledgeOffsets",
          "AInfluenceFields", "ADistance", "AMaxDouble", "AKnowledgeWeighs"}},
        {"train_byte_weighted_features_weighted_training_Infinity",
         {"AFeatures", "ANumFeatures", "AWeighs", "ANumWeighs", "AKnowledge", "AKnowledgeOffsets",
          "AInfluenceFields", "ADistance", "AMaxDouble", "AClasses", "AClass", "AMaxInfluenceField",
          "AKnowledgeWeighs"}},
    };
    for (const auto& k : kernels) {
      const Ref<IOCLKernel> kernel = program->CreateKernel(k.Name);
      ASSERT_EQ(kernel->GetArgCount(), k.Parameters.size()) << k.Name;
      for (size_t i = 0; i < k.Parameters.size(); ++i) EXPECT_EQ(kernel->GetArgIndex(k.Parameters[i]), i) << k.Name;
    }
    size_t names = 0;
    for (const char* step : {"train_", "predict_"})
      for (const char* data : {"double", "byte"})
        for (const char* kind : {"_", "_weighted_features_", "_weighted_training_", "_weighted_features_weighted_training_"})
          for (const char* norm : {"L1", "L2", "Infinity"}) {
            program->CreateKernel(String(step) + data + kind + norm);
            ++names;
          }
    EXPECT_EQ(names, 48u);
  }
}

// ---------------------------------------------------------------------------
// Records and the section

TBytes Written(const std::function<void(TWriter&)>& AWrite) {
  TBytesStream stream;
  TWriter writer(&stream);
  AWrite(writer);
  return stream.Bytes();
}

Ref<IKRRadialBasisFunctionNeuron> ReadNeuron(const TBytes& ABytes) {
  TBytesStream stream(ABytes);
  TReader reader(&stream);
  return TKRRadialBasisFunctionNeuron::CreateFromReader(nullptr, &reader);
}

TBytes RecordOf(TKRRadialBasisFunctionNeuron* ANeuron) {
  return Written([ANeuron](TWriter& W) { ANeuron->WriteTrainedData(&W); });
}

TEST(RbfRecords, BothLayoutsAndEveryKind) {
  // A byte 200 is written as the 8-bit integer -56 and reads back as 200.
  Ref<IKRRadialBasisFunctionNeuron> bytes(
      TKRRadialBasisFunctionByteNeuron::Create(nullptr, Bytes({200, 5}), 1.0, 7.5, ntL2Norm));
  const TBytes rec = RecordOf(bytes->GetInstance());
  const TBytes values(rec.end() - 4, rec.end());
  EXPECT_EQ(values, (TBytes{2, 0xC8, 2, 5}));
  EXPECT_EQ(ReadNeuron(rec)->GetInstance()->GetByteData()->GetItem(0), 200);
  EXPECT_EQ(RecordOf(ReadNeuron(rec)->GetInstance()), rec);
  // The older layout: category, field, norm, count.
  Ref<IKRRadialBasisFunctionNeuron> older = ReadNeuron(Written([](TWriter& W) {
    W.WriteFloat(1);
    W.WriteFloat(7.5);
    W.WriteIdent("ntL2Norm");
    W.WriteInteger(2);
    W.WriteInteger(-56);
    W.WriteInteger(5);
  }));
  EXPECT_EQ(RecordOf(older->GetInstance()), rec);
  // A leading identifier: weighted; no norm: L1; a double float first value: real; a 16-bit first value: byte.
  const struct {
    std::function<void(TWriter&)> Write;
    TClass Class;
    TWYNormType Norm;
  } cases[] = {
      {[](TWriter& W) {
         W.WriteIdent("x");
         W.WriteFloat(1);
         W.WriteInteger(1);
         W.WriteFloat(2);
         W.WriteDouble(0.5);
         W.WriteDouble(0.25);
       },
       TKRRadialBasisFunctionWeightedRealNeuron::ClassInfo(), ntL1Norm},
      {[](TWriter& W) {
         W.WriteFloat(1);
         W.WriteInteger(1);
         W.WriteIdent("ntCNorm");
         W.WriteFloat(2);
         W.WriteInteger(300);
       },
       TKRRadialBasisFunctionByteNeuron::ClassInfo(), ntCNorm},
  };
  for (const auto& c : cases) {
    Ref<IKRRadialBasisFunctionNeuron> n = ReadNeuron(Written(c.Write));
    EXPECT_EQ(n->GetInstance()->ClassType(), c.Class);
    EXPECT_EQ(n->GetInstance()->DistanceFunction(), c.Norm);
    EXPECT_EQ(n->GetInstance()->InfluenceField(), 2);
  }
  for (Ref<IKRRadialBasisFunctionNeuron> n :
       {Ref<IKRRadialBasisFunctionNeuron>(TKRRadialBasisFunctionWeightedByteNeuron::Create(
            nullptr, Bytes({1, 255}), Bytes({128}), 3.0, 9.0, ntCNorm)),
        Ref<IKRRadialBasisFunctionNeuron>(TKRRadialBasisFunctionWeightedRealNeuron::Create(
            nullptr, RealVector({1, 2, 3}), RealVector({1, 2, 3, 4}), 3.0, 9.0, ntL1Norm))}) {
    Ref<IKRRadialBasisFunctionNeuron> back = ReadNeuron(RecordOf(n->GetInstance()));
    EXPECT_EQ(back->GetInstance()->ClassType(), n->GetInstance()->ClassType());
    EXPECT_EQ(RecordOf(back->GetInstance()), RecordOf(n->GetInstance()));
  }
  EXPECT_THROW(ReadNeuron(Written([](TWriter& W) {
                 W.WriteFloat(1);
                 W.WriteInteger(1);
                 W.WriteIdent("ntL1Norm");
                 W.WriteFloat(2);
                 W.WriteString("x");
               })),
               EAssertionFailed);
}

// A neuron without values has nothing to tell its kind by: it reads as a real
// neuron (of its weighting) whatever follows it, and reads back whole.
TEST(RbfRecords, AnEmptyNeuronReadsBackWhateverFollows) {
  using TNeuron = Ref<IKRRadialBasisFunctionNeuron>;
  const TNeuron next(TKRRadialBasisFunctionRealNeuron::Create(nullptr, RealVector({1}), 1.0, 2.0, ntL1Norm));
  const TNeuron weightedNext(
      TKRRadialBasisFunctionWeightedRealNeuron::Create(nullptr, RealVector({1}), RealVector({1}), 1.0, 2.0, ntL1Norm));
  const struct {
    TNeuron Empty;
    TClass Read;
  } cases[] = {
      {TNeuron(TKRRadialBasisFunctionByteNeuron::Create(nullptr, Bytes({}), 3.0, 7.5, ntL2Norm)),
       TKRRadialBasisFunctionRealNeuron::ClassInfo()},
      {TNeuron(TKRRadialBasisFunctionRealNeuron::Create(nullptr, RealVector({}), 3.0, 7.5, ntL2Norm)),
       TKRRadialBasisFunctionRealNeuron::ClassInfo()},
      {TNeuron(TKRRadialBasisFunctionWeightedByteNeuron::Create(nullptr, Bytes({}), Bytes({}), 3.0, 7.5, ntL2Norm)),
       TKRRadialBasisFunctionWeightedRealNeuron::ClassInfo()},
      {TNeuron(TKRRadialBasisFunctionWeightedRealNeuron::Create(nullptr, RealVector({}), RealVector({}), 3.0, 7.5,
                                                                 ntL2Norm)),
       TKRRadialBasisFunctionWeightedRealNeuron::ClassInfo()},
  };
  for (const auto& c : cases)
    for (const TNeuron& after : {TNeuron(), next, weightedNext}) {
      SCOPED_TRACE(testing::Message() << c.Empty->GetInstance()->ClassName() << (after ? " followed" : " last"));
      TBytes bytes = RecordOf(c.Empty->GetInstance());
      const TBytes rest = after ? RecordOf(after->GetInstance()) : TBytes{0};
      bytes.insert(bytes.end(), rest.begin(), rest.end());
      const TNeuron back = ReadNeuron(bytes);
      EXPECT_EQ(back->GetInstance()->ClassType(), c.Read);
      EXPECT_EQ(RecordOf(back->GetInstance()), RecordOf(c.Empty->GetInstance()));
    }
}

TEST(RbfRecords, SectionRoundTripsAndDamageChangesNothing) {
  TRbfRig rig;
  rig.Net->SetMaxInfluenceField(10);
  rig.Net->Train(Bytes({1, 200}), 1.0);
  rig.Net->Train(Bytes({3, 200}), Bytes({9}), 2.0);
  rig.Net->Train(RealVector({100, 0}), 3.0);
  rig.Net->Train(RealVector({0.5, 0}), RealVector({1, 2}), 4.0);
  const TBytes saved = Saved(rig.Net.get());
  TRbfRig copy;
  TBytesStream in(saved);
  copy.Net->LoadFromStream(&in);
  EXPECT_EQ(Saved(copy.Net.get()), saved);
  EXPECT_EQ(copy.Neurons(), rig.Neurons());
  for (size_t cut : {size_t(3), size_t(15)}) {
    TBytesStream damaged(TBytes(saved.begin(), saved.end() - std::ptrdiff_t(cut)));
    TRbfRig other;
    other.Net->Train(RealVector({1}), 1.0);
    const TBytes before = Saved(other.Net.get());
    EXPECT_ANY_THROW(other.Net->LoadFromStream(&damaged));
    EXPECT_EQ(Saved(other.Net.get()), before);
  }
}

// ---------------------------------------------------------------------------
// Training while the worker classifies: both take the output lock, so the
// neurons and their fields never change under a pass.

TEST(RbfThreads, TrainingWhileTheWorkerClassifies) {
  TRbf net(TKRRadialBasisFunctionNetwork::Create(nullptr));
  net->SetMaxInfluenceField(50);
  for (int32_t i = 0; i < 400; ++i) net->Train(RealVector({double(i), double(i % 5)}), i % 3);
  std::atomic<int32_t> classified{0};
  struct TCount {
    std::atomic<int32_t>* Count;
    void Result(TObject*, const Ref<IWYRealBuffer>&, TKRRadialBasisFunctionResult*) { ++*Count; }
  } count{&classified};
  net->SetOnResult(TKRRadialBasisFunctionResultEvent(&count, &TCount::Result));
  net->Threading()->SetEnabled(true);
  ASSERT_TRUE(net->HasWorker());
  constexpr int32_t predictions = 300;
  std::thread trainer([&] {
    for (int32_t i = 0; i < 600; ++i) {
      net->Train(RealVector({double(i % 400) + 0.5, double(i % 7)}), i % 4);
      if (i % 150 == 149) {
        std::vector<Ref<IWYRealBuffer>> rows;
        for (int32_t r = 0; r < 50; ++r) rows.push_back(RealVector({double(r), 1}));
        std::vector<double> labels(rows.size(), 1.0);
        net->Train(rows, labels, false);
      }
    }
  });
  for (int32_t i = 0; i < predictions; ++i) net->Predict(RealVector({double(i), 2}));
  trainer.join();
  EXPECT_TRUE(KVWaitUntil([&] { return classified.load() == predictions; })) << classified.load();
  net->Threading()->SetEnabled(false);
}

} // namespace
} // namespace Korvane::Testing
