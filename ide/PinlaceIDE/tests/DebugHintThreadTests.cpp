// The debug hint while components deliver data on their own threads: the
// IDE's control hint shows the bit debug window of one of two wires, each fed
// by a worker thread of its own; the hint moves from wire to wire (a fresh
// control each time, the old one freed while its wire still delivers) and
// hides. Nothing is read after it is freed and nothing races (the thread
// sanitizer tree builds this program).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "FundoraTestSupport.h"
#include "ImageHint.h"
#include "JQLabel.h"
#include "Korvane.Debug.BoolvaneBooleanDebugWindowFormUnit.h"
#include "Korvane.Debug.BoolvaneSingleBooleanNestedFormUnit.h"
#include "Korvane.MainThread.h"
#include "QBStreamTypes.h"
// Qt last: its macros (slots) clash with names of the runtime headers.
#include "VCLTestSupport.h"

namespace Korvane {
namespace {

using VCLTest::PumpUntil;

Ref<IKVBits> Bit(bool AValue) {
  Ref<IKVBits> bits = TKVBits::CreateSize(1)->Intf();
  bits->FromInteger(AValue ? 1 : 0, false);
  return bits;
}

TEST(DebugHintThreads, TheHintMovesBetweenWiresWhileTheirComponentsDeliverOnTheirThreads) {
  Debug::BoolvaneBooleanDebugWindowFormUnit::Register();
  Ref<IDataDebugWindow> factory = GetDataDebugWindow(IRZQBBinaryStream::IID);
  ASSERT_TRUE(factory);
  THintTestClock clock;
  auto owner = FundoraTest::MakeComponent();
  std::vector<Ref<TQBRZBinarySourcePin>> wires{FundoraTest::MakeSource<TQBRZBinarySourcePin>(owner.get()),
                                               FundoraTest::MakeSource<TQBRZBinarySourcePin>(owner.get())};
  auto* hint = TControlHint::Create(static_cast<TComponent*>(nullptr));
  hint->SetHideTimerEnabled(false);

  // Each wire's component sends on its own thread until told to stop, or
  // at the latest after 30 s; the threads are joined on every way out.
  std::atomic<bool> stop{false};
  std::atomic<int64_t> sent{0};
  struct TWorkers {
    std::atomic<bool>& Stop;
    std::vector<std::thread> Threads;
    ~TWorkers() {
      Stop.store(true);
      for (std::thread& t : Threads) t.join();
    }
  } workers{stop, {}};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (const Ref<TQBRZBinarySourcePin>& wire : wires)
    workers.Threads.emplace_back([&, deadline, pin = wire.Get()] {
      for (int64_t i = 0; !stop.load() && std::chrono::steady_clock::now() < deadline; ++i) {
        pin->SendValue(Bit(i % 2 == 0));
        sent.fetch_add(1);
        std::this_thread::yield();
      }
    });

  // The hint as the main window shows it: a new control per showing, made
  // with the hint's resize procedure (the bit window reports each size it
  // takes through it: the procedure must not size it again, round and round).
  constexpr int32_t Showings = 12;
  for (int32_t round = 0; round < Showings; ++round) {
    SCOPED_TRACE(round);
    TControl* control = factory->CreateDebugWindow(
        wires[round % 2].Get(), IRZQBBinaryStream::IID,
        TDataDebugResizeProc([hint](int32_t AWidth, int32_t AHeight) { hint->FitControl(AWidth, AHeight); }),
        IRZQBBinaryStream::IID);
    auto* form = dynamic_cast<TBoolvaneBooleanDebugWindowForm*>(control);
    ASSERT_NE(form, nullptr);
    hint->ShowHint(TPoint{100, 100}, "Binary", control);
    ASSERT_EQ(hint->HintWindow()->HostedControl(), control);
    // Shown while data arrives: the window shows a bit and the hint fits it.
    ASSERT_TRUE(PumpUntil(
        [&] {
          ProcessMainThreadExecuteQueueAll();
          return form->SingleBooleanForm() != nullptr && !form->SingleBooleanForm()->DataLabel->Text().empty();
        },
        20.0))
        << "no value reached the shown window";
    EXPECT_GE(hint->HintWindow()->Width(), form->Width());
    // Every third round the hint hides (the pointer left the wire); else the
    // next round replaces the control.
    if (round % 3 == 2) hint->HideHint();
  }
  hint->HideHint();
  ProcessMainThreadExecuteQueueAll();
  stop.store(true);
  for (std::thread& t : workers.Threads) t.join();
  workers.Threads.clear();
  EXPECT_GT(sent.load(), 0);
  Application->DrainMessages();
  ProcessMainThreadExecuteQueueAll();
  hint->Free();
  wires.clear();
  owner.reset();
  UnregisterDataDebugWindow(IRZQBBinaryStream::IID);
  ProcessMainThreadExecuteQueueAll();
}

} // namespace
} // namespace Korvane
