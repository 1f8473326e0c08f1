// Shared by the component tests: a component without owner that the test frees
// at the end of the scope.
// - TOwned<T> makes it with T::Create(nullptr) and, once it is freed, runs what
//   the freeing left queued for the main thread (a gauge's animation timer);
// - TOwnedNew<T> makes it with `new T(nullptr)` and only frees it.
// Use as `TOwned<TKRAngularGauge> gauge; gauge->SetValue(3);`.
#pragma once

#include "Korvane.MainThread.h"

namespace Korvane::Testing {

template <class T> struct TOwned {
  T* Object = T::Create(nullptr);
  ~TOwned() {
    if (Object) Object->Free();
    ProcessMainThreadExecuteQueueAll();
  }
  T* operator->() const { return Object; }
};

template <class T> struct TOwnedNew {
  T* Object = new T(nullptr);
  ~TOwnedNew() {
    if (Object) Object->Free();
  }
  T* operator->() const { return Object; }
};

} // namespace Korvane::Testing
