// k-nearest neighbours: the distances of every stored kind and request shape,
// the store and its records, the search and the vote, iris and digits beside
// scikit-learn, the parallel search, the OpenCL search beside the processor's, the section in both forms, and training
// while the worker predicts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <cmath>
#include <thread>

#include "KRKNearestNeighbor.h"
#include "KROpenCL.h"
#include "Korvane.MainThread.h"
#include "MindrelTestSupport.h"
#include "System.SysUtils.h"
#include "WaitTestSupport.h"

namespace Korvane::Testing {
namespace {

using TKnn = std::unique_ptr<TKRKNearestNeighbor, TFree>;
TKnn NewKnn() { return TKnn(TKRKNearestNeighbor::Create(nullptr)); }
String KnnNameForTest(TKernelsDataEnum, int32_t, TWYNormType) { return "k"; }

Ref<IWYRealBufferArray> Rows(const TRows& ARows) {
  std::vector<Ref<IWYRealBuffer>> rows;
  for (const auto& row : ARows) rows.push_back(RealVector(row));
  return Ref<IWYRealBufferArray>(static_cast<IWYRealBufferArray*>(TWYRealBufferList::CreateData(rows)));
}

using TNeuronRef = Ref<IKRKNearestNeighborNeuron>;

enum TStoredKind { skReal, skRealWeighted, skByte, skByteWeighted };

// Values 0 to 255 as bytes (the byte kinds' samples; a real sample may hold values no byte holds).
std::vector<uint8_t> AsBytes(const std::vector<double>& AValues) {
  std::vector<uint8_t> bytes;
  for (double v : AValues) {
    const bool byte = v >= 0 && v <= 255;
    EXPECT_TRUE(byte) << v << " is no byte";
    bytes.push_back(byte ? uint8_t(v) : 0);
  }
  return bytes;
}

// A stored sample of the given kind holding AValues (and AWeights: reals, or bytes for the byte kinds).
TNeuronRef Stored(TStoredKind AKind, const std::vector<double>& AValues, const std::vector<double>& AWeights,
                  TWYNormType ANorm) {
  switch (AKind) {
  case skReal: return TNeuronRef(TKRKNearestNeighborTrainRealDataItem::Create(nullptr, 1.0, ANorm, RealVector(AValues)));
  case skRealWeighted:
    return TNeuronRef(TKRKNearestNeighborTrainRealWeightedDataItem::Create(nullptr, 1.0, ANorm, RealVector(AValues),
                                                                           RealVector(AWeights)));
  case skByte: return TNeuronRef(TKRKNearestNeighborTrainByteDataItem::Create(nullptr, 1.0, ANorm, Bytes(AsBytes(AValues))));
  default:
    return TNeuronRef(TKRKNearestNeighborTrainByteWeightedDataItem::Create(nullptr, 1.0, ANorm, Bytes(AsBytes(AValues)),
                                                                           Bytes(AsBytes(AWeights))));
  }
}

enum TShape { shReal, shRealWeights, shByte, shByteWeights };

// The distance of ANeuron to the sample AValues in shape AShape (weights: reals; bytes for the byte shapes).
double DistanceOf(TKRKNearestNeighborNeuron* ANeuron, TShape AShape, const std::vector<double>& AValues,
                  const std::vector<double>& AWeights, const TKRCustomDistanceEvent& AHandler = nullptr) {
  switch (AShape) {
  case shReal: return ANeuron->CalculateDistance(AValues.data(), int32_t(AValues.size()), AHandler);
  case shRealWeights:
    return ANeuron->CalculateDistance(AValues.data(), int32_t(AValues.size()), AWeights.data(),
                                      int32_t(AWeights.size()), AHandler);
  case shByte: {
    const std::vector<uint8_t> b = AsBytes(AValues);
    return ANeuron->CalculateDistance(b.data(), int32_t(b.size()), AHandler);
  }
  default:
    const std::vector<uint8_t> b = AsBytes(AValues), bw = AsBytes(AWeights);
    return ANeuron->CalculateDistance(b.data(), int32_t(b.size()), bw.data(), int32_t(bw.size()), AHandler);
  }
}

// Full weight in each kind: 1.0 for reals, 255 for bytes.
std::vector<double> FullWeights(bool ABytes, size_t ACount) { return std::vector<double>(ACount, ABytes ? 255 : 1); }

TEST(KnnDistance, EverySixteenCombinationsGiveTheNormsOfTheDifference) {
  // Stored (10, 20) against the sample (13, 16): L1 7, L2 5, C 4 in all sixteen combinations.
  const double expected[] = {7, 5, 4};
  for (TStoredKind kind : {skReal, skRealWeighted, skByte, skByteWeighted})
    for (TShape shape : {shReal, shRealWeights, shByte, shByteWeights})
      for (TWYNormType norm : {ntL1Norm, ntL2Norm, ntCNorm}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind << " shape " << shape << " norm " << int(norm));
        TNeuronRef n = Stored(kind, {10, 20}, FullWeights(kind == skByteWeighted, 2), norm);
        EXPECT_DOUBLE_EQ(DistanceOf(n->GetInstance(), shape, {13, 16}, FullWeights(shape == shByteWeights, 2)),
                         expected[norm]);
      }
}

TEST(KnnDistance, WeightsScaleTheDifferenceBeforeSquaring) {
  struct TCase {
    TStoredKind Kind;
    std::vector<double> Values, Weights;
    TShape Shape;
    std::vector<double> Sample, SampleWeights;
    double L1, L2, C;
  } cases[] = {
      // Stored reals (1, 2) weighted (2, 0.5) against (0, 0).
      {skRealWeighted, {1, 2}, {2, 0.5}, shReal, {0, 0}, {}, 3, std::sqrt(5.0), 2},
      // Sample weights multiply the stored ones; features past the sample weights keep the stored weight.
      {skRealWeighted, {1, 2}, {2, 0.5}, shRealWeights, {0, 0}, {0.5}, 2, std::sqrt(2.0), 1},
      // A byte sample weight of 0 removes the feature, 255 keeps it whole.
      {skByte, {10, 20}, {}, shByteWeights, {13, 16}, {0, 255}, 4, 4, 4},
      {skByteWeighted, {10, 20}, {255, 0}, shByte, {13, 16}, {}, 3, 3, 3},
      // Real samples against stored bytes with byte sample weights on a byte store.
      {skByteWeighted, {10, 20}, {0, 255}, shRealWeights, {13, 16}, {1, 0.5}, 2, 2, 2},
      // Longer samples count on the stored length, shorter ones on their own.
      {skReal, {1, 2}, {}, shReal, {0, 0, 100}, {}, 3, std::sqrt(5.0), 2},
      {skByte, {1, 2, 100}, {}, shByte, {0, 0}, {}, 3, std::sqrt(5.0), 2},
      // Empty sides.
      {skReal, {}, {}, shReal, {1, 2}, {}, 0, 0, 0},
      {skByteWeighted, {1, 2}, {9, 9}, shByteWeights, {}, {}, 0, 0, 0},
  };
  for (const TCase& c : cases)
    for (TWYNormType norm : {ntL1Norm, ntL2Norm, ntCNorm}) {
      SCOPED_TRACE(testing::Message() << "kind " << c.Kind << " shape " << c.Shape << " norm " << int(norm));
      TNeuronRef n = Stored(c.Kind, c.Values, c.Weights, norm);
      const double want = norm == ntL1Norm ? c.L1 : norm == ntL2Norm ? c.L2 : c.C;
      EXPECT_NEAR(DistanceOf(n->GetInstance(), c.Shape, c.Sample, c.SampleWeights), want, 1e-12);
    }
}

struct THandler {
  void Distance(TObject* ASender, double AFeature, double ATraining, double AWeight, double& ADistance) {
    Senders.push_back(ASender);
    Calls.push_back({AFeature, ATraining, AWeight});
    ADistance = std::abs(AFeature - ATraining);
  }
  std::vector<TObject*> Senders;
  std::vector<std::vector<double>> Calls;
};

TEST(KnnDistance, CustomHandlerSumsItsSquaresWithTheStoredSampleAsSender) {
  THandler h;
  const TKRCustomDistanceEvent handler(&h, &THandler::Distance);
  TNeuronRef n = Stored(skRealWeighted, {0, 0}, {1, 0.5}, ntL2Norm);
  EXPECT_DOUBLE_EQ(DistanceOf(n->GetInstance(), shReal, {3, 4}, {}, handler), 25.0) << "no root";
  ASSERT_EQ(h.Calls.size(), 2u);
  EXPECT_EQ(h.Calls[1], (std::vector<double>{0, 4, 0.5})) << "stored value, sample value, weight";
  EXPECT_EQ(h.Senders[0], static_cast<TObject*>(n->GetInstance()));
  h.Calls.clear();
  EXPECT_EQ(DistanceOf(n->GetInstance(), shByte, {}, {}, handler), 0.0);
  EXPECT_TRUE(h.Calls.empty()) << "an empty sample calls no handler";
}

// ---------------------------------------------------------------------------
// The store and its records

TBytes Record(TKRKNearestNeighborNeuron* ANeuron) {
  TBytesStream stream;
  TWriter writer(&stream);
  ANeuron->WriteTrainedData(&writer);
  return stream.Bytes();
}

TNeuronRef ReadRecord(const TBytes& ABytes) {
  TBytesStream stream(ABytes);
  TReader reader(&stream);
  return TKRKNearestNeighborNeuron::CreateFromReader(nullptr, &reader);
}

// The store walked forwards, backwards and through its query: each walk reads
// what the store holds when it runs, not when it was asked for.
TEST(KnnStore, WalksForwardsBackwardsAndThroughItsQuery) {
  TKRKNearestNeighborNeurons store;
  const auto firsts = [](const Ref<IEnumerator<TKRKNearestNeighborNeuron*>>& AWalk) {
    std::vector<double> out;
    while (AWalk->MoveNext()) out.push_back(AWalk->GenericGetCurrent()->Values()->Read()[0]);
    return out;
  };
  EXPECT_TRUE(firsts(store.GetEnumerator()).empty());
  EXPECT_TRUE(store.Query(true)->IsEmpty());
  auto backwards = store.Query(true);
  for (double v : {1, 2, 3}) store.Add(Stored(skReal, {v}, {}, ntL1Norm));
  EXPECT_EQ(firsts(store.GetEnumerator()), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(firsts(store.GetReverseEnumerator()), (std::vector<double>{3, 2, 1}));
  EXPECT_EQ(firsts(store.GetReverse()->GetEnumerator()), (std::vector<double>{3, 2, 1}));
  EXPECT_EQ(backwards->First(), store.Items(2)) << "a query made before the samples sees them";
  EXPECT_EQ(store.Query()->First(), store.Items(0));
  int32_t at = -1;
  ASSERT_TRUE(store.Query(true)->IndexOf([](TKRKNearestNeighborNeuron* const& N) { return N->Values()->Read()[0] == 1; }, at));
  EXPECT_EQ(at, 2) << "positions count from the walk's own start";
  EXPECT_EQ(store.Query()->Take(2)->GetCount(), 2);
  store.Clear();
  EXPECT_TRUE(backwards->IsEmpty());
}

TEST(KnnStore, SummariesFollowWhatIsStored) {
  TKRKNearestNeighborNeurons store;
  EXPECT_EQ(store.GetNeuronsType(), ntByte);
  EXPECT_FALSE(store.GetIsWeighted());
  EXPECT_EQ(store.GetDistanceFunction(), ntL1Norm);
  EXPECT_FALSE(store.GetHasMixedDistance());
  store.Add(Stored(skByte, {1}, {}, ntL2Norm));
  EXPECT_EQ(store.GetNeuronsType(), ntByte);
  store.Add(Stored(skRealWeighted, {1}, {1}, ntL2Norm));
  EXPECT_EQ(store.GetNeuronsType(), ntDouble) << "one real sample turns the kind";
  EXPECT_TRUE(store.GetIsWeighted());
  EXPECT_EQ(store.GetDistanceFunction(), ntL2Norm);
  EXPECT_FALSE(store.GetHasMixedDistance());
  store.Add(Stored(skByte, {1}, {}, ntCNorm));
  EXPECT_TRUE(store.GetHasMixedDistance());
  store.Clear();
  EXPECT_EQ(store.GetNeuronsType(), ntByte);
  EXPECT_FALSE(store.GetIsWeighted());
}

TEST(KnnStore, WeightsAlwaysOnePerValue) {
  // 5 features with 8 weights keep the first 5; with 2 the rest are full weight.
  TNeuronRef many = Stored(skRealWeighted, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6, 7, 8}, ntL1Norm);
  Ref<IWYRealBuffer> w = many->GetInstance()->GetRealWeightsData();
  EXPECT_EQ(std::vector<double>(w->Read(), w->Read() + w->GetSize()), (std::vector<double>{1, 2, 3, 4, 5}));
  TNeuronRef few = Stored(skRealWeighted, {1, 2, 3}, {0.5}, ntL1Norm);
  w = few->GetInstance()->GetRealWeightsData();
  EXPECT_EQ(std::vector<double>(w->Read(), w->Read() + w->GetSize()), (std::vector<double>{0.5, 1, 1}));
  TNeuronRef bytes = Stored(skByteWeighted, {1, 2, 3}, {0}, ntL1Norm);
  Ref<IWYBlockBuffer> bw = bytes->GetInstance()->GetByteWeightsData();
  EXPECT_EQ(TBytes(bw->Read(), bw->Read() + bw->GetSize()), (TBytes{0, 255, 255}));
  // The record carries three weights and reads back to the same sample.
  EXPECT_EQ(Record(ReadRecord(Record(bytes->GetInstance()))->GetInstance()), Record(bytes->GetInstance()));
}

TEST(KnnStore, RecordsInTheValueEncoding) {
  // Bytes unsigned: 0 with tag 2, 200 with tag 3; the first value's tag picks the byte class.
  TNeuronRef b = Stored(skByte, {0, 200}, {}, ntL2Norm);
  const TBytes rec = Record(b->GetInstance());
  const TBytes tail(rec.begin() + 11, rec.end()); // after the category
  EXPECT_EQ(tail, (TBytes{2, 2, 7, 8, 'n', 't', 'L', '2', 'N', 'o', 'r', 'm', 2, 0, 3, 200, 0}));
  for (const TNeuronRef& n : {b, Stored(skByte, {128, 1}, {}, ntCNorm), Stored(skReal, {0.25, -3}, {}, ntCNorm),
                              Stored(skRealWeighted, {1, 2}, {0.5, 2}, ntL1Norm),
                              Stored(skByteWeighted, {200, 1}, {3, 255}, ntL2Norm)}) {
    TNeuronRef back = ReadRecord(Record(n->GetInstance()));
    EXPECT_EQ(back->GetInstance()->ClassType(), n->GetInstance()->ClassType());
    EXPECT_EQ(Record(back->GetInstance()), Record(n->GetInstance()));
  }
}

TEST(KnnStore, ReadingRecordsOfEveryForm) {
  auto written = [](const std::function<void(TWriter&)>& AWrite) {
    TBytesStream stream;
    TWriter writer(&stream);
    AWrite(writer);
    return stream.Bytes();
  };
  // Any leading identifier makes the record weighted; no norm identifier means L1.
  TNeuronRef n = ReadRecord(written([](TWriter& W) {
    W.WriteIdent("Whatever");
    W.WriteFloat(2);
    W.WriteInteger(1);
    W.WriteDouble(0.5);
    W.WriteDouble(0.25);
  }));
  EXPECT_EQ(n->GetInstance()->ClassType(), TKRKNearestNeighborTrainRealWeightedDataItem::ClassInfo());
  EXPECT_EQ(n->GetInstance()->DistanceFunction(), ntL1Norm);
  EXPECT_EQ(n->GetInstance()->Category(), 2);
  EXPECT_EQ(n->GetInstance()->GetRealWeightsData()->GetItem(0), 0.25);
  // An empty sample has nothing to tell its kind by: it reads as a real sample (of its weighting),
  // whatever follows it (an unweighted record, the list end, a weighted record), and reads back whole.
  const TNeuronRef next = Stored(skReal, {1}, {}, ntL1Norm);
  const TNeuronRef weightedNext = Stored(skRealWeighted, {1}, {1}, ntL1Norm);
  struct TEmpty {
    TStoredKind Kind;
    TClass Read;
  };
  for (const TEmpty& c : {TEmpty{skByte, TKRKNearestNeighborTrainRealDataItem::ClassInfo()},
                          TEmpty{skReal, TKRKNearestNeighborTrainRealDataItem::ClassInfo()},
                          TEmpty{skByteWeighted, TKRKNearestNeighborTrainRealWeightedDataItem::ClassInfo()},
                          TEmpty{skRealWeighted, TKRKNearestNeighborTrainRealWeightedDataItem::ClassInfo()}})
    for (const TNeuronRef& after : {TNeuronRef(), next, weightedNext}) {
      SCOPED_TRACE(testing::Message() << int(c.Kind) << (after ? " followed" : " last"));
      const TNeuronRef empty = Stored(c.Kind, {}, {}, ntL1Norm);
      TBytes bytes = Record(empty->GetInstance());
      const TBytes rest = after ? Record(after->GetInstance()) : TBytes{0};
      bytes.insert(bytes.end(), rest.begin(), rest.end());
      const TNeuronRef back = ReadRecord(bytes);
      EXPECT_EQ(back->GetInstance()->ClassType(), c.Read);
      EXPECT_EQ(Record(back->GetInstance()), Record(empty->GetInstance())) << "an empty record of any kind is the same bytes";
    }
  // A norm that is no norm's name, and a count beyond the bytes left, are read errors.
  EXPECT_THROW(ReadRecord(written([](TWriter& W) {
                 W.WriteFloat(1);
                 W.WriteInteger(1);
                 W.WriteIdent("ntL3Norm");
                 W.WriteFloat(1);
               })),
               EReadError);
  EXPECT_THROW(ReadRecord(written([](TWriter& W) {
                 W.WriteFloat(1);
                 W.WriteInteger(1 << 27);
                 W.WriteIdent("ntL1Norm");
                 W.WriteFloat(1);
               })),
               EReadError);
}

// ---------------------------------------------------------------------------
// The search and the vote

struct TResultLog {
  void Result(TObject*, const Ref<IWYRealBuffer>& AFeatures, TKRKNearestNeighborResult* AResult) {
    Features.push_back(std::vector<double>(AFeatures->Read(), AFeatures->Read() + AFeatures->GetSize()));
    Classes.push_back(AResult->ResultClass());
    Counts.push_back(AResult->MajorityCount());
    std::vector<double> d;
    std::vector<double> c;
    std::vector<TKRKNearestNeighborNeuron*> n;
    for (int32_t i = 0; i < AResult->GetCount(); ++i) {
      d.push_back(AResult->GetItem(i)->Distance());
      c.push_back(AResult->GetItem(i)->Neuron()->Category());
      n.push_back(AResult->GetItem(i)->Neuron());
    }
    Distances.push_back(d);
    Categories.push_back(c);
    Neurons.push_back(n);
  }
  // The store index of each neighbour of result AResult.
  std::vector<int32_t> Indices(TKRKNearestNeighbor* AKnn, size_t AResult) const {
    std::vector<int32_t> out;
    for (TKRKNearestNeighborNeuron* n : Neurons[AResult])
      for (int32_t i = 0; i < AKnn->Neurons()->Count(); ++i)
        if (AKnn->Neurons()->Items(i) == n) out.push_back(i);
    return out;
  }
  std::vector<std::vector<double>> Features, Distances, Categories;
  std::vector<std::vector<TKRKNearestNeighborNeuron*>> Neurons;
  std::vector<double> Classes;
  std::vector<int32_t> Counts;
};

// A classifier whose results and class outputs are recorded.
struct TKnnRig {
  TKnnRig() : Knn(NewKnn()) {
    Knn->SetOnResult(TKRKNearestNeighborResultEvent(&Log, &TResultLog::Result));
    Classes = TRZRealSinkPin::Create(nullptr, nullptr,
                                     [this](TRZBasicPin*, const double& AValue, bool) { Sent.push_back(AValue); });
    EXPECT_TRUE(Knn->ClassOutputPin()->Connect(Classes.Get()));
  }
  // Stores one real sample (AValue) of category ACategory.
  void Store(double AValue, double ACategory) { Knn->Train(RealVector({AValue}), ACategory); }
  TKnn Knn;
  TResultLog Log;
  std::vector<double> Sent;
  Ref<TRZRealSinkPin> Classes;
};

TEST(KnnSearch, VotesAndNeighbourOrder) {
  struct TCase {
    int32_t K;
    std::vector<std::pair<double, double>> Stored; // value, category
    double Class;
    int32_t Count;
    std::vector<double> Categories; // of the neighbours, nearest first
  } cases[] = {
      {3, {{3, 2}, {1, 1}, {2, 2}}, 2, 2, {1, 2, 2}},
      // Counts tie at 2: the category whose nearest member comes first wins.
      {4, {{1, 2}, {2, 1}, {3, 1}, {4, 2}}, 2, 2, {2, 1, 1, 2}},
      // K beyond the store: everything votes (the largest K too: room is made for the store, not for K).
      {10, {{1, 5}, {2, 6}, {3, 6}}, 6, 2, {5, 6, 6}},
      {2147483647, {{1, 5}, {2, 6}, {3, 6}}, 6, 2, {5, 6, 6}},
      // Equal distances: the later stored ranks nearer (-1 and 1 are both 1 from 0).
      {1, {{-1, 7}, {1, 8}}, 8, 1, {8}},
      // A full list: a candidate at exactly the farthest distance replaces the farthest.
      {2, {{1, 1}, {2, 2}, {-2, 3}}, 1, 1, {1, 3}},
      {5, {}, 0, 0, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "K " << c.K << " class " << c.Class);
    TKnnRig rig;
    rig.Knn->SetK(c.K);
    for (const auto& [value, category] : c.Stored) rig.Store(value, category);
    rig.Knn->Predict(RealVector({0}));
    ASSERT_EQ(rig.Log.Classes.size(), 1u);
    EXPECT_EQ(rig.Log.Classes[0], c.Class);
    EXPECT_EQ(rig.Log.Counts[0], c.Count);
    EXPECT_EQ(rig.Log.Categories[0], c.Categories);
    EXPECT_EQ(rig.Sent, (std::vector<double>{c.Class}));
  }
}

TEST(KnnSearch, PropertiesAndTrainingForms) {
  TKnnRig rig;
  rig.Knn->SetK(0);
  EXPECT_EQ(rig.Knn->K(), 1);
  rig.Knn->SetK(-5);
  EXPECT_EQ(rig.Knn->K(), 1);
  // The norm of later training only.
  rig.Knn->SetDistanceFunction(ntL2Norm);
  rig.Knn->Train(std::vector<Ref<IWYRealBuffer>>{RealVector({0, 0}), RealVector({9, 9}), RealVector({5, 5})},
                 std::vector<double>{1, 2}, false);
  ASSERT_EQ(rig.Knn->Neurons()->Count(), 2) << "as many samples as responses";
  rig.Knn->SetDistanceFunction(ntCNorm);
  rig.Knn->Train(RealVector({3, 4}), 3.0);
  EXPECT_EQ(rig.Knn->Neurons()->Items(0)->DistanceFunction(), ntL2Norm);
  EXPECT_EQ(rig.Knn->Neurons()->Items(2)->DistanceFunction(), ntCNorm);
  rig.Knn->SetK(3);
  rig.Knn->Predict(RealVector({0, 0}));
  EXPECT_EQ(rig.Log.Distances[0], (std::vector<double>{0, 4, std::sqrt(162.0)}));
  // The weighted set: weighted samples for as many weight buffers as there are, plain ones after.
  rig.Knn->Train(Rows({{1}, {2}}), Rows({{0.5}}), RealVector({1, 2}), false);
  ASSERT_EQ(rig.Knn->Neurons()->Count(), 2);
  EXPECT_EQ(rig.Knn->Neurons()->Items(0)->ClassType(), TKRKNearestNeighborTrainRealWeightedDataItem::ClassInfo());
  EXPECT_EQ(rig.Knn->Neurons()->Items(1)->ClassType(), TKRKNearestNeighborTrainRealDataItem::ClassInfo());
  rig.Knn->Train(Rows({}), RealVector({}), false);
  EXPECT_FALSE(rig.Knn->HasTraining()) << "no update empties the store, also with an empty set";
}

TEST(KnnSearch, ByteSamplesOnARealStoreAreConverted) {
  TKnnRig rig;
  rig.Knn->SetK(1);
  rig.Knn->Train(Bytes({10, 20}), 1.0);
  rig.Knn->Train(Bytes({100, 200}), Bytes({255, 0}), 2.0);
  rig.Knn->Predict(Bytes({101, 20}), Bytes({255, 255}));
  EXPECT_EQ(rig.Log.Distances.back(), (std::vector<double>{1})) << "a byte store searched with bytes";
  rig.Knn->Train(RealVector({50, 50}), 3.0);
  rig.Knn->Predict(Bytes({52, 50}));
  EXPECT_EQ(rig.Log.Classes.back(), 3);
  EXPECT_EQ(rig.Log.Distances.back(), (std::vector<double>{2}));
  rig.Knn->Predict(Bytes({100, 200}), Bytes({255, 51}));
  EXPECT_EQ(rig.Log.Classes.back(), 2);
  EXPECT_EQ(rig.Log.Features.back(), (std::vector<double>{100, 200})) << "OnResult sees the bytes as reals";
}

TEST(KnnSearch, ResultsOnlyWhileAHandlerIsAssigned) {
  TKnnRig rig;
  rig.Store(1, 4);
  rig.Knn->SetOnResult(nullptr);
  rig.Knn->Predict(RealVector({0}));
  EXPECT_TRUE(rig.Log.Classes.empty());
  EXPECT_EQ(rig.Sent, (std::vector<double>{4}));
  // A handler that raises ends the prediction: nothing sent.
  struct TRaise {
    void Distance(TObject*, double, double, double, double&) { throw EWYException("no"); }
  } raise;
  rig.Knn->SetOnCustomDistance(TKRCustomDistanceEvent(&raise, &TRaise::Distance));
  EXPECT_THROW(rig.Knn->Predict(RealVector({0})), EWYException);
  EXPECT_EQ(rig.Sent.size(), 1u);
}

// The pool engine of a classifier, a thread per chunk.
void AddPool(TKRKNearestNeighbor* AKnn) {
  auto* e = static_cast<TKVParallelProcessingEngine*>(
      AKnn->Processing()->Engines()->Add(TKVParallelProcessingEngine::ClassInfo()));
  e->Pool()->SetCount(4);
  e->Pool()->SetGroupSize(1);
}

TEST(KnnSearch, ParallelAboveAThousandSamplesWithTheSameDistances) {
  TKnnRig one, pool;
  AddPool(pool.Knn.get());
  for (TKnnRig* rig : {&one, &pool}) {
    rig->Knn->SetK(7);
    for (int32_t i = 0; i < 1000; ++i) rig->Store((i * 37) % 1000 + 0.5 * (i % 3), i % 5);
  }
  EXPECT_FALSE(one.Knn->SearchesInParallel());
  EXPECT_FALSE(pool.Knn->SearchesInParallel()) << "1000 stay on one thread";
  for (TKnnRig* rig : {&one, &pool}) rig->Store(500.25, 9);
  EXPECT_FALSE(one.Knn->SearchesInParallel()) << "no executor";
  EXPECT_TRUE(pool.Knn->SearchesInParallel()) << "1001 go parallel";
  for (double x : {0.0, 500.0, 733.3, 2000.0}) {
    one.Knn->Predict(RealVector({x}));
    pool.Knn->Predict(RealVector({x}));
  }
  EXPECT_EQ(one.Log.Distances, pool.Log.Distances);
  // A new Processing drops the executor; the next prediction asks again.
  pool.Knn->Processing()->Engines()->Clear();
  EXPECT_FALSE(pool.Knn->SearchesInParallel());
}

// A value that is not a number makes the distance none in every norm, wherever
// it stands and whatever the weights (numpy: np.max(np.abs(d) * w), like its
// sums, is nan for d = (nan, 1) or (1, nan)), on the processor as on the device;
// a feature of weight 0 is left out on both, whatever its value.
TEST(KnnDistance, NotANumberGivesNoneInEveryNormAndShape) {
  const double nan = std::nan("");
  for (const std::vector<double>& stored : {std::vector<double>{nan, 1}, std::vector<double>{1, nan}})
    for (TStoredKind kind : {skReal, skRealWeighted})
      for (TShape shape : {shReal, shRealWeights})
        for (TWYNormType norm : {ntL1Norm, ntL2Norm, ntCNorm}) {
          SCOPED_TRACE(testing::Message() << "first " << stored[0] << " kind " << kind << " shape " << shape
                                          << " norm " << int(norm));
          TNeuronRef n = Stored(kind, stored, {1, 0.5}, norm);
          const double d = DistanceOf(n->GetInstance(), shape, {0, 0}, {1, 2});
          EXPECT_TRUE(std::isnan(d)) << d;
          // A weight of 0 leaves the feature out, as on the device: the other one's |1| x its weight remains.
          const std::vector<double> weights = stored[0] != stored[0] ? std::vector<double>{0, 1} : std::vector<double>{1, 0};
          TNeuronRef w = Stored(skRealWeighted, stored, shape == shReal ? weights : std::vector<double>{1, 1}, norm);
          EXPECT_EQ(DistanceOf(w->GetInstance(), shape, {0, 0}, shape == shReal ? std::vector<double>{} : weights), 1.0);
        }
  if (!HasOpenCL()) return;
  for (TWYNormType norm : {ntL1Norm, ntL2Norm, ntCNorm}) {
    SCOPED_TRACE(int(norm));
    TKnnRig rig;
    AddGpu(rig.Knn->Processing());
    rig.Knn->SetK(3);
    rig.Knn->SetDistanceFunction(norm);
    for (const std::vector<double>& values : {std::vector<double>{nan, 1}, {1, nan}, {0.5, 0.5}})
      rig.Knn->Train(RealVector(values), 1.0);
    rig.Knn->Train(RealVector({nan, 1}), RealVector({1, 0.5}), 2.0);
    ASSERT_TRUE(rig.Knn->SearchesOnDevice());
    rig.Knn->Predict(RealVector({0, 0}));
    rig.Knn->Predict(RealVector({0, 0}), RealVector({1, 2}));
    // The samples at none are no neighbours: only (0.5, 0.5) is listed.
    for (const std::vector<double>& distances : rig.Log.Distances) {
      ASSERT_EQ(distances.size(), 1u);
      EXPECT_GT(distances[0], 0);
    }
    // Both paths leave a feature of weight 0 out: (nan, 1) and the others at |d| of the second feature.
    TKnnRig processor;
    processor.Knn->SetK(4);
    processor.Knn->SetDistanceFunction(norm);
    for (const std::vector<double>& values : {std::vector<double>{nan, 1}, {1, nan}, {0.5, 0.5}})
      processor.Knn->Train(RealVector(values), 1.0);
    processor.Knn->Train(RealVector({nan, 1}), RealVector({1, 0.5}), 2.0);
    rig.Knn->SetK(4);
    for (TKnnRig* r : {&rig, &processor}) r->Knn->Predict(RealVector({0, 0}), RealVector({0, 1}));
    // (0.5, 0.5) and the weighted (nan, 1) at 0.5, the plain (nan, 1) at 1;
    // (1, nan) at none is no neighbour.
    for (TKnnRig* r : {&rig, &processor})
      EXPECT_EQ(r->Log.Distances.back(), (std::vector<double>{0.5, 0.5, 1}));
  }
}

// A stored sample with a value that is not a number is at no distance: it
// ranks after every number on each path and never displaces a neighbour.
// Reference (numpy's sort puts NaN last):
//   x = np.array([np.nan if i % 7 == 3 else (i * 37) % 1001 + 0.5 for i in range(1001)])
//   o = np.argsort(np.abs(x - q), kind="stable")[:5]  (q 0.1, then 700.3; L2 is |x - q| too)
TEST(KnnSearch, NotANumberRanksAfterEveryDistance) {
  const struct TQuery {
    double Q;
    std::vector<int32_t> Indices;
    std::vector<double> Distances;
  } queries[] = {
      {0.1, {0, 487, 974, 460, 947}, {0.4, 1.4, 2.4, 3.4, 4.4}},
      {700.3, {560, 46, 587, 533, 100}, {0.2, 1.2, 1.8, 2.2, 2.8}},
  };
  enum TPath { pOne, pPool, pDevice };
  for (TPath path : {pOne, pPool, pDevice})
    for (TWYNormType norm : {ntL1Norm, ntL2Norm}) {
      if (path == pDevice && !HasOpenCL()) continue;
      SCOPED_TRACE(testing::Message() << "path " << int(path) << " norm " << int(norm));
      TKnnRig rig;
      if (path == pPool) AddPool(rig.Knn.get());
      if (path == pDevice) AddGpu(rig.Knn->Processing());
      rig.Knn->SetK(5);
      rig.Knn->SetDistanceFunction(norm);
      for (int32_t i = 0; i < 1001; ++i)
        rig.Store(i % 7 == 3 ? std::nan("") : (i * 37) % 1001 + 0.5, i % 4);
      EXPECT_EQ(rig.Knn->SearchesInParallel(), path == pPool);
      EXPECT_EQ(rig.Knn->SearchesOnDevice(), path == pDevice);
      for (const TQuery& q : queries) rig.Knn->Predict(RealVector({q.Q}));
      ASSERT_EQ(rig.Log.Classes.size(), std::size(queries));
      for (size_t r = 0; r < std::size(queries); ++r) {
        EXPECT_EQ(rig.Log.Indices(rig.Knn.get(), r), queries[r].Indices);
        ASSERT_EQ(rig.Log.Distances[r].size(), 5u);
        for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(rig.Log.Distances[r][i], queries[r].Distances[i], 1e-9);
      }
      // A sample that is not a number is at no distance from any, an
      // infinite one at an infinite distance from all: no neighbour is
      // nearer, so there is no vote and nothing is sent or queued (a
      // category was voted among K neighbours at none, or at infinity).
      const size_t sent = rig.Sent.size();
      const double inf = std::numeric_limits<double>::infinity();
      for (double q : {std::nan(""), inf, -inf}) {
        rig.Knn->Predict(RealVector({q}));
        rig.Knn->Predict(RealVector({q}), RealVector({1}));
      }
      EXPECT_EQ(rig.Log.Distances.size(), 2u);
      EXPECT_EQ(rig.Sent.size(), sent);
    }
}

// A stored sample that is not a number is at no distance from a request, an
// infinite one at an infinite distance: neither is a neighbour, so it fills
// none of the K places and does not vote. Such samples ranked after every
// number but still voted when fewer than K samples were at a finite
// distance, so with the default K of 10 a few of them outvoted the nearest
// neighbour of every request, for ever.
TEST(KnnSearch, ASampleThatIsNoNumberOrInfiniteIsNoNeighbour) {
  enum TPath { pOne, pPool, pDevice };
  for (double far : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    for (TPath path : {pOne, pPool, pDevice}) {
      if (path == pDevice && !HasOpenCL()) continue;
      SCOPED_TRACE(testing::Message() << "path " << int(path) << " stored " << far);
      TKnnRig rig;
      if (path == pPool) AddPool(rig.Knn.get());
      if (path == pDevice) AddGpu(rig.Knn->Processing());
      rig.Store(0, 1);
      rig.Store(10, 2);
      for (int32_t i = 0; i < 999; ++i) rig.Store(far, 2);
      EXPECT_EQ(rig.Knn->SearchesInParallel(), path == pPool);
      EXPECT_EQ(rig.Knn->SearchesOnDevice(), path == pDevice);
      rig.Knn->Predict(RealVector({0.5}));
      rig.Knn->Predict(RealVector({9}));
      ASSERT_EQ(rig.Log.Classes.size(), 2u);
      EXPECT_EQ(rig.Log.Classes, (std::vector<double>{1, 2}));
      EXPECT_EQ(rig.Log.Counts, (std::vector<int32_t>{1, 1}));
      EXPECT_EQ(rig.Log.Categories[0], (std::vector<double>{1, 2}));
      EXPECT_EQ(rig.Log.Distances[0], (std::vector<double>{0.5, 9.5}));
      EXPECT_EQ(rig.Log.Categories[1], (std::vector<double>{2, 1}));
      EXPECT_EQ(rig.Sent, (std::vector<double>{1, 2}));
    }
  }
}

// ---------------------------------------------------------------------------
// Beside scikit-learn

// The reference's K + 1 nearest (the last one shows whether a tie straddles the K-th place).
struct TReference {
  std::vector<double> Classes;
  TRows Distances;
  std::vector<std::vector<int32_t>> Indices;
  // Whether no tie decides sample AIndex's class: none at the K-th place, none in the vote.
  bool Decided(size_t AIndex, const std::vector<double>& ALabels) const {
    const std::vector<double>& d = Distances[AIndex];
    if (std::abs(d[d.size() - 1] - d[d.size() - 2]) < 1e-9) return false;
    std::map<double, int32_t> counts;
    for (size_t i = 0; i + 1 < d.size(); ++i) ++counts[ALabels[size_t(Indices[AIndex][i])]];
    int32_t best = 0, winners = 0;
    for (const auto& entry : counts) {
      if (entry.second > best) best = entry.second, winners = 0;
      if (entry.second == best) ++winners;
    }
    return winners == 1;
  }
};

TReference KnnReference(const String& ASet, int32_t AK, const String& AMetric) {
  TReference r;
  std::stringstream out(RunReference("knn " + ASet + " " + std::to_string(AK) + " " + AMetric));
  for (String line; std::getline(out, line);) {
    std::stringstream fields(line);
    double c;
    String bar;
    fields >> c >> bar;
    r.Classes.push_back(c);
    r.Distances.emplace_back(size_t(AK) + 1);
    for (double& d : r.Distances.back()) fields >> d;
    fields >> bar;
    r.Indices.emplace_back(size_t(AK) + 1);
    for (int32_t& i : r.Indices.back()) fields >> i;
  }
  return r;
}

// Neighbour sets equal up to ties: the same indices wherever the distance differs from the K-th.
void ExpectSameNeighbours(const std::vector<int32_t>& AOurs, const std::vector<int32_t>& ATheirs,
                          const std::vector<double>& ADistances) {
  std::vector<int32_t> ours, theirs;
  for (size_t i = 0; i < AOurs.size(); ++i)
    if (std::abs(ADistances[i] - ADistances[AOurs.size() - 1]) > 1e-9) {
      ours.push_back(AOurs[i]);
      theirs.push_back(ATheirs[i]);
    }
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  EXPECT_EQ(ours, theirs);
}

std::vector<double> FirstK(const std::vector<double>& AValues, size_t AK) {
  return std::vector<double>(AValues.begin(), AValues.begin() + std::ptrdiff_t(AK));
}

TEST(KnnReference, IrisBesideScikitLearn) {
  const TSplit iris = IrisSplit();
  TKnnRig rig;
  rig.Knn->SetK(5);
  rig.Knn->SetDistanceFunction(ntL2Norm);
  std::vector<Ref<IWYRealBuffer>> rows;
  for (const auto& row : iris.Train) rows.push_back(RealVector(row));
  rig.Knn->Train(rows, iris.TrainLabels, false);
  for (const auto& row : iris.Test) rig.Knn->Predict(RealVector(row));
  const TReference ref = KnnReference("iris", 5, "euclidean");
  ASSERT_EQ(ref.Classes.size(), iris.Test.size());
  int32_t correct = 0, compared = 0;
  for (size_t s = 0; s < iris.Test.size(); ++s) {
    SCOPED_TRACE(s);
    ASSERT_EQ(rig.Log.Distances[s].size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(rig.Log.Distances[s][i], ref.Distances[s][i], 1e-12);
    ExpectSameNeighbours(rig.Log.Indices(rig.Knn.get(), s), ref.Indices[s], ref.Distances[s]);
    correct += rig.Log.Classes[s] == iris.TestLabels[s];
    if (ref.Decided(s, iris.TrainLabels)) {
      ++compared;
      EXPECT_EQ(rig.Log.Classes[s], ref.Classes[s]);
    }
  }
  EXPECT_GE(correct, 47) << "accuracy at least 0.93";
  EXPECT_GT(compared, 35);
}

// The digits as scikit-learn ships them, 64 byte features and the label.
struct TDigits {
  std::vector<std::vector<uint8_t>> Train, Test;
  std::vector<double> TrainLabels, TestLabels;
};

TDigits Digits() {
  TDigits d;
  std::stringstream out(RunReference("digits_rows"));
  int32_t index = 0;
  for (String line; std::getline(out, line); ++index) {
    std::stringstream fields(line);
    std::vector<uint8_t> row(64);
    for (uint8_t& v : row) {
      int32_t x;
      fields >> x;
      v = uint8_t(x);
    }
    double label;
    fields >> label;
    (index < 1347 ? d.Train : d.Test).push_back(row);
    (index < 1347 ? d.TrainLabels : d.TestLabels).push_back(label);
  }
  EXPECT_EQ(d.Train.size(), 1347u);
  EXPECT_EQ(d.Test.size(), 450u);
  return d;
}

TEST(KnnReference, DigitsAsBytesOnOneThreadAndInParallel) {
  const TDigits digits = Digits();
  const TReference ref = KnnReference("digits", 3, "manhattan");
  TKnnRig one, pool;
  AddPool(pool.Knn.get());
  for (TKnnRig* rig : {&one, &pool}) {
    rig->Knn->SetK(3);
    for (size_t i = 0; i < digits.Train.size(); ++i) rig->Knn->Train(Bytes(digits.Train[i]), digits.TrainLabels[i]);
    for (const auto& row : digits.Test) rig->Knn->Predict(Bytes(row));
  }
  EXPECT_TRUE(pool.Knn->SearchesInParallel());
  EXPECT_EQ(one.Log.Distances, pool.Log.Distances);
  int32_t correct = 0;
  for (size_t s = 0; s < digits.Test.size(); ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(one.Log.Distances[s], FirstK(ref.Distances[s], 3));
    ExpectSameNeighbours(one.Log.Indices(one.Knn.get(), s), ref.Indices[s], ref.Distances[s]);
    correct += one.Log.Classes[s] == digits.TestLabels[s];
    if (ref.Decided(s, digits.TrainLabels)) {
      EXPECT_EQ(one.Log.Classes[s], ref.Classes[s]);
      EXPECT_EQ(pool.Log.Classes[s], ref.Classes[s]);
    }
  }
  EXPECT_GE(correct, 437) << "accuracy at least 0.97";
}

// A K of (nearly) the whole store: every neighbour in scikit-learn's order,
// the vote over all of them, on one thread and in parallel.
TEST(KnnReference, DigitsWithAKOfTheWholeStore) {
  const TDigits digits = Digits();
  const int32_t k = int32_t(digits.Train.size()) - 1;
  const TReference ref = KnnReference("digits", k, "manhattan");
  ASSERT_EQ(ref.Classes.size(), digits.Test.size());
  TKnnRig one, pool;
  AddPool(pool.Knn.get());
  for (TKnnRig* rig : {&one, &pool}) {
    rig->Knn->SetK(k);
    for (size_t i = 0; i < digits.Train.size(); ++i) rig->Knn->Train(Bytes(digits.Train[i]), digits.TrainLabels[i]);
    for (size_t s = 0; s < 60; ++s) rig->Knn->Predict(Bytes(digits.Test[s]));
  }
  EXPECT_EQ(one.Log.Distances, pool.Log.Distances);
  int32_t compared = 0;
  for (size_t s = 0; s < 60; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(one.Log.Distances[s], FirstK(ref.Distances[s], size_t(k)));
    ExpectSameNeighbours(one.Log.Indices(one.Knn.get(), s), ref.Indices[s], ref.Distances[s]);
    if (ref.Decided(s, digits.TrainLabels)) {
      ++compared;
      EXPECT_EQ(one.Log.Classes[s], ref.Classes[s]);
      EXPECT_EQ(pool.Log.Classes[s], ref.Classes[s]);
    }
  }
  EXPECT_GT(compared, 30);
}

// ---------------------------------------------------------------------------
// On the OpenCL device (PoCL's CPU device; the tests skip without a platform)

// The device's results beside the processor's: the same distances (ATolerance
// relative), the same neighbours wherever the distance is not the last one's.
void ExpectSameResults(const TResultLog& ADevice, TKRKNearestNeighbor* ADeviceKnn, const TResultLog& AProcessor,
                       TKRKNearestNeighbor* AProcessorKnn, double ATolerance) {
  ASSERT_EQ(ADevice.Distances.size(), AProcessor.Distances.size());
  for (size_t s = 0; s < ADevice.Distances.size(); ++s) {
    SCOPED_TRACE(testing::Message() << "request " << s);
    const std::vector<double>& d = ADevice.Distances[s];
    const std::vector<double>& p = AProcessor.Distances[s];
    ASSERT_EQ(d.size(), p.size());
    for (size_t i = 0; i < d.size(); ++i) EXPECT_NEAR(d[i], p[i], ATolerance * std::max(1.0, std::abs(p[i])));
    const std::vector<int32_t> di = ADevice.Indices(ADeviceKnn, s), pi = AProcessor.Indices(AProcessorKnn, s);
    std::vector<int32_t> dk, pk;
    for (size_t i = 0; i < d.size(); ++i)
      if (std::abs(p[i] - p.back()) > ATolerance * std::max(1.0, std::abs(p.back())) * 4) {
        dk.push_back(di[i]);
        pk.push_back(pi[i]);
      }
    std::sort(dk.begin(), dk.end());
    std::sort(pk.begin(), pk.end());
    EXPECT_EQ(dk, pk);
  }
}

// Feature weights one shorter than the sample, a zero at position 1.
template <class T> std::vector<T> RequestWeights(size_t ASize, T AFull) {
  std::vector<T> w;
  for (size_t i = 0; i + 1 < ASize; ++i) w.push_back(i == 1 ? T(0) : T(AFull * T(1 + i % 3) / T(3)));
  return w;
}

TEST(KnnOpenCL, IrisAndDigitsEqualTheProcessorPathAndScikitLearn) {
  if (!HasOpenCL()) GTEST_SKIP() << "no OpenCL platform (./pinlace setup installs PoCL)";
  const TSplit iris = IrisSplit();
  const TDigits digits = Digits();
  const struct TCase {
    bool Digits;
    TWYNormType Norm;
    int32_t K;
    bool WeightedStore;
    bool Single;
    const char* Metric; // the reference's, where its classes are compared
  } cases[] = {
      {false, ntL1Norm, 5, false, false, nullptr},     {false, ntL2Norm, 5, false, false, "euclidean"},
      {false, ntCNorm, 5, false, false, nullptr},      {false, ntL2Norm, 5, true, false, nullptr},
      {true, ntL1Norm, 3, false, false, "manhattan"},  {true, ntL2Norm, 3, false, false, nullptr},
      {true, ntCNorm, 3, false, false, nullptr},       {true, ntL2Norm, 3, true, false, nullptr},
      {false, ntL2Norm, 5, false, true, "euclidean"},  {true, ntL1Norm, 3, true, true, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.Digits ? "digits" : "iris") << " norm " << int(c.Norm) << " weighted "
                                    << c.WeightedStore << " single " << c.Single);
    TSinglePrecision single(c.Single);
    TKnnRig device, processor;
    AddGpu(device.Knn->Processing());
    for (TKnnRig* rig : {&device, &processor}) {
      rig->Knn->SetK(c.K);
      rig->Knn->SetDistanceFunction(c.Norm);
      // Weighted stores mix in unweighted samples (every third).
      if (c.Digits)
        for (size_t i = 0; i < digits.Train.size(); ++i) {
          std::vector<uint8_t> w(64);
          for (size_t j = 0; j < 64; ++j) w[j] = uint8_t((i * 37 + j * 11) % 256);
          if (c.WeightedStore && i % 3) rig->Knn->Train(Bytes(digits.Train[i]), Bytes(w), digits.TrainLabels[i]);
          else rig->Knn->Train(Bytes(digits.Train[i]), digits.TrainLabels[i]);
        }
      else
        for (size_t i = 0; i < iris.Train.size(); ++i) {
          if (c.WeightedStore && i % 3)
            rig->Knn->Train(RealVector(iris.Train[i]), RealVector({1.0, 0.5, 2.0, 0.25 * double(i % 5)}),
                            iris.TrainLabels[i]);
          else rig->Knn->Train(RealVector(iris.Train[i]), iris.TrainLabels[i]);
        }
    }
    EXPECT_TRUE(device.Knn->SearchesOnDevice());
    EXPECT_FALSE(processor.Knn->SearchesOnDevice());
    // Plain requests, then weighted ones, then (digits) real ones on the byte store.
    // The device sorts all N distances per request (N x N): 120 digits are plenty.
    const size_t plain = c.Digits ? 120 : iris.Test.size();
    for (TKnnRig* rig : {&device, &processor}) {
      if (c.Digits) {
        for (size_t s = 0; s < plain; ++s) rig->Knn->Predict(Bytes(digits.Test[s]));
        for (size_t s = 0; s < 40; ++s) rig->Knn->Predict(Bytes(digits.Test[s]), Bytes(RequestWeights<uint8_t>(64, 255)));
        for (size_t s = 0; s < 40; ++s)
          rig->Knn->Predict(RealVector(std::vector<double>(digits.Test[s].begin(), digits.Test[s].end())));
      } else {
        for (const auto& row : iris.Test) rig->Knn->Predict(RealVector(row));
        for (const auto& row : iris.Test) rig->Knn->Predict(RealVector(row), RealVector(RequestWeights<double>(4, 1.0)));
      }
    }
    ExpectSameResults(device.Log, device.Knn.get(), processor.Log, processor.Knn.get(), c.Single ? 1e-5 : 1e-12);
    if (!c.Metric) continue;
    const TReference ref = KnnReference(c.Digits ? "digits" : "iris", c.K, c.Metric);
    ASSERT_GE(ref.Classes.size(), plain);
    int32_t compared = 0;
    for (size_t s = 0; s < plain; ++s)
      if (ref.Decided(s, c.Digits ? digits.TrainLabels : iris.TrainLabels)) {
        ++compared;
        EXPECT_EQ(device.Log.Classes[s], ref.Classes[s]) << s;
      }
    EXPECT_GT(compared, int32_t(plain * 2 / 3));
  }
}

TEST(KnnOpenCL, StoreEdgesOrderAndUploads) {
  if (!HasOpenCL()) GTEST_SKIP() << "no OpenCL platform (./pinlace setup installs PoCL)";
  TKnnRig rig;
  AddGpu(rig.Knn->Processing());
  // K above N keeps N; equal distances in store order; classes 1, 2, 2, 1 by place vote 1.
  rig.Knn->SetK(10);
  for (const auto& [value, category] : std::vector<std::pair<double, double>>{{1, 1}, {-2, 2}, {2, 2}, {3, 1}})
    rig.Store(value, category);
  ASSERT_TRUE(rig.Knn->SearchesOnDevice());
  rig.Knn->Predict(RealVector({0}));
  EXPECT_EQ(rig.Log.Distances.back(), (std::vector<double>{1, 2, 2, 3}));
  EXPECT_EQ(rig.Log.Categories.back(), (std::vector<double>{1, 2, 2, 1}));
  EXPECT_EQ(rig.Log.Indices(rig.Knn.get(), 0), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(rig.Log.Classes.back(), 1);
  EXPECT_EQ(rig.Log.Counts.back(), 2);
  // Clear and new training: the next request sees the new store.
  rig.Knn->Clear();
  rig.Store(5, 7);
  rig.Knn->Predict(RealVector({0}));
  EXPECT_EQ(rig.Log.Distances.back(), (std::vector<double>{5}));
  EXPECT_EQ(rig.Sent.back(), 7);
  // A Processing change drops the device copy too: the new context gets the store.
  rig.Knn->Processing()->Engines()->Clear();
  AddGpu(rig.Knn->Processing());
  rig.Store(4, 8);
  rig.Knn->Processing()->Engines()->Clear();
  AddGpu(rig.Knn->Processing());
  rig.Knn->Predict(RealVector({0}));
  EXPECT_EQ(rig.Log.Distances.back(), (std::vector<double>{4, 5}));
  // A byte request after a real one, a weighted one after an unweighted one (byte store).
  rig.Knn->Clear();
  rig.Knn->Train(Bytes({10, 20, 30}), 1.0);
  rig.Knn->Train(Bytes({10, 20, 200}), Bytes({255, 51, 0}), 2.0);
  rig.Knn->Predict(RealVector({11, 20, 30}));
  EXPECT_EQ(rig.Log.Distances.back(), (std::vector<double>{1, 1})) << "unweighted byte samples weigh 255";
  rig.Knn->Predict(Bytes({12, 20, 30}));
  EXPECT_EQ(rig.Log.Distances.back(), (std::vector<double>{2, 2}));
  rig.Knn->Predict(Bytes({12, 25, 30}), Bytes({255, 255}));
  EXPECT_EQ(rig.Log.Distances.back(), (std::vector<double>{3, 7}));
  // A store without values: no kernel, no neighbours.
  rig.Knn->Clear();
  rig.Knn->Train(RealVector({}), 3.0);
  rig.Knn->Predict(RealVector({1}));
  EXPECT_TRUE(rig.Log.Distances.back().empty());
  EXPECT_EQ(rig.Log.Classes.back(), 0);
}

// A store of 2^32 values or more: the kernels' 32-bit offsets cannot reach
// the samples that start beyond them (the last one below starts at 2^32 and
// its offset wrapped to 0, so the device compared the request with the first
// sample's values and ranked it far away). Such a store is searched on the
// processor. The 16 large samples share one block, so the store holds 256 MiB.
TEST(KnnOpenCL, AStoreBeyondTheDevicesOffsetsIsSearchedOnTheProcessor) {
  if (!HasOpenCL()) GTEST_SKIP() << "no OpenCL platform (./pinlace setup installs PoCL)";
  TKnnRig rig;
  AddGpu(rig.Knn->Processing());
  rig.Knn->SetK(1);
  const Ref<IWYBlockBuffer> zeros(TWYBlockBuffer::CreateSize(1u << 28));
  for (int32_t i = 0; i < 16; ++i) rig.Knn->Train(zeros, 1.0);
  rig.Knn->Train(Bytes({200, 7}), 2.0);
  EXPECT_FALSE(rig.Knn->SearchesOnDevice());
  rig.Knn->Predict(Bytes({199, 7}));
  EXPECT_EQ(rig.Log.Distances.back(), (std::vector<double>{1}));
  EXPECT_EQ(rig.Log.Indices(rig.Knn.get(), 0), (std::vector<int32_t>{16}));
  EXPECT_EQ(rig.Log.Classes.back(), 2);
  // A store within them is on the device again.
  rig.Knn->Clear();
  rig.Knn->Train(Bytes({200, 7}), 2.0);
  EXPECT_TRUE(rig.Knn->SearchesOnDevice());
}

TEST(KnnOpenCL, ProcessorPathForMixedNormsAndACustomDistance) {
  if (!HasOpenCL()) GTEST_SKIP() << "no OpenCL platform (./pinlace setup installs PoCL)";
  TKnnRig device, processor;
  AddGpu(device.Knn->Processing());
  for (TKnnRig* rig : {&device, &processor}) {
    rig->Knn->SetK(3);
    rig->Knn->Train(RealVector({3, 4}), 1.0);
    rig->Knn->SetDistanceFunction(ntL2Norm);
    rig->Knn->Train(RealVector({6, 8}), 2.0);
    rig->Knn->Train(RealVector({1, 1}), 3.0);
    rig->Knn->Predict(RealVector({0, 0}));
  }
  EXPECT_FALSE(device.Knn->SearchesOnDevice()) << "mixed norms";
  EXPECT_EQ(device.Log.Distances, processor.Log.Distances);
  EXPECT_EQ(device.Log.Distances.back(), (std::vector<double>{std::sqrt(2.0), 7, 10}));
  struct THalf {
    void Distance(TObject*, double AFeature, double ATraining, double, double& ADistance) {
      ADistance = (AFeature - ATraining) / 2;
    }
  } half;
  TKnnRig custom;
  AddGpu(custom.Knn->Processing());
  custom.Knn->SetOnCustomDistance(TKRCustomDistanceEvent(&half, &THalf::Distance));
  custom.Store(4, 1);
  EXPECT_FALSE(custom.Knn->SearchesOnDevice()) << "a handler keeps the processor path";
  custom.Knn->Predict(RealVector({0}));
  EXPECT_EQ(custom.Log.Distances.back(), (std::vector<double>{4}));
  custom.Knn->SetOnCustomDistance(nullptr);
  EXPECT_TRUE(custom.Knn->SearchesOnDevice()) << "without it the device program is built";
}

// The GPU engine switched off, pointed at a missing platform, switched on
// again while the classifier holds its context: each request follows the
// settings, where the device kept searching until the engine list changed.
TEST(KnnOpenCL, SwitchingTheGpuEngineMovesTheSearch) {
  if (!HasOpenCL()) GTEST_SKIP() << "no OpenCL platform (./pinlace setup installs PoCL)";
  TKnnRig rig;
  AddGpu(rig.Knn->Processing());
  rig.Store(3, 1);
  auto* gpu = static_cast<TKVGPUProcessingEngine*>(rig.Knn->Processing()->Engines()->GetItem(0));
  const struct {
    const char* What;
    std::function<void()> Change;
    bool OnDevice;
  } steps[] = {{"as added", [] {}, true},
               {"switched off", [&] { gpu->SetEnabled(false); }, false},
               {"switched on", [&] { gpu->SetEnabled(true); }, true},
               {"a missing platform", [&] { gpu->SetPlatform("No such platform"); }, false},
               {"the first platform", [&] { gpu->SetPlatform("Default"); }, true}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.What);
    s.Change();
    EXPECT_EQ(rig.Knn->SearchesOnDevice(), s.OnDevice);
    rig.Knn->Predict(RealVector({1}));
    EXPECT_EQ(rig.Log.Distances.back(), (std::vector<double>{2}));
  }
}

// No OpenCL platform at all (the loader finds no driver): the GPU engine
// answers nothing and the classifier searches on the processor, with the
// processor's results and nothing raised. The loader reads its drivers once
// per process, so the check runs in a fresh process of this program.
TEST(KnnOpenCL, WithoutAnyPlatformTheGpuEngineSearchesOnTheProcessor) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("OCL_ICD_VENDORS", "/nonexistent-opencl-drivers", 1);
        int code = 0;
        try {
          if (!TOpenCL::GetPlatforms().empty() || !TOpenCL::GetPlatformNames().empty()) {
            std::fprintf(stderr, "a platform is still found\n");
            std::_Exit(3);
          }
          TKnnRig rig;
          AddGpu(rig.Knn->Processing());
          rig.Knn->SetK(2);
          rig.Store(3, 1);
          rig.Store(-0.5, 2);
          rig.Store(10, 1);
          if (rig.Knn->SearchesOnDevice()) code = 4;
          rig.Knn->Predict(RealVector({1}));
          if (rig.Log.Distances.empty() || rig.Log.Distances.back() != std::vector<double>{1.5, 2}) code = 5;
          if (rig.Log.Categories.empty() || rig.Log.Categories.back() != std::vector<double>{2, 1}) code = 6;
        } catch (const std::exception& e) {
          std::fprintf(stderr, "raised: %s\n", e.what());
          code = 2;
        }
        std::fflush(stderr);
        std::_Exit(code);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

// The engines change while they answer a request (the user switches the GPU
// engine off as the stream asks it): the classifier keeps no context of the
// settings that are gone and searches on the processor, where it kept
// searching on the device until the next change.
TEST(KnnOpenCL, AnEngineChangeWhileTheEnginesAnswerKeepsNoContext) {
  if (!HasOpenCL()) GTEST_SKIP() << "no OpenCL platform (./pinlace setup installs PoCL)";
  TKnnRig rig;
  rig.Knn->Processing()->Engines()->Add(TSwitchedOffGpuEngine::ClassInfo());
  rig.Store(3, 1);
  EXPECT_FALSE(rig.Knn->SearchesOnDevice());
  EXPECT_FALSE(rig.Knn->Processing()->Engines()->GetItem(0)->IsEnabled());
  EXPECT_FALSE(rig.Knn->SearchesOnDevice()) << "asked again, the engine is off";
  rig.Knn->Predict(RealVector({1}));
  EXPECT_EQ(rig.Log.Distances.back(), (std::vector<double>{2}));
  // Switched on again: the device searches.
  rig.Knn->Processing()->Engines()->Clear();
  AddGpu(rig.Knn->Processing());
  EXPECT_TRUE(rig.Knn->SearchesOnDevice());
}

TEST(KnnOpenCL, SinglePrecisionRecordsWidenFloats) {
  if (!HasOpenCL()) GTEST_SKIP() << "no OpenCL platform (./pinlace setup installs PoCL)";
  TSinglePrecision single(true);
  TKnnRig rig;
  AddGpu(rig.Knn->Processing());
  rig.Knn->SetK(2);
  rig.Store(0.1, 1);
  rig.Store(1.0 / 3, 2);
  rig.Knn->Predict(RealVector({0}));
  EXPECT_EQ(rig.Log.Distances.back(), (std::vector<double>{double(0.1f), double(float(1.0 / 3))}));
  EXPECT_EQ(rig.Log.Categories.back(), (std::vector<double>{1, 2}));
}

// The program's kernels by their names, with their parameters in order;
// a program that does not build names clBuildProgram with the log.
TEST(KnnOpenCL, KernelNamesParametersAndBuildFailure) {
  if (!HasOpenCL()) GTEST_SKIP() << "no OpenCL platform (./pinlace setup installs PoCL)";
  const Ref<IOCLContext> context = TOpenCL::GetPlatforms().front()->CreateContext();
  for (bool precision : {true, false}) {
    const String text = KRKnnProgramText(precision);
    EXPECT_EQ(text.find("#pragma OPENCL EXTENSION cl_khr_fp64 : enable\r") != String::npos, precision);
    EXPECT_EQ(text.find("<["), String::npos) << "every placeholder replaced";
    const Ref<IOCLProgram> program = context->CreateProgram(text);
    const struct {
      const char* Name;
      std::vector<const char*> Parameters;
    } kernels[] = {
        {"predict_double_L1", {"AFeatures", "ANFs", "AKg", "AKOff", "AUnsortedResults"}},
        {"predict_wighted_knoledge_byte_Infinity", {"AFeatures", "ANFs", "AKg", "AKOff", "AKWg", "AUnsortedResults"}},
        {"predict_wighted_double_L2", {"AFeatures", "ANFs", "AWg", "ANWg", "AKg", "AKOff", "AUnsortedResults"}},
        {"predict_wighted_wighted_knoledge_byte_L1",
         {"AFeatures", "ANFs", "AWg", "ANWg", "AKg", "AKOff", "AKWg", "AUnsortedResults"}},
        {"sort_double", {"AClasses", "ANIx", "AUnsortedResults", "ASRs"}},
    };
    for (const auto& k : kernels) {
      const Ref<IOCLKernel> kernel = program->CreateKernel(k.Name);
      ASSERT_EQ(kernel->GetArgCount(), k.Parameters.size()) << k.Name;
      for (size_t i = 0; i < k.Parameters.size(); ++i) EXPECT_EQ(kernel->GetArgIndex(k.Parameters[i]), i) << k.Name;
    }
    size_t names = 0;
    for (const char* prefix : {"predict_", "predict_wighted_", "predict_wighted_knoledge_", "predict_wighted_wighted_knoledge_"})
      for (const char* data : {"double", "byte"})
        for (const char* norm : {"L1", "L2", "Infinity"}) {
          program->CreateKernel(String(prefix) + data + "_" + norm);
          ++names;
        }
    EXPECT_EQ(names, 24u);
  }
  try {
    TKROpenCLProgram broken(context, true, "__kernel void k( __global int* a ) { a[0] = missing_name; }", 0,
                            KnnNameForTest);
    ADD_FAILURE() << "the build succeeded";
  } catch (const EOCLException& e) {
    EXPECT_NE(String(e.Message()).find("clBuildProgram"), String::npos) << e.Message();
    EXPECT_NE(String(e.Message()).find("missing_name"), String::npos) << "the build log: " << e.Message();
  }
}

// ---------------------------------------------------------------------------
// The section

TBytes FileOf(const std::function<void(TWriter&)>& ASection) {
  TBytesStream stream;
  TWriter writer(&stream);
  writer.WriteSignature();
  writer.WriteValue(vaIdent);
  writer.WriteStr("TKRKNearestNeighbor");
  ASection(writer);
  return stream.Bytes();
}

TEST(KnnSection, RoundTripsEveryKind) {
  TKnnRig rig;
  rig.Knn->SetDistanceFunction(ntL2Norm);
  rig.Knn->Train(RealVector({1.5, -2}), 1.0);
  rig.Knn->Train(RealVector({3, 4}), RealVector({0.5}), 2.0);
  rig.Knn->SetDistanceFunction(ntCNorm);
  rig.Knn->Train(Bytes({0, 200, 128}), 3.0);
  rig.Knn->Train(Bytes({7}), Bytes({9, 9}), 4.0);
  const TBytes saved = Saved(rig.Knn.get());
  TKnnRig copy;
  Load(copy.Knn.get(), saved);
  EXPECT_EQ(Saved(copy.Knn.get()), saved);
  ASSERT_EQ(copy.Knn->Neurons()->Count(), 4);
  EXPECT_EQ(copy.Knn->Neurons()->Items(3)->ClassType(), TKRKNearestNeighborTrainByteWeightedDataItem::ClassInfo());
  for (TKnnRig* r : {&rig, &copy}) {
    r->Knn->SetK(4);
    r->Knn->Predict(RealVector({1, 1, 1}));
  }
  EXPECT_EQ(copy.Log.Distances, rig.Log.Distances);
  // The stored property: the same section inside the component.
  TBytesStream written;
  TWriter(&written).WriteRootComponent(rig.Knn.get());
  TKnnRig read;
  TBytesStream in(written.Bytes());
  TReader(&in).ReadRootComponent(read.Knn.get());
  EXPECT_EQ(Saved(read.Knn.get()), saved);
}

TEST(KnnSection, OlderFormGivesRealSamplesWithTheCurrentNorm) {
  const TBytes older = FileOf([](TWriter& W) {
    W.WriteListBegin();
    W.WriteListBegin();
    W.WriteFloat(5);
    W.WriteFloat(6);
    W.WriteListEnd();
    W.WriteListBegin();
    for (int32_t label : {1, 0}) {
      W.WriteInteger(label);
      W.WriteInteger(2);
      W.WriteFloat(label);
      W.WriteDouble(2);
    }
    W.WriteListEnd();
    W.WriteListEnd();
  });
  TKnnRig rig;
  rig.Knn->SetDistanceFunction(ntCNorm);
  Load(rig.Knn.get(), older);
  ASSERT_EQ(rig.Knn->Neurons()->Count(), 2);
  EXPECT_EQ(rig.Knn->Neurons()->Items(0)->Category(), 6);
  EXPECT_EQ(rig.Knn->Neurons()->Items(1)->Category(), 5);
  EXPECT_EQ(rig.Knn->Neurons()->Items(1)->DistanceFunction(), ntCNorm);
  EXPECT_EQ(rig.Knn->Neurons()->Items(0)->GetRealData()->GetItem(1), 2);
  // Written again in the current form.
  TKnnRig copy;
  Load(copy.Knn.get(), Saved(rig.Knn.get()));
  EXPECT_EQ(Saved(copy.Knn.get()), Saved(rig.Knn.get()));
}

TEST(KnnSection, DamagedSectionsLeaveTheStoreAsItWas) {
  TKnnRig rig;
  rig.Knn->Train(RealVector({1}), 1.0);
  const TBytes before = Saved(rig.Knn.get());
  const TBytes cases[] = {
      // A label index outside the labels.
      FileOf([](TWriter& W) {
        W.WriteListBegin();
        W.WriteListBegin();
        W.WriteFloat(5);
        W.WriteListEnd();
        W.WriteListBegin();
        W.WriteInteger(1);
        W.WriteInteger(0);
        W.WriteListEnd();
        W.WriteListEnd();
      }),
      // An empty sample in the older form.
      FileOf([](TWriter& W) {
        W.WriteListBegin();
        W.WriteListBegin();
        W.WriteFloat(5);
        W.WriteListEnd();
        W.WriteListBegin();
        W.WriteInteger(0);
        W.WriteInteger(0);
        W.WriteListEnd();
        W.WriteListEnd();
      }),
      // A good record, then one of an unknown kind.
      FileOf([](TWriter& W) {
        W.WriteListBegin();
        W.WriteFloat(1);
        W.WriteInteger(1);
        W.WriteIdent("ntL1Norm");
        W.WriteFloat(1);
        W.WriteFloat(1);
        W.WriteInteger(1);
        W.WriteString("x");
        W.WriteListEnd();
      }),
      // A count far beyond the bytes left, truncated input.
      FileOf([](TWriter& W) {
        W.WriteListBegin();
        W.WriteFloat(1);
        W.WriteInteger(1 << 26);
        W.WriteIdent("ntL1Norm");
        W.WriteInteger(1);
      }),
      TBytes(before.begin(), before.end() - 3),
  };
  for (const TBytes& file : cases) {
    EXPECT_ANY_THROW(Load(rig.Knn.get(), file));
    EXPECT_EQ(Saved(rig.Knn.get()), before);
  }
}

// ---------------------------------------------------------------------------
// Training while the worker predicts

TEST(KnnThreads, TrainingWhileTheWorkerPredicts) {
  TKnnRig rig;
  AddPool(rig.Knn.get());
  rig.Knn->SetK(3);
  for (int32_t i = 0; i < 1200; ++i) rig.Store(i, i % 3);
  std::atomic<int32_t> classified{0};
  struct TCount {
    std::atomic<int32_t>* Count;
    void Result(TObject*, const Ref<IWYRealBuffer>&, TKRKNearestNeighborResult* AResult) {
      if (AResult->GetCount() == 3) ++*Count;
    }
  } count{&classified};
  rig.Knn->SetOnResult(TKRKNearestNeighborResultEvent(&count, &TCount::Result));
  rig.Knn->Threading()->SetEnabled(true);
  ASSERT_TRUE(rig.Knn->HasWorker());
  constexpr int32_t predictions = 200;
  std::thread trainer([&] {
    for (int32_t i = 0; i < 300; ++i) {
      rig.Knn->Train(RealVector({double(i)}), 7.0);
      if (i % 100 == 99) rig.Knn->Train(Rows({{1}, {2}, {3}}), RealVector({1, 2, 3}), false);
    }
  });
  for (int32_t i = 0; i < predictions; ++i) rig.Knn->Predict(RealVector({double(i)}));
  trainer.join();
  EXPECT_TRUE(KVWaitUntil([&] { return classified.load() == predictions; })) << classified.load();
  rig.Knn->Threading()->SetEnabled(false);
}

// A weighted request without weights (none given) is classified as one
// without weights whether or not the worker runs; on the worker it raised
// (no buffer to convert) and the request was lost.
TEST(KnnThreads, AWeightedRequestWithoutWeightsOnTheWorker) {
  for (bool bytes : {false, true}) {
    SCOPED_TRACE(bytes ? "bytes" : "reals");
    TKnnRig rig;
    rig.Knn->SetK(2);
    rig.Knn->SetSynchronizeType(stQueue);
    if (bytes) {
      rig.Knn->Train(Bytes({0, 0}), 1.0);
      rig.Knn->Train(Bytes({10, 10}), Bytes({255, 128}), 2.0);
    } else {
      rig.Knn->Train(RealVector({0, 0}), 1.0);
      rig.Knn->Train(RealVector({10, 10}), RealVector({1, 0.5}), 2.0);
    }
    auto predict = [&] {
      if (bytes) rig.Knn->Predict(Bytes({9, 3}), nullptr);
      else rig.Knn->Predict(RealVector({9, 3}), nullptr);
    };
    predict();
    ASSERT_TRUE(KVWaitUntil([&] { return rig.Log.Classes.size() == 1; }, [] { ProcessMainThreadExecuteQueueAll(); }));
    rig.Knn->Threading()->SetEnabled(true);
    ASSERT_TRUE(rig.Knn->HasWorker());
    predict();
    EXPECT_TRUE(KVWaitUntil([&] { return rig.Log.Classes.size() == 2; }, [] { ProcessMainThreadExecuteQueueAll(); }));
    rig.Knn->Threading()->SetEnabled(false);
    ASSERT_EQ(rig.Log.Classes.size(), 2u);
    EXPECT_EQ(rig.Log.Classes[1], rig.Log.Classes[0]);
    EXPECT_EQ(rig.Log.Distances[1], rig.Log.Distances[0]);
    // The stored weights alone: |10 - 9| + |10 - 3| x 0.5 (128 / 255 for bytes) to the second sample.
    EXPECT_EQ(rig.Log.Distances[0], (std::vector<double>{1 + 7 * (bytes ? 128 / 255.0 : 0.5), 12}));
  }
}

} // namespace
} // namespace Korvane::Testing
