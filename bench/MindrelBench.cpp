// Naive Bayes on digits (scikit-learn's copy, the first 1347 samples to train,
// the other 450 to predict) beside OpenCV's normal Bayes classifier on the
// same data, in the same run. bench/compare.py --only ml sets them side by
// side and adds scikit-learn's QDA. k-nearest neighbours (K 3, L1, byte
// samples) on the same split, on one thread and on a pool engine, beside
// OpenCV's brute-force KNearest, and on the OpenCL device (PoCL's CPU
// device: all distances and a device sort comparing every pair, N x N);
// compare.py adds scikit-learn's brute KNeighborsClassifier with one job and
// with all. A prediction with K the whole store of 20 000 samples. The network's prediction over 10 000 neurons on the OpenCL
// device beside its single-thread processor pass. A map epoch (10 x 10,
// iris) and the radial-basis-function network's training and prediction on
// digits are reported. One RProp epoch of a 64-32-10 perceptron on the
// digits training split beside one RPROP iteration of OpenCV's perceptron of
// the same topology; compare.py adds scikit-learn's MLPClassifier's time to
// 0.90 on the held-out digits.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include "KRKNearestNeighbor.h"
#include "KRNeuralNetwork.h"
#include "KRNaiveBayes.h"
#include "KRRadialBasisFunctionNetwork.h"
#include "KRSelfOrganizingMap.h"

using namespace Korvane;

namespace {

struct TDigits {
  std::vector<std::vector<double>> Rows;
  std::vector<double> Labels;
};

const TDigits& Digits() {
  static const TDigits digits = [] {
    TDigits d;
    FILE* pipe = popen("/usr/bin/python3 -c \"import gzip, sys; sys.stdout.write(gzip.open("
                       "'/usr/lib/python3/dist-packages/sklearn/datasets/data/digits.csv.gz', 'rt').read())\"",
                       "r");
    std::string text;
    char buffer[65536];
    for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    if (pipe) pclose(pipe);
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      std::vector<double> values;
      std::stringstream fields(line);
      for (std::string field; std::getline(fields, field, ',');) values.push_back(std::stod(field));
      if (values.size() != 65) continue;
      d.Labels.push_back(values.back());
      values.pop_back();
      d.Rows.push_back(std::move(values));
    }
    return d;
  }();
  return digits;
}

constexpr size_t TrainCount = 1347;

std::vector<Ref<IWYRealBuffer>> Buffers(size_t AFrom, size_t ATo) {
  std::vector<Ref<IWYRealBuffer>> rows;
  for (size_t i = AFrom; i < ATo; ++i)
    rows.emplace_back(TWYRealBuffer::CreateData(Digits().Rows[i].data(), uint32_t(Digits().Rows[i].size())));
  return rows;
}

cv::Mat Samples(size_t AFrom, size_t ATo) {
  cv::Mat m(int(ATo - AFrom), 64, CV_32F);
  for (size_t i = AFrom; i < ATo; ++i)
    for (int j = 0; j < 64; ++j) m.at<float>(int(i - AFrom), j) = float(Digits().Rows[i][size_t(j)]);
  return m;
}

void BM_NaiveBayesTrain(benchmark::State& AState) {
  if (Digits().Rows.size() != 1797) return AState.SkipWithError("digits.csv.gz of python3-sklearn");
  const auto rows = Buffers(0, TrainCount);
  const std::vector<double> labels(Digits().Labels.begin(), Digits().Labels.begin() + TrainCount);
  TKRNaiveBayes* nb = TKRNaiveBayes::Create(nullptr);
  for (auto _ : AState) nb->Train(rows, labels, false);
  nb->Free();
}
BENCHMARK(BM_NaiveBayesTrain)->Unit(benchmark::kMillisecond);

void BM_OpenCvNormalBayesTrain(benchmark::State& AState) {
  if (Digits().Rows.size() != 1797) return AState.SkipWithError("digits.csv.gz of python3-sklearn");
  const cv::Mat samples = Samples(0, TrainCount);
  cv::Mat responses(int(TrainCount), 1, CV_32S);
  for (size_t i = 0; i < TrainCount; ++i) responses.at<int32_t>(int(i)) = int32_t(Digits().Labels[i]);
  for (auto _ : AState) {
    cv::Ptr<cv::ml::NormalBayesClassifier> nb = cv::ml::NormalBayesClassifier::create();
    nb->train(samples, cv::ml::ROW_SAMPLE, responses);
  }
}
BENCHMARK(BM_OpenCvNormalBayesTrain)->Unit(benchmark::kMillisecond);

void BM_NaiveBayesPredict(benchmark::State& AState) {
  if (Digits().Rows.size() != 1797) return AState.SkipWithError("digits.csv.gz of python3-sklearn");
  TKRNaiveBayes* nb = TKRNaiveBayes::Create(nullptr);
  nb->Train(Buffers(0, TrainCount), std::vector<double>(Digits().Labels.begin(), Digits().Labels.begin() + TrainCount),
            false);
  const auto tests = Buffers(TrainCount, Digits().Rows.size());
  for (auto _ : AState)
    for (const auto& row : tests) nb->Predict(row);
  nb->Free();
}
BENCHMARK(BM_NaiveBayesPredict)->Unit(benchmark::kMillisecond);

void BM_OpenCvNormalBayesPredict(benchmark::State& AState) {
  if (Digits().Rows.size() != 1797) return AState.SkipWithError("digits.csv.gz of python3-sklearn");
  cv::Mat responses(int(TrainCount), 1, CV_32S);
  for (size_t i = 0; i < TrainCount; ++i) responses.at<int32_t>(int(i)) = int32_t(Digits().Labels[i]);
  cv::Ptr<cv::ml::NormalBayesClassifier> nb = cv::ml::NormalBayesClassifier::create();
  nb->train(Samples(0, TrainCount), cv::ml::ROW_SAMPLE, responses);
  const cv::Mat tests = Samples(TrainCount, Digits().Rows.size());
  cv::Mat out;
  for (auto _ : AState) nb->predict(tests, out);
}
BENCHMARK(BM_OpenCvNormalBayesPredict)->Unit(benchmark::kMillisecond);

std::vector<Ref<IWYBlockBuffer>> ByteRows(size_t AFrom, size_t ATo) {
  std::vector<Ref<IWYBlockBuffer>> rows;
  for (size_t i = AFrom; i < ATo; ++i) {
    std::vector<uint8_t> bytes(Digits().Rows[i].begin(), Digits().Rows[i].end());
    rows.emplace_back(TWYBlockBuffer::CreateData(bytes.data(), uint32_t(bytes.size())));
  }
  return rows;
}

// The GPU engine on the "Default" OpenCL platform.
void AddGpu(TKVProcessing* AProcessing) {
  static_cast<TKVGPUProcessingEngine*>(AProcessing->Engines()->Add(TKVGPUProcessingEngine::ClassInfo()))
      ->SetPlatform("Default");
}

// kNN prediction of the 450 held-out digits, on one thread (0), on a pool of 4 (1) or on OpenCL (2).
void BM_KnnPredict(benchmark::State& AState) {
  if (Digits().Rows.size() != 1797) return AState.SkipWithError("digits.csv.gz of python3-sklearn");
  if (AState.range(0) == 2 && TOpenCL::GetPlatforms().empty()) return AState.SkipWithError("no OpenCL platform");
  TKRKNearestNeighbor* knn = TKRKNearestNeighbor::Create(nullptr);
  knn->SetK(3);
  if (AState.range(0) == 2) AddGpu(knn->Processing());
  if (AState.range(0) == 1) {
    auto* e = static_cast<TKVParallelProcessingEngine*>(
        knn->Processing()->Engines()->Add(TKVParallelProcessingEngine::ClassInfo()));
    e->Pool()->SetCount(4);
    e->Pool()->SetGroupSize(1);
  }
  const auto train = ByteRows(0, TrainCount);
  for (size_t i = 0; i < TrainCount; ++i) knn->Train(train[i], Digits().Labels[i]);
  const auto tests = ByteRows(TrainCount, Digits().Rows.size());
  knn->Predict(tests[0]); // the device program and the upload, once
  for (auto _ : AState)
    for (const auto& row : tests) knn->Predict(row);
  knn->Free();
}
BENCHMARK(BM_KnnPredict)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvKNearestPredict(benchmark::State& AState) {
  if (Digits().Rows.size() != 1797) return AState.SkipWithError("digits.csv.gz of python3-sklearn");
  cv::Mat responses(int(TrainCount), 1, CV_32F);
  for (size_t i = 0; i < TrainCount; ++i) responses.at<float>(int(i)) = float(Digits().Labels[i]);
  cv::Ptr<cv::ml::KNearest> knn = cv::ml::KNearest::create();
  knn->setAlgorithmType(cv::ml::KNearest::BRUTE_FORCE);
  knn->train(Samples(0, TrainCount), cv::ml::ROW_SAMPLE, responses);
  const cv::Mat tests = Samples(TrainCount, Digits().Rows.size());
  cv::Mat out;
  for (auto _ : AState) knn->findNearest(tests, 3, out);
}
BENCHMARK(BM_OpenCvKNearestPredict)->Unit(benchmark::kMillisecond)->UseRealTime();

// One kNN prediction with K the whole store of 20 000 one-value samples of
// as many categories, on one thread (0) or on a pool of 4 (1): the search
// keeps every sample and the vote counts every category.
void BM_KnnPredictWholeStore(benchmark::State& AState) {
  constexpr int32_t count = 20000;
  TKRKNearestNeighbor* knn = TKRKNearestNeighbor::Create(nullptr);
  knn->SetK(count);
  if (AState.range(0) == 1) {
    auto* e = static_cast<TKVParallelProcessingEngine*>(
        knn->Processing()->Engines()->Add(TKVParallelProcessingEngine::ClassInfo()));
    e->Pool()->SetCount(4);
    e->Pool()->SetGroupSize(1);
  }
  for (int32_t i = 0; i < count; ++i) {
    const double value = double((i * 7919) % count);
    knn->Train(Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(&value, 1)), double(i));
  }
  const double request = count / 2;
  const Ref<IWYRealBuffer> row = TWYRealBuffer::CreateData(&request, 1);
  for (auto _ : AState) knn->Predict(row);
  knn->Free();
}
BENCHMARK(BM_KnnPredictWholeStore)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One epoch of a 10 x 10 map over iris (the first 150 rows of scikit-learn's copy).
void BM_SomEpoch(benchmark::State& AState) {
  FILE* in = fopen("/usr/lib/python3/dist-packages/sklearn/datasets/data/iris.csv", "r");
  if (!in) return AState.SkipWithError("iris.csv of python3-sklearn");
  std::vector<Ref<IWYRealBuffer>> rows;
  char line[256];
  (void)fgets(line, sizeof line, in);
  while (fgets(line, sizeof line, in)) {
    double v[5];
    if (sscanf(line, "%lf,%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3], &v[4]) == 5)
      rows.emplace_back(TWYRealBuffer::CreateData(v, 4));
  }
  fclose(in);
  TKRSelfOrganizingMap* map = TKRSelfOrganizingMap::Create(nullptr);
  map->Nodes()->SetWidth(10);
  map->Nodes()->SetHeight(10);
  map->Inputs()->SetSize(4);
  map->Training()->SetEpochs(1);
  for (auto _ : AState) map->Train(rows);
  map->Free();
}
BENCHMARK(BM_SomEpoch)->Unit(benchmark::kMicrosecond);

// The network on digits (reals, L1, fields up to 40): training on 1347, prediction of 450.
TKRRadialBasisFunctionNetwork* TrainedNetwork() {
  TKRRadialBasisFunctionNetwork* net = TKRRadialBasisFunctionNetwork::Create(nullptr);
  net->SetMaxInfluenceField(40);
  net->Train(Buffers(0, TrainCount),
             std::vector<double>(Digits().Labels.begin(), Digits().Labels.begin() + TrainCount), false);
  return net;
}

void BM_RbfTrain(benchmark::State& AState) {
  if (Digits().Rows.size() != 1797) return AState.SkipWithError("digits.csv.gz of python3-sklearn");
  for (auto _ : AState) TrainedNetwork()->Free();
}
BENCHMARK(BM_RbfTrain)->Unit(benchmark::kMillisecond);

void BM_RbfPredict(benchmark::State& AState) {
  if (Digits().Rows.size() != 1797) return AState.SkipWithError("digits.csv.gz of python3-sklearn");
  TKRRadialBasisFunctionNetwork* net = TrainedNetwork();
  const auto tests = Buffers(TrainCount, Digits().Rows.size());
  for (auto _ : AState)
    for (const auto& row : tests) net->Predict(row);
  net->Free();
}
BENCHMARK(BM_RbfPredict)->Unit(benchmark::kMillisecond);

// The network's prediction of 100 samples over 10 000 neurons (64 reals,
// L1, fields of 60, ten categories), on the processor (0, one thread) or on
// OpenCL (1).
void BM_RbfPredictNeurons(benchmark::State& AState) {
  if (AState.range(0) == 1 && TOpenCL::GetPlatforms().empty()) return AState.SkipWithError("no OpenCL platform");
  TKRRadialBasisFunctionNetwork* net = TKRRadialBasisFunctionNetwork::Create(nullptr);
  if (AState.range(0) == 1) AddGpu(net->Processing());
  uint32_t seed = 1;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return double(seed >> 8) / double(1u << 24) * 16;
  };
  std::vector<double> values(64);
  for (int32_t i = 0; i < 10000; ++i) {
    for (double& v : values) v = next();
    net->Neurons()->Add(Ref<IKRRadialBasisFunctionNeuron>(TKRRadialBasisFunctionRealNeuron::Create(
        nullptr, Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(values.data(), 64)), i % 10, 60, ntL1Norm)));
  }
  net->FlushCache();
  std::vector<Ref<IWYRealBuffer>> samples;
  for (int32_t i = 0; i < 100; ++i) {
    for (double& v : values) v = next();
    samples.emplace_back(TWYRealBuffer::CreateData(values.data(), 64));
  }
  net->Predict(samples[0]); // the device program and the upload, once
  for (auto _ : AState)
    for (const auto& sample : samples) net->Predict(sample);
  net->Free();
}
BENCHMARK(BM_RbfPredictNeurons)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The one-hot responses of the digits training split (as rows).
std::vector<Ref<IWYRealBuffer>> OneHotDigits() {
  std::vector<Ref<IWYRealBuffer>> rows;
  for (size_t i = 0; i < TrainCount; ++i) {
    std::vector<double> row(10, 0.0);
    row[size_t(Digits().Labels[i])] = 1;
    rows.emplace_back(TWYRealBuffer::CreateData(row.data(), 10));
  }
  return rows;
}

void BM_MlpRPropEpoch(benchmark::State& AState) {
  if (Digits().Rows.size() != 1797) return AState.SkipWithError("digits.csv.gz of python3-sklearn");
  const auto rows = Buffers(0, TrainCount);
  const auto responses = OneHotDigits();
  TKRNeuralNetwork* net = TKRNeuralNetwork::Create(nullptr);
  net->Inputs()->SetSize(64);
  net->Outputs()->SetSize(10);
  net->HiddenLayers()->Add()->SetCountNeurons(32);
  TKRNeuralNetworkRPropTrain* train = TKRNeuralNetworkRPropTrain::Create(nullptr);
  train->SetNeuralNetwork(net);
  train->TerminationCriteria()->SetTerminationTypes({ttIteration});
  train->TerminationCriteria()->SetMaxIteration(1);
  train->Train(rows, responses);
  train->Weights()->SetInit(false);
  for (auto _ : AState) train->Train(rows, responses);
  train->Free();
  net->Free();
}
BENCHMARK(BM_MlpRPropEpoch)->Unit(benchmark::kMillisecond);

void BM_OpenCvMlpRPropIteration(benchmark::State& AState) {
  if (Digits().Rows.size() != 1797) return AState.SkipWithError("digits.csv.gz of python3-sklearn");
  const cv::Mat samples = Samples(0, TrainCount);
  cv::Mat responses = cv::Mat::zeros(int(TrainCount), 10, CV_32F);
  for (size_t i = 0; i < TrainCount; ++i) responses.at<float>(int(i), int(Digits().Labels[i])) = 1;
  cv::Ptr<cv::ml::ANN_MLP> mlp = cv::ml::ANN_MLP::create();
  mlp->setLayerSizes(cv::Mat(std::vector<int>{64, 32, 10}));
  mlp->setActivationFunction(cv::ml::ANN_MLP::SIGMOID_SYM, 1, 1);
  mlp->setTrainMethod(cv::ml::ANN_MLP::RPROP, 0.1);
  mlp->setTermCriteria(cv::TermCriteria(cv::TermCriteria::COUNT, 1, 0));
  const cv::Ptr<cv::ml::TrainData> data = cv::ml::TrainData::create(samples, cv::ml::ROW_SAMPLE, responses);
  mlp->train(data);
  for (auto _ : AState) mlp->train(data, cv::ml::ANN_MLP::UPDATE_WEIGHTS);
}
BENCHMARK(BM_OpenCvMlpRPropIteration)->Unit(benchmark::kMillisecond);

} // namespace
