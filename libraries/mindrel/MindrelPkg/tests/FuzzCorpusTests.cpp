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

// Writes one seed as a class byte followed by the saved section. A file of the same name is
// replaced, and the trained_file folder has to exist already because a stream creates no
// directories.
void WriteSeed(const String& AName, const TBytes& AFile, char AClass = 0) {
  std::ofstream out(std::filesystem::path(KV_FUZZ_CORPUS) / "trained_file" / AName, std::ios::binary);
  // The callers below use 0 for naive Bayes, 1 for nearest neighbours, 2 for the radial basis
  // network, 3 for the map and 4 for the perceptron.
  out.put(AClass);
  out.write(reinterpret_cast<const char*>(AFile.data()), std::streamsize(AFile.size()));
}

TEST(TrainedFileFuzzCorpus, EveryKeptInputReplays) {
  // The null test comes first, since no string can be built from a null pointer. Values other than
  // exactly 1 leave the corpus untouched.
  if (std::getenv("KV_UPDATE_FUZZ_SEEDS") && String(std::getenv("KV_UPDATE_FUZZ_SEEDS")) == "1") {
    TNaiveBayes empty = NewNaiveBayes(), nb = NewNaiveBayes();
    WriteSeed("naive_bayes_empty", Fuzz::SaveTrained(empty.get()));
    const TSplit iris = IrisSplit();
    TrainRows(nb.get(), iris.Train, iris.TrainLabels);
    const TBytes saved = Fuzz::SaveTrained(nb.get());
    WriteSeed("naive_bayes_iris", saved);
    // The process id keeps test runs going on at the same time from sharing a file.
    const std::filesystem::path tmp = std::filesystem::temp_directory_path() / ("nb-seed-" + std::to_string(getpid()));
    const std::filesystem::path converted = tmp.string() + ".d";
    // The unnamed stream dies at the end of this statement, which flushes and closes the file
    // before the script reads it.
    std::ofstream(tmp, std::ios::binary).write(reinterpret_cast<const char*>(saved.data()), std::streamsize(saved.size()));
    RunReference("convert " + tmp.string() + " " + converted.string() + " double");
    std::ifstream in(converted, std::ios::binary);
    WriteSeed("naive_bayes_iris_doubles", TBytes(std::istreambuf_iterator<char>(in), {}));
    std::filesystem::remove(tmp);
    std::filesystem::remove(converted);
    // k-nearest neighbours: empty, every stored kind, the older form.
    std::unique_ptr<TKRKNearestNeighbor, TFree> knn(TKRKNearestNeighbor::Create(nullptr));
    WriteSeed("knn_empty", Fuzz::SaveTrained(knn.get()), 1);
    // 0 and 200 are stored with different integer tags, so the record mixes both widths.
    const uint8_t bytes[] = {0, 200, 128}, weights[] = {9, 255};
    knn->Train(RealVector({1.5, -2}), 1.0);
    knn->Train(RealVector({3, 4}), RealVector({0.5, 2}), 2.0);
    // The norm applies to later training only: the two real samples keep the former one, and the
    // file holds two norms.
    knn->SetDistanceFunction(ntCNorm);
    knn->Train(Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateData(bytes, 3)), 3.0);
    knn->Train(Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateData(bytes, 2)),
               Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateData(weights, 2)), 4.0);
    WriteSeed("knn_every_kind", Fuzz::SaveTrained(knn.get()), 1);
    // Written by hand, because saving a classifier gives the current form.
    TBytesStream older;
    TWriter w(&older);
    w.WriteSignature();
    w.WriteValue(vaIdent);
    w.WriteStr("TKRKNearestNeighbor");
    w.WriteListBegin();
    w.WriteListBegin();
    // The first inner list holds the labels, which the samples name by position.
    w.WriteFloat(5);
    w.WriteFloat(6);
    w.WriteListEnd();
    w.WriteListBegin();
    // Label index 1 picks category 6, then come the count 2 and the values 0.5 and 2.
    w.WriteInteger(1);
    w.WriteInteger(2);
    w.WriteFloat(0.5);
    w.WriteDouble(2);
    w.WriteListEnd();
    w.WriteListEnd();
    WriteSeed("knn_older_form", older.Bytes(), 1);
    // The network: empty, every neuron kind.
    std::unique_ptr<TKRRadialBasisFunctionNetwork, TFree> rbf(TKRRadialBasisFunctionNetwork::Create(nullptr));
    WriteSeed("rbf_empty", Fuzz::SaveTrained(rbf.get()), 2);
    rbf->SetMaxInfluenceField(10);
    rbf->Train(Bytes({1, 200}), 1.0);
    rbf->Train(Bytes({3, 200}), Bytes({9}), 2.0);
    rbf->Train(RealVector({100, 0}), 3.0);
    rbf->Train(RealVector({0.5, 0}), RealVector({1, 2}), 4.0);
    WriteSeed("rbf_every_kind", Fuzz::SaveTrained(rbf.get()), 2);
    // The map: a small trained hexagonal one.
    std::unique_ptr<TKRSelfOrganizingMap, TFree> som(TKRSelfOrganizingMap::Create(nullptr));
    som->Nodes()->SetWidth(3);
    som->Nodes()->SetHeight(2);
    som->Nodes()->SetNodeSides(6);
    som->Inputs()->SetSize(2);
    som->Training()->SetEpochs(3);
    som->Train(std::vector<Ref<IWYRealBuffer>>{RealVector({0.25, 1}), RealVector({0.75, 0})});
    WriteSeed("som_small", Fuzz::SaveTrained(som.get()), 3);
    // The perceptron as the target makes it (10 inputs, 10 outputs), untrained and trained.
    std::unique_ptr<TKRNeuralNetwork, TFree> mlp(TKRNeuralNetwork::Create(nullptr));
    WriteSeed("mlp_untrained", Fuzz::SaveTrained(mlp.get()), 4);
    std::unique_ptr<TKRNeuralNetworkRPropTrain, TFree> train(TKRNeuralNetworkRPropTrain::Create(nullptr));
    // The trainer works on mlp itself, so the last save sees the trained weights. Declared
    // earlier, mlp also outlives the trainer.
    train->SetNeuralNetwork(mlp.get());
    train->TerminationCriteria()->SetMaxIteration(3);
    std::vector<Ref<IWYRealBuffer>> x, y;
    for (int32_t i = 0; i < 4; ++i) {
      // Parentheses give ten copies: i = 3 makes an input of ten 3s and a target of ten 1s.
      x.push_back(RealVector(std::vector<double>(10, i)));
      y.push_back(RealVector(std::vector<double>(10, i % 2)));
    }
    train->Train(x, y);
    WriteSeed("mlp_trained", Fuzz::SaveTrained(mlp.get()), 4);
  }
  // The replay also follows an update, so new seeds are tried in the same run.
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KV_FUZZ_CORPUS) / "trained_file")) {
    std::ifstream in(entry.path(), std::ios::binary);
    const TBytes data(std::istreambuf_iterator<char>(in), {});
    SCOPED_TRACE(entry.path().filename().string());
    Fuzz::FuzzTrainedFile(data.data(), data.size());
    ++count;
  }
  // Without a minimum, an empty folder would pass with nothing replayed. An update alone writes
  // eleven files.
  EXPECT_GE(count, 9u);
}

} // namespace
} // namespace Korvane::Testing
