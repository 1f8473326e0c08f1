// The classifier base chain on real pins: where and when results are
// delivered for each synchronize type, threading on and off, the worker made
// and dropped, training from the training pin, the label table, the shared
// random-number routine from many threads, and a classifier freed while a
// sender waits for a result slot.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "FreeOnceTestSupport.h"
#include "HangGuardTestSupport.h"
#include "KRBasicClassifier.h"
#include "KRBasicDistanceNeuronClassifier.h"
#include "KRKNearestNeighbor.h"
#include "KRNaiveBayes.h"
#include "KRNeuralNetwork.h"
#include "KRRadialBasisFunctionNetwork.h"
#include "KRSelfOrganizingMap.h"
#include "Korvane.MainThread.h"
#include "Korvane.Threads.h"
#include "MainThreadTestSupport.h"
#include "System.Random.h"
#include "WaitTestSupport.h"

namespace Korvane::Testing {
namespace {

struct TFree {
  void operator()(TObject* AObject) const { AObject->Free(); }
};

// Classifies a vector as its first value; remembers the thread it ran on.
class TTestClassifier : public TKRTrainableBasicClassifier<TKRClassifierResult> {
  using TBase = TKRTrainableBasicClassifier<TKRClassifierResult>;
  KV_CLASS_INLINE(TTestClassifier, TBase)
public:
  using TBase::TBase;
  bool HasTraining() override { return Trained; }
  void ReadTrainedData(TReader*) override {}
  void WriteTrainedData(TWriter*) override {}
  void Clear() override { Trained = false; }
  using TBase::Train;
  void Train(const Ref<IWYRealBufferArray>& AFeatures, const Ref<IWYRealBuffer>&, bool AUpdate) override {
    if (!AUpdate) Samples = 0;
    Samples += AFeatures->GetCount();
    Trained = true;
  }
  void IntProcess(const Ref<IWYRealBuffer>& AFeatures) override {
    const int32_t value = int32_t(AFeatures->GetItem(0));
    {
      std::lock_guard guard(Mutex);
      ClassifiedOn = std::this_thread::get_id();
      Classified.push_back(value);
    }
    if (Delivered &&
        !QueueResult(Ref<IKRClassifierResult<TKRClassifierResult>>(TKRClassifierResult::Create(value, AFeatures)),
                     AFeatures, TProc<TResultPair>([this](TResultPair APair) {
                       std::lock_guard guard(Mutex);
                       Events.push_back(APair->GetResult()->GetInstance()->ResultClass());
                       EventsOn = std::this_thread::get_id();
                     })))
      return;
    FClassOutputPin->Send(value);
  }
  std::vector<int32_t> EventsNow() {
    std::lock_guard guard(Mutex);
    return Events;
  }
  size_t ClassifiedCount() {
    std::lock_guard guard(Mutex);
    return Classified.size();
  }

  std::mutex Mutex;
  std::vector<int32_t> Classified;
  std::vector<int32_t> Events;
  std::thread::id ClassifiedOn, EventsOn;
  bool Delivered = true;
  bool Trained = false;
  int32_t Samples = 0;
};

Ref<IWYRealBuffer> Vector(double AValue, uint32_t ASize = 3) {
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateValue(AValue, ASize));
}

// A features source and a class-value sink wired to the classifier.
struct TRig {
  TRig() {
    Source = TRZKRRealFeaturesSourcePin::Create(nullptr, nullptr, nullptr, nullptr);
    Training = TRZKRRealTrainingSourcePin::Create(nullptr, nullptr, nullptr, nullptr);
    Classes = TRZRealSinkPin::Create(nullptr, nullptr, [this](TRZBasicPin*, const double& AValue, bool) {
      std::lock_guard guard(Mutex);
      Sent.push_back(AValue);
    });
    EXPECT_TRUE(Source->Connect(Classifier->InputPin()));
    EXPECT_TRUE(Training->Connect(Classifier->TrainingInputPin()));
    EXPECT_TRUE(Classifier->ClassOutputPin()->Connect(Classes.Get()));
  }
  ~TRig() { ProcessMainThreadExecuteQueueAll(); }
  size_t SentCount() {
    std::lock_guard guard(Mutex);
    return Sent.size();
  }
  std::mutex Mutex;
  std::vector<double> Sent;
  std::unique_ptr<TTestClassifier, TFree> Classifier{TTestClassifier::Create(nullptr)};
  Ref<TRZKRRealFeaturesSourcePin> Source;
  Ref<TRZKRRealTrainingSourcePin> Training;
  Ref<TRZRealSinkPin> Classes;
};

TEST(ClassifierBase, SynchronizeTypesOnAPumpedMainLoop) {
  constexpr int32_t N = 20;
  const struct {
    TWYSynchronizeType Sync;
    bool AllAtOnce; // every event before the main loop runs
    bool AtMostN;   // fewer may arrive
  } cases[] = {{stNone, true, false}, {stSingleBuffer, false, true}, {stQueue, false, false}};
  for (const auto& c : cases) {
    TRig rig;
    rig.Classifier->SetSynchronizeType(c.Sync);
    for (int32_t i = 0; i < N; ++i) rig.Source->SubmitBuffer(Ref<IWYData>(Vector(i)));
    EXPECT_EQ(rig.SentCount(), size_t(N)) << int(c.Sync) << ": the class goes out in the classifying thread";
    EXPECT_EQ(rig.Classifier->EventsNow().size(), c.AllAtOnce ? size_t(N) : 0u) << int(c.Sync);
    ProcessMainThreadExecuteQueueAll();
    const std::vector<int32_t> events = rig.Classifier->EventsNow();
    if (c.AtMostN) {
      EXPECT_GE(events.size(), 1u);
      EXPECT_LE(events.size(), size_t(N));
      EXPECT_TRUE(std::is_sorted(events.begin(), events.end()));
    } else {
      std::vector<int32_t> expected(N);
      for (int32_t i = 0; i < N; ++i) expected[size_t(i)] = i;
      EXPECT_EQ(events, expected) << int(c.Sync);
    }
  }
}

TEST(ClassifierBase, ThreadingOffClassifiesInTheDispatchOnSendsLater) {
  TRig rig;
  rig.Classifier->Delivered = false;
  rig.Source->SubmitBuffer(Ref<IWYData>(Vector(7)));
  EXPECT_EQ(rig.SentCount(), 1u);
  EXPECT_EQ(rig.Classifier->ClassifiedOn, std::this_thread::get_id());
  EXPECT_FALSE(rig.Classifier->HasWorker());

  rig.Classifier->Threading()->SetEnabled(true);
  ASSERT_TRUE(rig.Classifier->HasWorker());
  rig.Source->SubmitBuffer(Ref<IWYData>(Vector(8)));
  rig.Classifier->Predict(Vector(9));
  ASSERT_TRUE(KVWaitUntil([&] { return rig.SentCount() == 3; })) << "the worker classifies";
  EXPECT_NE(rig.Classifier->ClassifiedOn, std::this_thread::get_id());
  EXPECT_EQ(rig.Sent, (std::vector<double>{7, 8, 9}));

  // Dropped and made again.
  rig.Classifier->Threading()->SetEnabled(false);
  EXPECT_FALSE(rig.Classifier->HasWorker());
  rig.Source->SubmitBuffer(Ref<IWYData>(Vector(10)));
  EXPECT_EQ(rig.SentCount(), 4u);
  rig.Classifier->Threading()->SetEnabled(true);
  EXPECT_TRUE(rig.Classifier->HasWorker());
  rig.Classifier->Predict(Vector(11));
  ASSERT_TRUE(KVWaitUntil([&] { return rig.SentCount() == 5; }));
}

TEST(ClassifierBase, WorkerResultsReachTheMainThreadInOrder) {
  TRig rig;
  rig.Classifier->SetSynchronizeType(stQueue);
  rig.Classifier->Threading()->SetEnabled(true);
  constexpr int32_t N = 50;
  for (int32_t i = 0; i < N; ++i) rig.Classifier->Predict(Vector(i));
  ASSERT_TRUE(KVWaitUntil([&] { return rig.Classifier->EventsNow().size() == size_t(N); },
                          [] { ProcessMainThreadExecuteQueueAll(); }));
  std::vector<int32_t> expected(N);
  for (int32_t i = 0; i < N; ++i) expected[size_t(i)] = i;
  EXPECT_EQ(rig.Classifier->EventsNow(), expected);
  EXPECT_EQ(rig.Classifier->EventsOn, std::this_thread::get_id());
}

// More results than the queue has slots, added on the main thread itself: the
// adds deliver what waits instead of waiting for the main thread.
TEST(ClassifierBase, MainThreadAddsNeverWait) {
  TRig rig;
  rig.Classifier->SetSynchronizeType(stQueue);
  constexpr int32_t N = 700;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread watchdog([&] {
    // Ends the run with a report instead of hanging it.
    std::unique_lock lock(mutex);
    if (!finished.wait_for(lock, kKVWaitBound, [&] { return done; })) {
      std::fprintf(stderr, "MainThreadAddsNeverWait: Predict on the main thread waited for itself\n");
      std::_Exit(1);
    }
  });
  for (int32_t i = 0; i < N; ++i) rig.Classifier->Predict(Vector(i));
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  finished.notify_all();
  watchdog.join();
  ProcessMainThreadExecuteQueueAll();
  const std::vector<int32_t> events = rig.Classifier->EventsNow();
  ASSERT_EQ(events.size(), size_t(N));
  EXPECT_TRUE(std::is_sorted(events.begin(), events.end()));
}

TEST(ClassifierBase, TrainingPinUpdateAndReplace) {
  TRig rig;
  Ref<IKRTrainingDataArray> set = TKRTrainingDataArray::Create()->Intf();
  set->Add(Vector(1), 1);
  set->Add(Vector(2), 2);
  rig.Training->Notify(TRZKRTrainingDataOperation::Create(set, false));
  EXPECT_EQ(rig.Classifier->Samples, 2);
  rig.Training->Notify(TRZKRTrainingDataOperation::Create(set, true));
  EXPECT_EQ(rig.Classifier->Samples, 4);
  rig.Training->Notify(TRZKRTrainingDataOperation::Create(set, false));
  EXPECT_EQ(rig.Classifier->Samples, 2) << "Update false forgets earlier training";
}

TEST(ClassifierBase, LabelTable) {
  TKRLabels labels;
  EXPECT_EQ(labels.AddLabel(2.5), 0);
  EXPECT_EQ(labels.AddLabel(-1), 1);
  EXPECT_EQ(labels.AddLabel(2.5), 0);
  EXPECT_EQ(labels.Count(), 2);
  int32_t index = -1;
  EXPECT_TRUE(labels.FindLabel(-1, index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(labels.FindLabel(3, index));
  labels.Clear();
  EXPECT_EQ(labels.Count(), 0);
}

// Eight threads draw from the one shared sequence; each value is one of the
// sequence's (none torn) and within the bounds. TSan checks the seed's guard.
TEST(ClassifierBase, SharedRandomNumbersFromManyThreads) {
  constexpr int32_t Threads = 8, Each = 2000;
  std::vector<std::vector<double>> drawn(Threads);
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < Threads; ++t)
    threads.emplace_back([&, t] {
      for (int32_t i = 0; i < Each; ++i) drawn[size_t(t)].push_back(GKRRealRng(-1, 1));
    });
  for (std::thread& t : threads) t.join();
  std::vector<double> all;
  for (const auto& d : drawn) all.insert(all.end(), d.begin(), d.end());
  for (double v : all) {
    EXPECT_GE(v, -1);
    EXPECT_LE(v, 1);
  }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::unique(all.begin(), all.end()), all.end()) << "a value drawn twice: the seed was shared unguarded";
}

// A stored vector of real values, as the k-nearest-neighbours samples keep one.
class TTestNeuron : public TKRBasicKnowledgeNeuron {
  KV_CLASS_INLINE(TTestNeuron, TKRBasicKnowledgeNeuron)
public:
  TTestNeuron(double ACategory, TWYNormType ANorm, uint32_t ASize)
      : TKRBasicKnowledgeNeuron(nullptr, ACategory, ANorm), FData(TWYRealBuffer::CreateValue(0.5, ASize)) {}
  TKRStoredVector StoredVector() const override {
    TKRStoredVector s;
    s.Reals = FData->Read();
    s.Size = int32_t(FData->GetSize());
    return s;
  }
  Ref<IWYRealBuffer> GetRealData() override { return FData; }

private:
  Ref<IWYRealBuffer> FData;
};

TEST(KnowledgeNeuron, RecordHeaderAndDefaultWeights) {
  const struct {
    uint32_t Size;
    TWYNormType Norm;
    TBytes Record; // after the category
  } cases[] = {
      {0, ntL1Norm, {0x02, 0, 0x07, 8, 'n', 't', 'L', '1', 'N', 'o', 'r', 'm'}},
      {5, ntCNorm, {0x02, 5, 0x07, 7, 'n', 't', 'C', 'N', 'o', 'r', 'm'}},
      {300, ntL2Norm, {0x03, 0x2C, 0x01, 0x07, 8, 'n', 't', 'L', '2', 'N', 'o', 'r', 'm'}},
  };
  for (const auto& c : cases) {
    Ref<TTestNeuron> neuron(TTestNeuron::Create(2.5, c.Norm, c.Size));
    TBytesStream stream;
    TWriter writer(&stream);
    neuron->WriteTrainedData(&writer);
    const TBytes& bytes = stream.Bytes();
    ASSERT_EQ(bytes.size(), 11 + c.Record.size()) << c.Size;
    EXPECT_EQ(bytes[0], vaExtended);
    EXPECT_EQ(TBytes(bytes.begin() + 11, bytes.end()), c.Record) << c.Size;
    Ref<IWYRealBuffer> weights = neuron->Weights();
    EXPECT_EQ(weights->GetSize(), c.Size);
    for (uint32_t i = 0; i < c.Size; ++i) EXPECT_EQ(weights->GetItem(i), 1.0);
    EXPECT_NE(neuron->Weights().Get(), weights.Get()) << "a new buffer on every call";
    EXPECT_FALSE(neuron->GetByteData());
    EXPECT_FALSE(neuron->GetByteWeightsData());
    EXPECT_EQ(neuron->Category(), 2.5);
    EXPECT_EQ(neuron->DistanceFunction(), c.Norm);
  }
}

// The classifier is freed while the sender of its 601st vector, classifying
// in its own thread, waits for a main-thread result slot, having given up its
// holds on the classifier's locks (so the free's stop section does not wait
// for it): the free lets it go first, its result dropped, and nothing of the
// freed classifier runs afterwards (ASan).
TEST(ClassifierBase, FreedWhileASenderWaitsForAResultSlotLetsItGoFirst) {
  auto rig = std::make_unique<TRig>();
  rig->Classifier->SetSynchronizeType(stQueue);
  EXPECT_EQ(KVFreeWhileTheLastSenderWaits(
                WYMainThreadPendingDeliveries, [&](int32_t i) { rig->Source->SubmitBuffer(Ref<IWYData>(Vector(i))); },
                [&] { rig->Classifier.reset(); }),
            "");
  ProcessMainThreadExecuteQueueAll(); // the results that waited were dropped with the queue
}

// Every classifier's OnResult frees it: at once in the classifying thread
// (stNone, the default; a direct Predict, with no delivery keeping the
// classifier, or on its worker with Threading on) or from the main-thread
// queue (stQueue, a second result queued behind it). The handler's call is the
// last the classifier makes. Under stNone the free waited for the very Add the
// handler ran in (a hang), and the class then went down the freed classifier's
// output; from the queue the results behind go with it.
struct TFreeOnResult : TKVFreeOnce<TComponent> {
  template <class R> void Result(TObject*, const Ref<IWYRealBuffer>&, R*) { Free(); }
};

TEST(ClassifierBase, AResultHandlerMayFreeItsOwnClassifier) {
  using TFreeOnce = TFreeOnResult;
  struct TMade {
    TComponent* Classifier;
    TRZRealSourcePin* Classes;
    std::function<void()> Predict;
    std::function<void(TWYSynchronizeType)> Sync;
    std::function<void()> Thread;
  };
  const auto made = [](auto* AClassifier, Ref<IWYRealBuffer> AFeatures) {
    return TMade{AClassifier, AClassifier->ClassOutputPin(),
                 [AClassifier, AFeatures] { AClassifier->Predict(AFeatures); },
                 [AClassifier](TWYSynchronizeType AType) { AClassifier->SetSynchronizeType(AType); },
                 [AClassifier] { AClassifier->Threading()->SetEnabled(true); }};
  };
  const struct {
    const char* Name;
    std::function<TMade(TFreeOnce&)> Make;
  } classifiers[] = {
      {"naive Bayes",
       [&](TFreeOnce& AHandler) {
         TKRNaiveBayes* nb = TKRNaiveBayes::Create(nullptr);
         std::vector<Ref<IWYRealBuffer>> rows;
         for (double v : {1.0, 2.0, 3.0, 9.0, 8.0, 9.5}) rows.push_back(Vector(v, 2));
         nb->Train(rows, {1, 1, 1, 2, 2, 2}, false);
         nb->SetOnResult(TKRNaiveBayesResultEvent(&AHandler, &TFreeOnce::Result<TKRNaiveBayesResult>));
         return made(nb, Vector(2, 2));
       }},
      {"k nearest neighbours",
       [&](TFreeOnce& AHandler) {
         TKRKNearestNeighbor* knn = TKRKNearestNeighbor::Create(nullptr);
         knn->Train(Vector(1, 1), 1);
         knn->Train(Vector(5, 1), 2);
         knn->SetOnResult(
             TKRKNearestNeighborResultEvent(&AHandler, &TFreeOnce::Result<TKRKNearestNeighborResult>));
         return made(knn, Vector(2, 1));
       }},
      {"radial basis function network",
       [&](TFreeOnce& AHandler) {
         TKRRadialBasisFunctionNetwork* rbf = TKRRadialBasisFunctionNetwork::Create(nullptr);
         rbf->Train(Vector(1, 2), 1);
         rbf->SetOnResult(
             TKRRadialBasisFunctionResultEvent(&AHandler, &TFreeOnce::Result<TKRRadialBasisFunctionResult>));
         return made(rbf, Vector(1, 2));
       }},
      {"self-organising map",
       [&](TFreeOnce& AHandler) {
         TKRSelfOrganizingMap* som = TKRSelfOrganizingMap::Create(nullptr);
         som->Inputs()->SetSize(2);
         som->SetOnResult(TKRClassifierResultEvent(&AHandler, &TFreeOnce::Result<TKRClassifierResult>));
         return made(som, Vector(1, 2));
       }},
      {"neural network",
       [&](TFreeOnce& AHandler) {
         TKRNeuralNetwork* net = TKRNeuralNetwork::Create(nullptr);
         net->Inputs()->SetSize(2);
         net->Outputs()->SetSize(3);
         net->SetOnResult(TKRClassifierResultEvent(&AHandler, &TFreeOnce::Result<TKRClassifierResult>));
         return made(net, Vector(1, 2));
       }},
  };
  const uint32_t seed = RandSeed(); // the map's first weights are drawn
  for (const auto& c : classifiers)
    for (const bool worker : {false, true})
      for (TWYSynchronizeType type : {stNone, stQueue}) {
        SCOPED_TRACE(String(c.Name) + (type == stNone ? ", stNone" : ", stQueue") + (worker ? ", threaded" : ""));
        TFreeOnce handler;
        TMade m = c.Make(handler);
        handler.Owned = m.Classifier;
        m.Sync(type);
        if (worker) m.Thread();
        std::atomic<int32_t> sent{0}; // classes sent, from the worker too
        Ref<TRZRealSinkPin> classes =
            TRZRealSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const double&, bool) { ++sent; });
        ASSERT_TRUE(m.Classes->Connect(classes.Get()));
        {
          const THangGuard guard("a classifier's result handler frees its classifier");
          m.Predict();
          if (type == stQueue) m.Predict();
          // On the worker: both classified before the main thread runs the
          // handler (stQueue), or freed there once its pins have parted (stNone).
          if (worker) {
            EXPECT_TRUE(KVWaitUntil(
                [&] { return type == stQueue ? sent.load() == 2 : !handler.Owned && !classes->IsConnected(); }));
          }
          ProcessMainThreadExecuteQueueAll();
        }
        EXPECT_EQ(handler.Owned.load(), nullptr) << "freed by its handler";
        EXPECT_EQ(handler.Calls.load(), 1) << "the result queued behind goes with the classifier";
        EXPECT_EQ(sent.load(), type == stNone ? 0 : 2) << "no class from the freed classifier";
        EXPECT_FALSE(classes->IsConnected());
      }
  SetRandSeed(seed);
}

} // namespace
} // namespace Korvane::Testing
