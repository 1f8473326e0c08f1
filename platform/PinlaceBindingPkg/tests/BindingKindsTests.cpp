#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "Korvane.Json.h"
#include "Korvane.Serialization.h"
#include "RZPinBindingManager.h"
#include "RZStateDispatchers.h"
#include "JsonTestSupport.h"

namespace Korvane {
namespace bindingkindstest {

// A component with properties and procedures that pins can drive or read.
class TDevice : public TLockComponent {
  KV_CLASS(TDevice, TLockComponent)
public:
  using TLockComponent::TLockComponent;
  int32_t FLevel = 3;
  String FLabel = "idle";
  std::vector<String> FCalls;
  void Reset() { FCalls.push_back("Reset"); }
  void Step(int32_t AAmount) { FCalls.push_back(Format("Step %d", {AAmount})); }
  void Pair(int32_t, int32_t) {}
  int32_t Twice(int32_t A) { return 2 * A; }
  // Kept within 0..10, as a limited property's setter keeps it.
  int32_t GetVolume() const { return FVolume; }
  void SetVolume(int32_t AValue) { FVolume = std::clamp(AValue, 0, 10); }
  int32_t FVolume = 5;
  // Kept within 20..30.
  int32_t GetHigh() const { return FHigh; }
  void SetHigh(int32_t AValue) { FHigh = std::clamp(AValue, 20, 30); }
  int32_t FHigh = 25;
  // Written by the component's data thread, read by its bindings anywhere.
  int32_t GetCounter() const { return FCounter; }
  void SetCounter(int32_t AValue) { FCounter = AValue; }
  std::atomic<int32_t> FCounter{0};
};
KV_CLASS_IMPL(TDevice)
KV_PUBLISHED(TDevice) {
  Published.Property("Level", &TDevice::FLevel)
      .Property("Label", &TDevice::FLabel)
      .Property("Volume", &TDevice::GetVolume, &TDevice::SetVolume)
      .Default(5)
      .Property("High", &TDevice::GetHigh, &TDevice::SetHigh)
      .Default(25)
      .Property("Counter", &TDevice::GetCounter, &TDevice::SetCounter)
      .Method("Reset", &TDevice::Reset)
      .Method("Step", &TDevice::Step, {"AAmount"})
      .Method("Pair", &TDevice::Pair, {"A", "B"})
      .Method("Twice", &TDevice::Twice, {"A"});
}

class BindingKindsTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterPinBindings({ClassOf<TRZIntegerSinkPinBinding>(), ClassOf<TRZIntegerSourcePinBinding>(),
                         ClassOf<TRZIntegerStatePinBinding>(), ClassOf<TRZStringStatePinBinding>(),
                         ClassOf<TRZClockMethodPinBinding>(), ClassOf<TRZIntegerMethodParameterPinBinding>(),
                         ClassOf<TRZRealMethodParameterPinBinding>()});
    Root = TComponent::Create(nullptr);
    TRZPinBindingManager::Create(Root);
    Device = TDevice::Create(Root);
    Device->SetName("Device");
  }
  void TearDown() override { Root->Free(); }
  // The registration named ADisplayName.
  static Ref<IRZRegisteredBinding> Named(const String& ADisplayName) {
    Ref<IRZRegisteredBindings> all = GetRegisteredPinBindings();
    for (int32_t i = 0; i < all->GetCount(); ++i)
      if (all->GetItem(i)->GetDisplayName() == ADisplayName) return all->GetItem(i);
    return nullptr;
  }
  TRZBasicPinBinding* Bind(const String& APath, const String& ADisplayName) {
    TRZBasicPinBinding* b = nullptr;
    EXPECT_TRUE(AddBinding(Device, APath, "", "", Named(ADisplayName), b)) << APath << " " << ADisplayName;
    return b;
  }
  static std::vector<String> Names(const Ref<IRZRegisteredBindings>& AItems) {
    std::vector<String> names;
    for (int32_t i = 0; i < AItems->GetCount(); ++i) names.push_back(AItems->GetItem(i)->GetDisplayName());
    return names;
  }
  TComponent* Root = nullptr;
  TDevice* Device = nullptr;
};

TEST_F(BindingKindsTest, EachKindIsOfferedWhereItsAccessFits) {
  struct TCase {
    const char* Member;
    bool Readable, Writable;
    std::vector<String> Names;
  };
  for (const TCase& k : std::vector<TCase>{
           {"Level", true, true, {"Integer Sink Pin", "Integer Source Pin", "Integer State Pin"}},
           {"Level", true, false, {"Integer Source Pin"}},
           {"Level", false, true, {"Integer Sink Pin"}},
           {"Reset", false, false, {"Clock Pin"}},
           {"Step", false, true, {"Integer Parameter Sink Pin"}},
           {"Pair", false, true, {}},
           {"Twice", true, false, {}}}) {
    Ref<IRZRegisteredBindings> got =
        FindPublishedProperty(ClassOf<TDevice>(), k.Member)
            ? GetAvailableBindings(FindPublishedProperty(ClassOf<TDevice>(), k.Member), k.Readable, k.Writable, false)
            : GetAvailableBindings(FindPublishedMethod(ClassOf<TDevice>(), k.Member), k.Readable, k.Writable, false);
    EXPECT_EQ(Names(got), k.Names) << k.Member << " " << k.Readable << k.Writable;
  }
  EXPECT_EQ(Names(GetAvailableBindings(static_cast<const TTypeInfo*>(nullptr), false, false, false)),
            std::vector<String>{"Clock Pin"});
  TRZBasicPinBinding* b = nullptr;
  EXPECT_FALSE(AddBinding(Device, "Reset", "", "", Named("Integer Sink Pin"), b));
  EXPECT_FALSE(AddBinding(Device, "Level", "", "", Named("Clock Pin"), b));
  EXPECT_FALSE(AddBinding(Device, "Pair", "", "", Named("Integer Parameter Sink Pin"), b));
  EXPECT_EQ(b, nullptr);
}

TEST_F(BindingKindsTest, ASourceBindingSendsThePropertysChanges) {
  auto* pin = static_cast<TRZIntegerSourcePin*>(Bind("Level", "Integer Source Pin")->GetPin());
  std::vector<int32_t> seen;
  Ref<TRZIntegerSinkPin> sink =
      TRZIntegerSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const int32_t& v, bool) { seen.push_back(v); });
  ASSERT_TRUE(pin->Connect(sink.Get()));
  UpdateBindings(Device, "Level");
  EXPECT_TRUE(seen.empty()) << "the value bound has been sent already";
  Device->FLevel = 8;
  UpdateBindings(Device, "Level");
  UpdateBindings(Device, "Level");
  Device->FLevel = 9;
  UpdateBindings(Device, "Level");
  EXPECT_EQ(seen, (std::vector<int32_t>{8, 9}));
  EXPECT_EQ(sink->GetValue(), 9);
}

TEST_F(BindingKindsTest, AStateBindingSetsSendsAndReplaysItsProperty) {
  TRZBasicPinBinding* binding = Bind("Level", "Integer State Pin");
  std::vector<std::pair<int32_t, bool>> seen;
  Ref<TRZIntegerSinkPin> late = TRZIntegerSinkPin::Create(
      nullptr, nullptr, [&](TRZBasicPin*, const int32_t& v, bool onConnect) { seen.emplace_back(v, onConnect); });
  ASSERT_TRUE(late->Connect(binding->GetPin()));
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, bool>>{{3, true}})) << "the property's value is replayed";

  Ref<TRZIntegerStatePin> peer = TRZIntegerStatePin::Create(nullptr);
  ASSERT_TRUE(peer->Connect(binding->GetPin()));
  EXPECT_EQ(peer->GetValue(), 3);
  peer->SetValue(12);
  EXPECT_EQ(Device->FLevel, 12) << "a value that arrives sets the property";

  Device->FLevel = 20;
  UpdateBindings(Device, "Level");
  EXPECT_EQ(peer->GetValue(), 20);
  EXPECT_EQ(late->GetValue(), 20);

  TRZBasicPinBinding* label = Bind("Label", "String State Pin");
  Ref<TRZStringSinkPin> text = TRZStringSinkPin::Create(nullptr);
  ASSERT_TRUE(text->Connect(label->GetPin()));
  EXPECT_EQ(text->GetValue(), "idle");
}

// A value the property does not take as it is (its setter limits it): the
// state pin then holds, sends and replays the value the property took, so the
// pins joined to it agree with the property. It used to keep the value that
// arrived, and replay that to each pin that joined.
TEST_F(BindingKindsTest, AStateBindingHoldsTheValueItsPropertyTook) {
  TRZBasicPinBinding* binding = Bind("Volume", "Integer State Pin");
  auto* pin = static_cast<TRZIntegerStatePin*>(binding->GetPin());
  Ref<TRZIntegerStatePin> peer = TRZIntegerStatePin::Create(nullptr);
  ASSERT_TRUE(peer->Connect(pin));
  struct TCase {
    int32_t Sent, Taken;
  };
  for (const TCase& c : std::vector<TCase>{{7, 7}, {50, 10}, {-3, 0}, {10, 10}}) {
    SCOPED_TRACE(c.Sent);
    peer->SetValue(c.Sent);
    EXPECT_EQ(Device->FVolume, c.Taken);
    EXPECT_EQ(pin->GetValue(), c.Taken);
    EXPECT_EQ(peer->GetValue(), c.Taken) << "the sender hears the value taken";
    std::vector<int32_t> replayed;
    Ref<TRZIntegerSinkPin> late =
        TRZIntegerSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const int32_t& v, bool) { replayed.push_back(v); });
    ASSERT_TRUE(late->Connect(pin));
    EXPECT_EQ(replayed, std::vector<int32_t>{c.Taken});
    late->Disconnect();
  }
  // Two such pins joined whose properties take no common value: each sends
  // the value its property took once, and the exchange ends there.
  TRZBasicPinBinding* high = Bind("High", "Integer State Pin");
  ASSERT_TRUE(high->GetPin()->Connect(pin));
  peer->SetValue(50);
  EXPECT_EQ(Device->FVolume, 10);
  EXPECT_EQ(Device->FHigh, 20);
  EXPECT_EQ(peer->GetValue(), 10);
}

// Two joined state bindings whose properties take no common value, values
// arriving at each from its own thread: each sets its property inside its
// component's lock and sends the value taken after leaving it, so the two
// threads end. Each sent the value taken from inside its component's lock,
// into the other's: each thread held one component's lock and waited for the
// other's.
TEST_F(BindingKindsTest, JoinedStateBindingsTakingValuesOnTwoThreadsDoNotWaitOnEachOther) {
  TDevice* other = TDevice::Create(Root);
  TRZBasicPinBinding* volume = Bind("Volume", "Integer State Pin");
  TRZBasicPinBinding* high = nullptr;
  ASSERT_TRUE(AddBinding(other, "High", "", "", Named("Integer State Pin"), high));
  ASSERT_TRUE(volume->GetPin()->Connect(high->GetPin()));
  Ref<TRZIntegerStatePin> toVolume = TRZIntegerStatePin::Create(nullptr);
  Ref<TRZIntegerStatePin> toHigh = TRZIntegerStatePin::Create(nullptr);
  ASSERT_TRUE(toVolume->Connect(volume->GetPin()));
  ASSERT_TRUE(toHigh->Connect(high->GetPin()));

  std::mutex m;
  std::condition_variable cv;
  int32_t ended = 0;
  auto sender = [&](TRZIntegerStatePin* APin, int32_t ASign) {
    return std::thread([&, APin, ASign] {
      for (int32_t i = 0; i < 5000; ++i) APin->SetValue(ASign * (i % 60));
      std::lock_guard guard(m);
      ++ended;
      cv.notify_all();
    });
  };
  std::thread a = sender(toVolume.Get(), 1);
  std::thread b = sender(toHigh.Get(), -1);
  {
    std::unique_lock guard(m);
    if (!cv.wait_for(guard, std::chrono::seconds(30), [&] { return ended == 2; })) {
      std::fprintf(stderr, "the two senders wait on each other's component\n");
      std::_Exit(1); // the threads cannot be ended
    }
  }
  a.join();
  b.join();
  EXPECT_GE(Device->FVolume, 0);
  EXPECT_LE(Device->FVolume, 10);
  EXPECT_GE(other->FHigh, 20);
  EXPECT_LE(other->FHigh, 30);
  // Quiet again, the exchange is as on one thread.
  toVolume->SetValue(50);
  EXPECT_EQ(Device->FVolume, 10);
  EXPECT_EQ(other->FHigh, 20);
  EXPECT_EQ(toVolume->GetValue(), 10);
}

TEST_F(BindingKindsTest, AMethodBindingCallsThePublishedProcedure) {
  TRZBasicPinBinding* reset = Bind("Reset", "Clock Pin");
  TRZBasicPinBinding* step = Bind("Step", "Integer Parameter Sink Pin");
  EXPECT_EQ(reset->GetMethod(), FindPublishedMethod(ClassOf<TDevice>(), "Reset"));
  EXPECT_EQ(reset->GetProperty(), nullptr);
  EXPECT_TRUE(IsConnectedByBinding(Device, "Step"));

  Ref<TRZClockSourcePin> clock = TRZClockSourcePin::Create(nullptr);
  Ref<TRZIntegerSourcePin> amount = TRZIntegerSourcePin::Create(nullptr);
  ASSERT_TRUE(clock->Connect(reset->GetPin()));
  ASSERT_TRUE(amount->Connect(step->GetPin()));
  clock->Clock();
  amount->SetValue(4);
  clock->Clock();
  amount->SetValue(-1);
  EXPECT_EQ(Device->FCalls, (std::vector<String>{"Reset", "Step 4", "Reset", "Step -1"}));

  RemoveBinding(Device, "Reset");
  EXPECT_FALSE(clock->IsConnected());
  clock->Clock();
  EXPECT_EQ(Device->FCalls.size(), 4u);
}

} // namespace bindingkindstest
} // namespace Korvane

namespace Korvane {
namespace bindingkindstest {

TEST_F(BindingKindsTest, ADiagramStoredWithItsBindingsReadsBackWithThem) {
  Bind("Level", "Integer State Pin");
  TRZBasicPinBinding* reset = nullptr;
  ASSERT_TRUE(AddBinding(Device, "Reset", "", "Device.Reset", Named("Clock Pin"), reset));
  // The instance form carries the bindings; without the option they stay out.
  Ref<IJsonElement> plain = TJsonSerialize::ToJson(Device, {ComponentName});
  EXPECT_EQ(plain->ToJson(false).find(SerializeBindingsMember), String::npos);
  const String text = TJsonSerialize::ToJson(Device, {ComponentName, ComponentType, Bindings})->ToJson(true);
  ExpectJqAccepts(text);
  EXPECT_NE(text.find("TRZClockMethodPinBinding"), String::npos) << text;

  RegisterClasses({ClassOf<TDevice>()});
  TComponent* root2 = TComponent::Create(nullptr);
  TRZPinBindingManager::Create(root2);
  auto* copy = static_cast<TDevice*>(TSerialize::Deserialize(TJson::CreateReader(TJson::Parse(text).Get()).Get(),
                                                             ClassOf<TDevice>(), nullptr, root2));
  ASSERT_EQ(GetBindings(copy, "Level")->Count(), 1);
  ASSERT_EQ(GetBindings(copy, "Reset")->Count(), 1);
  EXPECT_EQ(GetBindings(copy, "Reset")->GetItem(0)->GetPin()->GetName(), "Device.Reset");
  EXPECT_EQ(GetBindings(copy, "Level")->GetItem(0)->ClassType(), ClassOf<TRZIntegerStatePinBinding>());

  Ref<TRZClockSourcePin> clock = TRZClockSourcePin::Create(nullptr);
  ASSERT_TRUE(clock->Connect(GetBindings(copy, "Reset")->GetItem(0)->GetPin()));
  clock->Clock();
  EXPECT_EQ(copy->FCalls, std::vector<String>{"Reset"});
  // Reading the same members into the copy again makes no second binding.
  TJsonSerialize::FromJson(TJson::Parse(text).Get(), copy);
  EXPECT_EQ(GetBindings(copy, "Level")->Count(), 1);
  clock = nullptr;
  root2->Free();
}

// A binding's pin is no published pin: its stored item keeps its wires
// (those a source or state pin names) and the state groups it is in, and a
// read joins them once the binding is made. They were not stored at all.
TEST_F(BindingKindsTest, AStoredBindingKeepsItsPinsWireAndStateGroup) {
  TRZBasicPinBinding* high = Bind("High", "Integer Sink Pin");
  TRZBasicPinBinding* volume = Bind("Volume", "Integer Source Pin");
  TRZBasicPinBinding* level = Bind("Level", "Integer State Pin");
  ASSERT_TRUE(high && volume && level);
  ASSERT_TRUE(volume->GetPin()->Connect(high->GetPin()));
  Ref<TRZBasicStateDispatcher> group(TRZBasicStateDispatcher::Create("Levels"));
  ASSERT_TRUE(level->GetPin()->ConnectToState(group.Get()));
  const String text = TJsonSerialize::ToJson(Device, {ComponentName, ComponentType, Bindings})->ToJson(true);
  ExpectJqAccepts(text);
  EXPECT_EQ(Jq(text, "[.. | objects | select(.PropertyPath? != null) | [.PropertyPath, .Links, .States]]"),
            "[[\"High\",null,null],[\"Volume\",[\"Device.High\"],null],[\"Level\",null,[\"Levels\"]]]");

  RegisterClasses({ClassOf<TDevice>()});
  TComponent* root2 = TComponent::Create(nullptr);
  TRZPinBindingManager::Create(root2);
  auto* copy = static_cast<TDevice*>(TSerialize::Deserialize(TJson::CreateReader(TJson::Parse(text).Get()).Get(),
                                                             ClassOf<TDevice>(), nullptr, root2));
  ASSERT_EQ(GetBindings(copy, "High")->Count(), 1);
  ASSERT_EQ(GetBindings(copy, "Volume")->Count(), 1);
  ASSERT_EQ(GetBindings(copy, "Level")->Count(), 1);
  TRZBasicPin* copiedVolume = GetBindings(copy, "Volume")->GetItem(0)->GetPin();
  EXPECT_TRUE(copiedVolume->IsConnectedTo(GetBindings(copy, "High")->GetItem(0)->GetPin())) << "the copy's own";
  EXPECT_EQ(copiedVolume->GetConnectedCount(), 1);
  TRZBasicPin* copiedLevel = GetBindings(copy, "Level")->GetItem(0)->GetPin();
  ASSERT_EQ(copiedLevel->GetStateDispatcherCount(), 1);
  EXPECT_NE(copiedLevel->GetStateDispatcher(0), group.Get()) << "a group of that name from before the read is another's";
  EXPECT_EQ(level->GetPin()->GetStateDispatcherCount(), 1);
  EXPECT_EQ(volume->GetPin()->GetConnectedCount(), 1) << "the original keeps its wire alone";
  root2->Free();
  group = nullptr;
}

} // namespace bindingkindstest
} // namespace Korvane

namespace Korvane {
namespace bindingkindstest {

// A channel of a mixer: an item of its component's collection.
class TChannel : public TCollectionItem {
  KV_CLASS(TChannel, TCollectionItem)
public:
  using TCollectionItem::TCollectionItem;
  int32_t FGain = 1;
};
KV_CLASS_IMPL(TChannel)
KV_PUBLISHED(TChannel) { Published.Property("Gain", &TChannel::FGain).Default(1); }

// A channel held by a collection property of lock persistents.
class TLockChannel : public TLockPersistent {
  KV_CLASS(TLockChannel, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  int32_t FGain = 1;
};
KV_CLASS_IMPL(TLockChannel)
KV_PUBLISHED(TLockChannel) { Published.Property("Gain", &TLockChannel::FGain).Default(1); }

// A mixer with both kinds of collection; each case binds the items of one.
class TMixer : public TLockComponent {
  KV_CLASS(TMixer, TLockComponent)
public:
  explicit TMixer(TComponent* AOwner = nullptr)
      : TLockComponent(AOwner), FChannels(TOwnedCollection::Create(this, ClassOf<TChannel>())),
        FStrips(TTypedPersistentCollection<TLockChannel>::Create(this)) {}
  ~TMixer() override {
    FChannels->Free();
    FStrips->Free();
  }
  TOwnedCollection* GetChannels() const { return FChannels; }
  TTypedPersistentCollection<TLockChannel>* GetStrips() const { return FStrips; }
  // Item AIndex of the collection named ACollection, and its count.
  TPersistent* Item(const String& ACollection, int32_t AIndex) const {
    if (ACollection == "Channels") return FChannels->Items(AIndex);
    return FStrips->GetItem(AIndex);
  }
  int32_t& Gain(const String& ACollection, int32_t AIndex) const {
    if (ACollection == "Channels") return static_cast<TChannel*>(FChannels->Items(AIndex))->FGain;
    return FStrips->GetItem(AIndex)->FGain;
  }
  int32_t Count(const String& ACollection) const {
    return ACollection == "Channels" ? FChannels->Count() : FStrips->GetCount();
  }
  void Add(const String& ACollection) {
    if (ACollection == "Channels") FChannels->Add();
    else FStrips->Add();
  }

private:
  TOwnedCollection* FChannels;
  TTypedPersistentCollection<TLockChannel>* FStrips;
};
KV_CLASS_IMPL(TMixer)
KV_PUBLISHED(TMixer) {
  Published.Property("Channels", &TMixer::GetChannels).Property("Strips", &TMixer::GetStrips);
}

// A property of a collection item bound (as the inspector binds a channel
// of the collection window's selection) is stored with its component, the
// item named by its collection and place, and reads back bound, its pin's
// name and wire kept. It was not stored at all: saved and opened, or undone
// to, the binding and its wires were gone without a word.
TEST_F(BindingKindsTest, ABindingOfACollectionItemIsStoredWithItsComponent) {
  RegisterClasses({ClassOf<TMixer>(), ClassOf<TChannel>(), ClassOf<TLockChannel>()});
  for (const char* collection : {"Channels", "Strips"}) {
    SCOPED_TRACE(collection);
    auto* mixer = TMixer::Create(Root);
    mixer->SetName("Mixer");
    for (int32_t i = 0; i < 3; ++i) mixer->Add(collection);
    TRZBasicPinBinding *sink = nullptr, *source = nullptr;
    ASSERT_TRUE(AddBinding(mixer->Item(collection, 1), "Gain", "", "Gain 1", Named("Integer Sink Pin"), sink));
    ASSERT_TRUE(AddBinding(mixer->Item(collection, 2), "Gain", "", "Gain 2", Named("Integer Source Pin"), source));
    ASSERT_TRUE(source->GetPin()->Connect(sink->GetPin()));
    const String text = TJsonSerialize::ToJson(mixer, {ComponentName, ComponentType, Bindings})->ToJson(true);
    ExpectJqAccepts(text);
    const std::string c = collection;
    EXPECT_EQ(Jq(text, "[.. | objects | select(.PropertyPath? != null) | [.PropertyPath, .PinName, .Links]]"),
              "[[\"" + c + "[1].Gain\",\"" + c + "[1].Gain 1\",null],[\"" + c + "[2].Gain\",\"" + c +
                  "[2].Gain 2\",[\"Mixer." + c + "[1].Gain 1\"]]]");

    TComponent* root2 = TComponent::Create(nullptr);
    TRZPinBindingManager::Create(root2);
    auto* copy = static_cast<TMixer*>(TSerialize::Deserialize(TJson::CreateReader(TJson::Parse(text).Get()).Get(),
                                                              ClassOf<TMixer>(), nullptr, root2));
    ASSERT_EQ(copy->Count(collection), 3);
    EXPECT_EQ(GetBindings(copy->Item(collection, 0), "Gain")->Count(), 0);
    ASSERT_EQ(GetBindings(copy->Item(collection, 1), "Gain")->Count(), 1);
    ASSERT_EQ(GetBindings(copy->Item(collection, 2), "Gain")->Count(), 1);
    TRZBasicPinBinding* copiedSink = GetBindings(copy->Item(collection, 1), "Gain")->GetItem(0);
    TRZBasicPinBinding* copiedSource = GetBindings(copy->Item(collection, 2), "Gain")->GetItem(0);
    EXPECT_EQ(copiedSink->ClassType(), ClassOf<TRZIntegerSinkPinBinding>());
    EXPECT_EQ(copiedSink->GetPin()->GetName(), c + "[1].Gain 1");
    EXPECT_EQ(copiedSink->GetComponent(), copy);
    EXPECT_TRUE(copiedSource->GetPin()->IsConnectedTo(copiedSink->GetPin())) << "the wire between the channels";
    copy->Gain(collection, 2) = 9;
    UpdateBindings(copy->Item(collection, 2), "Gain");
    EXPECT_EQ(copy->Gain(collection, 1), 9);
    EXPECT_EQ(mixer->Gain(collection, 1), 1) << "the original is untouched";
    // Read again into the copy: no binding twice.
    TJsonSerialize::FromJson(TJson::Parse(text).Get(), copy);
    EXPECT_EQ(GetBindings(copy->Item(collection, 1), "Gain")->Count(), 1);
    EXPECT_EQ(GetBindings(copy->Item(collection, 2), "Gain")->Count(), 1);
    root2->Free();
    mixer->Free();
  }
}

// The bindings of one property of several items, each given the name the
// inspector gives (the property's): their pins are named after their items,
// so a wire into one of them comes back into that one. They were all named
// "Gain": the stored wire named "Mixer.Gain" and a read joined it to the
// first item's pin, a wire the user never made.
TEST_F(BindingKindsTest, ItemsBindingsOfOnePropertyHavePinsOfTheirOwn) {
  RegisterClasses({ClassOf<TMixer>(), ClassOf<TChannel>(), ClassOf<TLockChannel>()});
  for (const char* collection : {"Channels", "Strips"}) {
    SCOPED_TRACE(collection);
    const std::string c = collection;
    auto* mixer = TMixer::Create(Root);
    mixer->SetName("Mixer");
    for (int32_t i = 0; i < 3; ++i) mixer->Add(collection);
    std::vector<TRZBasicPinBinding*> bound(3);
    for (int32_t i = 0; i < 3; ++i)
      ASSERT_TRUE(AddBinding(mixer->Item(collection, i), "Gain", "", "Gain",
                             Named(i == 2 ? "Integer Source Pin" : "Integer Sink Pin"), bound[i]));
    for (int32_t i = 0; i < 3; ++i)
      EXPECT_EQ(bound[i]->GetPin()->GetName(), c + "[" + std::to_string(i) + "].Gain");
    ASSERT_TRUE(bound[2]->GetPin()->Connect(bound[1]->GetPin()));
    const String text = TJsonSerialize::ToJson(mixer, {ComponentName, ComponentType, Bindings})->ToJson(true);
    ExpectJqAccepts(text);
    EXPECT_EQ(Jq(text, "[.. | objects | select(.Links? != null) | .Links]"), "[[\"Mixer." + c + "[1].Gain\"]]");

    TComponent* root2 = TComponent::Create(nullptr);
    TRZPinBindingManager::Create(root2);
    auto* copy = static_cast<TMixer*>(TSerialize::Deserialize(TJson::CreateReader(TJson::Parse(text).Get()).Get(),
                                                              ClassOf<TMixer>(), nullptr, root2));
    ASSERT_EQ(copy->Count(collection), 3);
    std::vector<TRZBasicPin*> pins;
    for (int32_t i = 0; i < 3; ++i) {
      ASSERT_EQ(GetBindings(copy->Item(collection, i), "Gain")->Count(), 1);
      pins.push_back(GetBindings(copy->Item(collection, i), "Gain")->GetItem(0)->GetPin());
      EXPECT_EQ(pins.back()->GetName(), c + "[" + std::to_string(i) + "].Gain") << "named as stored";
    }
    EXPECT_TRUE(pins[2]->IsConnectedTo(pins[1])) << "the wire into the second item's pin";
    EXPECT_FALSE(pins[2]->IsConnectedTo(pins[0])) << "a wire into the first item's pin";
    root2->Free();
    mixer->Free();
  }
}

// A component that updates a bound property on its data thread while the
// user binds and unbinds properties on the main thread: every binding the
// update reads stays whole until the update is done. The list of bindings
// was read and changed unguarded, and a binding removed during an update was
// freed under it.
TEST_F(BindingKindsTest, BindingsComeAndGoWhileADataThreadUpdatesThem) {
  std::atomic<int32_t> arrived{0};
  Ref<TRZIntegerSinkPin> sink =
      TRZIntegerSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const int32_t&, bool) { ++arrived; });
  std::atomic<bool> stop{false};
  std::atomic<int32_t> updates{0};
  std::thread data([&] {
    for (int32_t i = 0; !stop; ++i) {
      Device->SetCounter(i);
      UpdateBindings(Device, "Counter");
      ++updates;
    }
  });
  auto overlap = [&] { // the data thread has updated since
    for (const int32_t seen = updates; updates == seen;) std::this_thread::yield();
  };
  std::vector<TDevice*> others;
  for (int32_t round = 0; round < 300; ++round) {
    TRZBasicPinBinding* b = Bind("Counter", "Integer Source Pin");
    ASSERT_TRUE(b->GetPin()->Connect(sink.Get()));
    overlap();
    others.push_back(TDevice::Create(Root));
    TRZBasicPinBinding* other = nullptr;
    ASSERT_TRUE(AddBinding(others.back(), "Level", "", "", Named("Integer Sink Pin"), other));
    overlap();
    RemoveBinding(Device, "Counter");
    if (round % 3 == 0) {
      others.front()->Free();
      others.erase(others.begin());
    }
  }
  stop = true;
  data.join();
  EXPECT_FALSE(IsConnectedByBinding(Device, "Counter"));
  EXPECT_EQ(GetBindings(Device, "Counter")->GetCount(), 0);
  EXPECT_GT(arrived, 0);

  // A binding made afterwards works as ever.
  TRZBasicPinBinding* b = Bind("Counter", "Integer Source Pin");
  ASSERT_TRUE(b->GetPin()->Connect(sink.Get()));
  Device->SetCounter(-5);
  UpdateBindings(Device, "Counter");
  EXPECT_EQ(sink->GetValue(), -5);
}

// A value a source binding sends whose receiver removes the property's
// bindings (a one-shot wiring): the update ends without touching a freed
// binding, the bindings are gone, and the next update sends nothing. The
// update went on to the next binding of the property after its receiver had
// freed it.
TEST_F(BindingKindsTest, AnUpdateWhoseReceiverRemovesThePropertysBindingsEndsWell) {
  TRZBasicPinBinding* first = Bind("Level", "Integer Source Pin");
  TRZBasicPinBinding* second = Bind("Level", "Integer Source Pin");
  std::vector<int32_t> seen;
  Ref<TRZIntegerSinkPin> once = TRZIntegerSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const int32_t& v, bool) {
    seen.push_back(v);
    RemoveBinding(Device, "Level");
  });
  Ref<TRZIntegerSinkPin> watcher = TRZIntegerSinkPin::Create(nullptr);
  ASSERT_TRUE(first->GetPin()->Connect(once.Get()));
  ASSERT_TRUE(second->GetPin()->Connect(watcher.Get()));
  Device->FLevel = 7;
  UpdateBindings(Device, "Level");
  EXPECT_EQ(seen, std::vector<int32_t>{7});
  EXPECT_FALSE(IsConnectedByBinding(Device, "Level"));
  EXPECT_FALSE(watcher->IsConnected());
  EXPECT_EQ(watcher->GetValue(), 0) << "a removed binding sends nothing";
  Device->FLevel = 8;
  UpdateBindings(Device, "Level");
  EXPECT_EQ(seen, std::vector<int32_t>{7});
}

} // namespace bindingkindstest
} // namespace Korvane
