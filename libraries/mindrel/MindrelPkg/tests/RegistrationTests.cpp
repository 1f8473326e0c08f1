// What the package registers: its components under their categories, the
// categories themselves, the two stream types with their glyphs, the
// features converter; published defaults agree with the fields.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "KRKNearestNeighbor.h"
#include "KRNeuron.h"
#include "KRRadialBasisFunctionNetwork.h"
#include "KRSelfOrganizingMap.h"
#include "KRTrainingData.h"
#include "Korvane.Categories.Mindrel.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Resources.h"
#include "MindrelTestSupport.h"
#include "PinTestSupport.h"
#include "System.Modules.h"
#include "System.Resources.h"

namespace Korvane::Testing {
namespace {

// Reads back what registration leaves behind: the class registry, category attributes, stream and
// converter tables, and the module's resources. The first test calls the RegisterPkg functions
// directly and then queries those tables. The second finds the routines by exported name, captures
// the classes they hand over through a scoped hook, and checks the toolbox pages. The third copies
// icon resources to a temporary folder and has an external program measure them. The last asks two
// factories for the same keys and expects matching rows from both.
TEST(MindrelRegistration, ComponentsCategoriesStreamsAndGlyphs) {
  KRNaiveBayes::RegisterPkg();
  KRTrainingData::RegisterPkg();
  KRKNearestNeighbor::RegisterPkg();
  KRRadialBasisFunctionNetwork::RegisterPkg();
  KRSelfOrganizingMap::RegisterPkg();
  KRNeuralNetwork::RegisterPkg();
  KRNeuron::RegisterPkg();
  EXPECT_EQ(FindClass("TKRNeuralNetwork"), TKRNeuralNetwork::ClassInfo());
  EXPECT_EQ(GetComponentCategory(TKRNeuralNetwork::ClassInfo()), TMindrelClassifiersToolbarCategory::ClassInfo());
  // Neither training class has a RegisterPkg call of its own above; KRNeuralNetwork::RegisterPkg
  // brings them in together with the network.
  for (TClass train : {TKRNeuralNetworkBackpropTrain::ClassInfo(), TKRNeuralNetworkRPropTrain::ClassInfo()}) {
    EXPECT_EQ(FindClass(train->ClassName()), train);
    EXPECT_EQ(GetComponentCategory(train), TMindrelTrainingToolbarCategory::ClassInfo());
  }
  EXPECT_EQ(FindClass("TKRNeuron"), TKRNeuron::ClassInfo());
  EXPECT_EQ(GetComponentCategory(TKRNeuron::ClassInfo()), TMindrelToolbarCategory::ClassInfo());
  EXPECT_EQ(FindClass("TKRSelfOrganizingMap"), TKRSelfOrganizingMap::ClassInfo());
  EXPECT_EQ(GetComponentCategory(TKRSelfOrganizingMap::ClassInfo()), TMindrelClassifiersToolbarCategory::ClassInfo());
  EXPECT_EQ(FindClass("TKRRadialBasisFunctionNetwork"), TKRRadialBasisFunctionNetwork::ClassInfo());
  EXPECT_EQ(GetComponentCategory(TKRRadialBasisFunctionNetwork::ClassInfo()),
            TMindrelClassifiersToolbarCategory::ClassInfo());
  EXPECT_EQ(FindClass("TKRNaiveBayes"), TKRNaiveBayes::ClassInfo());
  EXPECT_EQ(FindClass("TKRKNearestNeighbor"), TKRKNearestNeighbor::ClassInfo());
  EXPECT_EQ(GetComponentCategory(TKRKNearestNeighbor::ClassInfo()), TMindrelClassifiersToolbarCategory::ClassInfo());
  EXPECT_EQ(FindClass("TKRTrainingData"), TKRTrainingData::ClassInfo());
  EXPECT_EQ(GetComponentCategory(TKRNaiveBayes::ClassInfo()), TMindrelClassifiersToolbarCategory::ClassInfo());
  EXPECT_EQ(GetComponentCategory(TKRTrainingData::ClassInfo()), TMindrelTrainingToolbarCategory::ClassInfo());
  // A null Alternate marks the root category, which must carry no alternate attribute; the other
  // two rows must name that class both as alternate and as image source.
  const struct {
    TClass Category;
    const char* Name;
    TClass Parent;
    TClass Alternate;
  } categories[] = {
      {TMindrelToolbarCategory::ClassInfo(), "Mindrel", TClassCategory::ClassInfo(), nullptr},
      {TMindrelClassifiersToolbarCategory::ClassInfo(), "Classifiers", TMindrelToolbarCategory::ClassInfo(),
       TClassifiersToolbarCategory::ClassInfo()},
      {TMindrelTrainingToolbarCategory::ClassInfo(), "Training", TMindrelToolbarCategory::ClassInfo(),
       TTrainingToolbarCategory::ClassInfo()},
  };
  for (const auto& c : categories) {
    EXPECT_EQ(GetClassAttribute<NameAttribute>(c.Category, false)->Name(), c.Name);
    EXPECT_EQ(c.Category->ClassParent(), c.Parent) << c.Name;
    auto* alternate = GetClassAttribute<AlternateCategoryAttribute>(c.Category, false);
    auto* image = GetClassAttribute<ParentImageAttribute>(c.Category, false);
    // The root row ends here, so whether it has an image attribute is not checked.
    if (!c.Alternate) {
      EXPECT_FALSE(alternate) << c.Name;
      continue;
    }
    // Both pointers are dereferenced next, so a missing attribute has to end the test at this
    // point.
    ASSERT_TRUE(alternate && image) << c.Name;
    // Comparing whole vectors demands exactly one alternate; a second one would fail as well.
    EXPECT_EQ(alternate->Categories(), std::vector<TClassCategoryClass>{c.Alternate}) << c.Name;
    EXPECT_EQ(image->Category(), c.Alternate) << c.Name;
  }
  // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
  // offending names.
  EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{});
  EXPECT_EQ(pintest::FindUnnameablePins(), std::vector<String>{});

  EXPECT_EQ(RZGetStreamTypeNameFromID(IRZKRRealFeaturesStream::IID), "IRZKRRealFeaturesStream");
  EXPECT_EQ(RZGetStreamTypeNameFromID(IRZKRRealTrainingStream::IID), "IRZKRRealTrainingStream");
  EXPECT_EQ(RZGetStreamTypeNameFromID(IRZKRFeaturesStream::IID), "") << "the parent streams are not registered";
  EXPECT_EQ(RZGetConverter(IRZWYRealStream::IID, IRZKRRealFeaturesStream::IID),
            TWYRZRealToRealFeaturesFormatConverter::ClassInfo());
  // Any class of the package can supply the module handle that the resource lookups need.
  const HMODULE module = TKRNaiveBayes::ClassInfo()->Module();
  for (const char* name : {"IRZKRREALFEATURESSTREAM", "IRZKRREALTRAININGSTREAM", "TMINDRELTOOLBARCATEGORY"}) {
    std::span<const uint8_t> data;
    // Only the presence of each resource is tested here; the icon test below examines the
    // contents.
    EXPECT_TRUE(FindResource(module, "PNG", name, data)) << name;
  }
}

// The toolbox as the categories give it: "Mindrel" with "Classifiers" and
// "Training", the neuron at the root; one routine per unit, the network's
// registering its three classes in order; the component-editor entries.
TEST(MindrelRegistration, ToolboxTableRoutinesAndEditorEntries) {
  const HMODULE module = TKRNaiveBayes::ClassInfo()->Module();
  // What each unit's routine hands the registry, page by page.
  std::vector<String> handed;
  // Holds one inner list per routine, in the order the units are called.
  std::vector<std::vector<String>> units;
  {
    // The hook appends, so a routine that registers on several pages builds up one list in call
    // order. The page name is ignored. The scope ends with this block, before the registry itself
    // is queried below.
    TComponentRegistrationHooksScope hooks({[&](const String&, const std::vector<TClass>& AClasses) {
                                              for (TClass c : AClasses) handed.push_back(c->ClassName());
                                            },
                                            nullptr});
    for (const char* unit : {"Krtrainingdata", "Krnaivebayes", "Krknearestneighbor", "Krradialbasisfunctionnetwork",
                             "Krneuralnetwork", "Krselforganizingmap", "Krneuron"}) {
      // The exported name is built from the unit name with only its first letter in upper case,
      // for example "@Krneuron@RegisterPkg$qqrv".
      TPackageRoutine routine = GetPackageRoutine(module, String("@") + unit + "@RegisterPkg$qqrv");
      ASSERT_TRUE(routine) << unit;
      // Without the clear, each entry in units would also contain the classes of the routines
      // called before it.
      handed.clear();
      routine();
      units.push_back(handed);
    }
  }
  // Nothing is sorted here, so both the order of the units and the order of classes within a unit
  // are part of the check.
  EXPECT_EQ(units, (std::vector<std::vector<String>>{
                       {"TKRTrainingData"},
                       {"TKRNaiveBayes"},
                       {"TKRKNearestNeighbor"},
                       {"TKRRadialBasisFunctionNetwork"},
                       {"TKRNeuralNetwork", "TKRNeuralNetworkBackpropTrain", "TKRNeuralNetworkRPropTrain"},
                       {"TKRSelfOrganizingMap"},
                       {"TKRNeuron"},
                   }));
  // Keeps only class names that start with "TKR", so other classes on a page do not disturb the
  // comparison, and sorts them so that registry order does not matter. Repeats are kept: a class
  // returned twice fails the check.
  auto names = [](const std::vector<TClass>& AClasses) {
    std::vector<String> out;
    for (TClass c : AClasses)
      if (c->ClassName().rfind("TKR", 0) == 0) out.push_back(c->ClassName());
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names(GetComponents(TMindrelClassifiersToolbarCategory::ClassInfo())),
            (std::vector<String>{"TKRKNearestNeighbor", "TKRNaiveBayes", "TKRNeuralNetwork",
                                 "TKRRadialBasisFunctionNetwork", "TKRSelfOrganizingMap"}));
  EXPECT_EQ(names(GetComponents(TMindrelTrainingToolbarCategory::ClassInfo())),
            (std::vector<String>{"TKRNeuralNetworkBackpropTrain", "TKRNeuralNetworkRPropTrain", "TKRTrainingData"}));
  // The neuron alone is expected, so GetComponents must not include the components of the two
  // subcategories.
  EXPECT_EQ(names(GetComponents(TMindrelToolbarCategory::ClassInfo())), (std::vector<String>{"TKRNeuron"}));
  std::vector<String> sub;
  for (const Ref<IClassCategory>& c : GetSubCategories(TMindrelToolbarCategory::ClassInfo())) sub.push_back(c->GetName());
  std::sort(sub.begin(), sub.end());
  EXPECT_EQ(sub, (std::vector<String>{"Classifiers", "Training"}));
  for (TClass c : {TKRNeuron::ClassInfo(), TKRNeuralNetwork::ClassInfo(), TKRNaiveBayes::ClassInfo(),
                   TKRKNearestNeighbor::ClassInfo()}) {
    auto* entries = GetClassAttribute<ComponentEditorEntriesDesignAttribute>(c, false);
    // Of the four classes, the neuron and the network must have the attribute, while the other two
    // must lack it.
    const bool expected = c == TKRNeuron::ClassInfo() || c == TKRNeuralNetwork::ClassInfo();
    ASSERT_EQ(entries != nullptr, expected) << c->ClassName();
    if (entries) {
      // The attribute has to be present, yet carry no method list.
      EXPECT_FALSE(entries->Methods()) << c->ClassName();
    }
  }
}

// Every component's three 16-colour bitmaps, the stream glyphs and the
// category image, as ImageMagick reads them out of the package.
TEST(MindrelRegistration, IconResourcesAsIdentifyReadsThem) {
  const HMODULE module = TKRNaiveBayes::ClassInfo()->Module();
  // This must be a writable array, because mkdtemp replaces the X characters in place.
  char folder[] = "/tmp/mindrel-icons-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  std::vector<std::pair<String, String>> expected; // file, "format width height"
  // An ASSERT inside the lambda returns from the lambda only: a missing resource fails the test,
  // but the remaining ones are still written, and expected lists just the files that exist.
  auto write = [&](const char* AType, const String& AName, const String& AExtension, const String& AShape) {
    std::span<const uint8_t> data;
    ASSERT_TRUE(FindResource(module, AType, AName, data)) << AName;
    const String file = String(folder) + "/" + AName + AExtension;
    // The temporary stream closes at the end of this statement, so the file is complete before
    // identify opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    expected.emplace_back(file, AShape);
  };
  for (const char* name : {"TKRTRAININGDATA", "TKRNAIVEBAYES", "TKRKNEARESTNEIGHBOR", "TKRRADIALBASISFUNCTIONNETWORK",
                           "TKRNEURALNETWORK", "TKRNEURALNETWORKBACKPROPTRAIN", "TKRNEURALNETWORKRPROPTRAIN",
                           "TKRSELFORGANIZINGMAP", "TKRNEURON"}) {
    // The plain name holds the 24-pixel bitmap and the suffixes give the other sizes: TKRNEURON,
    // TKRNEURON16 and TKRNEURON32. Nine names make 27 bitmaps, and the three PNGs below bring the
    // total to 30 files.
    write("BITMAP", name, ".bmp", "BMP3 24 24");
    write("BITMAP", String(name) + "16", ".bmp", "BMP3 16 16");
    write("BITMAP", String(name) + "32", ".bmp", "BMP3 32 32");
  }
  write("PNG", "IRZKRREALFEATURESSTREAM", ".png", "PNG 16 16");
  write("PNG", "IRZKRREALTRAININGSTREAM", ".png", "PNG 16 16");
  write("PNG", "TMINDRELTOOLBARCATEGORY", ".png", "PNG 32 32");
  for (const auto& [file, shape] : expected) {
    // The %k field is the number of distinct colours. Redirecting stderr puts any message from
    // identify into line, where the exit-status check can show it.
    FILE* pipe = popen(("identify -format '%m %w %h %k' '" + file + "' 2>&1").c_str(), "r");
    ASSERT_TRUE(pipe);
    char line[256] = {};
    // Reading one byte less than the buffer keeps the zero terminator that printing line relies
    // on.
    const size_t n = fread(line, 1, sizeof line - 1, pipe);
    EXPECT_EQ(pclose(pipe), 0) << file << ": " << line;
    std::stringstream fields(String(line, n));
    String format, width, height;
    int32_t colours = 0;
    fields >> format >> width >> height >> colours;
    // Output such as "BMP3 24 24 9" is split into fields; the first three are joined again to
    // match the shape, and the 9 is left for the colour limit.
    EXPECT_EQ(format + " " + width + " " + height, shape) << file;
    // The limit applies to the bitmaps only; the PNG glyphs may use more colours.
    if (format == "BMP3") {
      EXPECT_LE(colours, 16) << file;
    }
    // Each file has to go before the final rmdir, which removes only an empty directory.
    std::remove(file.c_str());
  }
  rmdir(folder);
}

// The unit's start-up keys the stored-sample classes by (weighted, tag of the first value).
TEST(MindrelRegistration, NeuronFactoriesKeyedByWeightingAndFirstTag) {
  // A null Class marks a key that must not be registered. Extended and double tags share the real
  // class, and the 8-bit and 16-bit tags share the byte class, while vaInt32 has no entry.
  const struct {
    bool Weighted;
    TValueType Tag;
    TClass Class;
  } keys[] = {
      {false, vaExtended, TKRKNearestNeighborTrainRealDataItem::ClassInfo()},
      {false, vaDouble, TKRKNearestNeighborTrainRealDataItem::ClassInfo()},
      {false, vaInt8, TKRKNearestNeighborTrainByteDataItem::ClassInfo()},
      {false, vaInt16, TKRKNearestNeighborTrainByteDataItem::ClassInfo()},
      {true, vaExtended, TKRKNearestNeighborTrainRealWeightedDataItem::ClassInfo()},
      {true, vaDouble, TKRKNearestNeighborTrainRealWeightedDataItem::ClassInfo()},
      {true, vaInt8, TKRKNearestNeighborTrainByteWeightedDataItem::ClassInfo()},
      {true, vaInt16, TKRKNearestNeighborTrainByteWeightedDataItem::ClassInfo()},
      {false, vaInt32, nullptr},
      {true, vaNull, nullptr},
  };
  // The network's neuron classes stand in the same places.
  const std::pair<TClass, TClass> network[] = {
      {TKRKNearestNeighborTrainRealDataItem::ClassInfo(), TKRRadialBasisFunctionRealNeuron::ClassInfo()},
      {TKRKNearestNeighborTrainByteDataItem::ClassInfo(), TKRRadialBasisFunctionByteNeuron::ClassInfo()},
      {TKRKNearestNeighborTrainRealWeightedDataItem::ClassInfo(),
       TKRRadialBasisFunctionWeightedRealNeuron::ClassInfo()},
      {TKRKNearestNeighborTrainByteWeightedDataItem::ClassInfo(),
       TKRRadialBasisFunctionWeightedByteNeuron::ClassInfo()},
      {nullptr, nullptr},
  };
  for (const auto& k : keys) {
    TClass found = nullptr;
    // The return value must agree with the table, and on a miss found must still be null.
    EXPECT_EQ(TKRKNearestNeighborNeuronFactory::GetClass(KRKNearestNeighborNeuronKey(k.Weighted, k.Tag), found),
              k.Class != nullptr);
    EXPECT_EQ(found, k.Class) << k.Weighted << " " << int(k.Tag);
    TClass neuron = nullptr;
    // The result is ignored because neuron starts as null, so the comparison below also reveals a
    // miss.
    TKRRadialBasisFunctionNeuronFactory::GetClass(KRRadialBasisFunctionNeuronKey(k.Weighted, k.Tag), neuron);
    // The expected sample class selects the network's counterpart: (true, vaInt8) gives the
    // weighted byte item and therefore TKRRadialBasisFunctionWeightedByteNeuron. The null pair at
    // the end of the table makes unregistered keys match too, so they are checked for a null
    // neuron instead of being skipped.
    for (const auto& [knn, rbf] : network)
      if (knn == k.Class) {
        EXPECT_EQ(neuron, rbf) << k.Weighted << " " << int(k.Tag);
      }
  }
}

} // namespace
} // namespace Korvane::Testing
