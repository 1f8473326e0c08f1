// Typed filters whose hooks write over their input: a block handed over from
// one such filter to the next is written in place, and never while anyone
// else holds or sees it (a sibling on a shared output, an object a hook or a
// sink keeps, a proxy, the sender's own block); with and without workers;
// the objects and blocks made per buffer; a generator's fresh block handed
// over the same way; and the buffers' guarded write over such an object.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "FundoraTestSupport.h"
#include "WYCommonFilter.h"
#include "WYCommonGen.h"

namespace Korvane {
namespace writeovertest {

using namespace FundoraTest;
using TOp = Ref<IRZNotifyOperation>;

// Multiplies by Factor, element by element (Write, or with Modify an in-place
// multiply of the output); says whether it may write over its input; notes
// per buffer whether the output was on the input's memory once written, and
// keeps what the test asks it to keep.
class TScale : public TWYCommonRealFilter {
  KV_CLASS_INLINE(TScale, TWYCommonRealFilter)
public:
  using TWYCommonRealFilter::TWYCommonRealFilter;
  void FilterInternalOperation(const Ref<IWYRealBuffer>& AIn, Ref<IWYRealBuffer>& AOut, bool& ASend) override {
    if (KeepIn) KeptIn.push_back(AIn);
    const double* in = AIn->Read();
    double* out = nullptr;
    if (UseModify) {
      AOut->MultiplyValue(Factor);
      out = AOut->Read();
    } else {
      out = AOut->Write();
      for (uint32_t i = 0; i < AOut->GetSize(); ++i) out[i] = in[i] * Factor;
    }
    if (OnHook) OnHook();
    std::lock_guard lock(FMutex);
    WroteOver.push_back(out == in);
    if (KeepOut) KeptOut.push_back(AOut);
    if (Proxy) Proxies.push_back(AOut->GetProxy(ClassOf<TWYSmartBufferProxy>(), {}));
    if (Then) Then(AIn, AOut, ASend);
  }
  bool CanWriteOverInput() override { return Over; }
  std::vector<bool> Seen() {
    std::lock_guard lock(FMutex);
    return WroteOver;
  }
  double Factor = 1;
  bool Over = true, UseModify = false, KeepIn = false, KeepOut = false, Proxy = false;
  std::vector<Ref<IWYRealBuffer>> KeptIn, KeptOut;
  std::vector<Ref<IWYSmartBufferProxy>> Proxies;
  std::function<void()> OnHook; // after the hook has written
  // Last in the hook: may clear Send or put another buffer in the output's place.
  std::function<void(const Ref<IWYRealBuffer>&, Ref<IWYRealBuffer>&, bool&)> Then;

private:
  std::mutex FMutex;
  std::vector<bool> WroteOver;
};

std::vector<double> Values(const Ref<IWYData>& AData) {
  Ref<IWYRealBuffer> real = AData.Query<IWYRealBuffer>();
  return std::vector<double>(real->Read(), real->Read() + real->GetSize());
}
std::vector<double> Values(const Ref<IWYRealBuffer>& AData) { return Values(Ref<IWYData>(AData)); }
// Block k (from 1) of 16 samples, 64 k + i in sample i, times AFactor.
std::vector<double> Block(int AK, double AFactor) {
  std::vector<double> v(16);
  for (size_t i = 0; i < v.size(); ++i) v[i] = (64.0 * AK + double(i)) * AFactor;
  return v;
}

// source -> A (x2) -> B (x3) -> C (x5) -> sink, with the changes of a case.
struct TCase {
  const char* Name;
  std::function<void(TScale& A, TScale& B, TScale& C)> Setup;
  // Which of A, B, C wrote over its input (for every buffer but the first,
  // which a filter writes before it has anything to use again).
  bool OverA, OverB, OverC;
  bool Sibling = false; // a second sink, keeping what it gets, beside B on A's output
  bool SinkKeeps = false;
};

TEST(WriteOver, HandedOverBlocksAreWrittenInPlaceAndNeverWhileAnotherHolderSeesThem) {
  const TCase cases[] = {
      {"every hook writes over its input", [](TScale&, TScale&, TScale&) {}, false, true, true},
      {"in-place multiplies (Modify)",
       [](TScale& A, TScale& B, TScale& C) { A.UseModify = B.UseModify = C.UseModify = true; }, false, true, true},
      {"a sibling beside B on A's output", [](TScale&, TScale&, TScale&) {}, false, false, true, true},
      {"A's hook keeps its outputs", [](TScale& A, TScale&, TScale&) { A.KeepOut = true; }, false, false, true},
      {"A's hook makes a proxy of its outputs", [](TScale& A, TScale&, TScale&) { A.Proxy = true; }, false, false,
       true},
      {"B's hook keeps its inputs", [](TScale&, TScale& B, TScale&) { B.KeepIn = true; }, false, false, true},
      {"B does not write over", [](TScale&, TScale& B, TScale&) { B.Over = false; }, false, false, true},
      {"B disabled (passes A's buffers on)", [](TScale&, TScale& B, TScale&) { B.SetEnabled(false); }, false, false,
       false},
      {"the sink keeps what it gets", [](TScale&, TScale&, TScale&) {}, false, true, true, false, true},
      {"B on a worker", [](TScale&, TScale& B, TScale&) { B.Threading()->SetEnabled(true); }, false, true, true},
      {"every filter on a worker",
       [](TScale& A, TScale& B, TScale& C) {
         for (TScale* f : {&A, &B, &C}) f->Threading()->SetEnabled(true);
       },
       false, true, true},
      {"every filter on a worker, a sibling beside B",
       [](TScale& A, TScale& B, TScale& C) {
         for (TScale* f : {&A, &B, &C}) f->Threading()->SetEnabled(true);
       },
       false, false, true, true},
      {"every filter on a worker, B and C keep their inputs",
       [](TScale& A, TScale& B, TScale& C) {
         for (TScale* f : {&A, &B, &C}) f->Threading()->SetEnabled(true);
         B.KeepIn = C.KeepIn = true;
       },
       false, false, false},
      {"every filter on a worker, A keeps its outputs",
       [](TScale& A, TScale& B, TScale& C) {
         for (TScale* f : {&A, &B, &C}) f->Threading()->SetEnabled(true);
         A.KeepOut = true;
       },
       false, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwned<TTestComponent> gen = MakeComponent(), sink = MakeComponent(), sibling = MakeComponent();
    Ref<TWYRZComboRealSourcePin> out = MakeSource<TWYRZComboRealSourcePin>(gen.get());
    Ref<TWYRZRealSinkPin> in = MakeSink<TWYRZRealSinkPin>(sink.get());
    Ref<TWYRZRealSinkPin> inSibling = MakeSink<TWYRZRealSinkPin>(sibling.get());
    std::vector<Ref<IWYData>> kept, keptBySibling;
    std::vector<std::vector<double>> arrived;
    sink->OnOperation = [&](const TOp& AOperation) {
      if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
        arrived.push_back(Values(b->Value));
        if (c.SinkKeeps) kept.push_back(b->Value);
      }
      sink->Last = nullptr;
    };
    sibling->OnOperation = [&](const TOp& AOperation) {
      if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) keptBySibling.push_back(b->Value);
    };
    TOwned<TScale> a(TScale::Create(nullptr)), b(TScale::Create(nullptr)), cc(TScale::Create(nullptr));
    a->Factor = 2;
    b->Factor = 3;
    cc->Factor = 5;
    c.Setup(*a, *b, *cc);
    ASSERT_TRUE(out->Connect(a->InputPin()));
    ASSERT_TRUE(a->OutputPin()->Connect(b->InputPin()));
    if (c.Sibling) {
      ASSERT_TRUE(a->OutputPin()->Connect(inSibling.Get()));
    }
    ASSERT_TRUE(b->OutputPin()->Connect(cc->InputPin()));
    ASSERT_TRUE(cc->OutputPin()->Connect(in.Get()));
    out->Notify(TRZStartSampleRateOperation::Create(100));
    constexpr int Blocks = 40; // more than the queues and the filters' spares hold
    std::vector<Ref<IWYData>> sent;
    for (int i = 1; i <= Blocks; ++i) {
      std::vector<double> v(16);
      for (size_t k = 0; k < v.size(); ++k) v[k] = 64.0 * i + double(k);
      sent.push_back(TWYRealBuffer::CreateData(v.data(), uint32_t(v.size()))->GetDataIntf());
      out->SubmitBuffer(sent.back());
    }
    for (TScale* f : {a.get(), b.get(), cc.get()})
      if (Ref<IWYFilterThread> thread = f->FilterThread()) thread->GetQueueEvent()->WaitFor();
    out->Stop();
    auto expect = [](int i, double AFactor) {
      std::vector<double> v(16);
      for (size_t k = 0; k < v.size(); ++k) v[k] = (64.0 * i + double(k)) * AFactor;
      return v;
    };
    ASSERT_EQ(arrived.size(), size_t(Blocks));
    const double bFactor = c.Name == std::string("B disabled (passes A's buffers on)") ? 1 : 3;
    for (int i = 1; i <= Blocks; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Values(sent[i - 1]), expect(i, 1)) << "the sender's block";
      EXPECT_EQ(arrived[i - 1], expect(i, 2 * bFactor * 5)) << "what the sink got";
      if (c.SinkKeeps) {
        EXPECT_EQ(Values(kept[i - 1]), expect(i, 2 * bFactor * 5)) << "what the sink kept";
      }
      if (c.Sibling) {
        EXPECT_EQ(Values(keptBySibling[i - 1]), expect(i, 2)) << "what a sibling beside B kept";
      }
      if (a->KeepOut) {
        EXPECT_EQ(Values(a->KeptOut[i - 1]), expect(i, 2)) << "an output A's hook kept";
      }
      if (b->KeepIn) {
        EXPECT_EQ(Values(b->KeptIn[i - 1]), expect(i, 2)) << "an input B's hook kept";
      }
      if (cc->KeepIn) {
        EXPECT_EQ(Values(cc->KeptIn[i - 1]), expect(i, 2 * bFactor)) << "an input C's hook kept";
      }
    }
    for (size_t i = 0; i < a->Proxies.size(); ++i) {
      TWYSmartBuffer* block = a->Proxies[i]->GetInstance()->Owner();
      if (!block) continue; // gone: nobody can see it any more
      const auto* samples = static_cast<const double*>(block->GetData());
      EXPECT_EQ(std::vector<double>(samples, samples + 16), expect(int(i) + 1, 2)) << "a block a proxy saw";
    }
    const std::pair<TScale*, bool> over[] = {{a.get(), c.OverA}, {b.get(), c.OverB}, {cc.get(), c.OverC}};
    for (const auto& [f, expected] : over) {
      SCOPED_TRACE(f == a.get() ? "A" : f == b.get() ? "B" : "C");
      const std::vector<bool> seen = f->Seen();
      if (!f->Enabled()) {
        EXPECT_TRUE(seen.empty());
        continue;
      }
      ASSERT_EQ(seen.size(), size_t(Blocks));
      for (int i = 1; i < Blocks; ++i) EXPECT_EQ(seen[i], expected) << "buffer " << i + 1;
    }
  }
}

// source -> A (x2) -> B (x3, writing over what A hands over) -> sink, B's hook
// ending otherwise than with its output written: it sends nothing, sends a
// buffer of its own instead, or sends its input object; one thread and B on a
// worker. What the sink gets is what the hook sent, the sender's blocks never
// change, and the blocks after go on as before.
TEST(WriteOver, AHookWritingOverAHandedObjectMaySendNothingOrAnotherBuffer) {
  using THook = std::function<void(const Ref<IWYRealBuffer>&, Ref<IWYRealBuffer>&, bool&)>;
  const struct {
    const char* Name;
    THook Then;
    double Factor; // of what the sink gets (0: nothing arrives)
  } cases[] = {
      {"sends nothing", [](const Ref<IWYRealBuffer>&, Ref<IWYRealBuffer>&, bool& ASend) { ASend = false; }, 0},
      {"sends a buffer of its own (x10)",
       [](const Ref<IWYRealBuffer>& AIn, Ref<IWYRealBuffer>& AOut, bool&) {
         Ref<IWYRealBuffer> own(TWYRealBuffer::CreateSize(AIn->GetSize()));
         double* v = own->Write();
         for (uint32_t i = 0; i < own->GetSize(); ++i) v[i] = AOut->Read()[i] / 3 * 10;
         AOut = own;
       },
       20},
      {"sends its input object",
       [](const Ref<IWYRealBuffer>& AIn, Ref<IWYRealBuffer>& AOut, bool&) { AOut = AIn; }, 6},
  };
  for (bool threaded : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (threaded ? ", B on a worker" : ""));
      TOwned<TTestComponent> gen = MakeComponent(), sink = MakeComponent();
      Ref<TWYRZComboRealSourcePin> out = MakeSource<TWYRZComboRealSourcePin>(gen.get());
      Ref<TWYRZRealSinkPin> in = MakeSink<TWYRZRealSinkPin>(sink.get());
      std::vector<std::vector<double>> arrived;
      sink->OnOperation = [&](const TOp& AOperation) {
        if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) arrived.push_back(Values(b->Value));
        sink->Last = nullptr;
      };
      TOwned<TScale> a(TScale::Create(nullptr)), b(TScale::Create(nullptr));
      a->Factor = 2;
      b->Factor = 3;
      b->Then = c.Then;
      b->Threading()->SetEnabled(threaded);
      ASSERT_TRUE(out->Connect(a->InputPin()) && a->OutputPin()->Connect(b->InputPin()) &&
                  b->OutputPin()->Connect(in.Get()));
      out->Notify(TRZStartSampleRateOperation::Create(100));
      constexpr int Blocks = 40;
      std::vector<Ref<IWYData>> sent;
      for (int i = 1; i <= Blocks; ++i) {
        sent.push_back(TWYRealBuffer::CreateData(Block(i, 1).data(), 16)->GetDataIntf());
        out->SubmitBuffer(sent.back());
      }
      if (threaded) b->FilterThread()->GetQueueEvent()->WaitFor();
      out->Stop();
      ASSERT_EQ(arrived.size(), c.Factor == 0 ? 0u : size_t(Blocks));
      for (size_t i = 0; i < arrived.size(); ++i) EXPECT_EQ(arrived[i], Block(int(i) + 1, c.Factor)) << i + 1;
      for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(Values(sent[i]), Block(int(i) + 1, 1)) << "sender's " << i + 1;
      const std::vector<bool> seen = b->Seen();
      ASSERT_EQ(seen.size(), size_t(Blocks));
      for (int i = 1; i < Blocks; ++i) EXPECT_TRUE(seen[size_t(i)]) << "B wrote over block " << i + 1;
    }
}

// A worker that gets a handed-over block sends it on in an operation of its
// own (the sender's is free again at once); when a receiver keeps that
// operation, the next block goes in a new one. source -> A (x2) -> B (its hook
// leaves the buffer alone, so it passes its operation on) -> a sink that keeps
// every operation it gets, A and B on workers.
TEST(WriteOver, AnOperationAReceiverKeepsFromAWorkerIsNeverUsedForAnotherBlock) {
  TOwned<TTestComponent> gen = MakeComponent(), sink = MakeComponent();
  Ref<TWYRZComboRealSourcePin> out = MakeSource<TWYRZComboRealSourcePin>(gen.get());
  Ref<TWYRZRealSinkPin> in = MakeSink<TWYRZRealSinkPin>(sink.get());
  std::vector<TOp> kept;
  sink->OnOperation = [&](const TOp& AOperation) {
    if (RZIsOperation<TRZSuppliedBufferOperation>(AOperation)) kept.push_back(AOperation);
    sink->Last = nullptr;
  };
  TOwned<TScale> a(TScale::Create(nullptr));
  TOwned<TWYCommonRealFilter> b(TWYCommonRealFilter::Create(nullptr));
  a->Factor = 2;
  a->Threading()->SetEnabled(true);
  b->Threading()->SetEnabled(true);
  ASSERT_TRUE(out->Connect(a->InputPin()));
  ASSERT_TRUE(a->OutputPin()->Connect(b->InputPin()));
  ASSERT_TRUE(b->OutputPin()->Connect(in.Get()));
  out->Notify(TRZStartSampleRateOperation::Create(100));
  constexpr int Blocks = 40;
  for (int i = 1; i <= Blocks; ++i) {
    std::vector<double> v(16, double(i));
    out->SubmitBuffer(TWYRealBuffer::CreateData(v.data(), uint32_t(v.size()))->GetDataIntf());
  }
  for (Ref<IWYFilterThread> thread : {a->FilterThread(), b->FilterThread()}) thread->GetQueueEvent()->WaitFor();
  out->Stop();
  ASSERT_EQ(kept.size(), size_t(Blocks));
  for (int i = 1; i <= Blocks; ++i) {
    SCOPED_TRACE(i);
    auto* operation = RZOperationAs<TRZSuppliedBufferOperation>(kept[size_t(i) - 1]);
    ASSERT_TRUE(operation->Value);
    EXPECT_EQ(Values(operation->Value), std::vector<double>(16, 2.0 * i));
    EXPECT_EQ(operation->Count, 16);
    for (int k = 1; k < i; ++k) EXPECT_NE(kept[size_t(k) - 1].Get(), kept[size_t(i) - 1].Get()) << "kept " << k;
  }
}

// ---------------------------------------------------------------------------
// A generator hands its fresh block over as the filters do

namespace {
// Block k (from 1) holds 64 k + i in sample i; notes whether every fresh
// buffer came all 0; runs OnBlock after block k is written.
class TCountGen : public TWYCommonRealGen {
  KV_CLASS_INLINE(TCountGen, TWYCommonRealGen)
public:
  using TWYCommonRealGen::TWYCommonRealGen;
  void ProduceBuffer(Ref<IWYRealBuffer>& ABuffer, bool&, bool&) override {
    const double* fresh = ABuffer->Read();
    for (uint32_t i = 0; i < ABuffer->GetSize(); ++i) Zeros = Zeros && fresh[i] == 0;
    const int k = ++Produced;
    double* out = ABuffer->Write();
    for (uint32_t i = 0; i < ABuffer->GetSize(); ++i) out[i] = 64.0 * k + double(i);
  }
  int Produced = 0;
  bool Zeros = true;
};

} // namespace

// generator -> A (x2) -> B (x3) -> sink, pumped directly: A writes over the
// generator's block while nobody else holds or sees it, and every block that
// someone keeps (a sibling on the generator's output, the sink on a wire of
// its own, a buffer the sink makes over the block, a worker's queue) keeps
// its values while the generator goes on; a stop or a disconnect from inside
// the delivery, or a stop while blocks are queued, loses no value.
TEST(WriteOver, AGeneratorHandsItsFreshBlockOverAndNeverWritesOneSomeoneElseHolds) {
  enum TKeep { kNone, kObject, kOwnBuffer };
  const struct {
    const char* Name;
    bool Threaded = false;
    bool Sibling = false;  // a second sink beside A, keeping what it gets
    bool Direct = false;   // the generator straight into the sink (no filters)
    TKeep SinkKeeps = kNone;
    int StopAt = 0;        // A's hook stops the generator at this block
    int DisconnectAt = 0;  // A's hook parts the generator from A at this block
    bool StopQueued = false; // stopped with the last blocks still queued
    bool OverA = true;
  } cases[] = {
      {"nothing else holds the block"},
      {"a sibling beside A keeps what it gets", false, true, false, kNone, 0, 0, false, false},
      {"the sink on the generator keeps the buffers", false, false, true, kObject},
      {"the sink on the generator keeps buffers of its own over the blocks", false, false, true, kOwnBuffer},
      {"A and B on workers", true},
      {"A and B on workers, a sibling beside A", true, true, false, kNone, 0, 0, false, false},
      {"A and B on workers, stopped while blocks are queued", true, false, false, kNone, 0, 0, true},
      {"A's hook stops the generator", false, false, false, kNone, 5},
      {"A's hook parts the generator from A", false, false, false, kNone, 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwned<TTestComponent> sink = MakeComponent(), sibling = MakeComponent();
    Ref<TWYRZRealSinkPin> in = MakeSink<TWYRZRealSinkPin>(sink.get());
    Ref<TWYRZRealSinkPin> inSibling = MakeSink<TWYRZRealSinkPin>(sibling.get());
    std::mutex mutex;
    std::vector<std::vector<double>> arrived;
    std::vector<Ref<IWYRealBuffer>> kept, keptBySibling;
    sink->OnOperation = [&](const TOp& AOperation) {
      if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
        std::lock_guard lock(mutex);
        arrived.push_back(Values(b->Value));
        if (c.SinkKeeps == kObject) kept.push_back(b->Value.Query<IWYRealBuffer>());
        if (c.SinkKeeps == kOwnBuffer)
          kept.push_back(Ref<IWYRealBuffer>(TWYRealBuffer::CreateUniversal(b->Value)));
      }
      sink->Last = nullptr;
    };
    sibling->OnOperation = [&](const TOp& AOperation) {
      if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation))
        keptBySibling.push_back(b->Value.Query<IWYRealBuffer>());
      sibling->Last = nullptr;
    };
    TOwned<TCountGen> gen(TCountGen::Create(nullptr));
    gen->SetBufferSize(16);
    gen->SetClockSource(csExternal);
    TOwned<TScale> a(TScale::Create(nullptr)), b(TScale::Create(nullptr));
    a->Factor = 2;
    b->Factor = 3;
    for (TScale* f : {a.get(), b.get()}) f->Threading()->SetEnabled(c.Threaded);
    if (c.Direct) {
      ASSERT_TRUE(gen->OutputPin()->Connect(in.Get()));
    } else {
      ASSERT_TRUE(gen->OutputPin()->Connect(a->InputPin()));
      if (c.Sibling) {
        ASSERT_TRUE(gen->OutputPin()->Connect(inSibling.Get()));
      }
      ASSERT_TRUE(a->OutputPin()->Connect(b->InputPin()));
      ASSERT_TRUE(b->OutputPin()->Connect(in.Get()));
    }
    int seenByA = 0;
    a->OnHook = [&] {
      ++seenByA;
      if (seenByA == c.StopAt) gen->Stop();
      if (seenByA == c.DisconnectAt) gen->OutputPin()->Disconnect();
    };
    gen->Start();
    constexpr int Blocks = 40; // more than the queues and the filters' spares hold
    for (int i = 0; i < Blocks; ++i) gen->Pump();
    if (c.StopQueued) gen->Stop();
    for (TScale* f : {a.get(), b.get()})
      if (Ref<IWYFilterThread> thread = f->FilterThread()) thread->GetQueueEvent()->WaitFor();
    gen->Stop();
    const int sent = c.StopAt ? c.StopAt : c.DisconnectAt ? c.DisconnectAt : Blocks;
    EXPECT_TRUE(gen->Zeros) << "every fresh buffer starts all 0";
    std::lock_guard lock(mutex);
    if (c.StopQueued) {
      EXPECT_LE(arrived.size(), size_t(Blocks));
    } else {
      ASSERT_EQ(arrived.size(), size_t(sent));
    }
    const double factor = c.Direct ? 1 : 6;
    for (size_t i = 0; i < arrived.size(); ++i) {
      SCOPED_TRACE(i + 1);
      EXPECT_EQ(arrived[i], Block(int(i) + 1, factor)) << "what the sink got";
      if (c.SinkKeeps != kNone) {
        EXPECT_EQ(Values(kept[i]), Block(int(i) + 1, factor)) << "what the sink kept";
      }
      if (c.Sibling) {
        EXPECT_EQ(Values(keptBySibling[i]), Block(int(i) + 1, 1)) << "what a sibling beside A kept";
      }
    }
    if (c.Direct || c.StopQueued) continue;
    const std::vector<bool> seen = a->Seen();
    ASSERT_EQ(seen.size(), size_t(sent));
    // Also through a worker's queue: the generator's buffer waits there, and
    // the generator takes a new one meanwhile.
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], c.OverA) << "block " << i + 1;
  }
}

// ---------------------------------------------------------------------------
// A write over an object handed over with its block (TWYGenericBuffer::GuardWriteOver)

// The sender's object wrote a block of its own (values 1..4, its stamp set);
// the receiver's input borrows it and guards the write. Written (Write or
// Modify) while the input is held once, the block is written in place and its
// stamp starts afresh; while the input is held elsewhere too (a hook kept
// it), the input counts its hold and keeps the values, and the write gets a
// block of its own; unguarded, an object that alone holds its block writes it
// in place and keeps its stamp, as before.
TEST(WriteOverBuffers, AGuardedWriteGoesInPlaceUnlessTheInputIsHeldElsewhere) {
  enum TGuard { gOnce, gKept, gNone };
  for (TGuard guarded : {gOnce, gKept, gNone})
    for (bool modify : {false, true}) {
      SCOPED_TRACE(std::string(guarded == gOnce ? "input held once" : guarded == gKept ? "input kept" : "no guard") +
                   (modify ? ", Modify" : ", Write"));
      Ref<TWYRealBuffer> object(TWYRealBuffer::CreateSize(4));
      double* v = object->Write();
      for (int i = 0; i < 4; ++i) v[i] = i + 1;
      TWYSmartBuffer* block = object->DataContainer();
      block->SetBufferNumberAvailable(true);
      block->SetBufferNumber(7);
      Ref<TWYRealBuffer> input(TWYRealBuffer::CreateEx(object.Get()));
      input->ReleaseStorage();
      input->BorrowStorage(object.Get());
      Ref<TWYRealBuffer> kept;
      if (guarded == gKept) kept = input;
      if (guarded != gNone) object->GuardWriteOver(input.Get());
      double* w = modify ? object->Modify() : object->Write();
      object->GuardWriteOver(nullptr);
      const bool inPlace = guarded != gKept;
      EXPECT_EQ(w == v, inPlace);
      if (modify) {
        EXPECT_EQ(std::vector<double>(w, w + 4), (std::vector<double>{1, 2, 3, 4}));
      }
      if (inPlace) {
        EXPECT_EQ(object->DataContainer(), block);
        EXPECT_EQ(block->CountOwners(), 1);
        EXPECT_EQ(block->GetBufferNumberAvailable(), guarded == gNone);
        EXPECT_EQ(block->GetBufferNumber(), guarded == gNone ? 7 : 0);
        continue;
      }
      for (int i = 0; i < 4; ++i) w[i] = -1;
      EXPECT_FALSE(input->Borrowed()) << "the kept input counts its hold";
      EXPECT_EQ(input->DataContainer(), block);
      EXPECT_EQ(block->CountOwners(), 1);
      EXPECT_EQ(std::vector<double>(input->Read(), input->Read() + 4), (std::vector<double>{1, 2, 3, 4}));
      object = nullptr; // the block outlives the object that wrote it
      EXPECT_EQ(std::vector<double>(kept->Read(), kept->Read() + 4), (std::vector<double>{1, 2, 3, 4}));
    }
}

} // namespace writeovertest
} // namespace Korvane
