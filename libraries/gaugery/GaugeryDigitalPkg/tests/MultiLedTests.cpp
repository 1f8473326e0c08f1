// The multi-state LED: the active state, the palette, the state names and
// pins, what is stored, and values from four workers while it paints.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "KRMultiLed.h"
#include "Korvane.MainThread.h"
#include "RZPinList.h"

namespace Korvane::Testing {
namespace {

template <class T> struct TOwned {
  T* Object = new T(nullptr);
  ~TOwned() { Object->Free(); }
  T* operator->() const { return Object; }
};

bool Stored(TObject* AObject, const char* AName) {
  return FindPublishedProperty(AObject->ClassType(), AName)->IsStored(AObject);
}

TEST(MultiLed, TheLastStateOnWinsAndNoneLeavesItUnlit) {
  TOwned<TKRMultiLed> led;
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
  TOwned<TKRExternalMultiLed> led;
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

TEST(MultiLed, StatesAreNamedByPinCountPassingOverTakenNames) {
  TOwned<TKRExternalMultiLed> led;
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

TEST(MultiLed, MatrixLayerRendersItsTwoSidesAlsoWhenHidden) {
  TOwned<TKRExternalMultiLedMatrixLayer> layer;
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
  TOwned<TKRMultiLed> led;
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
      for (int i = 0; i < 100000; ++i) sources[t]->Send((i & 1) != 0);
      --running;
    });
  std::vector<uint32_t> pixels(size_t(20) * 20, 0);
  while (running > 0) {
    led->IntRender(0, 0, 20, 20, pixels.data(), 20, 20);
    ProcessMainThreadExecuteQueueAll();
  }
  for (auto& w : workers) w.join();
  for (auto& s : sources) s->Disconnect();
  ProcessMainThreadExecuteQueueAll();
}

} // namespace
} // namespace Korvane::Testing
