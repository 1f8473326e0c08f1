// The data debug windows: the registration table, a new window per call,
// what each window shows of the watched pin, that no notifier hears of the
// private connections while other threads' still are heard, the colour
// window's picture at three alphas, and the teardown.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <thread>

#include "CanvexaTestSupport.h"
#include "FundoraTestSupport.h"
#include "JQLabel.h"
#include "KRLed.h"
#include "Korvane.Controls.h"
#include "Korvane.Debug.BasicSignalDebugWindowFormUnit.h"
#include "Korvane.Debug.Pinlace.DataTypeDebuggers.h"
#include "Korvane.Debug.PinlaceBooleanDebugWindowFormUnit.h"
#include "Korvane.Debug.PinlaceClockDebugWindowFormUnit.h"
#include "Korvane.Debug.PinlaceColorDebugWindowFormUnit.h"
#include "Korvane.Debug.Wavory.DataTypeDebuggers.h"
#include "Korvane.MainThread.h"
#include "PinTestSupport.h"
#include "RZPinList.h"
#include "RZRegistry.h"
#include "RZValuePins.h"
#include "System.StrUtils.h"
#include "Vcl.Forms.h"
#include "Vcl.StdCtrls.h"
#include "WYComplexToReal.h"
#include "WYDataPins.h"
#include "WYScope.h"
#include "WYStreamOperations.h"

namespace Korvane {
namespace {

using FundoraTest::MakeComponent;
using FundoraTest::TTestComponent;

// The registrations of the package's two units, given back after each test.
struct TRegistered {
  // Tests declare this object first, so it is destroyed last and the factories stay registered
  // while the test's windows exist.
  TRegistered() {
    Debug::Pinlace::DataTypeDebuggers::Register();
    Debug::Wavory::DataTypeDebuggers::Register();
  }
  ~TRegistered() {
    for (const TGUID& g : Streams()) UnregisterDataDebugWindow(g);
  }
  // The scalar table plus seven more streams. A stream that Register adds but this list lacks
  // would stay registered for the tests that follow.
  static std::vector<TGUID> Streams() {
    std::vector<TGUID> all(std::begin(Debug::Pinlace::DataTypeDebuggers::ScalarStreams),
                           std::end(Debug::Pinlace::DataTypeDebuggers::ScalarStreams));
    for (const TGUID& g : {IRZColorStream::IID, IRZAlphaColorStream::IID, IRZWYRealStream::IID, IRZWYIntegerStream::IID,
                           IRZWYRealRangedStream::IID, IRZWYComplexStream::IID, IRZClockStream::IID})
      all.push_back(g);
    return all;
  }
};

// Lets a unique_ptr destroy a control through Free instead of delete.
struct TFreeObject {
  void operator()(TObject* AObject) const { AObject->Free(); }
};
using TControlPtr = std::unique_ptr<TControl, TFreeObject>;

// Makes the window the way a host does, by looking up the factory for the stream, with no resize
// procedure and the same stream at both ends. It uses EXPECT because ASSERT needs a function
// returning void; on failure the nil result stops the calling test at its own check of the form.
TControlPtr Make(const TGUID& AStream, TRZBasicPin* APin) {
  Ref<IDataDebugWindow> factory = GetDataDebugWindow(AStream);
  EXPECT_TRUE(factory);
  if (!factory) return nullptr;
  return TControlPtr(factory->CreateDebugWindow(APin, AStream, nullptr, AStream));
}

TEST(DebugWindowRegistry, EveryStreamHasItsFactoryInTheTableOrder) {
  TRegistered registered;
  const TGUID* scalar = Debug::Pinlace::DataTypeDebuggers::ScalarStreams;
  const std::vector<TGUID> expectedScalar = {IRZStringStream::IID,   IRZIntegerStream::IID,   IRZInt64Stream::IID,
                                             IRZFloatStream::IID,    IRZRealStream::IID,      IRZExtendedStream::IID,
                                             IRZSmallIntStream::IID, IRZShortIntStream::IID,  IRZRealComplexStream::IID,
                                             IRZBoolStream::IID,     IRZCharStream::IID,      IRZDateTimeStream::IID};
  // Compares positions as well as contents, so a reordered table fails even when it holds the same
  // streams.
  EXPECT_EQ(std::vector<TGUID>(scalar, scalar + 12), expectedScalar);
  // Pins the id's text. The comparison above takes both sides from the same constants, so it could
  // not notice a changed id.
  EXPECT_EQ(GUIDToString(IRZExtendedStream::IID), "{648AC95D-2772-427C-AD9D-2B7F1EDDE1A7}");
  const struct {
    TGUID Stream;
    TClass Factory;
  } cases[] = {
      {IRZStringStream::IID, TRZScalarDataDebugWindow::ClassInfo()},
      {IRZDateTimeStream::IID, TRZScalarDataDebugWindow::ClassInfo()},
      {IRZBoolStream::IID, TRZScalarDataDebugWindow::ClassInfo()},
      {IRZColorStream::IID, TRZColorDataDebugWindow::ClassInfo()},
      {IRZAlphaColorStream::IID, TRZColorDataDebugWindow::ClassInfo()},
      {IRZWYRealStream::IID, TRZWYSingleStreamDataDebugWindow::ClassInfo()},
      {IRZWYIntegerStream::IID, TRZWYSingleStreamDataDebugWindow::ClassInfo()},
      {IRZWYRealRangedStream::IID, TRZWYRealRangedStreamDataDebugWindow::ClassInfo()},
      {IRZWYComplexStream::IID, TRZWYComplexStreamDataDebugWindow::ClassInfo()},
      {IRZClockStream::IID, TRZPXClockStreamDataDebugWindow::ClassInfo()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(GUIDToString(c.Stream));
    Ref<IDataDebugWindow> factory = GetDataDebugWindow(c.Stream);
    ASSERT_TRUE(factory);
    // Compares the exact class: a factory of a derived or sibling class fails here, even if it
    // makes a similar window.
    EXPECT_EQ(static_cast<TObject*>(dynamic_cast<TDataDebugWindow*>(factory.Get()))->ClassType(), c.Factory);
    // A new control per call, which the caller owns and frees.
    TControlPtr a(factory->CreateDebugWindow(nullptr, c.Stream, nullptr, c.Stream));
    // Both windows are alive at the same time, so differing addresses prove two objects. The nil
    // pin also shows that a window can be made with nothing to watch.
    TControlPtr b(factory->CreateDebugWindow(nullptr, c.Stream, nullptr, c.Stream));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
  }
  // Runs the jobs still queued for the main thread, so that none is left over for the next test.
  // The other tests end the same way.
  ProcessMainThreadExecuteQueueAll();
}

// Counts what notifiers hear, on any thread.
class TCountingNotifier : public pintest::TTestPinNotifier {
  KV_CLASS_INLINE(TCountingNotifier, pintest::TTestPinNotifier)
public:
  void Connected(TObject*, TObject*) override { ++Connects; }
  void Disconnected(TObject*, bool) override { ++Disconnects; }
  // Atomic because a worker thread may report while the main thread reads.
  std::atomic<int> Connects{0}, Disconnects{0};
};

Ref<TWYRZRealSourcePin> RealSource(TTestComponent* AOwner) {
  return Ref<TWYRZRealSourcePin>(TWYRZRealSourcePin::Create(AOwner, AOwner->BasicLock(), nullptr, AOwner->Event(), false));
}

// An empty list gives a buffer of no samples, which the test of the limits uses.
Ref<IWYData> Reals(std::vector<double> AValues) {
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(AValues.data(), uint32_t(AValues.size()))).As<IWYData>();
}

TEST(SignalDebugWindow, ShowsTheWatchedBuffersWhileNoNotifierHearsOfThePrivateConnection) {
  TRegistered registered;
  Ref<TCountingNotifier> notifier(TCountingNotifier::Create());
  RZAddPinNotifier(Ref<IRZPinNotifier>(notifier.Get()));
  auto owner = MakeComponent();
  auto source = RealSource(owner.get());
  {
    // The window lives in its own block, so it is freed before the counters are read and its
    // disconnection is covered as well as its connection.
    TControlPtr window = Make(IRZWYRealStream::IID, source.Get());
    auto* form = dynamic_cast<TBasicSignalDebugWindowForm*>(window.get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ClientWidth(), 269);
    EXPECT_EQ(form->ClientHeight(), 173);
    EXPECT_FALSE(form->Scope->Title()->Visible());
    EXPECT_FALSE(form->Scope->XAxis()->AxisLabel()->Visible());
    EXPECT_FALSE(form->Scope->YAxis()->AxisLabel()->Visible());
    EXPECT_FALSE(form->Scope->LegendVisible());
    ASSERT_EQ(form->Scope->Channels()->Count(), 1);
    // Shows that the connection really exists. Without this check, silent notifiers could simply
    // mean that nothing was joined.
    EXPECT_TRUE(source->IsConnectedTo(form->Scope->InputPins()->GetPin(0)));
    source->SubmitBuffer(Reals({1, 2, 3}));
    // Read straight after the submit with no run of the main thread's queue between, so the
    // samples must reach the channel within the call.
    EXPECT_EQ(form->Scope->Channels()->GetItem(0)->YData(), (std::vector<double>{1, 2, 3}));
    // The switch is already off again while the window is open: it covers the joining, not the
    // window's whole life.
    EXPECT_FALSE(RZGetIgnorePinChangeNotifications());
  }
  EXPECT_EQ(notifier->Connects.load(), 0);
  EXPECT_EQ(notifier->Disconnects.load(), 0);
  EXPECT_FALSE(RZGetIgnorePinChangeNotifications());
  RZRemovePinNotifier(Ref<IRZPinNotifier>(notifier.Get()));
  ProcessMainThreadExecuteQueueAll();
}

// The switch is the calling thread's: a worker's connection made while the
// main thread joins and frees windows is still reported, and a window freed
// while the thread's switch was already on gives it back on.
TEST(DebugWindowNotifications, OtherThreadsAreHeardAndTheThreadsOwnSettingComesBack) {
  TRegistered registered;
  Ref<TCountingNotifier> notifier(TCountingNotifier::Create());
  RZAddPinNotifier(Ref<IRZPinNotifier>(notifier.Get()));
  auto owner = MakeComponent();
  auto source = RealSource(owner.get());
  std::atomic<bool> ready{false}, done{false};
  std::thread worker;
  {
    // Turns the switch on for this thread before the window is made, so the window finds it on and
    // has to leave it on.
    TRZIgnorePinChangeNotificationsScope quiet; // the main thread's connections are private now
    // The worker connects and disconnects one pair of its own pins while this thread's switch is
    // on. A switch shared by all threads would hide both events, and the counts below would be 0.
    worker = std::thread([&] {
      auto workerOwner = MakeComponent();
      auto a = RealSource(workerOwner.get());
      auto sink = FundoraTest::MakeSink<TWYRZRealSinkPin>(workerOwner.get());
      a->Connect(sink.Get());
      a->Disconnect();
      // Set after both calls, so a reader who sees it knows they have been made. The worker then
      // waits for ready, which keeps its owner and pins alive until the main thread lets it
      // finish.
      done = true;
      while (!ready.load()) std::this_thread::yield();
    });
    TControlPtr window = Make(IRZWYRealStream::IID, source.Get());
    window.reset();
    EXPECT_TRUE(RZGetIgnorePinChangeNotifications()) << "a window gives back the setting it found";
    // The time limit keeps a worker that is stuck before this point from spinning the main thread
    // for good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ready = true;
    worker.join();
    // Checked only after the join: a failed ASSERT leaves the function, and destroying a thread
    // that is still joinable ends the program.
    ASSERT_TRUE(done.load()) << "the worker never connected";
  }
  EXPECT_FALSE(RZGetIgnorePinChangeNotifications());
  // The window above joined and left the source in the same period, so a count of 2 would mean
  // that its private connection was heard.
  EXPECT_EQ(notifier->Connects.load(), 1) << "the worker's connection, and only it";
  EXPECT_EQ(notifier->Disconnects.load(), 1);
  RZRemovePinNotifier(Ref<IRZPinNotifier>(notifier.Get()));
  ProcessMainThreadExecuteQueueAll();
}

TEST(ComplexDebugWindow, RealAndImaginaryPartsOnTwoChannelsFromTheStart) {
  TRegistered registered;
  auto owner = MakeComponent();
  auto source = FundoraTest::MakeSource<TWYRZComplexSourcePin>(owner.get());
  source->Notify(TRZStartSampleRateOperation::Create(1000)); // running before the pointer rests on the wire
  TControlPtr window = Make(IRZWYComplexStream::IID, source.Get());
  auto* form = dynamic_cast<TComplexSignalDebugWindowForm*>(window.get());
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->Scope->Channels()->Count(), 2);
  // Channel names count from 0, so the second channel is Channel1.
  EXPECT_EQ(form->Scope->Channels()->GetItem(1)->Name(), "Channel1");
  // The three checks follow the path of the data: source to converter, the converter's real output
  // to channel 0, its imaginary output to channel 1. Swapped outputs would fail here before any
  // sample is sent.
  EXPECT_TRUE(source->IsConnectedTo(form->ComplexToReal->InputPin()));
  EXPECT_TRUE(form->ComplexToReal->RealOutputPin()->IsConnectedTo(form->Scope->Channels()->GetItem(0)->InputPin()));
  EXPECT_TRUE(form->ComplexToReal->ImagOutputPin()->IsConnectedTo(form->Scope->Channels()->GetItem(1)->InputPin()));
  source->Notify(TRZStartSampleRateOperation::Create(1000));
  // Opposite signs tell the parts apart: (1, -1) and (2, -2) must come out as 1, 2 on the first
  // channel and -1, -2 on the second.
  const TComplex values[] = {{1, -1}, {2, -2}};
  source->SubmitBuffer(Ref<IWYComplexBuffer>(TWYComplexBuffer::CreateData(values, 2)).As<IWYData>());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Allows for samples that arrive after the submit has returned. The loop only yields and runs no
  // main thread jobs, so the trace may not depend on them.
  while (form->Scope->Channels()->GetItem(1)->YData().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_EQ(form->Scope->Channels()->GetItem(0)->YData(), (std::vector<double>{1, 2}));
  EXPECT_EQ(form->Scope->Channels()->GetItem(1)->YData(), (std::vector<double>{-1, -2}));
  window.reset();
  ProcessMainThreadExecuteQueueAll();
}

TEST(RangedDebugWindow, ShowsTheRangeAndZerosOnStop) {
  TRegistered registered;
  auto owner = MakeComponent();
  auto source = FundoraTest::MakeSource<TWYRZRealRangedSourcePin>(owner.get());
  TControlPtr window = Make(IRZWYRealRangedStream::IID, source.Get());
  auto* form = dynamic_cast<TRealRangedSignalDebugWindowForm*>(window.get());
  ASSERT_NE(form, nullptr);
  // The label reads as an empty range before any range has been supplied.
  EXPECT_EQ(form->MinMaxLabel->Caption(), "Range: 0 .. 0");
  EXPECT_EQ(form->MinMaxLabel->Height(), 13);
  // The last two numbers are the minimum and the maximum. The label changes on the main thread, so
  // the queue has to run before the caption is read.
  source->Notify(TRZTypedSuppliedRangeOperation<double>::Create(0.0, -1.5, 2.5));
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(form->MinMaxLabel->Caption(), "Range: -1.5 .. 2.5");
  // The stop zeroes what the label shows: the stopped run's range is gone.
  source->Notify(TRZStopOperation::Create());
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(form->MinMaxLabel->Caption(), "Range: 0 .. 0");
  // A burst on the stream's thread while the main thread is busy: one
  // refresh waits, and shows the newest range.
  const size_t pending = MainThreadExecutePending();
  std::thread([&] {
    for (int i = 1; i <= 500; ++i) source->Notify(TRZTypedSuppliedRangeOperation<double>::Create(0.0, -i, i));
  }).join();
  // The thread has been joined and this one has run no job since, so all 500 ranges were sent
  // against a waiting queue. One job more means that each new range took the place of the one
  // waiting.
  EXPECT_EQ(MainThreadExecutePending(), pending + 1);
  ProcessMainThreadExecuteQueueAll();
  // The last pass sends i = 500, hence -500 to 500.
  EXPECT_EQ(form->MinMaxLabel->Caption(), "Range: -500 .. 500");
  window.reset();
  ProcessMainThreadExecuteQueueAll();
}

TEST(ValueDebugWindow, TextByTypeAndTheLedOnlyForBooleans) {
  TRegistered registered;
  auto owner = MakeComponent();
  {
    auto text = Ref<TRZStringSourcePin>(TRZStringSourcePin::Create(owner.get()));
    TControlPtr window = Make(IRZStringStream::IID, text.Get());
    auto* form = dynamic_cast<TPinlaceValueDebugWindowForm*>(window.get());
    ASSERT_NE(form, nullptr);
    // The exact class matters: the text window must not be the boolean one with its LED.
    EXPECT_EQ(form->ClassType(), TPinlaceValueDebugWindowForm::ClassInfo());
    EXPECT_EQ(form->ClientWidth(), 255);
    EXPECT_EQ(form->ClientHeight(), 26);
    text->Send("hello");
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(form->DataLabel->Text(), "hello");
  }
  {
    auto flag = Ref<TRZBoolSourcePin>(TRZBoolSourcePin::Create(owner.get()));
    TControlPtr window = Make(IRZBoolStream::IID, flag.Get());
    auto* form = dynamic_cast<TPinlaceBooleanDebugWindowForm*>(window.get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ClientWidth(), 75);
    // The LED takes the left 20 pixels and the label the other 55, which together make the client
    // width of 75.
    EXPECT_EQ(form->DataLabel->Left(), 20);
    EXPECT_EQ(form->DataLabel->Width(), 55);
    flag->Send(true);
    ProcessMainThreadExecuteQueueAll();
    EXPECT_TRUE(form->Led->Value());
    // Sent after true, so the LED has to go off again; a window that only ever lights it would
    // fail.
    flag->Send(false);
    ProcessMainThreadExecuteQueueAll();
    EXPECT_FALSE(form->Led->Value());
  }
  {
    auto number = Ref<TRZIntegerSourcePin>(TRZIntegerSourcePin::Create(owner.get()));
    TControlPtr window = Make(IRZIntegerStream::IID, number.Get());
    EXPECT_EQ(window->ClassType(), TPinlaceValueDebugWindowForm::ClassInfo()) << "no LED for an integer";
  }
  ProcessMainThreadExecuteQueueAll();
}

// A window closed while data flows: it leaves the watched stream before its
// controls are torn down (the form's OnDestroy comes just before), so no
// value arriving on the stream's thread reaches a control being destroyed.
class TDestroyProbe : public TObject {
  KV_CLASS_INLINE(TDestroyProbe, TObject)
public:
  // Runs from the form's OnDestroy and notes whether the source is still connected at that moment.
  void FormDestroy(TObject*) { Joined = Source->IsConnected(); }
  TRZBasicPin* Source = nullptr;
  // Starts as true, so the test also fails when the handler never runs.
  bool Joined = true;
};

// A watched source of each window's stream kind, on AOwner.
struct TWatchedSource {
  const char* Name;
  TGUID Stream;
  Ref<TRZBasicPin> Source;
};
// The order is part of the contract: the sending thread below picks sources by index, 0 for signal
// up to 6 for clock, and casts each to its pin class without a check. A new kind belongs at the
// end, or those indexes must change too.
std::vector<TWatchedSource> WatchedSources(FundoraTest::TTestComponent* AOwner) {
  return {
      {"signal", IRZWYRealStream::IID, RealSource(AOwner)},
      {"complex", IRZWYComplexStream::IID, FundoraTest::MakeSource<TWYRZComplexSourcePin>(AOwner)},
      {"ranged", IRZWYRealRangedStream::IID, FundoraTest::MakeSource<TWYRZRealRangedSourcePin>(AOwner)},
      {"text", IRZStringStream::IID, Ref<TRZStringSourcePin>(TRZStringSourcePin::Create(AOwner))},
      {"boolean", IRZBoolStream::IID, Ref<TRZBoolSourcePin>(TRZBoolSourcePin::Create(AOwner))},
      {"colour", IRZAlphaColorStream::IID, Ref<TRZAlphaColorSourcePin>(TRZAlphaColorSourcePin::Create(AOwner))},
      {"clock", IRZClockStream::IID, Ref<TRZClockSourcePin>(TRZClockSourcePin::Create(AOwner))},
  };
}

TEST(DebugWindowTeardown, EveryWindowLeavesTheStreamBeforeItsControlsGo) {
  TRegistered registered;
  auto owner = MakeComponent();
  const std::vector<TWatchedSource> cases = WatchedSources(owner.get());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TControlPtr window = Make(c.Stream, c.Source.Get());
    auto* form = dynamic_cast<TCustomForm*>(window.get());
    ASSERT_NE(form, nullptr);
    // Without a connection to begin with, the checks after the freeing would pass for nothing.
    ASSERT_TRUE(c.Source->IsConnected());
    // Freed by hand through window.reset() below, the form goes while the probe still exists, so
    // its handler has a live target.
    std::unique_ptr<TDestroyProbe, TFreeObject> probe(TDestroyProbe::Create());
    probe->Source = c.Source.Get();
    form->OnDestroy = TNotifyEvent(probe.get(), &TDestroyProbe::FormDestroy);
    window.reset();
    EXPECT_FALSE(probe->Joined);
    // Checks the same thing from outside, once the window has gone completely.
    EXPECT_FALSE(c.Source->IsConnected());
  }
  ProcessMainThreadExecuteQueueAll();
}

// Windows outlive what they watch and come and go while data flows: two on
// every wire, the watched component freed first, then the windows; and
// windows made and freed while a worker sends on every wire at once.
TEST(DebugWindowTeardown, WindowsOutliveTheirSourceAndComeAndGoWhileDataFlows) {
  TRegistered registered;
  {
    auto owner = MakeComponent();
    std::vector<TWatchedSource> cases = WatchedSources(owner.get());
    std::vector<TControlPtr> windows;
    // Two passes over seven sources give 14 windows, two on each wire, so a source that goes has
    // more than one connection to let go.
    for (int i = 0; i < 2; ++i)
      for (const auto& c : cases) windows.push_back(Make(c.Stream, c.Source.Get()));
    // Drops the test's own references first. The sources then depend on their owner, which goes in
    // the next step while all the windows are still open.
    cases.clear();
    owner.reset();
    // Runs the jobs queued so far while the windows are open but what they watched is gone.
    ProcessMainThreadExecuteQueueAll();
    windows.clear();
    ProcessMainThreadExecuteQueueAll();
  }
  auto owner = MakeComponent();
  const std::vector<TWatchedSource> cases = WatchedSources(owner.get());
  std::atomic<bool> stop{false}, done{false};
  // Sends on all seven wires in turn, without a pause, until stop is set. The windows are
  // meanwhile made, refreshed and freed on the main thread, so joining and leaving meet values in
  // flight.
  std::thread sender([&] {
    const TComplex complex[] = {{1, -1}, {2, -2}};
    for (int i = 0; !stop.load(); ++i) {
      static_cast<TWYRZRealSourcePin*>(cases[0].Source.Get())->SubmitBuffer(Reals({double(i), 1, 2}));
      static_cast<TWYRZComplexSourcePin*>(cases[1].Source.Get())
          ->SubmitBuffer(Ref<IWYComplexBuffer>(TWYComplexBuffer::CreateData(complex, 2)).As<IWYData>());
      cases[2].Source->Notify(TRZTypedSuppliedRangeOperation<double>::Create(0.0, -i, i));
      static_cast<TRZStringSourcePin*>(cases[3].Source.Get())->Send(IntToStr(i));
      static_cast<TRZBoolSourcePin*>(cases[4].Source.Get())->Send(i % 2 == 0);
      static_cast<TRZAlphaColorSourcePin*>(cases[5].Source.Get())->Send(uint32_t(i));
      static_cast<TRZClockSourcePin*>(cases[6].Source.Get())->Clock();
    }
    done = true;
  });
  // Gives the windows what a running program would: messages and queued jobs. The short sleep
  // leaves the sender time between two turns.
  auto pump = [] {
    Application->ProcessMessages();
    ProcessMainThreadExecuteQueueAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  // Twenty rounds of seven windows make 140 joins and as many departures under load.
  for (int round = 0; round < 20; ++round) {
    std::vector<TControlPtr> windows;
    for (const auto& c : cases) windows.push_back(Make(c.Stream, c.Source.Get()));
    for (int i = 0; i < 3; ++i) pump();
    // Frees the windows while the sender is still running, which is the case under test.
    windows.clear();
  }
  stop = true;
  // Pumping goes on while the sender finishes, so a send that waits for the main thread can still
  // complete.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done.load() && std::chrono::steady_clock::now() < deadline) pump();
  sender.join();
  EXPECT_TRUE(done.load());
  // After the last round no wire may be left joined to a window that has been freed.
  for (const auto& c : cases) EXPECT_FALSE(c.Source->IsConnected()) << c.Name;
  ProcessMainThreadExecuteQueueAll();
}

// What a window reads of values at their limits and of a wire faster than the
// main thread: ranges not finite or at a double's ends, empty and very long
// text, blocks of none and of a million samples; a burst on the stream's
// thread leaves one job waiting per window, which shows the newest value.
TEST(DebugWindowValues, LimitsAndTheNewestOfABurstReadAsSent) {
  TRegistered registered;
  auto owner = MakeComponent();
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  {
    auto source = FundoraTest::MakeSource<TWYRZRealRangedSourcePin>(owner.get());
    TControlPtr window = Make(IRZWYRealRangedStream::IID, source.Get());
    auto* form = dynamic_cast<TRealRangedSignalDebugWindowForm*>(window.get());
    ASSERT_NE(form, nullptr);
    // The text carries 15 significant digits, so the largest double ends in ...6232E308. The
    // limits without a finite value read NAN, INF and -INF.
    const struct {
      double Min, Max;
      const char* Text;
    } ranges[] = {{nan, inf, "Range: NAN .. INF"},
                  {-inf, std::numeric_limits<double>::max(), "Range: -INF .. 1.79769313486232E308"},
                  {-std::numeric_limits<double>::denorm_min(), 1e-300, "Range: -4.94065645841247E-324 .. 1E-300"}};
    for (const auto& r : ranges) {
      source->Notify(TRZTypedSuppliedRangeOperation<double>::Create(0.0, r.Min, r.Max));
      // Runs after each range; otherwise only the newest of the three would be shown.
      ProcessMainThreadExecuteQueueAll();
      EXPECT_EQ(form->MinMaxLabel->Caption(), r.Text);
    }
    TWYScopeChannel* channel = form->Scope->Channels()->GetItem(0);
    // Comes before any other block, so the channel must stay empty and not fail on a buffer
    // without samples.
    source->SubmitBuffer(Reals({}));
    EXPECT_TRUE(channel->YData().empty());
    std::vector<double> million(1000000, 0.5);
    // One value that is not a number and one infinite value among the samples. They must be kept,
    // as the size shows, and must not stop the scope from painting below.
    million[10] = nan;
    million[20] = inf;
    source->SubmitBuffer(Reals(million));
    EXPECT_EQ(channel->YData().size(), million.size());
    ProcessMainThreadExecuteQueueAll();
    EXPECT_TRUE(KVPaintControlToImage(form));
  }
  {
    auto text = Ref<TRZStringSourcePin>(TRZStringSourcePin::Create(owner.get()));
    TControlPtr window = Make(IRZStringStream::IID, text.Get());
    auto* form = dynamic_cast<TPinlaceValueDebugWindowForm*>(window.get());
    ASSERT_NE(form, nullptr);
    // The empty text comes after "abc" on purpose: it has to replace what the label shows and not
    // be taken for no value.
    for (const String& value : {String("abc"), String(), String(100000, 'x')}) {
      text->Send(value);
      ProcessMainThreadExecuteQueueAll();
      EXPECT_EQ(form->DataLabel->Text(), value);
    }
    const size_t pending = MainThreadExecutePending();
    std::thread([&] {
      for (int i = 0; i <= 1000; ++i) text->Send(IntToStr(i));
    }).join();
    // 1001 sends from 0 to 1000 leave one waiting job, and the text it shows is the last one sent.
    EXPECT_EQ(MainThreadExecutePending(), pending + 1);
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(form->DataLabel->Text(), "1000");
  }
  {
    auto colour = Ref<TRZAlphaColorSourcePin>(TRZAlphaColorSourcePin::Create(owner.get()));
    TControlPtr window = Make(IRZAlphaColorStream::IID, colour.Get());
    auto* form = dynamic_cast<TColorDebugWindowForm*>(window.get());
    ASSERT_NE(form, nullptr);
    const size_t pending = MainThreadExecutePending();
    std::thread([&] {
      for (uint32_t i = 0; i <= 1000; ++i) colour->Send(0x80000000u + i);
    }).join();
    EXPECT_EQ(MainThreadExecutePending(), pending + 1);
    ProcessMainThreadExecuteQueueAll();
    // The last pass adds 1000, which is 0x3E8, to 0x80000000. The caption gives the same eight
    // digits, alpha first.
    EXPECT_EQ(form->Color(), 0x800003E8u);
    EXPECT_EQ(form->ColorLabel->Caption(), "#800003E8");
  }
  ProcessMainThreadExecuteQueueAll();
}

// A window watches through a preview pin: the watched source's stored wires
// (what a save, an undo step or a stop's design writes while the hint shows)
// do not name it. They named the window's pin (":" and the like, a pin of no
// component), written into the file by a save in a debug run.
TEST(DebugWindowWires, NoWindowIsAWireOfTheWatchedSource) {
  TRegistered registered;
  auto owner = MakeComponent();
  // Gives the component a name, as a stored wire is written in terms of named components.
  owner->SetName("Watched1");
  for (const auto& c : WatchedSources(owner.get())) {
    SCOPED_TRACE(c.Name);
    TControlPtr window = Make(c.Stream, c.Source.Get());
    ASSERT_NE(window, nullptr);
    // The window must really be joined, since an unconnected source would have no stored wires in
    // any case.
    ASSERT_TRUE(c.Source->IsConnected());
    std::vector<String> links, states;
    c.Source->GetStoredWires(nullptr, links, states);
    // The message is evaluated only when the check fails, and then there is a first link to show.
    EXPECT_TRUE(links.empty()) << links.front();
    EXPECT_TRUE(states.empty());
  }
  ProcessMainThreadExecuteQueueAll();
}

// Clocks light the LED and show their frequency; two points a drawing tick
// (1 then 0 after a clock); 50 ms after the clocks stop the LED goes off and
// only zeros follow. The same for a window that joins a stream already
// running (its start went by before the window was made, as in a debug run).
TEST(ClockDebugWindow, LedFrequencyAndTraceFollowTheClocks) {
  TRegistered registered;
  auto owner = MakeComponent();
  for (const bool joinsRunning : {false, true}) {
    SCOPED_TRACE(joinsRunning ? "joins a running stream" : "sees the stream start");
    Ref<TRZClockSourcePin> source(TRZClockSourcePin::Create(owner.get()));
    TControlPtr window = Make(IRZClockStream::IID, source.Get());
    auto* form = dynamic_cast<TPinlaceClockDebugWindowForm*>(window.get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ClientHeight(), 78);
    // The 501 points fill the shown range exactly, at x = 0 to 500 with both ends counted. The top
    // of 1.1 leaves a little room above a clock's value of 1.
    EXPECT_EQ(form->Scope->MaxPoints(), 501u);
    double x0, x1, y0, y1;
    form->Scope->ShownRange(x0, x1, y0, y1);
    EXPECT_EQ(std::vector<double>({x0, x1, y0, y1}), std::vector<double>({0, 500, 0, 1.1}));
    // In the second round no start is sent at all, so the window has to manage with the clocks
    // alone.
    if (!joinsRunning) source->Notify(TRZStartRateOperation::Create(500.0)); // the stream starts
    std::atomic<bool> stop{false};
    std::thread clocks([&] { // a clock every 2 ms: the 500 Hz the stream declares
      while (!stop.load()) {
        source->Clock();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    // Keeps messages and queued jobs running until the condition holds, and answers false after 20
    // seconds. The condition is tested before the time, so one that already holds succeeds at
    // once.
    auto pumpUntil = [](const std::function<bool()>& APredicate) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!APredicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Application->ProcessMessages();
        ProcessMainThreadExecuteQueueAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return true;
    };
    const bool lit = pumpUntil([&] { return form->KRLed1->Value(); });
    // Only the unit is checked: a sleep may last longer than asked, so the measured rate can
    // differ from 500.
    const bool measured = pumpUntil([&] { return EndsStr(" Hz", form->FrequencyLabel->Text()); });
    const bool traced = pumpUntil([&] {
      const std::vector<double> y = form->Scope->Channels()->GetItem(0)->YData();
      return std::find(y.begin(), y.end(), 1.0) != y.end();
    });
    // The clocks stop and their thread is joined before the first ASSERT, because leaving the test
    // with a joinable thread would end the program. That is why the three results are kept in
    // variables.
    stop = true;
    clocks.join();
    ASSERT_TRUE(lit) << "the LED never lit";
    EXPECT_TRUE(measured) << form->FrequencyLabel->Text();
    EXPECT_TRUE(traced) << "no clock in the trace";
    ASSERT_TRUE(pumpUntil([&] { return !form->KRLed1->Value(); })) << "the LED stayed on after the clocks stopped";
    TWYScopeChannel* trace = form->Scope->Channels()->GetItem(0);
    // Dropped points and kept points together count all that were ever added. The size alone stops
    // growing at 501 and could not show that new points still arrive.
    const uint64_t before = trace->Dropped() + trace->YData().size();
    // At two points a tick, 20 more points are ten ticks after the LED went off.
    ASSERT_TRUE(pumpUntil([&] { return trace->Dropped() + trace->YData().size() >= before + 20; }));
    const std::vector<double> y = form->Scope->Channels()->GetItem(0)->YData();
    // Looks at the last 10 of at least 20 new points, so a 1 left from the final clocks is well
    // behind them.
    EXPECT_TRUE(std::all_of(y.end() - 10, y.end(), [](double v) { return v == 0; })) << "only zeros after the stop";
    EXPECT_LE(y.size(), 501u);
    window.reset();
    ProcessMainThreadExecuteQueueAll();
  }
}

// The colour window at alpha 0, 128 and 255 (red 200: black outline), and a
// grey of 192 (white outline).
TEST(ColorDebugWindow, PatternColourAndOutlineGoldens) {
  TRegistered registered;
  auto owner = MakeComponent();
  auto source = Ref<TRZAlphaColorSourcePin>(TRZAlphaColorSourcePin::Create(owner.get()));
  TControlPtr window = Make(IRZAlphaColorStream::IID, source.Get());
  auto* form = dynamic_cast<TColorDebugWindowForm*>(window.get());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->ClientWidth(), 107);
  EXPECT_EQ(form->ClientHeight(), 44);
  // One colour, red 200, green 60, blue 40, with three alphas, so any difference between the
  // pictures comes from the alpha alone.
  const struct {
    const char* Golden;
    uint32_t Color;
    const char* Text;
  } cases[] = {
      {"color_window_alpha_0", 0x00C83C28, "#00C83C28"},
      {"color_window_alpha_128", 0x80C83C28, "#80C83C28"},
      {"color_window_alpha_255", 0xFFC83C28, "#FFC83C28"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Golden);
    source->Send(c.Color);
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(form->Color(), c.Color);
    EXPECT_EQ(form->ColorLabel->Caption(), c.Text);
    CXBitmap picture = KVPaintControlToImage(form);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(CanvexaTest::MatchesGolden(*picture, c.Golden));
    // Paints the colour box by itself into a bitmap, where single pixels can be read without the
    // rest of the form. Row 15 is the middle of the 31 rows.
    CXBitmap box(TCXBitmap::Create(107, 31));
    form->PaintColor(CXGraphics(TCXGraphics::Create(CXImage(box))), 107, 31);
    EXPECT_EQ(box->GetPixel(0, 15), 0xFF000000u) << "black outline for red 200";
    // Column 80 lies right of the middle of 107. For alpha 0 the sent 0x00C83C28 must read
    // 0xFFC83C28 there, so the colour can be seen even when it is fully transparent.
    EXPECT_EQ(box->GetPixel(80, 15), c.Color | 0xFF000000u) << "the right half opaque";
  }
  source->Send(0xFFC0C0C0);
  ProcessMainThreadExecuteQueueAll();
  // A new bitmap, so no pixel of the earlier cases can pass for this one.
  CXBitmap box(TCXBitmap::Create(107, 31));
  form->PaintColor(CXGraphics(TCXGraphics::Create(CXImage(box))), 107, 31);
  EXPECT_EQ(box->GetPixel(0, 15), 0xFFFFFFFFu) << "white outline at 192";
  window.reset();
  ProcessMainThreadExecuteQueueAll();
}

} // namespace
} // namespace Korvane
