// Naive Bayes on digits (scikit-learn's copy, the first 1347 samples to train,
// the other 450 to predict) beside OpenCV's normal Bayes classifier on the
// same data, in the same run. bench/compare.py --only ml sets them side by
// side and adds scikit-learn's QDA.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include "KRNaiveBayes.h"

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

} // namespace
