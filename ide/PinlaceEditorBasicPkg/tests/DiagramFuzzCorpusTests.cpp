// The kept inputs of the diagram fuzz targets (fuzz/corpus/diagram_load and
// diagram_paste: the seeds, and every input a fuzzer found crashing or
// reaching new code) replayed through the targets' own code with the same
// registered classes: each is refused or read, and what was read writes
// again, without leaking a diagram element.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "FuzzDiagram.h"
#include "RZEditorComponent.h"
#include "RZEditorPersistence.h"

namespace Korvane {
namespace {

std::vector<std::string> Inputs(const char* ATarget) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(KV_FUZZ_CORPUS) / ATarget))
    if (e.is_regular_file()) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

std::string Bytes(const std::string& AFileName) {
  std::ifstream f(AFileName, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(DiagramFuzzCorpus, EveryKeptFileIsRefusedOrLoadsAndSavesAgain) {
  const String file = ::testing::TempDir() + "kv_diagram_corpus_" + IntToStr(int64_t(::getpid())) + ".rzx";
  const std::vector<std::string> inputs = Inputs("diagram_load");
  EXPECT_GE(inputs.size(), 2u);
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    const int32_t elements = RZEObjectCount;
    const std::string bytes = Bytes(input);
    Fuzz::LoadDiagramFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), file);
    EXPECT_EQ(RZEObjectCount, elements);
  }
  ::unlink(file.c_str());
}

// The load target's input file goes as soon as it is read: a fuzzer's end by
// its time limit runs no destructors, and each process left one file behind.
TEST(DiagramFuzzCorpus, TheLoadInputFileGoesOnceRead) {
  const String file = ::testing::TempDir() + "kv_diagram_input_" + IntToStr(int64_t(::getpid())) + ".rzx";
  const std::string bytes = Bytes((std::filesystem::path(KV_FUZZ_CORPUS) / "diagram_load" / "sample.rzx").string());
  ASSERT_FALSE(bytes.empty());
  Fuzz::LoadDiagramFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), file);
  EXPECT_FALSE(std::filesystem::exists(file));
  ::unlink(file.c_str());
}

// Found by the load target: an item whose name the platform refuses (bytes
// read as Windows-1252) is skipped, and the box its component's pins made
// while it was constructed goes with the component, so no box is left
// holding a freed component.
TEST(DiagramFuzzCorpus, AnItemWhoseNameIsRefusedLeavesNoBoxBehind) {
  Fuzz::TFuzzUnit unit;
  std::vector<String> errors;
  unit.Graph()->SetOnError([&](String AMessage) { errors.push_back(AMessage); });
  Ref<IRZEGraphPersistance> files(TRZEGraphPersistance::Create(Ref<IRZEGraphModel>(unit.Graph())));
  const auto input = std::filesystem::path(KV_FUZZ_CORPUS) / "diagram_load" / "crash-name-not-valid.rzx";
  EXPECT_FALSE(files->Load(input.string(), dmDesign, nullptr));
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.front().find("Fuzz::TFuzzPlain"), String::npos) << errors.front();
  EXPECT_EQ(unit.Root()->ComponentCount(), 4);
  TRZEProxiesList& boxes = unit.Graph()->FProxiesList;
  EXPECT_EQ(boxes.GetCountComponents(), 4);
  for (int32_t i = 0; i < boxes.GetCountComponents(); ++i) {
    TComponent* c = boxes.GetComponent(i)->GetComponent();
    bool owned = false;
    for (int32_t k = 0; k < unit.Root()->ComponentCount(); ++k) owned = owned || unit.Root()->Components(k) == c;
    EXPECT_TRUE(owned) << "box " << i;
  }
  EXPECT_NE(unit.Graph()->GetJsonStorage()->ToJson(false).find("FuzzChild1"), String::npos);
}

// The remote seed reaches the remote-link items: its wire to the other unit's
// host is made again, with a label that the diagram writes back.
TEST(DiagramFuzzCorpus, TheRemoteSeedMakesItsRemoteLinkLabel) {
  Fuzz::TFuzzUnit unit(true);
  Ref<IRZEGraphPersistance> files(TRZEGraphPersistance::Create(Ref<IRZEGraphModel>(unit.Graph())));
  const auto input = std::filesystem::path(KV_FUZZ_CORPUS) / "diagram_load" / "remote.rzx";
  ASSERT_TRUE(files->Load(input.string(), dmDesign, nullptr));
  TRZEProxiesList& boxes = unit.Graph()->FProxiesList;
  ASSERT_EQ(boxes.GetCountLabels(), 1);
  EXPECT_EQ(boxes.GetLabel(0)->GetName(), "Remote.Extra.Level");
  const String text = unit.Graph()->GetJsonStorage()->ToJson(false);
  EXPECT_NE(text.find("\"Remote_Link\""), String::npos) << text;
  EXPECT_NE(text.find("UnitB:Remote.Extra.Level"), String::npos) << text;
}

TEST(DiagramFuzzCorpus, EveryKeptTextIsRefusedOrPastesAndCopiesAgain) {
  const std::vector<std::string> inputs = Inputs("diagram_paste");
  EXPECT_GE(inputs.size(), 3u);
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    const int32_t elements = RZEObjectCount;
    const std::string bytes = Bytes(input);
    Fuzz::PasteDiagramText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(RZEObjectCount, elements);
  }
}

} // namespace
} // namespace Korvane
