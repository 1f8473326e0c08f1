// Helpers of the arithmetic, converter and stream-shaping tests: buffers of
// each kind from plain vectors, the samples of a received buffer, and a
// component whose typed pins collect every buffer that reaches them.
#pragma once

#include "WavoryTestSupport.h"

#include <complex>

namespace Korvane::WavoryTest {

using TCplx = std::complex<double>;

inline const std::vector<double>& Ax(const std::string& AName) { return Fixture(AName, "arith.txt"); }

inline std::vector<double> Slice(const std::vector<double>& AValues, size_t AIndex, size_t ACount) {
  return std::vector<double>(AValues.begin() + AIndex * ACount, AValues.begin() + (AIndex + 1) * ACount);
}

inline std::vector<TCplx> Cplx(const std::vector<double>& AInterleaved) {
  std::vector<TCplx> r(AInterleaved.size() / 2);
  for (size_t i = 0; i < r.size(); ++i) r[i] = {AInterleaved[2 * i], AInterleaved[2 * i + 1]};
  return r;
}

inline Ref<IWYData> IntData(const std::vector<int32_t>& AValues) {
  return TWYIntegerBuffer::CreateData(AValues.data(), uint32_t(AValues.size()))->GetDataIntf();
}
inline Ref<IWYData> CplxData(const std::vector<TCplx>& AValues) {
  Ref<IWYComplexBuffer> b(TWYComplexBuffer::CreateSize(uint32_t(AValues.size())));
  if (!AValues.empty()) std::memcpy(static_cast<void*>(b->Write()), AValues.data(), AValues.size() * 16);
  return Ref<IWYData>(b);
}
inline Ref<IWYData> ByteData(const std::vector<uint8_t>& AValues) {
  return TWYBlockBuffer::CreateData(AValues.data(), uint32_t(AValues.size()))->GetDataIntf();
}

// The items of a received buffer, read as T.
template <class T> std::vector<T> Items(const Ref<IWYData>& AData) {
  Ref<IWYDataBuffer> b = AData.As<IWYDataBuffer>();
  const T* p = reinterpret_cast<const T*>(b->ByteRead());
  return std::vector<T>(p, p + b->GetByteSize() / sizeof(T));
}

// Collects every buffer its pins receive (Blocks) and logs every operation (Log).
struct TCollector {
  TOwned<TTestComponent> C = MakeComponent();
  std::vector<Ref<IWYData>> Blocks;
  TCollector() {
    C->OnOperation = [this](const Ref<IRZNotifyOperation>& AOperation) {
      if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) Blocks.push_back(b->Value);
    };
  }
  template <class P> Ref<P> Sink() { return MakeSink<P>(C.get()); }
  template <class P> Ref<P> Source() { return MakeSource<P>(C.get()); }
  template <class T> std::vector<T> Last() { return Blocks.empty() ? std::vector<T>{} : Items<T>(Blocks.back()); }
  // Every sample of every block, read as T.
  template <class T> std::vector<T> All() {
    std::vector<T> all;
    for (const auto& b : Blocks) {
      const std::vector<T> part = Items<T>(b);
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }
  const std::vector<String>& Log() const { return C->Log; }
};

} // namespace Korvane::WavoryTest
