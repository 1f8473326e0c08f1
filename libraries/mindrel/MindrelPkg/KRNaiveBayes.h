// TKRNaiveBayes: the normal (Gaussian) Bayes classifier. Per class it learns
// counts, sums and product sums of the training vectors (taken about the
// class's first training sample, so features far from 0 against their spread
// keep the digits of their covariance; a class read from a section keeps
// them about 0 until it learns more, and then takes them about its stored
// mean, from its eigen decomposition where that keeps more digits than the
// sums about 0), and from their totals the mean, the covariance's eigen
// decomposition (one-sided Jacobi SVD) and the log-determinant (the sum of the logarithms of the eigenvalues,
// each at least KRMinEigenValue, so many features of small or large spread
// neither underflow nor overflow it; -700 when one is not a number); a
// vector goes to the class with the smallest log-determinant plus
// Mahalanobis distance (a strictly smaller score wins, so equal scores keep
// the earlier class).
//
// Rules kept here:
// - var_count is fixed by a training without update (or the first training
//   of an untrained classifier). Train raises EWYException "Wrong number of
//   features: %d, expected %d" for a vector of another length, fewer
//   responses than vectors, or an update training of another feature count,
//   "No training samples" for a set without vectors, "Label of sample i is
//   not a number" for such a label (KRBasicClassifier.h) and "Value of
//   sample i is not a finite number" for a vector holding one (it would make
//   every score of its class not a number for good); the classifier is then
//   unchanged. New labels in an update training get per-class arrays of
//   their own; classes without samples in an update training keep their
//   model as it was. A training whose model would hold more
//   than KRMaxValues values (classes x var_count x (2 + 2 var_count), the
//   most a section holds) raises EWYException "Too many values: n, at most
//   m" before anything is made, and so does one of more than KRMaxClasses
//   labels ("Too many classes: n, at most m"); the classifier is unchanged.
// - Training builds the new model aside and takes it over at the end;
//   prediction works on the model it found when it began, so a training
//   running meanwhile never changes it underfoot.
// - A prediction vector of another length than var_count, or an untrained
//   classifier, sends nothing and queues nothing. Otherwise: the result to
//   OnResult through the result queue (when assigned), the winning label on
//   ClassOutputPin, then the scores of every class (label order) on OutputPin.
// - The section (SaveToStream, "TrainedData"): list start, nclasses,
//   var_count, the labels, the counts, sums, means, reciprocal eigenvalues,
//   product sums (sums about 0) and eigenvector matrices (one list per class
//   each, matrices row after row), the log-determinants, list end. Reading checks every
//   count against the bounds and the bytes left before allocating (a
//   section without classes has no features either), fills
//   means missing from a shorter list from sums and counts, and takes the
//   model over only once the whole section is read.
#pragma once

#include <limits>
#include <memory>

#include "KRBasicClassifier.h"

namespace Korvane {

// The most samples a class learns: its counts always have room for the next
// one. Reading refuses a section with a fuller count; a training that would
// go past it raises EWYException "Too many samples in class c: at most m"
// (c the class index from 0) before anything changes.
inline constexpr int32_t KRMaxClassSamples = std::numeric_limits<int32_t>::max() - 1;

struct IKRNaiveBayesClass : IInterface {
  KV_GUID(IKRNaiveBayesClass, "{5BA3C6BD-33B0-454A-9AFE-1F5DEFD31BFC}")
};

class TKRNaiveBayesClass : public TInterfacedObject, public IKRNaiveBayesClass {
  KV_CLASS(TKRNaiveBayesClass, TInterfacedObject, IKRNaiveBayesClass)
public:
  TKRNaiveBayesClass(double AResultClass, double AProbability)
      : FResultClass(AResultClass), FProbability(AProbability) {}
  double ResultClass() const { return FResultClass; }
  // The class's score: the smaller, the closer.
  double Probability() const { return FProbability; }

private:
  double FResultClass;
  double FProbability;
};

using TKRNaiveBayesClassList = TKVObjectListThread<TKRNaiveBayesClass, IKRNaiveBayesClass>;

class TKRNaiveBayesResult : public TKRNaiveBayesClassList, public IKRClassifierResult<TKRNaiveBayesResult> {
  KV_CLASS(TKRNaiveBayesResult, TKRNaiveBayesClassList, IKRClassifierResult<TKRNaiveBayesResult>)
public:
  TKRNaiveBayesResult* GetInstance() override { return this; }
  double ResultClass() const { return FResultClass; }
  void SetResultClass(double AValue) { FResultClass = AValue; }

private:
  double FResultClass = 0;
};

using TKRNaiveBayesResultEvent =
    TMethodPointer<void(TObject* ASender, const Ref<IWYRealBuffer>& AFeatures, TKRNaiveBayesResult* AResult)>;

// What the classifier learned; one entry per class in label order.
struct TKRNaiveBayesModel {
  TKRLabels Labels;
  int32_t VarCount = 0;
  std::vector<std::vector<int32_t>> Count;
  // Sum and ProductSum are taken about Shift (the class's first training
  // sample, or the stored mean of a class read from a section once it learns
  // more; none, that is 0, for a class read and not trained since): the plain
  // sums of features far from 0 against their spread (hertz, times) leave
  // no digit of the covariance. The section holds them about 0.
  std::vector<std::vector<double>> Shift;
  std::vector<std::vector<double>> Sum;
  std::vector<std::vector<double>> Avg;
  std::vector<std::vector<double>> InvEigenValues;
  std::vector<std::vector<double>> ProductSum;   // VarCount x VarCount, row after row
  std::vector<std::vector<double>> CovRotateMats; // row j: the eigenvector of eigenvalue j
  std::vector<double> Classes;                    // ln det, or -700
  bool Trained = false;
  // Per-class arrays for classes up to the label count (zeros).
  void Grow();
};

// The one-sided Jacobi SVD of the symmetric AN x AN matrix AC (row after
// row; its rows are rotated in place): singular values AW descending, right
// singular vectors as the rows of AVt.
void KRJacobiSVD(std::vector<double>& AC, int32_t AN, std::vector<double>& AW, std::vector<double>& AVt);

// The floor of the covariance eigenvalues.
inline constexpr double KRMinEigenValue = 1.192092896e-07;

class TKRNaiveBayes : public TKRTrainableBasicClassifier<TKRNaiveBayesResult> {
  using TBase = TKRTrainableBasicClassifier<TKRNaiveBayesResult>;
  KV_CLASS(TKRNaiveBayes, TBase)
public:
  explicit TKRNaiveBayes(TComponent* AOwner = nullptr);

  TRZKRRealFeaturesSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TKRNaiveBayesResultEvent OnResult() const { return FLock->GetAccess()->Getter(FOnResult); }
  void SetOnResult(const TKRNaiveBayesResultEvent& AValue) { FLock->GetAccess()->Setter(FOnResult, AValue); }

  using TBase::Train;
  void Train(const Ref<IWYRealBufferArray>& ATraingFeatures, const Ref<IWYRealBuffer>& AResposes,
             bool AUpdate) override;
  void IntProcess(const Ref<IWYRealBuffer>& AFeatures) override;
  void Clear() override;
  bool HasTraining() override { return Model()->Trained; }
  void ReadTrainedData(TReader* AReader) override;
  void WriteTrainedData(TWriter* AWriter) override;

  // The model as it is now (never changed afterwards).
  std::shared_ptr<const TKRNaiveBayesModel> Model() const;

private:
  void SetModel(std::shared_ptr<const TKRNaiveBayesModel> AModel);

  Ref<TRZKRRealFeaturesSourcePin> FOutputPin;
  TKRNaiveBayesResultEvent FOnResult;
  mutable std::mutex FModelMutex;
  std::shared_ptr<const TKRNaiveBayesModel> FModel;
};

namespace KRNaiveBayes {
void RegisterPkg();
}

} // namespace Korvane
