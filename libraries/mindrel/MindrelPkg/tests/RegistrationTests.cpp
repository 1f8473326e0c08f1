// What the package registers: its components under their categories, the
// categories themselves, the two stream types with their glyphs, the
// features converter; published defaults agree with the fields.
#include <gtest/gtest.h>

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
#include "System.Resources.h"

namespace Korvane::Testing {
namespace {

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
    if (!c.Alternate) {
      EXPECT_FALSE(alternate) << c.Name;
      continue;
    }
    ASSERT_TRUE(alternate && image) << c.Name;
    EXPECT_EQ(alternate->Categories(), std::vector<TClassCategoryClass>{c.Alternate}) << c.Name;
    EXPECT_EQ(image->Category(), c.Alternate) << c.Name;
  }
  EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{});
  EXPECT_EQ(pintest::FindUnnameablePins(), std::vector<String>{});

  EXPECT_EQ(RZGetStreamTypeNameFromID(IRZKRRealFeaturesStream::IID), "IRZKRRealFeaturesStream");
  EXPECT_EQ(RZGetStreamTypeNameFromID(IRZKRRealTrainingStream::IID), "IRZKRRealTrainingStream");
  EXPECT_EQ(RZGetStreamTypeNameFromID(IRZKRFeaturesStream::IID), "") << "the parent streams are not registered";
  EXPECT_EQ(RZGetConverter(IRZWYRealStream::IID, IRZKRRealFeaturesStream::IID),
            TWYRZRealToRealFeaturesFormatConverter::ClassInfo());
  const HMODULE module = TKRNaiveBayes::ClassInfo()->Module();
  for (const char* name : {"IRZKRREALFEATURESSTREAM", "IRZKRREALTRAININGSTREAM", "TMINDRELTOOLBARCATEGORY"}) {
    std::span<const uint8_t> data;
    EXPECT_TRUE(FindResource(module, "PNG", name, data)) << name;
  }
}

// The unit's start-up keys the stored-sample classes by (weighted, tag of the first value).
TEST(MindrelRegistration, NeuronFactoriesKeyedByWeightingAndFirstTag) {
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
    EXPECT_EQ(TKRKNearestNeighborNeuronFactory::GetClass(KRKNearestNeighborNeuronKey(k.Weighted, k.Tag), found),
              k.Class != nullptr);
    EXPECT_EQ(found, k.Class) << k.Weighted << " " << int(k.Tag);
    TClass neuron = nullptr;
    TKRRadialBasisFunctionNeuronFactory::GetClass(KRRadialBasisFunctionNeuronKey(k.Weighted, k.Tag), neuron);
    for (const auto& [knn, rbf] : network)
      if (knn == k.Class) {
        EXPECT_EQ(neuron, rbf) << k.Weighted << " " << int(k.Tag);
      }
  }
}

} // namespace
} // namespace Korvane::Testing
