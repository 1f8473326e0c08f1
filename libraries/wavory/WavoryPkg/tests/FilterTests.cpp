// The filters on real wires: whole outputs against scipy's lfilter and
// sosfilt (fixtures) or the reference filters checked against them, the
// design corrections, redesigns while running, a threaded filter's stop
// behind queued blocks, the coefficient lists and their stored forms, and the comb, median, DC-removal and window filters.
#include "WavoryTestSupport.h"

#include "HangGuardTestSupport.h"

#include "WYApplyWindow.h"
#include "WYBandPass.h"
#include "WYBandStop.h"
#include "WYBiQuadIir.h"
#include "WYCombFilter.h"
#include "WYFir.h"
#include "WYGaussGen.h"
#include "WYHighPass.h"
#include "WYIir.h"
#include "WYLowPass.h"
#include "WYMedian.h"
#include "WYRemoveDC.h"
#include "Korvane.Json.h"
#include "Korvane.Serialization.h"
#include "System.Published.h"
#include "WaitTestSupport.h"
#include "WritePathTestSupport.h"

#include <atomic>
#include <functional>
#include <cmath>
#include <limits>
#include <thread>

namespace Korvane::WavoryTest {
namespace {

std::vector<double> Head(const std::vector<double>& v, size_t n) { return {v.begin(), v.begin() + long(n)}; }
std::vector<double> Tail(const std::vector<double>& v, size_t from) { return {v.begin() + long(from), v.end()}; }

// ---------------------------------------------------------------------------
// Reference filters and the filters from coefficients against scipy

TEST(ReferenceFilters, AgreeWithScipy) {
  const std::vector<double>& x = Fx("filter_in");
  EXPECT_LT(FullScaleError(LFilter(Fx("fir_taps"), {1.0}, x), Fx("fir_out")), 1e-12);
  EXPECT_LT(FullScaleError(LFilter(Fx("iir_b"), Fx("iir_a"), x), Fx("iir_out")), 1e-12);
  EXPECT_LT(FullScaleError(SosFilt(Fx("sos"), x), Fx("sos_out")), 1e-12);
}

TEST(TapFilters, WholeOutputEqualsScipyForBlocksOf1000And1024) {
  const std::vector<double>& x = Fx("filter_in");
  for (size_t block : {size_t(1000), size_t(1024)}) {
    SCOPED_TRACE(block);
    {
      TChain<TWYFir> c;
      for (double t : Fx("fir_taps")) c.Filter->Taps()->Add(t);
      EXPECT_LT(FullScaleError(c.Run(x, block), Fx("fir_out")), 1e-9);
    }
    {
      TChain<TWYIir> c;
      const std::vector<double>&b = Fx("iir_b"), &a = Fx("iir_a");
      for (size_t i = 0; i < b.size(); ++i) c.Filter->Taps()->Add(a[i], b[i]);
      EXPECT_LT(FullScaleError(c.Run(x, block), Fx("iir_out")), 1e-9);
    }
    {
      TChain<TWYBiQuadIir> c;
      const std::vector<double>& s = Fx("sos");
      for (size_t q = 0; q < s.size(); q += 6) c.Filter->BiQuads()->Add(s[q], s[q + 1], s[q + 2], s[q + 3], s[q + 4], s[q + 5]);
      EXPECT_LT(FullScaleError(c.Run(x, block), Fx("sos_out")), 1e-9);
    }
  }
}

TEST(TapFilters, WithoutUsableCoefficientsBlocksPass) {
  const std::vector<double> x = {1, -2, 3, 4};
  TChain<TWYIir> one;
  one.Filter->Taps()->Add(1, 0.5); // a single pair: no state
  EXPECT_FALSE(one.Filter->HasState());
  EXPECT_EQ(one.Run(x, 4), x);
  TChain<TWYIir> zero;
  zero.Filter->Taps()->Add(0, 1); // A0 of 0: rejected
  zero.Filter->Taps()->Add(1, 1);
  EXPECT_FALSE(zero.Filter->HasState());
  EXPECT_EQ(zero.Run(x, 4), x);
  TChain<TWYFir> none;
  EXPECT_EQ(none.Run(x, 3), x);
}

// F31: every single-element write is a change; an update reports once.
TEST(CoefficientLists, EverySingleElementWriteRebuildsAndAnUpdateRebuildsOnce) {
  TOwned<TWYFir> fir(TWYFir::Create(nullptr));
  TOwned<TWYIir> iir(TWYIir::Create(nullptr));
  TOwned<TWYBiQuadIir> bq(TWYBiQuadIir::Create(nullptr));
  fir->Taps()->Add(1);
  iir->Taps()->Add(1, 1);
  bq->BiQuads()->Add(1, 0, 0, 1, 0, 0);
  struct TCase {
    const char* Name;
    std::function<void()> Write;
    std::function<int32_t()> Rebuilds;
  };
  const std::vector<TCase> cases = {
      {"TWYReals value", [&] { fir->Taps()->SetValue(0, 0.5); }, [&] { return fir->RebuildCount(); }},
      {"TWYDualReals A", [&] { iir->Taps()->SetA(0, 2); }, [&] { return iir->RebuildCount(); }},
      {"TWYDualReals B", [&] { iir->Taps()->SetB(0, 2); }, [&] { return iir->RebuildCount(); }},
      {"TWYBiQuads A", [&] { bq->BiQuads()->SetA(0, 1, 0.25); }, [&] { return bq->RebuildCount(); }},
      {"TWYBiQuads B", [&] { bq->BiQuads()->SetB(0, 2, 0.25); }, [&] { return bq->RebuildCount(); }}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const int32_t before = c.Rebuilds();
    c.Write();
    EXPECT_EQ(c.Rebuilds(), before + 1);
  }
  EXPECT_EQ(iir->Taps()->A(0), 2);
  const int32_t before = fir->RebuildCount();
  fir->Taps()->BeginUpdate();
  for (int i = 0; i < 5; ++i) fir->Taps()->Add(i);
  fir->Taps()->SetValue(0, 3);
  EXPECT_EQ(fir->RebuildCount(), before);
  fir->Taps()->EndUpdate();
  EXPECT_EQ(fir->RebuildCount(), before + 1) << "five Adds in an update: one rebuild";
  const int32_t counted = bq->RebuildCount();
  bq->BiQuads()->SetCount(3);
  EXPECT_EQ(bq->RebuildCount(), counted) << "Count resizes without a change";
  EXPECT_EQ(bq->BiQuads()->Values().size(), 18u);
}

// A count typed into the Taps or BiQuads row is kept within 0 .. MaxCount:
// 2147483647 asked for 32 GiB of pairs (96 GiB of sections).
TEST(CoefficientLists, CountsAreKeptWithinTheirRange) {
  TOwned<TWYIir> iir(TWYIir::Create(nullptr));
  TOwned<TWYBiQuadIir> bq(TWYBiQuadIir::Create(nullptr));
  struct TList {
    const char* Name;
    TObject* Object;
    std::function<void(int32_t)> Set;
    std::function<int32_t()> Get;
  };
  const TList lists[] = {
      {"TWYDualReals", iir->Taps(), [&](int32_t n) { iir->Taps()->SetCount(n); }, [&] { return iir->Taps()->Count(); }},
      {"TWYBiQuads", bq->BiQuads(), [&](int32_t n) { bq->BiQuads()->SetCount(n); },
       [&] { return bq->BiQuads()->Count(); }}};
  const int32_t max = TWYDualReals::MaxCount;
  ASSERT_EQ(TWYBiQuads::MaxCount, max);
  const std::pair<int32_t, int32_t> cases[] = {{-5, 0}, {0, 0}, {3, 3}, {max, max}, {max + 1, max}, {2147483647, max}};
  for (const TList& l : lists) {
    const TPublishedProperty* count = FindPublishedProperty(l.Object->ClassType(), "Count");
    ASSERT_NE(count, nullptr) << l.Name;
    for (const auto& [in, out] : cases) {
      l.Set(in);
      EXPECT_EQ(l.Get(), out) << l.Name << " " << in;
      l.Set(1);
      count->SetValue(l.Object, TValue::From(in));
      EXPECT_EQ(l.Get(), out) << l.Name << " published " << in;
    }
  }
}

TEST(CoefficientLists, DualRealsKeepNumeratorThenDenominatorAndStorePairsAOfB) {
  TOwned<TWYIir> iir(TWYIir::Create(nullptr));
  iir->Taps()->Add(10, 1);
  iir->Taps()->Add(20, 2);
  iir->Taps()->Add(30, 3);
  EXPECT_EQ(iir->Taps()->Values(), (std::vector<double>{1, 2, 3, 10, 20, 30}));
  TMemoryStream stream;
  TWriter writer(&stream);
  writer.WriteRootComponent(iir.get());
  const String bytes(static_cast<const char*>(stream.Memory()), size_t(stream.Size()));
  std::vector<uint8_t> pairs = {0x01};
  for (double v : {10.0, 1.0, 20.0, 2.0, 30.0, 3.0}) {
    pairs.push_back(0x15);
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    pairs.insert(pairs.end(), p, p + 8);
  }
  pairs.push_back(0x00);
  EXPECT_NE(bytes.find(String(pairs.begin(), pairs.end())), String::npos) << "A0 B0 A1 B1 A2 B2 as doubles";
}

// "Values" written by the component and read back, and lists written by
// hand with singles, doubles and extended values.
TEST(CoefficientLists, ValuesRoundTripInAllThreeFormsSinglesIncluded) {
  auto Save = [](TComponent* AComponent) {
    auto* stream = new TMemoryStream;
    TWriter writer(stream);
    writer.WriteRootComponent(AComponent);
    stream->SetPosition(0);
    return std::unique_ptr<TMemoryStream>(stream);
  };
  auto Load = [](TMemoryStream* AStream, TComponent* ARoot) {
    TReader reader(AStream);
    reader.ReadRootComponent(ARoot);
  };
  {
    TOwned<TWYFir> a(TWYFir::Create(nullptr)), b(TWYFir::Create(nullptr));
    for (double t : {0.1, -0.25, 1e-300}) a->Taps()->Add(t);
    const int32_t rebuilds = b->RebuildCount();
    Load(Save(a.get()).get(), b.get());
    EXPECT_EQ(b->Taps()->Values(), a->Taps()->Values());
    EXPECT_EQ(b->RebuildCount(), rebuilds + 1) << "a read is one change";
  }
  {
    TOwned<TWYIir> a(TWYIir::Create(nullptr)), b(TWYIir::Create(nullptr));
    a->Taps()->Add(1, 0.5);
    a->Taps()->Add(-0.5, 0.25);
    Load(Save(a.get()).get(), b.get());
    EXPECT_EQ(b->Taps()->Values(), a->Taps()->Values());
  }
  {
    TOwned<TWYBiQuadIir> a(TWYBiQuadIir::Create(nullptr)), b(TWYBiQuadIir::Create(nullptr));
    a->BiQuads()->Add(1, 2, 3, 4, 5, 6);
    a->BiQuads()->Add(-1, -2, -3, 1, 0.5, 0.25);
    Load(Save(a.get()).get(), b.get());
    EXPECT_EQ(b->BiQuads()->Values(), a->BiQuads()->Values());
  }
  // By hand: the stored kinds older files hold.
  auto Stream = [](const char* AClass, const String& AProp, const std::function<void(TWriter&)>& AValues) {
    auto* stream = new TMemoryStream;
    TWriter w(stream);
    w.WriteSignature();
    w.WriteStr(AClass);
    w.WriteStr("");
    w.WritePropName(AProp);
    AValues(w);
    w.WriteListEnd();
    w.WriteListEnd();
    stream->SetPosition(0);
    return std::unique_ptr<TMemoryStream>(stream);
  };
  {
    TOwned<TWYFir> fir(TWYFir::Create(nullptr));
    Load(Stream("TWYFir", "Taps.Values", [](TWriter& w) {
           w.WriteListBegin();
           w.WriteSingle(0.1f);
           w.WriteDouble(0.2);
           w.WriteFloat(0.3);
           w.WriteListEnd();
         }).get(),
         fir.get());
    EXPECT_EQ(fir->Taps()->Values(), (std::vector<double>{double(0.1f), 0.2, 0.3}));
  }
  {
    TOwned<TWYIir> iir(TWYIir::Create(nullptr));
    Load(Stream("TWYIir", "Taps.Values", [](TWriter& w) {
           w.WriteListBegin();
           w.WriteSingle(1.5f), w.WriteSingle(0.1f); // a pair of singles
           w.WriteFloat(2.5), w.WriteDouble(0.2);
           w.WriteListEnd();
         }).get(),
         iir.get());
    EXPECT_EQ(iir->Taps()->Values(), (std::vector<double>{double(0.1f), 0.2, 1.5, 2.5}));
  }
  {
    TOwned<TWYBiQuadIir> bq(TWYBiQuadIir::Create(nullptr));
    Load(Stream("TWYBiQuadIir", "BiQuads.Values", [](TWriter& w) {
           w.WriteListBegin();
           w.WriteListBegin();
           w.WriteSingle(0.1f), w.WriteDouble(2), w.WriteFloat(3), w.WriteSingle(1), w.WriteDouble(0.5), w.WriteDouble(0);
           w.WriteListEnd();
           w.WriteListEnd();
         }).get(),
         bq.get());
    EXPECT_EQ(bq->BiQuads()->Values(), (std::vector<double>{double(0.1f), 2, 3, 1, 0.5, 0}));
  }
}

TEST(CoefficientLists, FilterDesignInfoOnlyInDesignMode) {
  auto Stream = [] {
    auto* stream = new TMemoryStream;
    TWriter w(stream);
    w.WriteSignature();
    w.WriteStr("TWYFir");
    w.WriteStr("");
    w.WritePropName("FilterDesignInfo");
    w.WriteListBegin();
    w.WriteString("Low pass");
    w.WriteInteger(7); // not a string: skipped
    w.WriteString("41 taps");
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteListEnd();
    stream->SetPosition(0);
    return std::unique_ptr<TMemoryStream>(stream);
  };
  TOwned<TWYFir> running(TWYFir::Create(nullptr)), designed(TWYFir::Create(nullptr));
  designed->SetDesigning(true);
  for (TWYFir* f : {running.get(), designed.get()}) {
    const std::unique_ptr<TMemoryStream> stream = Stream();
    TReader reader(stream.get());
    reader.ReadRootComponent(f);
  }
  EXPECT_EQ(running->FilterDesignInfo(), std::vector<String>{});
  EXPECT_EQ(designed->FilterDesignInfo(), (std::vector<String>{"Low pass", "41 taps"}));
}

TEST(InputHistory, ShortBlocksWrapAndLongBlocksReplace) {
  TWYInputHistory h;
  h.Ensure(4);
  const double a[] = {1, 2, 3}, b[] = {4, 5}, c[] = {6, 7, 8, 9, 10};
  h.Push(a, 3);
  EXPECT_EQ(h.Oldest(), (std::vector<double>{0, 1, 2, 3}));
  h.Push(b, 2);
  EXPECT_EQ(h.Oldest(), (std::vector<double>{2, 3, 4, 5}));
  h.Push(c, 5);
  EXPECT_EQ(h.Oldest(), (std::vector<double>{7, 8, 9, 10}));
}

// ---------------------------------------------------------------------------
// Frequency filters

// The filter's own coefficients as lfilter arguments, applied to AInput (the
// direct form's denominator is its negated y coefficients).
std::vector<double> Expected(TWYSimpleFilter* AFilter, const std::vector<double>& AInput) {
  const std::vector<double> t = AFilter->Taps();
  switch (AFilter->FilterType()) {
  case ftFIR: return LFilter(t, {1.0}, AInput);
  case ftIIR: {
    std::vector<double> a = Tail(t, t.size() / 2);
    for (double& v : a) v = -v;
    return LFilter(Head(t, t.size() / 2), a, AInput);
  }
  default: return SosFilt(t, AInput);
  }
}

// The output of a frequency filter F set up by ASetUp with a direct-form IIR
// design of AProto and AOrder, over the fixture input in blocks of ABlock.
template <class F> std::vector<double> IirOutput(void (*ASetUp)(F*), TWYIIRFilterType AProto, int32_t AOrder,
                                                 size_t ABlock) {
  TChain<F> c;
  ASetUp(c.Filter.get());
  c.Filter->SetFilterType(ftIIR);
  c.Filter->SetIIRFilterType(AProto);
  c.Filter->SetOrder(AOrder);
  return c.Run(Fx("filter_in"), ABlock);
}

// Every direct-form design equals lfilter of scipy's design of the same kind,
// prototype, order and edges (fixtures: butter, cheby1 with 1 dB, bessel with
// the magnitude norm; bands at the order rounded up to even): the pass band
// keeps its sign, and the band pass and even-order Chebyshev keep scipy's gain.
TEST(FrequencyFilters, DirectFormIirDesignsEqualScipysDesigns) {
  struct TKind {
    const char* Name;
    std::vector<double> (*Run)(TWYIIRFilterType, int32_t, size_t);
  };
  const TKind kinds[] = {
      {"lowpass",
       [](TWYIIRFilterType p, int32_t o, size_t b) { return IirOutput<TWYLowPass>([](TWYLowPass*) {}, p, o, b); }},
      {"highpass",
       [](TWYIIRFilterType p, int32_t o, size_t b) {
         return IirOutput<TWYHighPass>([](TWYHighPass* f) { f->SetFrequency(20000); }, p, o, b);
       }},
      {"bandpass",
       [](TWYIIRFilterType p, int32_t o, size_t b) {
         return IirOutput<TWYBandPass>([](TWYBandPass* f) { f->SetFreqLow(6000), f->SetFreqHigh(20000); }, p, o, b);
       }},
      {"bandstop",
       [](TWYIIRFilterType p, int32_t o, size_t b) {
         return IirOutput<TWYBandStop>([](TWYBandStop* f) { f->SetFreqLow(6000), f->SetFreqHigh(20000); }, p, o, b);
       }},
  };
  const std::pair<TWYIIRFilterType, const char*> protos[] = {
      {iirButterworth, "butter"}, {iirChebyshev, "cheby1"}, {iirBessel, "bessel"}};
  const std::vector<double>& x = Fx("filter_in");
  for (const TKind& kind : kinds)
    for (const auto& [proto, protoName] : protos)
      for (int32_t order = 1; order <= 8; ++order) {
        const std::string name = std::string("freq_") + kind.Name + "_" + protoName + "_" + std::to_string(order);
        const std::vector<double> expected = LFilter(Fx(name + "_b"), Fx(name + "_a"), x);
        for (size_t block : {size_t(1000), size_t(1024)}) {
          SCOPED_TRACE(name + " blocks of " + std::to_string(block));
          EXPECT_LT(FullScaleError(kind.Run(proto, order, block), expected), 1e-7);
        }
      }
}

// A rebuilt filter is primed with the input history; a sample that is no
// number there primed as itself, and a recursive state keeps a NaN for ever:
// a stream that ended on a NaN (or an Inf) made the next stream of the IIR
// and biquad filters NaN from its first sample to its last (the FIR's first
// samples), and a redesign
// of a frequency filter after a NaN kept it NaN although the new state was
// meant to start afresh. Such a sample now primes as 0: the restarted or
// redesigned filter is the one primed with the history where it is 0.
TEST(TapFilters, ASampleThatIsNoNumberInTheHistoryDoesNotPoisonTheRebuiltFilter) {
  const double NaN = std::numeric_limits<double>::quiet_NaN(), Inf = std::numeric_limits<double>::infinity();
  const std::vector<double>& x = Fx("filter_in");
  const std::vector<double> first = Head(x, 500), second = Head(Tail(x, 500), 1000);
  struct TCase {
    const char* Name;
    std::function<std::vector<double>(double ABad)> Run; // the second stream's output
    std::function<std::vector<double>(const std::vector<double>&)> Reference;
    std::vector<double> History; // the ring oldest first, the bad sample as 0
  };
  const std::vector<double>&b = Fx("iir_b"), &a = Fx("iir_a"), &sos = Fx("sos"), &fir = Fx("fir_taps");
  // The last AH samples of the first stream, which ends on the bad one.
  auto Ring = [&](size_t AH) {
    std::vector<double> r = Tail(first, first.size() - (AH - 1));
    r.push_back(0);
    return r;
  };
  // First stream: 500 samples and the bad one last; stop; the second stream.
  auto Restarted = [&](auto* AChain, double ABad) {
    AChain->Source->Out->Notify(TRZStartSampleRateOperation::Create(100000));
    AChain->Source->Out->SubmitBuffer(RealData(first));
    AChain->Source->Out->SubmitBuffer(RealData({ABad}));
    AChain->Source->Out->Notify(TRZStopOperation::Create());
    const size_t before = AChain->Sink->Samples().size();
    AChain->Run(second, 256);
    return Tail(AChain->Sink->Samples(), before);
  };
  TChain<TWYIir> iir;
  for (size_t i = 0; i < b.size(); ++i) iir.Filter->Taps()->Add(a[i], b[i]);
  TChain<TWYBiQuadIir> biquads;
  for (size_t q = 0; q < sos.size(); q += 6)
    biquads.Filter->BiQuads()->Add(sos[q], sos[q + 1], sos[q + 2], sos[q + 3], sos[q + 4], sos[q + 5]);
  TChain<TWYFir> taps;
  for (double t : fir) taps.Filter->Taps()->Add(t);
  // A low pass redesigned while it runs, two samples after the bad one.
  TChain<TWYLowPass> low;
  low.Filter->SetFilterType(ftIIR);
  low.Filter->SetOrder(6); // a history of 3
  for (double bad : {NaN, Inf}) {
    SCOPED_TRACE(bad);
    const TCase cases[] = {
        {"IIR restarted", [&](double v) { return Restarted(&iir, v); },
         [&](const std::vector<double>& in) { return LFilter(b, a, in); }, Ring((b.size() - 1) / 2)},
        {"biquads restarted", [&](double v) { return Restarted(&biquads, v); },
         [&](const std::vector<double>& in) { return SosFilt(sos, in); }, Ring(sos.size() / 6 / 2)},
        {"FIR restarted", [&](double v) { return Restarted(&taps, v); },
         [&](const std::vector<double>& in) { return LFilter(fir, {1.0}, in); }, Ring(fir.size() / 2)},
        {"low pass redesigned",
         [&](double v) {
           low.Source->Out->Notify(TRZStartSampleRateOperation::Create(100000));
           low.Source->Out->SubmitBuffer(RealData(first));
           low.Source->Out->SubmitBuffer(RealData({v, first[0], first[1]}));
           low.Filter->SetFrequency(low.Filter->Frequency() == 12000 ? 8000 : 12000);
           const size_t before = low.Sink->Samples().size();
           low.Source->Out->SubmitBuffer(RealData(second));
           low.Source->Out->Notify(TRZStopOperation::Create());
           return Tail(low.Sink->Samples(), before);
         },
         [&](const std::vector<double>& in) { return Expected(low.Filter.get(), in); }, {0.0, first[0], first[1]}},
    };
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Name);
      const std::vector<double> y = c.Run(bad);
      ASSERT_EQ(y.size(), second.size());
      EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](double v) { return std::isfinite(v); }));
      std::vector<double> primed = c.History;
      primed.insert(primed.end(), second.begin(), second.end());
      EXPECT_LT(FullScaleError(y, Tail(c.Reference(primed), c.History.size())), 1e-9);
    }
  }
}

TEST(FrequencyFilters, GeneratorThroughALowPassEqualsLfilterOfTheWholeInput) {
  struct TCase {
    const char* Name;
    TWYFilterType Type;
    int32_t Order;
  };
  for (TCase c : {TCase{"FIR 41", ftFIR, 41}, TCase{"IIR Butterworth 8", ftIIR, 8}, TCase{"biquads 8", ftBiquadIIR, 8}}) {
    for (int32_t block : {1000, 1024}) {
      SCOPED_TRACE(String(c.Name) + " blocks of " + IntToStr(block));
      TOwned<TWYGaussGen> gen(TWYGaussGen::Create(nullptr));
      TOwned<TWYLowPass> lp(TWYLowPass::Create(nullptr));
      TOwned<TPumpSink> input(TPumpSink::Create(nullptr)), output(TPumpSink::Create(nullptr));
      input->ClaimPump = false; // the sink after the low pass claims the pump
      gen->SetBufferSize(block);
      lp->SetFilterType(c.Type);
      lp->SetOrder(c.Order);
      ASSERT_TRUE(gen->OutputPin()->Connect(lp->InputPin()));
      ASSERT_TRUE(gen->OutputPin()->Connect(input->In.Get()));
      ASSERT_TRUE(lp->OutputPin()->Connect(output->In.Get()));
      gen->Start();
      output->Pump(5);
      ASSERT_TRUE(lp->HasState());
      const std::vector<double> out = output->Samples();
      gen->Stop();
      EXPECT_EQ(out.size(), 5u * size_t(block)) << "the pumping sink gets its blocks";
      EXPECT_LT(FullScaleError(out, Expected(lp.get(), input->Samples())), 1e-9);
    }
  }
}

TEST(FrequencyFilters, ARedesignWhileRunningEqualsTheNewDesignPrimedWithTheSameHistory) {
  const std::vector<double>& x = Fx("filter_in");
  for (TWYFilterType type : {ftFIR, ftIIR}) {
    SCOPED_TRACE(int(type));
    TChain<TWYLowPass> c;
    c.Filter->SetFilterType(type);
    c.Filter->SetOrder(type == ftFIR ? 41 : 6);
    c.Source->Out->Notify(TRZStartSampleRateOperation::Create(100000));
    const size_t split = 3 * 700;
    for (size_t i = 0; i < split; i += 700) c.Source->Out->SubmitBuffer(RealData(Head(Tail(x, i), 700)));
    const std::vector<double> history = c.Filter->History();
    ASSERT_EQ(history.size(), size_t(c.Filter->Order() / 2));
    EXPECT_EQ(history, Head(Tail(x, split - history.size()), history.size()));
    c.Filter->SetFrequency(12000); // redesign while running
    const size_t before = c.Sink->Samples().size();
    c.Source->Out->SubmitBuffer(RealData(Tail(x, split)));
    const std::vector<double> after = Tail(c.Sink->Samples(), before);
    std::vector<double> primed = history;
    primed.insert(primed.end(), x.begin() + long(split), x.end());
    EXPECT_LT(FullScaleError(after, Tail(Expected(c.Filter.get(), primed), history.size())), 1e-9);
  }
}

TEST(FrequencyFilters, DesignCorrections) {
  auto Taps = [](TWYDesignFilterType AType, double f1, double f2, double SR) {
    return WYFilterCalc(ftFIR, AType, 41, f1, f2, SR, wtHamming, iirButterworth, 1)->GetTaps();
  };
  TOwned<TWYLowPass> lp(TWYLowPass::Create(nullptr));
  lp->SetSampleRateProp(100000);
  EXPECT_EQ(lp->Taps(), Taps(fdftLowPass, 5000, -1, 100000));
  lp->SetSampleRateProp(8000);
  EXPECT_EQ(lp->Taps(), Taps(fdftLowPass, 8000 * 0.49999, -1, 8000)) << "3999.92 Hz";
  TOwned<TWYHighPass> hp(TWYHighPass::Create(nullptr));
  hp->SetSampleRateProp(80000);
  EXPECT_EQ(hp->Taps(), Taps(fdftHighPass, 80000 * 0.49999, -1, 80000));
  TOwned<TWYBandPass> bp(TWYBandPass::Create(nullptr));
  bp->SetSampleRateProp(100000);
  bp->SetFreqLow(6000);
  bp->SetFreqHigh(5000);
  EXPECT_EQ(bp->Taps(), Taps(fdftBandPass, 5000 * 0.99999, 5000, 100000)) << "low 4999.95, high 5000";
  TOwned<TWYBandStop> bs(TWYBandStop::Create(nullptr));
  bs->SetSampleRateProp(60000);
  EXPECT_EQ(bs->Taps(), Taps(fdftBandStop, 5000, 60000 * 0.49999, 60000)) << "corrected at run time";
  bs->SetDesigning(true);
  bs->Init();
  EXPECT_EQ(bs->Taps(), Taps(fdftBandStop, 5000, 45000, 60000)) << "as entered while designing";
  lp->SetOrder(0);
  EXPECT_EQ(lp->Order(), 1);
}

// The band stop as dropped (5000 to 45000 Hz) on a 48000 Hz stream: its high
// edge moves just below 24000 Hz, the stop band reaches half the rate and the
// pass band is the one at DC. A constant comes through at its level; it came
// out 707 times as large.
TEST(FrequencyFilters, ADefaultBandStopOnA48kHzStreamPassesAConstantAtItsLevel) {
  TChain<TWYBandStop> c;
  const std::vector<double> y = c.Run(std::vector<double>(200, 0.5), 50, 48000);
  ASSERT_EQ(y.size(), 200u);
  ASSERT_EQ(c.Filter->TapsCount(), 41);
  for (size_t i = 40; i < y.size(); ++i) ASSERT_NEAR(y[i], 0.5, 1e-9) << "sample " << i;
}

// F30: no design without a sample rate, and no state for an unstable IIR.
TEST(FrequencyFilters, NoDesignWithoutARateAndNoStateForAnUnstableIir) {
  const std::vector<double> x = {1, 2, -3, 4, 5};
  for (double rate : {0.0, -1.0}) {
    TChain<TWYLowPass> c;
    c.Filter->SetSampleRateProp(rate);
    EXPECT_EQ(c.Filter->TapsCount(), 0);
    EXPECT_FALSE(c.Filter->HasState());
  }
  TChain<TWYLowPass> stopped;
  stopped.Run(x, 5); // a stop leaves the rate at 0
  stopped.Filter->SetFrequency(1000);
  EXPECT_EQ(stopped.Filter->TapsCount(), 0) << "no NaN taps from a design at rate 0";
  for (int32_t order : {24, 30, 41}) { // finite but unstable, and the default
    TChain<TWYLowPass> c;
    c.Filter->SetFilterType(ftIIR);
    c.Filter->SetOrder(order);
    c.Filter->SetSampleRateProp(100000);
    EXPECT_FALSE(c.Filter->HasState()) << "order " << order;
    const std::vector<double> t = c.Filter->Taps();
    EXPECT_FALSE(WYStableDenominator(t.data() + t.size() / 2, t.size() / 2));
    EXPECT_EQ(c.Run(x, 5), x) << "blocks pass";
  }
  TChain<TWYLowPass> stable;
  stable.Filter->SetFilterType(ftIIR);
  stable.Filter->SetOrder(4);
  stable.Filter->SetSampleRateProp(100000);
  EXPECT_TRUE(stable.Filter->HasState());
  const double unstable[] = {1, -2.5, 1}; // a root at 2
  const double stableA[] = {1, -1.2, 0.5};
  EXPECT_FALSE(WYStableDenominator(unstable, 3));
  EXPECT_TRUE(WYStableDenominator(stableA, 3));
}

// Designs scipy has no filter for: scipy.signal.butter(2, [0, 0.2],
// 'bandstop', output='sos') and a band pass up to 0 raise "filter critical
// frequencies must be greater than 0", scipy.signal.firwin(41, float('nan'),
// fs=500) gives 41 NaN taps. Such a design leaves no state and the blocks
// pass; its state was made, and every sample came out NaN.
TEST(FrequencyFilters, ADesignWithANonFiniteCoefficientLeavesNoStateAndBlocksPass) {
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> x = {1, 2, -3, 4, 5, 0.5, -1};
  struct TCase {
    const char* Name;
    std::function<std::vector<double>()> Run;
  };
  auto Band = [&](auto* AChain, TWYFilterType AType, double ALow, double AHigh) {
    AChain->Filter->SetFilterType(AType);
    AChain->Filter->SetFreqLow(ALow);
    AChain->Filter->SetFreqHigh(AHigh);
    return AChain->Run(x, 3, 500);
  };
  auto Low = [&](TChain<TWYLowPass>* AChain, TWYFilterType AType, double AFrequency) {
    AChain->Filter->SetFilterType(AType);
    AChain->Filter->SetFrequency(AFrequency);
    return AChain->Run(x, 3, 500);
  };
  TChain<TWYBandStop> stopBiquad;
  TChain<TWYBandPass> passBiquad;
  TChain<TWYLowPass> lowFir, lowBiquad;
  for (const TCase& c : {TCase{"band stop from 0, biquads", [&] { return Band(&stopBiquad, ftBiquadIIR, 0, 100); }},
                         TCase{"band pass up to 0, biquads", [&] { return Band(&passBiquad, ftBiquadIIR, 0, 0); }},
                         TCase{"low pass at NaN, FIR", [&] { return Low(&lowFir, ftFIR, NaN); }},
                         TCase{"low pass at NaN, biquads", [&] { return Low(&lowBiquad, ftBiquadIIR, NaN); }}}) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Run(), x);
  }
  EXPECT_GT(stopBiquad.Filter->TapsCount(), 0) << "the taps stay readable as designed";
}

// A band pass of sections on a wide band (the order the user gives, the
// edges at 10 Hz and far up) gives scipy's sosfilt of the same design over
// the whole input in blocks: every section kept a zero at DC and one at
// Nyquist, each was a narrow resonance far from the centre it is scaled at,
// and the rounding their gains amplified grew the stream to 3.7e7 times the
// input (order 16) and 4e4 (order 8 up to 49900 Hz).
TEST(FrequencyFilters, ABandPassOfSectionsOnAWideBandEqualsScipysDesign) {
  const std::vector<double>& x = Fx("filter_in");
  struct TCase {
    int32_t Order;
    double Low, High;
    const char* Fixture;
  };
  for (const TCase& c : {TCase{16, 10, 30000, "wide_bandpass_16_10_30000_out"},
                         TCase{8, 10, 49900, "wide_bandpass_8_10_49900_out"}}) {
    SCOPED_TRACE(c.Fixture);
    TChain<TWYBandPass> chain;
    chain.Filter->SetFilterType(ftBiquadIIR);
    chain.Filter->SetOrder(c.Order);
    chain.Filter->SetFreqLow(c.Low);
    chain.Filter->SetFreqHigh(c.High);
    EXPECT_LT(FullScaleError(chain.Run(x, 1000), Fx(c.Fixture)), 1e-9);
  }
}

TEST(FrequencyFilters, TypeChangeWhileRunningFiltersTheNextBlockWithTheNewDesign) {
  const std::vector<double>& x = Fx("filter_in");
  TChain<TWYLowPass> c;
  c.Filter->SetOrder(4); // a history of 2 samples
  c.Source->Out->Notify(TRZStartSampleRateOperation::Create(100000));
  c.Source->Out->SubmitBuffer(RealData(Head(x, 1000)));
  c.Filter->SetFilterType(ftIIR); // the FIR state goes by the FIR routine
  ASSERT_TRUE(c.Filter->HasState());
  c.Source->Out->SubmitBuffer(RealData(Head(Tail(x, 1000), 1000)));
  c.Filter->SetFilterType(ftBiquadIIR);
  c.Source->Out->SubmitBuffer(RealData(Head(Tail(x, 2000), 1000)));
  c.Source->Out->Notify(TRZStopOperation::Create());
  EXPECT_FALSE(c.Filter->HasState()) << "a stop frees the state";
  const std::vector<double> y = c.Sink->Samples();
  ASSERT_EQ(y.size(), 3000u);
  std::vector<double> primed = Head(Tail(x, 1000 - 2), 2);
  primed.insert(primed.end(), x.begin() + 1000, x.begin() + 2000);
  c.Filter->SetSampleRateProp(100000);
  c.Filter->SetFilterType(ftIIR);
  EXPECT_LT(FullScaleError(Head(Tail(y, 1000), 1000), Tail(Expected(c.Filter.get(), primed), 2)), 1e-9);
}

// Order set in code or read from a diagram is kept within the published
// limits 1 .. MaxOrder on all four filters: a stored Order of 2147483647 went
// past the inspector's limit to the design, which asked for gigabytes.
TEST(FrequencyFilters, OrderIsKeptWithinItsPublishedLimitsOnEveryWritePath) {
  constexpr int32_t max = TWYSimpleFilter::MaxOrder;
  const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {-3, 1}, {31, 31}, {max, max}, {max + 1, max}, {2147483647, max}};
  auto check = [&]<class T>(T*) {
    SCOPED_TRACE(T::ClassInfo()->ClassName());
    TOwned<T> f(T::Create(nullptr));
    ExpectKeptOnEveryWritePath(
        cases, f.get(), "Order", [&](int32_t v) { f->SetOrder(v); }, [&] { return f->Order(); }, 7);
  };
  check(static_cast<TWYLowPass*>(nullptr));
  check(static_cast<TWYHighPass*>(nullptr));
  check(static_cast<TWYBandPass*>(nullptr));
  check(static_cast<TWYBandStop*>(nullptr));
}

TEST(FrequencyFilters, AutoCalcRateAndOlderStoredNames) {
  TOwned<TWYLowPass> lp(TWYLowPass::Create(nullptr));
  struct TCase {
    double Frequency, Rate;
  };
  for (TCase c : {TCase{4.5e307, std::numeric_limits<double>::max()}, TCase{0, 1}, TCase{5000, 20000}}) {
    lp->SetFrequency(c.Frequency);
    lp->AutoCalcRate();
    EXPECT_EQ(lp->SampleRate(), c.Rate);
  }
  TOwned<TWYBandPass> bp(TWYBandPass::Create(nullptr));
  bp->AutoCalcRate();
  EXPECT_EQ(bp->SampleRate(), 180000);
  // "NumTaps" loads into Order; "DesignSampleRate" is read and dropped.
  TMemoryStream stream;
  TWriter w(&stream);
  w.WriteSignature();
  w.WriteStr("TWYLowPass");
  w.WriteStr("");
  w.WritePropName("NumTaps");
  w.WriteInteger(17);
  w.WritePropName("DesignSampleRate");
  w.WriteListBegin();
  w.WriteFloat(44100);
  w.WriteListEnd();
  w.WriteListEnd();
  w.WriteListEnd();
  stream.SetPosition(0);
  TReader reader(&stream);
  reader.ReadRootComponent(lp.get());
  EXPECT_EQ(lp->Order(), 17);
  EXPECT_EQ(lp->SampleRate(), 20000) << "the older design rate is ignored";
}

// A threaded low pass redesigned from another thread while blocks flow.
TEST(FrequencyFilters, ThreadedFilterRedesignedFromAnotherThreadWhileItRuns) {
  TChain<TWYLowPass> c;
  c.Filter->Threading()->SetEnabled(true);
  std::atomic<bool> done{false};
  std::thread designer([&] {
    for (int i = 0; !done.load(); ++i) {
      c.Filter->SetFrequency(1000 + (i % 50) * 100);
      if (i % 7 == 0) c.Filter->SetFilterType(i % 14 ? ftBiquadIIR : ftFIR);
      std::this_thread::yield();
    }
  });
  const std::vector<double>& x = Fx("filter_in");
  c.Source->Out->Notify(TRZStartSampleRateOperation::Create(100000));
  for (int round = 0; round < 20; ++round) c.Source->Out->SubmitBuffer(RealData(Head(x, 256)));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(c.Sink->Arrived->WaitFor(20000)) << "block " << i;
  done = true;
  designer.join();
  c.Source->Out->Notify(TRZStopOperation::Create());
  for (double v : c.Sink->Samples()) ASSERT_TRUE(std::isfinite(v));
}

// A low pass whose worker, before its first block, waits for a stop to have
// begun and then for the input side, which the stop's delivery holds: so the
// stop arrives while every block is still queued, and the worker goes on only
// once the stop has given the input side up (to wait for the queue) or has
// refused it (a stop that lets go of the worker at once).
class TStopRacedLowPass : public TWYLowPass {
  KV_CLASS_INLINE(TStopRacedLowPass, TWYLowPass)
public:
  using TWYLowPass::TWYLowPass;
  void StreamStop() override {
    Stopping->Signal();
    inherited::StreamStop();
  }
  void FilterPump(const Ref<IRZNotifyOperation>& AOperation) override {
    if (First.exchange(false)) {
      Stopping->WaitFor();
      InputLock()->ExecuteRead([] {});
    }
    inherited::FilterPump(AOperation);
  }
  Ref<IEvent> Stopping = TEvent::Create(rmManualReset);
  std::atomic<bool> First{true};
};

// A stop that finds blocks queued to the worker lets it process them first,
// then passes the stop on: the threaded filter gives what it gives without
// a worker (whatever the full mode, which only decides about a full queue).
// The worker was let go of at once and the queued blocks were lost.
TEST(ThreadedFilters, AStopPassesOnEveryBlockQueuedBeforeIt) {
  const std::vector<double> x = Head(Fx("filter_in"), 5 * 256);
  TChain<TWYLowPass> plain;
  const std::vector<double> expected = plain.Run(x, 256);
  for (TWYQueueFullMode mode : {fmBlock, fmDropData}) {
    SCOPED_TRACE(mode == fmBlock ? "blocking" : "dropping");
    TChain<TStopRacedLowPass> c;
    c.Filter->Threading()->SetEnabled(true);
    c.Filter->Threading()->Queue()->SetFullMode(mode);
    c.Run(x, 256);
    EXPECT_EQ(c.Sink->Log, (std::vector<String>{"start 100000", "stop"}));
    EXPECT_EQ(c.Sink->Buffers.size(), 5u);
    EXPECT_EQ(c.Sink->Samples(), expected);
    EXPECT_FALSE(c.Filter->FilterThread()) << "let go of after the queue";
  }
}

// ---------------------------------------------------------------------------
// Comb, median, DC removal, window

// A delay typed into the inspector or read from a file is kept within 0 ..
// MaxDelay: 2147483647 asked for a 16 GiB line at the first block.
TEST(CombFilter, TheDelayIsKeptWithinItsRange) {
  TOwned<TWYCombFilter> comb(TWYCombFilter::Create(nullptr));
  const TPublishedProperty* delay = FindPublishedProperty(TWYCombFilter::ClassInfo(), "Delay");
  ASSERT_NE(delay, nullptr);
  const uint32_t max = TWYCombFilter::MaxDelay;
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0u, 0u}, {5u, 5u}, {max, max}, {max + 1, max}, {2147483647u, max}, {4294967295u, max}};
  for (const auto& [in, out] : cases) {
    comb->SetDelay(in);
    EXPECT_EQ(comb->Delay(), out) << in;
    comb->SetDelay(7);
    delay->SetValue(comb.get(), TValue::From(in));
    EXPECT_EQ(comb->Delay(), out) << "published " << in;
  }
}

TEST(CombFilter, ForwardAndBackAndDelayLineAcrossBlocks) {
  struct TCase {
    TWYCombFeed Feed;
    std::vector<double> In, Out;
  };
  for (const TCase& t : {TCase{cfForward, {1, 0, 0, 0, 0}, {1, 0, 0.5, 0, 0}},
                         TCase{cfBack, {1, 0, 0, 0, 0, 0}, {1, 0, 0.5, 0, 0.25, 0}}}) {
    TChain<TWYCombFilter> c;
    c.Filter->SetCoefficient(0.5);
    c.Filter->SetDelay(2);
    c.Filter->SetFeed(t.Feed);
    EXPECT_EQ(c.Run(t.In, t.In.size()), t.Out);
  }
  const std::vector<double>& x = Fx("filter_in");
  for (TWYCombFeed feed : {cfForward, cfBack}) {
    TChain<TWYCombFilter> whole, pieces;
    whole.Filter->SetFeed(feed);
    pieces.Filter->SetFeed(feed);
    EXPECT_EQ(pieces.Run(x, 100), whole.Run(x, x.size())) << "blocks shorter than Delay";
    std::vector<double> expected(x.size());
    for (size_t n = 0; n < x.size(); ++n)
      expected[n] = x[n] + 0.9 * (n < 1000 ? 0 : (feed == cfForward ? x[n - 1000] : expected[n - 1000]));
    EXPECT_LT(FullScaleError(whole.Sink->Samples(), expected), 1e-12);
  }
  TOwned<TWYCombFilter> f(TWYCombFilter::Create(nullptr));
  f->SetCoefficient(-1);
  EXPECT_EQ(f->Coefficient(), 0);
}

// A Coefficient that is no number (typed "NAN" into the inspector, before a
// start or while blocks flow) is stored as 0, the bound, so blocks pass as
// they come; it was stored as NaN and every sample after it came out NaN.
TEST(CombFilter, ACoefficientThatIsNoNumberIsStoredAs0) {
  const TPublishedProperty* coefficient = FindPublishedProperty(TWYCombFilter::ClassInfo(), "Coefficient");
  ASSERT_NE(coefficient, nullptr);
  const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8};
  for (bool running : {false, true}) {
    SCOPED_TRACE(running ? "while blocks flow" : "before the start");
    TChain<TWYCombFilter> c;
    c.Filter->SetDelay(2);
    c.Filter->SetCoefficient(0.5);
    if (!running) coefficient->SetFromString(c.Filter.get(), "NAN");
    EXPECT_EQ(c.Filter->Coefficient(), running ? 0.5 : 0.0);
    c.Source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
    c.Source->Out->SubmitBuffer(RealData({x.begin(), x.begin() + 4}));
    if (running) coefficient->SetFromString(c.Filter.get(), "NAN");
    EXPECT_EQ(c.Filter->Coefficient(), 0);
    c.Source->Out->SubmitBuffer(RealData({x.begin() + 4, x.end()}));
    c.Source->Out->Notify(TRZStopOperation::Create());
    const std::vector<double> y = c.Sink->Samples();
    const std::vector<double> expected =
        running ? std::vector<double>{1, 2, 3.5, 5, 5, 6, 7, 8} : x;
    EXPECT_EQ(y, expected);
  }
  TOwned<TWYCombFilter> f(TWYCombFilter::Create(nullptr));
  f->SetCoefficient(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(f->Coefficient(), 0) << "the setter too";
}

TEST(Median, MaskIsOddAndFiltersEachBlockAgainstScipy) {
  TChain<TWYMedian> c;
  struct TCase {
    int32_t In, Stored;
  };
  for (TCase t : {TCase{6, 5}, TCase{0, 1}, TCase{-3, 1}, TCase{2, 1}, TCase{9, 9}}) {
    c.Filter->SetMask(t.In);
    EXPECT_EQ(c.Filter->Mask(), t.Stored);
  }
  c.Filter->SetMask(5);
  EXPECT_EQ(c.Run(Fx("median_in"), 50), Fx("median_out_5"));
}

// A mask typed into the inspector or read from a file stays within 1 ..
// MaxMask, and a block filtered with the widest mask passes: 2147483647 asked
// the median for a 16 GiB window on the first block.
TEST(Median, TheMaskIsKeptWithinItsRangeAndTheWidestFilters) {
  TChain<TWYMedian> c;
  const TPublishedProperty* mask = FindPublishedProperty(TWYMedian::ClassInfo(), "Mask");
  ASSERT_NE(mask, nullptr);
  const int32_t max = TWYMedian::MaxMask;
  ASSERT_EQ(max % 2, 1);
  const std::pair<int32_t, int32_t> cases[] = {{max, max}, {max + 1, max}, {max + 2, max}, {2147483647, max}};
  for (const auto& [in, out] : cases) {
    c.Filter->SetMask(in);
    EXPECT_EQ(c.Filter->Mask(), out) << in;
    c.Filter->SetMask(3);
    mask->SetValue(c.Filter.get(), TValue::From(in));
    EXPECT_EQ(c.Filter->Mask(), out) << "published " << in;
  }
  // Under the widest mask a window of a 7-sample block holds 5001 - i copies
  // of its first sample and i + 4996 of its last: the median is the first
  // sample at 0 only.
  c.Filter->SetMask(2147483647);
  EXPECT_EQ(c.Run({1, 9, 9, 9, 9, 9, 5}, 7), (std::vector<double>{1, 5, 5, 5, 5, 5, 5}));
}

TEST(RemoveDC, PoleFollowsTheRateAndAStepDecaysAsScipySays) {
  TChain<TWYRemoveDC> c;
  const std::vector<double> y = c.Run(Fx("dc_in"), 128);
  EXPECT_LT(FullScaleError(y, Fx("dc_out")), 1e-12);
  TChain<TWYRemoveDC> constant;
  const std::vector<double> z = constant.Run(std::vector<double>(20000, 5.0), 1024);
  EXPECT_LT(std::fabs(z.back()), 1e-6) << "a constant input decays to 0";
  c.Source->Out->Notify(TRZStartSampleRateOperation::Create(100000));
  EXPECT_NEAR(c.Filter->Pole(), 0.998743362938564, 1e-15);
}

// 20π Hz is where the pole 1 − 40π / SR reaches −1. Above it the output is
// scipy.signal.lfilter([0, 1, -1], [1, -r], np.arange(1., 9)) (the values
// below, SR 62.9); at or below it the pole is unstable
// (abs(np.roots([1, -r])) > 1: 62.8 gives 1.0010, 10 gives 11.57), the filter
// keeps no state and blocks pass unchanged. The state was built regardless,
// and an input at 10 Hz reached 4e10 within twelve samples.
TEST(RemoveDC, AtTwentyPiHertzOrBelowThePoleWouldBeUnstableAndBlocksPass) {
  const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8};
  struct TCase {
    double Rate;
    std::vector<double> Expected;
  };
  for (const TCase& c : {TCase{62.9, {0.0, 1.0, 0.002166833965155268, 0.9978378612042773, 0.004324287765097967,
                                      0.9956850822485066, 0.006472402006307831, 0.9935416226141955}},
                         TCase{62.8, x}, TCase{10, x}, TCase{1e-300, x}}) {
    SCOPED_TRACE(c.Rate);
    TChain<TWYRemoveDC> chain;
    EXPECT_TRUE(Near(chain.Run(x, 3, c.Rate), c.Expected, 1e-12));
    EXPECT_EQ(chain.Filter->Pole() == 0, c.Expected == x);
  }
}

// The symmetric Hann window of n points.
std::vector<double> Hann(size_t n) {
  std::vector<double> w(n);
  for (size_t i = 0; i < n; ++i) w[i] = 0.5 - 0.5 * std::cos(2 * Pi * double(i) / double(n - 1));
  return w;
}

// F21: a window of the block's own length for any length.
TEST(ApplyWindow, EveryBlockIsMultipliedByAWindowOfItsOwnLength) {
  TChain<TWYApplyWindow> c;
  int calculated = 0;
  std::vector<double> gains;
  struct THandler : TObject {
    std::function<void(double)> F;
    void Called(TObject*, double g) { F(g); }
  } handler;
  handler.F = [&](double g) { ++calculated, gains.push_back(g); };
  c.Filter->SetOnWindowCalculated(TWYRealNotifyEvent(&handler, &THandler::Called));
  const std::vector<double> ones1024(1024, 1.0), ones1000(1000, 1.0), ones512(512, 1.0);
  c.Source->Out->Notify(TRZStartSampleRateOperation::Create(100000));
  c.Source->Out->SubmitBuffer(RealData(ones1024));
  c.Source->Out->SubmitBuffer(RealData(ones1024));
  EXPECT_EQ(calculated, 1) << "kept while nothing changes";
  EXPECT_TRUE(Near(c.Sink->Buffers[1], Hann(1024), 1e-12));
  c.Filter->SetAlpha(0.5);
  c.Source->Out->SubmitBuffer(RealData(ones1024));
  EXPECT_EQ(calculated, 2) << "a change of Alpha recalculates";
  c.Source->Out->SubmitBuffer(RealData(ones512));
  EXPECT_EQ(calculated, 3);
  EXPECT_TRUE(Near(c.Sink->Buffers[3], Hann(512), 1e-12));
  c.Source->Out->SubmitBuffer(RealData(ones1000));
  const std::vector<double>& last = c.Sink->Buffers[4];
  EXPECT_TRUE(Near(last, Hann(1000), 1e-12));
  for (size_t i = 512; i < 999; ++i) ASSERT_GT(last[i], 0) << "the last 488 samples are kept: " << i;
  c.Filter->SetWindowType(xwtNone);
  c.Source->Out->SubmitBuffer(RealData(ones1000));
  EXPECT_EQ(c.Sink->Buffers[5], ones1000);
  EXPECT_GT(gains[0], 0);
}

TEST(ApplyWindow, TheLengthFormIsIdenticalForPowersOfTwo) {
  for (TWYExtendedWindowType type : {xwtRect, xwtBartlett, xwtBlackman, xwtHamming, xwtHanning, xwtKaiser, xwtCosSum,
                                     xwtFlatTop, xwtWelch}) {
    SCOPED_TRACE(int(type));
    std::vector<double> a(256), b(256);
    std::vector<Ipp64fc> fa(256), fb(256);
    double ga = 0, gb = 0;
    WYWindowCalculator::CalculateWindowForMult(false, type, 5, 0.5, a.data(), 8, ga, fa.data());
    WYWindowCalculator::CalculateWindowForLength(false, type, 5, 0.5, b.data(), 256, gb, fb.data());
    EXPECT_EQ(a, b);
    EXPECT_EQ(ga, gb);
    // A length that is not a power of two: the same formula, N points.
    std::vector<double> w(300);
    std::vector<Ipp64fc> f(300);
    double g = 0;
    WYWindowCalculator::CalculateWindowForLength(false, type, 5, 0.5, w.data(), 300, g, f.data());
    if (type == xwtHanning) {
      EXPECT_TRUE(Near(w, Hann(300), 1e-12));
    }
    double sum = 0;
    for (double v : w) sum += v * v;
    if (type != xwtCosSum) {
      EXPECT_GT(sum, 0);
    }
    EXPECT_TRUE(std::isfinite(g));
  }
}

// F39: a handler of the event fired under the lock sets properties of its own
// component, on the filter's worker thread.
TEST(ApplyWindow, AHandlerOnTheWorkerMaySetPropertiesOfItsOwnComponent) {
  TChain<TWYApplyWindow> c;
  c.Filter->Threading()->SetEnabled(true);
  struct THandler : TObject {
    TWYApplyWindow* Filter = nullptr;
    std::atomic<int> Calls{0};
    void Called(TObject*, double) {
      if (Calls++ == 0) {
        Filter->SetAlpha(0.25);
        Filter->SetNumberTerms(20);
      }
    }
  } handler;
  handler.Filter = c.Filter.get();
  c.Filter->SetOnWindowCalculated(TWYRealNotifyEvent(&handler, &THandler::Called));
  c.Source->Out->Notify(TRZStartSampleRateOperation::Create(100000));
  c.Source->Out->SubmitBuffer(RealData(std::vector<double>(64, 1.0)));
  c.Source->Out->SubmitBuffer(RealData(std::vector<double>(64, 1.0)));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(c.Sink->Arrived->WaitFor(20000)) << "block " << i;
  c.Source->Out->Notify(TRZStopOperation::Create());
  EXPECT_EQ(c.Filter->Alpha(), 0.25);
  EXPECT_EQ(c.Filter->NumberTerms(), 11u);
  EXPECT_EQ(handler.Calls.load(), 2) << "the handler's change recalculates for the next block";
}

// The same handler while a setter runs on another thread: the handler's
// setter asked for the input side with the worker's output side held, the
// other setter held the input side and waited for the output side, and both
// waited for ever. The handler now runs with the main lock taken in its order.
TEST(ApplyWindow, AHandlerOnTheWorkerSetsAPropertyWhileASetterRunsOnAnotherThread) {
  TChain<TWYApplyWindow> c;
  c.Filter->Threading()->SetEnabled(true);
  struct THandler : TObject {
    TWYApplyWindow* Filter = nullptr;
    void Called(TObject*, double) { Filter->SetAlpha(0.25); }
  } handler;
  handler.Filter = c.Filter.get();
  c.Filter->SetOnWindowCalculated(TWYRealNotifyEvent(&handler, &THandler::Called));
  c.Source->Out->Notify(TRZStartSampleRateOperation::Create(100000)); // starts the worker
  {
    const THangGuard guard("a window handler's setter while a setter runs on another thread");
    // The other setter half way: the input side held, the output side not yet.
    const Ref<ILockSection> input = c.Filter->InputLock()->WriteLock();
    c.Source->Out->SubmitBuffer(RealData(std::vector<double>(64, 1.0))); // queued to the worker
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!c.Filter->InputLock()->GetAccess()->HasWaiters() && !c.Filter->FilterThread()->GetQueueEvent()->WaitFor(0) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    c.Filter->SetNumberTerms(7);
  }
  ASSERT_TRUE(c.Sink->Arrived->WaitFor(20000));
  c.Source->Out->Notify(TRZStopOperation::Create());
  EXPECT_EQ(c.Filter->Alpha(), 0.25);
  EXPECT_EQ(c.Filter->NumberTerms(), 7u);
  ASSERT_EQ(c.Sink->Buffers.size(), 1u);
  EXPECT_EQ(c.Sink->Buffers[0].size(), 64u);
}

} // namespace
} // namespace Korvane::WavoryTest
