// Gates, inverter, source, sink, the T flip-flop and generic logic on real
// wires; the owners of a main-thread queue freed while a sender waits for a
// slot; the package's registration and toolbox captions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "BitsTestSupport.h"
#include "LogicTestSupport.h"
#include "FreeOnceTestSupport.h"
#include "HangGuardTestSupport.h"
#include "IconTestSupport.h"
#include "Korvane.Categories.BoolvaneBasic.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Json.h"
#include "Korvane.Serialization.h"
#include "Korvane.MainThread.h"
#include "QBBasicLogic.h"
#include "QBFlipFlops.h"
#include "QBGenericLogic.h"
#include "QBMultiInputLogic.h"
#include "System.Classes.h"
#include "WYCommonGen.h"
#include "MainThreadTestSupport.h"
#include "WaitTestSupport.h"
#include "PinTestSupport.h"

namespace Korvane::Testing {
namespace {

TEST(Gates, CombineOneAndTwelveBitValuesAcrossWires) {
  struct TRow {
    const char* A;
    const char* B;
    const char* Or;
    const char* And;
    const char* Xor;
  };
  const std::vector<TRow> rows = {
      {"0", "1", "1", "0", "1"},
      {"1", "1", "1", "1", "0"},
      {"0", "0", "0", "0", "0"},
      {"110010100011", "101000001111", "111010101111", "100000000011", "011010101100"},
  };
  for (const TRow& r : rows) {
    auto orGate = Make<TQBOr>();
    auto andGate = Make<TQBAnd>();
    auto xorGate = Make<TQBXor>();
    Ref<TQBRZBinarySourcePin> a = TQBRZBinarySourcePin::Create(nullptr, nullptr);
    Ref<TQBRZBinarySourcePin> b = TQBRZBinarySourcePin::Create(nullptr, nullptr);
    for (TQBMultiInputLogic* g : {static_cast<TQBMultiInputLogic*>(orGate.get()),
                                  static_cast<TQBMultiInputLogic*>(andGate.get()),
                                  static_cast<TQBMultiInputLogic*>(xorGate.get())}) {
      ASSERT_TRUE(a->Connect(g->Input(0)));
      ASSERT_TRUE(b->Connect(g->Input(1)));
    }
    // The Or output crosses a second gate (Or with nothing set) intact.
    auto next = Make<TQBOr>();
    TProbe probe;
    ASSERT_TRUE(orGate->OutputPin()->Connect(next->Input(0)));
    ASSERT_TRUE(next->OutputPin()->Connect(probe.Pin.Get()));
    a->SendValue(Bits(r.A));
    b->SendValue(Bits(r.B));
    EXPECT_EQ(Str(orGate->OutputPin()->Value()), r.Or) << r.A << " or " << r.B;
    EXPECT_EQ(Str(andGate->OutputPin()->Value()), r.And) << r.A << " and " << r.B;
    EXPECT_EQ(Str(xorGate->OutputPin()->Value()), r.Xor) << r.A << " xor " << r.B;
    ASSERT_FALSE(probe.Seen.empty());
    EXPECT_EQ(probe.Seen.back(), r.Or);
  }
}

TEST(Gates, InputCountStaysWithinItsLimitsAndRecomputes) {
  auto gate = Make<TQBAnd>();
  TProbe probe;
  ASSERT_TRUE(gate->OutputPin()->Connect(probe.Pin.Get()));
  Ref<TQBRZBinarySourcePin> a = TQBRZBinarySourcePin::Create(nullptr, nullptr);
  Ref<TQBRZBinarySourcePin> b = TQBRZBinarySourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(a->Connect(gate->Input(0)));
  ASSERT_TRUE(b->Connect(gate->Input(1)));
  a->SendValue(KVBit(true));
  b->SendValue(KVBit(true));
  EXPECT_EQ(probe.Seen.back(), "1");
  gate->SetInputCount(3); // a third input holding 0
  EXPECT_EQ(probe.Seen.back(), "0");
  gate->SetInputCount(1);
  EXPECT_EQ(gate->InputPins()->GetCount(), 2);
  EXPECT_EQ(probe.Seen.back(), "1");
  gate->SetInputCount(20000);
  EXPECT_EQ(gate->InputPins()->GetCount(), 10000);
}

// Every path that changes the inputs recomputes the output, and an input that
// leaves is no longer among the output's function or data-type sources.
TEST(Gates, EveryChangeOfTheInputListRecomputesAndLeftInputsAreNoSources) {
  using TEdit = void (*)(TRZPinListOwner*, int32_t);
  const auto stored = [](TRZPinListOwner* AList, int32_t ACount) {
    Ref<IReader> reader = TJson::CreateReader(TJson::Parse("{\"Count\":" + IntToStr(ACount) + "}").Get());
    AList->SerializationRead(reader.Get());
  };
  const std::pair<const char*, TEdit> grows[] = {
      {"list count", [](TRZPinListOwner* AList, int32_t ACount) { AList->SetCount(ACount); }},
      {"stored Count", stored},
  };
  const std::pair<const char*, TEdit> shrinks[] = {
      {"list count", [](TRZPinListOwner* AList, int32_t ACount) { AList->SetCount(ACount); }},
      {"stored Count", stored},
      {"delete", [](TRZPinListOwner* AList, int32_t ACount) { AList->Delete(ACount); }},
  };
  for (const auto& [growName, grow] : grows)
    for (const auto& [shrinkName, shrink] : shrinks) {
      SCOPED_TRACE(String(growName) + ", then " + shrinkName);
      auto gate = Make<TQBAnd>();
      TProbe probe;
      ASSERT_TRUE(gate->OutputPin()->Connect(probe.Pin.Get()));
      Ref<TQBRZBinarySourcePin> a = TQBRZBinarySourcePin::Create(nullptr, nullptr);
      Ref<TQBRZBinarySourcePin> b = TQBRZBinarySourcePin::Create(nullptr, nullptr);
      ASSERT_TRUE(a->Connect(gate->Input(0)));
      ASSERT_TRUE(b->Connect(gate->Input(1)));
      a->SendValue(KVBit(true));
      b->SendValue(KVBit(true));
      ASSERT_EQ(probe.Seen.back(), "1");
      grow(gate->InputPins(), 3); // a third input holding 0
      ASSERT_EQ(gate->InputPins()->GetCount(), 3);
      EXPECT_EQ(probe.Seen.back(), "0") << "recomputed with the new input";
      shrink(gate->InputPins(), 2);
      ASSERT_EQ(gate->InputPins()->GetCount(), 2);
      EXPECT_EQ(probe.Seen.back(), "1") << "recomputed without it";
      const std::vector<TRZBasicPin*> inputs{gate->Input(0), gate->Input(1)};
      EXPECT_EQ(gate->OutputPin()->FunctionSources(), inputs);
      EXPECT_EQ(gate->OutputPin()->DataTypeSources(), inputs) << "the input that left";
    }
}

// A kind of gate, made anew, and the fold of two values it computes.
struct TGateKind {
  const char* Name;
  TQBMultiInputLogic* (*Make)();
  void (*Op)(const Ref<IKVBits>&, const Ref<IKVBits>&);
};
const TGateKind StandardGates[] = {
      {"or", [] { return static_cast<TQBMultiInputLogic*>(TQBOr::Create(nullptr)); },
       [](const Ref<IKVBits>& A, const Ref<IKVBits>& B) { A->OrBy(B); }},
      {"and", [] { return static_cast<TQBMultiInputLogic*>(TQBAnd::Create(nullptr)); },
       [](const Ref<IKVBits>& A, const Ref<IKVBits>& B) { A->AndBy(B); }},
      {"xor", [] { return static_cast<TQBMultiInputLogic*>(TQBXor::Create(nullptr)); },
       [](const Ref<IKVBits>& A, const Ref<IKVBits>& B) { A->XorBy(B); }},
};

// A gate of a kind of its own (bits set in the first input and in none of the
// others): it folds its inputs with its own operation.
class TAndNotGate : public TQBMultiInputLogic {
  KV_CLASS_INLINE(TAndNotGate, TQBMultiInputLogic)
public:
  using TQBMultiInputLogic::TQBMultiInputLogic;

protected:
  void InternalOperation(const Ref<IKVBits>& AAccumulator, const Ref<IKVBits>& AInput) override {
    Ref<IKVBits> inverse = AInput->GetCopy();
    inverse->Invert();
    AAccumulator->AndBy(inverse);
  }
};

// Each kind of gate sends, after every step of a run (values of many widths
// arriving, inputs added and deleted), exactly the fold of its inputs' values
// in list order: the same bits, bit count and byte length, whatever spare
// bits or surplus bytes the inputs carry.
TEST(Gates, EveryKindSendsTheFoldOfItsInputsThroughAWholeRun) {
  std::vector<TGateKind> kinds(std::begin(StandardGates), std::end(StandardGates));
  kinds.push_back({"a kind of its own", [] { return static_cast<TQBMultiInputLogic*>(TAndNotGate::Create(nullptr)); },
                   [](const Ref<IKVBits>& A, const Ref<IKVBits>& B) {
                     Ref<IKVBits> inverse = B->GetCopy();
                     inverse->Invert();
                     A->AndBy(inverse);
                   }});
  // A value: random bits of a random width, at times with its spare bits set
  // (inverted whole bytes) or with bytes beyond its width.
  const auto value = [](std::mt19937& ARandom) {
    static const int32_t widths[] = {0, 1, 1, 1, 3, 8, 12, 17, 33};
    const int32_t width = widths[ARandom() % std::size(widths)];
    Ref<IKVBits> v = TKVBits::CreateSize(width)->Intf();
    for (int32_t i = 0; i < width; ++i) v->SetBit(i, ARandom() % 2 == 0);
    switch (ARandom() % 4) {
    case 0: v->Invert(); break;
    case 1: {
      std::vector<uint8_t> bytes = v->GetArray();
      bytes.resize(bytes.size() + 1 + ARandom() % 3, uint8_t(ARandom()));
      v = TKVBits::Create(bytes, width)->Intf();
      break;
    }
    default: break;
    }
    return v;
  };
  for (const auto& kind : kinds)
    for (uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(String(kind.Name) + ", run " + IntToStr(int32_t(seed)));
      std::mt19937 random(seed);
      TOwned<TQBMultiInputLogic> gate(kind.Make());
      TProbe probe;
      ASSERT_TRUE(gate->OutputPin()->Connect(probe.Pin.Get()));
      std::vector<Ref<TQBRZBinarySourcePin>> sources;
      const auto wire = [&] {
        while (sources.size() < size_t(gate->InputPins()->GetCount())) {
          sources.push_back(TQBRZBinarySourcePin::Create(nullptr, nullptr));
          ASSERT_TRUE(sources.back()->Connect(gate->Input(int32_t(sources.size()) - 1)));
        }
      };
      wire();
      for (int32_t step = 0; step < 300; ++step) {
        const uint32_t what = random() % 20;
        const int32_t count = gate->InputPins()->GetCount();
        String did;
        if (what < 14) {
          const int32_t at = int32_t(random() % uint32_t(count));
          const Ref<IKVBits> v = value(random);
          did = "sent " + Str(v) + " to input " + IntToStr(at);
          sources[size_t(at)]->SendValue(v);
        } else if (what < 17) {
          const int32_t to = 2 + int32_t(random() % 11);
          did = "count " + IntToStr(to);
          gate->SetInputCount(to);
          if (to < count) sources.resize(size_t(to));
          wire();
        } else {
          const int32_t at = int32_t(random() % uint32_t(count));
          did = "deleted input " + IntToStr(at);
          if (gate->InputPins()->Delete(at)) sources.erase(sources.begin() + at);
        }
        Ref<IKVBits> expected;
        for (const Ref<TRZBasicPin>& pin : gate->InputPins()->GetPins()) {
          const Ref<IKVBits> in = static_cast<TQBRZBinarySinkPin*>(pin.Get())->Value();
          if (!expected) expected = in->GetCopy();
          else kind.Op(expected, in);
        }
        const Ref<IKVBits> out = gate->OutputPin()->Value();
        ASSERT_EQ(Str(out), Str(expected)) << "step " << step << ": " << did;
        ASSERT_EQ(out->GetArray(), expected->GetArray()) << "step " << step << ": " << did;
        ASSERT_FALSE(probe.Seen.empty());
        ASSERT_EQ(probe.Seen.back(), Str(expected)) << "step " << step << ": " << did;
      }
    }
}

// An arrival on one thread sends its output to a slow receiver while another
// thread adds an input that changes the output: the edit's output goes after
// the arrival's, so the receiver ends with the output of the inputs as they
// are (it ended with the arrival's older one, sent after the edit's).
TEST(Gates, AnEditOnAnotherThreadIsSentAfterAnArrivalsOutput) {
  auto gate = Make<TQBAnd>();
  Ref<TQBRZBinarySourcePin> a = TQBRZBinarySourcePin::Create(nullptr, nullptr);
  Ref<TQBRZBinarySourcePin> b = TQBRZBinarySourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(a->Connect(gate->Input(0)));
  ASSERT_TRUE(b->Connect(gate->Input(1)));
  a->SendValue(KVBit(true));
  b->SendValue(KVBit(true));
  std::mutex seenMutex;
  std::vector<String> seen;
  std::atomic<int64_t> slowThread{0};
  std::latch inReceiver(1), release(1);
  Ref<TQBRZBinarySinkPin> receiver =
      TQBRZBinarySinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const Ref<IKVBits>& AValue) {
        if (KVThreadId() == slowThread.load()) {
          inReceiver.count_down();
          release.wait();
        }
        std::lock_guard guard(seenMutex);
        seen.push_back(Str(AValue));
      });
  ASSERT_TRUE(gate->OutputPin()->Connect(receiver.Get()));
  std::thread arrival([&] {
    slowThread = KVThreadId();
    a->SendValue(KVBit(true)); // 1 and 1: the output 1, slow to arrive
  });
  inReceiver.wait();
  std::atomic<int64_t> editor{0};
  std::atomic<bool> edited{false};
  std::thread edit([&] {
    editor = KVThreadId();
    gate->SetInputCount(3); // a third input holding 0: the output 0
    edited = true;
  });
  // The edit either waits for the arrival or has sent its output already.
  EXPECT_TRUE(KVWaitUntil([&] { return edited.load() || (editor.load() != 0 && KVSleepsOnFutex(editor.load())); }));
  release.count_down();
  arrival.join();
  edit.join();
  std::lock_guard guard(seenMutex);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "0") << "the receiver ends with an output of two inputs of three";
  EXPECT_EQ(Str(gate->OutputPin()->Value()), "0");
}

// Values from four threads into four inputs while the main thread adds and
// deletes further inputs: once the threads are done the output is the fold
// of the inputs; then the gate is freed while the threads send again (TSan:
// the counts are shared by every delivering thread).
TEST(Gates, ValuesFromSeveralThreadsWhileInputsComeAndGo) {
  for (const TGateKind& kind : StandardGates) {
    SCOPED_TRACE(kind.Name);
    TOwned<TQBMultiInputLogic> gate(kind.Make());
    gate->SetInputCount(6);
    constexpr int32_t Senders = 4;
    std::vector<Ref<TQBRZBinarySourcePin>> sources;
    for (int32_t i = 0; i < Senders; ++i) {
      sources.push_back(TQBRZBinarySourcePin::Create(nullptr, nullptr));
      ASSERT_TRUE(sources.back()->Connect(gate->Input(i)));
    }
    std::atomic<int32_t> finished{0};
    const auto run = [&](const std::function<void()>& AMeanwhile) {
      std::atomic<bool> stop{false};
      finished.store(0);
      std::vector<std::thread> threads;
      for (int32_t i = 0; i < Senders; ++i)
        threads.emplace_back([&, i] {
          std::mt19937 random(uint32_t(i + 1));
          for (int32_t n = 0; n < 2000 && !stop.load(); ++n) {
            Ref<IKVBits> v = TKVBits::CreateSize(1 + int32_t(random() % 12))->Intf();
            v->FromInteger(int32_t(random()), false);
            sources[size_t(i)]->SendValue(v);
          }
          finished.fetch_add(1);
        });
      AMeanwhile();
      stop.store(true);
      for (std::thread& t : threads) t.join();
    };
    run([&] {
      for (int32_t round = 0; finished.load() < Senders; ++round) gate->SetInputCount(round % 2 == 0 ? 9 : 5);
    });
    Ref<IKVBits> expected;
    for (const Ref<TRZBasicPin>& pin : gate->InputPins()->GetPins()) {
      const Ref<IKVBits> in = static_cast<TQBRZBinarySinkPin*>(pin.Get())->Value();
      if (!expected) expected = in->GetCopy();
      else kind.Op(expected, in);
    }
    EXPECT_EQ(Str(gate->OutputPin()->Value()), Str(expected));
    run([&] { gate.reset(); });
    for (const Ref<TQBRZBinarySourcePin>& source : sources) EXPECT_FALSE(source->IsConnected());
  }
}

// A generator clocked by what reaches its clock pin: the stop of a parting
// wire is answered upstream (the clock is no longer needed).
class TClockedGen : public TWYCommonRealGen {
  KV_CLASS_INLINE(TClockedGen, TWYCommonRealGen)
public:
  using TWYCommonRealGen::TWYCommonRealGen;
  void ProduceBuffer(Ref<IWYRealBuffer>&, bool&, bool&) override {}
};

// Freed, a gate's output parts its wires after its inputs went with the gate:
// what the far end sends back upstream then reaches no input (the inputs
// stayed the output's sources, and the answer reached the freed inputs).
TEST(Gates, AFreedGatesOutputSendsNothingUpToItsFreedInputs) {
  auto gen = Make<TClockedGen>();
  auto gate = Make<TQBAnd>();
  Ref<TQBRZBinarySourcePin> a = TQBRZBinarySourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(a->Connect(gate->Input(0)));
  ASSERT_TRUE(gate->OutputPin()->Connect(gen->ClockPin()));
  gate.reset();
  EXPECT_FALSE(gen->ClockPin()->IsConnected());
  EXPECT_FALSE(a->IsConnected());
}

TEST(Inverter, StartsAtOneAndReachesAnIntegerInputAsOne) {
  auto inverter = Make<TQBInverter>();
  EXPECT_EQ(Str(inverter->OutputPin()->Value()), "1");
  std::vector<int32_t> ints;
  Ref<TRZIntegerSinkPin> sink = TRZIntegerSinkPin::Create(
      nullptr, nullptr, [&](TRZBasicPin*, const int32_t& AValue, bool) { ints.push_back(AValue); });
  ASSERT_TRUE(inverter->OutputPin()->Connect(sink.Get()));
  Ref<TQBRZBinarySourcePin> in = TQBRZBinarySourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(in->Connect(inverter->InputPin()));
  in->SendValue(KVBit(true));
  in->SendValue(KVBit(false));
  EXPECT_EQ(ints, (std::vector<int32_t>{0, 1}));
}

// Freed while a logic source drives it: the stop the source sends as the wire
// parts reaches the input after the output went, and is dropped.
TEST(Inverter, FreedWhileDrivenItPartsFromItsSourceAndItsSink) {
  auto inverter = Make<TQBInverter>();
  Ref<TQBRZBinarySourcePin> in = TQBRZBinarySourcePin::Create(nullptr, nullptr);
  TProbe out;
  ASSERT_TRUE(in->Connect(inverter->InputPin()));
  ASSERT_TRUE(inverter->OutputPin()->Connect(out.Pin.Get()));
  in->SendValue(KVBit(true));
  inverter.reset();
  EXPECT_FALSE(in->IsConnected());
  EXPECT_FALSE(out.Pin->IsConnected());
  in->SendValue(KVBit(false));
}

// Rings of inverters, each output wired to the next one's input (wires the
// editor allows; one inverter wired to itself is the smallest ring). The
// diagram's start sends the first one's output round the ring: a value that
// comes round into its own send is kept, not sent again, so the start ends
// with every output the inverse of its input (an odd ring sent round for
// ever, an even one too, until the stack ran out).
TEST(Inverter, RingsOfInvertersEndWhereTheValueComesRound) {
  for (int32_t size : {1, 2, 3}) {
    SCOPED_TRACE(size);
    std::vector<TOwned<TQBInverter>> ring;
    for (int32_t i = 0; i < size; ++i) ring.push_back(Make<TQBInverter>());
    for (int32_t i = 0; i < size; ++i) ASSERT_TRUE(ring[i]->OutputPin()->Connect(ring[(i + 1) % size]->InputPin()));
    ring[0]->Loaded();
    for (int32_t i = 0; i < size; ++i) {
      Ref<IKVBits> in = ring[i]->InputPin()->Value()->GetCopy();
      in->Invert();
      EXPECT_EQ(Str(ring[i]->OutputPin()->Value()), Str(in)) << "inverter " << i;
    }
    EXPECT_EQ(Str(ring[1 % size]->InputPin()->Value()), "1") << "the start's value went round";
  }
}

// An inverter's 1-bit True meets a 12-bit zero in each gate: only bit 0 of
// the narrow input is a value; the rest of its byte is not.
TEST(Gates, ANarrowInvertedInputWidensWithZeros) {
  struct TRow {
    const char* Wide;
    const char* Or;
    const char* And;
    const char* Xor;
  };
  for (const TRow& r : {TRow{"000000000000", "100000000000", "000000000000", "100000000000"},
                        TRow{"111111111111", "111111111111", "100000000000", "011111111111"}}) {
    auto inverter = Make<TQBInverter>();
    auto orGate = Make<TQBOr>();
    auto andGate = Make<TQBAnd>();
    auto xorGate = Make<TQBXor>();
    Ref<TQBRZBinarySourcePin> in = TQBRZBinarySourcePin::Create(nullptr, nullptr);
    Ref<TQBRZBinarySourcePin> wide = TQBRZBinarySourcePin::Create(nullptr, nullptr);
    ASSERT_TRUE(in->Connect(inverter->InputPin()));
    for (TQBMultiInputLogic* g : {static_cast<TQBMultiInputLogic*>(orGate.get()),
                                  static_cast<TQBMultiInputLogic*>(andGate.get()),
                                  static_cast<TQBMultiInputLogic*>(xorGate.get())}) {
      ASSERT_TRUE(inverter->OutputPin()->Connect(g->Input(0)));
      ASSERT_TRUE(wide->Connect(g->Input(1)));
    }
    in->SendValue(KVBit(false));
    wide->SendValue(Bits(r.Wide));
    EXPECT_EQ(Str(orGate->OutputPin()->Value()), r.Or) << "1 or " << r.Wide;
    EXPECT_EQ(Str(andGate->OutputPin()->Value()), r.And) << "1 and " << r.Wide;
    EXPECT_EQ(Str(xorGate->OutputPin()->Value()), r.Xor) << "1 xor " << r.Wide;
  }
}

TEST(SourceAndSink, ValueSendsOnceAndTheSinkReports) {
  std::vector<bool> changes;
  struct TEvents {
    std::vector<bool>* Changes;
    void Changed(TObject*, bool AValue) { Changes->push_back(AValue); }
  } events{&changes};
  auto source = Make<TQBSource>();
  auto sink = Make<TQBSink>();
  ASSERT_TRUE(source->OutputPin()->Connect(sink->InputPin()));
  int32_t propChanges = 0;
  TProc<> watch = source->Lock()->AddChangeNotification([&] { ++propChanges; });
  source->SetValue(true);
  EXPECT_TRUE(sink->Value()); // without a handler too
  sink->SetOnChange(TKVBooleanNotify(&events, &TEvents::Changed));
  source->SetValue(true);
  source->SetValue(false);
  EXPECT_EQ(changes, std::vector<bool>{false});
  EXPECT_EQ(propChanges, 2);
  source->Lock()->RemoveChangeNotification(watch);
}

// A stored diagram read as the editor and the headless loader read one: every
// item made first (as loading, in the designer when asked), then each read in
// document order, each told it is loaded once all are read. The source is
// read before the gate it drives: its stored True reaches the gate before
// the gate's own wires are read, so only the source's send when the diagram
// starts brings it to the sink behind the gate; in the designer nothing is
// sent then.
TEST(SourceAndSink, AStoredTrueReachesWhatItDrivesWhenTheDiagramStarts) {
  for (bool designing : {false, true}) {
    SCOPED_TRACE(designing ? "designer" : "run");
    TOwned<TComponent> root(TComponent::Create(nullptr));
    root->SetName("Form1");
    const auto make = [&](TClass AClass, const char* AName) {
      TComponentState state;
      state.Include(csLoading);
      if (designing) state.Include(csDesigning);
      TComponent* item;
      {
        TComponentCreationScope scope(state);
        item = static_cast<TComponent*>(AClass->CreateInstance<TComponent*>(root.get()));
      }
      item->SetName(AName);
      return item;
    };
    auto* source = static_cast<TQBSource*>(make(ClassOf<TQBSource>(), "Source1"));
    auto* gate = static_cast<TQBOr*>(make(ClassOf<TQBOr>(), "Or1"));
    auto* direct = static_cast<TQBSink*>(make(ClassOf<TQBSink>(), "Sink1"));
    auto* behind = static_cast<TQBSink*>(make(ClassOf<TQBSink>(), "Sink2"));
    const std::pair<TComponent*, String> items[] = {
        {source, R"({"TQBSource":{"OutputPin":{"Links":["Sink1.InputPin","Or1.Pin0"]},"Value":true}})"},
        {gate, R"({"TQBOr":{"InputPins":{},"OutputPin":{"Links":["Sink2.InputPin"]}}})"},
        {direct, R"({"TQBSink":{"InputPin":{}}})"},
        {behind, R"({"TQBSink":{"InputPin":{}}})"}};
    {
      TGlobalLoadingScope loading; // the items' Loaded when it ends
      for (const auto& [item, text] : items)
        TSerialize::Deserialize(TJson::CreateReader(TJson::Parse(text).Get()).Get(), ClassOf<TComponent>(), item,
                                root.get());
    }
    ASSERT_TRUE(source->OutputPin()->IsConnectedTo(direct->InputPin()));
    ASSERT_TRUE(gate->OutputPin()->IsConnectedTo(behind->InputPin()));
    EXPECT_TRUE(source->Value());
    EXPECT_TRUE(direct->Value());
    EXPECT_EQ(Str(gate->OutputPin()->Value()), "1");
    EXPECT_EQ(behind->Value(), !designing);
  }
}

// ---------------------------------------------------------------------------
// T flip-flop

struct TFlipFixture {
  TFlipFixture() : Flip(Make<TQBTFlipFlop>()) {
    Clock = TRZBoolSourcePin::Create(nullptr, nullptr);
    Set = TRZBoolSourcePin::Create(nullptr, nullptr);
    Reset = TRZBoolSourcePin::Create(nullptr, nullptr);
    EXPECT_TRUE(Clock->Connect(Flip->ClockPin()));
    EXPECT_TRUE(Set->Connect(Flip->SetPin()));
    EXPECT_TRUE(Reset->Connect(Flip->ResetPin()));
  }
  String Out() { return Str(Flip->OutputPin()->Value()); }
  String Inverted() { return Str(Flip->InvertedOutputPin()->Value()); }
  TOwned<TQBTFlipFlop> Flip;
  Ref<TRZBoolSourcePin> Clock, Set, Reset;
};

TEST(TFlipFlop, TogglesOnTheChosenEdgeOnly) {
  for (TQBClockMode mode : {cmRising, cmFalling}) {
    TFlipFixture f;
    EXPECT_EQ(f.Out(), "0");
    EXPECT_EQ(f.Inverted(), "1");
    f.Flip->SetClockMode(mode);
    // Levels: 1 1 0 0 1 0; rising edges at the first and fifth, falling at the third and sixth.
    std::vector<String> outs;
    for (bool level : {true, true, false, false, true, false}) {
      f.Clock->Send(level);
      outs.push_back(f.Out());
      EXPECT_EQ(f.Inverted(), f.Out() == "1" ? "0" : "1");
    }
    if (mode == cmRising) EXPECT_EQ(outs, (std::vector<String>{"1", "1", "1", "1", "0", "0"}));
    else EXPECT_EQ(outs, (std::vector<String>{"0", "0", "1", "1", "1", "0"}));
  }
}

TEST(TFlipFlop, TMasksTheToggleAndSetResetAreLevels) {
  TFlipFixture f;
  Ref<TQBRZBinarySourcePin> t = TQBRZBinarySourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(t->Connect(f.Flip->TInputPin()));
  t->SendValue(KVBit(false));
  f.Clock->Send(true);
  EXPECT_EQ(f.Out(), "0") << "T = 0 keeps the output";
  f.Clock->Send(false);
  t->SendValue(Bits("101"));
  f.Clock->Send(true);
  EXPECT_EQ(f.Out(), "101") << "the output takes T's width and toggles where T is 1";
  f.Clock->Send(false);
  t->SendValue(TKVBits::CreateSize(0)->Intf());
  f.Clock->Send(true);
  EXPECT_EQ(f.Out(), "101") << "a 0-bit T toggles nothing and keeps the width";
  f.Set->Send(true);
  EXPECT_EQ(f.Out(), "111");
  f.Reset->Send(true);
  EXPECT_EQ(f.Out(), "000") << "Reset wins over Set";
  EXPECT_EQ(f.Inverted(), "111");
  f.Set->Send(false);
  f.Reset->Send(false);
  f.Clock->Send(false);
  t->SendValue(KVBit(true));
  f.Clock->Send(true);
  EXPECT_EQ(f.Out(), "1");
}

TEST(TFlipFlop, ATickTogglesOnce) {
  auto flip = Make<TQBTFlipFlop>();
  Ref<TRZClockSourcePin> clock = TRZClockSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(clock->Connect(flip->ClockPin()));
  std::vector<String> outs;
  for (int32_t i = 0; i < 3; ++i) {
    clock->Clock();
    outs.push_back(Str(flip->OutputPin()->Value()));
  }
  EXPECT_EQ(outs, (std::vector<String>{"1", "0", "1"}));
}

// Ripple counters of four T flip-flops, each clocked by the one before: by
// its output on falling edges, or by its inverted output on rising edges.
// After N ticks the outputs read N mod 16, and the inverted outputs its
// complement.
TEST(TFlipFlop, ChainedTheyCountTicksInBinary) {
  for (bool inverted : {false, true}) {
    SCOPED_TRACE(inverted ? "inverted outputs, rising edges" : "outputs, falling edges");
    std::vector<TOwned<TQBTFlipFlop>> stages;
    for (int32_t i = 0; i < 4; ++i) {
      stages.push_back(Make<TQBTFlipFlop>());
      stages.back()->SetClockMode(inverted ? cmRising : cmFalling);
      if (i > 0) {
        TQBTFlipFlop* before = stages[size_t(i) - 1].get();
        ASSERT_TRUE((inverted ? before->InvertedOutputPin() : before->OutputPin())->Connect(stages.back()->ClockPin()));
      }
    }
    Ref<TRZClockSourcePin> clock = TRZClockSourcePin::Create(nullptr, nullptr);
    ASSERT_TRUE(clock->Connect(stages[0]->ClockPin()));
    for (int32_t ticks = 1; ticks <= 40; ++ticks) {
      clock->Clock();
      int32_t count = 0, complement = 0;
      for (int32_t i = 0; i < 4; ++i) {
        count |= int32_t(stages[size_t(i)]->OutputPin()->Value()->GetBit(0)) << i;
        complement |= int32_t(stages[size_t(i)]->InvertedOutputPin()->Value()->GetBit(0)) << i;
      }
      ASSERT_EQ(count, ticks % 16) << "after " << ticks << " ticks";
      ASSERT_EQ(complement, 15 - ticks % 16) << "after " << ticks << " ticks";
    }
  }
}

// Ticks from three threads at once, then again while a fourth holds Reset
// and sends it over and over: each tick toggles exactly once (an odd number
// leaves the output 1), a held Reset wins over every tick, and what the
// receivers got last is what the outputs hold.
TEST(TFlipFlop, TicksFromSeveralThreadsWithResetHeldMeanwhile) {
  auto flip = Make<TQBTFlipFlop>();
  Ref<TQBRZBinarySourcePin> clock = TQBRZBinarySourcePin::Create(nullptr, nullptr);
  Ref<TRZBoolSourcePin> reset = TRZBoolSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(clock->Connect(flip->ClockPin()));
  ASSERT_TRUE(reset->Connect(flip->ResetPin()));
  std::mutex seenMutex;
  String lastOut, lastInverted;
  Ref<TQBRZBinarySinkPin> out =
      TQBRZBinarySinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const Ref<IKVBits>& AValue) {
        std::lock_guard guard(seenMutex);
        lastOut = Str(AValue);
      });
  Ref<TQBRZBinarySinkPin> inverted =
      TQBRZBinarySinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const Ref<IKVBits>& AValue) {
        std::lock_guard guard(seenMutex);
        lastInverted = Str(AValue);
      });
  ASSERT_TRUE(flip->OutputPin()->Connect(out.Get()));
  ASSERT_TRUE(flip->InvertedOutputPin()->Connect(inverted.Get()));
  const auto ticking = [&](bool AHoldReset) {
    std::vector<std::thread> threads;
    for (int32_t i = 0; i < 3; ++i)
      threads.emplace_back([&] {
        for (int32_t n = 0; n < 2001; ++n) clock->Notify(TRZClockOperation::Create(1));
      });
    if (AHoldReset)
      threads.emplace_back([&] {
        for (int32_t n = 0; n < 2000; ++n) reset->Send(true);
      });
    for (std::thread& t : threads) t.join();
  };
  ticking(false);
  EXPECT_EQ(Str(flip->OutputPin()->Value()), "1") << "6003 ticks";
  EXPECT_EQ(Str(flip->InvertedOutputPin()->Value()), "0");
  reset->Send(true);
  ticking(true);
  EXPECT_EQ(Str(flip->OutputPin()->Value()), "0") << "Reset held";
  EXPECT_EQ(Str(flip->InvertedOutputPin()->Value()), "1");
  {
    std::lock_guard guard(seenMutex);
    EXPECT_EQ(lastOut, "0");
    EXPECT_EQ(lastInverted, "1");
  }
  reset->Send(false);
  EXPECT_EQ(Str(flip->OutputPin()->Value()), "0") << "a released Reset toggles nothing";
  clock->Notify(TRZClockOperation::Create(1));
  EXPECT_EQ(Str(flip->OutputPin()->Value()), "1");
  std::lock_guard guard(seenMutex);
  EXPECT_EQ(lastOut, "1");
  EXPECT_EQ(lastInverted, "0");
}

// ---------------------------------------------------------------------------
// Generic logic

struct TLogicEvents {
  std::vector<String> In;
  bool Invert = false;
  bool Silence = false;
  void Process(TObject*, const Ref<IKVBits>& AIn, Ref<IKVBits>& AOut, bool& ASend) {
    In.push_back(Str(AIn));
    if (Invert) AOut = AIn->GetCopy()->Invert()->GetCopy();
    if (Silence) ASend = false;
  }
};

TEST(GenericLogic, PassesInvertsSilencesAndCanBeDisabled) {
  TLogicEvents events;
  auto logic = Make<TQBGenericLogic>();
  Ref<TQBRZBinarySourcePin> in = TQBRZBinarySourcePin::Create(nullptr, nullptr);
  TProbe probe;
  ASSERT_TRUE(in->Connect(logic->InputPin()));
  ASSERT_TRUE(logic->OutputPin()->Connect(probe.Pin.Get()));
  in->SendValue(Bits("10"));
  logic->SetOnProcessData(TQBProcessBoolNotify(&events, &TLogicEvents::Process));
  events.Invert = true;
  in->SendValue(Bits("110"));
  logic->SetEnabled(false);
  in->SendValue(Bits("111"));
  logic->SetEnabled(true);
  events.Silence = true;
  in->SendValue(Bits("0"));
  logic->SetValue(Bits("0001"));
  EXPECT_EQ(probe.Seen, (std::vector<String>{"10", "001", "111", "0001"}));
  EXPECT_EQ(events.In, (std::vector<String>{"110", "0"}));
}

// Its output wired to its own input (a loop the editor allows) and then
// freed: the output's wire parts as the output goes, and the stop it sends
// reaches the input after the output went; it is dropped (it was passed on to
// the gone output, which raised inside the destructor).
TEST(GenericLogic, FreedWithItsOutputOnItsOwnInputGoesQuietly) {
  auto logic = Make<TQBGenericLogic>();
  ASSERT_TRUE(logic->OutputPin()->Connect(logic->InputPin()));
  logic->OutputPin()->SendValue(KVBit(true));
  EXPECT_EQ(Str(logic->InputPin()->Value()), "1");
  EXPECT_NO_THROW(logic.reset());
}

TEST(GenericLogic, QueuedValuesAreTheOnesThatArrived) {
  TLogicEvents events;
  auto logic = Make<TQBGenericLogic>();
  logic->SetSynchronizeType(stQueue);
  Ref<TRZBoolSourcePin> level = TRZBoolSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(level->Connect(logic->InputPin()));
  logic->SetOnProcessData(TQBProcessBoolNotify(&events, &TLogicEvents::Process));
  // Delivered from another thread while the main loop is stalled.
  std::thread producer([&] {
    level->Send(true);
    level->Send(false);
    level->Send(true);
  });
  producer.join();
  EXPECT_TRUE(events.In.empty());
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(events.In, (std::vector<String>{"1", "0", "1"}));
}

// Two levels arrive at once from two threads: the first stores its 1 and
// waits for the component's lock (held here), the second stores its 0 and
// is handled (on this thread, which holds the lock); then the first is
// handled. Each component ends with what it makes of the 0 its input holds:
// the inverter and the inverting handler 1, the generic logic without a
// handler 0, the sink's last report 0 (they handled the first arrival's 1
// last, so the inverter rested at its input's value).
TEST(BinaryWireThreads, AnArrivalHandledAfterANewerOneEndsWithTheNewerValue) {
  TInvertingHandler invert;
  std::vector<bool> reports;
  struct TReports {
    std::vector<bool>* Seen;
    void Changed(TObject*, bool AValue) { Seen->push_back(AValue); }
  } sinkEvents{&reports};
  const struct {
    const char* Name;
    std::function<TLockComponent*()> Make;
    std::function<TRZBasicPin*(TLockComponent*)> Input;
    std::function<String(TLockComponent*)> Result;
    const char* Expected;
  } owners[] = {
      {"inverter", [] { return static_cast<TLockComponent*>(TQBInverter::Create(nullptr)); },
       [](TLockComponent* A) -> TRZBasicPin* { return static_cast<TQBInverter*>(A)->InputPin(); },
       [](TLockComponent* A) { return Str(static_cast<TQBInverter*>(A)->OutputPin()->Value()); }, "1"},
      {"generic logic without a handler", [] { return static_cast<TLockComponent*>(TQBGenericLogic::Create(nullptr)); },
       [](TLockComponent* A) -> TRZBasicPin* { return static_cast<TQBGenericLogic*>(A)->InputPin(); },
       [](TLockComponent* A) { return Str(static_cast<TQBGenericLogic*>(A)->OutputPin()->Value()); }, "0"},
      {"generic logic with an inverting handler",
       [&] {
         TQBGenericLogic* logic = TQBGenericLogic::Create(nullptr);
         logic->SetOnProcessData(TQBProcessBoolNotify(&invert, &TInvertingHandler::Process));
         return static_cast<TLockComponent*>(logic);
       },
       [](TLockComponent* A) -> TRZBasicPin* { return static_cast<TQBGenericLogic*>(A)->InputPin(); },
       [](TLockComponent* A) { return Str(static_cast<TQBGenericLogic*>(A)->OutputPin()->Value()); }, "1"},
      {"sink",
       [&] {
         TQBSink* sink = TQBSink::Create(nullptr);
         sink->SetOnChange(TKVBooleanNotify(&sinkEvents, &TReports::Changed));
         return static_cast<TLockComponent*>(sink);
       },
       [](TLockComponent* A) -> TRZBasicPin* { return static_cast<TQBSink*>(A)->InputPin(); },
       [&](TLockComponent* A) {
         EXPECT_FALSE(static_cast<TQBSink*>(A)->Value());
         return reports.empty() ? String("none") : String(reports.back() ? "1" : "0");
       },
       "0"},
  };
  for (const auto& owner : owners) {
    SCOPED_TRACE(owner.Name);
    reports.clear();
    TOwned<TLockComponent> component(owner.Make());
    Ref<TQBRZBinarySourcePin> source = TQBRZBinarySourcePin::Create(nullptr, nullptr);
    ASSERT_TRUE(source->Connect(owner.Input(component.get())));
    std::atomic<int64_t> first{0};
    std::thread arrival;
    {
      Ref<ILockSection> hold = component->Lock()->WriteLock();
      ASSERT_TRUE(hold);
      arrival = std::thread([&] {
        first = KVThreadId();
        source->SendValue(KVBit(true));
      });
      EXPECT_TRUE(KVWaitUntil([&] { return first.load() != 0 && KVSleepsOnFutex(first.load()); }))
          << "the first arrival waits for the lock";
      source->SendValue(KVBit(false));
    }
    arrival.join();
    EXPECT_EQ(owner.Result(component.get()), owner.Expected);
  }
}

// Switched from stQueue to stNone while values wait for the main thread, the
// sink and the generic logic hand a later value on after the waiting ones:
// their handlers end with the newest value, not an older one.
TEST(MainThreadQueueOwners, ASwitchToNoneWhileValuesWaitEndsWithTheNewest) {
  struct TSeen {
    std::vector<String> Values;
    void Changed(TObject*, bool AValue) { Values.push_back(AValue ? "1" : "0"); }
    void Process(TObject*, const Ref<IKVBits>& AIn, Ref<IKVBits>&, bool&) { Values.push_back(Str(AIn)); }
  };
  const struct {
    const char* Name;
    std::function<TLockComponent*(TSeen&)> Make;
    std::function<TRZBasicPin*(TLockComponent*)> Input;
    std::function<void(TLockComponent*, TWYSynchronizeType)> Sync;
  } owners[] = {
      {"sink",
       [](TSeen& ASeen) {
         TQBSink* sink = TQBSink::Create(nullptr);
         sink->SetOnChange(TKVBooleanNotify(&ASeen, &TSeen::Changed));
         return static_cast<TLockComponent*>(sink);
       },
       [](TLockComponent* AOwner) -> TRZBasicPin* { return static_cast<TQBSink*>(AOwner)->InputPin(); },
       [](TLockComponent* AOwner, TWYSynchronizeType AType) { static_cast<TQBSink*>(AOwner)->SetSynchronizeType(AType); }},
      {"generic logic",
       [](TSeen& ASeen) {
         TQBGenericLogic* logic = TQBGenericLogic::Create(nullptr);
         logic->SetOnProcessData(TQBProcessBoolNotify(&ASeen, &TSeen::Process));
         return static_cast<TLockComponent*>(logic);
       },
       [](TLockComponent* AOwner) -> TRZBasicPin* { return static_cast<TQBGenericLogic*>(AOwner)->InputPin(); },
       [](TLockComponent* AOwner, TWYSynchronizeType AType) {
         static_cast<TQBGenericLogic*>(AOwner)->SetSynchronizeType(AType);
       }},
  };
  for (const auto& owner : owners) {
    SCOPED_TRACE(owner.Name);
    TSeen seen;
    TOwned<TLockComponent> component(owner.Make(seen));
    owner.Sync(component.get(), stQueue);
    Ref<TRZBoolSourcePin> level = TRZBoolSourcePin::Create(nullptr, nullptr);
    ASSERT_TRUE(level->Connect(owner.Input(component.get())));
    std::thread before([&] {
      level->Send(true);
      level->Send(false);
      level->Send(true);
    });
    before.join();
    owner.Sync(component.get(), stNone);
    std::thread after([&] { level->Send(false); });
    after.join();
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(seen.Values, (std::vector<String>{"1", "0", "1", "0"}));
    level->Send(true); // nothing waits: at once again
    EXPECT_EQ(seen.Values.back(), "1");
  }
}

// An input its owner lets go while another thread sends into it: the owner's
// release is the last one and returns only once a delivery in flight has
// ended, so the input's handler never runs after it. (The sending step asks the
// input which streams it takes; a counted reference taken for that answer could
// outlive the owner's, free the input under the delivery and leave the owner
// freed while its handler still ran.)
TEST(BinaryWireThreads, AnInputLetGoWhileAnotherThreadSendsGoesOnlyAfterTheDelivery) {
  Ref<TQBRZBinarySourcePin> source = TQBRZBinarySourcePin::Create(nullptr, nullptr);
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    const Ref<IKVBits> bit = KVBit(true);
    while (!stop.load()) source->SendValue(bit);
  });
  struct TJoin {
    std::atomic<bool>& Stop;
    std::thread& Thread;
    ~TJoin() {
      Stop.store(true);
      if (Thread.joinable()) Thread.join();
    }
  } join{stop, sender};
  struct TRound {
    std::atomic<bool> LetGo{false};
    std::atomic<int32_t> Arrived{0};
    std::atomic<int32_t> Late{0};
  };
  constexpr int32_t Rounds = 4000;
  std::vector<std::shared_ptr<TRound>> rounds;
  for (int32_t round = 0; round < Rounds; ++round) {
    auto state = rounds.emplace_back(std::make_shared<TRound>());
    Ref<TQBRZBinarySinkPin> input =
        TQBRZBinarySinkPin::Create(nullptr, nullptr, [state](TRZBasicPin*, const Ref<IKVBits>&) {
          if (state->LetGo.load()) state->Late.fetch_add(1);
          state->Arrived.fetch_add(1);
        });
    ASSERT_TRUE(input->Connect(source.Get()));
    // Let go while values stream in.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (state->Arrived.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_GT(state->Arrived.load(), 0) << "round " << round << ": nothing arrived";
    input = nullptr;
    state->LetGo.store(true);
  }
  stop.store(true);
  sender.join();
  int32_t late = 0;
  for (const std::shared_ptr<TRound>& r : rounds) late += r->Late.load();
  EXPECT_EQ(late, 0) << "an input's handler ran after its owner let it go";
}

// ---------------------------------------------------------------------------
// Owners of a main-thread queue

// Each is freed while the 601st value's sender waits for a main-thread slot,
// having given up its holds on the component's lock (so the free's stop
// section does not wait for it): the free lets it go first, its value
// dropped, and nothing of the freed component runs afterwards (ASan).
TEST(MainThreadQueueOwners, FreedWhileASenderWaitsForASlotLetsItGoFirst) {
  struct TCalls {
    std::atomic<int32_t> Count{0};
    void Changed(TObject*, bool) { ++Count; }
    void Process(TObject*, const Ref<IKVBits>&, Ref<IKVBits>&, bool&) { ++Count; }
  };
  const struct {
    const char* Name;
    std::function<TLockComponent*(TCalls&)> Make;
    std::function<TRZBasicPin*(TLockComponent*)> Input;
  } owners[] = {
      {"sink",
       [](TCalls& ACalls) {
         TQBSink* sink = TQBSink::Create(nullptr);
         sink->SetSynchronizeType(stQueue);
         sink->SetOnChange(TKVBooleanNotify(&ACalls, &TCalls::Changed));
         return static_cast<TLockComponent*>(sink);
       },
       [](TLockComponent* AOwner) -> TRZBasicPin* { return static_cast<TQBSink*>(AOwner)->InputPin(); }},
      {"generic logic",
       [](TCalls& ACalls) {
         TQBGenericLogic* logic = TQBGenericLogic::Create(nullptr);
         logic->SetSynchronizeType(stQueue);
         logic->SetOnProcessData(TQBProcessBoolNotify(&ACalls, &TCalls::Process));
         return static_cast<TLockComponent*>(logic);
       },
       [](TLockComponent* AOwner) -> TRZBasicPin* { return static_cast<TQBGenericLogic*>(AOwner)->InputPin(); }},
  };
  for (const auto& owner : owners) {
    SCOPED_TRACE(owner.Name);
    TCalls calls;
    TOwned<TLockComponent> component(owner.Make(calls));
    Ref<TRZBoolSourcePin> level = TRZBoolSourcePin::Create(nullptr, nullptr);
    ASSERT_TRUE(level->Connect(owner.Input(component.get())));
    EXPECT_EQ(KVFreeWhileTheLastSenderWaits(
                  WYMainThreadPendingDeliveries, [&](int32_t i) { level->Send(i % 2 == 0); }, [&] { component.reset(); }),
              "");
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(calls.Count.load(), 0) << "neither the waiting values nor the dropped one reach the handler";
  }
}

// A handler frees its own component, at once on the delivering thread
// (stNone) or from the main-thread queue (stQueue, with a second value queued
// behind it): its call is the last the component makes. Under stNone the free
// waited for the very Add the handler ran in (a hang); from the queue the
// generic logic sent its result down the freed output (ASan).
TEST(MainThreadQueueOwners, AHandlerMayFreeItsOwnComponent) {
  struct TFreeOnce : TKVFreeOnce<TLockComponent> {
    void Changed(TObject*, bool) { Free(); }
    void Process(TObject*, const Ref<IKVBits>&, Ref<IKVBits>&, bool&) { Free(); }
  };
  const struct {
    const char* Name;
    std::function<TLockComponent*(TFreeOnce&, TWYSynchronizeType)> Make;
    std::function<TRZBasicPin*(TLockComponent*)> Input;
    std::function<TRZBasicPin*(TLockComponent*)> Output;
  } owners[] = {
      {"sink",
       [](TFreeOnce& AHandler, TWYSynchronizeType AType) {
         TQBSink* sink = TQBSink::Create(nullptr);
         sink->SetSynchronizeType(AType);
         sink->SetOnChange(TKVBooleanNotify(&AHandler, &TFreeOnce::Changed));
         return static_cast<TLockComponent*>(sink);
       },
       [](TLockComponent* AOwner) -> TRZBasicPin* { return static_cast<TQBSink*>(AOwner)->InputPin(); }, nullptr},
      {"generic logic",
       [](TFreeOnce& AHandler, TWYSynchronizeType AType) {
         TQBGenericLogic* logic = TQBGenericLogic::Create(nullptr);
         logic->SetSynchronizeType(AType);
         logic->SetOnProcessData(TQBProcessBoolNotify(&AHandler, &TFreeOnce::Process));
         return static_cast<TLockComponent*>(logic);
       },
       [](TLockComponent* AOwner) -> TRZBasicPin* { return static_cast<TQBGenericLogic*>(AOwner)->InputPin(); },
       [](TLockComponent* AOwner) -> TRZBasicPin* { return static_cast<TQBGenericLogic*>(AOwner)->OutputPin(); }},
  };
  for (const auto& owner : owners)
    for (TWYSynchronizeType type : {stNone, stQueue}) {
      SCOPED_TRACE(String(owner.Name) + (type == stNone ? ", stNone" : ", stQueue"));
      TProbe probe;
      TFreeOnce handler;
      handler.Owned = owner.Make(handler, type);
      Ref<TRZBoolSourcePin> level = TRZBoolSourcePin::Create(nullptr, nullptr);
      ASSERT_TRUE(level->Connect(owner.Input(handler.Owned.load())));
      if (owner.Output) {
        ASSERT_TRUE(owner.Output(handler.Owned.load())->Connect(probe.Pin.Get()));
      }
      {
        const THangGuard guard("a main-thread queue owner's handler frees its component");
        level->Send(true);
        level->Send(false);
        ProcessMainThreadExecuteQueueAll();
      }
      EXPECT_EQ(handler.Owned.load(), nullptr) << "freed by its handler";
      EXPECT_EQ(handler.Calls.load(), 1) << "the value queued behind goes with the component";
      // The handler's output is its input, 1: the only 0 is the parting wire's.
      if (owner.Output) {
        EXPECT_EQ(probe.Seen, std::vector<String>{"0"}) << "nothing sent by the freed component";
      }
      EXPECT_FALSE(level->IsConnected());
    }
}

// ---------------------------------------------------------------------------
// Registration

TEST(BoolvaneRegistration, ToolboxCaptionsAndDefaults) {
  QBOr::RegisterPkg();
  QBAnd::RegisterPkg();
  QBXor::RegisterPkg();
  QBInverter::RegisterPkg();
  QBSource::RegisterPkg();
  QBSink::RegisterPkg();
  QBTFlipFlop::RegisterPkg();
  QBGenericLogic::RegisterPkg();
  std::vector<String> tops;
  for (const auto& c : GetRegisteredComponentCategories()) tops.push_back(c->GetName());
  EXPECT_NE(std::find(tops.begin(), tops.end(), String("Boolvane")), tops.end());
  std::vector<String> subs;
  for (const auto& c : GetSubCategories(TBoolvaneToolbarCategory::ClassInfo())) subs.push_back(c->GetName());
  EXPECT_EQ(subs, (std::vector<String>{"Gates", "Data Sources", "FlipFlops"}));
  EXPECT_EQ(GetComponents(TBoolvaneGatesToolbarCategory::ClassInfo()),
            (std::vector<TClass>{TQBOr::ClassInfo(), TQBAnd::ClassInfo(), TQBXor::ClassInfo(),
                                 TQBInverter::ClassInfo()}));
  EXPECT_EQ(GetComponents(TBoolvaneToolbarCategory::ClassInfo()),
            (std::vector<TClass>{TQBSink::ClassInfo(), TQBGenericLogic::ClassInfo()}));
  const auto* generators =
      GetClassAttribute<AlternateCategoryAttribute>(TBoolvaneGeneratorsToolbarCategory::ClassInfo(), false);
  ASSERT_NE(generators, nullptr);
  EXPECT_EQ(generators->Categories().size(), 2u);
  EXPECT_EQ(GetClassAttribute<ParentImageAttribute>(TBoolvaneEncodersToolbarCategory::ClassInfo(), false), nullptr);
  EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{});
  EXPECT_EQ(pintest::FindUnnameablePins(), std::vector<String>{}) << "a stored wire names a pin by its name";
  ExpectPackageIcons(TQBTFlipFlop::ClassInfo()->Module());
}

} // namespace
} // namespace Korvane::Testing
