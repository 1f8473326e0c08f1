// Test helpers: a minimal indexed source over a std::vector that counts its
// walks, and a container query over it.
#pragma once

#include <gtest/gtest.h>

#include "Korvane.Containers.Utils.h"

namespace Korvane::Testing {

template <class T> struct ITestSource : IEnumerable<T> {
  KV_GUID(ITestSource, "{5B7F2A10-3C4D-4E5F-8A9B-0C1D2E3F4A5B}")
  virtual std::vector<T>& Items() = 0;
};

template <class T> class TTestSource : public TInterfacedObject, public ITestSource<T> {
  KV_CLASS_INLINE(TTestSource, TInterfacedObject, ITestSource<T>)
public:
  TTestSource() = default;
  explicit TTestSource(std::vector<T> AItems) : FItems(std::move(AItems)) {}

  std::vector<T>& Items() override { return FItems; }
  Ref<IEnumerator<T>> GetEnumerator() override {
    ++Walks;
    return TBasicListEnumerator<T>::Create(
        [this] {
          ++CountCalls;
          return static_cast<int32_t>(FItems.size());
        },
        [this](int32_t AIndex) { return FItems.at(static_cast<size_t>(AIndex)); });
  }

  std::vector<T> FItems;
  int Walks = 0;
  int CountCalls = 0;
};

template <class T> using TTestQueryIntf = IContainerQuery<ITestSource<T>, ITestSource<T>, T>;

// A container query over ASource whose results are new test sources.
template <class T> Ref<TTestQueryIntf<T>> QueryOver(const Ref<ITestSource<T>>& ASource) {
  ITestSource<T>* raw = ASource.Get();
  return TContainerQuery<ITestSource<T>, ITestSource<T>, T>::Create(
      ASource, [raw] { return raw->GetEnumerator(); },
      [] { return Ref<ITestSource<T>>(TTestSource<T>::Create()); },
      [](const Ref<ITestSource<T>>& AResult, const T& AItem) { AResult->Items().push_back(AItem); });
}

template <class T> Ref<ITestSource<T>> SourceOf(std::vector<T> AItems) {
  return TTestSource<T>::Create(std::move(AItems));
}

template <class T> TTestSource<T>& Impl(const Ref<ITestSource<T>>& ASource) {
  return *static_cast<TTestSource<T>*>(InterfaceToObject(ASource.Get()));
}

// Runs AAction and expects the container assertion of AUnit at ALine.
template <class F> void ExpectAssertion(F&& AAction, const char* AUnit, int32_t ALine) {
  try {
    AAction();
    ADD_FAILURE() << "no assertion failure; expected " << AUnit << " line " << ALine;
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(), "Assertion failure");
    EXPECT_EQ(e.UnitName(), AUnit);
    EXPECT_EQ(e.Line(), ALine);
  }
}

// A plain interface and a counted object answering it, for reference items.
struct ITestThing : IInterface {
  KV_GUID(ITestThing, "{5B7F2A10-3C4D-4E5F-8A9B-0C1D2E3F4A5C}")
  virtual int32_t Value() = 0;
};

class TTestThing : public TInterfacedObject, public ITestThing {
  KV_CLASS_INLINE(TTestThing, TInterfacedObject, ITestThing)
public:
  explicit TTestThing(int32_t AValue = 0) : FValue(AValue) {}
  int32_t Value() override { return FValue; }
  int32_t FValue;
};

inline Ref<ITestThing> Thing(int32_t AValue) { return TTestThing::Create(AValue); }

} // namespace Korvane::Testing
