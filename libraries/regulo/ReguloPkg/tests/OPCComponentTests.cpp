// The Remote OPC Server component with groups and typed points against the
// fake OPC DA server: connecting and its texts, values both ways, the
// fall-back subscription, re-created groups, shutdown and reported writes;
// a data handler or a receiver of a point's pin that frees its group or the
// component.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "Korvane.Categories.Regulo.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Json.h"
#include "Korvane.Serialization.h"
#include "Korvane.MainThread.h"
#include "MZOPCGroup.h"
#include "OPCFakeServer.h"
#include "WYSimpleDataBuffer.h"

namespace Korvane::OPCTest {
namespace {

using namespace std::chrono_literals;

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
  EXPECT_EQ(Fake->GroupCount(), 2u); // a re-created group leaves none behind on the server
  Server->Disconnect();
  EXPECT_FALSE(fast->Active() || slow->Active());
  EXPECT_FALSE(fast->IntGroup() || slow->IntGroup());
  EXPECT_EQ(Fake->GroupCount(), 0u);
}

// The server keeps a group until it is asked to remove it: a component that
// goes, disconnects or re-creates its groups leaves no group on the server,
// and a removed group calls no point back.
TEST_F(OPCComponent, GroupsItLeavesAreRemovedFromTheServer) {
  TMZOPCGroup* g = AddGroup(100);
  AddGroup(500);
  auto* r = AddPoint<TMZOPCReadRealPoint>(g, "Plant.Real8");
  Server->SetServerName(KFakeProgID);
  Server->Connect();
  ASSERT_EQ(Fake->GroupCount(), 2u);
  const Ref<TFakeGroup> first = Fake->Groups()[0];
  r->SetItemName("Plant.Real4"); // the group is made anew
  EXPECT_EQ(Fake->GroupCount(), 2u);
  EXPECT_EQ(Fake->RemovedGroups(), std::vector<OPCHANDLE>{first->Handle()});
  EXPECT_EQ(first->CallbackSinks(), 0u); // the point left the old group's subscribers, and the group is gone:
  Fake->ChangeValue("Plant.Real8", OleVariant(3.0), OPC_QUALITY_GOOD, 133563186000000000ull);
  EXPECT_EQ(r->OutputPin()->GetValue(), 0.0);
  // A component that goes without a Disconnect of its own.
  TOwnedObject<TMZOPCRemoteServer> other{TMZOPCRemoteServer::Create(nullptr)};
  other->Groups()->Add();
  other->Groups()->Add();
  other->SetServerName(KFakeProgID);
  other->Connect();
  EXPECT_EQ(Fake->GroupCount(), 4u);
  other.reset();
  EXPECT_EQ(Fake->GroupCount(), 2u);
  EXPECT_EQ(Fake->ShutdownSinks(), 1u);
  Server->Disconnect();
  EXPECT_EQ(Fake->GroupCount(), 0u);
  EXPECT_EQ(Fake->ShutdownSinks(), 0u);
}

// A read point's data handler holds on the server's thread while the main
// thread frees the point's group. The free ends both subscriptions (the fake
// lets the handler go at the first unadvise) and waits for the handler, which
// still finds its point; the group leaves the server, and a later value
// reaches nobody. The group used to stay subscribed on the server with
// callbacks into its freed points.
TEST_F(OPCComponent, FreeingAGroupWaitsForTheCallbacksInsideItsPoints) {
  struct THold {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Armed = false, Entered = false, Released = false, Freed = false;
    bool SawFreed = false;
    int Calls = 0;
    WORD Quality = 0;
    void OnData(TObject* ASender, double, TDateTime, WORD) {
      std::unique_lock lock(Mutex);
      if (!Armed) return;
      ++Calls;
      Entered = true;
      Changed.notify_all();
      Changed.wait_for(lock, 30s, [&] { return Released; });
      SawFreed = Freed;
      Quality = static_cast<TMZOPCBasicReadPoint*>(ASender)->Quality(); // the point is still there
    }
    void Release(bool AFreed) {
      std::lock_guard lock(Mutex);
      Freed = Freed || AFreed;
      Released = true;
      Changed.notify_all();
    }
  };
  Fake->SetCallbackLimit(1); // the group's first point gets version 2.0, the second 1.0 advice
  Server->SetServerName(KFakeProgID);
  const struct {
    const char* Item;
    int32_t Version;
  } cases[] = {{"Plant.Real8", 2}, {"Plant.Real4", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Version);
    THold hold;
    TMZOPCGroup* g = AddGroup(100);
    auto* v2 = AddPoint<TMZOPCReadRealPoint>(g, "Plant.Real8");
    auto* v1 = AddPoint<TMZOPCReadRealPoint>(g, "Plant.Real4");
    v2->SetOnDataChange(TMZOPCRealDataEvent(&hold, &THold::OnData));
    v1->SetOnDataChange(TMZOPCRealDataEvent(&hold, &THold::OnData));
    Server->Connect();
    ASSERT_EQ(v2->SubscriptionVersion(), 2);
    ASSERT_EQ(v1->SubscriptionVersion(), 1);
    ASSERT_EQ(Fake->GroupCount(), 1u);
    const Ref<TFakeGroup> group = Fake->Groups().back();
    group->OnUnadvise = [&] { hold.Release(false); };
    {
      std::lock_guard lock(hold.Mutex);
      hold.Armed = true;
    }
    std::thread server([&] { Fake->ChangeValue(c.Item, OleVariant(5.5), 0xC0, 133563186000000000ull); });
    {
      std::unique_lock lock(hold.Mutex);
      ASSERT_TRUE(hold.Changed.wait_for(lock, 30s, [&] { return hold.Entered; }));
    }
    Server->Groups()->Delete(0);
    hold.Release(true);
    server.join();
    group->OnUnadvise = nullptr;
    EXPECT_FALSE(hold.SawFreed) << "the group was freed under its point's handler";
    EXPECT_EQ(hold.Quality, 0xC0);
    EXPECT_EQ(Fake->GroupCount(), 0u);
    EXPECT_EQ(group->CallbackSinks(), 0u);
    EXPECT_EQ(group->DataAdvices(), 0u);
    Fake->ChangeValue(c.Item, OleVariant(6.5), 0xC0, 133563186000000000ull);
    group->Notify(); // also a server that calls a removed group's subscribers
    EXPECT_EQ(hold.Calls, 1);
    Server->Disconnect();
  }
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

// The server announces its shutdown on its own thread while the main thread
// disconnects, frees the component or does neither. The request is handled
// on the main thread: it used to run on the server's thread, racing the
// main thread over the connection, the groups and the freed component.
TEST_F(OPCComponent, AShutdownFromTheServersThreadIsHandledOnTheMainThread) {
  enum { KFree, KDisconnect, KNothing };
  for (int round = 0; round < 30; ++round) {
    const int what = round % 3;
    SCOPED_TRACE(what);
    TOwnedObject<TMZOPCRemoteServer> server{TMZOPCRemoteServer::Create(nullptr)};
    TMZOPCGroup* g = server->Groups()->Add();
    auto* r = static_cast<TMZOPCReadRealPoint*>(g->Points()->Add(TMZOPCReadRealPoint::ClassInfo()));
    r->SetItemName("Plant.Real8");
    server->SetServerName(KFakeProgID);
    server->Connect();
    std::thread announcer([&] { Fake->AnnounceShutdown("maintenance"); });
    if (what == KFree) server.reset();
    else if (what == KDisconnect) server->Disconnect();
    announcer.join();
    ProcessMainThreadExecuteQueueAll();
    if (what == KFree) continue;
    EXPECT_FALSE(server->Connected());
    EXPECT_FALSE(g->Active());
    server->Connect(); // and back
    Fake->ChangeValue("Plant.Real8", OleVariant(double(round)), OPC_QUALITY_GOOD, 133563186000000000ull);
    EXPECT_EQ(r->OutputPin()->GetValue(), double(round));
    server->Disconnect();
  }
  EXPECT_EQ(Fake->ShutdownSinks(), 0u);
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

// A write point whose item name is emptied while its group is active: the
// group is made again without its item, and the point kept the handle its item
// had in the group before, which the new group gave another point's item, so
// its writes went into that item. A point without an item writes nothing and
// says so; once it names an item again its writes reach that one.
TEST_F(OPCComponent, APointWithoutAnItemWritesIntoNoOtherItem) {
  TMZOPCGroup* g = AddGroup(100);
  auto* a = AddPoint<TMZOPCWriteIntegerPoint>(g, "Plant.Int4");
  auto* b = AddPoint<TMZOPCWriteRealPoint>(g, "Plant.Real8");
  auto* c = AddPoint<TMZOPCReadWriteStringPoint>(g, "Plant.String");
  Server->SetServerName(KFakeProgID);
  Server->Connect();
  a->SetItemName("");
  c->SetItemName("");
  a->Send(7);
  b->Send(2.5);
  c->SetValue("Kessel 9");
  a->SetItemName("Plant.Int2");
  a->Send(8);
  ProcessMainThreadExecuteQueueAll();
  const std::vector<TFakeWrite> writes = Fake->Writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].Item, "Plant.Real8");
  EXPECT_EQ(writes[0].Value.AsDouble(), 2.5);
  EXPECT_EQ(writes[1].Item, "Plant.Int2");
  EXPECT_EQ(writes[1].Value.AsInteger(), 8);
  ASSERT_EQ(Errors.Seen.size(), 2u);
  EXPECT_EQ(Errors.Seen[0].first, "Write to a point without an item: " + a->Name());
  EXPECT_EQ(Errors.Seen[1].first, "Write to a point without an item: " + c->Name());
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

// Two server threads change two text items of one group at once; the points
// past the group's one callback take version 1.0 advice, whose sinks each see
// both threads' blocks. Concurrent deliveries into one sink overwrote the item
// it was handing on (freeing a text twice): a crash, or a point with the other
// point's text.
TEST_F(OPCComponent, TwoServerThreadsFeedTheVersionOneAdviceOfOneGroup) {
  Fake->SetCallbackLimit(1);
  Fake->SetItem("Plant.Text2", TFakeItem{OleVariant("-"), VT_BSTR, OPC_READABLE, OPC_QUALITY_GOOD, 0});
  TMZOPCGroup* g = AddGroup(100);
  AddPoint<TMZOPCReadRealPoint>(g, "Plant.Real8"); // takes the callback
  auto* a = AddPoint<TMZOPCReadStringPoint>(g, "Plant.String");
  auto* b = AddPoint<TMZOPCReadStringPoint>(g, "Plant.Text2");
  Server->SetServerName(KFakeProgID);
  Server->Connect();
  ASSERT_EQ(a->SubscriptionVersion(), 1);
  ASSERT_EQ(b->SubscriptionVersion(), 1);
  constexpr int KChanges = 2000;
  const String padding(64, '.');
  std::atomic<bool> mixed{false};
  const auto feed = [&](const char* AItem, const String& APrefix, TMZOPCReadStringPoint* APoint) {
    for (int i = 1; i <= KChanges; ++i) {
      Fake->ChangeValue(AItem, OleVariant(APrefix + IntToStr(i) + padding), OPC_QUALITY_GOOD, 133563186000000000ull);
      if (APoint->OutputPin()->GetValue().rfind(APrefix, 0) != 0) mixed = true;
    }
  };
  std::thread first([&] { feed("Plant.String", "a", a); });
  std::thread second([&] { feed("Plant.Text2", "b", b); });
  first.join();
  second.join();
  EXPECT_FALSE(mixed) << "a point took the other point's text";
  EXPECT_EQ(a->OutputPin()->GetValue(), "a" + IntToStr(KChanges) + padding);
  EXPECT_EQ(b->OutputPin()->GetValue(), "b" + IntToStr(KChanges) + padding);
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

// A stored component naming the real points by their older class names
// reads them as the real points.
TEST(OPCPoints, OlderFloatNamesOfStoredDiagramsLoad) {
  const char* stored = R"({"TMZOPCRemoteServer":{"Name":"OPC1","Groups":{"*":[{"TMZOPCGroup":{"Name":"G","Points":{"*":[)"
                       R"({"TMZOPCWriteFloatPoint":{"Name":"W","ItemName":"Plant.Real8"}},)"
                       R"({"TMZOPCReadFloatPoint":{"Name":"R","ItemName":"Plant.Real4"}},)"
                       R"({"TMZOPCReadWriteFloatPoint":{"Name":"RW","ItemName":"Plant.Real8"}}]}}}]}}})";
  MZOPCGroup::RegisterPkg();
  TOwnedObject<TMZOPCRemoteServer> server{static_cast<TMZOPCRemoteServer*>(
      TSerialize::Deserialize(TJson::CreateReader(TJson::Parse(stored).Get()).Get(), TMZOPCRemoteServer::ClassInfo()))};
  ASSERT_EQ(server->Groups()->GetCount(), 1);
  TMZOPCPoints* points = server->Groups()->GetItem(0)->Points();
  ASSERT_EQ(points->GetCount(), 3);
  EXPECT_EQ(points->GetItem(0)->ClassType(), TMZOPCWriteRealPoint::ClassInfo());
  EXPECT_EQ(points->GetItem(1)->ClassType(), TMZOPCReadRealPoint::ClassInfo());
  EXPECT_EQ(points->GetItem(2)->ClassType(), TMZOPCReadWriteRealPoint::ClassInfo());
  EXPECT_EQ(points->GetItem(1)->ItemName(), "Plant.Real4");
  // Written again, they carry their own names.
  const String written = TJsonSerialize::ToJson(server.get())->ToJson(false);
  EXPECT_NE(written.find("TMZOPCReadRealPoint"), String::npos) << written;
  EXPECT_EQ(written.find("Float"), String::npos) << written;
  ProcessMainThreadExecuteQueueAll();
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

  // The component editor's entries.
  const struct {
    TClass Class;
    const char* Property;
    const char* Caption;
  } entries[] = {{TMZOPCRemoteServer::ClassInfo(), "ServerName", "Se&rver Name ..."},
                 {TMZOPCRemoteServer::ClassInfo(), "Groups", "Add Groups ..."},
                 {TMZOPCGroup::ClassInfo(), "Points", "Add Po&ints ..."}};
  for (const auto& e : entries) {
    EXPECT_NE(GetClassAttribute(e.Class, ClassOf<ComponentEditorEntriesDesignAttribute>(), true), nullptr);
    const TPublishedProperty* property = FindPublishedProperty(e.Class, e.Property);
    ASSERT_NE(property, nullptr) << e.Property;
    auto* entry = property->GetAttribute<ComponentEditorEntryDesignAttribute>();
    ASSERT_NE(entry, nullptr) << e.Property;
    EXPECT_EQ(entry->Caption(), e.Caption);
  }
}

// The read points' common bases (the array read points take their element
// kind's) carry the stored OnDataChange event.
TEST(OPCRegistration, CommonReadBasesCarryOnDataChange) {
  const std::pair<TClass, TClass> bases[] = {
      {TMZOPCReadRealPoint::ClassInfo(), TMZOPCCommonReadRealPoint::ClassInfo()},
      {TMZOPCReadWriteRealPoint::ClassInfo(), TMZOPCCommonReadRealPoint::ClassInfo()},
      {TMZOPCReadInt64Point::ClassInfo(), TMZOPCCommonReadInt64Point::ClassInfo()},
      {TMZOPCReadRealArrayPoint::ClassInfo(), TMZOPCCommonReadRealPoint::ClassInfo()},
      {TMZOPCReadIntegerArrayPoint::ClassInfo(), TMZOPCCommonReadIntegerPoint::ClassInfo()},
      {TMZOPCReadStringArrayPoint::ClassInfo(), TMZOPCCommonReadStringPoint::ClassInfo()},
      {TMZOPCReadWriteRealArrayPoint::ClassInfo(), TMZOPCCommonReadRealArrayPoint::ClassInfo()},
      {TMZOPCReadWriteStringArrayPoint::ClassInfo(), TMZOPCCommonReadStringArrayPoint::ClassInfo()},
  };
  for (const auto& [point, base] : bases) {
    EXPECT_EQ(point->ClassParent(), base) << point->ClassName();
    EXPECT_EQ(base->ClassParent(), TMZOPCBasicReadPoint::ClassInfo()) << base->ClassName();
    EXPECT_NE(FindPublishedProperty(point, "OnDataChange"), nullptr) << point->ClassName();
  }
  EXPECT_EQ(FindPublishedProperty(TMZOPCWriteRealPoint::ClassInfo(), "OnDataChange"), nullptr);
}

// Values read and written through the points' own accessors: scalar Value,
// the array points' buffers and lists, and OnDataChange after each value.
TEST_F(OPCComponent, ValuesThroughThePointsBuffersAndOnDataChange) {
  TMZOPCGroup* g = AddGroup(100);
  auto* r = AddPoint<TMZOPCReadInt64Point>(g, "Plant.Int8");
  auto* ra = AddPoint<TMZOPCReadRealArrayPoint>(g, "Plant.Real8Array");
  auto* w = AddPoint<TMZOPCWriteStringPoint>(g, "Plant.String");
  auto* wa = AddPoint<TMZOPCWriteIntegerArrayPoint>(g, "Plant.Int4Array");
  auto* rwa = AddPoint<TMZOPCReadWriteRealArrayPoint>(g, "Plant.Real8Array");
  auto* rws = AddPoint<TMZOPCReadWriteStringArrayPoint>(g, "Plant.StringArray");
  struct TSeen {
    std::vector<String> Calls;
    void Int64(TObject*, int64_t AValue, TDateTime, WORD AQuality) {
      Calls.push_back("int64 " + std::to_string(AValue) + " " + std::to_string(AQuality));
    }
    void Real(TObject*, double AValue, TDateTime, WORD) { Calls.push_back("real " + std::to_string(AValue)); }
    void Buffer(TObject*, const Ref<IWYRealBuffer>& AValue, TDateTime, WORD) {
      Calls.push_back("buffer " + std::to_string(AValue->GetSize()) + " " + std::to_string(AValue->GetItem(AValue->GetSize() - 1)));
    }
  } seen;
  r->SetOnDataChange(TMZOPCInt64DataEvent(&seen, &TSeen::Int64));
  ra->SetOnDataChange(TMZOPCRealDataEvent(&seen, &TSeen::Real)); // the scalar signature: arrays do not raise it
  rwa->SetOnDataChange(TMZOPCRealArrayDataEvent(&seen, &TSeen::Buffer));
  Server->SetServerName(KFakeProgID);
  Server->Connect();

  Fake->ChangeValue("Plant.Int8", OleVariant(Variant(int64_t(-5000000000))), 0xC0, 133563186000000000ull);
  EXPECT_EQ(r->GetValue(), -5000000000);
  OleVariant reals = VarArrayCreate({0, 3}, VT_R8);
  for (LONG i = 0; i <= 3; ++i) reals.PutElement({i}, OleVariant(i + 0.25));
  Fake->ChangeValue("Plant.Real8Array", reals, 0xC0, 133563186000000000ull);
  EXPECT_EQ(ra->OutputPin()->GetValue(), (TRZRealList{0.25, 1.25, 2.25, 3.25}));
  EXPECT_EQ(seen.Calls, (std::vector<String>{"int64 -5000000000 192", "buffer 4 3.250000"}));
  Ref<IWYRealBuffer> state = rwa->GetValue();
  ASSERT_EQ(state->GetSize(), 4u);
  EXPECT_EQ(state->GetItem(1), 1.25);
  state->SetItem(1, 9); // a new buffer: the pin keeps its list
  EXPECT_EQ(rwa->GetArrayValue(), (TRZRealList{0.25, 1.25, 2.25, 3.25}));

  w->SetValue("Ventil");
  Ref<IWYIntegerBuffer> ints(TWYIntegerBuffer::CreateValue(7, 3));
  wa->Send(ints);
  Ref<IArrayList<int32_t>> list = TArrayList<int32_t>::Create();
  list->Add(-1);
  wa->Send(list);
  rwa->SetValue(state);
  Ref<IStringArrayList> texts(TStringArrayList::Create());
  texts->Add("1e3");
  texts->Add("x");
  rws->SetValue(texts);
  EXPECT_EQ(rws->GetArrayValue(), (TRZStringListValue{"1e3", "x"}));
  EXPECT_EQ(rws->GetValue()->GetCount(), 2);
  const std::vector<TFakeWrite> writes = Fake->Writes();
  ASSERT_EQ(writes.size(), 5u);
  EXPECT_EQ(writes[0].Value.VarType(), VT_BSTR);
  EXPECT_EQ(writes[1].Value.VarType(), VT_ARRAY | VT_I4);
  EXPECT_EQ(writes[1].Value.HighBound(1), 2);
  EXPECT_EQ(writes[1].Value.GetElement({2}).AsInteger(), 7);
  EXPECT_EQ(writes[2].Value.HighBound(1), 0);
  EXPECT_EQ(writes[2].Value.GetElement({0}).AsInteger(), -1);
  EXPECT_EQ(writes[3].Value.VarType(), VT_ARRAY | VT_R8);
  EXPECT_EQ(writes[3].Value.GetElement({1}).AsDouble(), 9.0);
  EXPECT_EQ(rwa->GetArrayValue()[1], 9.0);
  EXPECT_EQ(writes[4].Value.VarType(), VT_ARRAY | VT_BSTR);
  EXPECT_EQ(writes[4].Value.GetElement({0}).ToString(), "1e3");
  r->SetOnDataChange(TMZOPCInt64DataEvent());
  rwa->SetOnDataChange(TMZOPCRealArrayDataEvent());
}

} // namespace
} // namespace Korvane::OPCTest

namespace Korvane::OPCTest {
namespace {
// A value the server sends while the component loads (the version 1.0
// advice's first delivery) reaches a wire into a component still loading.
TEST(OPCLoading, AValueSentWhileLoadingReachesTheWire) {
  TFakeOPCWorld world;
  world.Server()->SetCallbackLimit(1);
  TOwnedObject<TComponent> root{TComponent::Create(nullptr)};
  root->IncludeState(csLoading);
  auto* server = TMZOPCRemoteServer::Create(root.get());
  server->IncludeState(csLoading);
  auto* sinkOwner = TLockComponent::Create(root.get());
  sinkOwner->IncludeState(csLoading);
  auto* g = server->Groups()->Add();
  auto* r1 = static_cast<TMZOPCReadRealPoint*>(g->Points()->Add(TMZOPCReadRealPoint::ClassInfo()));
  r1->SetItemName("Plant.Real8");
  auto* r2 = static_cast<TMZOPCReadStringPoint*>(g->Points()->Add(TMZOPCReadStringPoint::ClassInfo()));
  r2->SetItemName("Plant.String");
  Ref<TRZStringSinkPin> sink = TRZStringSinkPin::Create(sinkOwner, Ref<IBasicLock>());
  ASSERT_TRUE(r2->OutputPin()->Connect(sink.Get()));
  server->SetServerName(KFakeProgID);
  server->Loaded();
  server->ExcludeState(csLoading);
  EXPECT_TRUE(server->Connected());
  EXPECT_EQ(r2->SubscriptionVersion(), 1);
  EXPECT_EQ(sink->GetValue(), "Kessel");
  sinkOwner->Loaded();
  sinkOwner->ExcludeState(csLoading);
  EXPECT_EQ(sink->GetValue(), "Kessel");
  ProcessMainThreadExecuteQueueAll();
}
// A read point's OnDataChange that deletes its group, or frees the server
// component, with a second point of the group on the same item: the free
// goes through on the server's calling thread and the other point's
// handler is not called for the gone group.
TEST_F(OPCComponent, ADataHandlerMayFreeItsGroupOrTheServer) {
  for (const bool server : {false, true}) {
    SCOPED_TRACE(server ? "the server component" : "the group");
    struct THandler {
      std::function<void()> Free;
      int32_t Calls = 0;
      void OnData(TObject*, double, TDateTime, WORD) {
        if (++Calls == 1 && Free) Free();
      }
    } handler;
    TMZOPCRemoteServer* owner = server ? TMZOPCRemoteServer::Create(nullptr) : Server.get();
    auto* g = owner->Groups()->Add();
    g->SetUpdateRate(100);
    for (int32_t i = 0; i < 2; ++i)
      AddPoint<TMZOPCReadRealPoint>(g, "Plant.Real8")->SetOnDataChange(TMZOPCRealDataEvent(&handler, &THandler::OnData));
    owner->SetServerName(KFakeProgID);
    owner->Connect();
    ASSERT_TRUE(owner->Connected());
    handler.Calls = 0; // primed values
    if (server) handler.Free = [owner] { owner->Free(); };
    else handler.Free = [owner] { owner->Groups()->Delete(0); };
    Fake->ChangeValue("Plant.Real8", OleVariant(3.5), 0xC0, 133563186000000000ull);
    EXPECT_EQ(handler.Calls, 1);
    EXPECT_EQ(Fake->GroupCount(), 0u) << "the group left the server";
    ProcessMainThreadExecuteQueueAll();
  }
}

// The same from a receiver of the first point's pin: the free goes through
// and no handler is called for the gone group.
TEST_F(OPCComponent, AReceiverOfAPointsValueMayFreeItsGroupOrTheServer) {
  for (const bool server : {false, true}) {
    SCOPED_TRACE(server ? "the server component" : "the group");
    int32_t calls = 0;
    struct TCount {
      int32_t* Calls;
      void OnData(TObject*, double, TDateTime, WORD) { ++*Calls; }
    } count{&calls};
    TMZOPCRemoteServer* owner = server ? TMZOPCRemoteServer::Create(nullptr) : Server.get();
    auto* g = owner->Groups()->Add();
    g->SetUpdateRate(100);
    TMZOPCReadRealPoint* points[2];
    for (auto*& p : points) {
      p = AddPoint<TMZOPCReadRealPoint>(g, "Plant.Real8");
      p->SetOnDataChange(TMZOPCRealDataEvent(&count, &TCount::OnData));
    }
    std::function<void()> freeOnce;
    Ref<TRZRealSinkPin> sink(TRZRealSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const double&, bool AOnConnect) {
      if (!AOnConnect && freeOnce) std::exchange(freeOnce, nullptr)();
    }));
    ASSERT_TRUE(points[0]->OutputPin()->Connect(sink.Get()));
    owner->SetServerName(KFakeProgID);
    owner->Connect();
    ASSERT_TRUE(owner->Connected());
    calls = 0; // primed values
    if (server) freeOnce = [owner] { owner->Free(); };
    else freeOnce = [owner] { owner->Groups()->Delete(0); };
    Fake->ChangeValue("Plant.Real8", OleVariant(3.5), 0xC0, 133563186000000000ull);
    EXPECT_FALSE(freeOnce) << "the receiver freed it";
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Fake->GroupCount(), 0u) << "the group left the server";
    ProcessMainThreadExecuteQueueAll();
  }
}

} // namespace
} // namespace Korvane::OPCTest
