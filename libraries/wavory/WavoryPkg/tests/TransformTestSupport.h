// Helpers of the transform, noise-statistics and raw-file tests: the fixture
// file of make_transform_fixtures.py, a sink that keeps the bytes of every
// buffer it receives and logs the other operations, sources of real and
// complex streams, and comparisons of complex vectors.
#pragma once

#include "WavoryTestSupport.h"

#include <complex>
#include <cstring>
#include <mutex>

namespace Korvane::WavoryTest {

using cplx = std::complex<double>;

inline const std::vector<double>& Tx(const std::string& AName) { return Fixture(AName, "transforms.txt"); }

inline std::vector<cplx> ToComplex(const std::vector<double>& AInterleaved) {
  std::vector<cplx> z(AInterleaved.size() / 2);
  for (size_t i = 0; i < z.size(); ++i) z[i] = cplx(AInterleaved[2 * i], AInterleaved[2 * i + 1]);
  return z;
}

inline Ref<IWYData> ComplexData(const std::vector<cplx>& AValues) {
  return TWYComplexBuffer::CreateData(reinterpret_cast<const TComplex*>(AValues.data()),
                                      static_cast<uint32_t>(AValues.size()))
      ->GetDataIntf();
}

// The largest |a - e| over the largest |e|.
inline double ComplexError(const std::vector<cplx>& AActual, const std::vector<cplx>& AExpected) {
  if (AActual.size() != AExpected.size()) return 1e300;
  double err = 0, scale = 0;
  for (size_t i = 0; i < AActual.size(); ++i) {
    err = std::max(err, std::abs(AActual[i] - AExpected[i]));
    scale = std::max(scale, std::abs(AExpected[i]));
  }
  return scale ? err / scale : err;
}

// Keeps the bytes of every buffer (any kind) and logs every operation
// ("bytes <n>" for buffers, Describe() for the rest).
template <class TPin> class TRecordSink : public TLockComponent {
  KV_CLASS_INLINE(TRecordSink, TLockComponent)
public:
  explicit TRecordSink(TComponent* AOwner = nullptr) : TLockComponent(AOwner) {
    In = TPin::Create(this, Ref<IBasicLock>(FLock.Get()),
                      TRZNotifyEvent([this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                            const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) {
                        std::lock_guard guard(Mutex);
                        if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
                          Ref<IWYDataBuffer> data;
                          if (b->Value && Supports(b->Value, data)) {
                            const uint8_t* p = data->ByteRead();
                            Blocks.emplace_back(p, p + data->GetByteSize());
                            Log.push_back("bytes " + IntToStr(int64_t(data->GetByteSize())));
                          }
                        } else
                          Log.push_back(Describe(AOperation));
                        return true;
                      }));
  }
  template <class T> std::vector<T> Block(size_t AIndex) {
    std::lock_guard guard(Mutex);
    const std::vector<uint8_t>& b = Blocks.at(AIndex);
    std::vector<T> v(b.size() / sizeof(T));
    std::memcpy(static_cast<void*>(v.data()), b.data(), v.size() * sizeof(T));
    return v;
  }
  size_t Count() {
    std::lock_guard guard(Mutex);
    return Blocks.size();
  }
  std::mutex Mutex;
  std::vector<std::vector<uint8_t>> Blocks;
  std::vector<String> Log;
  Ref<TPin> In;
};

using TComplexSource = TTestSource<TWYRZComplexSourcePin>;
using TRealRecord = TRecordSink<TWYRZRealSinkPin>;
using TComplexRecord = TRecordSink<TWYRZComplexSinkPin>;

template <class P> void FeedComplex(P* AOut, const std::vector<cplx>& ASignal, size_t ABlock, double ARate,
                                    bool AStop = true) {
  AOut->Notify(TRZStartSampleRateOperation::Create(ARate));
  for (size_t i = 0; i < ASignal.size(); i += ABlock) {
    const size_t n = std::min(ABlock, ASignal.size() - i);
    AOut->SubmitBuffer(ComplexData(std::vector<cplx>(ASignal.begin() + long(i), ASignal.begin() + long(i + n))));
  }
  if (AStop) AOut->Notify(TRZStopOperation::Create());
}

// Feeds the blocks of the given lengths, one after another, from ASignal.
template <class P> void FeedBlocks(P* AOut, const std::vector<double>& ASignal, const std::vector<size_t>& ABlocks,
                                   double ARate) {
  AOut->Notify(TRZStartSampleRateOperation::Create(ARate));
  size_t at = 0;
  for (size_t n : ABlocks) {
    AOut->SubmitBuffer(RealData(std::vector<double>(ASignal.begin() + long(at), ASignal.begin() + long(at + n))));
    at += n;
  }
  AOut->Notify(TRZStopOperation::Create());
}

} // namespace Korvane::WavoryTest
