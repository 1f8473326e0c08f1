// Stored Remote OPC Server components: every property of the component, its
// groups and its points comes back, and each wire into or out of a point
// reopens on that point's pin. A point holds a name no other pin of its
// component holds: one added without a name gets a free one, and a rename
// onto another point's name (in any group) is refused; a file stored with
// unnamed points still loads as it did.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Korvane.Json.h"
#include "Korvane.MainThread.h"
#include "Korvane.Serialization.h"
#include "MZOPCGroup.h"
#include "RZRegistry.h"

namespace Korvane::OPCTest {
namespace {

// A diagram's root with one Remote OPC Server, stored and read as a diagram
// stores and reads a component's instance. The component stays disabled, so
// nothing connects.
struct TOPCDiagram {
  TOPCDiagram() {
    MZOPCGroup::RegisterPkg();
    Root->SetName("Form1");
    Server = TMZOPCRemoteServer::Create(Root.get());
    Server->SetName("OPC");
    Server->SetEnabled(false);
  }
  ~TOPCDiagram() { ProcessMainThreadExecuteQueueAll(); }
  String Store() const {
    Ref<IWriter> writer = TJson::CreateWriter();
    TSerializeOptions options;
    options.Include(ComponentType);
    TSerialize::Serialize(Server, writer.Get(), nullptr, options);
    return writer->Element()->ToJson(false);
  }
  void Read(const String& AText) {
    {
      TGlobalLoadingScope loading;
      TSerialize::Deserialize(TJson::CreateReader(TJson::Parse(AText).Get()).Get(), ClassOf<TComponent>(), Server,
                              Root.get());
    }
    RZCheckUnloadedLinks();
    EXPECT_EQ(RZGetPendingLinkCount(), 0);
    RZClearPendingLinks();
  }
  TMZOPCGroup* Group(int32_t AIndex) const { return Server->Groups()->GetItem(AIndex); }
  template <class P> P* Point(int32_t AGroup, int32_t AIndex) const {
    return static_cast<P*>(Group(AGroup)->Points()->GetItem(AIndex));
  }
  template <class P> P* Add(int32_t AGroup, const char* AItem) {
    auto* p = static_cast<P*>(Group(AGroup)->Points()->Add(P::ClassInfo()));
    p->SetItemName(AItem);
    return p;
  }
  // The wires of TWiredOPCDiagram: each read point of the second group to a
  // write point of the first, crosswise.
  std::vector<std::pair<TRZBasicPin*, TRZBasicPin*>> Wires() const {
    return {{Point<TMZOPCReadRealPoint>(1, 0)->OutputPin(), Point<TMZOPCWriteRealPoint>(0, 1)->InputPin()},
            {Point<TMZOPCReadRealPoint>(1, 1)->OutputPin(), Point<TMZOPCWriteRealPoint>(0, 0)->InputPin()}};
  }
  TOwnedObject<TComponent> Root{TComponent::Create(nullptr)};
  TMZOPCRemoteServer* Server;
};

// Two groups with points of several kinds added without names, wired.
struct TWiredOPCDiagram : TOPCDiagram {
  TWiredOPCDiagram() {
    Server->SetComputerName("PLANT7");
    Server->SetServerName("Plant.Remote.1");
    auto* fast = Server->Groups()->Add();
    fast->SetName("Fast");
    fast->SetUpdateRate(250);
    auto* slow = Server->Groups()->Add();
    slow->SetName("Slow");
    slow->SetUpdateRate(0);
    slow->SetEnabled(false);
    Add<TMZOPCWriteRealPoint>(0, "Plant.Real8");
    Add<TMZOPCWriteRealPoint>(0, "Plant.Real4");
    Add<TMZOPCReadWriteStringArrayPoint>(0, "Plant.Strings");
    Add<TMZOPCReadRealPoint>(1, "Plant.Real4");
    Add<TMZOPCReadRealPoint>(1, "Plant.Real8");
    Add<TMZOPCWriteBooleanPoint>(1, "Plant.Bool");
    for (const auto& [from, to] : Wires()) EXPECT_TRUE(from->Connect(to));
  }
};

void ExpectTheWiredDiagram(const TOPCDiagram& ADiagram) {
  TMZOPCRemoteServer* s = ADiagram.Server;
  EXPECT_FALSE(s->Enabled());
  EXPECT_EQ(s->ComputerName(), "PLANT7");
  EXPECT_EQ(s->ServerName(), "Plant.Remote.1");
  ASSERT_EQ(s->Groups()->GetCount(), 2);
  EXPECT_EQ(ADiagram.Group(0)->Name(), "Fast");
  EXPECT_EQ(ADiagram.Group(0)->UpdateRate(), 250u);
  EXPECT_TRUE(ADiagram.Group(0)->Enabled());
  EXPECT_EQ(ADiagram.Group(1)->Name(), "Slow");
  EXPECT_EQ(ADiagram.Group(1)->UpdateRate(), 0u);
  EXPECT_FALSE(ADiagram.Group(1)->Enabled());
  const std::vector<std::vector<std::pair<TClass, const char*>>> points{
      {{TMZOPCWriteRealPoint::ClassInfo(), "Plant.Real8"},
       {TMZOPCWriteRealPoint::ClassInfo(), "Plant.Real4"},
       {TMZOPCReadWriteStringArrayPoint::ClassInfo(), "Plant.Strings"}},
      {{TMZOPCReadRealPoint::ClassInfo(), "Plant.Real4"},
       {TMZOPCReadRealPoint::ClassInfo(), "Plant.Real8"},
       {TMZOPCWriteBooleanPoint::ClassInfo(), "Plant.Bool"}}};
  for (int32_t g = 0; g < 2; ++g) {
    TMZOPCPoints* got = ADiagram.Group(g)->Points();
    ASSERT_EQ(got->GetCount(), int32_t(points[g].size()));
    for (int32_t i = 0; i < got->GetCount(); ++i) {
      EXPECT_EQ(got->GetItem(i)->ClassType(), points[g][i].first) << g << "/" << i;
      EXPECT_EQ(got->GetItem(i)->ItemName(), points[g][i].second) << g << "/" << i;
    }
  }
  for (const auto& [from, to] : ADiagram.Wires()) {
    EXPECT_TRUE(from->IsConnectedTo(to)) << from->GetName() << " - " << to->GetName();
    EXPECT_EQ(from->GetConnectedCount(), 1) << from->GetName();
    EXPECT_EQ(to->GetConnectedCount(), 1) << to->GetName();
  }
}

// Points added without names all had the pins "InputPin", "OutputPin" or
// "StatePin", and a diagram stores a wire by its far pin's name: the two
// wires into the write points both reopened on the first write point (the
// values meant for one plant item written to another).
TEST(OPCStorage, EveryPropertyAndWireReopens) {
  String stored;
  {
    TWiredOPCDiagram diagram;
    ExpectTheWiredDiagram(diagram);
    stored = diagram.Store();
  }
  TOPCDiagram diagram;
  diagram.Read(stored);
  ExpectTheWiredDiagram(diagram);
  EXPECT_EQ(diagram.Store(), stored);
}

// Each point's pin takes the point's name; names stay apart across the groups.
TEST(OPCStorage, PointNamesAreKeptApartAcrossTheGroups) {
  TOPCDiagram diagram;
  diagram.Server->Groups()->Add();
  diagram.Server->Groups()->Add();
  auto* w = diagram.Add<TMZOPCWriteRealPoint>(0, "Plant.Real8");
  auto* r = diagram.Add<TMZOPCReadRealPoint>(0, "Plant.Real8");
  auto* rw = diagram.Add<TMZOPCReadWriteIntegerPoint>(1, "Plant.Int4");
  EXPECT_FALSE(w->Name().empty());
  EXPECT_FALSE(r->Name().empty());
  EXPECT_FALSE(rw->Name().empty());
  EXPECT_EQ(w->InputPin()->GetName(), w->Name());
  EXPECT_EQ(r->OutputPin()->GetName(), r->Name());
  EXPECT_EQ(rw->StatePin()->GetName(), rw->Name());
  EXPECT_NE(rw->Name(), w->Name());
  EXPECT_NE(rw->Name(), r->Name());
  // A name a point of another group holds is refused, as one of the same group is.
  w->SetName("Level");
  EXPECT_THROW(rw->SetName("level"), EComponentError);
  EXPECT_THROW(r->SetName("Level"), EComponentError);
  EXPECT_NE(rw->Name(), "level");
  EXPECT_EQ(rw->StatePin()->GetName(), rw->Name());
  // An emptied name is given a free one back.
  rw->SetName("");
  EXPECT_FALSE(rw->Name().empty());
  EXPECT_NE(rw->Name(), "Level");
  EXPECT_EQ(rw->StatePin()->GetName(), rw->Name());
}

// A file stored while points had no names (every wire into them named
// "OPC.InputPin") loads as before: the points keep their empty names and the
// wire finds the first such pin.
TEST(OPCStorage, AFileWithUnnamedPointsLoadsAsBefore) {
  const char* stored =
      R"({"TMZOPCRemoteServer":{"Enabled":false,"Groups":{"*":[)"
      R"({"TMZOPCGroup":{"Name":"","Points":{"*":[)"
      R"({"TMZOPCWriteRealPoint":{"Name":"","ItemName":"Plant.Real8","InputPin":{}}},)"
      R"({"TMZOPCReadRealPoint":{"Name":"","ItemName":"Plant.Real4","OutputPin":{"Links":["OPC.InputPin"]}}}]}}}]}}})";
  TOPCDiagram diagram;
  diagram.Read(stored);
  auto* w = diagram.Point<TMZOPCWriteRealPoint>(0, 0);
  auto* r = diagram.Point<TMZOPCReadRealPoint>(0, 1);
  EXPECT_EQ(w->Name(), "");
  EXPECT_EQ(r->Name(), "");
  EXPECT_TRUE(r->OutputPin()->IsConnectedTo(w->InputPin()));
}

} // namespace
} // namespace Korvane::OPCTest
