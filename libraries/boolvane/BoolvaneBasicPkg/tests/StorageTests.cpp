// A diagram of every logic component, each property away from its default
// and wires into gate inputs beyond the first two, stored (each item checked
// with jq), read back into components made anew in document order as the
// loaders read it, and stored again unchanged.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BitsTestSupport.h"
#include "JsonTestSupport.h"
#include "Korvane.Json.h"
#include "Korvane.Serialization.h"
#include "QBBasicLogic.h"
#include "QBFlipFlops.h"
#include "QBGenericLogic.h"
#include "QBMultiInputLogic.h"
#include "RZRegistry.h"
#include "System.Classes.h"

namespace Korvane::Testing {
namespace {

struct TStoredRoot {
  TStoredRoot() : Root(TComponent::Create(nullptr)) { Root->SetName("Form1"); }
  ~TStoredRoot() { Root->Free(); }
  // Made as a loader makes an item before reading it, when ALoading.
  template <class T> T* Make(const char* AName, bool ALoading) {
    TComponentState state;
    if (ALoading) state.Include(csLoading);
    TComponentCreationScope scope(state);
    T* component = T::Create(Root);
    component->SetName(AName);
    return component;
  }
  TComponent* Root;
};

struct TDiagram {
  TDiagram(TStoredRoot& ARoot, bool ALoading)
      : Source(ARoot.Make<TQBSource>("Source1", ALoading)), Gate(ARoot.Make<TQBXor>("Xor1", ALoading)),
        Inverter(ARoot.Make<TQBInverter>("Inverter1", ALoading)), Flip(ARoot.Make<TQBTFlipFlop>("Flip1", ALoading)),
        Logic(ARoot.Make<TQBGenericLogic>("Logic1", ALoading)), Sink(ARoot.Make<TQBSink>("Sink1", ALoading)) {}
  // Document order: each item before the ones it drives.
  std::vector<TComponent*> Items() const { return {Source, Gate, Inverter, Flip, Logic, Sink}; }
  TQBSource* Source;
  TQBXor* Gate;
  TQBInverter* Inverter;
  TQBTFlipFlop* Flip;
  TQBGenericLogic* Logic;
  TQBSink* Sink;
};

TEST(StoredLogic, EveryPropertyAndWireComesBackAsStored) {
  std::vector<std::string> stored;
  {
    TStoredRoot root;
    TDiagram d(root, false);
    d.Source->SetValue(true);
    d.Gate->SetInputCount(5);
    d.Flip->SetClockMode(cmFalling);
    d.Logic->SetEnabled(false);
    d.Logic->SetSynchronizeType(stSingleBuffer);
    d.Sink->SetSynchronizeType(stQueue);
    ASSERT_TRUE(d.Source->OutputPin()->Connect(d.Flip->SetPin()));
    ASSERT_TRUE(d.Source->OutputPin()->Connect(d.Gate->Input(4)));
    ASSERT_TRUE(d.Gate->OutputPin()->Connect(d.Inverter->InputPin()));
    ASSERT_TRUE(d.Inverter->OutputPin()->Connect(d.Flip->ClockPin()));
    ASSERT_TRUE(d.Gate->OutputPin()->Connect(d.Flip->TInputPin()));
    ASSERT_TRUE(d.Flip->InvertedOutputPin()->Connect(d.Logic->InputPin()));
    ASSERT_TRUE(d.Logic->OutputPin()->Connect(d.Sink->InputPin()));
    for (TComponent* c : d.Items()) stored.push_back(TJsonSerialize::ToJsonText(c));
  }
  // What each item holds, as jq reads it.
  const std::pair<const char*, const char*> checks[] = {
      {".TQBSource | [.Value, .OutputPin.Links]", R"([true,["Flip1.SetPin","Xor1.Pin4"]])"},
      {".TQBXor | [.InputPins.Count, .OutputPin.Links]", R"([5,["Inverter1.InputPin","Flip1.TInputPin"]])"},
      {".TQBInverter.OutputPin.Links", R"(["Flip1.ClockPin"])"},
      {".TQBTFlipFlop | [.ClockMode, .InvertedOutputPin.Links, (.OutputPin | has(\"Links\"))]",
       R"(["cmFalling",["Logic1.InputPin"],false])"},
      {".TQBGenericLogic | [.Enabled, .SynchronizeType, .OutputPin.Links]",
       R"([false,"stSingleBuffer",["Sink1.InputPin"]])"},
      {".TQBSink.SynchronizeType", R"("stQueue")"},
  };
  ASSERT_EQ(stored.size(), std::size(checks));
  for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(Jq(stored[i], checks[i].first), checks[i].second) << stored[i];

  TStoredRoot root;
  TDiagram d(root, true);
  {
    TGlobalLoadingScope loading; // the items' Loaded when it ends
    const std::vector<TComponent*> items = d.Items();
    for (size_t i = 0; i < items.size(); ++i)
      TSerialize::Deserialize(TJson::CreateReader(TJson::Parse(stored[i]).Get()).Get(), ClassOf<TComponent>(),
                              items[i], root.Root);
    RZCheckUnloadedLinks();
  }
  EXPECT_EQ(RZGetPendingLinkCount(), 0);
  EXPECT_TRUE(d.Source->Value());
  EXPECT_EQ(d.Gate->InputPins()->GetCount(), 5);
  EXPECT_EQ(d.Flip->ClockMode(), cmFalling);
  EXPECT_FALSE(d.Logic->Enabled());
  EXPECT_EQ(d.Logic->SynchronizeType(), stSingleBuffer);
  EXPECT_EQ(d.Sink->SynchronizeType(), stQueue);
  EXPECT_TRUE(d.Source->OutputPin()->IsConnectedTo(d.Gate->Input(4))) << "a wire into an input beyond the first two";
  EXPECT_TRUE(d.Inverter->OutputPin()->IsConnectedTo(d.Flip->ClockPin()));
  EXPECT_TRUE(d.Logic->OutputPin()->IsConnectedTo(d.Sink->InputPin()));
  const std::vector<TComponent*> items = d.Items();
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(std::string(TJsonSerialize::ToJsonText(items[i])), stored[i]);
  // The run that starts: the source's True set the flip-flop and reached the
  // gate, whose 1 is T; the inverter's 0 on the clock is no falling edge.
  EXPECT_EQ(Str(d.Gate->OutputPin()->Value()), "1");
  EXPECT_EQ(Str(d.Flip->OutputPin()->Value()), "1");
  EXPECT_EQ(Str(d.Flip->InvertedOutputPin()->Value()), "0");
  EXPECT_FALSE(d.Sink->Value()) << "the disabled generic logic passes the inverted output's 0";
}

} // namespace
} // namespace Korvane::Testing
