// Shared helpers of the fundora tests: the reference values written by
// fixtures/make_fixtures.py, comparisons of arrays, infinity, the guard of the
// waits on a processing thread, and for the tests of wires
// and components a one-line description of an operation, an owning pointer
// that frees a component, a threaded real filter, and a component that logs
// what reaches its pins.
#pragma once

#include "IPPPTypes.h"
#include "Korvane.Threads.h"
#include "Korvane.Types.h"
#include "System.Modules.h"
#include "WYCommonFilter.h"
#include "WYDataPins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace Korvane::FundoraTest {

inline constexpr double Inf = std::numeric_limits<double>::infinity();

// A generous guard for the waits on a processing thread, so a lost block or a
// broken hand-over fails instead of hanging; never a measure of speed.
inline constexpr int32_t kGuardMs = 20000;

// The values named AName in fixtures/AFile (written by the scripts there).
inline const std::vector<double>& Fixture(const std::string& AName, const std::string& AFile = "primitives.txt") {
  static std::map<std::string, std::map<std::string, std::vector<double>>> Files;
  auto Loaded = Files.find(AFile);
  if (Loaded == Files.end()) {
    std::map<std::string, std::vector<double>> m;
    std::ifstream In(std::filesystem::path(KV_FUNDORA_FIXTURES) / AFile);
    std::string Line;
    while (std::getline(In, Line)) {
      if (Line.empty() || Line[0] == '#') continue;
      const auto Colon = Line.find(':');
      std::istringstream Fields(Line.substr(Colon + 1));
      std::vector<double>& v = m[Line.substr(0, Colon)];
      std::string Word;
      while (Fields >> Word) v.push_back(std::stod(Word));
    }
    Loaded = Files.emplace(AFile, std::move(m)).first;
  }
  const std::map<std::string, std::vector<double>>& Values = Loaded->second;
  const auto It = Values.find(AName);
  EXPECT_NE(It, Values.end()) << "missing fixture " << AName << " in " << AFile;
  static const std::vector<double> Empty;
  return It == Values.end() ? Empty : It->second;
}

inline std::vector<Ipp64fc> Complex(const std::vector<double>& AInterleaved) {
  std::vector<Ipp64fc> r(AInterleaved.size() / 2);
  for (size_t i = 0; i < r.size(); ++i) r[i] = {AInterleaved[2 * i], AInterleaved[2 * i + 1]};
  return r;
}

inline std::vector<double> Interleaved(const std::vector<Ipp64fc>& AValues) {
  std::vector<double> r;
  for (const Ipp64fc& v : AValues) {
    r.push_back(v.re);
    r.push_back(v.im);
  }
  return r;
}

// Element-wise comparison with a relative-and-absolute tolerance.
inline ::testing::AssertionResult Near(const std::vector<double>& AActual, const std::vector<double>& AExpected, double ATol = 1e-12) {
  if (AActual.size() != AExpected.size())
    return ::testing::AssertionFailure() << "size " << AActual.size() << " != " << AExpected.size();
  for (size_t i = 0; i < AActual.size(); ++i) {
    const double a = AActual[i], e = AExpected[i];
    if (std::isnan(e) ? !std::isnan(a) : std::fabs(a - e) > ATol * (1.0 + std::fabs(e)))
      return ::testing::AssertionFailure() << "at " << i << ": " << a << " != " << e;
  }
  return ::testing::AssertionSuccess();
}

// The folder of the test program, where the build puts every library.
inline String BinFolder() {
  const String Program = GetModuleFileName(MainInstance());
  return Program.substr(0, Program.rfind('/'));
}

// ---------------------------------------------------------------------------
// Components on real wires: a source and a logging sink.

// A component with one output pin of class TPin; operations reaching it from
// downstream are logged (by class name) in Upstream.
template <class TPin> class TTestSource : public TLockComponent {
  KV_CLASS_INLINE(TTestSource, TLockComponent)
public:
  explicit TTestSource(TComponent* AOwner = nullptr) : TLockComponent(AOwner) {
    Out = TPin::Create(this, Ref<IBasicLock>(FLock.Get()), nullptr,
                       TRZNotifyEvent([this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                             const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) {
                         Upstream.push_back(AOperation->GetInstance()->ClassName());
                         return false;
                       }));
  }
  std::vector<String> Upstream;
  Ref<TPin> Out;
};
using TTestGenerator = TTestSource<TWYRZRealSourcePin>;

// Logs what arrives: "start <rate>", "<first>/<size>" for a real buffer (its
// samples kept in Buffers), "stop", and the class names of other operations
// in Other. Optionally holds the first buffer at a gate until opened.
class TTestSink : public TLockComponent {
  KV_CLASS_INLINE(TTestSink, TLockComponent)
public:
  explicit TTestSink(TComponent* AOwner = nullptr) : TLockComponent(AOwner) {
    In = TWYRZRealSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()),
                                  TRZNotifyEvent([this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                                        const Ref<IRZNotifyOperation>& AOperation,
                                                        TRZNotifyState) { return Receive(AOperation); }));
  }
  bool Receive(const Ref<IRZNotifyOperation>& AOperation) {
    if (auto* s = RZOperationAs<TRZStartSampleRateOperation>(AOperation)) {
      Log.push_back("start " + FloatToStr(s->SampleRate));
    } else if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
      Ref<IWYRealBuffer> real = b->Value.Query<IWYRealBuffer>();
      const double* values = real->Read();
      Buffers.emplace_back(values, values + real->GetSize());
      Log.push_back(FloatToStr(real->GetSize() ? real->GetItem(0) : 0.0) + "/" +
                    IntToStr(static_cast<int32_t>(real->GetSize())));
      if (OnBuffer) OnBuffer(real->GetSize() ? real->GetItem(0) : 0.0);
      if (Gate) {
        Entered->Signal();
        Gate->WaitFor();
        Gate = nullptr;
      }
    } else if (RZIsOperation<TRZStopOperation>(AOperation)) {
      Log.push_back("stop");
      Stopped->Signal();
    } else {
      Other.push_back(AOperation->GetInstance()->ClassName());
    }
    return true;
  }
  std::vector<String> Log;
  std::vector<std::vector<double>> Buffers;
  std::vector<String> Other;
  TProc<double> OnBuffer;
  Ref<IEvent> Gate;
  Ref<IEvent> Entered = TEvent::Create();
  Ref<IEvent> Stopped = TEvent::Create(rmManualReset);
  Ref<TWYRZRealSinkPin> In; // last: parting on destruction still logs
};

// A unique_ptr that frees a component (or any TObject) with Free.
struct TFree {
  void operator()(TObject* AObject) const { AObject->Free(); }
};
template <class T> using TOwned = std::unique_ptr<T, TFree>;

// A real buffer holding AValues.
inline Ref<IWYData> RealData(const std::vector<double>& AValues) {
  return TWYRealBuffer::CreateData(AValues.data(), static_cast<uint32_t>(AValues.size()))->GetDataIntf();
}

// What a test receiver logs for an operation: "start 44100", "buffer 1024
// first 3", "bytes 8", "real 2", "stop", "clock", else the class name.
inline String Describe(const Ref<IRZNotifyOperation>& AOperation) {
  if (auto* s = RZOperationAs<TRZStartSampleRateOperation>(AOperation)) return "start " + FloatToStr(s->SampleRate);
  if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
    Ref<IWYRealBuffer> real = b->Value ? b->Value.Query<IWYRealBuffer>() : nullptr;
    String text = "buffer " + IntToStr(b->Count);
    if (b->Value && b->Value.Query<IWYBlockBuffer>()) text = "bytes " + IntToStr(b->Count);
    if (real && real->GetSize() > 0) text += " first " + FloatToStr(real->GetItem(0));
    return text;
  }
  if (auto* r = RZOperationAs<TRZTypedSuppliedRangeOperation<double>>(AOperation))
    return "range " + FloatToStr(r->Min) + ".." + FloatToStr(r->Max);
  if (auto* v = RZOperationAs<TRZTypedSuppliedOperation<double>>(AOperation)) return "real " + FloatToStr(v->Value);
  if (auto* v = RZOperationAs<TRZTypedSuppliedOperation<float>>(AOperation)) return "float " + FloatToStr(v->Value);
  if (RZIsOperation<TRZStopOperation>(AOperation)) return "stop";
  if (RZIsOperation<TRZClockOperation>(AOperation)) return "clock";
  return AOperation->GetInstance()->ClassName();
}

// An owner handler that handles nothing.
inline TRZNotifyEvent NoHandler() {
  return [](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>&,
            TRZNotifyState) { return false; };
}

// Multiplies by Factor and passes the result on; a buffer whose first value
// is negative ends its data: the filter stops itself and sends a stop on.
class TTestFilter : public TWYBasicThreadedEnableFilter {
  KV_CLASS_INLINE(TTestFilter, TWYBasicThreadedEnableFilter)
public:
  explicit TTestFilter(TComponent* AOwner = nullptr) : TWYBasicThreadedEnableFilter(AOwner) {
    In = TWYRZRealSinkPin::Create(this, Ref<IBasicLock>(FInputLock.Get()), SinkHandler());
    Out = TWYRZRealSourcePin::Create(this, Ref<IBasicLock>(FOutputLock.Get()), Ref<IBasicLock>(FInputLock.Get()),
                                     NoHandler());
  }
  TRZBasicPin* GetOutputPin() override { return Out.Get(); }
  TRZNotifyResult IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer) override {
    Ref<IWYRealBuffer> real = ABuffer.Query<IWYRealBuffer>();
    if (real->GetItem(0) < 0) {
      WorkerStopped = Ref<IWYFilterThread>(FilterThread()) != nullptr;
      StreamStop();
      return OutputPinsNotify(TRZStopOperation::Create());
    }
    for (uint32_t i = 0; i < real->GetSize(); ++i) real->SetItem(i, real->GetItem(i) * Factor);
    return Out->SubmitBuffer(ABuffer.Query<IWYData>());
  }
  Ref<TWYRZRealSinkPin> In;
  Ref<TWYRZRealSourcePin> Out;
  double Factor = 1.0;
  bool WorkerStopped = false;
};

// Logs every operation its pins hand it (Describe) and keeps the last buffer;
// raises on demand; OnOperation runs after the log line is written.
class TTestComponent : public TLockComponent {
  KV_CLASS_INLINE(TTestComponent, TLockComponent)
public:
  explicit TTestComponent(TComponent* AOwner = nullptr) : TLockComponent(AOwner) {}
  TRZNotifyEvent Event() {
    return [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
                  TRZNotifyState) {
      Log.push_back(Describe(AOperation));
      if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) Last = b->Value;
      if (OnOperation) OnOperation(AOperation);
      if (Raise) throw Exception("receiver failed");
      return true;
    };
  }
  Ref<IBasicLock> BasicLock() { return Ref<IBasicLock>(FLock.Get()); }
  // The bytes of the last buffer received.
  std::vector<uint8_t> LastBytes() {
    Ref<IWYDataBuffer> b = Last.As<IWYDataBuffer>();
    return std::vector<uint8_t>(b->ByteRead(), b->ByteRead() + b->GetByteSize());
  }
  std::vector<String> Log;
  Ref<IWYData> Last;
  bool Raise = false;
  TProc<const Ref<IRZNotifyOperation>&> OnOperation;
};

inline TOwned<TTestComponent> MakeComponent() { return TOwned<TTestComponent>(TTestComponent::Create(nullptr)); }

// A source or sink pin of class P owned by AOwner, handing everything to its log.
template <class P> Ref<P> MakeSource(TTestComponent* AOwner) {
  return Ref<P>(P::Create(AOwner, AOwner->BasicLock(), nullptr, AOwner->Event()));
}
template <class P> Ref<P> MakeSink(TTestComponent* AOwner) {
  return Ref<P>(P::Create(AOwner, AOwner->BasicLock(), AOwner->Event()));
}

} // namespace Korvane::FundoraTest
