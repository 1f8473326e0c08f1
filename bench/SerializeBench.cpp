// Serialisation of a tree of 5,000 components (50 groups of 100) with 20
// published properties each: writing (objects to the JSON text, straight and
// through the document) and reading (text to new objects),
// beside RapidJSON writing and parsing the same text with no objects behind
// it. The counter "per property" is the time one property costs (n = ns).
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "Korvane.Json.h"
#include "System.SysUtils.h"

using namespace Korvane;

namespace {

constexpr int32_t Components = 5000;
constexpr int32_t PropertiesEach = 20;

class TBenchNode : public TComponent {
  KV_CLASS(TBenchNode, TComponent)
public:
  using TComponent::TComponent;
  int32_t I1 = 0, I2 = 0, I3 = 0, I4 = 0, I5 = 0, I6 = 0, I7 = 0;
  double D1 = 0, D2 = 0, D3 = 0, D4 = 0, D5 = 0, D6 = 0;
  bool B1 = false, B2 = false, B3 = false;
  String S1, S2, S3;
};
KV_CLASS_IMPL(TBenchNode)
KV_PUBLISHED(TBenchNode) {
  Published.Property("I1", &TBenchNode::I1).Property("I2", &TBenchNode::I2).Property("I3", &TBenchNode::I3)
      .Property("I4", &TBenchNode::I4).Property("I5", &TBenchNode::I5).Property("I6", &TBenchNode::I6)
      .Property("I7", &TBenchNode::I7).Property("D1", &TBenchNode::D1).Property("D2", &TBenchNode::D2)
      .Property("D3", &TBenchNode::D3).Property("D4", &TBenchNode::D4).Property("D5", &TBenchNode::D5)
      .Property("D6", &TBenchNode::D6).Property("B1", &TBenchNode::B1).Property("B2", &TBenchNode::B2)
      .Property("B3", &TBenchNode::B3).Property("S1", &TBenchNode::S1).Property("S2", &TBenchNode::S2)
      .Property("S3", &TBenchNode::S3);
}
// 19 above plus the name of each child.
static_assert(PropertiesEach == 20);

TBenchNode* MakeTree() {
  RegisterClass(ClassOf<TBenchNode>());
  TBenchNode* root = TBenchNode::Create(nullptr);
  TBenchNode* group = nullptr;
  for (int32_t i = 0; i < Components; ++i) {
    if (i % 100 == 0) {
      group = TBenchNode::Create(root);
      group->SetName("Group" + IntToStr(i / 100));
    }
    TBenchNode* n = TBenchNode::Create(group);
    n->SetName("Node" + IntToStr(i));
    n->I1 = i, n->I2 = -i, n->I3 = i * 7, n->I4 = 1, n->I5 = 2, n->I6 = 3, n->I7 = i % 100;
    n->D1 = i * 0.5, n->D2 = 1.25, n->D3 = -3.75, n->D4 = 1e10, n->D5 = 0.1, n->D6 = i / 3.0;
    n->B1 = true, n->B2 = i % 2, n->B3 = true;
    n->S1 = "text", n->S2 = "Node caption " + IntToStr(i), n->S3 = "x";
  }
  return root;
}

void SetPerProperty(benchmark::State& state) {
  state.counters["per property"] = benchmark::Counter(double(Components) * PropertiesEach,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// Objects to the indented text, as a document is saved (no document built).
void BM_SerializeWrite(benchmark::State& state) {
  TBenchNode* root = MakeTree();
  for (auto _ : state) benchmark::DoNotOptimize(TJsonSerialize::ToJsonText(root, {Children}));
  SetPerProperty(state);
  root->Free();
}
BENCHMARK(BM_SerializeWrite)->Unit(benchmark::kMillisecond);

// Objects to a document, then the document to the same text.
void BM_SerializeWriteDocument(benchmark::State& state) {
  TBenchNode* root = MakeTree();
  for (auto _ : state) benchmark::DoNotOptimize(TJsonSerialize::ToJson(root, {Children})->ToJson(true));
  SetPerProperty(state);
  root->Free();
}
BENCHMARK(BM_SerializeWriteDocument)->Unit(benchmark::kMillisecond);

void BM_SerializeRead(benchmark::State& state) {
  TBenchNode* root = MakeTree();
  String text = TJsonSerialize::ToJson(root, {Children})->ToJson(true);
  root->Free();
  for (auto _ : state) {
    Ref<IReader> reader = TJson::CreateReader(TJson::Parse(text).Get());
    TSerialize::Deserialize(reader.Get(), ClassOf<TBenchNode>())->Free();
  }
  SetPerProperty(state);
}
BENCHMARK(BM_SerializeRead)->Unit(benchmark::kMillisecond);

// The text to a document alone (the first step of the read above).
void BM_JsonParseOnly(benchmark::State& state) {
  TBenchNode* root = MakeTree();
  String text = TJsonSerialize::ToJson(root, {Children})->ToJson(true);
  root->Free();
  for (auto _ : state) benchmark::DoNotOptimize(TJson::Parse(text));
  SetPerProperty(state);
}
BENCHMARK(BM_JsonParseOnly)->Unit(benchmark::kMillisecond);

void BM_RapidJsonWriteOnly(benchmark::State& state) {
  TBenchNode* root = MakeTree();
  String text = TJsonSerialize::ToJson(root, {Children})->ToJson(true);
  root->Free();
  rapidjson::Document doc;
  doc.Parse(text.c_str());
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 2);
    doc.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  SetPerProperty(state);
}
BENCHMARK(BM_RapidJsonWriteOnly)->Unit(benchmark::kMillisecond);

void BM_RapidJsonParseOnly(benchmark::State& state) {
  TBenchNode* root = MakeTree();
  String text = TJsonSerialize::ToJson(root, {Children})->ToJson(true);
  root->Free();
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str());
    benchmark::DoNotOptimize(doc.IsObject());
  }
  SetPerProperty(state);
}
BENCHMARK(BM_RapidJsonParseOnly)->Unit(benchmark::kMillisecond);

} // namespace
