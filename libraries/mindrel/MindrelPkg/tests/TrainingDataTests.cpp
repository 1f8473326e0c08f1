// The training wires: items and sets keep their own copies, the training
// operation carries a deep copy, the features converter on real wires, and
// the training-data component's pairing and storage, and the labels every
// classifier refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KRKNearestNeighbor.h"
#include "KRRadialBasisFunctionNetwork.h"
#include "KRTrainingData.h"
#include "MindrelTestSupport.h"

namespace Korvane::Testing {
namespace {

// Copies the buffer's elements into a vector, so two buffers compare by value and the result stays
// as it was when the buffer is written later.
std::vector<double> Values(const Ref<IWYRealBuffer>& ABuffer) {
  return std::vector<double>(ABuffer->Read(), ABuffer->Read() + ABuffer->GetSize());
}

// Covers the copies on the way in, on the way out and inside an operation: each time one side is
// written and the other must keep its numbers.
TEST(TrainingSet, CopiesAreUnaffectedByLaterChanges) {
  Ref<IWYRealBuffer> a = RealVector({1, 2, 3}), b = RealVector({4, 5});
  Ref<IKRTrainingDataArray> set = TKRTrainingDataArray::Create()->Intf();
  set->Add(a, 10);
  set->Add(b, 20);
  Ref<IWYRealBufferArray> features = set->GetFeatures();
  // Written after both Add and GetFeatures, so one write checks the set's item and the array
  // already handed out; both must still start with 1, not 99.
  a->Write()[0] = 99;
  ASSERT_EQ(features->GetCount(), 2);
  EXPECT_EQ(Values(features->GetItem(0)), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(Values(set->GetItem(0)->GetFeatures()), (std::vector<double>{1, 2, 3}));
  // The reverse direction: writing into the returned array must not reach the set, whose second
  // item stays {4, 5}.
  features->GetItem(1)->Write()[0] = 77;
  EXPECT_EQ(Values(set->GetItem(1)->GetFeatures()), (std::vector<double>{4, 5}));
  EXPECT_EQ(Values(set->GetResposes()), (std::vector<double>{10, 20}));

  // An operation keeps the former content.
  Ref<TRZKRTrainingDataOperation> op(TRZKRTrainingDataOperation::Create(set, true));
  // One change to an existing item and one added item, both made after the operation was created.
  // The operation must still hold two items with 10 as the first response, so copying the list
  // alone without its items would fail here.
  set->GetItem(0)->SetRespose(-1);
  set->Add(b, 30);
  EXPECT_EQ(op->Data->GetCount(), 2);
  EXPECT_EQ(op->Data->GetItem(0)->GetRespose(), 10);
  EXPECT_TRUE(op->Update);

  // An empty set still returns usable objects of size zero, which callers may dereference without
  // a null check.
  Ref<IKRTrainingDataArray> empty = TKRTrainingDataArray::Create()->Intf();
  EXPECT_EQ(empty->GetResposes()->GetSize(), 0u);
  EXPECT_EQ(empty->GetFeatures()->GetCount(), 0);
}

// A real-buffer output wired to a features input goes through the converter.
TEST(FeaturesConverter, PassesValuesStartsAndStops) {
  Ref<TWYRZRealSourcePin> source(TWYRZRealSourcePin::Create(nullptr, nullptr, nullptr, nullptr));
  std::vector<String> seen;
  TRows rows;
  Ref<TRZKRRealFeaturesSinkPin> sink(TRZKRRealFeaturesSinkPin::Create(nullptr, nullptr, [&](WY_RZ_HANDLER_ARGS) {
    (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
    // Every operation is logged by class name, while only supplied buffers add a row. The two
    // lists together show that start and stop pass through the converter in order around the data
    // and carry no row of their own.
    seen.push_back(AOperation->GetInstance()->ClassName());
    if (auto* op = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) rows.push_back(Values(
        Ref<IWYRealBuffer>(TWYRealBuffer::CreateUniversal(op->Value))));
    return TRZNotifyResult(false);
  }));
  ASSERT_TRUE(source->Connect(sink.Get()));
  source->Notify(TRZStartOperation::Create());
  source->SubmitBuffer(Ref<IWYData>(RealVector({1.5, -2})));
  source->SubmitBuffer(Ref<IWYData>(RealVector({3})));
  source->Notify(TRZStopOperation::Create());
  EXPECT_EQ(rows, (TRows{{1.5, -2}, {3}}));
  EXPECT_EQ(seen, (std::vector<String>{"TRZStartOperation", "TRZSuppliedBufferOperation",
                                       "TRZSuppliedBufferOperation", "TRZStopOperation"}));
}

// Wires a training-data component between two source pins and a sink that keeps each training set
// it sends. Data has a default initializer, so it exists before the constructor body connects the
// pins, and as the first member it is destroyed after them. The sink's handler captures this, so a
// collector must not be copied or moved.
struct TCollector {
  TCollector() {
    Features = TRZKRRealFeaturesSourcePin::Create(nullptr, nullptr, nullptr, nullptr);
    Responses = TRZRealSourcePin::Create(nullptr, nullptr);
    Out = TRZKRRealTrainingSinkPin::Create(nullptr, nullptr, [this](WY_RZ_HANDLER_ARGS) {
      (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
      if (auto* op = RZOperationAs<TRZKRTrainingDataOperation>(AOperation)) Sets.push_back(op->Data);
      return TRZNotifyResult(false);
    });
    EXPECT_TRUE(Features->Connect(Data->FeaturesInputPin()));
    EXPECT_TRUE(Responses->Connect(Data->ResponseInputPin()));
    EXPECT_TRUE(Data->OutputPin()->Connect(Out.Get()));
  }
  std::unique_ptr<TKRTrainingData, TFree> Data{TKRTrainingData::Create(nullptr)};
  Ref<TRZKRRealFeaturesSourcePin> Features;
  Ref<TRZRealSourcePin> Responses;
  Ref<TRZKRRealTrainingSinkPin> Out;
  std::vector<Ref<IKRTrainingDataArray>> Sets;
};

// The i-th vector pairs with the i-th response, whatever the order between the two wires, and the
// shorter side sets the count. With 2 vectors and 5 responses the pairs get 100 and 101, and 102
// to 104 stay out. With nothing collected, Train still sends one set, an empty one.
TEST(TrainingData, PairsByArrivalPosition) {
  const struct {
    int32_t Vectors, Responses, Pairs;
  } cases[] = {{3, 2, 2}, {2, 5, 2}, {0, 0, 0}};
  for (const auto& c : cases) {
    // A new collector for each case, because Train does not clear what was collected.
    TCollector t;
    for (int32_t i = 0; i < c.Vectors; ++i) t.Features->SubmitBuffer(Ref<IWYData>(RealVector({double(i), 1})));
    for (int32_t i = 0; i < c.Responses; ++i) t.Responses->Send(100 + i);
    t.Data->Train(false);
    ASSERT_EQ(t.Sets.size(), 1u);
    ASSERT_EQ(t.Sets[0]->GetCount(), c.Pairs) << c.Vectors << " + " << c.Responses;
    for (int32_t i = 0; i < c.Pairs; ++i) {
      EXPECT_EQ(t.Sets[0]->GetItem(i)->GetFeatures()->GetItem(0), i);
      EXPECT_EQ(t.Sets[0]->GetItem(i)->GetRespose(), 100 + i);
    }
    t.Data->Train(true); // the collected data stays
    EXPECT_EQ(t.Sets.back()->GetCount(), c.Pairs);
  }
}

TEST(TrainingData, ResponsesGrowAndSendersKeepTheirBuffers) {
  TCollector t;
  // One response more than the 1024 places that Clear returns to below, so the storage has to grow
  // once, to 2048, and keep the values already in it.
  for (int32_t i = 0; i < 1025; ++i) t.Responses->Send(i);
  EXPECT_EQ(t.Data->ResponsesCapacity(), 2048u);
  const std::vector<double> responses = t.Data->Responses();
  ASSERT_EQ(responses.size(), 1025u);
  for (int32_t i = 0; i < 1025; ++i) EXPECT_EQ(responses[size_t(i)], i);

  Ref<IWYRealBuffer> buffer = RealVector({1, 2});
  t.Features->SubmitBuffer(Ref<IWYData>(buffer));
  // The sender reuses its buffer after submitting it; the component must have taken a copy by
  // then. Only one vector was sent, so it pairs with the first of the 1025 responses.
  buffer->Write()[0] = 42;
  t.Data->Train(false);
  EXPECT_EQ(Values(t.Sets[0]->GetItem(0)->GetFeatures()), (std::vector<double>{1, 2}));

  t.Data->Clear();
  EXPECT_EQ(t.Data->ResponsesCapacity(), 1024u);
  EXPECT_EQ(t.Data->FeatureCount(), 0);
}

// The training data feeding a naive Bayes classifier through its pin; a set
// the model cannot take is reported on the main thread.
TEST(TrainingData, TrainsAClassifierAndReportsSetsItCannotTake) {
  TCollector t;
  TNaiveBayes nb = NewNaiveBayes();
  // The output now feeds two sinks, the collector's own and the classifier, so each Train call
  // also trains the classifier.
  ASSERT_TRUE(t.Data->OutputPin()->Connect(nb->TrainingInputPin()));
  for (const auto& [row, label] : std::vector<std::pair<std::vector<double>, double>>{
           {{0, 0}, 1}, {{1, 0}, 1}, {{0, 1}, 1}, {{9, 9}, 2}, {{8, 9}, 2}, {{9, 8}, 2}}) {
    t.Features->SubmitBuffer(Ref<IWYData>(RealVector(row)));
    t.Responses->Send(label);
  }
  t.Data->Train(false);
  EXPECT_TRUE(nb->HasTraining());
  EXPECT_EQ(nb->Model()->Labels.Count(), 2);

  std::vector<String> reported;
  SetExceptionHook([&](std::exception_ptr AError) {
    try {
      std::rethrow_exception(AError);
    } catch (const Exception& e) {
      reported.push_back(e.what());
    }
  });
  // The six vectors of two values are still collected, so the next Train sends seven samples of
  // mixed width.
  t.Features->SubmitBuffer(Ref<IWYData>(RealVector({1, 2, 3})));
  t.Responses->Send(3);
  t.Data->Train(true);
  // The error waits in the main thread's queue. The queue must run while the hook is still set, or
  // the message would not land in the list.
  ProcessMainThreadExecuteQueueAll();
  SetExceptionHook(nullptr);
  EXPECT_EQ(reported, (std::vector<String>{"Wrong number of features: 2, expected 3"})) << "the earlier vectors are short";
  // The refused set brought label 3, which must not appear as a third class.
  EXPECT_EQ(nb->Model()->Labels.Count(), 2);
}

// A label that is not a number equals no other label: each such sample made a
// class of its own (naive Bayes grew a class per sample, the neighbours'
// vote and the network's neurons each stood alone). Every classifier that
// learns classes refuses the set, through its pin as from code, and keeps
// what it had learned.
template <class T> void ExpectNoNumberLabelsRefused(T* AClassifier) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  TCollector t;
  ASSERT_TRUE(t.Data->OutputPin()->Connect(AClassifier->TrainingInputPin()));
  const std::vector<std::pair<std::vector<double>, double>> good = {
      {{0, 0}, 1}, {{1, 0}, 1}, {{0, 1}, 1}, {{9, 9}, 2}, {{8, 9}, 2}, {{9, 8}, 2}};
  for (const auto& [row, label] : good) {
    t.Features->SubmitBuffer(Ref<IWYData>(RealVector(row)));
    t.Responses->Send(label);
  }
  t.Data->Train(false);
  // The saved bytes stand for everything learned, so comparing them later shows a change that a
  // count of classes would miss.
  const TBytes trained = Saved(AClassifier);
  ASSERT_TRUE(AClassifier->HasTraining());

  std::vector<String> reported;
  SetExceptionHook([&](std::exception_ptr AError) {
    try {
      std::rethrow_exception(AError);
    } catch (const Exception& e) {
      reported.push_back(e.what());
    }
  });
  // Two samples more, the second of them (sample 7) without a number as its label.
  for (const auto& [row, label] : std::vector<std::pair<std::vector<double>, double>>{{{5, 5}, 3}, {{4, 4}, nan}}) {
    // The six earlier samples hold positions 0 to 5, so {5, 5} becomes sample 6 and {4, 4} sample
    // 7. Sample 6 is valid on its own, yet it must not be learned either: the set is refused as a
    // whole.
    t.Features->SubmitBuffer(Ref<IWYData>(RealVector(row)));
    t.Responses->Send(label);
  }
  // Update and full training must both refuse, which gives the two equal messages expected below.
  // A full training must not drop the old state before the labels are checked.
  for (bool update : {true, false}) t.Data->Train(update);
  ProcessMainThreadExecuteQueueAll();
  SetExceptionHook(nullptr);
  EXPECT_EQ(reported, (std::vector<String>(2, "Label of sample 7 is not a number")));
  EXPECT_TRUE(Saved(AClassifier) == trained) << "what was learned changed";

  std::vector<Ref<IWYRealBuffer>> rows{RealVector({3, 3}), RealVector({2, 2})};
  try {
    // Called from code, the error reaches the caller as an exception instead of going through the
    // queue. The position counts within the rows passed in, hence sample 1.
    AClassifier->Train(rows, std::vector<double>{1, nan}, true);
    ADD_FAILURE() << "no error from code";
  } catch (const EWYException& e) {
    EXPECT_STREQ(e.what(), "Label of sample 1 is not a number");
  }
  EXPECT_TRUE(Saved(AClassifier) == trained) << "what was learned changed";
}

TEST(TrainingData, ALabelThatIsNoNumberIsRefusedByEveryClassifier) {
  {
    SCOPED_TRACE("naive Bayes");
    TNaiveBayes nb = NewNaiveBayes();
    ExpectNoNumberLabelsRefused(nb.get());
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The one-sample forms, of every kind, leave what was learned as it was.
  auto oneSampleFormsRefused = [nan](auto* AClassifier) {
    // Taken after the set tests above, so the classifier is already trained and a partly applied
    // sample would show in the bytes.
    const TBytes trained = Saved(AClassifier);
    EXPECT_THROW(AClassifier->Train(RealVector({1, 1}), nan), EWYException);
    EXPECT_THROW(AClassifier->Train(RealVector({1, 1}), RealVector({1, 1}), nan), EWYException);
    EXPECT_THROW(AClassifier->Train(Bytes({1, 1}), nan), EWYException);
    EXPECT_THROW(AClassifier->Train(Bytes({1, 1}), Bytes({1, 1}), nan), EWYException);
    EXPECT_TRUE(Saved(AClassifier) == trained) << "what was learned changed";
  };
  {
    SCOPED_TRACE("k nearest neighbours");
    std::unique_ptr<TKRKNearestNeighbor, TFree> knn(TKRKNearestNeighbor::Create(nullptr));
    ExpectNoNumberLabelsRefused(knn.get());
    oneSampleFormsRefused(knn.get());
  }
  {
    SCOPED_TRACE("radial basis function network");
    std::unique_ptr<TKRRadialBasisFunctionNetwork, TFree> rbf(TKRRadialBasisFunctionNetwork::Create(nullptr));
    ExpectNoNumberLabelsRefused(rbf.get());
    oneSampleFormsRefused(rbf.get());
    // An empty network (the first sample commits at once) refuses too.
    std::unique_ptr<TKRRadialBasisFunctionNetwork, TFree> fresh(TKRRadialBasisFunctionNetwork::Create(nullptr));
    EXPECT_THROW(fresh->Train(RealVector({1, 1}), nan), EWYException);
    // A refused first sample must not leave the network counted as trained.
    EXPECT_FALSE(fresh->HasTraining());
  }
}

} // namespace
} // namespace Korvane::Testing
