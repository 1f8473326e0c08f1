// Test helpers for the lists: an item that reports its own changes, probes
// that show a list's subscription records, and a change counter.
#pragma once

#include "ContainerTestSupport.h"
#include "Korvane.Containers.List.h"

namespace Korvane::Testing {

struct INotifyThing : IInterface {
  KV_GUID(INotifyThing, "{5B7F2A10-3C4D-4E5F-8A9B-0C1D2E3F4A5D}")
  virtual void Changed() = 0;
};

// An item that reports its own changes.
class TNotifyThing : public TInterfacedChangeNotifyObject, public INotifyThing {
  KV_CLASS_INLINE(TNotifyThing, TInterfacedChangeNotifyObject, INotifyThing)
public:
  void Changed() override { ChangeNotify(); }
};

inline Ref<INotifyThing> NotifyThing() { return TNotifyThing::Create(); }
inline TNotifyThing* ObjectOf(const Ref<INotifyThing>& AThing) {
  return static_cast<TNotifyThing*>(InterfaceToObject(AThing.Get()));
}

// Counts the change notifications of a container while the counter lives
// (it holds the container until then).
class TChangeCounter {
public:
  template <class I> explicit TChangeCounter(const Ref<I>& AContainer) {
    FNotification = AContainer.template As<IChangeNotification>();
    FHandle = FNotification->AddChangeNotification([this] { ++FCount; });
  }
  ~TChangeCounter() { FNotification->RemoveChangeNotification(FHandle); }
  TChangeCounter(const TChangeCounter&) = delete;
  TChangeCounter& operator=(const TChangeCounter&) = delete;

  int Take() { return std::exchange(FCount, 0); }
  int Count() const { return FCount; }

private:
  Ref<IChangeNotification> FNotification;
  TProc<> FHandle;
  int FCount = 0;
};

// Lists that show their subscription records: -1 when there is no record list.
template <class T> class TProbeArrayList : public TArrayList<T> {
  KV_CLASS_INLINE(TProbeArrayList, TArrayList<T>)
public:
  int32_t Records() { return this->FDelegatedNotications ? this->FDelegatedNotications->GetCount() : -1; }
};

template <class T> class TProbeLinkedList : public TLinkedList<T> {
  KV_CLASS_INLINE(TProbeLinkedList, TLinkedList<T>)
public:
  int32_t Records() { return this->FDelegatedNotications ? this->FDelegatedNotications->GetCount() : -1; }
};

template <class L> L& ProbeOf(const Ref<IInterface>& AList) { return *static_cast<L*>(InterfaceToObject(AList.Get())); }

template <class T> std::vector<T> Items(const Ref<IArrayList<T>>& AList) { return AList->ToArray(); }
template <class T> std::vector<T> Items(const Ref<ILinkedList<T>>& AList) {
  std::vector<T> res;
  Ref<IEnumerator<T>> e = AList->GetEnumerator();
  while (e->MoveNext()) res.push_back(e->Current());
  return res;
}
template <class T> std::vector<T> Walk(const Ref<IEnumerator<T>>& AEnum) {
  std::vector<T> res;
  while (AEnum->MoveNext()) res.push_back(AEnum->Current());
  return res;
}

} // namespace Korvane::Testing
