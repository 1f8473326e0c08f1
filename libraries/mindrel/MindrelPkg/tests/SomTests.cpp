// The self-organising map: grid layouts and the neighbourhood's time
// constant, refused short samples, a seeded map on iris beside a numpy replay
// of the training rule from our initial weights and visiting order, the
// quantisation error falling, classification and the section.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <thread>

#include "KRSelfOrganizingMap.h"
#include "Korvane.Json.h"
#include "Korvane.Serialization.h"
#include "MindrelTestSupport.h"
#include "System.Published.h"
#include "System.Random.h"
#include "System.SysUtils.h"
#include "WaitTestSupport.h"
#include "WritePathTestSupport.h"

namespace Korvane::Testing {
namespace {

using TSom = std::unique_ptr<TKRSelfOrganizingMap, TFree>;
TSom NewSom() { return TSom(TKRSelfOrganizingMap::Create(nullptr)); }

// Restores the platform generator's seed.
struct TSeed {
  explicit TSeed(uint32_t ASeed) : Saved(RandSeed()) { SetRandSeed(ASeed); }
  ~TSeed() { SetRandSeed(Saved); }
  uint32_t Saved;
};

std::vector<std::vector<double>> WeightsOf(TKRSelfOrganizingMap* AMap) {
  std::vector<std::vector<double>> out;
  for (int32_t i = 0; i < AMap->Nodes()->Count(); ++i) out.push_back(AMap->Nodes()->Items(i).Weights);
  return out;
}

TEST(SomLayout, GridsRadiusAndNeighbourhood) {
  TSom map = NewSom();
  EXPECT_EQ(map->Nodes()->Count(), 400);
  EXPECT_EQ(map->Nodes()->Radius(), 10);
  const double tau = map->TimeConstant();
  EXPECT_NEAR(tau, 43.43, 0.005);
  const double radius[] = {10, 3.16, 1.02};
  const int32_t epochs[] = {0, 50, 99};
  for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(std::exp(-epochs[i] / tau) * 10, radius[i], 0.005) << epochs[i];
  map->Nodes()->SetNodeSides(6);
  EXPECT_EQ(map->Nodes()->Radius(), 10.25);
  map->Nodes()->SetNodeSides(3);
  EXPECT_NEAR(map->Nodes()->Radius(), 17.32, 0.005);
  const std::pair<uint32_t, uint32_t> sides[] = {{5, 4}, {1, 3}, {8, 6}, {4, 4}, {0, 3}};
  for (const auto& [set, read] : sides) {
    map->Nodes()->SetNodeSides(set);
    EXPECT_EQ(map->Nodes()->NodeSides(), read) << set;
  }
  map->Nodes()->SetWidth(0);
  EXPECT_EQ(map->Nodes()->Width(), 1u);
  // Positions of a 3 x 2 grid of each shape (X, Y of nodes 0, 1, 3, 4).
  const struct {
    uint32_t Sides;
    std::vector<double> XY;
  } grids[] = {
      {4, {-1.5, -1, -0.5, -1, -1.5, 0, -0.5, 0}},
      {6, {-1.5, -0.8660254037844386, -0.5, -0.8660254037844386, -1, 0, 0, 0}},
      {3, {-1.5, -1.7320508075688772, -0.5, -1.7320508075688772 + 0.5, -1.5, 0, -0.5, 0.5}},
  };
  map->Nodes()->SetWidth(3);
  map->Nodes()->SetHeight(2);
  for (const auto& g : grids) {
    map->Nodes()->SetNodeSides(g.Sides);
    std::vector<double> xy;
    for (int32_t i : {0, 1, 3, 4}) {
      xy.push_back(map->Nodes()->Items(i).X);
      xy.push_back(map->Nodes()->Items(i).Y);
    }
    EXPECT_EQ(xy, g.XY) << g.Sides;
  }
}

// The grid by rows over a 3 x 2 map: row r, column c is node r x 3 + c; a row
// asked for beyond the grid is made, and its nodes are not there.
TEST(SomLayout, RowsViewTheGrid) {
  TSom map = NewSom();
  map->Nodes()->SetWidth(3);
  map->Nodes()->SetHeight(2);
  TKRSelfOrganizingNodeRows* rows = map->Nodes()->Rows();
  EXPECT_EQ(rows->Count(), 2);
  const struct {
    int32_t Row, Column, Node;
  } cells[] = {{0, 0, 0}, {0, 2, 2}, {1, 0, 3}, {1, 2, 5}};
  for (const auto& c : cells) {
    EXPECT_EQ(rows->Items(c.Row).Count(), 3);
    EXPECT_EQ(&rows->Items(c.Row).Items(c.Column), &map->Nodes()->Items(c.Node)) << c.Row << "," << c.Column;
  }
  TKRSelfOrganizingNodeRow* second = &rows->Items(1);
  EXPECT_EQ(&rows->Items(4), &rows->Items(4)) << "a row is made once";
  EXPECT_EQ(&rows->Items(1), second) << "making a later row keeps the earlier ones";
  EXPECT_THROW(rows->Items(4).Items(0), std::out_of_range);
  EXPECT_THROW(rows->Items(-1), std::out_of_range);
  map->Nodes()->SetWidth(2);
  EXPECT_EQ(second->Count(), 2);
  EXPECT_EQ(&second->Items(1), &map->Nodes()->Items(3)) << "rows follow the new width";
}

TEST(SomTraining, SmallRadiusShrinksTheNeighbourhoodOverTheEpochs) {
  // Radius 1 (2 x 2) and 0.5 (1 x 1): the time constant is the epoch count.
  for (uint32_t side : {2u, 1u}) {
    TSom map = NewSom();
    map->Nodes()->SetWidth(side);
    map->Nodes()->SetHeight(side);
    map->Inputs()->SetSize(1);
    map->Training()->SetEpochs(20);
    EXPECT_EQ(map->TimeConstant(), 20) << side;
    map->Train(std::vector<Ref<IWYRealBuffer>>{RealVector({0.25}), RealVector({0.75})});
    for (const auto& w : WeightsOf(map.get())) EXPECT_TRUE(std::isfinite(w[0])) << side;
  }
}

// A set the map cannot take raises and changes no weight: a short sample, and
// a set without samples (which marked the random map trained).
TEST(SomTraining, ShortSamplesAndEmptySetsAreRefused) {
  TSom map = NewSom();
  map->Inputs()->SetSize(3);
  const auto before = WeightsOf(map.get());
  const struct {
    const char* Name;
    std::vector<Ref<IWYRealBuffer>> Samples;
    const char* Error;
  } cases[] = {{"a short sample", {RealVector({1, 2, 3}), RealVector({1, 2})}, "Wrong number of features: 2, expected 3"},
               {"no samples", {}, "No training samples"}};
  for (const auto& c : cases) {
    try {
      map->Train(c.Samples);
      ADD_FAILURE() << c.Name << ": trained";
    } catch (const EWYException& e) {
      EXPECT_EQ(String(e.Message()), c.Error) << c.Name;
    }
    EXPECT_EQ(WeightsOf(map.get()), before) << c.Name << ": no weight changed";
    EXPECT_FALSE(map->HasTraining()) << c.Name;
  }
  std::vector<double> sent;
  Ref<TRZRealSinkPin> classes =
      TRZRealSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const double& AValue, bool) { sent.push_back(AValue); });
  ASSERT_TRUE(map->ClassOutputPin()->Connect(classes.Get()));
  map->Predict(RealVector({1, 2}));
  EXPECT_TRUE(sent.empty());
  // A sample equal to a node's weights: that node, at distance 0.
  std::vector<double> node7 = map->Nodes()->Items(7).Weights;
  struct TLog {
    void Result(TObject*, const Ref<IWYRealBuffer>&, TKRClassifierResult* AResult) {
      Distance = AResult->Results()->GetItem(AResult->ResultClass());
    }
    double Distance = -1;
  } log;
  map->SetOnResult(TKRClassifierResultEvent(&log, &TLog::Result));
  map->Predict(RealVector(node7));
  EXPECT_EQ(sent, (std::vector<double>{7}));
  EXPECT_EQ(log.Distance, 0);
}

// A sample no node is at a distance from (a value that is not a number, or
// an infinite one) has no best-matching node: it sends nothing and queues
// nothing, as the other classifiers treat a request no class is nearer for;
// node 0 was sent as its class.
TEST(SomClassification, ASampleNoNodeIsNearHasNoWinner) {
  TSom map = NewSom();
  map->Nodes()->SetWidth(3);
  map->Nodes()->SetHeight(2);
  map->Inputs()->SetSize(2);
  std::vector<double> sent;
  Ref<TRZRealSinkPin> classes =
      TRZRealSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const double& AValue, bool) { sent.push_back(AValue); });
  ASSERT_TRUE(map->ClassOutputPin()->Connect(classes.Get()));
  struct TLog {
    void Result(TObject*, const Ref<IWYRealBuffer>&, TKRClassifierResult* AResult) { Classes.push_back(AResult->ResultClass()); }
    std::vector<int32_t> Classes;
  } log;
  map->SetOnResult(TKRClassifierResultEvent(&log, &TLog::Result));
  const double inf = std::numeric_limits<double>::infinity();
  for (const std::vector<double>& sample :
       {std::vector<double>{std::nan(""), 0.5}, {0.5, std::nan("")}, {inf, 0.5}, {0.5, -inf}}) {
    int32_t node = 7;
    EXPECT_FALSE(map->FindBestMatchingNode(RealVector(sample), node));
    map->Predict(RealVector(sample));
  }
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(log.Classes.empty());
  // A sample of numbers still has its node.
  const std::vector<double> node4 = map->Nodes()->Items(4).Weights;
  map->Predict(RealVector(node4));
  EXPECT_EQ(sent, std::vector<double>{4});
  EXPECT_EQ(log.Classes, std::vector<int32_t>{4});
}

// The quantisation error: the mean distance of the samples to their best nodes.
double QuantisationError(TKRSelfOrganizingMap* AMap, const TRows& ARows) {
  double sum = 0;
  for (const auto& row : ARows) {
    int32_t node;
    EXPECT_TRUE(AMap->FindBestMatchingNode(RealVector(row), node));
    sum += std::sqrt(AMap->Nodes()->Items(node).CalculateDistance(row.data()));
  }
  return sum / double(ARows.size());
}

TEST(SomTraining, SeededIrisMapBesideANumpyReplay) {
  TSeed seed(12345);
  const TSplit iris = IrisSplit();
  TSom map = NewSom();
  map->Nodes()->SetWidth(10);
  map->Nodes()->SetHeight(10);
  map->Inputs()->SetSize(4);
  std::vector<std::vector<int32_t>> orders;
  double afterTen = 0;
  map->OnEpochOrder = [&](int32_t AEpoch, const std::vector<int32_t>& AOrder) {
    orders.push_back(AOrder);
    if (AEpoch == 10) afterTen = QuantisationError(map.get(), iris.Train);
  };
  const auto initial = WeightsOf(map.get());
  std::vector<Ref<IWYRealBuffer>> rows;
  for (const auto& row : iris.Train) rows.push_back(RealVector(row));
  map->Train(rows);
  EXPECT_TRUE(map->HasTraining());
  EXPECT_LT(QuantisationError(map.get(), iris.Train), afterTen) << "the last epochs lower the error further";
  ASSERT_EQ(orders.size(), 100u);
  // The replay's input: our parameters, nodes, initial weights, samples and orders.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("som-replay-" + std::to_string(getpid()));
  {
    std::ofstream out(file);
    out.precision(17);
    out << 100 << " " << 0.1 << " " << map->Nodes()->Radius() << " " << map->TimeConstant() << " 100 4 100\n";
    for (int32_t i = 0; i < 100; ++i) {
      out << map->Nodes()->Items(i).X << " " << map->Nodes()->Items(i).Y;
      for (double w : initial[size_t(i)]) out << " " << w;
      out << "\n";
    }
    for (const auto& row : iris.Train) {
      for (double v : row) out << v << " ";
      out << "\n";
    }
    for (const auto& order : orders) {
      for (int32_t i : order) out << i << " ";
      out << "\n";
    }
  }
  std::stringstream replay(RunReference("som_replay " + file.string()));
  std::filesystem::remove(file);
  const auto final = WeightsOf(map.get());
  for (size_t n = 0; n < 100; ++n)
    for (size_t i = 0; i < 4; ++i) {
      double w = 0;
      replay >> w;
      EXPECT_NEAR(final[n][i], w, 1e-12) << n << " " << i;
    }
  // The orders came from the platform generator: the same seed gives the same run.
  TSeed again(12345);
  TSom twin = NewSom();
  twin->Nodes()->SetWidth(10);
  twin->Nodes()->SetHeight(10);
  twin->Inputs()->SetSize(4);
  for (int32_t i = 0; i < 100; ++i) twin->Nodes()->Items(i).Weights = initial[size_t(i)];
  twin->Train(rows);
  EXPECT_EQ(WeightsOf(twin.get()), final);
}

// Restores the shared weight generator's seed.
struct TRealRngSeed {
  explicit TRealRngSeed(uint32_t ASeed) : Saved(KRRealRngSeed()) { KRSetRealRngSeed(ASeed); }
  ~TRealRngSeed() { KRSetRealRngSeed(Saved); }
  uint32_t Saved;
};

// Inputs.AutoSize: a run takes the longest sample's length. The map kept
// nodes without weights (its count stayed 0), so every sample was at
// distance 0 of every node and the trained map sent node 0 for everything.
TEST(SomTraining, AutoSizeInputsTakeTheLongestSample) {
  const TSplit iris = IrisSplit();
  std::vector<Ref<IWYRealBuffer>> rows;
  for (const auto& row : iris.Train) rows.push_back(RealVector(row));
  auto build = [](bool AAutoSize) {
    TSom map = NewSom();
    map->Nodes()->SetWidth(6);
    map->Nodes()->SetHeight(6);
    map->Training()->SetEpochs(20);
    map->Inputs()->SetAutoSize(AAutoSize);
    return map;
  };
  // The same start weights and visiting orders as a map of a fixed 4 inputs.
  TSom fixed = build(false);
  TSom sized = build(true);
  {
    TRealRngSeed weights(77);
    fixed->Inputs()->SetSize(4);
    TSeed orders(5);
    fixed->Train(rows);
  }
  {
    TRealRngSeed weights(77);
    TSeed orders(5);
    sized->Train(rows);
  }
  EXPECT_EQ(sized->Inputs()->GetCount(), 4);
  EXPECT_TRUE(sized->HasTraining());
  EXPECT_EQ(WeightsOf(sized.get()), WeightsOf(fixed.get()));
  std::vector<double> sent;
  Ref<TRZRealSinkPin> classes = TRZRealSinkPin::Create(
      nullptr, nullptr, [&](TRZBasicPin*, const double& AValue, bool) { sent.push_back(AValue); });
  ASSERT_TRUE(sized->ClassOutputPin()->Connect(classes.Get()));
  sized->Predict(RealVector(iris.Test.front()));
  sized->Predict(RealVector(iris.Test.back()));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0], sent[1]) << "a setosa and a virginica on different nodes";

  // A trained map keeps its count: a longer sample trains its first values,
  // a shorter one refuses the run before anything changes.
  sized->Train(std::vector<Ref<IWYRealBuffer>>{RealVector({5, 3, 1, 0.2, 99})});
  EXPECT_EQ(sized->Inputs()->GetCount(), 4);
  EXPECT_EQ(sized->Nodes()->Items(0).Weights.size(), 4u);
  const auto before = WeightsOf(sized.get());
  try {
    sized->Train(std::vector<Ref<IWYRealBuffer>>{RealVector({1, 2, 3})});
    ADD_FAILURE() << "trained";
  } catch (const EWYException& e) {
    EXPECT_EQ(String(e.Message()), "Wrong number of features: 3, expected 4");
  }
  EXPECT_EQ(WeightsOf(sized.get()), before);
  // Untrained again, the next run takes its own length; a sample shorter
  // than the longest refuses it.
  sized->Clear();
  try {
    sized->Train(std::vector<Ref<IWYRealBuffer>>{RealVector({1, 2, 3, 4, 5, 6}), RealVector({1, 2})});
    ADD_FAILURE() << "trained";
  } catch (const EWYException& e) {
    EXPECT_EQ(String(e.Message()), "Wrong number of features: 2, expected 6");
  }
  EXPECT_EQ(sized->Inputs()->GetCount(), 4);
  sized->Train(std::vector<Ref<IWYRealBuffer>>{RealVector({1, 2, 3, 4, 5})});
  EXPECT_EQ(sized->Inputs()->GetCount(), 5);
  EXPECT_EQ(sized->Nodes()->Items(0).Weights.size(), 5u);
  EXPECT_TRUE(sized->HasTraining());
}

// Width and Height typed, set or read from a diagram are kept within 1 ..
// MaxSide: 2147483647 made 43 billion nodes at once (the other side 20). The
// map is built to the cap, and a section keeps its own sizes: a trained line
// of more than MaxSide nodes reads back whole.
// The map's two sides, set and read through the nodes.
struct TSide {
  const char* Name;
  void (TKRSelfOrganizingNodes::*Set)(uint32_t);
  uint32_t (TKRSelfOrganizingNodes::*Get)() const;
};
const TSide Sides[] = {{"Width", &TKRSelfOrganizingNodes::SetWidth, &TKRSelfOrganizingNodes::Width},
                       {"Height", &TKRSelfOrganizingNodes::SetHeight, &TKRSelfOrganizingNodes::Height}};

TEST(SomLayout, SidesAreKeptWithinMaxSideOnEveryWritePath) {
  constexpr uint32_t max = TKRSelfOrganizingNodes::MaxSide;
  const std::pair<uint32_t, uint32_t> cases[] = {{0u, 1u}, {3u, 3u}, {max, max}, {max + 1, max}, {2147483647u, max}, {4294967295u, max}};
  TSom map = NewSom();
  map->Inputs()->SetSize(1);
  TKRSelfOrganizingNodes* nodes = map->Nodes();
  for (const TSide& side : Sides) {
    SCOPED_TRACE(side.Name);
    nodes->SetWidth(1);
    nodes->SetHeight(1);
    ExpectKeptOnEveryWritePath(
        cases, nodes, side.Name, [&](uint32_t v) { (nodes->*side.Set)(v); }, [&] { return (nodes->*side.Get)(); }, 7u,
        map.get(), "Nodes");
    EXPECT_EQ(nodes->Count(), int32_t(max)) << "built to the cap";
  }
  // A trained line of MaxSide + 5 nodes: the section's width is its own.
  nodes->SetWidth(1);
  nodes->SetHeight(1);
  TBytesStream line;
  {
    TWriter w(&line);
    w.WriteSignature();
    w.WriteValue(vaIdent);
    w.WriteStr("TKRSelfOrganizingMap");
    w.WriteListBegin();
    for (int32_t v : {1, int32_t(max) + 5, 1, 4}) w.WriteInteger(v);
    w.WriteListBegin();
    for (uint32_t i = 0; i < max + 5; ++i) w.WriteFloat(double(i));
    w.WriteListEnd();
    w.WriteListEnd();
  }
  TBytesStream in(line.Bytes());
  map->LoadFromStream(&in);
  EXPECT_EQ(nodes->Width(), max + 5);
  EXPECT_EQ(nodes->Height(), 1u);
  ASSERT_EQ(nodes->Count(), int32_t(max) + 5);
  EXPECT_EQ(nodes->Items(int32_t(max) + 4).Weights, std::vector<double>{double(max + 4)});
  EXPECT_TRUE(map->HasTraining());
}

// Width x Height x the input count is capped at KRMaxWeights: each count has
// a cap of its own, their product had none (4096 x 16 nodes of 65,536 inputs
// asked 32 GiB at once, set in any order). Each size is kept as written on
// every path; the map beyond the cap has no nodes, refuses training and
// saving with the error, classifies nothing and stores its sizes as given;
// a section that would build it is a read error; within the cap it is built.
TEST(SomLayout, MapsOfTooManyWeightsAreBuiltWithoutNodes) {
  constexpr int32_t most = TKRBasicClassifierTerminalLayer::MaxSize;
  constexpr uint32_t side = TKRSelfOrganizingNodes::MaxSide;
  TSom map = NewSom();
  TKRSelfOrganizingNodes* nodes = map->Nodes();
  TKRBasicClassifierTerminalLayer* inputs = map->Inputs();
  // The nodes a map of the present sizes has: none beyond the cap.
  const auto expectBuilt = [&] {
    const int64_t weights = int64_t(nodes->Width()) * nodes->Height() * std::max(0, inputs->Size());
    EXPECT_EQ(nodes->Count(), weights > KRMaxWeights ? 0 : int32_t(nodes->Width() * nodes->Height())) << weights;
    EXPECT_FALSE(map->HasTraining());
  };
  {
    SCOPED_TRACE("Inputs.Size of 4096 x 16 nodes");
    nodes->SetWidth(side);
    nodes->SetHeight(16);
    const std::pair<int32_t, int32_t> cases[] = {{1, 1}, {-5, -5}, {most, most}, {most + 1, most}, {2147483647, most}};
    ExpectKeptOnEveryWritePath(
        cases, inputs, "Size", [&](int32_t v) { inputs->SetSize(v); },
        [&] {
          expectBuilt();
          return inputs->Size();
        },
        7, map.get(), "Inputs");
  }
  inputs->SetSize(most);
  for (const TSide& s : Sides) {
    SCOPED_TRACE(std::string("Nodes.") + s.Name + " beside 16, of 65,536 inputs");
    nodes->SetWidth(16);
    nodes->SetHeight(16);
    const std::pair<uint32_t, uint32_t> cases[] = {{1u, 1u}, {side, side}, {side + 1, side}};
    ExpectKeptOnEveryWritePath(
        cases, nodes, s.Name, [&](uint32_t v) { (nodes->*s.Set)(v); },
        [&] {
          expectBuilt();
          return (nodes->*s.Get)();
        },
        2u, map.get(), "Nodes");
  }
  // A diagram of such a map: read, it keeps its sizes and stores them again.
  const char* stored = R"({"Inputs":{"Size":65536},"Nodes":{"Width":4096,"Height":16}})";
  TSom loaded = NewSom();
  TSerialize::DeserializeProperties(loaded.get(), TJson::CreateReader(TJson::Parse(stored).Get()).Get());
  EXPECT_EQ(loaded->Nodes()->Count(), 0);
  Ref<IWriter> writer = TJson::CreateWriter();
  TSerialize::SerializeProperties(loaded.get(), writer.Get());
  Ref<IJsonElement> saved = TJson::Parse(writer->Element()->ToJson(false));
  TSom again = NewSom();
  TSerialize::DeserializeProperties(again.get(), TJson::CreateReader(saved.Get()).Get());
  EXPECT_EQ(again->Inputs()->Size(), most);
  EXPECT_EQ(again->Nodes()->Width(), side);
  EXPECT_EQ(again->Nodes()->Height(), 16u);
  // Training, classifying and saving it.
  const String error = "Too many weights: 4294967296, at most 268435456";
  try {
    loaded->Train(std::vector<Ref<IWYRealBuffer>>{RealVector(std::vector<double>(size_t(most), 0.5))});
    ADD_FAILURE() << "a map of too many weights trained";
  } catch (const EWYException& e) {
    EXPECT_EQ(String(e.Message()), error);
  }
  EXPECT_FALSE(loaded->HasTraining());
  std::vector<double> sent;
  Ref<TRZRealSinkPin> classes =
      TRZRealSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const double& AValue, bool) { sent.push_back(AValue); });
  ASSERT_TRUE(loaded->ClassOutputPin()->Connect(classes.Get()));
  loaded->Predict(RealVector(std::vector<double>(size_t(most), 0.5)));
  EXPECT_TRUE(sent.empty());
  try {
    Saved(loaded.get());
    ADD_FAILURE() << "a map without nodes saved a section";
  } catch (const EWYException& e) {
    EXPECT_EQ(String(e.Message()), error);
  }
  // A section of one input on 4096 x 16 nodes, read into a map of a fixed
  // 65,536 inputs: its nodes would have 65,536 weights each.
  TSom fixed = NewSom();
  fixed->Inputs()->SetSize(most);
  fixed->Nodes()->SetWidth(1);
  fixed->Nodes()->SetHeight(1);
  const TBytes before = Saved(fixed.get());
  TBytesStream section;
  {
    TWriter w(&section);
    w.WriteSignature();
    w.WriteValue(vaIdent);
    w.WriteStr("TKRSelfOrganizingMap");
    w.WriteListBegin();
    for (int32_t v : {1, int32_t(side), 16, 4}) w.WriteInteger(v);
    w.WriteListBegin();
    for (uint32_t i = 0; i < side * 16; ++i) w.WriteFloat(0.5);
    w.WriteListEnd();
    w.WriteListEnd();
  }
  TBytesStream in(section.Bytes());
  EXPECT_THROW(fixed->LoadFromStream(&in), EReadError);
  EXPECT_EQ(Saved(fixed.get()), before);
  // Within the cap again: built and trained.
  loaded->Inputs()->SetSize(1);
  EXPECT_EQ(loaded->Nodes()->Count(), int32_t(side * 16));
  loaded->Training()->SetEpochs(1);
  loaded->Train(std::vector<Ref<IWYRealBuffer>>{RealVector({0.5})});
  EXPECT_TRUE(loaded->HasTraining());
}

TEST(SomSection, RoundTripsAndRefusesWhatDoesNotFit) {
  TSom map = NewSom();
  map->Nodes()->SetWidth(3);
  map->Nodes()->SetHeight(2);
  map->Nodes()->SetNodeSides(6);
  map->Inputs()->SetSize(2);
  map->Training()->SetEpochs(5);
  map->Train(std::vector<Ref<IWYRealBuffer>>{RealVector({0.25, 1}), RealVector({0.75, 0})});
  const TBytes saved = Saved(map.get());
  TSom copy = NewSom();
  copy->Inputs()->SetAutoSize(true);
  TBytesStream in(saved);
  copy->LoadFromStream(&in);
  EXPECT_TRUE(copy->HasTraining());
  EXPECT_EQ(copy->Nodes()->NodeSides(), 6u);
  EXPECT_EQ(WeightsOf(copy.get()), WeightsOf(map.get()));
  EXPECT_EQ(Saved(copy.get()), saved);
  // Changing a setting discards the training.
  copy->Training()->SetLearningRate(0.5);
  EXPECT_FALSE(copy->HasTraining());
  EXPECT_NE(WeightsOf(copy.get()), WeightsOf(map.get()));
  // More inputs than a fixed Size, and a truncated section: read errors, nothing changed.
  TSom small = NewSom();
  small->Inputs()->SetSize(1);
  const TBytes before = Saved(small.get());
  // A section of 2^20 nodes without inputs: a few bytes that would make a million nodes.
  TBytesStream wide;
  {
    TWriter w(&wide);
    w.WriteSignature();
    w.WriteValue(vaIdent);
    w.WriteStr("TKRSelfOrganizingMap");
    w.WriteListBegin();
    for (int32_t v : {0, 1 << 10, 1 << 10, 4}) w.WriteInteger(v);
    w.WriteListBegin();
    w.WriteListEnd();
    w.WriteListEnd();
  }
  for (const TBytes& file : {saved, TBytes(saved.begin(), saved.end() - 12), wide.Bytes()}) {
    TBytesStream bad(file);
    EXPECT_THROW(small->LoadFromStream(&bad), EReadError);
    EXPECT_EQ(Saved(small.get()), before);
  }
}

// A diagram may store a negative input count (none): the map trains nodes
// without weights, and its section, in a file or in the document, reads
// back into a map of that diagram.
TEST(SomSection, ANegativeInputCountSavesAsNone) {
  const char* diagram = R"({"Inputs":{"Size":-5},"Nodes":{"Width":2,"Height":3}})";
  auto fromDiagram = [&](const String& AJson) {
    TSom map = NewSom();
    TSerialize::DeserializeProperties(map.get(), TJson::CreateReader(TJson::Parse(AJson).Get()).Get());
    return map;
  };
  TSom map = fromDiagram(diagram);
  map->Train(std::vector<Ref<IWYRealBuffer>>{RealVector({1, 2})});
  ASSERT_TRUE(map->HasTraining());
  const TBytes saved = Saved(map.get());
  TSom copy = fromDiagram(diagram);
  EXPECT_NO_THROW(Load(copy.get(), saved));
  EXPECT_TRUE(copy->HasTraining());
  EXPECT_EQ(copy->Nodes()->Count(), 6);
  EXPECT_EQ(Saved(copy.get()), saved);
  Ref<IWriter> writer = TJson::CreateWriter();
  TSerialize::SerializeProperties(map.get(), writer.Get());
  TSom again = NewSom();
  EXPECT_NO_THROW(TSerialize::DeserializeProperties(
      again.get(), TJson::CreateReader(TJson::Parse(writer->Element()->ToJson(false)).Get()).Get()));
  EXPECT_EQ(again->Inputs()->Size(), -5);
  EXPECT_TRUE(again->HasTraining());
  // A file such a map wrote before, stating its negative count, reads as none.
  TBytesStream older;
  {
    TWriter w(&older);
    w.WriteSignature();
    w.WriteValue(vaIdent);
    w.WriteStr("TKRSelfOrganizingMap");
    w.WriteListBegin();
    for (int32_t v : {-5, 2, 3, 4}) w.WriteInteger(v);
    w.WriteListBegin();
    w.WriteListEnd();
    w.WriteListEnd();
  }
  TSom old = fromDiagram(diagram);
  EXPECT_NO_THROW(Load(old.get(), older.Bytes()));
  EXPECT_TRUE(old->HasTraining());
  EXPECT_EQ(Saved(old.get()), saved);
}

// A training of (nearly) endless epochs on another thread: freeing the map
// ends it after the sample under way, the free returning once it has left.
TEST(SomTraining, FreeingTheMapEndsATrainingUnderWay) {
  TSom map = NewSom();
  map->Inputs()->SetSize(2);
  map->Training()->SetEpochs(2000000000);
  std::atomic<int32_t> epochs{0};
  std::atomic<bool> abandoned{false}, ended{false};
  // A watchdog's abandoning ends the run by raising, should the free wait for it.
  map->OnEpochOrder = [&](int32_t AEpoch, const std::vector<int32_t>&) {
    epochs = AEpoch;
    if (abandoned) throw std::runtime_error("abandoned");
  };
  std::thread runner([&, samples = std::vector<Ref<IWYRealBuffer>>{RealVector({0, 0}), RealVector({1, 1})}] {
    try {
      map->Train(samples);
    } catch (const std::runtime_error&) {
    }
    ended = true;
  });
  EXPECT_TRUE(KVWaitUntil([&] { return epochs.load() > 10; }));
  std::atomic<bool> freed{false};
  std::thread watchdog([&] {
    if (!KVWaitUntil([&] { return freed.load() && ended.load(); })) abandoned = true;
  });
  map.reset();
  freed = true;
  watchdog.join();
  runner.join();
  EXPECT_FALSE(abandoned.load()) << "the free waited for a training that never ends";
}

} // namespace
} // namespace Korvane::Testing
