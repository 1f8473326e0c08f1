// The hosting stand-in: the channel association of every external component
// and of nothing else, channels of a given class, and what the host publishes.
#include <set>

#include <gtest/gtest.h>

#include "Korvane.PropertyAttributes.h"
#include "PinlaceStudioHost.h"
#include "WYExternalKinds.h"

namespace Korvane {
namespace {

// The external components' class names, from their package's own table.
std::vector<String> ExternalClassNames() {
  std::vector<String> out;
#define NAMES_BUFFER(Kind, ...) out.push_back("TWYExternal" #Kind "Input"), out.push_back("TWYExternal" #Kind "Output");
#define NAMES_VALUE(Kind, ...)                                                                                       \
  out.push_back("TWYExternal" #Kind "ValueInput"), out.push_back("TWYExternal" #Kind "ValueOutput");
  WY_EXTERNAL_BUFFER_KINDS(NAMES_BUFFER)
  WY_EXTERNAL_VALUE_TYPES(NAMES_VALUE)
  return out;
}

TEST(PinlaceStudioHost, EachExternalComponentHasAChannelClassOfItsOwnAndNoOtherClassHasOne) {
  const std::vector<String> names = ExternalClassNames();
  ASSERT_EQ(names.size(), 34u);
  std::set<TPinlaceStudioChannelClass> seen;
  for (const String& name : names) {
    TPinlaceStudioChannelClass cls = nullptr;
    ASSERT_TRUE(GetPinlaceChannelAssociation(name, cls)) << name;
    ASSERT_NE(cls, nullptr);
    EXPECT_TRUE(cls->InheritsFrom(TPinlaceStudioChannel::ClassInfo())) << name;
    EXPECT_EQ(cls->ClassName(), name + "Channel");
    seen.insert(cls);
  }
  EXPECT_EQ(seen.size(), names.size());
  for (const char* other : {"TWYSignalGen", "TWYExternalRealInputs", "twyexternalrealinput", "", "TPinlaceStudio"}) {
    TPinlaceStudioChannelClass cls = TPinlaceStudioChannel::ClassInfo();
    EXPECT_FALSE(GetPinlaceChannelAssociation(other, cls)) << other;
    EXPECT_EQ(cls, nullptr) << other;
  }
}

TEST(PinlaceStudioHost, ChannelsOfAGivenClassKeepTheirNamesAndTheHostPublishesFileNameAndChannels) {
  TPinlaceStudio* host = TPinlaceStudio::Create(nullptr);
  TPinlaceStudioChannelClass real = nullptr, text = nullptr;
  ASSERT_TRUE(GetPinlaceChannelAssociation("TWYExternalRealInput", real));
  ASSERT_TRUE(GetPinlaceChannelAssociation("TWYExternalStringValueOutput", text));
  host->Channels()->Add(real)->SetComponentName("In1");
  host->Channels()->Add(text)->SetComponentName("Out1");
  ASSERT_EQ(host->Channels()->Count(), 2);
  EXPECT_EQ(host->Channels()->Items(0)->ClassType(), real);
  EXPECT_EQ(host->Channels()->Items(1)->ClassType(), text);
  EXPECT_EQ(host->Channels()->Items(1)->ComponentName(), "Out1");
  host->Channels()->Delete(0);
  EXPECT_EQ(host->Channels()->Items(0)->ComponentName(), "Out1");

  const TPublishedProperty* file = FindPublishedProperty(TPinlaceStudio::ClassInfo(), "FileName");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->PropType(), TAttributedFileNameAlias::Info());
  EXPECT_EQ(GetFileNameFilterDefaultExt(file), (TFileNameFilterDefaultExt{"Diagram files|*.rzx|All files|*.*", "rzx"}));
  EXPECT_NE(FindPublishedProperty(TPinlaceStudio::ClassInfo(), "Channels"), nullptr);
  EXPECT_NE(FindPublishedProperty(TPinlaceStudioChannel::ClassInfo(), "ComponentName"), nullptr);
  host->Free();
}

} // namespace
} // namespace Korvane
