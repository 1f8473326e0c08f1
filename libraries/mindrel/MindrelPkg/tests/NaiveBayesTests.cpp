// Naive Bayes against outside references: the SVD against OpenCV's, iris
// against OpenCV's normal Bayes classifier, scikit-learn's QDA and numpy's
// scores; the model's edge cases; vectors the model cannot take.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include "Korvane.MainThread.h"
#include "MindrelTestSupport.h"

namespace Korvane::Testing {
namespace {

TEST(NaiveBayesSvd, EqualsOpenCvOnRandomSymmetricMatrices) {
  std::mt19937 rng(74);
  std::uniform_real_distribution<double> value(-1, 1);
  for (int32_t n = 2; n <= 20; ++n) {
    cv::Mat a(n, n, CV_64F);
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j <= i; ++j) a.at<double>(i, j) = a.at<double>(j, i) = value(rng);
    std::vector<double> c(a.begin<double>(), a.end<double>()), w, vt;
    KRJacobiSVD(c, n, w, vt);
    cv::Mat cw, cu, cvt;
    cv::SVD::compute(a, cw, cu, cvt);
    for (int32_t i = 0; i < n; ++i) {
      const double ref = cw.at<double>(i);
      EXPECT_NEAR(w[size_t(i)], ref, 1e-10 * std::abs(ref)) << "n " << n << " value " << i;
      // A row up to its sign.
      double dot = 0;
      for (int32_t k = 0; k < n; ++k) dot += vt[size_t(i * n + k)] * cvt.at<double>(i, k);
      const double sign = dot < 0 ? -1 : 1;
      for (int32_t k = 0; k < n; ++k)
        EXPECT_NEAR(vt[size_t(i * n + k)], sign * cvt.at<double>(i, k), 1e-8) << "n " << n << " row " << i;
    }
  }
}

TEST(NaiveBayesIris, LabelsOfOpenCvAndQdaScoresOfNumpy) {
  const TSplit iris = IrisSplit();
  TNaiveBayes nb = NewNaiveBayes();
  TrainRows(nb.get(), iris.Train, iris.TrainLabels);
  TNaiveBayesRig rig(nb.get());
  for (const auto& row : iris.Test) rig.Send(row);
  ASSERT_EQ(rig.Labels.size(), 50u);

  // OpenCV's normal Bayes classifier (single precision, as it requires).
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

  std::stringstream reference(RunReference("iris"));
  for (size_t i = 0; i < 50; ++i) {
    double qda = 0;
    std::vector<double> scores(3);
    reference >> qda >> scores[0] >> scores[1] >> scores[2];
    EXPECT_EQ(rig.Labels[i], double(predicted.at<int32_t>(int32_t(i)))) << "OpenCV, sample " << i;
    EXPECT_EQ(rig.Labels[i], qda) << "QDA, sample " << i;
    ASSERT_EQ(rig.ScoreRows[i].size(), 3u);
    for (size_t k = 0; k < 3; ++k)
      EXPECT_NEAR(rig.ScoreRows[i][k], scores[k], 1e-9 * std::abs(scores[k])) << "sample " << i << " class " << k;
  }
}

// A training set and requests, scored beside numpy's covariances and
// eigenvalues (floored as the classifier floors them).
struct TQdaSet {
  const char* Name;
  TRows Rows, Requests;
  std::vector<double> Labels;
  // When not 0: the first Saved rows are trained, saved and read into a new
  // classifier, which learns the rest in an update training.
  size_t Saved = 0;
};

void ExpectScoresOfNumpy(const std::vector<TQdaSet>& sets) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("qda_" + std::to_string(getpid()));
  for (const TQdaSet& set : sets) {
    SCOPED_TRACE(set.Name);
    {
      std::ofstream out(file);
      out.precision(17);
      for (size_t i = 0; i < set.Rows.size(); ++i) {
        out << "t " << set.Labels[i];
        for (double v : set.Rows[i]) out << ' ' << v;
        out << '\n';
      }
      for (const auto& q : set.Requests) {
        out << 'q';
        for (double v : q) out << ' ' << v;
        out << '\n';
      }
    }
    TNaiveBayes nb = NewNaiveBayes();
    if (set.Saved == 0) TrainRows(nb.get(), set.Rows, set.Labels);
    else {
      TNaiveBayes first = NewNaiveBayes();
      const auto at = std::ptrdiff_t(set.Saved);
      TrainRows(first.get(), {set.Rows.begin(), set.Rows.begin() + at}, {set.Labels.begin(), set.Labels.begin() + at});
      Load(nb.get(), Saved(first.get()));
      TrainRows(nb.get(), {set.Rows.begin() + at, set.Rows.end()}, {set.Labels.begin() + at, set.Labels.end()}, true);
    }
    TNaiveBayesRig rig(nb.get());
    for (const auto& q : set.Requests) rig.Send(q);
    std::stringstream reference(RunReference("qda " + file.string() + " 1.192092896e-07"));
    ASSERT_EQ(rig.Labels.size(), set.Requests.size()) << "a request got no class";
    for (size_t r = 0; r < set.Requests.size(); ++r) {
      double label = 0;
      std::vector<double> scores(2);
      reference >> label >> scores[0] >> scores[1];
      EXPECT_EQ(rig.Labels[r], label) << "request " << r;
      for (size_t k = 0; k < 2; ++k)
        EXPECT_NEAR(rig.ScoreRows[r][k], scores[k], 1e-6 * std::max(1.0, std::abs(scores[k])))
            << "request " << r << " class " << k;
    }
  }
  std::filesystem::remove(file);
}

// The log-determinant is the sum of the floored eigenvalues' logarithms, as
// numpy gives it: their product underflowed for many features of small spread
// (a class of 60 equal features took -700 for -956, and lost requests nearer
// to it) and overflowed for many features of large spread (every score
// infinite: nothing sent).
TEST(NaiveBayesReference, ManyFeaturesOfSmallOrLargeSpreadScoreAsNumpy) {
  std::mt19937 gen(3);
  std::normal_distribution<double> normal;
  using TSet = TQdaSet;
  std::vector<TSet> sets;
  {
    // 60 features: class 1 spread (80 samples), class 2 equal samples at p;
    // requests at p moved along the first feature.
    TSet set{"60 features, one class of equal samples", {}, {}, {}};
    const std::vector<double> p(60, 0.5);
    for (int32_t i = 0; i < 80; ++i) {
      std::vector<double> row(60);
      for (double& v : row) v = normal(gen);
      set.Rows.push_back(row);
      set.Labels.push_back(1);
    }
    for (int32_t i = 0; i < 3; ++i) {
      set.Rows.push_back(p);
      set.Labels.push_back(2);
    }
    for (double delta : {0.0, 0.006, 0.009, 0.01, 0.011, 0.013, 0.02, 0.5}) {
      std::vector<double> q = p;
      q[0] += delta;
      set.Requests.push_back(q);
    }
    sets.push_back(set);
  }
  {
    // 40 features of spread 1e4 in two classes: each determinant near 1e320.
    TSet set{"40 features of spread 1e4", {}, {}, {}};
    for (int32_t i = 0; i < 120; ++i) {
      std::vector<double> row(40);
      for (double& v : row) v = (normal(gen) + (i < 60 ? 0 : 1)) * 1e4;
      set.Rows.push_back(row);
      set.Labels.push_back(i < 60 ? 0 : 1);
    }
    for (int32_t i = 0; i < 8; ++i) {
      std::vector<double> q(40);
      for (double& v : q) v = (normal(gen) + 0.5) * 1e4;
      set.Requests.push_back(q);
    }
    sets.push_back(set);
  }
  ExpectScoresOfNumpy(sets);
}

// Features far from 0 against their spread (frequencies in hertz, times in
// milliseconds since 1970): the covariance from the plain sums of products,
// less the products of the means, lost every digit of the spread (negative
// eigenvalues, floored: classes picked by chance). The sums are taken about
// each class's first sample.
TEST(NaiveBayesReference, FeaturesFarFromZeroScoreAsNumpy) {
  std::mt19937 gen(11);
  std::normal_distribution<double> normal;
  std::vector<TQdaSet> sets;
  const struct {
    const char* Name;
    double Offset, Spread;
  } kinds[] = {{"3 features near 1e8, spread 1", 1e8, 1},
               {"3 features near 1.7e12, spread 1e3", 1.7e12, 1e3},
               {"3 features near 1e4, spread 1", 1e4, 1}};
  for (const auto& kind : kinds) {
    TQdaSet set{kind.Name, {}, {}, {}};
    // Class 1 narrow around the offset, class 2 three times as wide, 2 spreads away.
    for (int32_t i = 0; i < 200; ++i) {
      const bool wide = i % 2 == 1;
      std::vector<double> row(3);
      for (double& v : row) v = kind.Offset + kind.Spread * (wide ? 2 + 3 * normal(gen) : normal(gen));
      set.Rows.push_back(row);
      set.Labels.push_back(wide ? 2 : 1);
    }
    for (int32_t i = 0; i < 12; ++i) {
      std::vector<double> q(3);
      for (double& v : q) v = kind.Offset + kind.Spread * (0.5 * i / 4 + normal(gen));
      set.Requests.push_back(q);
    }
    sets.push_back(set);
  }
  ExpectScoresOfNumpy(sets);
}

// A class read from a section holds its sums about 0, which for features far
// from 0 have lost the digits of the spread: an update training after a load
// formed the covariance from them again (eigenvalues floored, classes picked
// by chance). Class 2 learns nothing in the update and keeps what it read;
// near 0 and with more features than samples the sums about 0 serve.
TEST(NaiveBayesReference, UpdateTrainingAfterALoadScoresAsNumpy) {
  std::mt19937 gen(23);
  std::normal_distribution<double> normal;
  std::vector<TQdaSet> sets;
  const struct {
    const char* Name;
    double Offset, Spread;
    size_t Features, First, More;
  } kinds[] = {{"3 features near 1e8, spread 1", 1e8, 1, 3, 200, 60},
               {"3 features near 1.7e12, spread 1e3", 1.7e12, 1e3, 3, 200, 60},
               {"4 features near 0.5, spread 1e-4", 0.5, 1e-4, 4, 120, 40},
               {"6 features near 0, spread 1, 4 samples a class first", 0, 1, 6, 8, 20}};
  for (const auto& kind : kinds) {
    TQdaSet set{kind.Name, {}, {}, {}, kind.First};
    // Class 1 narrow around the offset, class 2 three times as wide, 2 spreads
    // away; the update adds samples of class 1 only.
    for (size_t i = 0; i < kind.First + kind.More; ++i) {
      const bool wide = i < kind.First && i % 2 == 1;
      std::vector<double> row(kind.Features);
      for (double& v : row) v = kind.Offset + kind.Spread * (wide ? 2 + 3 * normal(gen) : normal(gen));
      set.Rows.push_back(row);
      set.Labels.push_back(wide ? 2 : 1);
    }
    for (int32_t i = 0; i < 12; ++i) {
      std::vector<double> q(kind.Features);
      for (double& v : q) v = kind.Offset + kind.Spread * (0.5 * i / 4 + normal(gen));
      set.Requests.push_back(q);
    }
    sets.push_back(set);
  }
  ExpectScoresOfNumpy(sets);
}

TEST(NaiveBayesModel, EdgeCases) {
  // The wider class wins a vector nearer in plain distance to the narrow one.
  {
    TNaiveBayes nb = NewNaiveBayes();
    // Narrow class 1 around (0, 0), wide class 2 around (3, 0); (1, 0) is nearer to (0, 0).
    TrainRows(nb.get(), {{-0.1, -0.1}, {0.1, -0.1}, {-0.1, 0.1}, {0.1, 0.1}, {13, 0}, {-7, 0}, {3, 10}, {3, -10}},
              {1, 1, 1, 1, 2, 2, 2, 2});
    TNaiveBayesRig rig(nb.get());
    rig.Send({1, 0});
    EXPECT_EQ(rig.Labels, (std::vector<double>{2}));
  }
  // A class of equal samples: eigenvalues floored, log-determinant var_count x ln(floor).
  {
    TNaiveBayes nb = NewNaiveBayes();
    TrainRows(nb.get(), {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {5, 1, 0}, {6, 3, 1}, {4, 2, 2}, {5, 0, 1}}, {7, 7, 7, 8, 8, 8, 8});
    auto model = nb->Model();
    EXPECT_DOUBLE_EQ(model->Classes[0], 3 * std::log(KRMinEigenValue));
    for (double inv : model->InvEigenValues[0]) EXPECT_DOUBLE_EQ(inv, 1 / KRMinEigenValue);
    TNaiveBayesRig rig(nb.get());
    rig.Send({1, 2, 3});
    rig.Send({5, 2, 1});
    EXPECT_EQ(rig.Labels, (std::vector<double>{7, 8}));
  }
  // A single sample: the covariance terms are not divided by n - 1.
  {
    TNaiveBayes nb = NewNaiveBayes();
    TrainRows(nb.get(), {{2, 4}}, {3});
    auto model = nb->Model();
    EXPECT_EQ(model->Avg[0], (std::vector<double>{2, 4}));
    EXPECT_DOUBLE_EQ(model->Classes[0], 2 * std::log(KRMinEigenValue));
  }
}

TEST(NaiveBayesModel, UpdateTrainingEqualsOneTrainingBitForBit) {
  const TSplit iris = IrisSplit();
  TNaiveBayes once = NewNaiveBayes(), twice = NewNaiveBayes();
  TrainRows(once.get(), iris.Train, iris.TrainLabels);
  const TRows first(iris.Train.begin(), iris.Train.begin() + 60), second(iris.Train.begin() + 60, iris.Train.end());
  TrainRows(twice.get(), first, {iris.TrainLabels.begin(), iris.TrainLabels.begin() + 60});
  TrainRows(twice.get(), second, {iris.TrainLabels.begin() + 60, iris.TrainLabels.end()}, true);
  TNaiveBayesRig a(once.get()), b(twice.get());
  for (const auto& row : iris.Test) {
    a.Send(row);
    b.Send(row);
  }
  ASSERT_EQ(a.ScoreRows.size(), 50u);
  for (size_t i = 0; i < 50; ++i)
    EXPECT_EQ(std::memcmp(a.ScoreRows[i].data(), b.ScoreRows[i].data(), 3 * sizeof(double)), 0) << i;
}

// The model keeps its sums about each class's first sample; the section holds
// them about 0, as they always were stored. Whole numbers keep every sum
// exact, so the written sums equal the plain ones bit for bit; a classifier
// that read them and learns more gives the model of one training on all.
TEST(NaiveBayesModel, SectionHoldsTheSumsAboutZero) {
  const TRows rows = {{1001, -2002, 7}, {1003, -2001, 9}, {1002, -2005, 4}, {3, 5, 1}, {4, 4, 0}, {6, 1, 2}};
  const std::vector<double> labels = {1, 1, 1, 2, 2, 2};
  TNaiveBayes nb = NewNaiveBayes();
  TrainRows(nb.get(), rows, labels);
  TNaiveBayes loaded = NewNaiveBayes();
  Load(loaded.get(), Saved(nb.get()));
  auto model = loaded->Model();
  ASSERT_EQ(model->Labels.Count(), 2);
  for (size_t c = 0; c < 2; ++c) {
    std::vector<double> sum(3, 0.0), products(9, 0.0);
    for (size_t s = 0; s < rows.size(); ++s) {
      if (labels[s] != double(c + 1)) continue;
      for (size_t i = 0; i < 3; ++i) {
        sum[i] += rows[s][i];
        for (size_t j = 0; j < 3; ++j) products[i * 3 + j] += rows[s][i] * rows[s][j];
      }
    }
    EXPECT_EQ(model->Sum[c], sum) << "class " << c;
    EXPECT_EQ(model->ProductSum[c], products) << "class " << c;
    EXPECT_EQ(model->Avg[c], nb->Model()->Avg[c]) << "class " << c;
  }
  EXPECT_EQ(Saved(loaded.get()), Saved(nb.get())) << "read and written back unchanged";

  const TRows more = {{1000, -2003, 8}, {5, 3, 1}};
  TrainRows(loaded.get(), more, {1, 2}, true);
  TNaiveBayes once = NewNaiveBayes();
  TRows all = rows;
  all.insert(all.end(), more.begin(), more.end());
  TrainRows(once.get(), all, {1, 1, 1, 2, 2, 2, 1, 2});
  for (size_t c = 0; c < 2; ++c) {
    EXPECT_EQ(loaded->Model()->Avg[c], once->Model()->Avg[c]) << "class " << c;
    EXPECT_NEAR(loaded->Model()->Classes[c], once->Model()->Classes[c], 1e-9) << "class " << c;
  }
}

TEST(NaiveBayesModel, ScoresInFirstAppearanceOrderAndEqualScoresKeepTheEarlierClass) {
  TNaiveBayes nb = NewNaiveBayes();
  // Labels appear as 5, 1; both classes mirror each other around x = 0.
  TrainRows(nb.get(), {{1, 0}, {2, 1}, {1, 1}, {-1, 0}, {-2, 1}, {-1, 1}}, {5, 5, 5, 1, 1, 1});
  TNaiveBayesRig rig(nb.get());
  rig.Send({1.5, 0.5});
  rig.Send({0, 0.5});
  ASSERT_EQ(rig.ScoreRows.size(), 2u);
  EXPECT_LT(rig.ScoreRows[0][0], rig.ScoreRows[0][1]);
  EXPECT_EQ(rig.ScoreRows[1][0], rig.ScoreRows[1][1]);
  EXPECT_EQ(rig.Labels, (std::vector<double>{5, 5}));
}

// The result event gets every class with its score and the winner.
struct TResults {
  void OnResult(TObject*, const Ref<IWYRealBuffer>& AFeatures, TKRNaiveBayesResult* AResult) {
    Winners.push_back(AResult->ResultClass());
    Counts.push_back(AResult->GetCount());
    FirstFeature.push_back(AFeatures->GetItem(0));
  }
  std::vector<double> Winners, FirstFeature;
  std::vector<int32_t> Counts;
};

TEST(NaiveBayesModel, ResultEventOnTheMainThread) {
  const TSplit iris = IrisSplit();
  TNaiveBayes nb = NewNaiveBayes();
  TrainRows(nb.get(), iris.Train, iris.TrainLabels);
  TResults results;
  nb->SetOnResult(TKRNaiveBayesResultEvent(&results, &TResults::OnResult));
  nb->SetSynchronizeType(stQueue);
  TNaiveBayesRig rig(nb.get());
  for (size_t i = 0; i < 5; ++i) rig.Send(iris.Test[i]);
  EXPECT_TRUE(results.Winners.empty());
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(results.Winners, std::vector<double>(rig.Labels.begin(), rig.Labels.end()));
  EXPECT_EQ(results.Counts, std::vector<int32_t>(5, 3));
  EXPECT_EQ(results.FirstFeature[4], iris.Test[4][0]);
}

// What the model cannot take: training raises and changes nothing; a
// prediction of another length sends nothing.
TEST(NaiveBayesModel, VectorsOutsideTheModel) {
  TNaiveBayes nb = NewNaiveBayes();
  TrainRows(nb.get(), {{1, 2}, {2, 3}, {3, 3}, {9, 9}, {8, 7}, {9, 7}}, {1, 1, 1, 2, 2, 2});
  auto before = nb->Model();
  // One class more than a section holds (KRMaxClasses), one sample each.
  TRows manyRows;
  std::vector<double> manyLabels;
  for (int32_t i = 0; i <= int32_t(KRMaxClasses); ++i) {
    manyRows.push_back({double(i)});
    manyLabels.push_back(i);
  }
  const struct {
    const char* Name;
    TRows Rows;
    std::vector<double> Labels;
    bool Update;
    const char* Message;
  } cases[] = {
      {"short vector", {{1, 2}, {3}}, {1, 2}, false, "Wrong number of features: 1, expected 2"},
      {"too few responses", {{1, 2}, {3, 4}}, {1}, false, "Wrong number of features: 1, expected 2"},
      {"update of another width", {{1, 2, 3}}, {1}, true, "Wrong number of features: 3, expected 2"},
      // It trained: the class's sums became not numbers, so did its every score, and it never won again.
      {"a value that is not a number", {{1, 2}, {std::nan(""), 3}}, {1, 2}, true,
       "Value of sample 1 is not a finite number"},
      {"an infinite value", {{1, 2}, {3, -std::numeric_limits<double>::infinity()}}, {3, 1}, false,
       "Value of sample 1 is not a finite number"},
      // 65536 x (2 + 2 x 65536) values, beyond what a section holds (and 64 GiB of matrices).
      {"a model beyond the section's values", {std::vector<double>(65536, 1.0)}, {1}, false,
       "Too many values: 8590065664, at most 268435456"},
      // Nothing to learn: it replaced the model by one of no classes marked trained.
      {"no samples", {}, {}, false, "No training samples"},
      {"no samples, update", {}, {}, true, "No training samples"},
      // It trained, and the file saved then did not read back ("Invalid class count 65537").
      {"more classes than a section holds", manyRows, manyLabels, false, "Too many classes: 65537, at most 65536"},
  };
  for (const auto& c : cases) {
    try {
      TrainRows(nb.get(), c.Rows, c.Labels, c.Update);
      ADD_FAILURE() << c.Name << ": no error";
    } catch (const EWYException& e) {
      EXPECT_STREQ(e.what(), c.Message) << c.Name;
    }
    EXPECT_EQ(nb->Model(), before) << c.Name << ": the model was changed";
  }
  TNaiveBayes fresh = NewNaiveBayes();
  EXPECT_THROW(TrainRows(fresh.get(), {}, {}), EWYException);
  EXPECT_FALSE(fresh->HasTraining());
  TResults results;
  nb->SetOnResult(TKRNaiveBayesResultEvent(&results, &TResults::OnResult));
  TNaiveBayesRig rig(nb.get());
  rig.Send({1, 2, 3});
  rig.Send({1});
  EXPECT_TRUE(rig.Labels.empty());
  EXPECT_TRUE(rig.ScoreRows.empty());
  EXPECT_TRUE(results.Winners.empty());
}

// An update training that brings new labels, and one on a classifier never
// trained: every per-class array grows (ASan sees any write past them).
TEST(NaiveBayesModel, UpdateWithNewLabelsGrowsEveryClass) {
  TNaiveBayes nb = NewNaiveBayes();
  TrainRows(nb.get(), {{0, 0}, {1, 0}, {0, 1}}, {1, 1, 1}, true);
  TrainRows(nb.get(), {{5, 5}, {6, 5}, {5, 6}, {-5, 5}, {-6, 5}, {-5, 6}}, {2, 2, 2, 3, 3, 3}, true);
  auto model = nb->Model();
  ASSERT_EQ(model->Labels.Count(), 3);
  for (const auto* arrays : {&model->Sum, &model->Avg, &model->InvEigenValues}) EXPECT_EQ(arrays->size(), 3u);
  EXPECT_EQ(model->Count.size(), 3u);
  EXPECT_EQ(model->Classes.size(), 3u);
  TNaiveBayesRig rig(nb.get());
  rig.Send({0.2, 0.2});
  rig.Send({5.5, 5.5});
  rig.Send({-5.5, 5.5});
  EXPECT_EQ(rig.Labels, (std::vector<double>{1, 2, 3}));
}

} // namespace
} // namespace Korvane::Testing
