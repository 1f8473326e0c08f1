#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "Korvane.Json.h"
#include "HangGuardTestSupport.h"
#include "Korvane.MainThread.h"
#include "Korvane.Types.h"
#include "PinTestSupport.h"
#include "RZPinList.h"
#include "RZRegistry.h"
#include "RZStateDispatchers.h"

namespace Korvane {
namespace pinlisttest {

KV_RZ_STREAM(IListAStream, "{B0000000-0000-4000-8000-0000000000A1}")
KV_RZ_STREAM(IListBStream, "{B0000000-0000-4000-8000-0000000000B2}")

// Passes what arrives on stream A on as stream B.
class TListAToBConverter : public TRZBasicFormatConverter {
  KV_CLASS(TListAToBConverter, TRZBasicFormatConverter)
};
KV_CLASS_IMPL(TListAToBConverter)
KV_PUBLISHED(TListAToBConverter) { Published.Attr<RZConvertDataTypeAttribute>(IListAStream::IID, IListBStream::IID); }

// Pin classes that the field attributes make by class reference.
class TListSourcePin : public TRZSourcePin {
  KV_CLASS(TListSourcePin, TRZSourcePin)
public:
  TListSourcePin(TComponent* AOwner, const Ref<IBasicLock>& ALock) : TRZSourcePin(AOwner, ALock) {
    AddType(IListAStream::IID);
  }
};
KV_CLASS_IMPL(TListSourcePin)
class TListSinkPin : public TRZSinkPin {
  KV_CLASS(TListSinkPin, TRZSinkPin)
public:
  TListSinkPin(TComponent* AOwner, const Ref<IBasicLock>& ALock) : TRZSinkPin(AOwner, ALock) {
    AddType(IListAStream::IID);
  }
};
KV_CLASS_IMPL(TListSinkPin)
class TGroupA : public TObject {
  KV_CLASS(TGroupA, TObject)
};
KV_CLASS_IMPL(TGroupA)

// One source (stream A), one sink (stream A, or B to need a converter), and
// pin lists whose pins the field attributes make.
class TListComp : public TLockComponent {
  KV_CLASS(TListComp, TLockComponent)
public:
  explicit TListComp(TComponent* AOwner = nullptr, bool ASinkTakesB = false) : TLockComponent(AOwner) {
    FOutputPin = TRZSourcePin::Create(this, FLock);
    FOutputPin->AddType(IListAStream::IID);
    FOutputPin->SetName("OutputPin");
    FInputPin = TRZSinkPin::Create(this, FLock);
    FInputPin->AddType(ASinkTakesB ? IListBStream::IID : IListAStream::IID);
    FInputPin->SetName("InputPin");
  }
  void AfterConstruction() override {
    RZCreateAttributedPins(this, this, FLock);
    TLockComponent::AfterConstruction();
  }
  TRZSourcePin* GetOutputPin() const { return FOutputPin.Get(); }
  TRZSinkPin* GetInputPin() const { return FInputPin.Get(); }
  TRZPinList* GetOutputPins() const { return FOutputPins.Get(); }
  void SetOutputPins(TRZPinList* AValue) { FOutputPins = AValue; }
  TRZPinListOwner* GetInputPins() const { return FInputPins.Get(); }
  void SetInputPins(TRZPinListOwner* AValue) { FInputPins = AValue; }

private:
  Ref<TRZSourcePin> FOutputPin;
  Ref<TRZSinkPin> FInputPin;
  Ref<TRZPinList> FOutputPins;
  Ref<TRZPinListOwner> FInputPins;
};
KV_CLASS_IMPL(TListComp)
KV_PUBLISHED(TListComp) {
  Published.Property("InputPin", &TListComp::GetInputPin)
      .Property("OutputPin", &TListComp::GetOutputPin)
      .Property("OutputPins", &TListComp::GetOutputPins, &TListComp::SetOutputPins)
      .Attr<RZAddPin>("RegisterSelect", ClassOf<TListSourcePin>())
      .Attr<RZPinGroup>(ClassOf<TGroupA>())
      .Attr<RZAddPins>("Data", 4, 3, ClassOf<TListSourcePin>())
      .Attr<RZAddPin>("Enable", ClassOf<TListSourcePin>())
      .Property("InputPins", &TListComp::GetInputPins, &TListComp::SetInputPins)
      .Attr<RZAutoManagePinListOwner>(ClassOf<TListSinkPin>(), 2, 1, 4);
}

// Writes every report it hears as one line.
class TRecorder : public pintest::TTestPinNotifier {
  KV_CLASS(TRecorder, pintest::TTestPinNotifier)
public:
  std::vector<String> Log;
  static String N(TObject* AObject) {
    if (auto* p = dynamic_cast<TRZBasicPin*>(AObject)) return p->GetFullName();
    if (auto* d = dynamic_cast<TRZBasicStateDispatcher*>(AObject)) return d->GetName();
    return AObject ? AObject->ClassName() : String("nil");
  }
  void AddPin(TRZBasicPin* APin) override { Log.push_back("AddPin " + N(APin)); }
  void RemovePin(TRZBasicPin* APin, bool AClosing) override {
    Log.push_back("RemovePin " + N(APin) + (AClosing ? " closing" : ""));
  }
  void ChangePin(TRZBasicPin* APin) override { Log.push_back("ChangePin " + N(APin)); }
  void Connected(TObject* A, TObject* B) override { Log.push_back("Connected " + N(A) + " " + N(B)); }
  void Disconnecting(TObject* A, TObject* B, bool AFromConnect) override {
    Log.push_back("Disconnecting " + N(A) + " " + N(B) + (AFromConnect ? " from connect" : ""));
  }
  void Disconnected(TObject* A, bool AFromConnect) override {
    Log.push_back("Disconnected " + N(A) + (AFromConnect ? " from connect" : ""));
  }
  void AddPinList(TRZBasicPinList* L) override { Log.push_back("AddPinList " + L->GetListName()); }
  void RemovePinList(TRZBasicPinList* L) override { Log.push_back("RemovePinList " + L->GetListName()); }
  void ChangePinList(TRZBasicPinList* L) override { Log.push_back("ChangePinList " + L->GetListName()); }
  void PinListPinAdded(TRZBasicPinList*, TRZBasicPin* P, int32_t I) override {
    Log.push_back("Added " + P->GetName() + " " + IntToStr(I));
  }
  void PinListPinRemoved(TRZBasicPinList*, TRZBasicPin* P, int32_t I) override {
    Log.push_back("Removed " + P->GetName() + " " + IntToStr(I));
  }
  void PinListPinsSwapped(TRZBasicPinList*, TRZBasicPin* P1, int32_t I1, TRZBasicPin* P2, int32_t I2) override {
    Log.push_back("Swapped " + P1->GetName() + " " + IntToStr(I1) + " " + P2->GetName() + " " + IntToStr(I2));
  }
  void AddDispatcher(TObject* D) override { Log.push_back("AddDispatcher " + N(D)); }
  void RemoveDispatcher(TObject* D, bool) override { Log.push_back("RemoveDispatcher " + N(D)); }
  // The lines that start with one of the prefixes.
  std::vector<String> Only(std::initializer_list<const char*> APrefixes) const {
    std::vector<String> r;
    for (const String& l : Log)
      for (const char* p : APrefixes)
        if (l.starts_with(p)) {
          r.push_back(l);
          break;
        }
    return r;
  }
};
KV_CLASS_IMPL(TRecorder)

class PinListTest : public ::testing::Test {
protected:
  void SetUp() override {
    RZRegisterTypeConverter(ClassOf<TListAToBConverter>());
    Recorder = TRecorder::Create();
    RZAddPinNotifier(Recorder);
  }
  void TearDown() override {
    RZRemovePinNotifier(Recorder);
    RZClearPendingLinks();
  }
  TListComp* Make(TComponent* AOwner, const String& AName, bool ASinkTakesB = false) {
    auto* c = TListComp::Create(AOwner, ASinkTakesB);
    c->SetName(AName);
    return c;
  }
  Ref<TRecorder> Recorder;
};

TEST_F(PinListTest, NotifiersSeeConnectionsAndReconnectionsInOrder) {
  std::unique_ptr<TComponent, void (*)(TComponent*)> root(TComponent::Create(nullptr), [](TComponent* c) { c->Free(); });
  TListComp* a = Make(root.get(), "A");
  TListComp* b = Make(root.get(), "B");
  TListComp* c = Make(root.get(), "C");
  TListComp* d = Make(root.get(), "D", true);
  Recorder->Log.clear();

  const int32_t pins = RZGetPinCount();
  ASSERT_TRUE(c->GetInputPin()->Connect(a->GetOutputPin()));    // asked from the sink: still (source, sink)
  ASSERT_TRUE(b->GetOutputPin()->Connect(c->GetInputPin()));    // the sink leaves A for B
  ASSERT_TRUE(a->GetOutputPin()->Connect(d->GetInputPin()));    // a converter sits on this wire
  ASSERT_TRUE(c->GetInputPin()->DisconnectFrom(b->GetOutputPin()));
  ASSERT_TRUE(a->GetOutputPin()->DisconnectFrom(d->GetInputPin()));
  EXPECT_EQ(RZGetPinCount(), pins) << "a converter's pins are not in the registry";
  EXPECT_EQ(Recorder->Log, (std::vector<String>{
                               "Connected A.OutputPin C.InputPin",
                               "Disconnecting C.InputPin A.OutputPin from connect",
                               "Disconnected C.InputPin from connect",
                               "Connected B.OutputPin C.InputPin",
                               "Connected A.OutputPin D.InputPin",
                               "Disconnecting C.InputPin B.OutputPin",
                               "Disconnected C.InputPin",
                               "Disconnecting A.OutputPin D.InputPin",
                               "Disconnected A.OutputPin",
                           }));

  // A component that goes reports its disconnections, then its pins, while it is being destroyed.
  ASSERT_TRUE(a->GetOutputPin()->Connect(b->GetInputPin()));
  Recorder->Log.clear();
  b->Free();
  EXPECT_EQ(Recorder->Only({"Disconnect", "RemovePin B.InputPin closing", "RemovePin B.OutputPin closing"}),
            (std::vector<String>{"Disconnecting B.InputPin A.OutputPin", "Disconnected B.InputPin",
                                 "RemovePin B.InputPin closing", "RemovePin B.OutputPin closing"}));
  EXPECT_FALSE(a->GetOutputPin()->IsConnected());

  // Ignored notifications reach nobody.
  Recorder->Log.clear();
  RZSetIgnorePinChangeNotifications(true);
  a->GetOutputPin()->Connect(c->GetInputPin());
  RZSetIgnorePinChangeNotifications(false);
  EXPECT_TRUE(Recorder->Log.empty());
}

TEST_F(PinListTest, StateDispatchersAreListedAndReportedWithTheirPins) {
  std::unique_ptr<TComponent, void (*)(TComponent*)> root(TComponent::Create(nullptr), [](TComponent* c) { c->Free(); });
  TListComp* a = Make(root.get(), "A");
  TListComp* b = Make(root.get(), "B");
  Recorder->Log.clear();
  const int32_t pins = RZGetPinCount();
  Ref<TRZBasicStateDispatcher> d = TRZBasicStateDispatcher::Create("Shared");
  EXPECT_EQ(RZGetPinCount(), pins) << "the hub is no pin of the diagram";
  RZGlobalLock();
  bool listed = false;
  for (int32_t i = 0; i < RZGetDispatcherCount(); ++i) listed = listed || RZGetDispatcher(i) == d.Get();
  RZGlobalUnlock();
  EXPECT_TRUE(listed);
  EXPECT_EQ(RZStateDispatcherAt(RZStateDispatcherCount() - 1), d.Get());

  ASSERT_TRUE(a->GetOutputPin()->ConnectToState(d.Get()));
  ASSERT_TRUE(b->GetInputPin()->ConnectToState(d.Get()));
  ASSERT_TRUE(b->GetInputPin()->DisconnectFromState(d.Get()));
  TRZBasicStateDispatcher* raw = d.Get();
  d = nullptr; // held by its last pin
  raw->DisconnectAll();
  EXPECT_EQ(Recorder->Log, (std::vector<String>{
                               "AddDispatcher Shared",
                               "Connected A.OutputPin Shared",
                               "Connected B.InputPin Shared",
                               "Disconnecting B.InputPin Shared",
                               "Disconnected B.InputPin",
                               "Disconnecting A.OutputPin Shared",
                               "Disconnected A.OutputPin",
                               "RemoveDispatcher Shared",
                           }));
}

TEST_F(PinListTest, APinListKeepsOrderThroughItsEditsAndReportsThem) {
  TListComp* c = Make(nullptr, "C");
  Ref<TRZPinList> list = TRZPinList::Create(c, c->Lock(), TRZPinCategories{pcSink});
  list->SetListName("Pins");
  std::vector<Ref<TRZBasicPin>> p;
  for (int i = 0; i < 4; ++i) {
    p.push_back(TRZSinkPin::Create(c, c->Lock()));
    p.back()->AddType(IListAStream::IID);
  }
  Recorder->Log.clear();

  struct TStep {
    const char* What;
    std::function<void()> Edit;
    std::vector<String> Names;
  };
  const std::vector<TStep> steps = {
      {"add", [&] { EXPECT_EQ(list->Add(p[0].Get()), 0); }, {"Pin0"}},
      {"add named", [&] { EXPECT_EQ(list->AddNamed("Reset", p[1].Get()), 1); }, {"Pin0", "Reset"}},
      {"insert", [&] { EXPECT_TRUE(list->Insert(1, p[2].Get(), "Clock")); }, {"Pin0", "Clock", "Reset"}},
      {"add again", [&] { EXPECT_EQ(list->Add(p[2].Get()), -1); }, {"Pin0", "Clock", "Reset"}},
      {"swap", [&] { list->Swap(0, 2); }, {"Reset", "Clock", "Pin0"}},
      {"add last", [&] { EXPECT_EQ(list->AddNamed("Last", p[3].Get()), 3); }, {"Reset", "Clock", "Pin0", "Last"}},
      {"delete", [&] { EXPECT_TRUE(list->Delete(1)); }, {"Reset", "Pin0", "Last"}},
      {"remove", [&] { EXPECT_TRUE(list->Remove(p[1].Get())); }, {"Pin0", "Last"}},
      {"rename", [&] { list->Rename(1, "End"); }, {"Pin0", "End"}},
  };
  for (const TStep& s : steps) {
    s.Edit();
    std::vector<String> names;
    for (const Ref<TRZBasicPin>& pin : list->GetPins()) names.push_back(pin->GetName());
    EXPECT_EQ(names, s.Names) << s.What;
  }
  EXPECT_EQ(list->IndexOf(p[3].Get()), 1);
  EXPECT_EQ(list->IndexOfName("end"), 1);
  EXPECT_EQ(p[3]->GetFullName(), "C.Pins.End");
  EXPECT_EQ(p[1]->GetOwnerPinList(), nullptr);
  EXPECT_THROW(list->GetPin(2), EListError);
  EXPECT_THROW(list->Insert(3, p[1].Get()), EListError);
  EXPECT_EQ(Recorder->Only({"Added", "Removed", "Swapped"}),
            (std::vector<String>{"Added Pin0 0", "Added Reset 1", "Added Clock 1", "Swapped Reset 0 Pin0 2",
                                 "Added Last 3", "Removed Clock 1", "Removed Reset 0"}));

  // A list that owns its pins disconnects the pin it lets go; a list that only refers to them does not.
  Ref<TRZPinList> refs = TRZPinList::Create(nullptr, c->Lock(), TRZPinCategories{pcSink}, false);
  ASSERT_EQ(refs->Add(p[0].Get()), 0);
  ASSERT_TRUE(c->GetOutputPin()->Connect(p[0].Get()));
  ASSERT_TRUE(c->GetOutputPin()->Connect(p[3].Get()));
  EXPECT_TRUE(refs->Delete(0));
  EXPECT_TRUE(p[0]->IsConnected());
  EXPECT_EQ(p[0]->GetOwnerPinList(), list.Get());
  EXPECT_TRUE(list->Delete(1));
  EXPECT_FALSE(p[3]->IsConnected());
  // Pins go before their owner component.
  list = nullptr;
  refs = nullptr;
  p.clear();
  c->Free();
}

// The names a list finds (IndexOfName, ContainsName) follow every way a
// listed pin gets or loses its name: the list's edits, a rename through the
// list, one on the pin itself, one through another list that refers to it,
// in any ASCII case, and with spaces, dots and non-ASCII letters.
TEST_F(PinListTest, AListFindsItsPinsByTheNamesTheyHoldNow) {
  TListComp* c = Make(nullptr, "C");
  Ref<TRZPinList> list = TRZPinList::Create(c, c->Lock(), TRZPinCategories{pcSink});
  Ref<TRZPinList> refs = TRZPinList::Create(nullptr, c->Lock(), TRZPinCategories{pcSink}, false);
  std::vector<Ref<TRZBasicPin>> p;
  for (int i = 0; i < 4; ++i) p.push_back(TRZSinkPin::Create(c, c->Lock()));
  // Every name the list is asked for, and the index each should give.
  const std::vector<String> asked = {"Pin0", "pin0", "Alarm", "ALARM", "Lamp 1.\xC3\xA4", "Lamp 1.\xC3\x84", "X", "Pin3"};
  auto expectFound = [&](const char* AWhat) {
    for (const String& name : asked) {
      int32_t want = -1;
      for (int32_t i = 0; i < list->GetCount() && want < 0; ++i)
        if (SameText(list->GetPin(i)->GetName(), name)) want = i;
      EXPECT_EQ(list->IndexOfName(name), want) << AWhat << ": " << name;
      EXPECT_EQ(list->ContainsName(name), want >= 0) << AWhat << ": " << name;
    }
  };
  struct TStep {
    const char* What;
    std::function<void()> Edit;
  };
  const std::vector<TStep> steps = {
      {"add", [&] { list->Add(p[0].Get()); }},
      {"add named", [&] { list->AddNamed("Alarm", p[1].Get()); }},
      {"two of one name", [&] { list->AddNamed("alarm", p[2].Get()); }},
      {"the first of them goes", [&] { list->Delete(1); }},
      {"renamed through the list", [&] { list->Rename(1, "Lamp 1.\xC3\xA4"); }},
      {"renamed on the pin", [&] { p[0]->SetName("X"); }},
      {"renamed through a list that refers to it", [&] {
         refs->Add(p[2].Get());
         refs->Rename(0, "ALARM");
       }},
      {"inserted unnamed", [&] { list->Insert(0, p[3].Get()); }},
      {"swapped", [&] { list->Swap(0, 2); }},
      {"removed", [&] { list->Remove(p[2].Get()); }},
      {"renamed while another list edits", [&] {
         refs->Delete(0);
         p[3]->SetName("Pin0");
       }},
  };
  expectFound("empty");
  for (const TStep& s : steps) {
    s.Edit();
    expectFound(s.What);
  }
  list = nullptr;
  refs = nullptr;
  p.clear();
  c->Free();
}

// Counts set to none, one, thousands, past the maximum and back while four
// threads send into the list's pins (each wired from one of them) and a
// fifth walks the list and asks it for names: the list holds the count it
// was set to, its pins the names they were given, the senders stay wired to
// the pins the list keeps and to no pin it let go.
TEST_F(PinListTest, CountsChangeWhileValuesFlowOnOtherThreads) {
  // The wiring is checked here, not the reports.
  RZRemovePinNotifier(Recorder);
  TListComp* c = Make(nullptr, "C");
  std::atomic<int64_t> received{0};
  Ref<TRZPinListOwner> list = TRZPinListOwner::Create(
      c, c->Lock(), 2, 0, 3000, TRZPinCategories{pcSink}, [&](TRZBasicPinList*) {
        return Ref<TRZBasicPin>(
            TRZIntegerSinkPin::Create(c, c->Lock(), [&](TRZBasicPin*, const int32_t&, bool) { ++received; }));
      });
  list->SetListName("Ins");
  constexpr int32_t Senders = 4;
  std::vector<Ref<TRZIntegerSourcePin>> sources;
  for (int32_t i = 0; i < Senders; ++i) sources.push_back(TRZIntegerSourcePin::Create(nullptr));
  std::atomic<bool> stop{false};
  std::atomic<int64_t> lookups{0};
  std::vector<std::thread> threads;
  for (int32_t i = 0; i < Senders; ++i)
    threads.emplace_back([&, i] {
      for (int32_t n = 0; !stop.load(std::memory_order_acquire); ++n) sources[i]->Send(n);
    });
  threads.emplace_back([&] {
    while (!stop.load(std::memory_order_acquire)) {
      for (const Ref<TRZBasicPin>& pin : list->GetPins()) (void)pin->IsConnected();
      (void)list->ContainsName("Pin1");
      (void)list->IndexOfName("Pin0");
      ++lookups;
    }
  });
  // The first and last pins are wired (wiring thousands would only cost
  // time), and stay wired through the counts that keep them.
  std::vector<Ref<TRZBasicPin>> wired;
  auto wire = [&] {
    const int32_t n = list->GetCount();
    for (int32_t i = 0; i < n; ++i) {
      Ref<TRZBasicPin> pin(list->GetPin(i));
      if ((i < 8 || i >= n - 8) && std::find(wired.begin(), wired.end(), pin) == wired.end()) {
        ASSERT_TRUE(sources[wired.size() % Senders]->Connect(pin.Get()));
        wired.push_back(pin);
      }
    }
  };
  for (const int32_t count : {0, 1, 3000, 0, 1, 2, 100000, 1, 0, 2}) {
    SCOPED_TRACE(count);
    list->SetCount(count);
    const int32_t n = std::min(count, 3000);
    ASSERT_EQ(list->GetCount(), n);
    for (int32_t i : {0, n / 2, n - 1})
      if (i >= 0 && i < n) {
        EXPECT_EQ(list->GetPin(i)->GetName(), "Pin" + IntToStr(i));
      }
    EXPECT_FALSE(list->ContainsName("Pin" + IntToStr(n)));
    // The pins let go are unwired and forgotten; those kept are still wired.
    std::erase_if(wired, [&](const Ref<TRZBasicPin>& p) {
      if (list->IndexOf(p.Get()) >= 0) return false;
      EXPECT_FALSE(p->IsConnected()) << p->GetName();
      return true;
    });
    int32_t connections = 0;
    for (const Ref<TRZIntegerSourcePin>& s : sources) connections += s->GetConnectedCount();
    EXPECT_EQ(connections, static_cast<int32_t>(wired.size()));
    for (const Ref<TRZBasicPin>& p : wired) EXPECT_TRUE(p->IsConnected()) << p->GetName();
    wire();
  }
  const int64_t before = received.load();
  while (received.load() == before) std::this_thread::yield();
  stop.store(true, std::memory_order_release);
  for (std::thread& t : threads) t.join();
  EXPECT_GT(lookups.load(), 0);
  for (const Ref<TRZIntegerSourcePin>& s : sources) s->Disconnect();
  // Pins go before their owner component.
  wired.clear();
  list = nullptr;
  c->Free();
}

// Hears on which threads pins are reported removed (any thread may report).
class TRemovalThreads : public pintest::TTestPinNotifier {
  KV_CLASS(TRemovalThreads, pintest::TTestPinNotifier)
public:
  void RemovePin(TRZBasicPin* APin, bool AClosing) override {
    {
      std::lock_guard guard(Mutex);
      Heard.push_back({APin, IsMainThread(), AClosing});
    }
    if (During) During(APin);
  }
  // Runs in each report, after it is heard.
  std::function<void(TRZBasicPin*)> During;
  struct THeard {
    TRZBasicPin* Pin;
    bool OnMain;
    bool Closing;
  };
  std::mutex Mutex;
  std::vector<THeard> Heard;
};
KV_CLASS_IMPL(TRemovalThreads)

// Hears with In instead of Out for its scope.
struct TNotifierSwap {
  Ref<IRZPinNotifier> Out, In;
  TNotifierSwap(Ref<IRZPinNotifier> AOut, Ref<IRZPinNotifier> AIn) : Out(AOut), In(AIn) {
    RZRemovePinNotifier(Out);
    RZAddPinNotifier(In);
  }
  ~TNotifierSwap() {
    RZRemovePinNotifier(In);
    RZAddPinNotifier(Out);
  }
};

// Mended: a worker delivering through a list (its snapshot of the pins) held
// the last reference to a pin the main thread let go meanwhile, so the pin was
// freed on the worker and its removal reached the notifiers (the editor's
// boxes) there, racing the main thread; a pin its component's end let go so
// read the freed component as it went. Such a pin is freed on the main thread.
TEST_F(PinListTest, APinLetGoWhileAWorkerSendsThroughItsListEndsOnTheMainThread) {
  // The recorder names pins by their owners, which may be gone here.
  Ref<TRemovalThreads> removals(TRemovalThreads::Create());
  const TNotifierSwap swap(Ref<IRZPinNotifier>(Recorder.Get()), Ref<IRZPinNotifier>(removals.Get()));
  struct TCase {
    const char* What;
    bool FreeComponent;
  };
  for (const TCase& t : {TCase{"deleted from the list", false}, TCase{"its component freed", true}}) {
    SCOPED_TRACE(t.What);
    TListComp* c = Make(nullptr, "C");
    TRZPinList* outs = c->GetOutputPins();
    ASSERT_EQ(outs->GetCount(), 5);
    std::vector<TRZBasicPin*> gone;
    for (int32_t i = t.FreeComponent ? 0 : 2; i < (t.FreeComponent ? 5 : 3); ++i) gone.push_back(outs->GetPin(i));
    // The first pin's receiver holds the worker (inside NotifyAll) until the pins are let go.
    std::atomic<bool> arrived{false}, go{false};
    Ref<TRZSinkPin> sink = TRZSinkPin::Create(nullptr, nullptr);
    sink->AddType(IListAStream::IID);
    sink->SetHandler([&](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>&,
                         TRZNotifyState) {
      arrived = true;
      while (!go) std::this_thread::yield();
      return false;
    });
    ASSERT_TRUE(outs->GetPin(0)->Connect(sink.Get()));
    std::thread worker([&] { outs->NotifyAll(TRZTypedSuppliedOperation<int32_t>::Create(1)); });
    while (!arrived) std::this_thread::yield();
    if (t.FreeComponent) c->Free();
    else EXPECT_TRUE(outs->Delete(2));
    go = true;
    worker.join();
    ProcessMainThreadExecuteQueueAll();
    std::vector<TRZBasicPin*> heard;
    for (const TRemovalThreads::THeard& h : removals->Heard)
      if (std::find(gone.begin(), gone.end(), h.Pin) != gone.end()) {
        heard.push_back(h.Pin);
        EXPECT_TRUE(h.OnMain);
        // Its owner gone meanwhile, the pin does not tell a closing form.
        EXPECT_FALSE(h.Closing);
      }
    std::sort(heard.begin(), heard.end());
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(heard, gone);
    if (!t.FreeComponent) c->Free();
    removals->Heard.clear();
  }
}

// Mended: a worker let a pin go (handed to the main thread to end) and then
// freed the pin's component while the main thread was ending the pin, which
// still reads its component as it goes; the component's end waited only for
// the pins still queued. It waits for one being ended now too.
TEST_F(PinListTest, AComponentFreedOnAWorkerWaitsForItsPinTheMainThreadIsEnding) {
  Ref<TRemovalThreads> removals(TRemovalThreads::Create());
  const TNotifierSwap swap(Ref<IRZPinNotifier>(Recorder.Get()), Ref<IRZPinNotifier>(removals.Get()));
  TListComp* c = Make(nullptr, "C");
  TRZBasicPin* let = c->GetOutputPins()->GetPin(2);
  std::atomic<bool> handedOver{false}, ending{false}, freed{false};
  bool freedWhileEnding = false;
  removals->During = [&](TRZBasicPin* APin) {
    if (APin != let || !IsMainThread()) return;
    ending = true;
    // Long enough for the worker's free to pass, were it not held.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (!freed && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    freedWhileEnding = freed;
  };
  std::thread worker([&] {
    EXPECT_TRUE(c->GetOutputPins()->Delete(2)); // the list's reference was the last
    handedOver = true;
    while (!ending) std::this_thread::yield();
    c->Free();
    freed = true;
  });
  while (!handedOver) std::this_thread::yield();
  ProcessMainThreadExecuteQueueAll();
  worker.join();
  removals->During = nullptr;
  EXPECT_FALSE(freedWhileEnding);
  ASSERT_FALSE(removals->Heard.empty());
  EXPECT_EQ(removals->Heard.front().Pin, let);
  EXPECT_TRUE(removals->Heard.front().OnMain);
}

// A handler on a worker that lets its own pin go (the list's reference the
// last) and then waits for the main thread: the pin ends on the worker, as a
// pin freed in its own delivery does, and not on the main thread, which would
// wait for that delivery while the delivery waits for it.
TEST_F(PinListTest, APinLetGoInItsOwnDeliveryOnAWorkerEndsThere) {
  TListComp* c = Make(nullptr, "C");
  TRZPinListOwner* ins = c->GetInputPins();
  Ref<TListSourcePin> source(TListSourcePin::Create(nullptr, nullptr));
  ASSERT_TRUE(source->Connect(ins->GetPin(1)));
  std::atomic<bool> done{false};
  bool onMain = true;
  ins->GetPin(1)->SetHandler([&](TRZBasicPin* APin, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                 const Ref<IRZNotifyOperation>&, TRZNotifyState) {
    EXPECT_TRUE(ins->Remove(APin));
    MainThreadSynchronize([&] { onMain = IsMainThread(); });
    return false;
  });
  const THangGuard guard("a pin let go in its own delivery on a worker");
  std::thread worker([&] {
    source->Notify(TRZTypedSuppliedOperation<int32_t>::Create(1));
    done = true;
  });
  while (!done) {
    ProcessMainThreadExecuteQueueAll();
    std::this_thread::yield();
  }
  worker.join();
  EXPECT_TRUE(onMain);
  EXPECT_EQ(ins->GetCount(), 1);
  EXPECT_FALSE(source->IsConnected());
  c->Free();
}

TEST_F(PinListTest, APinListOwnerKeepsItsCountWithinTheLimits) {
  TListComp* c = Make(nullptr, "C");
  std::vector<String> destroyed;
  auto make = [&](int32_t AInitial, int32_t AMin, int32_t AMax) {
    return Ref<TRZPinListOwner>(TRZPinListOwner::Create(
        c, c->Lock(), AInitial, AMin, AMax, TRZPinCategories{pcSink},
        [&](TRZBasicPinList*) { return Ref<TRZBasicPin>(TRZSinkPin::Create(c, c->Lock())); },
        [&](TRZBasicPinList* L, TRZBasicPin* P) { destroyed.push_back(P->GetName() + " of " + IntToStr(L->GetCount())); }));
  };
  struct TCase {
    int32_t Initial, Min, Max, Set, Expected;
  };
  for (const TCase& k : std::vector<TCase>{{2, 2, 10, 5, 5}, {2, 2, 10, 1, 2}, {2, 2, 10, 11, 10}, {0, 0, 2000, 3, 3},
                                           {7, 1, 4, 3, 3}, {-3, -1, 3, 0, 0}, {3, 5, 2, 9, 5}, {0, 0, 4000, 4000, 4000}}) {
    Ref<TRZPinListOwner> list = make(k.Initial, k.Min, k.Max);
    EXPECT_EQ(list->GetCount(), std::clamp(std::max(k.Initial, 0), list->GetMinCount(), list->GetMaxCount()));
    list->SetCount(k.Set);
    EXPECT_EQ(list->GetCount(), k.Expected) << k.Initial << " " << k.Min << " " << k.Max << " " << k.Set;
    if (list->GetCount() > 0) {
      EXPECT_EQ(list->GetPin(list->GetCount() - 1)->GetName(), "Pin" + IntToStr(list->GetCount() - 1));
    }
  }
  destroyed.clear();

  Ref<TRZPinListOwner> list = make(3, 2, 3);
  Ref<TRZBasicPin> extra = TRZSinkPin::Create(c, c->Lock());
  EXPECT_EQ(list->Add(extra.Get()), -1) << "full";
  EXPECT_TRUE(list->Delete(0));
  EXPECT_FALSE(list->Delete(0)) << "at the minimum";
  EXPECT_EQ(list->Add(extra.Get()), 2);
  list->SetCount(2);
  EXPECT_EQ(destroyed, (std::vector<String>{"Pin0 of 3", "Pin2 of 3"}));
  list = nullptr;
  EXPECT_EQ(destroyed.size(), 2u) << "the list going with its component calls no destroy callback";
  extra = nullptr;
  c->Free();
}

// Hears property edits into the recorder's log ("Begin", "End").
class TEditObserver : public TInterfacedObject, public IPropertyChangeNotify {
  KV_CLASS_INLINE(TEditObserver, TInterfacedObject, IPropertyChangeNotify)
public:
  explicit TEditObserver(std::vector<String>& ALog) : FLog(ALog) {}
  void BeginModify() override { FLog.push_back("Begin"); }
  void EndModify() override { FLog.push_back("End"); }

private:
  std::vector<String>& FLog;
};

// The wires of every pin a smaller count lets go part within one edit to
// the property-change observers (a diagram takes one undo step for it); a
// count that lets no pin go is no such edit.
TEST_F(PinListTest, PinsLetGoForASmallerCountPartTheirWiresWithinOneEdit) {
  TListComp* a = Make(nullptr, "A");
  TListComp* b = Make(nullptr, "B");
  TRZPinListOwner* inputs = b->GetInputPins();
  inputs->SetCount(3);
  for (int32_t i = 1; i < 3; ++i) ASSERT_TRUE(a->GetOutputPin()->Connect(inputs->GetPin(i)));
  Ref<IPropertyChangeNotify> observer(TEditObserver::Create(Recorder->Log));
  RegisterPropertyChangeNotify(observer);
  auto edits = [&] {
    std::vector<String> r;
    for (const String& l : Recorder->Only({"Begin", "End", "Disconnecting", "Disconnected", "Removed"}))
      r.push_back(l.substr(0, l.find(' ')));
    Recorder->Log.clear();
    return r;
  };
  Recorder->Log.clear();
  inputs->SetCount(3); // the same count
  inputs->SetCount(4); // one more, made
  EXPECT_EQ(edits(), std::vector<String>{});
  inputs->SetCount(1);
  EXPECT_EQ(edits(), (std::vector<String>{"Begin", "Removed", "Disconnecting", "Disconnected", "Removed",
                                          "Disconnecting", "Disconnected", "Removed", "End"}));
  EXPECT_FALSE(a->GetOutputPin()->IsConnected());
  UnregisterPropertyChangeNotify(observer);
  b->Free();
  a->Free();
}

TEST_F(PinListTest, FieldAttributesCreateTheDeclaredPinsInOrder) {
  TListComp* c = Make(nullptr, "Chip");
  TRZPinList* out = c->GetOutputPins();
  ASSERT_NE(out, nullptr);
  std::vector<String> names;
  for (const Ref<TRZBasicPin>& p : out->GetPins()) names.push_back(p->GetName());
  EXPECT_EQ(names, (std::vector<String>{"RegisterSelect", "Data4", "Data5", "Data6", "Enable"}));
  EXPECT_EQ(out->GetListName(), "OutputPins");
  EXPECT_EQ(out->GetPinGroup(0), nullptr);
  EXPECT_EQ(out->GetPinGroup(1), ClassOf<TGroupA>());
  EXPECT_EQ(out->GetPinGroup(4), ClassOf<TGroupA>());
  EXPECT_TRUE(out->GetPin(1)->InheritsFrom(ClassOf<TListSourcePin>()));
  EXPECT_EQ(out->GetPin(2)->GetOwner(), c);
  EXPECT_EQ(out->GetPin(2)->GetOwnerLock().Get(), static_cast<IBasicLock*>(c->Lock().Get()));

  TRZPinListOwner* in = c->GetInputPins();
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->GetCount(), 2);
  EXPECT_EQ(in->GetCategories(), TRZPinCategories{pcSink});
  in->SetCount(9);
  EXPECT_EQ(in->GetCount(), 4);
  EXPECT_TRUE(in->GetPin(3)->InheritsFrom(ClassOf<TListSinkPin>()));
  EXPECT_EQ(in->GetPin(3)->GetFullName(), "Chip.InputPins.Pin3");

  // The editor's walk of published properties by class.
  auto props = [&](TClass ABase) {
    std::vector<String> r;
    for (auto& [name, object] : RZGetClassPropertiesOfType(c, ABase)) r.push_back(name + (object ? "" : " nil"));
    return r;
  };
  EXPECT_EQ(props(ClassOf<TRZBasicPin>()), (std::vector<String>{"InputPin", "OutputPin"}));
  EXPECT_EQ(props(ClassOf<TRZSinkPin>()), (std::vector<String>{"InputPin"}));
  EXPECT_EQ(props(ClassOf<TRZBasicPinList>()), (std::vector<String>{"OutputPins", "InputPins"}));
  EXPECT_EQ(props(ClassOf<TRZPinListOwner>()), (std::vector<String>{"InputPins"}));
  EXPECT_EQ(RZGetClassPropertiesOfType(ClassOf<TListComp>(), ClassOf<TRZSourcePin>()).size(), 1u);
  c->Free();
}

TEST_F(PinListTest, APendingLinkCompletesWhenItsPinAppearsOrIsDropped) {
  std::unique_ptr<TComponent, void (*)(TComponent*)> root(TComponent::Create(nullptr), [](TComponent* c) { c->Free(); });
  root->SetName("Form1");
  TListComp* a = Make(root.get(), "A");

  // Read order: A names B's input before B exists.
  EXPECT_FALSE(RZLinkPinByName(a->GetOutputPin(), "B.InputPin"));
  EXPECT_FALSE(RZLinkPinByName(a->GetOutputPin(), "B.InputPins.Pin1"));
  EXPECT_FALSE(RZLinkPinByName(a->GetOutputPin(), "B.InputPin")) << "named twice, kept once";
  EXPECT_FALSE(RZLinkPinByName(a->GetOutputPin(), "b.inputpin")) << "a name is compared ignoring case";
  EXPECT_EQ(RZGetPendingLinkCount(), 2);
  RZCheckUnloadedLinks();
  EXPECT_EQ(RZGetPendingLinkCount(), 2) << "still missing";
  TListComp* b = Make(root.get(), "B");
  RZCheckUnloadedLinks();
  EXPECT_EQ(RZGetPendingLinkCount(), 0);
  EXPECT_TRUE(a->GetOutputPin()->IsConnectedTo(b->GetInputPin()));
  EXPECT_TRUE(a->GetOutputPin()->IsConnectedTo(b->GetInputPins()->GetPin(1)));
  // What a diagram stores for A's output reads back to the same pins.
  EXPECT_EQ(RZGetPinLinkNames(a->GetOutputPin()), (std::vector<String>{"B.InputPin", "B.InputPins.Pin1"}));
  EXPECT_TRUE(RZGetPinLinkNames(b->GetInputPin()).empty()) << "sinks store nothing";

  // Dropped by RZClearPendingLinks: a later check joins nothing.
  EXPECT_FALSE(RZLinkPinByName(a->GetOutputPin(), "C.InputPin"));
  RZClearPendingLinks();
  TListComp* c = Make(root.get(), "C");
  RZCheckUnloadedLinks();
  EXPECT_FALSE(c->GetInputPin()->IsConnected());

  // A pin that goes takes its pending links with it; another root is named with its name.
  TListComp* d = Make(root.get(), "D");
  EXPECT_FALSE(RZLinkPinByName(d->GetOutputPin(), "E.InputPin"));
  d->Free();
  EXPECT_EQ(RZGetPendingLinkCount(), 0);
  std::unique_ptr<TComponent, void (*)(TComponent*)> other(TComponent::Create(nullptr), [](TComponent* x) { x->Free(); });
  other->SetName("Form2");
  TListComp* e = Make(other.get(), "E");
  EXPECT_EQ(RZGetPinLinkName(e->GetInputPin(), root.get()), "Form2:E.InputPin");
  EXPECT_TRUE(RZLinkPinByName(a->GetOutputPin(), "Form2:E.InputPin"));
  EXPECT_EQ(RZGetPinLinkNames(a->GetOutputPin()).back(), "Form2:E.InputPin");
}

// A preview's private pin joined to a source is no wire of the diagram: the
// source's stored links leave it out (it named a pin nothing finds again).
TEST_F(PinListTest, APreviewPinJoinedToASourceIsLeftOutOfItsStoredLinks) {
  std::unique_ptr<TComponent, void (*)(TComponent*)> root(TComponent::Create(nullptr), [](TComponent* c) { c->Free(); });
  root->SetName("Form1");
  TListComp* a = Make(root.get(), "A");
  TListComp* b = Make(root.get(), "B");
  std::unique_ptr<TComponent, void (*)(TComponent*)> form(TComponent::Create(nullptr), [](TComponent* c) { c->Free(); });
  TListComp* preview = Make(form.get(), "Scope");
  ASSERT_TRUE(a->GetOutputPin()->Connect(b->GetInputPin()));
  preview->GetInputPin()->SetPreviewPin(true);
  ASSERT_TRUE(a->GetOutputPin()->Connect(preview->GetInputPin()));
  std::vector<String> links, states;
  a->GetOutputPin()->GetStoredWires(nullptr, links, states);
  EXPECT_EQ(links, (std::vector<String>{"B.InputPin"}));
  EXPECT_EQ(RZGetPinLinkNames(a->GetOutputPin()), (std::vector<String>{"B.InputPin"}));
  a->GetOutputPin()->Disconnect();
}

// A component's stored form carries its wires: links by name from the
// sources, dispatcher groups by name; read back into a root where the names
// are taken (renamed components, a group of the same name alive), the copy is
// wired to itself.
TEST_F(PinListTest, StoredWiresReadBackAndARenamedCopyIsWiredToItself) {
  using TRoot = std::unique_ptr<TComponent, void (*)(TComponent*)>;
  TRoot root(TComponent::Create(nullptr), [](TComponent* c) { c->Free(); });
  root->SetName("Form1");
  TListComp* a = Make(root.get(), "A");
  TListComp* b = Make(root.get(), "B");
  ASSERT_TRUE(a->GetOutputPin()->Connect(b->GetInputPin()));
  Ref<TRZBasicStateDispatcher> hub(TRZBasicStateDispatcher::Create("Hub"));
  ASSERT_TRUE(a->GetOutputPin()->ConnectToState(hub.Get()));
  ASSERT_TRUE(b->GetOutputPin()->ConnectToState(hub.Get()));
  hub = nullptr; // the pins hold the group

  const String storedA = TJsonSerialize::ToJsonText(a), storedB = TJsonSerialize::ToJsonText(b);
  Ref<IJsonElement> pinA = TJson::Parse(storedA)->Find("TListComp")->Find("OutputPin");
  Ref<IJsonElement> pinB = TJson::Parse(storedB)->Find("TListComp")->Find("OutputPin");
  EXPECT_EQ(pinA->ToJson(false), R"({"Links":["B.InputPin"],"States":["Hub"]})");
  EXPECT_EQ(pinB->ToJson(false), R"({"States":["Hub"]})");
  EXPECT_EQ(TJson::Parse(storedB)->Find("TListComp")->Find("InputPin")->ToJson(false), "{}") << "sinks store nothing";

  // Read as a diagram reads: every component first, then their members with
  // one rename map; A2 comes before B2 exists under its new name.
  auto readBack = [&](TComponent* ARoot, const String& ANameA, const String& ANameB, TRenameMap& ARenames) {
    TListComp* copyA = Make(ARoot, ANameA);
    TListComp* copyB = Make(ARoot, ANameB);
    for (auto [copy, text] : {std::pair{copyA, storedA}, std::pair{copyB, storedB}}) {
      Ref<IReader> reader = TJson::CreateReader(TJson::Parse(text).Get());
      reader->RenameMap() = ARenames;
      TSerialize::Deserialize(reader.Get(), ClassOf<TComponent>(), copy, ARoot);
      ARenames = reader->RenameMap();
    }
    RZCheckUnloadedLinks();
    return std::pair{copyA, copyB};
  };
  TRenameMap renames{{"A", "A2"}, {"B", "B2"}};
  auto [a2, b2] = readBack(root.get(), "A2", "B2", renames);
  EXPECT_TRUE(a2->GetOutputPin()->IsConnectedTo(b2->GetInputPin()));
  EXPECT_FALSE(a2->GetOutputPin()->IsConnectedTo(b->GetInputPin()));
  ASSERT_EQ(a2->GetOutputPin()->GetStateDispatcherCount(), 1);
  TRZBasicStateDispatcher* group = a2->GetOutputPin()->GetStateDispatcher(0);
  EXPECT_NE(group->GetName(), "Hub") << "the first copy's group is someone else's";
  EXPECT_TRUE(b2->GetOutputPin()->IsConnectedToState(group)) << "both pins of the copy share one new group";
  EXPECT_FALSE(b->GetOutputPin()->IsConnectedToState(group));
  EXPECT_EQ(RZGetPendingLinkCount(), 0);

  // Into a fresh root once the original is gone: the stored names as they are.
  root.reset();
  TRoot fresh(TComponent::Create(nullptr), [](TComponent* c) { c->Free(); });
  fresh->SetName("Form1");
  TRenameMap none;
  auto [a3, b3] = readBack(fresh.get(), "A", "B", none);
  EXPECT_TRUE(a3->GetOutputPin()->IsConnectedTo(b3->GetInputPin()));
  ASSERT_EQ(b3->GetOutputPin()->GetStateDispatcherCount(), 1);
  EXPECT_EQ(b3->GetOutputPin()->GetStateDispatcher(0)->GetName(), "Hub");
  EXPECT_EQ(TJsonSerialize::ToJsonText(a3), storedA);
}

TEST_F(PinListTest, ACopiedSelectionKeepsOnlyTheWiresWithinIt) {
  std::unique_ptr<TComponent, void (*)(TComponent*)> root(TComponent::Create(nullptr), [](TComponent* c) { c->Free(); });
  root->SetName("Form1");
  TListComp* a = Make(root.get(), "A");
  TListComp* b = Make(root.get(), "B");
  TListComp* e = Make(root.get(), "E");
  ASSERT_TRUE(a->GetOutputPin()->Connect(b->GetInputPin()));
  ASSERT_TRUE(a->GetOutputPin()->Connect(e->GetInputPin()));
  auto written = [&](TRZBasicPin* APin, const std::vector<TObject*>& ASelected) {
    Ref<IObjectArrayList> selection(TObjectArrayList::Create());
    for (TObject* o : ASelected) selection->Add(o);
    Ref<IWriter> writer = TJson::CreateWriter();
    GetSerializable(APin)->SerializationWrite(writer.Get(), {}, selection.Get());
    return writer->Element()->ToJson(false);
  };
  EXPECT_EQ(written(a->GetOutputPin(), {}), R"({"Links":["B.InputPin","E.InputPin"]})");
  EXPECT_EQ(written(a->GetOutputPin(), {a, e}), R"({"Links":["E.InputPin"]})");
  EXPECT_EQ(written(a->GetOutputPin(), {a}), "{}");
  EXPECT_EQ(written(b->GetInputPin(), {}), "{}") << "sinks store nothing";

  // A group is within the selection when its dispatcher is selected (as its box is).
  Ref<TRZBasicStateDispatcher> hub(TRZBasicStateDispatcher::Create("Hub"));
  Ref<TRZBasicStateDispatcher> bus(TRZBasicStateDispatcher::Create("Bus"));
  ASSERT_TRUE(b->GetOutputPin()->ConnectToState(hub.Get()));
  ASSERT_TRUE(b->GetOutputPin()->ConnectToState(bus.Get()));
  ASSERT_TRUE(e->GetOutputPin()->ConnectToState(hub.Get()));
  EXPECT_EQ(written(b->GetOutputPin(), {}), R"({"States":["Hub","Bus"]})");
  EXPECT_EQ(written(b->GetOutputPin(), {b, e}), "{}") << "the pins' group was not copied";
  EXPECT_EQ(written(b->GetOutputPin(), {b, bus.Get()}), R"({"States":["Bus"]})");
  EXPECT_EQ(written(b->GetOutputPin(), {hub.Get(), b, bus.Get()}), R"({"States":["Hub","Bus"]})");

  // The pins of a list keep the same rule.
  TRZBasicPin* data = a->GetOutputPins()->GetPin(a->GetOutputPins()->IndexOfName("Data5"));
  ASSERT_TRUE(data->Connect(b->GetInputPins()->GetPin(0)));
  ASSERT_TRUE(data->ConnectToState(bus.Get()));
  auto listWritten = [&](const std::vector<TObject*>& ASelected) {
    Ref<IObjectArrayList> selection(TObjectArrayList::Create());
    for (TObject* o : ASelected) selection->Add(o);
    Ref<IWriter> writer = TJson::CreateWriter();
    GetSerializable(a->GetOutputPins())->SerializationWrite(writer.Get(), {}, selection.Get());
    return writer->Element()->ToJson(false);
  };
  EXPECT_EQ(listWritten({}), R"({"Pins":{"Data5":{"Links":["B.InputPins.Pin0"],"States":["Bus"]}}})");
  EXPECT_EQ(listWritten({a, b}), R"({"Pins":{"Data5":{"Links":["B.InputPins.Pin0"]}}})");
  EXPECT_EQ(listWritten({a}), "{}");
  b->GetOutputPin()->Disconnect();
  e->GetOutputPin()->Disconnect();
  data->Disconnect();
}

// The pins of a list store their wires in the list's member, and a list that
// makes its own pins stores its count: read back into components made anew
// (whose lists have their first count), every wire returns, also into and
// out of pins beyond that count.
TEST_F(PinListTest, AListStoresItsCountAndTheWiresOfItsPins) {
  using TRoot = std::unique_ptr<TComponent, void (*)(TComponent*)>;
  TRoot root(TComponent::Create(nullptr), [](TComponent* c) { c->Free(); });
  root->SetName("Form1");
  TListComp* a = Make(root.get(), "A");
  TListComp* b = Make(root.get(), "B");
  b->GetInputPins()->SetCount(4);
  TRZPinList* outs = a->GetOutputPins();
  TRZBasicPin* data5 = outs->GetPin(outs->IndexOfName("Data5"));
  TRZBasicPin* enable = outs->GetPin(outs->IndexOfName("Enable"));
  ASSERT_TRUE(data5->Connect(b->GetInputPins()->GetPin(3)));
  ASSERT_TRUE(enable->Connect(b->GetInputPins()->GetPin(0)));
  ASSERT_TRUE(enable->Connect(b->GetInputPin()));
  Ref<TRZBasicStateDispatcher> hub(TRZBasicStateDispatcher::Create("Hub"));
  ASSERT_TRUE(data5->ConnectToState(hub.Get()));
  hub = nullptr;

  const String storedA = TJsonSerialize::ToJsonText(a), storedB = TJsonSerialize::ToJsonText(b);
  Ref<IJsonElement> formA = TJson::Parse(storedA)->Find("TListComp");
  Ref<IJsonElement> formB = TJson::Parse(storedB)->Find("TListComp");
  ASSERT_TRUE(formA && formB) << storedA;
  EXPECT_EQ(formA->Find("OutputPins")->ToJson(false),
            R"({"Pins":{"Data5":{"Links":["B.InputPins.Pin3"],"States":["Hub"]},)"
            R"("Enable":{"Links":["B.InputPins.Pin0","B.InputPin"]}}})");
  EXPECT_EQ(formA->Find("InputPins")->ToJson(false), "{}") << "the first count, no wires of its own";
  EXPECT_EQ(formB->Find("InputPins")->ToJson(false), R"({"Count":4})") << "sinks store nothing";
  Ref<IWriter> all = TJson::CreateWriter();
  TSerializeOptions defaults;
  defaults.Include(Defaults);
  GetSerializable(a->GetInputPins())->SerializationWrite(all.Get(), defaults, nullptr);
  EXPECT_EQ(all->Element()->ToJson(false), R"({"Count":2})");

  // Read as a diagram reads: both components first, then their members, A before B.
  root.reset();
  TRoot fresh(TComponent::Create(nullptr), [](TComponent* c) { c->Free(); });
  fresh->SetName("Form1");
  TListComp* a2 = Make(fresh.get(), "A");
  TListComp* b2 = Make(fresh.get(), "B");
  ASSERT_EQ(b2->GetInputPins()->GetCount(), 2);
  TRenameMap renames;
  for (auto [copy, text] : {std::pair{a2, storedA}, std::pair{b2, storedB}}) {
    Ref<IReader> reader = TJson::CreateReader(TJson::Parse(text).Get());
    reader->RenameMap() = renames;
    TSerialize::Deserialize(reader.Get(), ClassOf<TComponent>(), copy, fresh.get());
    renames = reader->RenameMap();
  }
  RZCheckUnloadedLinks();
  EXPECT_EQ(RZGetPendingLinkCount(), 0);
  ASSERT_EQ(b2->GetInputPins()->GetCount(), 4);
  TRZPinList* outs2 = a2->GetOutputPins();
  TRZBasicPin* data52 = outs2->GetPin(outs2->IndexOfName("Data5"));
  TRZBasicPin* enable2 = outs2->GetPin(outs2->IndexOfName("Enable"));
  EXPECT_TRUE(data52->IsConnectedTo(b2->GetInputPins()->GetPin(3))) << "into a pin beyond the first count";
  EXPECT_TRUE(enable2->IsConnectedTo(b2->GetInputPins()->GetPin(0)));
  EXPECT_TRUE(enable2->IsConnectedTo(b2->GetInputPin()));
  ASSERT_EQ(data52->GetStateDispatcherCount(), 1);
  EXPECT_EQ(data52->GetStateDispatcher(0)->GetName(), "Hub");
  EXPECT_EQ(TJsonSerialize::ToJsonText(a2), storedA);
  EXPECT_EQ(TJsonSerialize::ToJsonText(b2), storedB);

  // A count outside the limits is held to them; a pin name the list does not hold is passed over.
  Ref<IReader> reader = TJson::CreateReader(
      TJson::Parse(R"({"TListComp":{"InputPins":{"Count":99},)"
                   R"("OutputPins":{"Pins":{"Nowhere":{"Links":["B.InputPin"]}}}}})").Get());
  TSerialize::Deserialize(reader.Get(), ClassOf<TComponent>(), a2, fresh.get());
  EXPECT_EQ(a2->GetInputPins()->GetCount(), 4);
}

// Pins that had no name of their own were stored as "Component.": such a
// name joins the first pin of that component that can take the wire.
TEST_F(PinListTest, AStoredNameWithoutItsPinPartJoinsTheComponentsFirstFittingPin) {
  std::unique_ptr<TComponent, void (*)(TComponent*)> root(TComponent::Create(nullptr), [](TComponent* c) { c->Free(); });
  root->SetName("Form1");
  TListComp* a = Make(root.get(), "A");
  TListComp* b = Make(root.get(), "B");
  Ref<IReader> reader = TJson::CreateReader(TJson::Parse(R"({"Links":["B."]})").Get());
  a->GetOutputPin()->SerializationRead(reader.Get());
  // B's output pin was made first, but a source cannot take a source.
  EXPECT_TRUE(a->GetOutputPin()->IsConnectedTo(b->GetInputPin()));
  EXPECT_EQ(a->GetOutputPin()->GetConnectedCount(), 1);
  EXPECT_EQ(RZGetPendingLinkCount(), 0);
  EXPECT_EQ(RZGetPinLinkNames(a->GetOutputPin()), (std::vector<String>{"B.InputPin"})) << "written with the name";
}

TEST_F(PinListTest, TheRegistryIsWalkedUnderTheGlobalLock) {
  TListComp* c = Make(nullptr, "C");
  auto listed = [](TObject* AObject) {
    for (int32_t i = 0; i < RZGetPinCount(); ++i)
      if (RZGetPin(i) == AObject) return true;
    for (int32_t i = 0; i < RZGetPinListCount(); ++i)
      if (RZGetPinList(i) == AObject) return true;
    return false;
  };
  EXPECT_TRUE(listed(c->GetInputPin()));
  EXPECT_TRUE(listed(c->GetOutputPins()));
  EXPECT_TRUE(listed(c->GetInputPins()->GetPin(0)));
  EXPECT_THROW(RZGetPin(RZGetPinCount()), EArgumentOutOfRangeException);

  // While the lock is held no other thread changes the registry.
  RZGlobalLock();
  const int32_t before = RZGetPinCount();
  TRZBasicPin* made = nullptr;
  std::thread maker([&] { made = TRZSinkPin::Create(nullptr, nullptr); Ref<TRZBasicPin> hold(made); hold.Detach(); });
  RZGlobalLock(); // re-entrant
  EXPECT_EQ(RZGetPinCount(), before);
  RZGlobalUnlock();
  RZGlobalUnlock();
  maker.join();
  EXPECT_EQ(RZGetPinCount(), before + 1);
  EXPECT_TRUE(listed(made));
  made->_Release();
  EXPECT_EQ(RZGetPinCount(), before);
  TObject* pins = c->GetOutputPins();
  Recorder->Log.clear();
  c->Free();
  EXPECT_FALSE(listed(pins));
  EXPECT_EQ(Recorder->Only({"AddPinList", "RemovePinList"}),
            (std::vector<String>{"RemovePinList InputPins", "RemovePinList OutputPins"}));
  Recorder->Log.clear();
  Ref<TRZPinList> list = TRZPinList::Create(nullptr, nullptr);
  list->SetListName("Spare");
  EXPECT_TRUE(listed(list.Get()));
  list = nullptr;
  EXPECT_EQ(Recorder->Log, (std::vector<String>{"AddPinList ", "ChangePinList Spare", "RemovePinList Spare"}));
}

TEST(PinListDefaults, PublishedDefaultsMatchTheFields) { EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{}); }

} // namespace pinlisttest
} // namespace Korvane
