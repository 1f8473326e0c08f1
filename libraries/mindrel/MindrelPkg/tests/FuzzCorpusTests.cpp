// The kept inputs of the trained-file fuzz target (fuzz/corpus/trained_file)
// replayed as a normal test. KV_UPDATE_FUZZ_SEEDS=1 writes the seeds again:
// our own files (the first byte picks the class) of an untrained and a
// trained classifier, and the trained one as the reference script writes it
// with doubles.
#include <gtest/gtest.h>

#include <filesystem>

#include "FuzzTrainedFile.h"
#include "MindrelTestSupport.h"

namespace Korvane::Testing {
namespace {

void WriteSeed(const String& AName, const TBytes& AFile) {
  std::ofstream out(std::filesystem::path(KV_FUZZ_CORPUS) / "trained_file" / AName, std::ios::binary);
  out.put(0);
  out.write(reinterpret_cast<const char*>(AFile.data()), std::streamsize(AFile.size()));
}

TEST(TrainedFileFuzzCorpus, EveryKeptInputReplays) {
  if (std::getenv("KV_UPDATE_FUZZ_SEEDS") && String(std::getenv("KV_UPDATE_FUZZ_SEEDS")) == "1") {
    TNaiveBayes empty = NewNaiveBayes(), nb = NewNaiveBayes();
    WriteSeed("naive_bayes_empty", Fuzz::SaveTrained(empty.get()));
    const TSplit iris = IrisSplit();
    TrainRows(nb.get(), iris.Train, iris.TrainLabels);
    const TBytes saved = Fuzz::SaveTrained(nb.get());
    WriteSeed("naive_bayes_iris", saved);
    const std::filesystem::path tmp = std::filesystem::temp_directory_path() / ("nb-seed-" + std::to_string(getpid()));
    const std::filesystem::path converted = tmp.string() + ".d";
    std::ofstream(tmp, std::ios::binary).write(reinterpret_cast<const char*>(saved.data()), std::streamsize(saved.size()));
    RunReference("convert " + tmp.string() + " " + converted.string() + " double");
    std::ifstream in(converted, std::ios::binary);
    WriteSeed("naive_bayes_iris_doubles", TBytes(std::istreambuf_iterator<char>(in), {}));
    std::filesystem::remove(tmp);
    std::filesystem::remove(converted);
  }
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KV_FUZZ_CORPUS) / "trained_file")) {
    std::ifstream in(entry.path(), std::ios::binary);
    const TBytes data(std::istreambuf_iterator<char>(in), {});
    SCOPED_TRACE(entry.path().filename().string());
    Fuzz::FuzzTrainedFile(data.data(), data.size());
    ++count;
  }
  EXPECT_GE(count, 3u);
}

} // namespace
} // namespace Korvane::Testing
