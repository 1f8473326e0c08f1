// Helpers of the machine-learning tests: the reference script (Debian's
// numpy and scikit-learn, run as a separate process), iris as scikit-learn
// ships it with its fixed 100/50 split, training sets from plain rows, and
// the stored form of a component (Saved, Load).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "KRNaiveBayes.h"
#include "Korvane.OpenCL.h"
#include "Korvane.Processing.h"
#include "System.Classes.Streams.h"

namespace Korvane::Testing {

struct TFree {
  void operator()(TObject* AObject) const { AObject->Free(); }
};
using TNaiveBayes = std::unique_ptr<TKRNaiveBayes, TFree>;
inline TNaiveBayes NewNaiveBayes() { return TNaiveBayes(TKRNaiveBayes::Create(nullptr)); }

using TRows = std::vector<std::vector<double>>;

inline Ref<IWYRealBuffer> RealVector(const std::vector<double>& AValues) {
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(AValues.data(), uint32_t(AValues.size())));
}

inline Ref<IWYBlockBuffer> Bytes(const std::vector<uint8_t>& AValues) {
  return Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateData(AValues.data(), uint32_t(AValues.size())));
}

inline void TrainRows(TKRNaiveBayes* AClassifier, const TRows& ARows, const std::vector<double>& ALabels,
                      bool AUpdate = false) {
  std::vector<Ref<IWYRealBuffer>> features;
  for (const auto& row : ARows) features.push_back(RealVector(row));
  AClassifier->Train(features, ALabels, AUpdate);
}

// What the reference script prints for its arguments; a failing script fails the test.
inline String RunReference(const String& AArguments) {
  const String command = "/usr/bin/python3 " KV_FIXTURES "/mindrel_reference.py " + AArguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  String out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << command << ":\n" << out;
  return out;
}

struct TSplit {
  TRows Train, Test;
  std::vector<double> TrainLabels, TestLabels;
};

// Iris from scikit-learn's own copy; every third sample held out.
inline TSplit IrisSplit() {
  TSplit split;
  std::ifstream in("/usr/lib/python3/dist-packages/sklearn/datasets/data/iris.csv");
  EXPECT_TRUE(in.good()) << "iris.csv of python3-sklearn";
  String line;
  std::getline(in, line);
  for (int32_t index = 0; std::getline(in, line); ++index) {
    std::vector<double> values;
    std::stringstream fields(line);
    for (String field; std::getline(fields, field, ',');) values.push_back(std::stod(field));
    const double label = values.back();
    values.pop_back();
    (index % 3 == 2 ? split.Test : split.Train).push_back(values);
    (index % 3 == 2 ? split.TestLabels : split.TrainLabels).push_back(label);
  }
  EXPECT_EQ(split.Train.size(), 100u);
  EXPECT_EQ(split.Test.size(), 50u);
  return split;
}

// OpenCL: PoCL's CPU device through ocl-icd (the tests skip without any platform).
inline bool HasOpenCL() { return !TOpenCL::GetPlatforms().empty(); }

// The GPU engine on the "Default" platform.
inline void AddGpu(TKVProcessing* AProcessing) {
  auto* e = static_cast<TKVGPUProcessingEngine*>(AProcessing->Engines()->Add(TKVGPUProcessingEngine::ClassInfo()));
  e->SetPlatform("Default");
}

// A GPU engine on the first platform that the user switches off while it
// answers: the answer belongs to settings that are already gone.
class TSwitchedOffGpuEngine : public TKVProcessingEngine {
  KV_CLASS_INLINE(TSwitchedOffGpuEngine, TKVProcessingEngine)
public:
  using TKVProcessingEngine::TKVProcessingEngine;
  bool GetEngines(TComponent*, Ref<IExecutor>&, Ref<IOCLPlatform>& APlatform, Ref<IOCLContext>& AContext,
                  int32_t&) override {
    SetEnabled(false);
    APlatform = TOpenCL::GetPlatforms().front();
    AContext = APlatform->CreateContext();
    return true;
  }
};

// Hides "cl_khr_fp64" for its lifetime (when AOn): single precision on the same device.
struct TSinglePrecision {
  explicit TSinglePrecision(bool AOn) : On(AOn) {
    if (On) TOpenCL::SetHiddenExtensions({"cl_khr_fp64"});
  }
  ~TSinglePrecision() {
    if (On) TOpenCL::SetHiddenExtensions({});
  }
  TSinglePrecision(const TSinglePrecision&) = delete;
  TSinglePrecision& operator=(const TSinglePrecision&) = delete;
  bool On;
};

// A feature source and the two outputs of a naive Bayes classifier, recorded.
struct TNaiveBayesRig {
  explicit TNaiveBayesRig(TKRNaiveBayes* AClassifier) : Classifier(AClassifier) {
    Source = TRZKRRealFeaturesSourcePin::Create(nullptr, nullptr, nullptr, nullptr);
    Classes = TRZRealSinkPin::Create(nullptr, nullptr,
                                     [this](TRZBasicPin*, const double& AValue, bool) { Labels.push_back(AValue); });
    Scores = TRZKRRealFeaturesSinkPin::Create(nullptr, nullptr, [this](WY_RZ_HANDLER_ARGS) {
      (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
      if (auto* op = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
        Ref<IWYRealBuffer> b(TWYRealBuffer::CreateUniversal(op->Value));
        ScoreRows.emplace_back(b->Read(), b->Read() + b->GetSize());
      }
      return TRZNotifyResult(false);
    });
    EXPECT_TRUE(Source->Connect(Classifier->InputPin()));
    EXPECT_TRUE(Classifier->ClassOutputPin()->Connect(Classes.Get()));
    EXPECT_TRUE(Classifier->OutputPin()->Connect(Scores.Get()));
  }
  void Send(const std::vector<double>& ARow) { Source->SubmitBuffer(Ref<IWYData>(RealVector(ARow))); }
  TKRNaiveBayes* Classifier;
  std::vector<double> Labels;
  TRows ScoreRows;
  Ref<TRZKRRealFeaturesSourcePin> Source;
  Ref<TRZRealSinkPin> Classes;
  Ref<TRZKRRealFeaturesSinkPin> Scores;
};

// What AComponent's SaveToStream writes, and the reading of such bytes back.
template <class T> TBytes Saved(T* AComponent) {
  TBytesStream stream;
  AComponent->SaveToStream(&stream);
  return stream.Bytes();
}

template <class T> void Load(T* AComponent, const TBytes& ABytes) {
  TBytesStream stream(ABytes);
  AComponent->LoadFromStream(&stream);
}

} // namespace Korvane::Testing
