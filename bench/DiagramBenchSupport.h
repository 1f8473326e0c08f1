// Shared by the diagram benchmarks: a component with two sources and two sinks
// of the benchmark's stream, and just what a graph needs of a designer.
// Include inside the benchmark's anonymous namespace, after IBenchStream.
#pragma once

class TBenchComp : public TLockComponent {
  KV_CLASS_INLINE(TBenchComp, TLockComponent)
public:
  explicit TBenchComp(TComponent* AOwner) : TLockComponent(AOwner) {
    for (int32_t i = 0; i < 2; ++i) {
      Sources[i] = Ref<TRZBasicPin>(TRZSourcePin::Create(this, FLock));
      Sources[i]->AddType(IBenchStream::IID);
      Sources[i]->SetName("Out" + IntToStr(i));
      Sinks[i] = Ref<TRZBasicPin>(TRZSinkPin::Create(this, FLock));
      Sinks[i]->AddType(IBenchStream::IID);
      Sinks[i]->SetName("In" + IntToStr(i));
    }
  }
  Ref<TRZBasicPin> Sources[2], Sinks[2];
};

// Just what a graph needs of a designer (Added tells the graph of a component the benchmark made).
using TBenchDesigner = TRZERuntimeDesigner;
