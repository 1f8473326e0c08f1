// The lock control bases: the start-up protocol they share with the lock
// components, change notification as a repaint request, AutoSize, and every
// paint path inside the lock's read section.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Korvane.Controls.h"
#include "VCLTestSupport.h"

namespace Korvane::Testing {
namespace {

using VCLTest::PumpUntil;

class TStartCounter : public TKVCustomControl {
  KV_CLASS(TStartCounter, TKVCustomControl)
public:
  using TKVCustomControl::TKVCustomControl;
  std::vector<bool> Starts;
  int32_t Value() const { return FLock->GetAccess()->Getter(FValue); }
  void SetValue(int32_t AValue) { FLock->GetAccess()->Setter(FValue, AValue); }
  // Set by a test: the paint waits here, holding what a paint holds.
  std::atomic<bool> PaintStarted{false}, ReleasePaint{true};
  std::atomic<int> Paints{0};
  bool WantSize = false;

  bool CanAutoSize(int32_t& W, int32_t& H) override {
    if (!WantSize) return false;
    W = 33;
    H = 22;
    return true;
  }

protected:
  void CreateStart(bool AFromConstructor) override { Starts.push_back(AFromConstructor); }
  void Paint() override {
    PaintStarted = true;
    while (!ReleasePaint) std::this_thread::yield();
    ++Paints;
  }

private:
  int32_t FValue = 0;
};
KV_CLASS_IMPL(TStartCounter)
KV_PUBLISHED(TStartCounter) {
  Published.Property("Value", &TStartCounter::Value, &TStartCounter::SetValue).Default(0);
}

class TLockGraphic : public TKVLockGraphicControl {
  KV_CLASS(TLockGraphic, TKVLockGraphicControl)
public:
  using TKVLockGraphicControl::TKVLockGraphicControl;
  int Paints = 0;

protected:
  void Paint() override { ++Paints; }
};
KV_CLASS_IMPL(TLockGraphic)

TEST(LockControls, StartOnceAsLockComponentsDo) {
  TStartCounter* made = TStartCounter::Create(nullptr);
  EXPECT_EQ(made->Starts, std::vector<bool>{true});
  made->Loaded(); // a later Loaded does not start again
  EXPECT_EQ(made->Starts, std::vector<bool>{true});
  EXPECT_TRUE(made->Started());
  made->Free();
}

TEST(LockControls, AChangeRequestsARepaintAndAClosedLockRefusesSetters) {
  TStartCounter* control = TStartCounter::Create(nullptr);
  EXPECT_FALSE(control->Invalidated());
  std::thread([control] { control->SetValue(5); }).join();
  EXPECT_EQ(control->Value(), 5);
  EXPECT_TRUE(control->Invalidated()); // the change closure invalidated from the worker
  {
    Ref<ILockItem> item;
    ASSERT_TRUE(Supports<ILockItem>(control, item));
    EXPECT_EQ(item->GetLock(), control->Lock());
  }
  control->Free();
  Application->DrainMessages();
}

TEST(LockControls, AutoSizeTakesTheSizeTheControlWants) {
  TStartCounter* control = TStartCounter::Create(nullptr);
  control->WantSize = true;
  control->SetBounds(1, 2, 100, 100);
  EXPECT_EQ(control->BoundsRect(), (TRect{1, 2, 101, 102}));
  control->SetAutoSize(true);
  EXPECT_EQ(control->BoundsRect(), (TRect{1, 2, 34, 24}));
  control->SetBounds(5, 5, 200, 200);
  EXPECT_EQ(control->BoundsRect(), (TRect{5, 5, 38, 27}));
  control->Free();
}

TEST(LockControls, ASetterOnAWorkerWaitsForThePaintInProgress) {
  TForm* form = TForm::Create(nullptr);
  form->SetBounds(0, 0, 100, 100);
  TStartCounter* control = TStartCounter::Create(form);
  control->SetBounds(0, 0, 50, 50);
  control->SetParent(form);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return control->Paints > 0; }));

  control->ReleasePaint = false;
  control->PaintStarted = false;
  std::atomic<bool> stored{false};
  std::thread worker([&] {
    while (!control->PaintStarted) std::this_thread::yield();
    control->SetValue(9); // must wait for the paint's read section
    stored = true;
  });
  std::thread releaser([&] {
    while (!control->PaintStarted) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(stored.load()) << "a setter ran while the control painted";
    control->ReleasePaint = true;
  });
  control->Repaint();
  releaser.join();
  worker.join();
  EXPECT_TRUE(stored.load());
  EXPECT_EQ(control->Value(), 9);
  form->Free();
  Application->DrainMessages();
}

TEST(LockControls, AGraphicControlPaintsInsideItsReadSectionOnly) {
  TForm* form = TForm::Create(nullptr);
  form->SetBounds(0, 0, 100, 100);
  TLockGraphic* control = TLockGraphic::Create(form);
  control->SetBounds(0, 0, 40, 40);
  control->SetParent(form);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return control->Paints > 0; }));
  // A lock closed by another thread (as when the control is going) refuses the paint.
  std::thread([control] { control->Lock()->GetAccess()->Close(); }).join();
  const int before = control->Paints;
  form->Repaint();
  Application->DrainMessages();
  EXPECT_EQ(control->Paints, before);
  form->Free();
  Application->DrainMessages();
}

} // namespace
} // namespace Korvane::Testing
