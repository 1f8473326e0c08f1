// The state of a handler that frees its own component the first time it runs
// (the tests of a component freed by its own handler): the component to free
// and the handler's calls, both safe to read from another thread. Notify fits
// a notify event; a test adds the methods of its other events, each calling
// Free.
#pragma once

#include <atomic>
#include <cstdint>

namespace Korvane {

class TObject;

template <class T> struct TKVFreeOnce {
  std::atomic<T*> Owned{nullptr};
  std::atomic<int32_t> Calls{0};
  void Free() {
    ++Calls;
    if (T* owned = Owned.exchange(nullptr)) owned->Free();
  }
  void Notify(TObject*) { Free(); }
};

} // namespace Korvane
