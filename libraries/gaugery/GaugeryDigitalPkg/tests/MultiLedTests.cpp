// The multi-state LED: the active state, the palette, the state names and
// pins, what is stored and read back, and values from four workers while it
// paints.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "JsonTestSupport.h"
#include "KRMultiLed.h"
#include "LedStoredTestSupport.h"
#include "Korvane.Json.h"
#include "Korvane.MainThread.h"
#include "OwnedTestSupport.h"
#include "RZPinList.h"
#include "RZRegistry.h"

namespace Korvane::Testing {

// Drives a state's pin through a stored wire.
class TLedDriver : public TLockComponent {
  KV_CLASS(TLedDriver, TLockComponent)
public:
  explicit TLedDriver(TComponent* AOwner = nullptr) : TLockComponent(AOwner) {
    FOutputPin = TRZBoolSourcePin::Create(this, FLock);
    FOutputPin->SetName("OutputPin");
  }
  TRZBoolSourcePin* OutputPin() const { return FOutputPin.Get(); }

private:
  Ref<TRZBoolSourcePin> FOutputPin;
};
KV_CLASS_IMPL(TLedDriver)
KV_PUBLISHED(TLedDriver) { Published.Property("OutputPin", &TLedDriver::OutputPin); }

namespace {

bool Stored(TObject* AObject, const char* AName) {
  return FindPublishedProperty(AObject->ClassType(), AName)->IsStored(AObject);
}

TEST(MultiLed, TheLastStateOnWinsAndNoneLeavesItUnlit) {
  TOwnedNew<TKRMultiLed> led;
  EXPECT_FALSE(led->GetIsOn());
  EXPECT_EQ(led->GetCurrentColor(), 0xFF808080u);
  EXPECT_FALSE(Stored(led.Object, "States"));
  for (int i = 0; i < 3; ++i) led->States()->Add();
  EXPECT_TRUE(Stored(led.Object, "States"));
  led->States()->GetItem(0)->SetValue(true);
  led->States()->GetItem(2)->SetValue(true);
  EXPECT_EQ(led->GetActiveState(), led->States()->GetItem(2));
  EXPECT_EQ(led->GetCurrentColor(), 0xFF0080FFu);
  led->States()->GetItem(2)->SetValue(false);
  EXPECT_EQ(led->GetCurrentColor(), 0xFFFF0000u);
  // A value from the state's pin.
  Ref<TRZBoolSourcePin> source = TRZBoolSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(led->States()->GetItem(1)->InputPin()));
  source->Send(true);
  EXPECT_EQ(led->GetCurrentColor(), 0xFF00FF00u);
  // Stored only when true and not connected.
  EXPECT_FALSE(Stored(led->States()->GetItem(1), "Value"));
  EXPECT_TRUE(Stored(led->States()->GetItem(0), "Value"));
  EXPECT_FALSE(Stored(led->States()->GetItem(2), "Value"));
  source->Disconnect();
  ProcessMainThreadExecuteQueueAll();
}

TEST(MultiLed, NewStatesTakeTheLeastUsedPaletteColour) {
  TOwnedNew<TKRExternalMultiLed> led;
  std::vector<TAlphaColor> colours;
  for (int i = 0; i < 5; ++i) colours.push_back(led->States()->Add()->Color());
  EXPECT_EQ(colours, (std::vector<TAlphaColor>{0xFFFF0000, 0xFF00FF00, 0xFF0080FF, 0xFFFEEB01, 0xFFFF0000}));
  // Green now twice: red, the earliest of the least used, then blue.
  led->States()->GetItem(4)->SetColor(0xFF00FF00);
  EXPECT_EQ(led->States()->Add()->Color(), 0xFFFF0000u);
  EXPECT_EQ(led->States()->GetCountOfColor(0xFFFF0000), 2);
  EXPECT_EQ(led->States()->GetCountOfColor(0xFF00FF00), 2);
  EXPECT_EQ(led->States()->Add()->Color(), 0xFF0080FFu);
  ProcessMainThreadExecuteQueueAll();
}

// The colours counted follow the states as they are deleted or freed,
// recoloured, copied from another LED and read back, and the colour a new
// state takes is the least used of the palette (the earlier on a tie) as a
// count over the states gives it.
TEST(MultiLed, ColourCountsFollowTheStatesThroughDeletesRecoloursCopiesAndReads) {
  const std::vector<TAlphaColor> palette{0xFFFF0000, 0xFF00FF00, 0xFF0080FF, 0xFFFEEB01};
  const TAlphaColor custom = 0xFF123456;
  auto counted = [&](TKRExternalMultiLed* ALed, const String& AStep) {
    SCOPED_TRACE(AStep);
    std::vector<TAlphaColor> colours = palette;
    colours.push_back(custom);
    colours.push_back(0xFF000000);
    for (TAlphaColor c : colours) {
      int32_t count = 0;
      for (int32_t i = 0; i < ALed->States()->Count(); ++i) count += ALed->States()->GetItem(i)->Color() == c;
      EXPECT_EQ(ALed->States()->GetCountOfColor(c), count) << std::hex << c;
    }
    std::vector<int32_t> counts;
    for (TAlphaColor c : palette) counts.push_back(ALed->States()->GetCountOfColor(c));
    const auto least = std::min_element(counts.begin(), counts.end()) - counts.begin();
    EXPECT_EQ(ALed->States()->GetNewColor(palette), palette[static_cast<size_t>(least)]);
    EXPECT_EQ(ALed->States()->Add()->Color(), palette[static_cast<size_t>(least)]) << "the new state";
  };
  TOwnedNew<TKRExternalMultiLed> led;
  TKRLedStates* states = led->States();
  for (int i = 0; i < 9; ++i) states->Add();
  counted(led.Object, "added");
  states->Delete(0);
  states->Delete(states->Count() - 1);
  states->GetItem(3)->Free();
  counted(led.Object, "deleted");
  states->GetItem(0)->SetColor(custom);
  states->GetItem(1)->SetColor(custom);
  states->GetItem(2)->SetColor(0xFF00FF00);
  states->GetItem(2)->SetColor(0xFF00FF00); // the same again
  counted(led.Object, "recoloured");

  TOwnedNew<TKRExternalMultiLed> copy;
  copy->States()->Add();
  copy->SetStates(states);
  ASSERT_EQ(copy->States()->Count(), states->Count());
  counted(copy.Object, "copied");

  Ref<IWriter> writer = TJson::CreateWriter();
  TSerialize::SerializeProperties(led.Object, writer.Get());
  const String stored = writer->Element()->ToJson(false);
  TOwnedNew<TKRExternalMultiLed> read;
  for (int i = 0; i < 3; ++i) read->States()->Add();
  TSerialize::DeserializeProperties(read.Object, TJson::CreateReader(TJson::Parse(stored).Get()).Get());
  ASSERT_EQ(read->States()->Count(), states->Count());
  counted(read.Object, "read back");
  states->Clear();
  counted(led.Object, "cleared");
  ProcessMainThreadExecuteQueueAll();
}

TEST(MultiLed, StatesAreNamedByPinCountPassingOverTakenNames) {
  TOwnedNew<TKRExternalMultiLed> led;
  auto pinNames = [&] {
    std::vector<String> names;
    for (int32_t i = 0; i < led->InputPins()->GetCount(); ++i) names.push_back(led->InputPins()->GetPin(i)->GetName());
    return names;
  };
  EXPECT_EQ(led->States()->Add()->Name(), "State0");
  EXPECT_EQ(led->States()->Add()->Name(), "State1");
  EXPECT_EQ(pinNames(), (std::vector<String>{"State0", "State1"}));
  // Renaming keeps the pin's name.
  led->States()->GetItem(1)->SetName("Alarm");
  EXPECT_EQ(led->States()->GetItem(1)->GetDisplayName(), "Alarm");
  EXPECT_EQ(pinNames(), (std::vector<String>{"State0", "State1"}));
  // Deleting State0 leaves one pin, "State1": the new state is State2, its
  // pin a name of its own.
  led->States()->Delete(0);
  EXPECT_EQ(pinNames(), (std::vector<String>{"State1"}));
  EXPECT_EQ(led->States()->Add()->Name(), "State2");
  EXPECT_EQ(pinNames(), (std::vector<String>{"State1", "State2"}));
  ProcessMainThreadExecuteQueueAll();
}

std::vector<String> PinNames(TKRExternalMultiLed* ALed) {
  std::vector<String> names;
  for (int32_t i = 0; i < ALed->InputPins()->GetCount(); ++i) names.push_back(ALed->InputPins()->GetPin(i)->GetName());
  return names;
}

// A wire into the last of three states, the middle one deleted: the pin is
// "State2", and so it must come back, in either reading order.
TEST(MultiLed, AWireIntoAStateAfterADeletionComesBackToThatState) {
  using TRoot = std::unique_ptr<TComponent, void (*)(TComponent*)>;
  auto makeRoot = [] {
    TRoot root(TComponent::Create(nullptr), [](TComponent* c) { c->Free(); });
    root->SetName("Form1");
    return root;
  };
  // The LED's properties as the other storage tests of the package write
  // them (a control item's own form holds only its list link); the driver
  // as a diagram writes an item's instance.
  auto store = [](TComponent* AComponent) {
    Ref<IWriter> writer = TJson::CreateWriter();
    if (dynamic_cast<TKRMultiLed*>(AComponent)) {
      TSerialize::SerializeProperties(AComponent, writer.Get());
    } else {
      TSerializeOptions options;
      options.Include(ComponentType);
      TSerialize::Serialize(AComponent, writer.Get(), nullptr, options);
    }
    return writer->Element()->ToJson(false);
  };
  auto make = [](auto* AComponent, const char* AName) {
    AComponent->SetName(AName);
    return AComponent;
  };
  String storedLed, storedDriver;
  {
    TRoot root = makeRoot();
    auto* led = make(TKRMultiLed::Create(root.get()), "Led");
    auto* driver = make(TLedDriver::Create(root.get()), "Driver");
    for (int i = 0; i < 3; ++i) led->States()->Add();
    led->States()->Delete(1);
    ASSERT_EQ(PinNames(led), (std::vector<String>{"State0", "State2"}));
    ASSERT_TRUE(driver->OutputPin()->Connect(led->States()->GetItem(1)->InputPin()));
    storedLed = store(led);
    storedDriver = store(driver);
  }
  // Only the name a load would not give is stored.
  EXPECT_EQ(Jq(storedLed, "[.States[].TKRLedState.PinName]"), R"([null,"State2"])") << storedLed;
  EXPECT_EQ(Jq(storedDriver, ".TLedDriver.OutputPin.Links"), R"(["Led.InputPins.State2"])") << storedDriver;

  for (const bool ledFirst : {false, true}) {
    SCOPED_TRACE(ledFirst ? "the LED read first" : "the driver read first");
    TRoot root = makeRoot();
    auto* led = make(TKRMultiLed::Create(root.get()), "Led");
    auto* driver = make(TLedDriver::Create(root.get()), "Driver");
    std::vector<std::pair<TComponent*, String>> reads{{led, storedLed}, {driver, storedDriver}};
    if (!ledFirst) std::swap(reads[0], reads[1]);
    for (auto& [component, text] : reads) {
      Ref<IReader> reader = TJson::CreateReader(TJson::Parse(text).Get());
      if (component == led) TSerialize::DeserializeProperties(led, reader.Get());
      else TSerialize::Deserialize(reader.Get(), ClassOf<TComponent>(), component, root.get());
    }
    RZCheckUnloadedLinks();
    EXPECT_EQ(RZGetPendingLinkCount(), 0);
    RZClearPendingLinks();
    ASSERT_EQ(led->States()->Count(), 2);
    EXPECT_EQ(PinNames(led), (std::vector<String>{"State0", "State2"}));
    EXPECT_TRUE(driver->OutputPin()->IsConnectedTo(led->States()->GetItem(1)->InputPin()));
    driver->OutputPin()->Send(true);
    EXPECT_EQ(led->GetActiveState(), led->States()->GetItem(1));
    EXPECT_EQ(store(led), storedLed);
  }

  // A name another pin holds, in any case, or an empty one is passed over.
  TOwnedNew<TKRExternalMultiLed> led;
  TSerialize::DeserializeProperties(
      led.Object, TJson::CreateReader(TJson::Parse(R"({"States":[{"TKRLedState":{}},)"
                                                   R"({"TKRLedState":{"PinName":"state0"}},)"
                                                   R"({"TKRLedState":{"PinName":""}}]})")
                                          .Get())
                      .Get());
  EXPECT_EQ(PinNames(led.Object), (std::vector<String>{"State0", "State1", "State2"}));
  ProcessMainThreadExecuteQueueAll();
}

// Pauses the first change a worker begins (inside its setter) until Go.
class TOnWorkerModify : public TInterfacedObject, public IPropertyChangeNotify {
  KV_CLASS_INLINE(TOnWorkerModify, TInterfacedObject, IPropertyChangeNotify)
public:
  std::atomic<bool> Paused{false}, Go{false};
  void BeginModify() override {
    if (IsMainThread() || Paused.exchange(true)) return;
    while (!Go) std::this_thread::yield();
  }
  void EndModify() override {}
};

// Mended: a state deleted while a value for it was being delivered on a
// worker left its collection while the delivery went on and read it (a data
// race TSan reports); the state's pin goes first now, once the delivery ended.
TEST(MultiLed, AStateDeletedDuringADeliveryToItsPinWaitsForTheDelivery) {
  TOwnedNew<TKRMultiLed> led;
  for (int i = 0; i < 2; ++i) led->States()->Add();
  Ref<TRZBoolSourcePin> source = TRZBoolSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(led->States()->GetItem(1)->InputPin()));
  Ref<TOnWorkerModify> hook(TOnWorkerModify::Create());
  RegisterPropertyChangeNotify(Ref<IPropertyChangeNotify>(hook));
  std::thread worker([&] { source->Send(true); });
  while (!hook->Paused) std::this_thread::yield();
  hook->Go = true;
  led->States()->Delete(1);
  worker.join();
  UnregisterPropertyChangeNotify(Ref<IPropertyChangeNotify>(hook));
  EXPECT_EQ(led->States()->Count(), 1);
  EXPECT_EQ(PinNames(led.Object), std::vector<String>{"State0"});
  EXPECT_FALSE(led->GetIsOn());
  EXPECT_FALSE(source->IsConnected());
  ProcessMainThreadExecuteQueueAll();
}

// Mended: a value delivered on a worker reported its state's change to the
// collection there, reading the collection while the main thread copied
// other states into it (a data race TSan reports). The report is queued to
// the main thread.
TEST(MultiLed, StatesCopiedInDuringADeliveryToAStatesPin) {
  TOwnedNew<TKRMultiLed> led, other;
  for (int i = 0; i < 2; ++i) led->States()->Add();
  for (int i = 0; i < 3; ++i) other->States()->Add();
  Ref<TRZBoolSourcePin> source = TRZBoolSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(led->States()->GetItem(1)->InputPin()));
  Ref<TOnWorkerModify> hook(TOnWorkerModify::Create());
  RegisterPropertyChangeNotify(Ref<IPropertyChangeNotify>(hook));
  std::thread worker([&] { source->Send(true); });
  while (!hook->Paused) std::this_thread::yield();
  hook->Go = true;
  led->SetStates(other->States());
  worker.join();
  UnregisterPropertyChangeNotify(Ref<IPropertyChangeNotify>(hook));
  EXPECT_EQ(led->States()->Count(), 3);
  EXPECT_EQ(PinNames(led.Object), (std::vector<String>{"State0", "State1", "State2"}));
  EXPECT_FALSE(source->IsConnected());
  ProcessMainThreadExecuteQueueAll();
  // A value from a worker still lights its state.
  ASSERT_TRUE(source->Connect(led->States()->GetItem(2)->InputPin()));
  std::thread again([&] { source->Send(true); });
  again.join();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(led->GetActiveState(), led->States()->GetItem(2));
  source->Disconnect();
  ProcessMainThreadExecuteQueueAll();
}

// States copied to another LED (States is assigned by copy) keep their
// names, colours, values and the names their pins are listed under.
TEST(MultiLed, CopiedStatesKeepTheirPinNames) {
  TOwnedNew<TKRExternalMultiLed> source;
  for (int i = 0; i < 3; ++i) source->States()->Add();
  source->States()->Delete(1);
  source->States()->GetItem(1)->SetName("Alarm");
  source->States()->GetItem(1)->SetColor(0xFF123456);
  source->States()->GetItem(1)->SetValue(true);
  ASSERT_EQ(PinNames(source.Object), (std::vector<String>{"State0", "State2"}));

  TOwnedNew<TKRExternalMultiLed> copy;
  copy->States()->Add();
  copy->SetStates(source->States());
  ASSERT_EQ(copy->States()->Count(), 2);
  EXPECT_EQ(PinNames(copy.Object), (std::vector<String>{"State0", "State2"}));
  TKRLedState* alarm = copy->States()->GetItem(1);
  EXPECT_EQ(alarm->Name(), "Alarm");
  EXPECT_EQ(alarm->PinName(), "State2");
  EXPECT_EQ(alarm->Color(), 0xFF123456u);
  EXPECT_TRUE(alarm->Value());
  EXPECT_EQ(copy->InputPins()->GetPin(1), alarm->InputPin());
  // A state copied within its own LED passes over the name its source holds.
  source->States()->Add()->Assign(source->States()->GetItem(1));
  EXPECT_EQ(PinNames(source.Object), (std::vector<String>{"State0", "State2", "State3"}));
  ProcessMainThreadExecuteQueueAll();
}

// The names new states' pins get after adds, deletions and renames (through
// the state, and on the pin itself in another case) are the stored wires'
// names: they come back from a save and a load, and so does a wire into a
// pin renamed with a space, a dot and a non-ASCII letter.
TEST(MultiLed, PinNamesAfterEditsComeBackFromASaveAndALoad) {
  using TRoot = std::unique_ptr<TComponent, void (*)(TComponent*)>;
  auto makeRoot = [] {
    TRoot root(TComponent::Create(nullptr), [](TComponent* c) { c->Free(); });
    root->SetName("Form1");
    return root;
  };
  auto makeParts = [](TComponent* ARoot) {
    auto* led = TKRMultiLed::Create(ARoot);
    led->SetName("Led");
    auto* driver = TLedDriver::Create(ARoot);
    driver->SetName("Driver");
    return std::pair{led, driver};
  };
  const String lamp = "Lamp 1.\xC3\xA4";
  const std::vector<String> names = {"State2", lamp, "State4", "State5", "State7", "State6"};
  String storedLed, storedDriver;
  {
    TRoot root = makeRoot();
    auto [led, driver] = makeParts(root.get());
    TKRLedStates* states = led->States();
    for (int i = 0; i < 5; ++i) states->Add();
    states->Delete(1);
    EXPECT_EQ(states->Add()->PinName(), "State5"); // four pins, "State4" taken
    states->GetItem(2)->SetPinName(lamp);
    led->InputPins()->GetPin(0)->SetName("STATE6");
    EXPECT_EQ(states->Add()->PinName(), "State7"); // "State5" and, in any case, "State6" taken
    states->Delete(0);
    EXPECT_EQ(states->Add()->PinName(), "State6"); // free again
    ASSERT_EQ(PinNames(led), names);
    ASSERT_TRUE(driver->OutputPin()->Connect(states->GetItem(1)->InputPin()));
    Ref<IWriter> writer = TJson::CreateWriter();
    TSerialize::SerializeProperties(led, writer.Get());
    storedLed = writer->Element()->ToJson(false);
    writer = TJson::CreateWriter();
    TSerializeOptions options;
    options.Include(ComponentType);
    TSerialize::Serialize(driver, writer.Get(), nullptr, options);
    storedDriver = writer->Element()->ToJson(false);
  }
  EXPECT_EQ(Jq(storedLed, "[.States[].TKRLedState.PinName]"),
            "[\"State2\",\"" + lamp + "\",\"State4\",\"State5\",\"State7\",\"State6\"]")
      << storedLed;
  EXPECT_EQ(Jq(storedDriver, ".TLedDriver.OutputPin.Links"), "[\"Led.InputPins." + lamp + "\"]") << storedDriver;

  TRoot root = makeRoot();
  auto [led, driver] = makeParts(root.get());
  TSerialize::DeserializeProperties(led, TJson::CreateReader(TJson::Parse(storedLed).Get()).Get());
  TSerialize::Deserialize(TJson::CreateReader(TJson::Parse(storedDriver).Get()).Get(), ClassOf<TComponent>(), driver,
                          root.get());
  RZCheckUnloadedLinks();
  EXPECT_EQ(RZGetPendingLinkCount(), 0);
  RZClearPendingLinks();
  EXPECT_EQ(PinNames(led), names);
  ASSERT_EQ(led->States()->Count(), 6);
  EXPECT_TRUE(driver->OutputPin()->IsConnectedTo(led->States()->GetItem(1)->InputPin()));
  // The next state after the load is named as it would have been before it.
  EXPECT_EQ(led->States()->Add()->PinName(), "State8");
  ProcessMainThreadExecuteQueueAll();
}

TEST(MultiLed, MatrixLayerRendersItsTwoSidesAlsoWhenHidden) {
  TOwnedNew<TKRExternalMultiLedMatrixLayer> layer;
  layer->Size()->SetWidth(0.5f);
  layer->SetVisible(false);
  std::vector<uint32_t> pixels(size_t(80) * 40, 0);
  layer->Render(pixels.data(), 80, 40);
  // 0.5 x 0.3 of the shorter side 40: 20 x 12 at 0, 0.
  int32_t right = 0, bottom = 0;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 80; ++x)
      if (pixels[size_t(y) * 80 + x] >> 24) right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
  EXPECT_NEAR(right, 20, 1);
  EXPECT_NEAR(bottom, 12, 1);
}

// Four workers switch states through their pins while the main thread paints.
TEST(MultiLed, FourWorkersSetWhileItPaints) {
  TOwnedNew<TKRMultiLed> led;
  led->SetBounds(0, 0, 20, 20);
  std::vector<Ref<TRZBoolSourcePin>> sources;
  for (int i = 0; i < 4; ++i) {
    TKRLedState* state = led->States()->Add();
    sources.push_back(TRZBoolSourcePin::Create(nullptr, nullptr));
    ASSERT_TRUE(sources.back()->Connect(state->InputPin()));
  }
  std::atomic<int> running{4};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < 10000; ++i) sources[t]->Send((i & 1) != 0);
      --running;
    });
  std::vector<uint32_t> pixels(size_t(20) * 20, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (running > 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "workers did not finish";
    led->IntRender(0, 0, 20, 20, pixels.data(), 20, 20);
    ProcessMainThreadExecuteQueueAll();
  }
  for (auto& w : workers) w.join();
  for (auto& s : sources) s->Disconnect();
  ProcessMainThreadExecuteQueueAll();
}

// Mended: whether a state's Value is stored was read outside the lock, so
// saving a running diagram (or taking the editor's undo snapshot of it)
// raced with the values the state's wire delivered (the threaded trees check
// the race). What is stored is as before: nothing while wired, the lit
// value unwired.
TEST(MultiLed, StoredWhileWireValuesArrive) {
  TOwnedNew<TKRMultiLedLayer> led;
  TKRLedState* state = led->States()->Add();
  ExpectStoredWhileWireValuesArrive(led.Object, state->InputPin(), ".States[0].TKRLedState.Value",
                                    [&] { state->SetValue(true); });
}

} // namespace
} // namespace Korvane::Testing
