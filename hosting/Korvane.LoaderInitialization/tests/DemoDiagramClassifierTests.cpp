// The classifier demos (naive Bayes, k nearest neighbours on the CPU and on
// OpenCL, the perceptron) and how each is built, and their headless runs
// against OpenCV and scikit-learn.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include "DemoDiagramSupport.h"
#include "KRKNearestNeighbor.h"
#include "KRNaiveBayes.h"
#include "KRNeuralNetwork.h"
#include "KRTrainingData.h"
#include "Korvane.LoaderInitialization.Utils.h"
#include "Korvane.MainThread.h"
#include "WYExternalComponents.h"
#include "WYSimpleDataBuffer.h"

namespace Korvane::demotest {
namespace {

// Iris as scikit-learn ships it, every third sample held out.
struct TIris {
  std::vector<std::vector<double>> Train, Test;
  std::vector<double> TrainLabels;
};
TIris LoadIris() {
  TIris iris;
  std::ifstream in("/usr/lib/python3/dist-packages/sklearn/datasets/data/iris.csv");
  std::string line;
  std::getline(in, line);
  for (int32_t index = 0; std::getline(in, line); ++index) {
    std::vector<double> values;
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) values.push_back(std::stod(field));
    const double label = values.back();
    values.pop_back();
    if (index % 3 == 2) {
      iris.Test.push_back(values);
    } else {
      iris.Train.push_back(values);
      iris.TrainLabels.push_back(label);
    }
  }
  return iris;
}

// Each row as a real buffer, as the classifiers train on them.
std::vector<Ref<IWYRealBuffer>> RealBuffers(const std::vector<std::vector<double>>& ARows) {
  std::vector<Ref<IWYRealBuffer>> buffers;
  for (const auto& row : ARows) buffers.emplace_back(TWYRealBuffer::CreateData(row.data(), uint32_t(row.size())));
  return buffers;
}

const TDemo ClassifierDemoList[] = {
    // Feature vectors from outside through the features converter into a naive
    // Bayes classifier trained on iris (100 samples), its class to the outside.
    {"NaiveBayesIris.rzx",
     [](TDemoUnit& U) {
       const TIris iris = LoadIris();
       ASSERT_EQ(iris.Train.size(), 100u);
       auto* in = U.Add<TWYExternalRealInput>("ExternalRealInput", {48, 48});
       auto* nb = U.Add<TKRNaiveBayes>("NaiveBayes", {256, 48});
       auto* out = U.Add<TWYExternalRealValueOutput>("ExternalRealValueOutput", {464, 48});
       nb->Train(RealBuffers(iris.Train), iris.TrainLabels, false);
       ASSERT_TRUE(in->OutputPin()->Connect(nb->InputPin()));
       ASSERT_TRUE(nb->ClassOutputPin()->Connect(out->InputPin()));
     }},
    // The same feature vectors into a k-nearest-neighbours classifier (K 5,
    // Euclidean) holding the 100 training samples, its class to the outside.
    {"KnnIris.rzx",
     [](TDemoUnit& U) {
       const TIris iris = LoadIris();
       ASSERT_EQ(iris.Train.size(), 100u);
       auto* in = U.Add<TWYExternalRealInput>("ExternalRealInput", {48, 48});
       auto* knn = U.Add<TKRKNearestNeighbor>("KNearestNeighbor", {256, 48});
       auto* out = U.Add<TWYExternalRealValueOutput>("ExternalRealValueOutput", {464, 48});
       knn->SetK(5);
       knn->SetDistanceFunction(ntL2Norm);
       knn->Train(RealBuffers(iris.Train), iris.TrainLabels, false);
       ASSERT_TRUE(in->OutputPin()->Connect(knn->InputPin()));
       ASSERT_TRUE(knn->ClassOutputPin()->Connect(out->InputPin()));
     }},
    // Training vectors and their classes from outside into a training-data
    // component whose Train trains a kNN classifier searching on the OpenCL
    // device of the "Default" platform; vectors to classify come from a second
    // input, the class goes outside.
    {"KnnOpenCL.rzx",
     [](TDemoUnit& U) {
       auto* features = U.Add<TWYExternalRealInput>("ExternalRealInput", {48, 48});
       auto* responses = U.Add<TWYExternalRealValueInput>("ExternalRealValueInput", {48, 160});
       auto* samples = U.Add<TWYExternalRealInput>("ExternalRealInput", {48, 272});
       auto* data = U.Add<TKRTrainingData>("TrainingData", {256, 96});
       auto* knn = U.Add<TKRKNearestNeighbor>("KNearestNeighbor", {464, 160});
       auto* out = U.Add<TWYExternalRealValueOutput>("ExternalRealValueOutput", {672, 160});
       knn->SetK(5);
       knn->SetDistanceFunction(ntL2Norm);
       static_cast<TKVGPUProcessingEngine*>(knn->Processing()->Engines()->Add(TKVGPUProcessingEngine::ClassInfo()))
           ->SetPlatform("Default");
       ASSERT_TRUE(features->OutputPin()->Connect(data->FeaturesInputPin()));
       ASSERT_TRUE(responses->OutputPin()->Connect(data->ResponseInputPin()));
       ASSERT_TRUE(data->OutputPin()->Connect(knn->TrainingInputPin()));
       ASSERT_TRUE(samples->OutputPin()->Connect(knn->InputPin()));
       ASSERT_TRUE(knn->ClassOutputPin()->Connect(out->InputPin()));
     }},
    // The same feature vectors into a perceptron (4 inputs, 8 hidden neurons,
    // one output per class) trained by RProp on the one-hot training classes,
    // its class to the outside.
    {"NeuralNetworkIris.rzx",
     [](TDemoUnit& U) {
       const TIris iris = LoadIris();
       ASSERT_EQ(iris.Train.size(), 100u);
       auto* in = U.Add<TWYExternalRealInput>("ExternalRealInput", {48, 48});
       auto* net = U.Add<TKRNeuralNetwork>("NeuralNetwork", {256, 48});
       auto* out = U.Add<TWYExternalRealValueOutput>("ExternalRealValueOutput", {464, 48});
       net->Inputs()->SetSize(4);
       net->Outputs()->SetSize(3);
       net->HiddenLayers()->Add()->SetCountNeurons(8);
       const uint32_t seed = KRRealRngSeed();
       KRSetRealRngSeed(5);
       std::unique_ptr<TKRNeuralNetworkRPropTrain, void (*)(TObject*)> train(
           TKRNeuralNetworkRPropTrain::Create(nullptr), [](TObject* A) { A->Free(); });
       train->SetNeuralNetwork(net);
       train->TerminationCriteria()->SetTerminationTypes({ttIteration});
       train->TerminationCriteria()->SetMaxIteration(300);
       std::vector<std::vector<double>> hot(iris.Train.size(), std::vector<double>(3, 0.0));
       for (size_t i = 0; i < hot.size(); ++i) hot[i][size_t(iris.TrainLabels[i])] = 1;
       train->Train(RealBuffers(iris.Train), RealBuffers(hot));
       KRSetRealRngSeed(seed);
       ASSERT_TRUE(in->OutputPin()->Connect(net->InputPin()));
       ASSERT_TRUE(net->ClassOutputPin()->Connect(out->InputPin()));
     }},
};

} // namespace

std::span<const TDemo> ClassifierDemos() { return ClassifierDemoList; }

void RegisterClassifierClasses() {
  RegisterClasses({ClassOf<TWYExternalRealInput>(), ClassOf<TWYExternalRealValueInput>(), ClassOf<TKRNaiveBayes>(),
                   ClassOf<TKRKNearestNeighbor>(), ClassOf<TKRTrainingData>(), ClassOf<TKRNeuralNetwork>(),
                   ClassOf<TWYExternalRealValueOutput>()});
}

namespace {

// A row as the operation an external real input passes on.
auto RealVector(const std::vector<double>& ARow) {
  return TRZSuppliedBufferOperation::Create(
      Ref<IWYData>(Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(ARow.data(), uint32_t(ARow.size())))));
}

// Each row pushed into the external input, and the classes the external output
// then shows (waited for up to 10 s, one per row).
std::vector<double> Classes(TRZSBasicExternalInput* AIn, TWYExternalRealValueOutput* AOut,
                            const std::vector<std::vector<double>>& ARows) {
  Ref<TAnyValues> values(TAnyValues::Create());
  AOut->AddExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
  for (const auto& row : ARows) AIn->PerformCallback(nullptr, nullptr, nullptr, RealVector(row), {});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (values->Snapshot().size() < ARows.size() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  AOut->RemoveExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
  return values->Snapshot();
}

// scikit-learn's brute-force neighbours (K 5) of the held-out iris vectors:
// each class and whether a tie decided it.
std::vector<std::pair<double, bool>> ScikitLearnNeighbourClasses() {
  std::vector<std::pair<double, bool>> expected;
  FILE* pipe = popen("/usr/bin/python3 " KV_FIXTURES "/knn_iris_reference.py", "r");
  if (!pipe) return expected;
  for (int label = 0, tie = 0; std::fscanf(pipe, "%d %d", &label, &tie) == 2;) expected.emplace_back(label, tie != 0);
  if (pclose(pipe) != 0) expected.clear();
  return expected;
}

// The classes seen equal scikit-learn's wherever no tie decided, for at least 40 of the 50.
void ExpectNeighbourClasses(const std::vector<double>& ASeen, const std::vector<std::pair<double, bool>>& AExpected) {
  ASSERT_EQ(ASeen.size(), AExpected.size()) << "every held-out vector is classified";
  int32_t compared = 0;
  for (size_t k = 0; k < ASeen.size(); ++k)
    if (!AExpected[k].second) {
      ++compared;
      EXPECT_EQ(ASeen[k], AExpected[k].first) << k;
    }
  EXPECT_GE(compared, 40);
}

// The classifier demo run headless: the 50 held-out vectors pushed in from
// outside come out as the labels OpenCV's normal Bayes classifier gives them.
TEST_F(DemoDiagrams, TheClassifierRunsHeadlessAndGivesOpenCvsLabels) {
  const TIris iris = LoadIris();
  ASSERT_EQ(iris.Test.size(), 50u);
  cv::Mat samples(100, 4, CV_32F), responses(100, 1, CV_32S), tests(50, 4, CV_32F), predicted;
  for (int32_t i = 0; i < 100; ++i) {
    for (int32_t j = 0; j < 4; ++j) samples.at<float>(i, j) = float(iris.Train[size_t(i)][size_t(j)]);
    responses.at<int32_t>(i) = int32_t(iris.TrainLabels[size_t(i)]);
  }
  for (int32_t i = 0; i < 50; ++i)
    for (int32_t j = 0; j < 4; ++j) tests.at<float>(i, j) = float(iris.Test[size_t(i)][size_t(j)]);
  cv::Ptr<cv::ml::NormalBayesClassifier> opencv = cv::ml::NormalBayesClassifier::create();
  opencv->train(samples, cv::ml::ROW_SAMPLE, responses);
  opencv->predict(tests, predicted);

  // What the classifier learned is stored after its published members.
  const String file = String(KV_DEMOS) + "/NaiveBayesIris.rzx";
  EXPECT_EQ(std::system(("jq -e '[.. | objects | .TKRNaiveBayes? // empty | keys_unsorted | last] == "
                         "[\"TrainedData\"]' '" + file + "' > /dev/null")
                            .c_str()),
            0);
  THeadlessDiagram run;
  ASSERT_TRUE(run.Load(file));
  auto* in = run.Get<TWYExternalRealInput>("ExternalRealInput1");
  auto* nb = run.Get<TKRNaiveBayes>("NaiveBayes1");
  auto* out = run.Get<TWYExternalRealValueOutput>("ExternalRealValueOutput1");
  ASSERT_TRUE(in && nb && out);
  EXPECT_TRUE(nb->HasTraining()) << "the training came with the diagram";
  const std::vector<double> seen = Classes(in, out, iris.Test);
  ASSERT_EQ(seen.size(), 50u) << "every held-out vector is classified";
  for (size_t k = 0; k < 50; ++k) EXPECT_EQ(seen[k], double(predicted.at<int32_t>(int32_t(k)))) << k;
}

// The held-out classes of a diagram file run headless (dmExecute), as the
// output gives them; empty when the network holds no training.
std::vector<double> HeadlessNetworkClasses(const String& AFile, const TIris& AIris, bool& ATrained) {
  ATrained = false;
  THeadlessDiagram run;
  EXPECT_TRUE(run.Load(AFile));
  auto* in = run.Get<TWYExternalRealInput>("ExternalRealInput1");
  auto* net = run.Get<TKRNeuralNetwork>("NeuralNetwork1");
  auto* out = run.Get<TWYExternalRealValueOutput>("ExternalRealValueOutput1");
  if (!in || !net || !out) {
    ADD_FAILURE() << "the demo's components";
    return {};
  }
  ATrained = net->HasTraining();
  return Classes(in, out, AIris.Test);
}

// The perceptron demo run headless gives the held-out classes the network
// gave before it was saved. The training must be applied after the sizes and
// layers (applied before them, a change of the structure would draw the
// neurons anew): the file keeps it last, and a file that lists it first is
// still read with it last.
TEST_F(DemoDiagrams, TheNeuralNetworkDemoRunsHeadlessAndGivesTheClassesItGaveBeforeSaving) {
  const TIris iris = LoadIris();
  ASSERT_EQ(iris.Test.size(), 50u);
  const String saved = (Folder / "NeuralNetworkIris.rzx").string();
  std::vector<double> before;
  {
    TDemoUnit unit;
    for (const TDemo& demo : ClassifierDemoList)
      if (String(demo.File) == "NeuralNetworkIris.rzx") demo.Build(unit);
    auto* net = dynamic_cast<TKRNeuralNetwork*>(unit.Root->FindComponent("NeuralNetwork1"));
    ASSERT_NE(net, nullptr);
    for (const auto& row : iris.Test) {
      Ref<IWYRealBuffer> result;
      int32_t cls = -1;
      ASSERT_TRUE(net->IntPredict(Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(row.data(), 4)), false, result, cls));
      before.push_back(cls);
    }
    ASSERT_TRUE(unit.Files()->Save(DemoProduct, saved)) << unit.Errors;
  }
  const String committed = String(KV_DEMOS) + "/NeuralNetworkIris.rzx";
  for (const String& file : {saved, committed}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(std::system(("jq -e '[.. | objects | .TKRNeuralNetwork? // empty | keys_unsorted | last] == "
                           "[\"TrainedData\"]' '" + file + "' > /dev/null")
                              .c_str()),
              0);
    bool trained = false;
    EXPECT_EQ(HeadlessNetworkClasses(file, iris, trained), before);
    EXPECT_TRUE(trained);
  }
  // The training listed first.
  const String reordered = (Folder / "Reordered.rzx").string();
  ASSERT_EQ(std::system(("jq '(.. | objects | select(has(\"TKRNeuralNetwork\")) | .TKRNeuralNetwork) |= "
                         "({TrainedData} + del(.TrainedData))' '" + committed + "' > '" + reordered + "'")
                            .c_str()),
            0);
  ASSERT_EQ(std::system(("jq -e '[.. | objects | .TKRNeuralNetwork? // empty | keys_unsorted | first] == "
                         "[\"TrainedData\"]' '" + reordered + "' > /dev/null")
                            .c_str()),
            0);
  bool trained = false;
  EXPECT_EQ(HeadlessNetworkClasses(reordered, iris, trained), before);
  EXPECT_TRUE(trained);
}

// The k-nearest-neighbours demo run headless: the 50 held-out vectors come
// out as the classes scikit-learn's brute-force search gives them wherever no
// tie decides.
TEST_F(DemoDiagrams, TheNeighboursDemoRunsHeadlessAndGivesScikitLearnsClasses) {
  const TIris iris = LoadIris();
  ASSERT_EQ(iris.Test.size(), 50u);
  const std::vector<std::pair<double, bool>> expected = ScikitLearnNeighbourClasses();
  ASSERT_EQ(expected.size(), 50u);
  const String file = String(KV_DEMOS) + "/KnnIris.rzx";
  EXPECT_EQ(std::system(("jq -e '[.. | objects | .TKRKNearestNeighbor? // empty | (keys_unsorted | last), .K] == "
                         "[\"TrainedData\", 5]' '" + file + "' > /dev/null")
                            .c_str()),
            0);
  THeadlessDiagram run;
  ASSERT_TRUE(run.Load(file));
  auto* in = run.Get<TWYExternalRealInput>("ExternalRealInput1");
  auto* knn = run.Get<TKRKNearestNeighbor>("KNearestNeighbor1");
  auto* out = run.Get<TWYExternalRealValueOutput>("ExternalRealValueOutput1");
  ASSERT_TRUE(in && knn && out);
  EXPECT_EQ(knn->Neurons()->Count(), 100) << "the training came with the diagram";
  EXPECT_EQ(knn->K(), 5);
  EXPECT_EQ(knn->DistanceFunction(), ntL2Norm);
  ExpectNeighbourClasses(Classes(in, out, iris.Test), expected);
}

// The OpenCL demo run headless: the host feeds the training vectors and
// classes in, trains through the training-data component, and the 50
// held-out vectors classified on PoCL come out as scikit-learn's brute-force
// search gives them wherever no tie decides.
TEST_F(DemoDiagrams, TheOpenClNeighboursDemoTrainsFromOutsideAndGivesScikitLearnsClasses) {
  if (TOpenCL::GetPlatforms().empty()) GTEST_SKIP() << "no OpenCL platform (./pinlace setup installs PoCL)";
  const TIris iris = LoadIris();
  const std::vector<std::pair<double, bool>> expected = ScikitLearnNeighbourClasses();
  ASSERT_EQ(expected.size(), 50u);
  const String file = String(KV_DEMOS) + "/KnnOpenCL.rzx";
  THeadlessDiagram run;
  ASSERT_TRUE(run.Load(file));
  auto* features = run.Get<TWYExternalRealInput>("ExternalRealInput1");
  auto* responses = run.Get<TWYExternalRealValueInput>("ExternalRealValueInput1");
  auto* samples = run.Get<TWYExternalRealInput>("ExternalRealInput2");
  auto* data = run.Get<TKRTrainingData>("TrainingData1");
  auto* knn = run.Get<TKRKNearestNeighbor>("KNearestNeighbor1");
  auto* out = run.Get<TWYExternalRealValueOutput>("ExternalRealValueOutput1");
  ASSERT_TRUE(features && responses && samples && data && knn && out);
  // A value input passes changes only: the classes go in turn (0, 1, 2, 0, ...),
  // each sample of a class after the one before it.
  std::vector<size_t> order;
  for (size_t k = 0; order.size() < iris.Train.size(); ++k)
    for (double c : {0.0, 1.0, 2.0}) {
      size_t seen = 0;
      for (size_t i = 0; i < iris.Train.size(); ++i)
        if (iris.TrainLabels[i] == c && seen++ == k) order.push_back(i);
    }
  ASSERT_EQ(order.size(), iris.Train.size());
  for (size_t i : order) {
    features->PerformCallback(nullptr, nullptr, nullptr, RealVector(iris.Train[i]), {});
    responses->PerformCallback(nullptr, nullptr, nullptr,
                               TRZTypedSuppliedOperation<double>::Create(iris.TrainLabels[i]), {});
  }
  EXPECT_TRUE(data->FeaturesInputPin()->IsConnected()) << "the converter link came with the diagram";
  // The inputs hand their values on through the main thread's queue.
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       (data->FeatureCount() < 100 || data->Responses().size() < 100) && std::chrono::steady_clock::now() < until;) {
    ProcessMainThreadExecuteQueueAll();
    std::this_thread::yield();
  }
  EXPECT_EQ(data->Responses().size(), 100u);
  ASSERT_EQ(data->FeatureCount(), 100);
  data->Train(false);
  EXPECT_EQ(knn->Neurons()->Count(), 100);
  EXPECT_TRUE(knn->SearchesOnDevice()) << "the GPU engine gave a context";
  ExpectNeighbourClasses(Classes(samples, out, iris.Test), expected);
}

} // namespace
} // namespace Korvane::demotest
