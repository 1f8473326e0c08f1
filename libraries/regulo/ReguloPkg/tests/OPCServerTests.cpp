// Server and group access against the fake OPC DA server, here and on the
// hooked computer "PLANT7": names, ProgID resolution, connecting, shutdown,
// items, writes and both subscriptions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "MZOPCUtils.h"
#include "OPCFakeServer.h"
#include "RtlTestSupport.h"

namespace Korvane::OPCTest {
namespace {

// Gives back the text of an Exception so a test can compare it. The fallback matches none of the
// expected messages, so a call that raises nothing fails the comparison.
template <class F> String MessageOf(F&& AFunc) {
  try {
    AFunc();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

// Blanks around the name are trimmed and "local" in any letter case becomes the empty name, while
// "localhost" stays an ordinary computer name.
TEST(OPCServers, MachineNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"  ", ""}, {"local", ""}, {" Local ", ""}, {"LOCAL", ""}, {" plant7 ", "plant7"}, {"localhost", "localhost"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(OPCGetActualMachineName(in), out) << in;
}

TEST(OPCServers, ServerListsAndProgIDsOnTheHookedComputer) {
  TFakeOPCWorld world;
  EXPECT_EQ(MessageOf([] { OPCCreateServerList("FARAWAY"); }),
            "Unable to Create IOPCServerList Object : The RPC server is unavailable on computer \"FARAWAY\"");
  // The trimmed " local " counts as no computer, so this message ends without the computer name
  // that the one for "FARAWAY" carries.
  EXPECT_EQ(MessageOf([] { OPCCreateServerList(" local "); }),
            "Unable to Create IOPCServerList Object : Class not registered");
  Ref<IOPCServerList> list = OPCCreateServerList("PLANT7");
  ASSERT_TRUE(list);

  struct {
    const char* ProgID;
    CLSID Expected;
  } const cases[] = {
      {KFakeProgID, KFakeServerClass},  // known here: resolved here even for another computer
      {"Plant.Remote.1", KRemoteOnlyClass},
      {"Plant.Legacy.1", KRemoteDA1Class},
  };
  // Each ProgID is resolved twice, first with an empty list reference and then with the connected
  // one, and must give the same class. For KFakeProgID the reference stays empty, because no
  // remote list is needed.
  for (const auto& c : cases) {
    Ref<IOPCServerList> created;
    EXPECT_EQ(OPCGetRemoteCLSID("PLANT7", c.ProgID, created), c.Expected) << c.ProgID;
    EXPECT_EQ(created.Assigned(), c.Expected != KFakeServerClass) << c.ProgID; // made on demand, handed back
    EXPECT_EQ(OPCGetRemoteCLSID("PLANT7", c.ProgID, list), c.Expected) << c.ProgID;
  }
  EXPECT_EQ(MessageOf([&] { OPCGetRemoteCLSID("PLANT7", "No.Such.1", list); }), "Unable to convert ProgID to CLSID");
}

TEST(OPCServers, TheCategoryEnumerationComparesProgIDsExactly) {
  TFakeOPCWorld world(/*APlantListResolvesProgIDs=*/false);
  // Starts empty and is handed on from call to call, so the later lookups and the browser can use
  // the list the first one made.
  Ref<IOPCServerList> list;
  EXPECT_EQ(OPCGetRemoteCLSID("PLANT7", "Plant.Remote.1", list), KRemoteOnlyClass); // DA 2.0 enumeration
  EXPECT_EQ(OPCGetRemoteCLSID("PLANT7", "Plant.Legacy.1", list), KRemoteDA1Class);  // then DA 1.0
  // Differs from the name resolved above only in letter case, which is enough to miss it in the
  // enumeration.
  EXPECT_EQ(MessageOf([&] { OPCGetRemoteCLSID("PLANT7", "plant.remote.1", list); }),
            "Unable to convert ProgID to CLSID");
  Ref<IOPCBrowseServerAddressSpace> browser = OPCCreateBrowser("PLANT7", "Plant.Remote.1", list);
  IEnumString* raw = nullptr;
  ASSERT_EQ(browser->BrowseOPCItemIDs(OPC_FLAT, nullptr, VT_EMPTY, 0, &raw), S_OK);
  // Attach takes over the reference that came back in raw, so raw itself is not released here.
  Ref<IEnumString> names = Ref<IEnumString>::Attach(raw);
  LPOLESTR first = nullptr;
  // The fetched count may be null only because exactly one string is asked for.
  EXPECT_EQ(names->Next(1, &first, nullptr), S_OK);
  EXPECT_EQ(BSTRToString(first), "Plant.Bool");
  // The enumerator's string belongs to the caller, and it may be freed only after the comparison
  // above has read it.
  CoTaskMemFree(first);
  EXPECT_THROW(OPCCreateBrowser("", "Not.Here.1", list), EOleSysError);
}

// World is declared before Server, so Server is destroyed first, while the fake it may still be
// connected to exists. Keep that order.
class OPCConnection : public ::testing::Test {
protected:
  TFakeOPCWorld World;
  TOwnedObject<TMZOPCIntServer> Server{TMZOPCIntServer::Create()};
};

TEST_F(OPCConnection, OpenHereOnTheHookedComputerAndNowhere) {
  struct {
    const char* Computer;
    const char* ProgID;
    bool Opens;
  } const cases[] = {
      {" local ", KFakeProgID, true},  {"", KFakeProgID, true},         {"PLANT7", "Plant.Remote.1", true},
      {"", "Plant.Remote.1", false},   {"", "Nowhere.1", false},         {"FARAWAY", KFakeProgID, false},
      {"FARAWAY", "Plant.Remote.1", false},
  };
  // One Server object serves all rows, so each row must end closed before the next Open. Close
  // also has to cope with a row whose Open failed.
  for (const auto& c : cases) {
    EXPECT_EQ(Server->Open(c.Computer, c.ProgID), c.Opens) << c.Computer << " " << c.ProgID;
    EXPECT_EQ(Server->IsConnected(), c.Opens);
    EXPECT_EQ(Server->ShutdownCookie() != 0, c.Opens) << "a failed Open leaves no advice";
    Server->Close();
    EXPECT_EQ(Server->ShutdownCookie(), 0);
  }
  // A shipped build: the fake unregistered, the ProgID is registered nowhere.
  EXPECT_EQ(World.Server()->ShutdownSinks(), 0u);
}

TEST_F(OPCConnection, AShutdownRunsTheOwnerFirstThenEmptiesAndDisconnects) {
  ASSERT_TRUE(Server->Open("", KFakeProgID));
  Ref<IMZOPCIntGroup> a, b;
  ASSERT_TRUE(Server->AddGroup("A", true, 100, 0, a));
  ASSERT_TRUE(Server->AddGroup("B", true, 500, 0, b));
  EXPECT_FALSE(Server->AddGroup("A", true, 100, 0, a)); // the server refuses the name
  // The refused second "A" must not have been entered in the list.
  EXPECT_EQ(Server->Groups()->Count(), 2);
  std::vector<String> seen;
  // Records what the owner can still see while the handler runs. "groups 2 connected 1" shows that
  // emptying and disconnecting come afterwards, and the single entry shows that the handler ran
  // once.
  Server->OnShutdown = [&] {
    seen.push_back(Format("groups %d connected %d", {Server->Groups()->Count(), int(Server->IsConnected())}));
  };
  World.Server()->AnnounceShutdown("maintenance");
  EXPECT_EQ(seen, (std::vector<String>{"groups 2 connected 1"}));
  EXPECT_EQ(Server->Groups()->Count(), 0);
  EXPECT_FALSE(Server->IsConnected());
  EXPECT_EQ(Server->ShutdownCookie(), 0);
  EXPECT_EQ(World.Server()->ShutdownSinks(), 0u);
  Ref<IMZOPCIntGroup> c;
  // After the shutdown there is no server to add to, and the call reports this by returning false.
  EXPECT_FALSE(Server->AddGroup("C", true, 100, 0, c));
}

class OPCGroups : public OPCConnection {
protected:
  // A fatal failure here keeps the test body from running, so the tests can rely on an open
  // connection and on Fake.
  void SetUp() override {
    ASSERT_TRUE(Server->Open("", KFakeProgID));
    Fake = World.Server();
  }
  Ref<IMZOPCIntGroup> NewGroup(const char* AName) {
    Ref<IMZOPCIntGroup> g;
    // A fatal assertion cannot be used in a function that returns a value, so after a failed add
    // the test goes on with whatever g holds.
    EXPECT_TRUE(Server->AddGroup(AName, true, 100, 0, g));
    return g;
  }
  Ref<TFakeServer> Fake;
};

TEST_F(OPCGroups, ItemsReadsAndWrites) {
  Ref<IMZOPCIntGroup> g = NewGroup("G");
  // Starts at a value other than 0, so the check after the failed AddItem proves that the call
  // itself cleared the handle.
  uint32_t handle = 77;
  WORD type = 0;
  EXPECT_EQ(g->AddItem("Plant.Missing", 1, VT_EMPTY, handle, type), OPC_E_UNKNOWNITEMID);
  EXPECT_EQ(handle, 0u);
  ASSERT_EQ(g->AddItem("Plant.Int4", 1, VT_EMPTY, handle, type), S_OK);
  EXPECT_NE(handle, 0u);
  // VT_EMPTY asks for no particular type, so the item's own type comes back.
  EXPECT_EQ(type, VT_I4);
  uint32_t arrayHandle = 0, readOnly = 0;
  ASSERT_EQ(g->AddItem("Plant.Real8Array", 2, VT_EMPTY, arrayHandle, type), S_OK);
  EXPECT_EQ(type, VT_ARRAY | VT_R8);
  ASSERT_EQ(g->AddItem("Plant.ReadOnly", 3, VT_EMPTY, readOnly, type), S_OK);

  String text;
  WORD quality = 0;
  // The one-item calls take the server's group object.
  IOPCItemMgt* serverGroup = Fake->Groups()[0].Get();
  EXPECT_EQ(OPCReadGroupItemValue(serverGroup, OPC_DS_DEVICE, handle, text, quality), S_OK);
  EXPECT_EQ(text, "42");
  EXPECT_EQ(quality, OPC_QUALITY_GOOD);
  EXPECT_EQ(OPCReadGroupItemValue(serverGroup, OPC_DS_CACHE, 9999, text, quality), OPC_E_INVALIDHANDLE);
  EXPECT_EQ(OPCSetItemActiveState(serverGroup, handle, false), S_OK);
  EXPECT_EQ(OPCSetItemActiveState(serverGroup, 9999, true), OPC_E_INVALIDHANDLE);

  // Succeeds although the item was just set inactive: the active state does not block writes.
  EXPECT_EQ(g->WriteValue(handle, OleVariant(int32_t(-9))), S_OK);
  OleVariant vector = VarArrayCreate({0, 1}, VT_R8);
  EXPECT_EQ(OPCWriteGroupItemValue(serverGroup, arrayHandle, vector), S_OK);
  EXPECT_EQ(OPCWriteGroupItemValue(g.Get(), arrayHandle, vector), E_FAIL); // our wrapper is no server group
  EXPECT_EQ(g->WriteValue(readOnly, OleVariant(int32_t(2))), OPC_E_BADRIGHTS);
  Fake->FailWrites(E_ACCESSDENIED);
  EXPECT_EQ(g->WriteValue(handle, OleVariant(int32_t(5))), E_ACCESSDENIED);
  const std::vector<TFakeWrite> writes = Fake->Writes();
  // Five writes were tried, but only the -9 and the array got through. The wrapper call, the
  // read-only item and the forced failure leave no record.
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].Value.VarType(), VT_I4);
  EXPECT_EQ(writes[0].Value.AsInteger(), -9);
  EXPECT_EQ(writes[1].Value.VarType(), VT_ARRAY | VT_R8);
  EXPECT_EQ(writes[1].Value.HighBound(1), 1);

  Ref<TMZOPCIntGroup> object = TMZOPCIntGroup::Create(Server->IServer(), nullptr, 0);
  // This group object was created but never opened, so it has nothing to write through, even with
  // a handle that is valid in G.
  EXPECT_EQ(object->WriteValue(handle, OleVariant(1.0)), E_FAIL);
  Fake->SetGroupsWithoutSyncIO(true);
  Ref<IMZOPCIntGroup> bare = NewGroup("NoSync");
  uint32_t h2 = 0;
  ASSERT_EQ(bare->AddItem("Plant.Int4", 1, VT_EMPTY, h2, type), S_OK);
  // Items can still be added to a group without synchronous access; it is the write that fails.
  EXPECT_EQ(bare->WriteValue(h2, OleVariant(1.0)), E_FAIL);
  EXPECT_EQ(OPCReadGroupItemValue(bare.Get(), OPC_DS_CACHE, h2, text, quality), E_FAIL);

  EXPECT_EQ(g->RemoveItem(handle), S_OK);
  // The first removal used the handle up, so the second gets the same error as an unknown one.
  EXPECT_EQ(g->RemoveItem(handle), OPC_E_INVALIDHANDLE);
}

TEST_F(OPCGroups, OwnGroupsAreRemovedFromTheServerWhenClosed) {
  Ref<TMZOPCIntGroup> own = TMZOPCIntGroup::Create(nullptr, nullptr, 0);
  ASSERT_TRUE(own->Open(Server->IServer(), "Own", true, 250, 0));
  EXPECT_TRUE(own->IsOppened());
  // Kept from the first opening, to tell at the end which of the two groups was removed.
  const OPCHANDLE handle = own->GroupHandle();
  own->ShutDown();
  own->Close();
  EXPECT_TRUE(Fake->RemovedGroups().empty()); // after a shutdown nothing is sent
  // The same object can be opened again after a shutdown, and from then on closing it does reach
  // the server.
  ASSERT_TRUE(own->Open(Server->IServer(), "Own2", true, 250, 0));
  own = nullptr; // the destructor closes
  ASSERT_EQ(Fake->RemovedGroups().size(), 1u);
  // The one removal belongs to "Own2", since its handle is not the one noted for "Own".
  EXPECT_NE(Fake->RemovedGroups()[0], handle);
}

// One delivered value, copied during the callback so that it can be checked after the callback has
// returned.
struct TCall {
  uint32_t Client;
  String Value;
  TDateTime Time;
  WORD Quality;
};

class OPCSubscriptions : public OPCGroups {
protected:
  // Saves the settings even if the base SetUp failed, because TearDown runs in that case too and
  // writes FSaved back.
  void SetUp() override {
    OPCGroups::SetUp();
    FSaved = FormatSettings();
    // The settings are shared by the whole process. The tests compare numbers as text, such as
    // "1.5", which needs a point whatever the locale.
    FormatSettings().DecimalSeparator = '.';
  }
  void TearDown() override { FormatSettings() = FSaved; }
  TFormatSettings FSaved;
};

TEST_F(OPCSubscriptions, VersionTwoEntriesCarryTheirOwnTimeStamps) {
  Ref<IMZOPCIntGroup> g = NewGroup("G");
  uint32_t h = 0;
  WORD t = 0;
  // The client handle is the previous server handle plus one, so the first item gets 1. The checks
  // below go by the order of the entries, not by these numbers.
  for (const char* item : {"Plant.Real8", "Plant.Int4", "Plant.String"})
    ASSERT_EQ(g->AddItem(item, uint32_t(h + 1), VT_EMPTY, h, t), S_OK);
  std::vector<TCall> calls;
  Ref<TMZOPCIntDataCallback> cb = TMZOPCIntDataCallback::Create();
  cb->FOnDataChange = [&](uint32_t AClient, const OleVariant& AValue, TDateTime ATime, WORD AQuality) {
    calls.push_back({AClient, AValue.ToString(), ATime, AQuality});
  };
  int32_t cookie = 0;
  ASSERT_EQ(g->Advise2(cb.Get(), cookie), S_OK);
  EXPECT_NE(cookie, 0);
  // The first entry without a time stamp; the others each with their own.
  Fake->SetItem("Plant.Real8", TFakeItem{OleVariant(1.5), VT_R8, 3, 0xC5, 0});
  Fake->SetItem("Plant.Int4", TFakeItem{OleVariant(int32_t(42)), VT_I4, 3, 0x45, 133563186000000000ull});
  Fake->SetItem("Plant.String", TFakeItem{OleVariant("Kessel"), VT_BSTR, 3, 0x1F, 133744662000000000ull});
  Fake->Groups()[0]->Notify();
  // Exactly three entries also show that neither Advise2 nor SetItem delivered anything before
  // Notify.
  ASSERT_EQ(calls.size(), 3u);
  // An empty time stamp becomes the date 0 instead of being converted from the FILETIME epoch.
  EXPECT_EQ(calls[0].Time, 0);
  EXPECT_EQ(calls[0].Quality, 0xC5); // the whole word
  // The 64-bit time is split into its low and high halves. The tolerance of 1e-9 days is a little
  // under 0.1 milliseconds.
  EXPECT_NEAR(calls[1].Time, FileTimeToDateTime(FILETIME{DWORD(133563186000000000ull), DWORD(133563186000000000ull >> 32)}), 1e-9);
  EXPECT_NEAR(calls[2].Time, FileTimeToDateTime(FILETIME{DWORD(133744662000000000ull), DWORD(133744662000000000ull >> 32)}), 1e-9);
  EXPECT_NE(calls[1].Time, calls[2].Time);
  EXPECT_EQ(calls[2].Value, "Kessel");
  EXPECT_EQ(g->Unadvise2(cookie), S_OK);
  Fake->Groups()[0]->Notify();
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(OPCSubscriptions, VersionOneAdviceAndTheCallbackLimit) {
  Fake->SetCallbackLimit(1);
  Ref<IMZOPCIntGroup> g = NewGroup("G");
  uint32_t h = 0;
  WORD t = 0;
  ASSERT_EQ(g->AddItem("Plant.Real8", 11, VT_EMPTY, h, t), S_OK);
  ASSERT_EQ(g->AddItem("Plant.String", 12, VT_EMPTY, h, t), S_OK);
  Ref<TMZOPCIntDataCallback> first = TMZOPCIntDataCallback::Create(), second = TMZOPCIntDataCallback::Create();
  int32_t c1 = 0, c2 = 0;
  EXPECT_EQ(g->Advise2(first.Get(), c1), S_OK);
  EXPECT_EQ(g->Advise2(second.Get(), c2), CONNECT_E_ADVISELIMIT);
  // A refused advice leaves the cookie at 0.
  EXPECT_EQ(c2, 0);

  std::vector<TCall> calls;
  Ref<TMZOPCIntAdviseSink> sink = TMZOPCIntAdviseSink::Create();
  // The handler gets no arguments and reads the current entry from the sink. It must copy it at
  // once, since the next entry takes its place.
  sink->OnChange = [&] {
    calls.push_back({sink->ClientHandle(), VariantToStr(sink->Data()), sink->TimeStamp(), sink->Quality()});
  };
  Fake->SetItem("Plant.Real8", TFakeItem{OleVariant(1.5), VT_R8, 3, 0xC5, 133563186000000000ull});
  Fake->SetItem("Plant.String", TFakeItem{OleVariant("Kessel"), VT_BSTR, 3, 0x1F, 133744662000000000ull});
  int32_t cookie = 0;
  // The first callback still holds the only slot, so the limit does not count this older kind of
  // advice.
  ASSERT_EQ(g->AdviseTime(sink.Get(), cookie), S_OK); // primed with the current values
  EXPECT_NE(cookie, 0);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Client, 11u);
  EXPECT_EQ(calls[0].Value, "1.5");
  // This sink keeps only the two quality bits: 0xC5 becomes 0xC0, 0x1F becomes 0x00 and, further
  // down, 0x45 becomes 0x40. The version two callback hands on the whole word.
  EXPECT_EQ(calls[0].Quality, 0xC0);
  EXPECT_EQ(calls[1].Value, "Kessel");
  EXPECT_EQ(calls[1].Quality, 0x00);
  EXPECT_NE(calls[0].Time, calls[1].Time);
  // Unlike SetItem, ChangeValue notifies by itself, and only the changed item arrives, as one more
  // call.
  Fake->ChangeValue("Plant.Real8", OleVariant(2.0), 0x45, 133563186000000000ull);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].Quality, 0x40);
  EXPECT_EQ(g->UnAdvise(cookie), S_OK);
  // The cookie is spent after the first UnAdvise.
  EXPECT_EQ(g->UnAdvise(cookie), OLE_E_NOCONNECTION);

  // A block in another format is ignored.
  FORMATETC other;
  other.cfFormat = CF_TEXT;
  STGMEDIUM medium;
  // The medium is given no data, so the sink must turn the block away by its format alone.
  sink->OnDataChange(&other, &medium);
  EXPECT_EQ(calls.size(), 3u);

  // A sink filtered to one client handle (a read point's own) calls back for
  // that item alone, primed and changed.
  calls.clear();
  Ref<TMZOPCIntAdviseSink> own = TMZOPCIntAdviseSink::Create();
  // Has to be set before AdviseTime, which already delivers the current values. Set later, the
  // entry for handle 11 would come through as well.
  own->SetClientFilter(12);
  own->OnChange = [&] { calls.push_back({own->ClientHandle(), VariantToStr(own->Data()), own->TimeStamp(), own->Quality()}); };
  ASSERT_EQ(g->AdviseTime(own.Get(), cookie), S_OK);
  Fake->ChangeValue("Plant.Real8", OleVariant(3.0), 0xC0, 133563186000000000ull);
  Fake->ChangeValue("Plant.String", OleVariant("Kessel 2"), 0xC0, 133563186000000000ull);
  // One primed value and one change of "Plant.String"; the change of "Plant.Real8" in between is
  // dropped.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Client, 12u);
  EXPECT_EQ(calls[0].Value, "Kessel");
  EXPECT_EQ(calls[1].Value, "Kessel 2");
  EXPECT_EQ(g->UnAdvise(cookie), S_OK);
}

// The fake calls back from its own thread while other threads write.
TEST_F(OPCSubscriptions, CallbacksFromTheServersThreadWhileWriting) {
  Ref<IMZOPCIntGroup> g = NewGroup("G");
  uint32_t real = 0, text = 0;
  WORD t = 0;
  ASSERT_EQ(g->AddItem("Plant.Real8", 1, VT_EMPTY, real, t), S_OK);
  ASSERT_EQ(g->AddItem("Plant.String", 2, VT_EMPTY, text, t), S_OK);
  // Guards last and count, which the callback changes on the server's thread.
  std::mutex lock;
  double last = -1;
  size_t count = 0;
  Ref<TMZOPCIntDataCallback> cb = TMZOPCIntDataCallback::Create();
  cb->FOnDataChange = [&](uint32_t AClient, const OleVariant& AValue, TDateTime, WORD) {
    // Lets only the real item through, so that text values can disturb neither the count nor the
    // conversion to a number.
    if (AClient != 1) return;
    std::lock_guard l(lock);
    last = AValue.AsDouble();
    ++count;
  };
  Ref<TMZOPCIntAdviseSink> sink = TMZOPCIntAdviseSink::Create();
  // Atomic because the sink's handler counts without taking the lock.
  std::atomic<int> v1{0};
  sink->OnChange = [&] { v1.fetch_add(1); };
  int32_t c1 = 0, c2 = 0;
  ASSERT_EQ(g->Advise2(cb.Get(), c1), S_OK);
  ASSERT_EQ(g->AdviseTime(sink.Get(), c2), S_OK);
  constexpr int KChanges = 200;
  std::thread server([&] {
    // A single thread makes the changes in rising order, so the last value delivered must equal
    // the number of changes.
    for (int i = 1; i <= KChanges; ++i) Fake->ChangeValue("Plant.Real8", OleVariant(double(i)), 0xC0, 133563186000000000ull);
  });
  std::vector<std::thread> writers;
  // Each writer takes its own copy of w, because the loop variable changes and is gone while the
  // threads still run.
  for (int w = 0; w < 2; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < 100; ++i) EXPECT_EQ(g->WriteValue(text, OleVariant(Format("w%d-%d", {w, i}))), S_OK);
    });
  // All threads use locals of this test by reference, so they must be joined before the results
  // are read and the locals go away.
  server.join();
  for (std::thread& w : writers) w.join();
  std::lock_guard l(lock);
  EXPECT_EQ(count, size_t(KChanges));
  EXPECT_EQ(last, double(KChanges));
  // Only a lower bound, because AdviseTime also delivers the current values when it connects.
  EXPECT_GE(v1.load(), KChanges);
  // Two writers with 100 writes each. The server's own value changes are not recorded as writes.
  EXPECT_EQ(Fake->Writes().size(), 200u);
}

} // namespace
} // namespace Korvane::OPCTest
