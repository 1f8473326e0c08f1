// The Remote OPC Server component with groups and typed points against the
// fake OPC DA server: connecting and its texts, values both ways, the
// fall-back subscription, re-created groups, shutdown and reported writes.
#include <gtest/gtest.h>

#include <thread>

#include "Korvane.Categories.Regulo.h"
#include "Korvane.Design.Components.h"
#include "Korvane.MainThread.h"
#include "MZOPCGroup.h"
#include "OPCFakeServer.h"

namespace Korvane::OPCTest {
namespace {

struct TErrors {
  std::vector<std::pair<String, int32_t>> Seen;
  void OnError(TObject*, const String& AText, int32_t ACode, bool& AHandled) {
    Seen.push_back({AText, ACode});
    AHandled = true;
  }
};

class OPCComponent : public ::testing::Test {
protected:
  void SetUp() override {
    Fake = World.Server();
    Server->SetOnError(TWYErrorEvent(&Errors, &TErrors::OnError));
  }
  void TearDown() override { ProcessMainThreadExecuteQueueAll(); }
  template <class P> P* AddPoint(TMZOPCGroup* AGroup, const char* AItem) {
    auto* p = static_cast<P*>(AGroup->Points()->Add(P::ClassInfo()));
    p->SetItemName(AItem);
    return p;
  }
  TMZOPCGroup* AddGroup(uint32_t ARate) {
    auto* g = Server->Groups()->Add();
    g->SetUpdateRate(ARate);
    return g;
  }
  String ConnectError() {
    try {
      Server->Connect();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "(connected)";
  }

  TFakeOPCWorld World;
  Ref<TFakeServer> Fake;
  TErrors Errors;
  TOwnedObject<TMZOPCRemoteServer> Server{TMZOPCRemoteServer::Create(nullptr)};
};

TEST_F(OPCComponent, ConnectingAndItsTexts) {
  Server->SetEnabled(false);
  EXPECT_EQ(ConnectError(), "(connected)"); // no ServerName: nothing happens
  EXPECT_FALSE(Server->Connected());
  const std::pair<const char*, const char*> cases[] = {{"", "Nowhere.OPC.1"}, {"FARAWAY", KFakeProgID}};
  for (const auto& [computer, progID] : cases) {
    Server->SetComputerName(computer);
    Server->SetServerName(progID);
    EXPECT_EQ(ConnectError(), "Exception : Failed to Connect to Server - Failed to Connect to Server") << computer;
    EXPECT_FALSE(Server->Connected());
  }
  EXPECT_THROW(Server->SetEnabled(true), Exception); // connects, and fails
  // At run time a loaded component reports the failure once and raises nothing.
  Errors.Seen.clear();
  Server->Loaded();
  ProcessMainThreadExecuteQueueAll();
  ASSERT_EQ(Errors.Seen.size(), 1u);
  EXPECT_EQ(Errors.Seen[0].first, "Exception : Failed to Connect to Server - Failed to Connect to Server");
  EXPECT_FALSE(Server->Connected());
}

TEST_F(OPCComponent, ValuesBothWaysAndTheFallBackSubscription) {
  Fake->SetCallbackLimit(1);
  TMZOPCGroup* fast = AddGroup(100);
  TMZOPCGroup* slow = AddGroup(500);
  auto* r1 = AddPoint<TMZOPCReadRealPoint>(fast, "Plant.Real8");
  auto* r2 = AddPoint<TMZOPCReadStringPoint>(fast, "Plant.String");
  auto* w = AddPoint<TMZOPCWriteRealPoint>(fast, "Plant.Real8");
  auto* rw = AddPoint<TMZOPCReadWriteIntegerPoint>(slow, "Plant.Int4");
  auto* wa = AddPoint<TMZOPCWriteRealArrayPoint>(slow, "Plant.Real8Array");
  AddPoint<TMZOPCReadBooleanPoint>(slow, ""); // skipped
  Server->SetServerName(KFakeProgID);
  Server->Connect();
  ASSERT_TRUE(Server->Connected());
  EXPECT_TRUE(fast->Active() && slow->Active());
  EXPECT_EQ(Fake->GroupsAdded(), 2u);
  EXPECT_EQ(r1->SubscriptionVersion(), 2);
  EXPECT_EQ(r2->SubscriptionVersion(), 1); // the group took one callback only
  EXPECT_EQ(r2->OutputPin()->GetValue(), "Kessel"); // primed

  Fake->ChangeValue("Plant.String", OleVariant("Kessel 2"), 0x45, 133563186000000000ull);
  EXPECT_EQ(r2->OutputPin()->GetValue(), "Kessel 2");
  EXPECT_EQ(r2->Quality(), 0x40);
  Fake->ChangeValue("Plant.Real8", OleVariant(7.25), 0xC5, 133563186000000000ull);
  EXPECT_EQ(r1->OutputPin()->GetValue(), 7.25);
  EXPECT_EQ(r1->Quality(), 0xC5);
  Fake->ChangeValue("Plant.Real8", OleVariant("not a number"), 0xC0, 0);
  EXPECT_EQ(r1->OutputPin()->GetValue(), 7.25); // dropped

  w->Send(2.5);
  rw->SetValue(-4);
  wa->Send(TRZRealList{});
  wa->Send(TRZRealList{1, 2});
  const std::vector<TFakeWrite> writes = Fake->Writes();
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[0].Value.VarType(), VT_R8);
  EXPECT_EQ(writes[1].Value.VarType(), VT_I4);
  EXPECT_EQ(writes[1].Value.AsInteger(), -4);
  EXPECT_EQ(writes[2].Value.VarType(), VT_ARRAY | VT_R8);
  EXPECT_EQ(writes[2].Value.LowBound(1), 0);
  EXPECT_EQ(writes[2].Value.HighBound(1), -1);
  EXPECT_EQ(writes[3].Value.HighBound(1), 1);
  EXPECT_EQ(rw->GetValue(), -4);

  // A new item name re-creates the whole group, with all its points.
  r1->SetItemName("Plant.Real4");
  EXPECT_EQ(Fake->GroupsAdded(), 3u);
  EXPECT_TRUE(fast->Active());
  Fake->ChangeValue("Plant.String", OleVariant("Kessel 3"), 0xC0, 133563186000000000ull);
  EXPECT_EQ(r2->OutputPin()->GetValue(), "Kessel 3");
  slow->SetUpdateRate(500); // the same rate: nothing
  EXPECT_EQ(Fake->GroupsAdded(), 3u);
  slow->SetUpdateRate(250);
  EXPECT_EQ(Fake->GroupsAdded(), 4u);
  Server->Disconnect();
  EXPECT_FALSE(fast->Active() || slow->Active());
  EXPECT_FALSE(fast->IntGroup() || slow->IntGroup());
}

TEST_F(OPCComponent, AShutdownDisconnectsAndTheNextConnectStartsAfresh) {
  TMZOPCGroup* g = AddGroup(100);
  auto* r = AddPoint<TMZOPCReadRealPoint>(g, "Plant.Real8");
  Server->SetServerName(KFakeProgID);
  Server->Connect();
  Fake->AnnounceShutdown("maintenance");
  EXPECT_FALSE(Server->Connected());
  EXPECT_FALSE(g->Active());
  EXPECT_FALSE(g->IntGroup());
  Server->Connect();
  EXPECT_TRUE(g->Active());
  Fake->ChangeValue("Plant.Real8", OleVariant(9.5), 0xC0, 133563186000000000ull);
  EXPECT_EQ(r->OutputPin()->GetValue(), 9.5);
}

TEST_F(OPCComponent, FailedWritesAndWritesToAnInactiveGroupAreReported) {
  TMZOPCGroup* g = AddGroup(100);
  auto* w = AddPoint<TMZOPCWriteIntegerPoint>(g, "Plant.Int4");
  auto* ro = AddPoint<TMZOPCWriteIntegerPoint>(g, "Plant.ReadOnly");
  Server->SetServerName(KFakeProgID);
  Server->Connect();
  Fake->FailWrites(E_ACCESSDENIED);
  w->Send(1);
  Fake->FailWrites(S_OK);
  ro->Send(2);
  w->Send(3);
  Server->Disconnect();
  w->Send(4);
  ProcessMainThreadExecuteQueueAll();
  ASSERT_EQ(Errors.Seen.size(), 3u);
  EXPECT_EQ(Errors.Seen[0].second, E_ACCESSDENIED);
  EXPECT_EQ(Errors.Seen[0].first, "Failed to write Plant.Int4 - 80070005");
  EXPECT_EQ(Errors.Seen[1].second, OPC_E_BADRIGHTS);
  EXPECT_EQ(Errors.Seen[2].first, "Write to an inactive group: Plant.Int4");
  EXPECT_EQ(Fake->Writes().size(), 1u);
}

// The fake calls back from its own thread while two threads write through points.
TEST_F(OPCComponent, ServerThreadCallbacksWhilePointsWrite) {
  TMZOPCGroup* g = AddGroup(100);
  auto* r = AddPoint<TMZOPCReadRealPoint>(g, "Plant.Real8");
  auto* w = AddPoint<TMZOPCWriteIntegerPoint>(g, "Plant.Int4");
  auto* rw = AddPoint<TMZOPCReadWriteStringPoint>(g, "Plant.String");
  Server->SetServerName(KFakeProgID);
  Server->Connect();
  constexpr int KChanges = 200;
  std::thread server([&] {
    for (int i = 1; i <= KChanges; ++i)
      Fake->ChangeValue("Plant.Real8", OleVariant(double(i)), OPC_QUALITY_GOOD, 133563186000000000ull);
  });
  std::thread writer1([&] {
    for (int i = 0; i < 100; ++i) w->Send(i);
  });
  std::thread writer2([&] {
    for (int i = 0; i < 100; ++i) rw->SetValue("t" + IntToStr(i));
  });
  server.join();
  writer1.join();
  writer2.join();
  EXPECT_EQ(r->OutputPin()->GetValue(), double(KChanges));
  EXPECT_EQ(Fake->Writes().size(), 200u);
  EXPECT_EQ(rw->GetValue(), "t99");
  ProcessMainThreadExecuteQueueAll();
  EXPECT_TRUE(Errors.Seen.empty());

  // Writes on a pin thread while the main thread re-creates the group: each
  // write reaches the server or is reported, none is lost silently.
  Fake->SetRecordWrites(true);
  const size_t before = Fake->Writes().size();
  std::thread pin([&] {
    for (int i = 0; i < 100; ++i) w->Send(i);
  });
  for (uint32_t rate = 101; rate < 111; ++rate) g->SetUpdateRate(rate);
  pin.join();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(Fake->Writes().size() - before + Errors.Seen.size(), 100u);
}

TEST(OPCPoints, BestFit) {
  struct {
    TClass Point;
    WORD Type;
    DWORD Rights;
    bool Fits;
  } const cases[] = {
      {TMZOPCReadRealArrayPoint::ClassInfo(), 0x2005, OPC_READABLE, true},
      {TMZOPCReadRealPoint::ClassInfo(), 0x2005, OPC_READABLE, false},
      {TMZOPCReadRealPoint::ClassInfo(), 0x4005, OPC_READABLE, true},
      {TMZOPCReadIntegerPoint::ClassInfo(), 3, OPC_READABLE, true},
      {TMZOPCReadInt64Point::ClassInfo(), 3, OPC_READABLE, true},
      {TMZOPCReadIntegerPoint::ClassInfo(), 20, OPC_READABLE, false},
      {TMZOPCReadInt64Point::ClassInfo(), 20, OPC_READABLE, true},
      {TMZOPCWriteBooleanPoint::ClassInfo(), 11, OPC_READABLE, false},
      {TMZOPCWriteBooleanPoint::ClassInfo(), 11, OPC_WRITEABLE, true},
      {TMZOPCReadWriteStringPoint::ClassInfo(), 8, OPC_WRITEABLE, false},
      {TMZOPCReadWriteStringPoint::ClassInfo(), 256, OPC_READABLE | OPC_WRITEABLE, true},
      {TMZOPCReadStringArrayPoint::ClassInfo(), 0x2008, OPC_READABLE, true},
      {TMZOPCReadIntegerArrayPoint::ClassInfo(), 0x2005, OPC_READABLE, false},
  };
  TOwnedObject<TMZOPCPoints> points{TMZOPCPoints::Create()};
  for (const auto& c : cases) {
    TMZOPCPoint* p = points->Add(c.Point);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->IsBestFit(c.Type, c.Rights & OPC_READABLE, c.Rights & OPC_WRITEABLE), c.Fits)
        << c.Point->ClassName() << " " << c.Type;
  }
  EXPECT_EQ(FindClass("TMZOPCReadWriteStringArrayPoint"), TMZOPCReadWriteStringArrayPoint::ClassInfo());
  EXPECT_EQ(FindClass("TMZOPCGroup"), TMZOPCGroup::ClassInfo());
}

} // namespace
} // namespace Korvane::OPCTest

namespace Korvane::OPCTest {
namespace {

TEST(OPCRegistration, CategoriesPointsAndItemClasses) {
  const std::pair<TClass, const char*> plain[] = {
      {TOPCReadToolbarCategory::ClassInfo(), "Read"},
      {TOPCWriteToolbarCategory::ClassInfo(), "Write"},
      {TOPCReadWriteToolbarCategory::ClassInfo(), "Read/Write"},
      {TOPCBooleanToolbarCategory::ClassInfo(), "Boolean"},
      {TOPCRealToolbarCategory::ClassInfo(), "Real"},
      {TOPCTextToolbarCategory::ClassInfo(), "Text"},
      {TOPCArrayToolbarCategory::ClassInfo(), "Array"},
      {TOPCInt32ToolbarCategory::ClassInfo(), "32 bit Integer"},
      {TOPCInt64ToolbarCategory::ClassInfo(), "64 bit Integer"},
      {TOPCRealArrayToolbarCategory::ClassInfo(), "Real Array"},
      {TOPCInt32ArrayToolbarCategory::ClassInfo(), "32 bit Integer Array"},
      {TOPCInt64ArrayToolbarCategory::ClassInfo(), "64 bit Integer Array"},
  };
  for (const auto& [c, name] : plain) {
    EXPECT_EQ(GetClassAttribute<NameAttribute>(c, false)->Name(), name);
    EXPECT_EQ(c->ClassParent(), TClassCategory::ClassInfo()) << name;
    EXPECT_FALSE(GetClassAttribute<AlternateCategoryAttribute>(c, false)) << name;
  }
  const struct {
    TClass Category;
    const char* Name;
    TClass Parent, Alternate;
  } control[] = {
      {TOPCReadRealControlToolbarCategory::ClassInfo(), "Read Real", TOPCRealToolbarCategory::ClassInfo(),
       TOPCReadToolbarCategory::ClassInfo()},
      {TOPCWriteTextControlToolbarCategory::ClassInfo(), "Write Text", TOPCTextToolbarCategory::ClassInfo(),
       TOPCWriteToolbarCategory::ClassInfo()},
      {TOPCReadWriteBooleanControlToolbarCategory::ClassInfo(), "Read/Write Boolean",
       TOPCBooleanToolbarCategory::ClassInfo(), TOPCReadWriteToolbarCategory::ClassInfo()},
      {TOPCReadInt32ControlToolbarCategory::ClassInfo(), "Read 32 bit Integer", TOPCInt32ToolbarCategory::ClassInfo(),
       TOPCReadToolbarCategory::ClassInfo()},
      {TOPCWriteInt64ControlToolbarCategory::ClassInfo(), "Write 64 bit Integer", TOPCInt64ToolbarCategory::ClassInfo(),
       TOPCWriteToolbarCategory::ClassInfo()},
      {TOPCReadWriteArrayControlToolbarCategory::ClassInfo(), "Read/Write Array", TOPCArrayToolbarCategory::ClassInfo(),
       TOPCReadWriteToolbarCategory::ClassInfo()},
  };
  for (const auto& c : control) {
    EXPECT_EQ(GetClassAttribute<NameAttribute>(c.Category, false)->Name(), c.Name);
    EXPECT_EQ(c.Category->ClassParent(), c.Parent) << c.Name;
    auto* alternate = GetClassAttribute<AlternateCategoryAttribute>(c.Category, false);
    ASSERT_TRUE(alternate) << c.Name;
    EXPECT_EQ(alternate->Categories(), std::vector<TClassCategoryClass>{c.Alternate}) << c.Name;
  }
  const struct {
    TClass Point;
    const char* Name;
    std::vector<TClassCategoryClass> Categories;
  } points[] = {
      {TMZOPCWriteRealPoint::ClassInfo(), "Write Real Point", {TOPCWriteRealControlToolbarCategory::ClassInfo()}},
      {TMZOPCReadInt64Point::ClassInfo(), "Read 64 Bit Integer Point", {TOPCReadInt64ControlToolbarCategory::ClassInfo()}},
      {TMZOPCReadWriteStringArrayPoint::ClassInfo(),
       "Read/Write Text Array Point",
       {TOPCReadWriteTextControlToolbarCategory::ClassInfo(), TOPCReadWriteArrayControlToolbarCategory::ClassInfo()}},
      {TMZOPCReadIntegerArrayPoint::ClassInfo(),
       "Read 32 Bit Integer Array Point",
       {TOPCReadInt32ControlToolbarCategory::ClassInfo(), TOPCReadArrayControlToolbarCategory::ClassInfo()}},
  };
  for (const auto& p : points) {
    EXPECT_EQ(GetClassAttribute<NameAttribute>(p.Point, false)->Name(), p.Name);
    auto* categories = GetClassAttribute<CategoryAttribute>(p.Point, false);
    ASSERT_TRUE(categories) << p.Name;
    EXPECT_EQ(categories->Categories(), p.Categories) << p.Name;
  }
  // The item classes stored diagrams create, in their order.
  std::vector<String> items;
  for (TClass c : GetRegisteredCollectionItemClasses())
    if (c->ClassName().rfind("TMZOPC", 0) == 0) items.push_back(c->ClassName());
  ASSERT_EQ(items.size(), 25u);
  EXPECT_EQ(items[0], "TMZOPCGroup");
  EXPECT_EQ(items[1], "TMZOPCWriteRealPoint");
  EXPECT_EQ(items[5], "TMZOPCReadIntegerPoint");
  EXPECT_EQ(items[24], "TMZOPCReadWriteStringArrayPoint");
  MZOPCGroup::RegisterPkg();
  EXPECT_EQ(GetComponentCategory(TMZOPCRemoteServer::ClassInfo()), TReguloOPCControlToolbarCategory::ClassInfo());
  EXPECT_EQ(GetClassAttribute<NameAttribute>(TMZOPCRemoteServer::ClassInfo(), false)->Name(), "Remote OPC Server");
}

} // namespace
} // namespace Korvane::OPCTest
