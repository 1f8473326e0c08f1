#include "KRNaiveBayes.h"

#include <cmath>
#include <limits>

#include "Korvane.Categories.Mindrel.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"
#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TKRNaiveBayesClass)
KV_CLASS_IMPL(TKRNaiveBayesResult)
KV_CLASS_IMPL(TKRNaiveBayes)

KV_PUBLISHED(TKRNaiveBayes) {
  Published.Unit("KRNaiveBayes").Attr<CategoryAttribute>(TMindrelClassifiersToolbarCategory::ClassInfo());
  KRPublishTrainableClassifier(Published);
  Published.Property("OutputPin", &TKRNaiveBayes::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OnResult", &TKRNaiveBayes::OnResult, &TKRNaiveBayes::SetOnResult);
}

// ---------------------------------------------------------------------------
// The model

void TKRNaiveBayesModel::Grow() {
  // One class at a time: nothing is made for classes that do not exist.
  const size_t n = size_t(VarCount);
  for (size_t c = Classes.size(); c < size_t(Labels.Count()); ++c) {
    Count.emplace_back(n, 0);
    Shift.emplace_back();
    Sum.emplace_back(n, 0.0);
    Avg.emplace_back(n, 0.0);
    InvEigenValues.emplace_back(n, 0.0);
    ProductSum.emplace_back(n * n, 0.0);
    CovRotateMats.emplace_back(n * n, 0.0);
    Classes.push_back(0.0);
  }
}

namespace {

// The dot product of two rows, in four interleaved partial sums (the inner
// loop of the decomposition and of prediction).
inline double Dot(const double* A, const double* B, size_t N) {
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  size_t k = 0;
  for (; k + 4 <= N; k += 4) {
    s0 += A[k] * B[k];
    s1 += A[k + 1] * B[k + 1];
    s2 += A[k + 2] * B[k + 2];
    s3 += A[k + 3] * B[k + 3];
  }
  for (; k < N; ++k) s0 += A[k] * B[k];
  return (s0 + s1) + (s2 + s3);
}

// Rows A and B rotated by (c, s): A' = cA + sB, B' = -sA + cB.
inline void Rotate(double* __restrict A, double* __restrict B, size_t N, double c, double s) {
  for (size_t k = 0; k < N; ++k) {
    const double t0 = c * A[k] + s * B[k];
    const double t1 = -s * A[k] + c * B[k];
    A[k] = t0;
    B[k] = t1;
  }
}

} // namespace

void KRJacobiSVD(std::vector<double>& AC, int32_t AN, std::vector<double>& AW, std::vector<double>& AVt) {
  constexpr double eps = 2.220446049250313e-15;
  const size_t n = size_t(std::max(0, AN));
  double* C = AC.data();
  AW.assign(n, 0.0);
  AVt.assign(n * n, 0.0);
  double* V = AVt.data();
  auto row = [n](double* AM, size_t AI) { return AM + AI * n; };
  auto squares = [n](const double* ARow) { return Dot(ARow, ARow, n); };
  for (size_t i = 0; i < n; ++i) {
    AW[i] = squares(row(C, i));
    V[i * n + i] = 1.0;
  }
  const int32_t maxSweeps = std::max(AN, 30);
  for (int32_t it = 0; it < maxSweeps; ++it) {
    bool changed = false;
    for (size_t i = 0; i + 1 < n; ++i)
      for (size_t j = i + 1; j < n; ++j) {
        double* Ci = row(C, i);
        double* Cj = row(C, j);
        double a = AW[i], b = AW[j], p = Dot(Ci, Cj, n);
        if (std::abs(p) <= eps * std::sqrt(a * b)) continue;
        p *= 2;
        const double beta = a - b, gamma = std::hypot(p, beta);
        double c, s, delta;
        if (beta < 0) {
          delta = (gamma - beta) * 0.5;
          s = std::sqrt(delta / gamma);
          c = p / (gamma * s * 2);
        } else {
          c = std::sqrt((gamma + beta) / (gamma * 2));
          s = p / (gamma * c * 2);
          delta = p * p * 0.5 / (gamma + beta);
        }
        AW[i] += delta;
        AW[j] -= delta;
        Rotate(Ci, Cj, n, c, s);
        if (it % 2 == 0 || AW[i] <= 0 || AW[j] <= 0) {
          AW[i] = squares(Ci);
          AW[j] = squares(Cj);
        }
        Rotate(row(V, i), row(V, j), n, c, s);
        changed = true;
      }
    if (!changed) break;
  }
  for (size_t i = 0; i < n; ++i) AW[i] = std::sqrt(squares(row(C, i)));
  for (size_t i = 0; i + 1 < n; ++i) {
    size_t best = i;
    for (size_t j = i + 1; j < n; ++j)
      if (AW[j] > AW[best]) best = j;
    if (best == i) continue;
    std::swap(AW[i], AW[best]);
    std::swap_ranges(row(C, i), row(C, i) + n, row(C, best));
    std::swap_ranges(row(V, i), row(V, i) + n, row(V, best));
  }
}

namespace {

// Means, eigen decomposition and log-determinant of class AClass from its totals.
void ComputeClass(TKRNaiveBayesModel& AModel, size_t AClass) {
  const size_t n = size_t(AModel.VarCount);
  std::vector<double>& prod = AModel.ProductSum[AClass];
  const std::vector<double>& sum = AModel.Sum[AClass];
  const std::vector<int32_t>& count = AModel.Count[AClass];
  std::vector<double>& avg = AModel.Avg[AClass];
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < i; ++j) prod[i * n + j] = prod[j * n + i];
  // The means about the shift first: the covariance is formed from them.
  for (size_t i = 0; i < n; ++i) avg[i] = count[i] < 1 ? 0.0 : sum[i] / count[i];
  std::vector<double> cov(n * n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    const double a1 = avg[i], s1 = sum[i], cnt = count[i];
    for (size_t j = 0; j <= i; ++j) {
      const double a2 = avg[j];
      double v = prod[i * n + j] - a1 * sum[j] - a2 * s1 + a1 * a2 * cnt;
      if (cnt > 1) v /= cnt - 1;
      cov[i * n + j] = v;
    }
  }
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) cov[i * n + j] = cov[j * n + i];
  if (const std::vector<double>& shift = AModel.Shift[AClass]; !shift.empty())
    for (size_t i = 0; i < n; ++i)
      if (count[i] >= 1) avg[i] += shift[i];
  std::vector<double>& w = AModel.InvEigenValues[AClass];
  KRJacobiSVD(cov, int32_t(n), w, AModel.CovRotateMats[AClass]);
  // The log-determinant as the sum of the logarithms: the product of the
  // eigenvalues underflows for many features of small spread and overflows
  // for large values. Eigenvalues that are not numbers give -700.
  double logDet = 0;
  for (double& v : w) {
    if (v < KRMinEigenValue) v = KRMinEigenValue;
    logDet += std::log(v);
  }
  for (double& v : w) v = 1.0 / v;
  AModel.Classes[AClass] = std::isnan(logDet) ? -700.0 : logDet;
}

// A class read from a section holds its sums about 0. For features far from
// 0 against their spread those sums have lost the digits of the spread, and
// an update training formed its covariance from them again: before the class
// learns more, its sums are taken about its stored mean. The sums about the
// mean come from whichever of the section's two records of the spread keeps
// more digits: the sums about 0 (their error grows with the features'
// distance from 0), or the eigen decomposition (exact but for eigenvalues at
// the floor, whose true value lies anywhere below it).
void TakeSumsAboutTheMean(TKRNaiveBayesModel& AModel, size_t AClass) {
  constexpr double eps = 2.220446049250313e-16;
  const size_t n = size_t(AModel.VarCount);
  const std::vector<int32_t>& count = AModel.Count[AClass];
  std::vector<double>& sum = AModel.Sum[AClass];
  std::vector<double>& prod = AModel.ProductSum[AClass];
  const std::vector<double>& avg = AModel.Avg[AClass];
  const std::vector<double>& inv = AModel.InvEigenValues[AClass];
  const std::vector<double>& rot = AModel.CovRotateMats[AClass];
  std::vector<double>& shift = AModel.Shift[AClass];
  shift.assign(n, 0.0);
  for (size_t i = 0; i < n; ++i)
    if (std::isfinite(avg[i])) shift[i] = avg[i];
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < i; ++j) prod[i * n + j] = prod[j * n + i];

  double sumsError = 0;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i; j < n; ++j)
      sumsError = std::max(sumsError, std::abs(prod[i * n + j]) + std::abs(shift[i] * sum[j]) +
                                          std::abs(shift[j] * sum[i]) + count[i] * std::abs(shift[i] * shift[j]));
  sumsError *= 4 * eps;
  // The decomposition serves only a class of one count whose values are all finite.
  const int32_t cnt = count[0];
  bool eigenUsable = cnt >= 1;
  for (size_t i = 0; i < n && eigenUsable; ++i)
    eigenUsable = count[i] == cnt && std::isfinite(avg[i]) && std::isfinite(inv[i]) && inv[i] > 0;
  for (size_t k = 0; k < n * n && eigenUsable; ++k) eigenUsable = std::isfinite(rot[k]);
  double eigenError = 0;
  if (eigenUsable && cnt > 1) {
    double largest = 0, floored = 0;
    for (size_t j = 0; j < n; ++j) {
      const double value = 1 / inv[j];
      largest = std::max(largest, value);
      if (value <= KRMinEigenValue * (1 + 1e-9)) floored += KRMinEigenValue;
    }
    eigenError = (cnt - 1) * (floored + 8 * double(n) * eps * largest);
  }
  if (eigenUsable && eigenError < sumsError) {
    // The deviations from the mean sum to 0; their products sum to (count - 1) x the covariance.
    std::fill(sum.begin(), sum.end(), 0.0);
    std::fill(prod.begin(), prod.end(), 0.0);
    if (cnt > 1)
      for (size_t k = 0; k < n; ++k) {
        const double* v = rot.data() + k * n;
        const double value = (cnt - 1) / inv[k];
        for (size_t i = 0; i < n; ++i) {
          const double vi = value * v[i];
          double* prow = prod.data() + i * n;
          for (size_t j = i; j < n; ++j) prow[j] += vi * v[j];
        }
      }
  } else {
    // x - shift = d gives sum d = sum x - n shift and sum d_i d_j = sum x_i x_j
    // - shift_i sum x_j - shift_j sum x_i + n shift_i shift_j.
    for (size_t i = 0; i < n; ++i) {
      const double c = count[i];
      for (size_t j = i; j < n; ++j)
        prod[i * n + j] += -shift[i] * sum[j] - shift[j] * sum[i] + c * shift[i] * shift[j];
    }
    for (size_t i = 0; i < n; ++i) sum[i] -= count[i] * shift[i];
  }
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < i; ++j) prod[i * n + j] = prod[j * n + i];
}

} // namespace

// ---------------------------------------------------------------------------
// The component

TKRNaiveBayes::TKRNaiveBayes(TComponent* AOwner)
    : TBase(AOwner), FModel(std::make_shared<const TKRNaiveBayesModel>()) {
  FOutputPin = TRZKRRealFeaturesSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()), nullptr,
                                                  OutputDispatchOperation());
  FOutputPin->SetName("OutputPin");
  FOutputPin->AddFunctionSource(FInputPin.Get());
}

std::shared_ptr<const TKRNaiveBayesModel> TKRNaiveBayes::Model() const {
  std::lock_guard guard(FModelMutex);
  return FModel;
}

void TKRNaiveBayes::SetModel(std::shared_ptr<const TKRNaiveBayesModel> AModel) {
  std::lock_guard guard(FModelMutex);
  FModel = std::move(AModel);
}

void TKRNaiveBayes::Clear() { SetModel(std::make_shared<const TKRNaiveBayesModel>()); }

void TKRNaiveBayes::Train(const Ref<IWYRealBufferArray>& ATraingFeatures, const Ref<IWYRealBuffer>& AResposes,
                          bool AUpdate) {
  std::shared_ptr<const TKRNaiveBayesModel> current = Model();
  const bool extend = AUpdate && current->Trained && current->Labels.Count() > 0;
  auto model = extend ? std::make_shared<TKRNaiveBayesModel>(*current) : std::make_shared<TKRNaiveBayesModel>();
  const int32_t nsamples = ATraingFeatures ? ATraingFeatures->GetCount() : 0;
  // Nothing to learn: refused, so the model stays as it was (not one of no classes marked trained).
  if (nsamples == 0) throw EWYException("No training samples");
  int32_t varCount = 0;
  for (int32_t s = 0; s < nsamples; ++s) varCount = std::max(varCount, ATraingFeatures->GetColCount(s));
  for (int32_t s = 0; s < nsamples; ++s)
    if (ATraingFeatures->GetColCount(s) != varCount) KRRaiseWrongFeatures(ATraingFeatures->GetColCount(s), varCount);
  const int32_t responses = AResposes ? int32_t(AResposes->GetSize()) : 0;
  if (responses < nsamples) KRRaiseWrongFeatures(responses, nsamples);
  KRCheckLabels(AResposes, nsamples);
  // A value that is not a finite number makes its class's sums, and so every
  // score of the class, not a number for good: the class could never win again.
  for (int32_t s = 0; s < nsamples; ++s) {
    Ref<IWYRealBuffer> buffer = ATraingFeatures->GetItem(s);
    const double* x = buffer->Read();
    for (int32_t i = 0; i < varCount; ++i)
      if (!std::isfinite(x[i])) throw EWYException(Format("Value of sample %d is not a finite number", {s}));
  }
  if (extend && nsamples > 0 && varCount != model->VarCount) KRRaiseWrongFeatures(varCount, model->VarCount);
  if (!extend) model->VarCount = varCount;

  const size_t n = size_t(model->VarCount);
  const double* resp = nsamples > 0 ? AResposes->Read() : nullptr;
  std::vector<int32_t> classOf(static_cast<size_t>(nsamples));
  for (int32_t s = 0; s < nsamples; ++s) classOf[size_t(s)] = model->Labels.AddLabel(resp[s]);
  // A section holds at most KRMaxClasses classes: a model of more could not be read back.
  if (model->Labels.Count() > KRMaxClasses)
    throw EWYException(Format("Too many classes: %d, at most %d", {model->Labels.Count(), KRMaxClasses}));
  // The values of the section (per class: counts, sums, means, eigenvalues and
  // two n x n matrices) are capped as reading caps them: a larger model could
  // not be read back, and its matrices alone would take gigabytes.
  if (const int64_t values = int64_t(model->Labels.Count()) * int64_t(n) * (2 + 2 * int64_t(n)); values > KRMaxValues)
    throw EWYException(Format("Too many values: %d, at most %d", {values, KRMaxValues}));
  // Each class keeps room for its next sample (reading refuses a fuller count).
  std::vector<int64_t> counts(size_t(model->Labels.Count()), 0);
  for (size_t c = 0; c < model->Count.size(); ++c)
    for (int32_t v : model->Count[c]) counts[c] = std::max<int64_t>(counts[c], v);
  for (int32_t s = 0; s < nsamples; ++s)
    if (++counts[size_t(classOf[size_t(s)])] > KRMaxClassSamples)
      throw EWYException(Format("Too many samples in class %d: at most %d", {classOf[size_t(s)], KRMaxClassSamples}));
  model->Grow();
  std::vector<double> d(n);
  // Only the classes that learn something are computed again: one read from
  // a section keeps what it read.
  std::vector<bool> learns(size_t(model->Labels.Count()), false);
  for (int32_t s = 0; s < nsamples; ++s) {
    const size_t c = size_t(classOf[size_t(s)]);
    Ref<IWYRealBuffer> buffer = ATraingFeatures->GetItem(s);
    const double* x = buffer->Read();
    // A class's sums are taken about its first sample; a class read from a
    // section that holds samples takes them about its mean first.
    std::vector<double>& shift = model->Shift[c];
    if (shift.empty() && n > 0 && model->Count[c][0] > 0) TakeSumsAboutTheMean(*model, c);
    if (shift.empty() && model->Count[c].size() == n && (n == 0 || model->Count[c][0] == 0))
      shift.assign(x, x + n);
    learns[c] = true;
    for (size_t i = 0; i < n; ++i) d[i] = shift.empty() ? x[i] : x[i] - shift[i];
    double* sum = model->Sum[c].data();
    int32_t* count = model->Count[c].data();
    double* prod = model->ProductSum[c].data();
    for (size_t i = 0; i < n; ++i) {
      sum[i] += d[i];
      count[i] += 1;
      double* prow = prod + i * n;
      const double xi = d[i];
      for (size_t j = i; j < n; ++j) prow[j] += d[j] * xi;
    }
  }
  for (size_t c = 0; c < size_t(model->Labels.Count()); ++c)
    if (learns[c]) ComputeClass(*model, c);
  model->Trained = true;
  SetModel(std::move(model));
}

void TKRNaiveBayes::IntProcess(const Ref<IWYRealBuffer>& AFeatures) {
  std::shared_ptr<const TKRNaiveBayesModel> model = Model();
  const int32_t classes = model->Labels.Count();
  if (!AFeatures || classes == 0 || int32_t(AFeatures->GetSize()) != model->VarCount) return;
  const size_t n = size_t(model->VarCount);
  const double* x = AFeatures->Read();
  Ref<TKRNaiveBayesResult> result(TKRNaiveBayesResult::Create());
  Ref<IWYRealBuffer> scores(TWYRealBuffer::Create(uint32_t(classes)));
  double* out = scores->Write();
  std::vector<double> d(n);
  double best = std::numeric_limits<double>::max();
  int32_t winner = -1;
  for (int32_t k = 0; k < classes; ++k) {
    const size_t kk = size_t(k);
    double score = model->Classes[kk];
    const double* avg = model->Avg[kk].data();
    for (size_t j = 0; j < n; ++j) d[j] = avg[j] - x[j];
    const double* rot = model->CovRotateMats[kk].data();
    const double* inv = model->InvEigenValues[kk].data();
    for (size_t j = 0; j < n; ++j) {
      const double e = Dot(d.data(), rot + j * n, n);
      score += e * e * inv[j];
    }
    if (score < best) {
      winner = k;
      best = score;
    }
    out[kk] = score;
    result->Add(Ref<IKRNaiveBayesClass>(TKRNaiveBayesClass::Create(model->Labels[k], score)));
  }
  if (winner < 0) return;
  const double label = model->Labels[winner];
  result->SetResultClass(label);
  if (OnResult() && !QueueResult(Ref<IKRClassifierResult<TKRNaiveBayesResult>>(result.Get()), AFeatures,
                                 TProc<TResultPair>([this](TResultPair APair) {
                                   if (TKRNaiveBayesResultEvent event = FOnResult)
                                     event(this, APair->GetFeatures(), APair->GetResult()->GetInstance());
                                 })))
    return;
  FClassOutputPin->Send(label);
  FOutputPin->SubmitBuffer(Ref<IWYData>(scores));
}

// ---------------------------------------------------------------------------
// The section

void TKRNaiveBayes::WriteTrainedData(TWriter* AWriter) {
  std::shared_ptr<const TKRNaiveBayesModel> model = Model();
  const int32_t classes = model->Labels.Count();
  const size_t n = classes > 0 ? model->Count[0].size() : 0;
  AWriter->WriteListBegin();
  AWriter->WriteInteger(classes);
  AWriter->WriteInteger(int64_t(n));
  AWriter->WriteListBegin();
  for (int32_t c = 0; c < classes; ++c) AWriter->WriteFloat(model->Labels[c]);
  AWriter->WriteListEnd();
  auto lists = [&](const auto& AValues) {
    AWriter->WriteListBegin();
    for (const auto& perClass : AValues) {
      AWriter->WriteListBegin();
      for (auto v : perClass) {
        if constexpr (std::is_integral_v<decltype(v)>) AWriter->WriteInteger(v);
        else AWriter->WriteFloat(v);
      }
      AWriter->WriteListEnd();
    }
    AWriter->WriteListEnd();
  };
  // The section holds the sums about 0: x = shift + d gives
  // sum x = sum d + n shift and sum x_i x_j = sum d_i d_j + shift_i sum d_j
  // + shift_j sum d_i + n shift_i shift_j.
  std::vector<std::vector<double>> sums = model->Sum, products = model->ProductSum;
  for (size_t c = 0; c < size_t(classes); ++c) {
    const std::vector<double>& shift = model->Shift[c];
    if (shift.empty()) continue;
    const std::vector<double>& sum = model->Sum[c];
    const std::vector<int32_t>& count = model->Count[c];
    for (size_t i = 0; i < n; ++i) {
      const double cnt = count[i];
      sums[c][i] = sum[i] + cnt * shift[i];
      for (size_t j = i; j < n; ++j) {
        const double v = products[c][i * n + j] + shift[i] * sum[j] + shift[j] * sum[i] + cnt * shift[i] * shift[j];
        products[c][i * n + j] = v;
        products[c][j * n + i] = v;
      }
    }
  }
  lists(model->Count);
  lists(sums);
  lists(model->Avg);
  lists(model->InvEigenValues);
  lists(products);
  lists(model->CovRotateMats);
  AWriter->WriteListBegin();
  for (double v : model->Classes) AWriter->WriteFloat(v);
  AWriter->WriteListEnd();
  AWriter->WriteListEnd();
}

void TKRNaiveBayes::ReadTrainedData(TReader* AReader) {
  // The smallest a stored value can be: an integer 2 bytes, a float 9.
  constexpr int64_t minInt = 2, minFloat = 9;
  auto model = std::make_shared<TKRNaiveBayesModel>();
  AReader->ReadListBegin();
  const int32_t classes = KRReadInteger(AReader);
  KRCheckCount(AReader, classes, KRMaxClasses, 2 * minFloat, "class");
  const int32_t n = KRReadInteger(AReader);
  KRCheckCount(AReader, n, classes > 0 ? KRMaxFeatures : 0, 0, "feature");
  const int64_t perClass = int64_t(n) * (2 + 2 * int64_t(n));
  if (int64_t(classes) * perClass > KRMaxValues)
    throw EReadError(Format("Too many values at offset %d", {AReader->Offset()}));
  const int64_t needed = int64_t(classes) * (2 * minFloat + int64_t(n) * (minInt + 2 * minFloat) +
                                             2 * int64_t(n) * n * minFloat);
  if (needed > KRBytesLeft(AReader))
    throw EReadError(Format("Section larger than the stream at offset %d", {AReader->Offset()}));
  model->VarCount = n;
  AReader->ReadListBegin();
  for (int32_t c = 0; c < classes; ++c) {
    const double label = KRReadFloat(AReader);
    int32_t known = 0;
    if (model->Labels.FindLabel(label, known))
      throw EReadError(Format("Label stored twice at offset %d", {AReader->Offset()}));
    model->Labels.AddLabel(label);
  }
  AReader->ReadListEnd();
  model->Grow();
  auto read = [&](auto& AValues, size_t ACount) {
    AReader->ReadListBegin();
    for (auto& perClassValues : AValues) {
      AReader->ReadListBegin();
      for (size_t i = 0; i < ACount; ++i) {
        if constexpr (std::is_integral_v<std::decay_t<decltype(perClassValues[i])>>)
          perClassValues[i] = KRReadInteger(AReader);
        else perClassValues[i] = KRReadFloat(AReader);
      }
      AReader->ReadListEnd();
    }
    AReader->ReadListEnd();
  };
  const size_t nn = size_t(n);
  read(model->Count, nn);
  for (const std::vector<int32_t>& perClass : model->Count)
    for (int32_t v : perClass)
      if (v > KRMaxClassSamples)
        throw EReadError(Format("Sample count %d at offset %d leaves no room for another sample",
                                {v, AReader->Offset()}));
  read(model->Sum, nn);
  // Means: whatever the list holds, the first var_count kept, the rest from sums and counts.
  AReader->ReadListBegin();
  for (size_t c = 0; c < size_t(classes); ++c) {
    AReader->ReadListBegin();
    size_t i = 0;
    for (; !AReader->EndOfList(); ++i) {
      const double v = KRReadFloat(AReader);
      if (i < nn) model->Avg[c][i] = v;
    }
    AReader->ReadListEnd();
    for (; i < nn; ++i) {
      const int32_t count = model->Count[c][i];
      model->Avg[c][i] = count < 1 ? 0.0 : model->Sum[c][i] / count;
    }
  }
  AReader->ReadListEnd();
  read(model->InvEigenValues, nn);
  read(model->ProductSum, nn * nn);
  read(model->CovRotateMats, nn * nn);
  AReader->ReadListBegin();
  for (double& v : model->Classes) v = KRReadFloat(AReader);
  AReader->ReadListEnd();
  AReader->ReadListEnd();
  model->Trained = true;
  SetModel(std::move(model));
}

KV_REGISTER_PKG(KRNaiveBayes::RegisterPkg)
void KRNaiveBayes::RegisterPkg() { RegisterComponents({TKRNaiveBayes::ClassInfo()}); }

} // namespace Korvane
