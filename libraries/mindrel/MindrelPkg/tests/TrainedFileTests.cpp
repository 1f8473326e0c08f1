// Trained files and "TrainedData": the envelope, values read back bit for
// bit, files the reference script reads and writes, damaged and truncated
// input refused without changing the classifier, saves that fail keeping the
// old file, the stored property in documents and classic streams.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>

#include "Korvane.Json.h"
#include "System.SysUtils.h"
#include "MindrelTestSupport.h"

namespace Korvane::Testing {
namespace {

TNaiveBayes TrainedIris() {
  const TSplit iris = IrisSplit();
  TNaiveBayes nb = NewNaiveBayes();
  TrainRows(nb.get(), iris.Train, iris.TrainLabels);
  return nb;
}

struct TTempDir {
  TTempDir() {
    char pattern[] = "/tmp/mindrel_filesXXXXXX";
    Path = mkdtemp(pattern);
  }
  ~TTempDir() {
    chmod(Path.c_str(), 0700);
    std::filesystem::remove_all(Path);
  }
  String File(const String& AName) const { return Path + "/" + AName; }
  String Path;
};

TBytes ReadFile(const String& AName) {
  std::ifstream in(AName, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), {});
}

TEST(TrainedFile, EnvelopeAndEmptyState) {
  TNaiveBayes nb = NewNaiveBayes();
  const TBytes empty = Saved(nb.get());
  const uint8_t head[] = {0x54, 0x50, 0x46, 0x30, 0x07, 0x0D};
  ASSERT_GT(empty.size(), 19u);
  EXPECT_EQ(std::memcmp(empty.data(), head, 6), 0);
  EXPECT_EQ(String(empty.begin() + 6, empty.begin() + 19), "TKRNaiveBayes");
  EXPECT_EQ(empty[19], 0x01) << "the section starts at offset 19";
  // The empty state: no classes, no features, eight empty lists.
  const TBytes section(empty.begin() + 19, empty.end());
  EXPECT_EQ(section, (TBytes{1, 2, 0, 2, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0}));
  TNaiveBayes other = TrainedIris();
  Load(other.get(), empty);
  EXPECT_TRUE(other->HasTraining()) << "a successful read counts as training";
  EXPECT_EQ(other->Model()->Labels.Count(), 0);
}

TEST(TrainedFile, SaveLoadPredictBitForBit) {
  const TSplit iris = IrisSplit();
  TNaiveBayes nb = TrainedIris(), copy = NewNaiveBayes();
  TTempDir dir;
  nb->SaveToFile(dir.File("iris.nb"));
  copy->LoadFromFile(dir.File("iris.nb"));
  EXPECT_EQ(Saved(copy.get()), Saved(nb.get()));
  TNaiveBayesRig a(nb.get()), b(copy.get());
  for (const auto& row : iris.Test) {
    a.Send(row);
    b.Send(row);
  }
  ASSERT_EQ(a.ScoreRows.size(), 50u);
  for (size_t i = 0; i < 50; ++i)
    EXPECT_EQ(std::memcmp(a.ScoreRows[i].data(), b.ScoreRows[i].data(), 3 * sizeof(double)), 0) << i;
}

// A section written by hand with awkward doubles reads back and saves to the same bytes.
TEST(TrainedFile, DoublesReadBackBitIdentical) {
  std::mt19937_64 rng(74);
  std::vector<double> values = {0.0, -0.0, std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min(),
                                -4.9406564584124654e-320, 2.2250738585072009e-308, std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::lowest(), 1.0 / 3};
  while (values.size() < 2 * (3 + 3 + 3 + 9 + 9) + 2) {
    const double v = std::bit_cast<double>(rng());
    if (std::isfinite(v)) values.push_back(v);
  }
  TBytesStream stream;
  {
    TWriter w(&stream);
    w.WriteSignature();
    w.WriteValue(vaIdent);
    w.WriteStr("TKRNaiveBayes");
    size_t next = 0;
    auto list = [&](size_t ACount, bool AInts) {
      w.WriteListBegin();
      for (int c = 0; c < 2; ++c) {
        w.WriteListBegin();
        for (size_t i = 0; i < ACount; ++i) {
          if (AInts) w.WriteInteger(int64_t(i) * 1000 - 1);
          else w.WriteFloat(values[next++]);
        }
        w.WriteListEnd();
      }
      w.WriteListEnd();
    };
    w.WriteListBegin();
    w.WriteInteger(2);
    w.WriteInteger(3);
    w.WriteListBegin();
    w.WriteFloat(-1.5);
    w.WriteFloat(std::numeric_limits<double>::denorm_min());
    w.WriteListEnd();
    list(3, true);
    for (size_t count : {3, 3, 3, 9, 9}) list(count, false);
    w.WriteListBegin();
    w.WriteFloat(values[next++]);
    w.WriteFloat(values[next++]);
    w.WriteListEnd();
    w.WriteListEnd();
  }
  TNaiveBayes nb = NewNaiveBayes();
  Load(nb.get(), stream.Bytes());
  EXPECT_EQ(Saved(nb.get()), stream.Bytes());
  EXPECT_EQ(std::bit_cast<uint64_t>(nb->Model()->Sum[0][1]), std::bit_cast<uint64_t>(-0.0));
}

// The reference script reads our files with numpy.longdouble and writes them
// back, once in the same encoding and once with every second float as a double.
TEST(TrainedFile, ReferenceScriptReadsAndWritesOurFiles) {
  TNaiveBayes nb = TrainedIris();
  TTempDir dir;
  nb->SaveToFile(dir.File("ours.nb"));
  RunReference("convert " + dir.File("ours.nb") + " " + dir.File("same.nb") + " same");
  EXPECT_EQ(ReadFile(dir.File("same.nb")), ReadFile(dir.File("ours.nb")));
  RunReference("convert " + dir.File("ours.nb") + " " + dir.File("double.nb") + " double");
  const TBytes doubles = ReadFile(dir.File("double.nb"));
  EXPECT_NE(std::find(doubles.begin(), doubles.end(), uint8_t(0x15)), doubles.end());
  TNaiveBayes copy = NewNaiveBayes();
  copy->LoadFromFile(dir.File("double.nb"));
  EXPECT_EQ(Saved(copy.get()), Saved(nb.get())) << "tag 0x15 reads back the same doubles";
}

// Whatever fails, the classifier keeps what it had.
TEST(TrainedFile, BadInputLeavesTheClassifierAsItWas) {
  TNaiveBayes nb = TrainedIris();
  const TBytes good = Saved(nb.get());
  auto before = nb->Model();
  auto refused = [&](const TBytes& ABytes, const String& AWhat) {
    try {
      Load(nb.get(), ABytes);
      ADD_FAILURE() << AWhat << ": read";
    } catch (const Exception&) {
    }
    EXPECT_EQ(nb->Model(), before) << AWhat;
  };
  // Another class's file.
  TBytes other = {'T', 'P', 'F', '0', 0x07, 9};
  for (char c : String("TKRNeuron")) other.push_back(uint8_t(c));
  other.insert(other.end(), good.begin() + 19, good.end());
  try {
    Load(nb.get(), other);
    ADD_FAILURE() << "another class's file was read";
  } catch (const EWYException& e) {
    EXPECT_STREQ(e.what(), "Wrong data. Expected TKRNaiveBayes got TKRNeuron");
  }
  EXPECT_EQ(nb->Model(), before);
  refused({'T', 'P', 'F', '1', 0x07, 0}, "signature");
  // Every truncation.
  for (size_t n = 0; n < good.size(); n += n < 64 ? 1 : 97) refused(TBytes(good.begin(), good.begin() + n), "cut");
  // A wrong tag in the middle: a float where an integer count is expected.
  TBytes wrongTag = good;
  wrongTag[20] = 0x05;
  refused(wrongTag, "tag");
}

// Counts beyond the stream or the bounds are refused before anything is allocated.
TEST(TrainedFile, CountsBeyondTheStreamAreRefused) {
  const struct {
    const char* Name;
    int32_t Classes, Features;
  } cases[] = {{"classes", 60000, 1}, {"features", 2, 60000}, {"both", 65536, 65536}, {"negative", -1, 2},
               {"above the bound", 70000, 0}, {"no classes, wide", 0, 32767}};
  for (const auto& c : cases) {
    TBytesStream stream;
    TWriter w(&stream);
    w.WriteSignature();
    w.WriteValue(vaIdent);
    w.WriteStr("TKRNaiveBayes");
    w.WriteListBegin();
    w.WriteInteger(c.Classes);
    w.WriteInteger(c.Features);
    w.WriteListBegin();
    if (c.Classes > 0) {
      for (int i = 0; i < 4; ++i) w.WriteFloat(i);
    } else {
      // Every list empty, as a section without classes has them.
      w.WriteListEnd();
      for (int i = 0; i < 7; ++i) {
        w.WriteListBegin();
        w.WriteListEnd();
      }
      w.WriteListEnd();
    }
    TNaiveBayes nb = NewNaiveBayes();
    EXPECT_THROW(Load(nb.get(), stream.Bytes()), EReadError) << c.Name;
    EXPECT_FALSE(nb->HasTraining()) << c.Name;
  }
}

// A file of one class (label 1) over two features with the given sample counts.
TBytes OneClassFile(int32_t ACount0, int32_t ACount1) {
  TBytesStream stream;
  TWriter w(&stream);
  w.WriteSignature();
  w.WriteValue(vaIdent);
  w.WriteStr("TKRNaiveBayes");
  auto list = [&](std::vector<double> AValues, bool AInts) {
    w.WriteListBegin();
    w.WriteListBegin();
    for (double v : AValues) {
      if (AInts) w.WriteInteger(int64_t(v));
      else w.WriteFloat(v);
    }
    w.WriteListEnd();
    w.WriteListEnd();
  };
  w.WriteListBegin();
  w.WriteInteger(1);
  w.WriteInteger(2);
  w.WriteListBegin();
  w.WriteFloat(1);
  w.WriteListEnd();
  list({double(ACount0), double(ACount1)}, true);
  list({1, 1}, false);
  list({1, 1}, false);
  list({1, 1}, false);
  list({1, 0, 0, 1}, false);
  list({1, 0, 0, 1}, false);
  w.WriteListBegin();
  w.WriteFloat(0);
  w.WriteListEnd();
  w.WriteListEnd();
  return stream.Bytes();
}

// A class holds at most 2^31 - 2 samples, so the next sample always fits its
// count: a file whose count is full is refused, and an update training that
// would fill one is refused, each leaving the model as it was.
TEST(TrainedFile, SampleCountsKeepRoomForTheNextSample) {
  constexpr int32_t most = std::numeric_limits<int32_t>::max() - 1;
  TNaiveBayes nb = TrainedIris();
  auto before = nb->Model();
  for (const auto& counts : {std::pair{most + 1, 5}, std::pair{5, most + 1}}) {
    try {
      Load(nb.get(), OneClassFile(counts.first, counts.second));
      ADD_FAILURE() << "a full count was read";
    } catch (const EReadError& e) {
      EXPECT_NE(String(e.what()).find("Sample count 2147483647"), String::npos) << e.what();
    }
    EXPECT_EQ(nb->Model(), before);
  }

  Load(nb.get(), OneClassFile(most - 1, 3));
  TrainRows(nb.get(), {{2, 3}}, {1}, true);
  EXPECT_EQ(nb->Model()->Count[0], (std::vector<int32_t>{most, 4}));
  const TBytes full = Saved(nb.get());
  TNaiveBayes copy = NewNaiveBayes();
  Load(copy.get(), full);
  EXPECT_EQ(Saved(copy.get()), full) << "a class of the most samples reads back";
  before = nb->Model();
  try {
    TrainRows(nb.get(), {{0, 1}, {2, 3}}, {2, 1}, true);
    ADD_FAILURE() << "a sample past the most was learned";
  } catch (const EWYException& e) {
    EXPECT_STREQ(e.what(), "Too many samples in class 0: at most 2147483646");
  }
  EXPECT_EQ(nb->Model(), before);
  TrainRows(nb.get(), {{0, 1}}, {2}, true);
  EXPECT_EQ(nb->Model()->Labels.Count(), 2) << "another class still learns";
}

// A save that fails keeps the old file: the size limit of a child process,
// and a folder the (unprivileged) child may not write.
TEST(TrainedFile, FailedSavesKeepTheOldFile) {
  TNaiveBayes small = NewNaiveBayes(), big = TrainedIris();
  TTempDir dir;
  const String file = dir.File("model.nb");
  small->SaveToFile(file);
  const TBytes old = ReadFile(file);
  chmod(dir.Path.c_str(), 0755);
  chmod(file.c_str(), 0644);
  const struct {
    const char* Name;
    bool SizeLimit;
  } cases[] = {{"size limit", true}, {"read-only folder", false}};
  for (const auto& c : cases) {
    if (!c.SizeLimit) chmod(dir.Path.c_str(), 0555);
    const pid_t child = fork();
    if (child == 0) {
      if (c.SizeLimit) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{uint64_t(old.size() + 16), uint64_t(old.size() + 16)};
        setrlimit(RLIMIT_FSIZE, &limit);
      } else if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(3);
      }
      try {
        big->SaveToFile(file);
      } catch (const Exception&) {
        _exit(0);
      }
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << c.Name;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.Name << ": the save did not fail";
    EXPECT_EQ(ReadFile(file), old) << c.Name;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path))
      EXPECT_EQ(entry.path().filename(), "model.nb") << c.Name << ": a temporary file was left";
  }
  chmod(dir.Path.c_str(), 0700);
  big->SaveToFile(file);
  EXPECT_EQ(ReadFile(file), Saved(big.get()));
}

String Document(TKRNaiveBayes* ANb) {
  Ref<IWriter> writer = TJson::CreateWriter();
  TSerialize::SerializeProperties(ANb, writer.Get());
  return writer->Element()->ToJson(true);
}

// "TrainedData" only while trained, after the published members, checked with jq.
TEST(TrainedData, StoredInDocumentsWhileTrained) {
  TNaiveBayes untrained = NewNaiveBayes(), nb = TrainedIris();
  nb->SetSynchronizeType(stQueue);
  EXPECT_EQ(Document(untrained.get()).find("TrainedData"), String::npos);
  const String json = Document(nb.get());
  TTempDir dir;
  {
    std::ofstream(dir.File("nb.json")) << json;
  }
  FILE* jq = popen(("jq -r 'keys_unsorted | join(\" \")' " + dir.File("nb.json")).c_str(), "r");
  ASSERT_TRUE(jq);
  char line[4096] = {};
  ASSERT_TRUE(fgets(line, sizeof line, jq));
  EXPECT_EQ(pclose(jq), 0);
  const String keys = String(line).substr(0, strlen(line) - 1);
  ASSERT_GE(keys.size(), 11u);
  EXPECT_EQ(keys.substr(keys.size() - 11), "TrainedData") << keys;
  EXPECT_NE(keys.find("SynchronizeType"), String::npos) << keys;

  TNaiveBayes copy = NewNaiveBayes();
  TSerialize::DeserializeProperties(copy.get(), TJson::CreateReader(TJson::Parse(json).Get()).Get());
  EXPECT_EQ(Saved(copy.get()), Saved(nb.get()));
  EXPECT_EQ(copy->SynchronizeType(), stQueue);

  // A damaged property fails the read and leaves the classifier as it was.
  Ref<IJsonElement> doc = TJson::Parse(json);
  TBytes section = DecodeBase64(doc->Find("TrainedData")->AsString());
  section.resize(section.size() / 2);
  String damaged = json;
  const String good = EncodeBase64(DecodeBase64(doc->Find("TrainedData")->AsString()));
  damaged.replace(damaged.find(good), good.size(), EncodeBase64(section));
  auto before = copy->Model();
  EXPECT_ANY_THROW(
      TSerialize::DeserializeProperties(copy.get(), TJson::CreateReader(TJson::Parse(damaged).Get()).Get()));
  EXPECT_EQ(copy->Model(), before);
}

// A classic stream of an older diagram may still hold "SaveTraining".
TEST(TrainedData, FormerSaveTrainingPropertyIsSkipped) {
  TNaiveBayes nb = TrainedIris();
  TBytesStream written;
  TWriter(&written).WriteRootComponent(nb.get());
  // Insert "SaveTraining = True" as the first property after the root's class and name.
  TBytes bytes = written.Bytes();
  const size_t at = 4 + 1 + 13 + 1; // signature, class name, empty name
  TBytes property = {12};
  for (char c : String("SaveTraining")) property.push_back(uint8_t(c));
  property.push_back(vaTrue);
  bytes.insert(bytes.begin() + at, property.begin(), property.end());
  TNaiveBayes copy = NewNaiveBayes();
  TBytesStream in(bytes);
  TReader(&in).ReadRootComponent(copy.get());
  EXPECT_EQ(Saved(copy.get()), Saved(nb.get()));
}

} // namespace
} // namespace Korvane::Testing
