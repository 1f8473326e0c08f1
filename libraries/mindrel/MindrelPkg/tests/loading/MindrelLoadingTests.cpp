// MindrelPkg loaded at run time (this program does not link it) beside a
// package of its user's, and unloaded again: every registration the two
// made goes with them, the stream types and the converter included, and the
// next load registers as the first did.
#include <gtest/gtest.h>

#include <fstream>

#include "KRKNearestNeighbor.h"
#include "KRRadialBasisFunctionNetwork.h"
#include "KRStreamTypes.h"
#include "System.Modules.h"

namespace Korvane::Testing {
namespace {

String Folder() {
  const String self = GetModuleFileName(MainInstance());
  return self.substr(0, self.rfind('/'));
}

bool Mapped(const String& AFile) {
  std::ifstream maps("/proc/self/maps");
  for (String line; std::getline(maps, line);)
    if (line.find(AFile) != String::npos) return true;
  return false;
}

struct TSeen {
  bool Streams, Converter, Components, KnnNeurons, RbfNeurons, ExtraKnn, ExtraRbf;
  bool operator==(const TSeen&) const = default;
};

TSeen Seen() {
  TClass c = nullptr;
  return TSeen{
      RZGetStreamTypeNameFromID(IRZKRRealFeaturesStream::IID) == "IRZKRRealFeaturesStream" &&
          RZGetStreamTypeNameFromID(IRZKRRealTrainingStream::IID) == "IRZKRRealTrainingStream",
      RZGetConverter(IRZWYRealStream::IID, IRZKRRealFeaturesStream::IID) != nullptr,
      GetClass("TKRKNearestNeighbor") != nullptr && GetClass("TKRRadialBasisFunctionNetwork") != nullptr,
      TKRKNearestNeighborNeuronFactory::GetClass(KRKNearestNeighborNeuronKey(true, vaInt8), c),
      TKRRadialBasisFunctionNeuronFactory::GetClass(KRRadialBasisFunctionNeuronKey(true, vaDouble), c),
      TKRKNearestNeighborNeuronFactory::GetClass(KRKNearestNeighborNeuronKey(false, vaInt32), c),
      TKRRadialBasisFunctionNeuronFactory::GetClass(KRRadialBasisFunctionNeuronKey(false, vaInt32), c),
  };
}

TEST(MindrelLoading, UnloadingWithdrawsWhatThePackagesRegistered) {
  const TSeen none{false, false, false, false, false, false, false};
  ASSERT_EQ(Seen(), none) << "nothing before the first load";
  for (int32_t round = 1; round <= 2; ++round) {
    SCOPED_TRACE(testing::Message() << "load " << round);
    const HMODULE h = LoadPackage(Folder() + "/libMindrelTestNeuronPkg.so");
    ASSERT_TRUE(h);
    reinterpret_cast<void (*)()>(GetProcAddress(h, "MindrelTestNeuronPkg_Register"))();
    EXPECT_EQ(Seen(), (TSeen{true, true, true, true, true, true, true}));
    UnloadPackage(h);
    EXPECT_FALSE(Mapped("/libMindrelPkg.so")) << "MindrelPkg went with the package";
    EXPECT_EQ(Seen(), none);
  }
}

} // namespace
} // namespace Korvane::Testing
