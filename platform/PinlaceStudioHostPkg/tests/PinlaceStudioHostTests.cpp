// The hosting stand-in: the channel association of every external component
// and of nothing else, channels of a given class, and what the host publishes.
#include <cstdio>
#include <cstring>
#include <set>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Korvane.Filer.h"
#include "Korvane.Json.h"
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

// A saved host reads back with every channel of its own class and name: the
// channel classes were in no class registry, so the classic stream refused
// the first channel ("... is no item of TPinlaceStudioChannel") and the
// document form raised "Class ... not found", and the host did not load.
TEST(PinlaceStudioHost, ASavedHostReadsBackEveryChannelOfItsClassThroughBothForms) {
  TPinlaceStudio* host = TPinlaceStudio::Create(nullptr);
  host->SetName("Host");
  host->SetFileName("/tmp/Diagramme \u00e9t\u00e9 \u03a9.rzx");
  std::vector<String> classes;
  for (const String& name : ExternalClassNames()) {
    TPinlaceStudioChannelClass cls = nullptr;
    ASSERT_TRUE(GetPinlaceChannelAssociation(name, cls)) << name;
    host->Channels()->Add(cls)->SetComponentName(name.substr(1) + "\u00fc1");
    classes.push_back(cls->ClassName());
  }
  host->Channels()->Add(TPinlaceStudioChannel::ClassInfo())->SetComponentName("Plain");
  classes.push_back("TPinlaceStudioChannel");
  auto same = [&](TPinlaceStudio* ACopy) {
    EXPECT_EQ(ACopy->FileName(), host->FileName());
    ASSERT_EQ(ACopy->Channels()->Count(), host->Channels()->Count());
    for (int32_t i = 0; i < ACopy->Channels()->Count(); ++i) {
      EXPECT_EQ(ACopy->Channels()->Items(i)->ClassType(), host->Channels()->Items(i)->ClassType()) << i;
      EXPECT_EQ(ACopy->Channels()->Items(i)->ComponentName(), host->Channels()->Items(i)->ComponentName()) << i;
    }
  };
  {
    SCOPED_TRACE("classic stream");
    TBytesStream written;
    TWriter(&written).WriteRootComponent(host);
    TPinlaceStudio* copy = TPinlaceStudio::Create(nullptr);
    TBytesStream in(written.Bytes());
    EXPECT_NO_THROW(TReader(&in).ReadRootComponent(copy));
    same(copy);
    copy->Free();
  }
  {
    SCOPED_TRACE("document");
    const String json = TJsonSerialize::ToJson(host)->ToJson(true);
    // The file as jq reads it: each channel under its class name.
    char path[] = "/tmp/PinlaceStudioHostXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, json.data(), json.size()), ssize_t(json.size()));
    close(fd);
    FILE* jq = popen((String("jq -r '.TPinlaceStudio.Channels[] | keys[0]' ") + path).c_str(), "r");
    ASSERT_NE(jq, nullptr);
    std::vector<String> listed;
    char line[256];
    while (fgets(line, sizeof line, jq)) listed.emplace_back(line, strcspn(line, "\n"));
    EXPECT_EQ(pclose(jq), 0);
    unlink(path);
    EXPECT_EQ(listed, classes);
    TPinlaceStudio* copy = TPinlaceStudio::Create(nullptr);
    EXPECT_NO_THROW(TJsonSerialize::FromJson(TJson::Parse(json).Get(), copy));
    same(copy);
    copy->Free();
  }
  host->Free();
}

// Assigning channels (the published Channels' setter) copies each channel of
// its class with its name: the collection's own Assign made plain channels
// and raised "Cannot assign a TWYExternalRealInputChannel to a
// TPinlaceStudioChannel", leaving one empty channel behind.
TEST(PinlaceStudioHost, AssignedChannelsKeepTheirClassesAndNames) {
  TPinlaceStudio* source = TPinlaceStudio::Create(nullptr);
  TPinlaceStudio* dest = TPinlaceStudio::Create(nullptr);
  for (const char* name : {"TWYExternalRealInput", "TWYExternalDateValueOutput", "TWYExternalRawOutput"}) {
    TPinlaceStudioChannelClass cls = nullptr;
    ASSERT_TRUE(GetPinlaceChannelAssociation(name, cls)) << name;
    source->Channels()->Add(cls)->SetComponentName(String(name).substr(11));
  }
  source->Channels()->Add(TPinlaceStudioChannel::ClassInfo())->SetComponentName("Plain");
  dest->Channels()->Add(TPinlaceStudioChannel::ClassInfo())->SetComponentName("Old");
  EXPECT_NO_THROW(dest->SetChannels(source->Channels()));
  ASSERT_EQ(dest->Channels()->Count(), source->Channels()->Count());
  for (int32_t i = 0; i < dest->Channels()->Count(); ++i) {
    EXPECT_EQ(dest->Channels()->Items(i)->ClassType(), source->Channels()->Items(i)->ClassType()) << i;
    EXPECT_EQ(dest->Channels()->Items(i)->ComponentName(), source->Channels()->Items(i)->ComponentName()) << i;
    EXPECT_NE(dest->Channels()->Items(i), source->Channels()->Items(i));
  }
  source->Free();
  dest->Free();
}

} // namespace
} // namespace Korvane
