// The generic text filter on real wires: texts with and without a handler,
// start and stop as events, duration strings, upstream operations, the
// main-thread modes with a stalled main loop; registration and icons.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "HangGuardTestSupport.h"
#include "Korvane.Categories.WorderyBasic.h"
#include "Korvane.Design.Components.h"
#include "Korvane.MainThread.h"
#include "Korvane.Resources.h"
#include "PXGenericTextFilter.h"
#include "RZValuePins.h"
#include "WYStreamOperations.h"
#include "MainThreadTestSupport.h"
#include "WaitTestSupport.h"
#include "PinTestSupport.h"

namespace Korvane::Testing {
namespace {

struct TFree {
  void operator()(TObject* AObject) const { AObject->Free(); }
};
using TFilter = std::unique_ptr<TPXGenericTextFilter, TFree>;

// An upstream string output, a filter, a recording input downstream.
struct TWired {
  TWired() {
    Source = TRZStringSourcePin::Create(nullptr, nullptr);
    Sink = TWYRZStringSinkPin::Create(nullptr, nullptr,
                                      [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                             const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) {
                                        std::lock_guard guard(Mutex);
                                        String seen = AOperation->GetInstance()->ClassName();
                                        if (auto* text = RZOperationAs<TRZTypedSuppliedOperation<String>>(AOperation))
                                          seen = text->Value;
                                        Seen.push_back(seen);
                                        return TRZNotifyResult(false);
                                      });
    EXPECT_TRUE(Source->Connect(Filter->InputPin()));
    EXPECT_TRUE(Filter->OutputPin()->Connect(Sink.Get()));
    Filter->SetOnStart(TNotifyEvent(this, &TWired::Started));
    Filter->SetOnStop(TNotifyEvent(this, &TWired::Stopped));
  }
  void Started(TObject*) { Events.push_back("start"); }
  void Stopped(TObject*) { Events.push_back("stop"); }
  void Suffix(TObject*, String& AText, bool& ASend) {
    ++Calls;
    if (AText == "drop") ASend = false;
    AText += "!";
  }
  std::vector<String> Snapshot() {
    std::lock_guard guard(Mutex);
    return Seen;
  }
  // What the pins and events record into goes last: a parting stop reaches
  // the sink as it goes.
  std::mutex Mutex;
  std::vector<String> Seen;
  std::vector<String> Events;
  std::atomic<int32_t> Calls{0};
  TFilter Filter{TPXGenericTextFilter::Create(nullptr)};
  Ref<TRZStringSourcePin> Source;
  Ref<TWYRZStringSinkPin> Sink;
};

TEST(TextFilter, TextsWithAndWithoutAHandler) {
  const struct {
    const char* Name;
    bool Handler;
    bool Enabled;
    TWYSynchronizeType Sync;
    std::vector<String> Expected;
  } cases[] = {
      {"no handler", false, true, stNone, {"a", "drop", "b"}},
      {"suffix", true, true, stNone, {"a!", "b!"}},
      {"disabled", true, false, stNone, {"a", "drop", "b"}},
      {"disabled, queued", true, false, stQueue, {"a", "drop", "b"}},
      {"queued suffix", true, true, stQueue, {"a!", "b!"}},
  };
  for (const auto& c : cases) {
    TWired w;
    w.Filter->SetSynchronizeType(c.Sync);
    w.Filter->SetEnabled(c.Enabled);
    if (c.Handler) w.Filter->SetOnProcessData(TPXProcessTextNotify(&w, &TWired::Suffix));
    for (const char* text : {"a", "drop", "b"}) w.Source->Send(text);
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(w.Snapshot(), c.Expected) << c.Name;
    EXPECT_EQ(w.Calls, c.Handler && c.Enabled ? 3 : 0) << c.Name;
  }
}

TEST(TextFilter, StartAndStopAreEventsDurationsArePlainUpstreamPasses) {
  TWired w;
  w.Source->Notify(TRZStartOperation::Create());
  w.Source->Notify(TRZStopOperation::Create());
  EXPECT_EQ(w.Events, (std::vector<String>{"start", "stop"}));
  EXPECT_TRUE(w.Snapshot().empty());

  // A duration string leaves as a plain string with the same text.
  std::vector<String> kinds;
  Ref<TWYRZStringSinkPin> probe = TWYRZStringSinkPin::Create(
      nullptr, nullptr,
      [&](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
          TRZNotifyState) {
        kinds.push_back(AOperation->GetInstance()->ClassName());
        return TRZNotifyResult(false);
      });
  ASSERT_TRUE(w.Filter->OutputPin()->Connect(probe.Get()));
  w.Source->Notify(TRZWYDurationTimeSuppliedStringOperation::Create("timed", 1234));
  EXPECT_EQ(w.Snapshot(), std::vector<String>{"timed"});
  ASSERT_EQ(kinds.size(), 1u);
  EXPECT_EQ(kinds[0], TRZTypedSuppliedOperation<String>::ClassInfo()->ClassName());
  // Code sends durations as they are.
  w.Filter->SendDataDuration("coded", 5);
  EXPECT_EQ(kinds.back(), "TRZWYDurationTimeSuppliedStringOperation");

  // An operation a receiver sends upstream reaches the component above (a
  // processing-runtime output, which takes operations from downstream).
  std::vector<String> upstream;
  Ref<TWYRZStringSourcePin> above = TWYRZStringSourcePin::Create(
      nullptr, nullptr, nullptr,
      [&](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
          TRZNotifyState) {
        upstream.push_back(AOperation->GetInstance()->ClassName());
        return TRZNotifyResult(false);
      });
  w.Source->Disconnect();
  ASSERT_TRUE(above->Connect(w.Filter->InputPin()));
  w.Sink->Notify(TRZQueryStreamOperation::Create());
  EXPECT_EQ(upstream, std::vector<String>{"TRZQueryStreamOperation"});
}

// The string output passes starts and stops on: a filter wired after another
// hears the first one's SendStartCommand and SendStopCommand (here sent from
// the first one's own events), and passes neither on by itself.
TEST(TextFilter, StartAndStopCommandsReachAFilterWiredAfterIt) {
  TWired w;
  std::vector<String> nextEvents, after;
  struct TEvents {
    std::vector<String>* Log;
    TPXGenericTextFilter* Filter = nullptr;
    void Started(TObject*) {
      Log->push_back("start");
      if (Filter) Filter->SendStartCommand();
    }
    void Stopped(TObject*) {
      Log->push_back("stop");
      if (Filter) Filter->SendStopCommand();
    }
  } first{&w.Events, w.Filter.get()}, second{&nextEvents};
  TFilter next{TPXGenericTextFilter::Create(nullptr)};
  w.Filter->SetOnStart(TNotifyEvent(&first, &TEvents::Started));
  w.Filter->SetOnStop(TNotifyEvent(&first, &TEvents::Stopped));
  next->SetOnStart(TNotifyEvent(&second, &TEvents::Started));
  next->SetOnStop(TNotifyEvent(&second, &TEvents::Stopped));
  Ref<TWYRZStringSinkPin> last = TWYRZStringSinkPin::Create(
      nullptr, nullptr,
      [&](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
          TRZNotifyState) {
        after.push_back(AOperation->GetInstance()->ClassName());
        return TRZNotifyResult(false);
      });
  ASSERT_TRUE(w.Filter->OutputPin()->Connect(next->InputPin()));
  ASSERT_TRUE(next->OutputPin()->Connect(last.Get()));
  w.Source->Notify(TRZStartOperation::Create());
  w.Source->Send("text");
  w.Source->Notify(TRZStopOperation::Create());
  EXPECT_EQ(w.Events, (std::vector<String>{"start", "stop"}));
  EXPECT_EQ(nextEvents, (std::vector<String>{"start", "stop"}));
  EXPECT_EQ(w.Snapshot(), (std::vector<String>{"TRZStartOperation", "text", "TRZStopOperation"}))
      << "a string input beside the next filter hears them too";
  EXPECT_EQ(after, std::vector<String>{TRZTypedSuppliedOperation<String>::ClassInfo()->ClassName()})
      << "the next filter passes only the text on by itself";
  w.Filter->SetOnStart(TNotifyEvent());
  w.Filter->SetOnStop(TNotifyEvent());
}

// With the main loop stalled: stSingleBuffer keeps one text while one waits.
TEST(TextFilter, SingleBufferDropsWhileOneWaits) {
  TWired w;
  w.Filter->SetSynchronizeType(stSingleBuffer);
  w.Filter->SetOnProcessData(TPXProcessTextNotify(&w, &TWired::Suffix));
  std::thread producer([&] {
    for (const char* text : {"a", "b", "c"}) w.Source->Send(text);
  });
  producer.join();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(w.Snapshot(), std::vector<String>{"a!"});
}

// Switched from stQueue to stNone while texts wait for the main thread: a
// later text is handed on after them, so the handler and the wire downstream
// end with the newest text.
TEST(TextFilter, ASwitchToNoneWhileTextsWaitEndsWithTheNewest) {
  TWired w;
  w.Filter->SetSynchronizeType(stQueue);
  w.Filter->SetOnProcessData(TPXProcessTextNotify(&w, &TWired::Suffix));
  std::thread before([&] {
    for (const char* text : {"a", "b", "c"}) w.Source->Send(text);
  });
  before.join();
  w.Filter->SetSynchronizeType(stNone);
  std::thread after([&] { w.Source->Send("d"); });
  after.join();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(w.Snapshot(), (std::vector<String>{"a!", "b!", "c!", "d!"}));
  w.Source->Send("e"); // nothing waits: at once again
  EXPECT_EQ(w.Snapshot().back(), "e!");
}

// stQueue holds 600 texts; the 601st sender waits, without holding the
// filter's locks (the deliveries need them), and goes on once the loop drains.
TEST(TextFilter, AQueueOf600BlocksTheNextSenderUntilTheLoopDrains) {
  TWired w;
  w.Filter->SetSynchronizeType(stQueue);
  w.Filter->SetOnProcessData(TPXProcessTextNotify(&w, &TWired::Suffix));
  std::atomic<int32_t> sent{0};
  std::atomic<int64_t> producerId{0};
  std::thread producer([&] {
    producerId = KVThreadId();
    for (int32_t i = 0; i < 601; ++i) {
      w.Source->Send(IntToStr(i));
      sent.fetch_add(1);
    }
  });
  ASSERT_TRUE(KVWaitUntil([&] { return sent.load() == 600; })) << "600 texts queued";
  // The 601st send either waits for a slot (asleep on the semaphore) or gets through.
  ASSERT_TRUE(KVWaitUntil([&] { return sent.load() == 601 || KVSleepsOnFutex(producerId); }));
  EXPECT_EQ(sent.load(), 600) << "the 601st sender waits for a slot";
  EXPECT_EQ(w.Calls, 0);
  ASSERT_TRUE(KVWaitUntil([&] { return sent.load() == 601; }, [] { ProcessMainThreadExecuteQueueAll(); }));
  producer.join();
  ProcessMainThreadExecuteQueueAll();
  const auto seen = w.Snapshot();
  ASSERT_EQ(seen.size(), 601u);
  for (int32_t i = 0; i < 601; ++i) EXPECT_EQ(seen[i], IntToStr(i) + "!");
}

TEST(TextFilter, AFreedFilterGetsNoPendingDelivery) {
  auto w = std::make_unique<TWired>();
  w->Filter->SetSynchronizeType(stQueue);
  w->Filter->SetOnProcessData(TPXProcessTextNotify(w.get(), &TWired::Suffix));
  std::thread producer([&] {
    for (const char* text : {"a", "b"}) w->Source->Send(text);
  });
  producer.join();
  w->Filter.reset();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(w->Calls, 0);
  EXPECT_EQ(w->Snapshot(), std::vector<String>{"TRZStopOperation"}) << "the output's parting stop, no queued text";
}

// The filter is freed while the 601st sender waits for a slot, having given
// up its holds on the filter's locks (so the free's stop section does not
// wait for it): the free lets it go first, its text dropped, and nothing of
// the freed filter runs afterwards (ASan).
TEST(TextFilter, AFilterFreedWhileASenderWaitsForASlotLetsItGoFirst) {
  auto w = std::make_unique<TWired>();
  w->Filter->SetSynchronizeType(stQueue);
  w->Filter->SetOnProcessData(TPXProcessTextNotify(w.get(), &TWired::Suffix));
  EXPECT_EQ(KVFreeWhileTheLastSenderWaits(600, [&](int32_t i) { w->Source->Send(IntToStr(i)); }, [&] { w->Filter.reset(); }),
            "");
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(w->Calls, 0) << "neither the waiting texts nor the dropped one reach the handler";
  EXPECT_EQ(w->Snapshot(), std::vector<String>{"TRZStopOperation"}) << "the output's parting stop, no text";
}

// An OnProcessData that frees its own filter, at once on the delivering thread
// (stNone) or from the main-thread queue (stQueue, a second text queued behind
// it): its call is the last the filter makes, and its text is not sent. Under
// stNone the free waited for the very Add the handler ran in (a hang); from
// the queue the text went down the freed filter's output (ASan).
TEST(TextFilter, AHandlerMayFreeItsOwnFilter) {
  for (TWYSynchronizeType type : {stNone, stQueue}) {
    SCOPED_TRACE(type == stNone ? "stNone" : "stQueue");
    struct TFreeOnce {
      TWired& Wired;
      int32_t Calls = 0;
      void Process(TObject*, String&, bool&) {
        ++Calls;
        if (TPXGenericTextFilter* filter = Wired.Filter.release()) filter->Free();
      }
    };
    TWired w;
    TFreeOnce handler{w};
    w.Filter->SetSynchronizeType(type);
    w.Filter->SetOnProcessData(TPXProcessTextNotify(&handler, &TFreeOnce::Process));
    {
      const THangGuard guard("a text filter's handler frees its filter");
      for (const char* text : {"a", "b"}) w.Source->Send(text);
      ProcessMainThreadExecuteQueueAll();
    }
    EXPECT_EQ(w.Filter, nullptr) << "freed by its handler";
    EXPECT_EQ(handler.Calls, 1) << "the text queued behind goes with the filter";
    EXPECT_EQ(w.Snapshot(), std::vector<String>{"TRZStopOperation"}) << "the output's parting stop, no text";
    EXPECT_FALSE(w.Source->IsConnected());
  }
}

TEST(WorderyRegistration, CategoriesDefaultsAndIcons) {
  PXGenericTextFilter::RegisterPkg();
  // A code component: registered by name, kept out of the toolbox.
  EXPECT_EQ(FindClass("TPXGenericTextFilter"), TPXGenericTextFilter::ClassInfo());
  EXPECT_EQ(GetComponentCategory(TPXGenericTextFilter::ClassInfo()), TWorderyFiltersToolbarCategory::ClassInfo());
  EXPECT_EQ(GetClassAttribute<NameAttribute>(TWorderyToolbarCategory::ClassInfo(), false)->Name(), "Wordery");
  EXPECT_EQ(GetClassAttribute<NameAttribute>(TWorderyFiltersToolbarCategory::ClassInfo(), false)->Name(), "Filters");
  EXPECT_EQ(TWorderyFiltersToolbarCategory::ClassInfo()->ClassParent(), TWorderyToolbarCategory::ClassInfo());
  EXPECT_EQ(GetClassAttribute<ParentImageAttribute>(TWorderyFiltersToolbarCategory::ClassInfo(), false)->Category(),
            TFiltersToolbarCategory::ClassInfo());
  EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{});
  EXPECT_EQ(pintest::FindUnnameablePins(), std::vector<String>{}) << "a stored wire names a pin by its name";
  const HMODULE module = TPXGenericTextFilter::ClassInfo()->Module();
  for (const char* name : {"TPXGENERICTEXTFILTER", "TPXGENERICTEXTFILTER16", "TPXGENERICTEXTFILTER32"}) {
    CXBitmap icon;
    EXPECT_TRUE(GetBMPResImageByName(module, name, icon)) << name;
  }
}

} // namespace
} // namespace Korvane::Testing
