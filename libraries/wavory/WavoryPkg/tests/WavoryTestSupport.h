// Helpers of the signal package's tests: the fixture file, a sink that claims
// the pump and pumps its generator block by block on the calling thread, a
// source that feeds whole signals in blocks, a source → filter → sink chain,
// and the reference filters (direct-form lfilter and a cascade of sections as
// scipy computes them), and a check that each of several sends raises.
#pragma once

#include "FundoraTestSupport.h"
#include "WYCommonGen.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace Korvane::WavoryTest {

using namespace FundoraTest;

constexpr double Pi = 3.14159265358979323846;

inline const std::vector<double>& Fx(const std::string& AName) { return Fixture(AName, "wavory.txt"); }

// Logs starts and stops and keeps every buffer; claims a pump request and
// then makes one block per Pump() (a new master-pump identifier each time).
class TPumpSink : public TLockComponent {
  KV_CLASS_INLINE(TPumpSink, TLockComponent)
public:
  explicit TPumpSink(TComponent* AOwner = nullptr) : TLockComponent(AOwner) {
    In = TWYRZRealSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()),
                                  TRZNotifyEvent([this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                                        const Ref<IRZNotifyOperation>& AOp, TRZNotifyState) {
                                    return Receive(AOp);
                                  }));
  }
  bool Receive(const Ref<IRZNotifyOperation>& AOp) {
    if (auto* request = RZOperationAs<TRZPumpRequestOperation>(AOp)) {
      if (ClaimPump) request->Claim(this, 5);
      return false;
    }
    if (auto* s = RZOperationAs<TRZStartSampleRateOperation>(AOp)) {
      Log.push_back("start " + FloatToStr(s->SampleRate));
    } else if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOp)) {
      // Its bytes as doubles: a player sends them in a block of bytes.
      Ref<IWYDataBuffer> data = b->Value.Query<IWYDataBuffer>();
      const auto* v = reinterpret_cast<const double*>(data->ByteRead());
      Buffers.emplace_back(v, v + data->GetByteSize() / sizeof(double));
      Arrived->Release();
    } else if (RZIsOperation<TRZStopOperation>(AOp))
      Log.push_back("stop");
    return true;
  }
  void Pump(int32_t ACount = 1) {
    for (int32_t i = 0; i < ACount; ++i) In->Notify(TRZMasterPumpOperation::Create(this, ++FPumpID));
  }
  // Every sample received, in order.
  std::vector<double> Samples() const {
    std::vector<double> all;
    for (const auto& b : Buffers) all.insert(all.end(), b.begin(), b.end());
    return all;
  }
  bool ClaimPump = true;
  std::vector<String> Log;
  std::vector<std::vector<double>> Buffers;
  Ref<TSemaphore> Arrived{TSemaphore::Create(0, 1000000)};
  Ref<TWYRZRealSinkPin> In;

private:
  uint64_t FPumpID = 0;
};

// Feeds a signal in blocks of ABlock samples after a start with ARate, then stops.
template <class P> void Feed(P* AOut, const std::vector<double>& ASignal, size_t ABlock, double ARate,
                 bool AStop = true) {
  AOut->Notify(TRZStartSampleRateOperation::Create(ARate));
  for (size_t i = 0; i < ASignal.size(); i += ABlock) {
    const size_t n = std::min(ABlock, ASignal.size() - i);
    AOut->SubmitBuffer(RealData(std::vector<double>(ASignal.begin() + i, ASignal.begin() + i + n)));
  }
  if (AStop) AOut->Notify(TRZStopOperation::Create());
}

// a0·y[n] = Σ b[k]·x[n − k] − Σ(k ≥ 1) a[k]·y[n − k], zero initial state
// (scipy.signal.lfilter; checked against it in PrimitiveTests).
inline std::vector<double> LFilter(const std::vector<double>& b, const std::vector<double>& a,
                                   const std::vector<double>& x) {
  std::vector<double> y(x.size());
  for (size_t n = 0; n < x.size(); ++n) {
    long double acc = 0;
    for (size_t k = 0; k < b.size() && k <= n; ++k) acc += (long double)b[k] * x[n - k];
    for (size_t k = 1; k < a.size() && k <= n; ++k) acc -= (long double)a[k] * y[n - k];
    y[n] = static_cast<double>(acc / a[0]);
  }
  return y;
}

// Sections of six (b0, b1, b2, a0, a1, a2) one after another (scipy.signal.sosfilt).
inline std::vector<double> SosFilt(const std::vector<double>& sos, std::vector<double> x) {
  for (size_t q = 0; q + 6 <= sos.size(); q += 6)
    x = LFilter({sos[q], sos[q + 1], sos[q + 2]}, {sos[q + 3], sos[q + 4], sos[q + 5]}, x);
  return x;
}

// The largest |a − e| over the largest |e| (how far from full scale).
inline double FullScaleError(const std::vector<double>& AActual, const std::vector<double>& AExpected) {
  if (AActual.size() != AExpected.size()) return 1e300;
  double err = 0, scale = 0;
  for (size_t i = 0; i < AActual.size(); ++i) {
    err = std::max(err, std::fabs(AActual[i] - AExpected[i]));
    scale = std::max(scale, std::fabs(AExpected[i]));
  }
  return scale ? err / scale : err;
}

// The test source: a combo source pin, as generators have.
using TComboSource = TTestSource<TWYRZComboRealSourcePin>;

// A test source → filter F → pumping sink.
template <class F> struct TChain {
  TChain() {
    EXPECT_TRUE(Source->Out->Connect(Filter->InputPin()));
    EXPECT_TRUE(Filter->OutputPin()->Connect(Sink->In.Get()));
  }
  std::vector<double> Run(const std::vector<double>& AInput, size_t ABlock, double ARate = 100000) {
    Feed(Source->Out.Get(), AInput, ABlock, ARate);
    return Sink->Samples();
  }
  // One stream of ASignal in blocks of the sizes given, in turn (0 for an
  // empty block), then a stop; waits for every block (a worker delivers them
  // later). What this stream gave.
  std::vector<double> RunCut(const std::vector<double>& ASignal, const std::vector<size_t>& ASizes,
                             double ARate = 100000) {
    const size_t before = Sink->Samples().size();
    Source->Out->Notify(TRZStartSampleRateOperation::Create(ARate));
    size_t blocks = 0;
    for (size_t at = 0, k = 0; at < ASignal.size(); ++blocks) {
      const size_t n = std::min(ASizes[k++ % ASizes.size()], ASignal.size() - at);
      Source->Out->SubmitBuffer(RealData({ASignal.begin() + long(at), ASignal.begin() + long(at + n)}));
      at += n;
    }
    Source->Out->Notify(TRZStopOperation::Create());
    for (size_t i = 0; i < blocks; ++i) EXPECT_TRUE(Sink->Arrived->WaitFor(20000)) << "block " << i;
    const std::vector<double> all = Sink->Samples();
    return {all.begin() + long(std::min(before, all.size())), all.end()};
  }
  TOwned<TPumpSink> Sink{TPumpSink::Create(nullptr)};
  TOwned<F> Filter{F::Create(nullptr)};
  TOwned<TComboSource> Source{TComboSource::Create(nullptr)};
};

// Runs each send in turn: each must raise an Exception whose message is AMessage.
inline void ExpectEachRaises(const std::vector<std::function<void()>>& ASends, const String& AMessage) {
  for (const auto& send : ASends) {
    try {
      send();
      ADD_FAILURE() << "nothing reached the sender";
    } catch (const Exception& e) {
      EXPECT_EQ(String(e.Message()), AMessage);
    }
  }
}

} // namespace Korvane::WavoryTest
